'use strict';
// The workbook worker and the reader that starts it. The worker script runs in a global
// scope of its own (its `importScripts` loading the real files beside it); the page's reader
// talks to it through a Worker that passes copies between the two scopes asynchronously, as
// a browser does. What the imports read must arrive whole in the plain copy; the page's own
// spreadsheet library never reads a file while a worker can start; a worker that breaks or
// runs out of time fails the read instead of handing the file to the page.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');
const XLSX = require('xlsx');
const { corePage, plain } = require('./helpers/page');
const {
  cellsWorkbook, employeeList, qualificationList, recipientWorkbook, sampleRecipients, schedulePlanWorkbook, planNeedsList,
  dailyTransmission, centerMonth, serial, savedExtent,
} = require('../fixtures/workbooks');

const WEB_DIR = path.join(__dirname, '..', '..', 'web');
const LIBRARY = require.resolve('xlsx/dist/xlsx.full.min.js');
const UNREADABLE = '엑셀 파일을 읽지 못했습니다. 파일이 손상되지 않았는지 확인해 주세요.';
const TIMEOUT = '엑셀 파일을 읽는 데 시간이 너무 오래 걸려 중단했습니다. 파일을 확인해 주세요.';
const TOO_LARGE = '시트 크기가 지원 범위를 초과합니다.';

// ---- the worker's scope ------------------------------------------------------------------

const compiled = new Map();
function script(name) {
  if (!compiled.has(name)) {
    const file = name === 'vendor/xlsx.full.min.js' ? LIBRARY : path.join(WEB_DIR, name);
    compiled.set(name, new vm.Script(fs.readFileSync(file, 'utf8'), { filename: file }));
  }
  return compiled.get(name);
}

/**
 * A worker's global scope running web/excel-worker.js. `send` hands it a job with bytes made
 * in its own realm and answers what it posted back.
 */
function workerScope() {
  const posted = [];
  const context = vm.createContext({ console, URL, ReadableStream, DecompressionStream });
  context.self = vm.runInContext('globalThis', context);
  context.importScripts = (...names) => names.forEach((name) => script(name.split('?')[0]).runInContext(context));
  context.postMessage = (message) => posted.push(message);
  script('excel-worker.js').runInContext(context);
  return {
    context,
    posted,
    run: (code) => vm.runInContext(code, context),
    /** The answer the worker posts, once it has (the guard inflates asynchronously). */
    async send(job, bytes) {
      const buffer = vm.runInContext('(length) => new ArrayBuffer(length)', context)(bytes.length);
      new Uint8Array(buffer).set(bytes);
      const before = posted.length;
      await context.onmessage({ data: { job, bytes: buffer } });
      assert.equal(posted.length, before + 1, 'the worker answers once');
      return posted[posted.length - 1];
    },
  };
}

// ---- a page with a worker ----------------------------------------------------------------

/**
 * How the page's Worker behaves: "real" runs the worker script; "silent" says it is ready and
 * never answers; "mute" never even says that (its scripts never arrive); "breaks" is ready and
 * then reports an error event; "missing" reports one before (its script could not load);
 * "garbage" answers a value that is no answer; "throws" cannot be constructed; "absent": the
 * browser has no Worker at all.
 */
function pageWith(behaviour = 'real') {
  const timers = new Map();
  let nextTimer = 1;
  const reads = { page: 0 };
  const workers = [];
  // The page's library: the same functions, its reads counted.
  const pageLibrary = { ...XLSX, read: (...args) => { reads.page += 1; return XLSX.read(...args); } };
  const later = (work) => { Promise.resolve().then(work); };
  let page;
  // The page gets its own copies of what the worker posts, as a structured clone would give them.
  const toPage = (message) => page.run('JSON.parse')(JSON.stringify(message));

  class FakeWorker {
    constructor(address) {
      if (behaviour === 'throws') throw new Error('blocked');
      this.address = String(address);
      this.terminated = false;
      workers.push(this);
      const deliver = (message) => later(() => { if (!this.terminated && this.onmessage) this.onmessage({ data: toPage(message) }); });
      const fail = () => later(() => { if (!this.terminated && this.onerror) this.onerror({ preventDefault() {} }); });
      if (behaviour === 'real') {
        this.scope = workerScope();
        this.scope.posted.forEach(deliver);
        this.scope.context.postMessage = deliver;
      } else if (behaviour === 'missing') {
        fail();
      } else if (behaviour !== 'mute') {
        deliver({ ready: true });
      }
      this.deliver = deliver;
      this.fail = fail;
    }

    postMessage(message, transfer) {
      // Handed over: the page's buffer is left empty, as a transfer leaves it.
      const bytes = new Uint8Array(structuredClone(message.bytes, { transfer }));
      if (behaviour === 'real') {
        later(() => {
          if (this.terminated) return;
          const buffer = this.scope.run('(length) => new ArrayBuffer(length)')(bytes.length);
          new Uint8Array(buffer).set(bytes);
          this.scope.context.onmessage({ data: { job: message.job, bytes: buffer } });
        });
      } else if (behaviour === 'breaks') {
        this.fail();
      } else if (behaviour === 'garbage') {
        this.deliver('엑셀');
      }
    }

    terminate() { this.terminated = true; }
  }

  page = corePage({
    globals: {
      XLSX: pageLibrary,
      document: { baseURI: 'http://127.0.0.1:43176/' },
      setTimeout: (work, ms) => { timers.set(nextTimer, { work, ms }); return nextTimer++; },
      clearTimeout: (id) => { timers.delete(id); },
      ...(behaviour === 'absent' ? {} : { Worker: FakeWorker }),
    },
  }).load('excel-reader.js');
  return {
    page,
    reads,
    workers,
    /** Runs the timers set for `ms`, as that much time passing would. */
    pass(ms) {
      for (const [id, timer] of [...timers]) {
        if (timer.ms > ms) continue;
        timers.delete(id);
        timer.work();
      }
    },
    /** A chosen file of `bytes` in the page's realm. */
    file(bytes, name = '파일.xlsx') {
      const data = page.run('(length) => new Uint8Array(length)')(bytes.length);
      data.set(bytes);
      return { name, size: data.length, arrayBuffer: async () => data.buffer };
    },
    /** The page's bytes of a file, for the attendance reader. */
    bytes(bytes) {
      const data = page.run('(length) => new Uint8Array(length)')(bytes.length);
      data.set(bytes);
      return data;
    },
  };
}

/** A sheet of the page's workbook (the library's dense form) as plain data. */
const described = (sheet) => ({
  ref: sheet['!ref'], fullRef: sheet['!fullref'], merges: sheet['!merges'] && plain(sheet['!merges']),
  rows: plain([...sheet].map((row) => [...(row || [])].map((cell) => cell || null))),
});

/** What a promise of the page gave: its value, or its error's message and file mark. */
async function outcome(promise) {
  try {
    return { value: await promise };
  } catch (error) {
    return { error: error.message, fileParse: error.fileParse === true };
  }
}

// Waits until the page's pending work (the file, the worker's answers) has run.
const settle = () => new Promise((resolve) => setImmediate(resolve));

// ---- the plain copy ------------------------------------------------------------------------

test('the worker answers a plain copy: each cell\'s type and raw value, the extents, merges and the date system', async () => {
  const scope = workerScope();
  assert.deepEqual(plain(scope.posted), [{ ready: true }]);
  const bytes = cellsWorkbook([
    {
      name: '값',
      ref: 'A1:F4',
      merges: ['A3:B3'],
      cells: {
        A1: { t: 's', v: '이름' }, B1: { t: 'n', v: 46083, z: 'yyyy-mm-dd' }, C1: { t: 'b', v: true }, D1: { t: 'e', v: 7 },
        E1: { t: 'n', v: 3, f: '1+2' }, A2: { t: 's', v: '<b>굵게</b>' },
      },
    },
    { name: '빈 시트', cells: {} },
  ], { date1904: true });
  const answer = await scope.send('workbook', bytes);
  assert.equal(answer.ok, true);
  // The sheets sit by name in an object without a prototype.
  assert.equal(Object.getPrototypeOf(answer.workbook.Sheets), null);
  // Formats, formulas and formatted text stay behind; an error cell keeps its code.
  assert.deepEqual(plain(answer.workbook), {
    SheetNames: ['값', '빈 시트'],
    Sheets: {
      값: {
        ref: 'A1:F4', fullRef: '', merges: [{ s: { r: 2, c: 0 }, e: { r: 2, c: 1 } }],
        values: [['이름', 46083, true, 7, 3], ['<b>굵게</b>']], types: ['snben', 's'],
      },
      '빈 시트': { ref: '', fullRef: '', merges: [], values: [], types: [] },
    },
    date1904: true,
  });
  // The page builds from it the library's dense sheet, and reads it as the library's own.
  const reader = pageWith('real');
  reader.page.context.__plain = answer.workbook;
  const workbook = reader.page.run('CareWorkbook.workbookOf(__plain)');
  assert.equal(Object.getPrototypeOf(workbook.Sheets), null);
  assert.deepEqual(described(workbook.Sheets['값']), {
    ref: 'A1:F4', fullRef: undefined, merges: [{ s: { r: 2, c: 0 }, e: { r: 2, c: 1 } }],
    // The blank rows of the extent are there too.
    rows: [[{ t: 's', v: '이름' }, { t: 'n', v: 46083 }, { t: 'b', v: true }, { t: 'e', v: 7 }, { t: 'n', v: 3 }], [{ t: 's', v: '<b>굵게</b>' }], [], []],
  });
  assert.deepEqual(plain(workbook.Workbook), { WBProps: { date1904: true } });
  reader.page.context.__book = workbook;
  reader.page.context.__bytes = reader.bytes(bytes);
  const rows = (source) => plain(reader.page.run(`XLSX.utils.sheet_to_json(${source}.Sheets['값'], { header: 1, raw: true, defval: '', blankrows: true })`));
  assert.deepEqual(rows('__book'), rows('CareWorkbook.book(XLSX, __bytes)'));
  // Only the two jobs are done.
  assert.deepEqual(plain(await scope.send('print', bytes)), { ok: false, error: '엑셀을 읽지 못했습니다.' });
  assert.deepEqual(plain(await scope.send('workbook', Buffer.from('PK\u0003\u0004 no workbook'))), { ok: false, error: UNREADABLE });
});

test('a sheet past 100,003 rows or 101 columns keeps only its real extent, however the file declares it', async () => {
  const header = { A1: { t: 's', v: '성명' }, B1: { t: 's', v: '생년월일' } };
  const refused = (ref, fullRef) => ({ ref, fullRef, merges: [], values: [], types: [] });
  const cases = [
    ['100,004 rows declared', { dimension: 'A1:D100004', cells: header }, refused('A1:D100004', 'A1:D100004')],
    ['200,000 rows, read up to the row limit', { dimension: 'A1:D200000', cells: header }, refused('A1:B1', 'A1:D200000')],
    ['102 columns declared', { dimension: 'A1:CX2', cells: header }, refused('A1:CX2', 'A1:CX2')],
    ['a cell in column 102 beyond a smaller saved extent', { cells: { ...header, CX1: { t: 'n', v: 1 } }, dimension: 'A1:B1' }, refused('A1:B1', 'A1:CX1')],
    ['a cell in column 102 and no saved extent', { cells: { ...header, CX1: { t: 'n', v: 1 } }, dimension: null }, refused('A1:CX1', 'A1:CX1')],
    // The reader reads one row more than any import, so that such a sheet cannot pass as a short one.
    ['a cell in row 100,004 and no saved extent', { cells: { ...header, A100004: { t: 's', v: '끝' } }, dimension: null }, refused('A1:B100004', 'A1:B100004')],
    ['the largest sheet read', { dimension: 'A1:CW100003', cells: header }, { ref: 'A1:CW100003', fullRef: '', merges: [], values: [['성명', '생년월일']], types: ['ss'] }],
  ];
  for (const [name, sheet, expected] of cases) {
    const answer = await workerScope().send('workbook', cellsWorkbook([{ name: '명단', ...sheet }]));
    assert.deepEqual(plain(answer.workbook.Sheets['명단']), expected, name);
  }
});

test('a sheet name that names a prototype refuses the file; a polluted worker adds nothing to the copy', async () => {
  const named = cellsWorkbook([{ name: '__proto__', cells: { A1: { t: 's', v: '성명' } } }]);
  assert.deepEqual(plain(await workerScope().send('workbook', named)), { ok: false, error: UNREADABLE });
  const reader = pageWith('real');
  const refused = await outcome(reader.page.run('CareWorkbook').open(reader.file(named)));
  assert.deepEqual(refused, { error: UNREADABLE, fileParse: true });
  // Not even the page's own reading, when it has no worker, lets such a name through.
  const alone = pageWith('absent');
  assert.deepEqual(await outcome(alone.page.run('CareWorkbook').open(alone.file(named))), { error: UNREADABLE, fileParse: true });

  // A file that polluted the worker's prototypes (here by hand) reaches neither copy nor parse.
  const polluted = workerScope();
  polluted.run("Object.prototype.B1 = { t: 's', v: '끼어든 값' }; Object.prototype.C4 = '끼어든 값';");
  const copy = await polluted.send('workbook', cellsWorkbook([{ name: '명단', cells: { A1: { t: 's', v: '성명' } } }]));
  assert.deepEqual(plain(copy.workbook.Sheets['명단']), { ref: 'A1', fullRef: '', merges: [], values: [['성명']], types: ['s'] });
  const visits = centerMonth({ month: '2026-03', recipients: 1 });
  const parsed = await polluted.send('attendance', dailyTransmission(visits));
  assert.deepEqual([parsed.ok, parsed.records.length, parsed.errors.length], [true, visits.length, 0]);
  assert.ok(plain(parsed.records).every((record) => !JSON.stringify(record).includes('끼어든 값')));
});

test('the page builds a workbook only from a copy that holds what a copy may hold', () => {
  const reader = pageWith('real');
  const good = () => ({ SheetNames: ['명단'], Sheets: { 명단: { ref: 'A1:B2', fullRef: '', merges: [], values: [['성명', 3]], types: ['sn'] } }, date1904: false });
  const change = (edit) => { const copy = good(); edit(copy); return copy; };
  const cases = [
    ['the copy as the worker makes it', good(), null],
    ['a value that is not of its type', change((copy) => { copy.Sheets['명단'].values[0][1] = '3'; }), UNREADABLE],
    ['a type no cell has', change((copy) => { copy.Sheets['명단'].types[0] = 'sd'; }), UNREADABLE],
    ['rows of values and of types that differ in number', change((copy) => { copy.Sheets['명단'].types.push(''); }), UNREADABLE],
    ['a row wider than 101 columns', change((copy) => { copy.Sheets['명단'].types[0] = 's'.repeat(102); copy.Sheets['명단'].values[0] = Array(102).fill('x'); }), UNREADABLE],
    ['a sheet name that names a prototype', change((copy) => { copy.SheetNames = ['constructor']; copy.Sheets = { constructor: copy.Sheets['명단'] }; }), UNREADABLE],
    ['a name twice', change((copy) => { copy.SheetNames.push('명단'); }), UNREADABLE],
    ['no list of names', change((copy) => { delete copy.SheetNames; }), UNREADABLE],
  ];
  for (const [name, copy, expected] of cases) {
    reader.page.context.__plain = copy;
    let answer = null;
    try {
      reader.page.run('CareWorkbook.workbookOf(__plain)');
    } catch (error) {
      answer = error.message;
    }
    assert.equal(answer, expected, name);
  }
});

// ---- what the imports read --------------------------------------------------------------

const NEEDS = [
  { id: 'A01', area: '신체활동지원', need: '입을 옷 준비하기', selected: true, detail: '아침마다', detailSelected: true },
  { id: 'L50', area: '일상생활지원,환경관리', need: '취사', selected: false },
];
const PLAN_INFO = {
  수급자명: '이두리', 인정번호: 'L1000000002', 계획서번호: 'B-1', 작성일: '2027-03-02', 적용시작: '2027-04-01', 적용종료: '2028-03-31',
  계약시작일: serial('2027-04-01'), 계약종료일: '2028-03-31',
};
const BACKUP = {
  format: 'marigold-member-backup', version: 1, exportedAt: '2026-03-05T01:00:00.000Z',
  member: { id: 'id:L100', name: '김영희', personId: 'L100', status: 'active', contractStart: '2026-01-01', contractEnd: '2026-12-31' },
  rows: [], history: [], reports: [], staffReports: [],
};
// The 1904 date system moves every serial by 1,462 days: a copy without it would read 2030.
const in1904 = (day) => serial(day) - 1462;

// Each import's parse of a workbook (`parse`, over `X` and `book`), a file it reads, and a
// count of what it read there.
const IMPORTS = {
  employees: {
    parse: 'CareEmployeeImport.parse(X, book)',
    bytes: employeeList([
      { name: '안내', rows: [['직원 명단']] },
      { name: '명단', rows: [['직원 명단'], ['성명', '생년월일', '근무기간'], ['김하나', serial('1970-05-06'), '2020.03.01 ~ 2026.12.31'], ['이두리', '1971-01-02', '']] },
    ]),
    count: (records) => records.length,
    expected: 2,
  },
  eligibility: {
    parse: 'CareEligibility.parseWorkbook(X, book)',
    bytes: qualificationList([
      { name: '이력', rows: [['수급자명', '인정관리번호', '자격', '적용일자', '종료일자'], ['김하나', 'L1000000001', '일반', in1904('2026-01-01'), '9999-12-31']] },
    ], { date1904: true }),
    count: (parsed) => parsed.records.length,
    expected: 1,
  },
  recipients: {
    parse: 'CareMemberWorkbook.read(X, book)',
    bytes: recipientWorkbook({
      members: sampleRecipients(3),
      schedules: [{ 인정번호: 'L0000000001', 구분: '기본', 요양요원: '요양요원1', 시작시간: '09:00', 종료시간: '12:00', 일정날짜: serial('2026-03-02') }],
    }),
    count: (parsed) => parsed.members.length + parsed.schedules.length,
    expected: 4,
  },
  schedulePlan: {
    parse: 'CareMonthly.parseWorkbook(X, book)',
    bytes: schedulePlanWorkbook([
      { 일자: '2027-03-02', 시작시간: '09:00', 종료시간: '12:00', 수급자명: '김하나', 수급자인정번호: 'L1000000001', 요양보호사명: '가은' },
      { 일자: '2027-03-04', 시작시간: '10:00', 종료시간: '11:00', 수급자명: '김하나', 수급자인정번호: 'L1000000001', 요양보호사명: '가은' },
    ]),
    count: (parsed) => parsed.records.length,
    expected: 2,
  },
  needs: {
    parse: 'CareProvisionWorkbook.readNeeds(X, book)',
    bytes: planNeedsList({ needs: NEEDS }),
    count: (items) => items.filter((item) => item.selected).length,
    expected: 1,
  },
  needsBatch: {
    parse: 'CareProvisionWorkbook.readPlan(X, book)',
    bytes: planNeedsList({ needs: NEEDS, info: PLAN_INFO, goals: { 신체활동지원: { goal: '청결', frequency: '주 5회', minutes: '60', worker: '나래' } } }),
    count: (plan) => plan.items.length + Object.keys(plan.goals).length,
    expected: 3,
  },
  // Its bytes come from the app's own writer (`backupBytes`).
  backup: { parse: 'CareMemberBackup.read(X, book)', bytes: null, count: (backups) => backups.length, expected: 1 },
};

// The backup is written by the app's own writer, as the backup button saves it.
function backupBytes(page) {
  page.context.__payload = BACKUP;
  return Buffer.from(page.run("XLSX.write(CareMemberBackup.workbook(XLSX, __payload), { type: 'array', bookType: 'xlsx' })"));
}

test('each import reads from the worker\'s copy what it reads from the library\'s own workbook; the page\'s library reads nothing', async () => {
  const reader = pageWith('real');
  const { page } = reader;
  const parse = (expression, source) => plain(page.run(`((X, book) => ${expression})(${source})`));
  for (const [name, { parse: expression, bytes: fixture, count, expected }] of Object.entries(IMPORTS)) {
    const bytes = fixture || backupBytes(page);
    page.context.__bytes = reader.bytes(bytes);
    const direct = parse(expression, 'XLSX, CareWorkbook.book(XLSX, __bytes)');
    const readsBefore = reader.reads.page;
    const workersBefore = reader.workers.length;
    const { X, workbook } = await page.run('CareWorkbook').open(reader.file(bytes));
    page.context.__opened = { X, workbook };
    assert.equal(reader.reads.page, readsBefore, `${name}: read on the page`);
    assert.equal(reader.workers.length, workersBefore + 1, `${name}: no worker`);
    assert.equal(reader.workers[reader.workers.length - 1].terminated, true, `${name}: the worker still runs`);
    const viaWorker = parse(expression, '__opened.X, __opened.workbook');
    assert.deepEqual(viaWorker, direct, name);
    assert.equal(count(viaWorker), expected, name);
    // Every sheet reads as the library's own, blank rows and cells included.
    const sheetRows = (source) => plain(page.run(`((book) => book.SheetNames.map((sheet) => XLSX.utils.sheet_to_json(book.Sheets[sheet], { header: 1, raw: true, defval: '', blankrows: true })))(${source})`));
    assert.deepEqual(sheetRows('__opened.workbook'), sheetRows('CareWorkbook.book(XLSX, __bytes)'), name);
  }
  // The 1904 dates arrived as such.
  const { X, workbook } = await page.run('CareWorkbook').open(reader.file(IMPORTS.eligibility.bytes));
  page.context.__opened = { X, workbook };
  assert.equal(page.run('CareEligibility.parseWorkbook(__opened.X, __opened.workbook).records[0].start'), '2026-01-01');
});

test('every import refuses a sheet larger than the reader reads instead of reading part of it', async () => {
  const reader = pageWith('real');
  const { page } = reader;
  const parse = async (expression, bytes) => {
    const { X, workbook } = await page.run('CareWorkbook').open(reader.file(bytes));
    page.context.__opened = { X, workbook };
    return outcome(Promise.resolve().then(() => page.run(`((X, book) => ${expression})(__opened.X, __opened.workbook)`)));
  };
  const eligibilityTooLarge = '자격 시트는 100,000행·100열 이내로 올려 주세요.';
  const planTooLarge = '일정계획 시트는 100,000행·100열 이내로 올려 주세요.';
  const needsRows = '필요내용은 2,000행 이하로 불러오세요.';
  const cases = [
    ['employee list, 200,000 rows', 'employees', '명단', 'A1:C200000', TOO_LARGE],
    ['employee list, 102 columns', 'employees', '명단', 'A1:CX4', TOO_LARGE],
    ['qualification list, 200,000 rows: its own words', 'eligibility', '이력', 'A1:E200000', eligibilityTooLarge],
    ['recipient workbook, 200,000 rows', 'recipients', '회원정보', 'A1:L200000', TOO_LARGE],
    ['recipient workbook, 102 columns', 'recipients', '회원정보', 'A1:CX4', TOO_LARGE],
    ['schedule plan, 102 columns: its own words', 'schedulePlan', '일정계획', 'A1:CX5', planTooLarge],
    ['needs workbook, 200,000 rows: its own words', 'needs', '필요내용', 'A1:O200000', needsRows],
    ['needs workbook, 102 columns', 'needs', '필요내용', 'A1:CX3', TOO_LARGE],
    ['batch needs workbook, 102 columns of its information', 'needsBatch', '계획서정보', 'A1:CX2', TOO_LARGE],
    ['recipient backup, 200,000 rows', 'backup', '복원데이터', 'A1:B200000', TOO_LARGE],
  ];
  for (const [name, kind, sheet, extent, message] of cases) {
    const bytes = savedExtent(IMPORTS[kind].bytes || backupBytes(page), sheet, extent);
    assert.deepEqual(await parse(IMPORTS[kind].parse, bytes), { error: message, fileParse: false }, name);
  }
});

// ---- when the worker fails ---------------------------------------------------------------

const ATTENDANCE = dailyTransmission(centerMonth({ month: '2026-03', recipients: 1 }));
const ENTRIES = [
  ['open', (reader) => reader.page.run('CareWorkbook').open(reader.file(ATTENDANCE)), (value) => value.workbook.SheetNames],
  ['attendance', (reader) => reader.page.run('CareWorkbook').attendance(reader.bytes(ATTENDANCE)), (value) => value.sheetName],
];

test('a worker that breaks on the file or passes its time limit fails the read; the page never reads the file then', async () => {
  const cases = [
    ['time limit passed', 'silent', { error: TIMEOUT, fileParse: true }],
    ['error event while reading', 'breaks', { error: UNREADABLE, fileParse: true }],
    ['an answer that is none', 'garbage', { error: UNREADABLE, fileParse: true }],
    // Before the worker's scripts are in, the tool failed, not the file.
    ['its script never loads', 'missing', { error: '엑셀 도구를 불러오지 못했습니다.', fileParse: false }],
    ['its scripts never arrive', 'mute', { error: '엑셀 도구를 불러오지 못했습니다. 새로고침 후 다시 선택해 주세요.', fileParse: false }],
  ];
  for (const [entry, read] of ENTRIES) {
    for (const [name, behaviour, expected] of cases) {
      const reader = pageWith(behaviour);
      const pending = outcome(read(reader));
      await settle();
      reader.pass(10 * 1000);
      assert.deepEqual(await pending, expected, `${entry}: ${name}`);
      assert.equal(reader.reads.page, 0, `${entry}: ${name}: read on the page`);
      assert.deepEqual(reader.workers.map((worker) => worker.terminated), [true], `${entry}: ${name}`);
    }
  }
});

test('a worker is waited for up to 10 seconds, not less', async () => {
  const reader = pageWith('silent');
  let done = false;
  const pending = outcome(reader.page.run('CareWorkbook').open(reader.file(ATTENDANCE))).finally(() => { done = true; });
  await settle();
  reader.pass(9999);
  await settle();
  assert.equal(done, false);
  reader.pass(10 * 1000);
  assert.deepEqual(await pending, { error: TIMEOUT, fileParse: true });
});

test('the page reads the file itself only when no worker can be started, with the same result', async () => {
  for (const [entry, read, shown] of ENTRIES) {
    const inWorker = pageWith('real');
    const expected = await outcome(read(inWorker));
    assert.ok(expected.value, `${entry}: ${expected.error}`);
    for (const behaviour of ['absent', 'throws']) {
      const reader = pageWith(behaviour);
      const onPage = await outcome(read(reader));
      assert.equal(reader.reads.page, 1, `${entry}: ${behaviour}`);
      assert.deepEqual(plain(shown(onPage.value)), plain(shown(expected.value)), `${entry}: ${behaviour}`);
      assert.deepEqual(plain(entry === 'open' ? onPage.value.workbook : onPage.value), plain(entry === 'open' ? expected.value.workbook : expected.value), `${entry}: ${behaviour}`);
    }
  }
});

test('a file over the size limit is refused before anything reads it; an import may allow more', async () => {
  const reader = pageWith('real');
  const Workbook = reader.page.run('CareWorkbook');
  const unread = { name: '큰.xlsx', size: 10 * 1024 * 1024 + 1, arrayBuffer: async () => { throw new Error('read'); } };
  assert.deepEqual(await outcome(Workbook.open(unread)), { error: '10MB 이하 파일을 선택해 주세요.', fileParse: true });
  assert.deepEqual(await outcome(Workbook.open({ ...unread, size: 20 * 1024 * 1024 + 1 }, { maxBytes: 20 * 1024 * 1024 })), { error: '20MB 이하 파일을 선택해 주세요.', fileParse: true });
  assert.equal(reader.workers.length, 0);
  const larger = reader.file(ATTENDANCE);
  const opened = await outcome(Workbook.open({ ...larger, size: 15 * 1024 * 1024 }, { maxBytes: 20 * 1024 * 1024 }));
  assert.deepEqual(plain(opened.value.workbook.SheetNames), ['전송내용']);
});
