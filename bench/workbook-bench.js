'use strict';
// Opening a user workbook in Chromium through `CareWorkbook.open`, as every import other than
// the attendance import opens its file: in the worker (the bytes handed over, the library's
// read there, the plain copy, its structured clone back to the page), next to the same read
// on the page (a page without a worker: the library's read and the copy on the page's thread)
// and the floor, a bare SheetJS read of the same bytes with the same options. For each it
// prints the median time and the longest stall of the page's thread during the read (the
// longest gap between two turns of a zero-delay timer loop), which is what the office feels
// as a frozen page; then the schedule plan import's parse of the opened copy.
//
// Generated schedule plans (the fixture script): two as large as the 10 MB file limit allows,
// one saved compressed as an office program saves it (about 60,000 visits), one saved without
// compression (about 19,000 visits: fewer cells, more bytes to read per cell); and one of 100
// visits, where the worker's start and the library's load in it are most of the time.
//
//   node bench/workbook-bench.js [--runs 5] [--no-build]
//
// Builds the host first unless `--no-build`; port 43176 must be free. Prints medians in ms.

const { execFileSync } = require('node:child_process');
const path = require('node:path');
const XLSX = require('xlsx');

const REPO = path.resolve(__dirname, '..');
const option = (name, fallback) => {
  const index = process.argv.indexOf(`--${name}`);
  return index >= 0 ? process.argv[index + 1] : fallback;
};
const RUNS = Number(option('runs', '5'));

if (!process.argv.includes('--no-build')) {
  execFileSync('cmake', ['-S', REPO, '-B', path.join(REPO, 'build'), '-G', 'Ninja', '-DCMAKE_BUILD_TYPE=Release'], { stdio: 'ignore' });
  execFileSync('ninja', ['-C', path.join(REPO, 'build'), 'marigold-host'], { stdio: 'ignore' });
}
process.env.CARE_HOST_BINARY = process.env.CARE_HOST_BINARY || path.join(REPO, 'build', 'host', 'marigold-host');
const { startSession, openApp, ORIGIN } = require('../test/e2e/harness');
const { schedulePlanWorkbook } = require('../test/fixtures/workbooks');

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const ms = (value) => `${value.toFixed(0)}`;

// `count` visits of 3,000 recipients and 700 workers over a month, every column filled.
function visits(count) {
  return Array.from({ length: count }, (_, i) => {
    const day = String(1 + (i % 28)).padStart(2, '0');
    const hour = String(8 + (i % 10)).padStart(2, '0');
    return {
      일자: `2027-03-${day}`, 시작시간: `${hour}:00`, 종료시간: `${hour}:50`, 수급자명: `수급자${i % 3000}`,
      수급자인정번호: `L${1000000000 + (i % 3000)}`, 요양보호사명: `요양보호사${i % 700}`, 요양보호사번호: `R-${i % 700}`,
      생년월일: `1950-01-0${1 + (i % 9)}`, 종사자구분: '요양보호사', 서비스구분: '방문요양', 수가코드: `C${i % 50}`, 수가명: `방문요양 ${60 + (i % 5) * 30}분`,
    };
  });
}

// One read of the page's file `name` in the page: its time and the page's longest stall.
function readOnce({ name, how }) {
  return new Promise((resolve, reject) => {
    let last = performance.now();
    let longest = 0;
    let running = true;
    const tick = () => {
      const now = performance.now();
      longest = Math.max(longest, now - last);
      last = now;
      if (running) setTimeout(tick, 0);
    };
    setTimeout(tick, 0);
    const bytes = window.benchFiles[name];
    const file = new File([bytes], `${name}.xlsx`);
    const worker = window.benchWorker;
    const start = performance.now();
    const done = (value) => {
      const time = performance.now() - start;
      running = false;
      window.Worker = worker;
      resolve({ time, longest: Math.max(longest, performance.now() - last), ...value });
    };
    (async () => {
      if (how === 'bare') {
        const X = XLSX;
        const book = X.read(new Uint8Array(bytes), {
          type: 'array', raw: true, cellDates: false, cellFormula: false, cellHTML: false,
          cellNF: false, cellStyles: false, cellText: false, sheetRows: 100004,
        });
        done({ sheets: book.SheetNames.length });
        return;
      }
      if (how === 'page') window.Worker = undefined;
      const { X, workbook } = await CareWorkbook.open(file);
      const opened = performance.now();
      const parsed = CareMonthly.parseWorkbook(X, workbook);
      const parse = performance.now() - opened;
      window.Worker = worker;
      done({ sheets: workbook.SheetNames.length, parse, records: parsed.records.length, errors: parsed.errors.length });
    })().catch((error) => {
      running = false;
      window.Worker = worker;
      reject(error);
    });
  });
}

const MAX_FILE_BYTES = 10 * 1024 * 1024;
const compressed = (bytes) => XLSX.write(XLSX.read(bytes, { type: 'buffer' }), { type: 'buffer', bookType: 'xlsx', compression: true });

// The most visits whose workbook, written by `write`, stays within the file limit.
function underLimit(write, guess) {
  for (let count = guess; ; count = Math.floor(count * 0.97)) {
    const bytes = write(visits(count));
    if (bytes.length <= MAX_FILE_BYTES) return { count, bytes };
  }
}

async function main() {
  const started = Date.now();
  const packed = underLimit((list) => compressed(schedulePlanWorkbook(list)), 63000);
  const loose = underLimit((list) => schedulePlanWorkbook(list), 19500);
  const mb = (bytes) => (bytes.length / 1048576).toFixed(1);
  console.log(`workbooks written in ${Date.now() - started} ms: ${packed.count} visits compressed ${mb(packed.bytes)} MB; ${loose.count} visits uncompressed ${mb(loose.bytes)} MB`);
  const files = { compressed: packed.bytes, uncompressed: loose.bytes, small: schedulePlanWorkbook(visits(100)) };

  const session = await startSession();
  try {
    const tab = await session.newPage();
    for (const [name, bytes] of Object.entries(files)) {
      await tab.route(`${ORIGIN}/bench-${name}.xlsx`, (route) => route.fulfill({ status: 200, body: bytes, contentType: 'application/octet-stream' }));
    }
    if ((await openApp(tab)) !== 'ready') throw new Error('the page did not boot');
    await tab.evaluate(async (names) => {
      window.benchFiles = {};
      for (const name of names) window.benchFiles[name] = await (await fetch(`bench-${name}.xlsx`)).arrayBuffer();
      window.benchWorker = Worker;
      await CareWorkbook.load();
    }, Object.keys(files));
    for (const name of Object.keys(files)) {
      const figures = { worker: [], page: [], bare: [] };
      let parsed = null;
      for (let run = 0; run < RUNS; run += 1) {
        for (const how of Object.keys(figures)) {
          const round = await tab.evaluate(readOnce, { name, how });
          figures[how].push(round);
          if (how === 'worker') parsed = round;
        }
      }
      const time = (how) => median(figures[how].map((round) => round.time));
      const stall = (how) => median(figures[how].map((round) => round.longest));
      const parse = median(figures.worker.map((round) => round.parse));
      console.log(`\n${name} (${(files[name].length / 1048576).toFixed(1)} MB, ${parsed.records} visits read, ${parsed.errors} errors):`);
      console.log(`  open in the worker: ${ms(time('worker'))} ms · longest stall of the page ${ms(stall('worker'))} ms`);
      console.log(`  open on the page:   ${ms(time('page'))} ms · longest stall of the page ${ms(stall('page'))} ms`);
      console.log(`  bare SheetJS read:  ${ms(time('bare'))} ms · longest stall of the page ${ms(stall('bare'))} ms`);
      console.log(`  ratio worker / bare ${(time('worker') / time('bare')).toFixed(2)} · the schedule plan's parse of the copy ${ms(parse)} ms`);
    }
  } finally {
    await session.close();
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
