'use strict';
// Reading a monthly RFID workbook of 100,001 sheet rows (a title, the header and 99,999
// visits: as many as the sheet limit allows) in Chromium through `CareWorkbook.attendance`,
// in its worker as the import reads it, next to the floor in the same browser: a bare
// SheetJS read of the same bytes with the same options plus `sheet_to_json` of its sheet.
// Also on the page, split into the library's read and our parse, to show where the rest goes.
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

async function main() {
  let started = Date.now();
  // 3,031 recipients, each with one or two visits every weekday of March 2026.
  const visits = centerMonth({ month: '2026-03', recipients: 3031 }).slice(0, 99999);
  const bytes = monthlyRfid(visits);
  console.log(`workbook: ${visits.length} visits, ${(bytes.length / 1048576).toFixed(1)} MB, written in ${Date.now() - started} ms`
    + (process.env.CARE_BENCH_PINNED ? ` · held to ${process.env.CARE_BENCH_PINNED} cores` : ''));

  const session = await startSession();
  try {
    const tab = await session.newPage();
    await tab.route(`${ORIGIN}/bench-attendance.xlsx`, (route) => route.fulfill({ status: 200, body: bytes, contentType: 'application/octet-stream' }));
    if ((await openApp(tab)) !== 'ready') throw new Error('the page did not boot');
    await tab.evaluate(async () => {
      window.benchBytes = await (await fetch('bench-attendance.xlsx')).arrayBuffer();
      await CareWorkbook.load();
    });
    const figures = { worker: [], bare: [], pageRead: [], pageParse: [] };
    let records = 0;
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
      console.log(`run ${run + 1}: worker ${round.worker.toFixed(0)} · bare ${round.bare.toFixed(0)} · page read ${round.pageRead.toFixed(0)} + parse ${round.pageParse.toFixed(0)}`);
    }
    const worker = median(figures.worker);
    const bare = median(figures.bare);
    console.log(`records: ${records}`);
    console.log(`CareWorkbook.attendance (worker): ${worker.toFixed(0)} ms`);
    console.log(`bare SheetJS read + sheet_to_json: ${bare.toFixed(0)} ms`);
    console.log(`ratio worker / bare: ${(worker / bare).toFixed(2)} (goal ≤ 1.5)`);
    console.log(`on the page: library read ${median(figures.pageRead).toFixed(0)} ms + our parse ${median(figures.pageParse).toFixed(0)} ms`
      + ` (the rest of the worker's figure: its start, the library's load in it, the answer's copy back)`);
  } finally {
    await session.close();
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
