'use strict';
// Reading a monthly RFID workbook of 100,001 sheet rows (a title, the header and 99,999
// visits: as many as the sheet limit allows) in Chromium through `CareWorkbook.attendance`,
// in its worker as the import reads it, next to the floor in the same browser: a bare
// SheetJS read of the same bytes with the same options plus `sheet_to_json` of its sheet.
// Also on the page, split into the library's read and our parse, to show where the rest goes.
//
// Then the same file imported as the office imports it, through the page's `previewExcel`:
// the read (worker), the preview (the counts per visit rule and the drawing) and the commit
// (identity check, new-member setup, merge, save, redraw), each timed, on a center that
// already holds every recipient of the file with a contract period over the month, so the
// new-member dialog stays shut (should it open, the run fails). The file is larger than the
// import's 10 MB check, so for it that one check is asked about a size within the limit
// while everything after it is the import's own code; a second workbook just under 10 MB
// goes through `previewExcel` untouched, to show that the lifted check hides nothing.
// Every import starts from the same state: those members, no rows, no import entries.
//
//   node bench/attendance-bench.js [--runs 3] [--cores 2] [--no-build]
//
// `--cores N` runs the host and Chromium on N processors (taskset). Prints medians in ms.

const { execFileSync, spawnSync } = require('node:child_process');
const path = require('node:path');

const REPO = path.resolve(__dirname, '..');
const option = (name, fallback) => {
  const index = process.argv.indexOf(`--${name}`);
  return index >= 0 ? process.argv[index + 1] : fallback;
};
const RUNS = Number(option('runs', '3'));
const CORES = option('cores', '');

// Held to fewer processors: the same bench again under taskset, with every child it starts.
if (CORES && !process.env.CARE_BENCH_PINNED) {
  const cpus = Array.from({ length: Number(CORES) }, (_, i) => i).join(',');
  const args = process.argv.slice(1).filter((arg, i, all) => arg !== '--cores' && all[i - 1] !== '--cores');
  const run = spawnSync('taskset', ['-c', cpus, process.execPath, ...args], { stdio: 'inherit', env: { ...process.env, CARE_BENCH_PINNED: CORES } });
  process.exit(run.status === null ? 1 : run.status);
}

if (!process.argv.includes('--no-build')) {
  execFileSync('cmake', ['-S', REPO, '-B', path.join(REPO, 'build'), '-G', 'Ninja', '-DCMAKE_BUILD_TYPE=Release'], { stdio: 'ignore' });
  execFileSync('ninja', ['-C', path.join(REPO, 'build'), 'marigold-host'], { stdio: 'ignore' });
}
process.env.CARE_HOST_BINARY = process.env.CARE_HOST_BINARY || path.join(REPO, 'build', 'host', 'marigold-host');
const { startSession, openApp, ORIGIN } = require('../test/e2e/harness');
const { centerMonth, monthlyRfid } = require('../test/fixtures/workbooks');

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const IMPORT_WAIT_MS = 300_000;   // a stuck import fails the bench instead of hanging it
const LIMIT_MS = 10_000;          // the worker's limit, which the whole import is held to
const MAX_FILE_BYTES = 10 * 1024 * 1024;   // the import's file limit; checked against the page's

// Hooks around the import's steps, installed for one import and taken off after it: marks
// of time only, each step still runs as the page has it. The new-member dialog would wait
// for the office forever: a watch cancels it when it opens, which fails the run.
function installImportProbe() {
  window.benchImport = async (file, { liftSizeCheck, waitMs }) => {
    const at = () => performance.now();
    const marks = {};
    const undo = [];
    const wrap = (owner, name, make) => {
      const original = owner[name];
      undo.push(() => { owner[name] = original; });
      owner[name] = make(original);
    };
    if (liftSizeCheck) {
      wrap(CareExcelImport, 'fileProblem', (original) => (chosen, busy) => original(
        { name: chosen.name, size: Math.min(Number(chosen.size), CareExcelImport.MAX_BYTES) }, busy));
    }
    wrap(CareWorkbook, 'attendance', (original) => async (bytes, onWorker) => {
      marks.readStart = at();
      try {
        return await original(bytes, (worker) => {
          if (worker) marks.worker = true;
          if (typeof onWorker === 'function') onWorker(worker);
        });
      } finally {
        marks.read = at();
      }
    });
    wrap(CareExcelImport, 'ruleCounts', (original) => (...args) => {
      const counts = original(...args);
      marks.counted = at();
      return counts;
    });
    wrap(CareExcelImport, 'identityProblem', (original) => (...args) => {
      marks.commitStart = at();
      try {
        return original(...args);
      } finally {
        marks.identified = at();
      }
    });
    wrap(window, 'prepareMemberImport', (original) => async (records) => {
      const answer = await original(records);
      marks.prepared = at();
      return answer;
    });
    wrap(window, 'save', (original) => async (...args) => {
      marks.saveStart = at();
      try {
        return await original(...args);
      } finally {
        marks.saved = at();
      }
    });
    wrap(CareStorage, 'commit', (original) => async (...args) => {
      marks.writeStart = at();
      try {
        return await original(...args);
      } finally {
        marks.written = at();
      }
    });
    const setup = document.getElementById('memberSetupDialog');
    const watch = setInterval(() => {
      if (!setup.open) return;
      marks.dialog = true;
      document.getElementById('memberSetupCancel').click();
    }, 100);
    let timer;
    try {
      const start = at();
      const applied = await Promise.race([
        previewExcel(file),
        new Promise((_, reject) => { timer = setTimeout(() => reject(new Error(`bench: the import did not finish in ${waitMs} ms`)), waitMs); }),
      ]);
      const end = at();
      await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
      const frame = at();
      if (marks.dialog) throw new Error('bench: the new-member setup dialog opened');
      if (applied !== true) {
        const why = (excelLastError && excelLastError.message) || document.getElementById('excelStatus').textContent;
        throw new Error(`bench: the import was not applied: ${why}`);
      }
      for (const mark of ['read', 'counted', 'commitStart', 'identified', 'prepared', 'saveStart', 'writeStart', 'written', 'saved']) {
        if (!(mark in marks)) throw new Error(`bench: the import passed no ${mark} mark`);
      }
      return {
        read: marks.read - start,
        counts: marks.counted - marks.read,
        drawing: marks.commitStart - marks.counted,
        preview: marks.commitStart - marks.read,
        identity: marks.identified - marks.commitStart,
        setup: marks.prepared - marks.identified,
        merge: marks.saveStart - marks.prepared,
        steps: marks.writeStart - marks.saveStart,
        write: marks.written - marks.writeStart,
        save: marks.saved - marks.saveStart,
        redraw: end - marks.saved,
        commit: end - marks.commitStart,
        whole: end - start,
        frame: frame - start,
        worker: Boolean(marks.worker),
        rows: rows.length,
      };
    } finally {
      clearTimeout(timer);
      clearInterval(watch);
      for (const restore of undo.reverse()) restore();
    }
  };

  // The same start for every import: the bench's members, no rows, no history, no entries.
  window.benchReset = async () => {
    centerMembers = window.benchMembers;
    rows = [];
    centerHistory = [];
    if (!(await save(null, { clearImports: true }))) throw new Error(`bench: the reset was not stored: ${lastSaveFailure}`);
    renderMemberViews();
  };
}

// Every recipient of the file as a stored member, active, with a contract period from the
// first of its month to the end of the year; checked to need no setup and to pass the
// identity check, then stored. Answers the number of records and of members.
async function storeRecipients() {
  const parsed = await CareWorkbook.attendance(window.benchBytes);
  const records = parsed.records;
  const dates = records.map((record) => record.date).sort();
  const contractStart = `${dates[0].slice(0, 7)}-01`;
  const contractEnd = `${dates[dates.length - 1].slice(0, 4)}-12-31`;
  const today = CareClock.today();
  const byId = new Map();
  for (const record of records) {
    const member = CareMemberRecords.newMember(record, today);
    if (!byId.has(member.id)) byId.set(member.id, { ...member, contractStart, contractEnd });
  }
  const members = [...byId.values()];
  const pending = CareMemberSetup.entries(members, records, () => 'bench').length;
  if (pending) throw new Error(`bench: ${pending} recipients would still need the new-member setup`);
  const problem = CareExcelImport.identityProblem(members, records);
  if (problem) throw new Error(`bench: ${problem}`);
  window.benchMembers = members;
  await window.benchReset();
  return { records: records.length, members: members.length, contractStart, contractEnd };
}

// The largest first part of the visits whose workbook is within the import's file limit.
function underLimit(visits, bytes, limit) {
  let count = Math.floor(visits.length * (limit * 0.99) / bytes.length);
  for (;;) {
    const small = monthlyRfid(visits.slice(0, count));
    if (small.length <= limit) return { count, bytes: small };
    count = Math.floor(count * 0.99);
  }
}

const ms = (value) => `${value.toFixed(0)}`;

async function main() {
  let started = Date.now();
  // 3,031 recipients, each with one or two visits every weekday of March 2026.
  const visits = centerMonth({ month: '2026-03', recipients: 3031 }).slice(0, 99999);
  const bytes = monthlyRfid(visits);
  console.log(`workbook: ${visits.length} visits, ${(bytes.length / 1048576).toFixed(1)} MB, written in ${Date.now() - started} ms`
    + (process.env.CARE_BENCH_PINNED ? ` · held to ${process.env.CARE_BENCH_PINNED} cores` : ''));
  started = Date.now();
  const small = underLimit(visits, bytes, MAX_FILE_BYTES);
  console.log(`workbook under the file limit: ${small.count} visits, ${small.bytes.length} bytes (limit ${MAX_FILE_BYTES}), written in ${Date.now() - started} ms`);

  const session = await startSession();
  try {
    const tab = await session.newPage();
    await tab.route(`${ORIGIN}/bench-attendance.xlsx`, (route) => route.fulfill({ status: 200, body: bytes, contentType: 'application/octet-stream' }));
    await tab.route(`${ORIGIN}/bench-attendance-small.xlsx`, (route) => route.fulfill({ status: 200, body: small.bytes, contentType: 'application/octet-stream' }));
    if ((await openApp(tab)) !== 'ready') throw new Error('the page did not boot');
    const limit = await tab.evaluate(async () => {
      window.benchBytes = await (await fetch('bench-attendance.xlsx')).arrayBuffer();
      window.benchSmall = await (await fetch('bench-attendance-small.xlsx')).arrayBuffer();
      await CareWorkbook.load();
      return CareExcelImport.MAX_BYTES;
    });
    if (limit !== MAX_FILE_BYTES) throw new Error(`the import's file limit is ${limit} bytes, the bench assumed ${MAX_FILE_BYTES}`);
    await tab.evaluate(installImportProbe);
    const stored = await tab.evaluate(storeRecipients);
    console.log(`stored first: ${stored.members} recipients of the file, active, contract ${stored.contractStart} ~ ${stored.contractEnd} (no new-member setup)`);

    const figures = { worker: [], bare: [], pageRead: [], pageParse: [] };
    const imports = [];
    const smallImports = [];
    let records = 0;
    const importOnce = async (name, liftSizeCheck) => {
      await tab.evaluate(() => window.benchReset());
      return tab.evaluate(({ name, liftSizeCheck, waitMs }) => {
        const file = new File([liftSizeCheck ? window.benchBytes : window.benchSmall], name);
        return window.benchImport(file, { liftSizeCheck, waitMs });
      }, { name, liftSizeCheck, waitMs: IMPORT_WAIT_MS });
    };
    for (let run = 0; run < RUNS; run += 1) {
      const round = await tab.evaluate(async () => {
        const X = XLSX;
        const bytes = window.benchBytes;
        let at = performance.now();
        const result = await CareWorkbook.attendance(bytes);
        const worker = performance.now() - at;

        at = performance.now();
        const book = X.read(new Uint8Array(bytes), {
          type: 'array', raw: true, cellDates: false, cellFormula: false, cellHTML: false,
          cellNF: false, cellStyles: false, cellText: false, sheetRows: CareWorkbook.MAX_ROWS,
        });
        const rows = X.utils.sheet_to_json(book.Sheets[book.SheetNames[0]], { header: 1, raw: true, defval: '' });
        const bare = performance.now() - at;

        at = performance.now();
        const own = CareWorkbook.book(X, bytes);
        const pageRead = performance.now() - at;
        at = performance.now();
        const parsed = CareWorkbook.parseAttendance(own, X);
        const pageParse = performance.now() - at;
        if (parsed.records.length !== result.records.length || rows.length < result.records.length) throw new Error('the reads disagree');
        return { worker, bare, pageRead, pageParse, records: result.records.length, errors: result.errors.length };
      });
      if (round.errors) throw new Error(`${round.errors} row errors in the generated workbook`);
      records = round.records;
      for (const key of Object.keys(figures)) figures[key].push(round[key]);
      console.log(`run ${run + 1}: worker ${ms(round.worker)} · bare ${ms(round.bare)} · page read ${ms(round.pageRead)} + parse ${ms(round.pageParse)}`);

      const full = await importOnce('bench-attendance-2026-03.xlsx', true);
      if (full.rows !== records) throw new Error(`the import stored ${full.rows} rows of ${records} records`);
      imports.push(full);
      console.log(`run ${run + 1}: import read ${ms(full.read)} · preview ${ms(full.preview)} · commit ${ms(full.commit)} · whole ${ms(full.whole)}`
        + (full.worker ? '' : ' (no worker: read on the page)'));
      const part = await importOnce('bench-attendance-2026-03-small.xlsx', false);
      smallImports.push(part);
      console.log(`run ${run + 1}: import under 10 MB (${part.rows} rows) read ${ms(part.read)} · preview ${ms(part.preview)} · commit ${ms(part.commit)} · whole ${ms(part.whole)}`);
    }
    const worker = median(figures.worker);
    const bare = median(figures.bare);
    const of = (list, key) => median(list.map((figure) => figure[key]));
    console.log('');
    console.log(`records: ${records}`);
    console.log(`CareWorkbook.attendance (worker): ${ms(worker)} ms`);
    console.log(`bare SheetJS read + sheet_to_json: ${ms(bare)} ms`);
    console.log(`ratio worker / bare: ${(worker / bare).toFixed(2)} (goal ≤ 1.5)`);
    console.log(`on the page: library read ${ms(median(figures.pageRead))} ms + our parse ${ms(median(figures.pageParse))} ms`
      + ` (the rest of the worker's figure: its start, the library's load in it, the answer's copy back)`);
    console.log('');
    console.log(`import through previewExcel (${records} rows, ${(bytes.length / 1048576).toFixed(1)} MB):`
      + ` the file is over the 10 MB check, so that check alone was asked about a size within the limit`
      + ` (its name and busy checks stand), to time the 100,000 rows the goal names; everything after it is the import's own code`);
    console.log(`  read (file bytes + worker): ${ms(of(imports, 'read'))} ms · ratio to the bare read ${(of(imports, 'read') / bare).toFixed(2)}`);
    console.log(`  preview: ${ms(of(imports, 'preview'))} ms (visit view and rule counts ${ms(of(imports, 'counts'))} + drawing ${ms(of(imports, 'drawing'))})`);
    console.log(`  commit: ${ms(of(imports, 'commit'))} ms (identity check ${ms(of(imports, 'identity'))}`
      + ` + new-member setup (no dialog) ${ms(of(imports, 'setup'))}`
      + ` + merge and entry ${ms(of(imports, 'merge'))} + save ${ms(of(imports, 'save'))}`
      + ` [its steps ${ms(of(imports, 'steps'))}, durable write ${ms(of(imports, 'write'))}]`
      + ` + redraw of calendar, members and history ${ms(of(imports, 'redraw'))})`);
    const whole = of(imports, 'whole');
    console.log(`  whole: ${ms(whole)} ms (next frame at ${ms(of(imports, 'frame'))}) · ${(whole / LIMIT_MS).toFixed(2)} of the 10 s limit`
      + ` · ratio to the bare read ${(whole / bare).toFixed(2)}`);
    const parts = [
      ['the read', 'read'], ['the rule counts', 'counts'], ['the preview drawing', 'drawing'], ['the identity check', 'identity'],
      ['the new-member setup', 'setup'], ['the merge and entry', 'merge'], ['the save steps', 'steps'], ['the durable write', 'write'],
      ['the redraw', 'redraw'],
    ].map(([label, key]) => [label, of(imports, key)]).sort((a, b) => b[1] - a[1]);
    console.log(`  where the time goes: ${parts.map(([label, value]) => `${label} ${(100 * value / whole).toFixed(0)} %`).join(' · ')}`);
    console.log(`import of the workbook under 10 MB (${smallImports[0].rows} rows) through previewExcel untouched:`
      + ` read ${ms(of(smallImports, 'read'))} · preview ${ms(of(smallImports, 'preview'))} · commit ${ms(of(smallImports, 'commit'))}`
      + ` · whole ${ms(of(smallImports, 'whole'))} ms`);
  } finally {
    await session.close();
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
