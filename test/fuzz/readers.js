'use strict';
// Mutation fuzzing of every reader of a user's file, as the page runs them: the archive
// guard, the spreadsheet library under the reader's options, the plain copy and the page's
// rebuilding of it, then each import's reading core (attendance lists in both layouts,
// employees, qualifications, recipients, schedule plans, needs workbooks of one plan and of
// the batch, recipient backups). Each fixture is mutated many times over (bytes flipped in
// the archive and in the sheets' XML, the file cut short, ZIP entries duplicated or dropped,
// cell types swapped) and every copy must end in a result or the reader's own refusal (a
// Korean message), never another exception, a hang or runaway memory.
//
// Alone, for longer (mutated copies per fixture, seed):
//     node test/fuzz/readers.js 50000 7
// The test command runs a bounded number (test/web/reader-fuzz.test.js).
const zlib = require('node:zlib');
const XLSX = require('xlsx');
const { corePage } = require('../web/helpers/page');
const W = require('../fixtures/workbooks');
const { zipArchive, workbookEntries, backupWorkbook } = require('../fixtures/hostile-workbooks');

const NEEDS = [
  { id: 'A01', area: '신체활동지원', need: '입을 옷 준비하기', selected: true, detail: '아침마다', detailSelected: true },
  { id: 'L50', area: '일상생활지원,환경관리', need: '취사', selected: false },
];
const PLAN_INFO = {
  수급자명: '이두리', 인정번호: 'L1000000002', 계획서번호: 'B-1', 작성일: '2027-03-02', 적용시작: '2027-04-01', 적용종료: '2028-03-31',
  계약시작일: W.serial('2027-04-01'), 계약종료일: '2028-03-31',
};
const BACKUP = {
  format: 'marigold-member-backup', version: 1, exportedAt: '2026-03-05T01:00:00.000Z',
  member: { id: 'id:L100', name: '김영희', personId: 'L100', status: 'active', contractStart: '2026-01-01', contractEnd: '2026-12-31' },
  rows: [], history: [], reports: [{ id: 'rep1', memberId: 'id:L100', month: '2026-03' }], staffReports: [],
};

/** Each reader's fixture and how it reads a workbook (`X`, `book`). */
function readers() {
  const visits = W.centerMonth({ month: '2026-03', recipients: 2 }).slice(0, 12);
  return [
    { name: 'daily attendance list', parse: 'CareWorkbook.parseAttendance(book, X)', bytes: W.dailyTransmission(visits) },
    { name: 'monthly RFID list', parse: 'CareWorkbook.parseAttendance(book, X)', bytes: W.monthlyRfid(visits) },
    {
      name: 'employee list',
      parse: 'CareEmployeeImport.parse(X, book)',
      bytes: W.employeeList([{ name: '명단', rows: [['직원 명단'], ['성명', '생년월일', '근무기간'], ['김하나', W.serial('1970-05-06'), '2020.03.01 ~ 2026.12.31'], ['이두리', '1971-01-02', '']] }]),
    },
    {
      name: 'qualification list',
      parse: 'CareEligibility.parseWorkbook(X, book)',
      bytes: W.qualificationList([{ name: '이력', rows: [['수급자명', '인정관리번호', '자격', '적용일자', '종료일자'], ['김하나', 'L1000000001', '일반', W.serial('2026-01-01'), '9999-12-31']] }]),
    },
    {
      name: 'recipient workbook',
      parse: 'CareMemberWorkbook.read(X, book)',
      bytes: W.recipientWorkbook({
        members: W.sampleRecipients(3),
        schedules: [{ 인정번호: 'L0000000001', 구분: '기본', 요양요원: '요양요원1', 시작시간: '09:00', 종료시간: '12:00', 일정날짜: W.serial('2026-03-02') }],
      }),
    },
    {
      name: 'schedule plan',
      parse: 'CareMonthly.parseWorkbook(X, book)',
      bytes: W.schedulePlanWorkbook([{ 일자: '2027-03-02', 시작시간: '09:00', 종료시간: '12:00', 수급자명: '김하나', 수급자인정번호: 'L1000000001', 요양보호사명: '가은' }]),
    },
    { name: 'needs workbook', parse: 'CareProvisionWorkbook.readNeeds(X, book)', bytes: W.planNeedsList({ needs: NEEDS }) },
    {
      name: 'needs workbook of the batch',
      parse: 'CareProvisionWorkbook.readPlan(X, book)',
      bytes: W.planNeedsList({ needs: NEEDS, info: PLAN_INFO, goals: { 신체활동지원: { goal: '청결', frequency: '주 5회', minutes: '60', worker: '나래' } } }),
    },
    { name: 'recipient backup', parse: 'CareMemberBackup.read(X, book)', bytes: backupWorkbook(BACKUP) },
    { name: 'old .xls recipient workbook', parse: 'CareMemberWorkbook.read(X, book)', bytes: W.sheetsWorkbook([{ name: '회원정보', rows: [W.MEMBER_COLUMNS.slice(0, 4), ['L1', '김하나', '2026-01-01', '2026-12-31']] }], { bookType: 'xls' }) },
  ];
}

// A small seeded generator (mulberry32): the same run for the same seed.
function generator(seed) {
  let state = seed >>> 0;
  const next = () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  return { next, below: (n) => Math.floor(next() * n), pick: (items) => items[Math.floor(next() * items.length)] };
}

function flip(bytes, random, count) {
  const copy = Buffer.from(bytes);
  for (let i = 0; i < count; i += 1) copy[random.below(copy.length)] ^= 1 << random.below(8);
  return copy;
}

const CELL_TYPES = ['s', 'n', 'b', 'e', 'str', 'inlineStr', 'd', 'x'];

/** One mutated copy of `bytes`, and what was done to it. */
function mutate(bytes, random) {
  const zip = bytes[0] === 0x50 && bytes[1] === 0x4b;
  const kinds = zip ? ['flip', 'cut', 'duplicate', 'drop', 'types', 'xml', 'xml', 'types'] : ['flip', 'flip', 'cut'];
  const kind = random.pick(kinds);
  if (kind === 'flip') return { kind, bytes: flip(bytes, random, 1 + random.below(8)) };
  if (kind === 'cut') return { kind, bytes: bytes.subarray(0, random.below(bytes.length)) };
  const entries = workbookEntries(bytes);
  const at = random.below(entries.length);
  if (kind === 'duplicate') return { kind, bytes: zipArchive([...entries.slice(0, at + 1), entries[at], ...entries.slice(at + 1)]) };
  if (kind === 'drop') return { kind, bytes: zipArchive(entries.filter((_, index) => index !== at)) };
  // The sheets' XML itself: cell types swapped, or bytes of it flipped, then deflated again.
  const sheets = entries.map((entry, index) => [entry, index]).filter(([entry]) => /\.xml$/.test(entry.name));
  const [entry, index] = random.pick(sheets.length ? sheets : [[entries[at], at]]);
  let xml = zlib.inflateRawSync(entry.data);
  if (kind === 'types') {
    xml = Buffer.from(xml.toString('latin1').replace(/ t="[^"]*"/g, (found) => (random.next() < 0.3 ? ` t="${random.pick(CELL_TYPES)}"` : found)), 'latin1');
  } else {
    xml = flip(xml, random, 1 + random.below(6));
  }
  const changed = { ...entry, data: zlib.deflateRawSync(xml), size: xml.length, crc: 0 };
  return { kind, bytes: zipArchive(entries.map((one, i) => (i === index ? changed : one))) };
}

const HANGUL = /[가-힣]/;
// The page ends a workbook worker after 10 s and tells the office so: a read that runs longer
// here is that refusal, and is kept as a finding of its own (the library looping on a file).
const TIME_LIMIT_MS = 10 * 1000;

// In a worker thread: reads the copies it is given, one at a time, and answers each.
function readerThread() {
  const { parentPort } = require('node:worker_threads');
  const quiet = { log() {}, warn() {}, error() {}, info() {}, debug() {} };
  // The library reports the records of a broken .xls on the console: thousands of lines.
  Object.assign(console, quiet);
  const page = corePage({ clock: '2027-03-03T01:00:00.000Z', globals: { XLSX, console: quiet } }).load('excel-reader.js', 'employee-import-core.js',
    'eligibility-core.js', 'member-workbook-core.js', 'monthly-plan-core.js', 'provision-workbook-core.js', 'member-backup-core.js');
  const read = page.run(`async (bytes, parse) => {
    const guarded = await CareWorkbook.guarded(bytes);
    const book = CareWorkbook.workbookOf(structuredClone(CareWorkbook.plainBook(CareWorkbook.book(XLSX, guarded))));
    return parse(XLSX, book);
  }`);
  const toPage = page.run('(bytes) => Uint8Array.from(bytes)');
  const parsers = new Map();
  parentPort.on('message', async ({ parse, bytes }) => {
    if (!parsers.has(parse)) parsers.set(parse, page.run(`(X, book) => ${parse}`));
    let answer;
    try {
      await read(toPage(bytes), parsers.get(parse));
      answer = { outcome: 'result' };
    } catch (error) {
      const message = error && typeof error.message === 'string' ? error.message : String(error);
      answer = HANGUL.test(message) ? { outcome: 'refusal' } : { outcome: 'failure', message, stack: error && error.stack };
    }
    answer.heap = process.memoryUsage().heapUsed;
    parentPort.postMessage(answer);
  });
}

/**
 * Runs `perFixture` mutated copies of every reader's fixture through the page's reading, in
 * a worker thread that is ended and started again when a copy passes the time limit.
 * @returns {Promise<{runs: number, results: number, refusals: number, timeouts: object[], failures: object[]}>}
 */
async function fuzzReaders({
  perFixture = 1000, seed = 1, memoryLimit = 1024 ** 3, timeLimit = TIME_LIMIT_MS, onFailure = null, onInput = null, only = null,
} = {}) {
  const { Worker } = require('node:worker_threads');
  let thread = null;
  const start = () => new Worker(__filename, { workerData: 'reader-thread', resourceLimits: { maxOldGenerationSizeMb: Math.ceil(memoryLimit / 1024 ** 2) * 2 } });
  const ask = (parse, bytes) => new Promise((resolve) => {
    if (!thread) thread = start();
    const current = thread;
    const done = (answer) => {
      clearTimeout(timer);
      current.off('message', done);
      current.off('error', broke);
      resolve(answer);
    };
    const broke = (error) => { thread = null; done({ outcome: 'failure', message: `the reader thread broke: ${error && error.message}` }); };
    const timer = setTimeout(() => { current.terminate(); thread = null; done({ outcome: 'timeout' }); }, timeLimit);
    current.on('message', done);
    current.on('error', broke);
    current.postMessage({ parse, bytes });
  });
  const tally = { runs: 0, results: 0, refusals: 0, timeouts: [], failures: [] };
  try {
    for (const reader of readers().filter((one) => !only || one.name === only)) {
      const random = generator(seed * 7919 + reader.name.length);
      for (let run = 0; run < perFixture; run += 1) {
        let mutated;
        try {
          mutated = mutate(reader.bytes, random);
        } catch (error) {
          // A fixture the mutator cannot take apart (an .xls) is only flipped and cut.
          mutated = { kind: 'flip', bytes: flip(reader.bytes, random, 1 + random.below(8)) };
        }
        tally.runs += 1;
        if (onInput) onInput(reader, run, mutated);
        const answer = await ask(reader.parse, mutated.bytes);
        const finding = { reader: reader.name, run, kind: mutated.kind, bytes: mutated.bytes };
        if (answer.outcome === 'result') tally.results += 1;
        else if (answer.outcome === 'refusal') tally.refusals += 1;
        else if (answer.outcome === 'timeout') tally.timeouts.push(finding);
        else {
          tally.failures.push({ ...finding, message: answer.message, stack: answer.stack });
          if (onFailure) onFailure(tally.failures.at(-1));
        }
        if (answer.heap > memoryLimit) {
          tally.failures.push({ ...finding, message: `memory past its limit: ${answer.heap} bytes` });
          return tally;
        }
      }
    }
    return tally;
  } finally {
    if (thread) await thread.terminate();
  }
}

module.exports = { fuzzReaders, readers, mutate, generator };

const threads = require('node:worker_threads');
if (!threads.isMainThread && threads.workerData === 'reader-thread') {
  readerThread();
} else if (require.main === module) {
  const fs = require('node:fs');
  const path = require('node:path');
  const perFixture = Number(process.argv[2]) || 10000;
  const seed = Number(process.argv[3]) || 1;
  const out = path.join(process.cwd(), 'build-fuzz', 'reader-findings');
  fs.mkdirSync(out, { recursive: true });
  fuzzReaders({
    perFixture,
    seed,
    only: process.argv[4] || null,
    // The copy being read, kept where a hang or a crash leaves it.
    onInput(reader, run, mutated) {
      fs.writeFileSync(path.join(out, 'current.bin'), mutated.bytes);
      fs.writeFileSync(path.join(out, 'current.txt'), `${reader.name} #${run} (${mutated.kind})\n`);
    },
    onFailure(failure) {
      fs.mkdirSync(out, { recursive: true });
      const file = path.join(out, `${failure.reader.replace(/\W+/g, '-')}-${seed}-${failure.run}.bin`);
      fs.writeFileSync(file, failure.bytes);
      console.log(`${failure.reader} #${failure.run} (${failure.kind}): ${failure.message} → ${file}`);
    },
  }).then((tally) => {
    for (const timeout of tally.timeouts) {
      const file = path.join(out, `${timeout.reader.replace(/\W+/g, '-')}-${seed}-${timeout.run}-timeout.bin`);
      fs.writeFileSync(file, timeout.bytes);
      console.log(`${timeout.reader} #${timeout.run} (${timeout.kind}): past the time limit → ${file}`);
    }
    console.log(`${tally.runs} copies: ${tally.results} read, ${tally.refusals} refused, ${tally.timeouts.length} past the time limit, ${tally.failures.length} failures`);
    process.exitCode = tally.failures.length ? 1 : 0;
  });
}
