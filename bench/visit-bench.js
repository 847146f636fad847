'use strict';
// The visit view of one month as the calendar rebuilds it on every render: 150 recipients
// with realistic schedule layer stacks and about 6,000 attendance rows (tagged visits with
// small deviations, missing tags, stand-in workers, monthly rows without contract,
// withdrawn rows), then the rules over every row of the view.
//   node bench/visit-bench.js [recipients] [rows] [rounds] [--browser] [--baseline DIR]
// The cores load from the page's manifest (the static tags and the boot list).
// With `--browser` the same runs in Chromium, on rows and members read back from IndexedDB
// as the page reads the center document: objects of the structured clone, on which V8's
// figures differ from Node's.
// With `--baseline DIR` (a copy of another version's web/ folder) both versions run in this
// process, in alternating rounds, and the fastest round of each is printed beside the other.
// With `--expose-gc --max-semi-space-size=256` it also prints the memory one render
// allocates (garbage the collector must then clear, on the page's thread too).
const path = require('node:path');
const { performance } = require('node:perf_hooks');
const { attendanceMonth } = require('../test/fixtures/attendance-month');
const { loadCores, coreModules, WEB_DIR } = require('../test/web/helpers/page');

const cores = loadCores();
const CareMembers = cores('CareMembers');
const CareRfid = cores('CareRfid');

const BROWSER = process.argv.includes('--browser');
const baselineAt = process.argv.indexOf('--baseline');
const BASELINE = baselineAt > 0 ? path.resolve(process.argv[baselineAt + 1]) : '';
const [recipientsArg, rowsArg, roundsArg] = process.argv.slice(2).filter((arg, index, all) => !arg.startsWith('--') && all[index - 1] !== '--baseline');
const RECIPIENTS = Number(recipientsArg) || 150;
const ROWS = Number(rowsArg) || 6000;
const ROUNDS = Number(roundsArg) || 20;
const MONTH = '2026-03';
const TODAY = '2026-03-20';

const { members, rows } = attendanceMonth({ recipients: RECIPIENTS, rows: ROWS, month: MONTH, today: TODAY, monthScopes: (member, month) => CareMembers.monthScopes(member, month) });

// `time` and `measure` run in the page too: they use nothing but their arguments and the clock.
function time(work, rounds) {
  for (let round = 0; round < 3; round += 1) work();  // warm-up: let the engine optimise first
  const start = performance.now();
  for (let round = 0; round < rounds; round += 1) work();
  return (performance.now() - start) / rounds;
}

function report(where, figures) {
  console.log(`${RECIPIENTS} recipients, ${rows.length} rows of ${MONTH}, ${ROUNDS} rounds, ${where}`);
  console.log(`view: ${figures.rows} rows (${figures.synthetic} planned without row, ${figures.paired} stand-ins paired), ${figures.issues} issues`);
  console.log(`CareRfid.view: ${figures.viewMs.toFixed(2)} ms`);
  console.log(`CareRfid.analyze over the view: ${figures.rulesMs.toFixed(2)} ms`);
  console.log(`one render (view and rules): ${(figures.viewMs + figures.rulesMs).toFixed(2)} ms`);
}

// The figures of one page or process: `CareRfid`, the rows and members given.
function measure(care, rowList, memberList, month, today, rounds, timer) {
  let viewed = [];
  const viewMs = timer(() => { viewed = care.view(rowList, memberList, { months: [month] }); }, rounds);
  let issues = 0;
  const rulesMs = timer(() => {
    issues = 0;
    for (const row of viewed) issues += care.analyze(row, { today, nowMinutes: 600 }).length;
  }, rounds);
  return {
    viewMs, rulesMs, issues, rows: viewed.length,
    synthetic: viewed.filter((row) => row.personalSynthetic).length, paired: viewed.filter((row) => row.matchedPlanRecordId).length,
  };
}

async function inBrowser() {
  const http = require('node:http');
  const fs = require('node:fs');
  const { chromium } = require('playwright-core');
  const { chromiumBinary } = require('../test/e2e/harness');
  // An empty page of a loopback origin of its own: IndexedDB needs one.
  const server = http.createServer((request, response) => response.end('<!doctype html><title>visit bench</title>'));
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const browser = await chromium.launch({ executablePath: chromiumBinary() });
  try {
    const page = await browser.newPage();
    await page.goto(`http://127.0.0.1:${server.address().port}/`);
    for (const name of coreModules()) {
      await page.addScriptTag({ content: fs.readFileSync(path.join(WEB_DIR, name), 'utf8') });
    }
    // The bench's own two functions, so that the page measures as this process does.
    await page.addScriptTag({ content: `${time}\n${measure}` });
    const figures = await page.evaluate(async ({ text, month, today, rounds }) => {
      const db = await new Promise((resolve, reject) => {
        const request = indexedDB.open('visit-bench', 1);
        request.onupgradeneeded = () => request.result.createObjectStore('state');
        request.onsuccess = () => resolve(request.result);
        request.onerror = () => reject(request.error);
      });
      const done = (request) => new Promise((resolve, reject) => { request.onsuccess = () => resolve(request.result); request.onerror = () => reject(request.error); });
      await done(db.transaction('state', 'readwrite').objectStore('state').put(JSON.parse(text), 'main'));
      const stored = await done(db.transaction('state').objectStore('state').get('main'));
      return measure(CareRfid, stored.rows, stored.members, month, today, rounds, time);
    }, { text: JSON.stringify({ rows, members }), month: MONTH, today: TODAY, rounds: ROUNDS });
    report('Chromium', figures);
  } finally {
    await browser.close();
    server.close();
  }
}

// The cores of an older version of web/: its own manifest's cores, told by their names
// (older versions registered nowhere).
function baselineCores(dir) {
  const { manifest } = require('../test/web/helpers/page');
  const pure = (name) => /-core\.js$/.test(name) || ['rfid-rules.js', 'schedule-validation.js', 'recipient-identity.js'].includes(name);
  return loadCores(dir, manifest(dir).filter(pure));
}

// Alternating rounds of this version and the baseline; the fastest of each. First both must
// give the same view and the same issues, field by field.
function compare(dir) {
  const other = baselineCores(dir)('CareRfid');
  const outcome = (care, today) => {
    const viewed = care.view(rows, members, { months: [MONTH] });
    return JSON.stringify([viewed, viewed.map((row) => care.analyze(row, { today, nowMinutes: 600 }))]);
  };
  for (const today of ['2026-03-01', TODAY, '2026-04-15']) {
    if (outcome(CareRfid, today) !== outcome(other, today)) throw new Error(`the two versions differ for today ${today}`);
  }
  console.log('the same view and issues from both versions (today 2026-03-01, 2026-03-20, 2026-04-15)');
  const best = { current: { viewMs: Infinity, rulesMs: Infinity }, baseline: { viewMs: Infinity, rulesMs: Infinity } };
  let issues = null;
  for (let round = 0; round < ROUNDS; round += 1) {
    for (const [name, care] of round % 2 ? [['baseline', other], ['current', CareRfid]] : [['current', CareRfid], ['baseline', other]]) {
      const figures = measure(care, rows, members, MONTH, TODAY, 3, time);
      best[name].viewMs = Math.min(best[name].viewMs, figures.viewMs);
      best[name].rulesMs = Math.min(best[name].rulesMs, figures.rulesMs);
      if (issues === null) issues = {};
      if (issues[name] === undefined) issues[name] = `${figures.rows} rows, ${figures.issues} issues`;
    }
  }
  console.log(`${RECIPIENTS} recipients, ${rows.length} rows of ${MONTH}, ${ROUNDS} alternating rounds of 3, fastest of each`);
  for (const name of ['current', 'baseline']) {
    console.log(`${name.padEnd(8)}: view ${best[name].viewMs.toFixed(2)} ms, rules ${best[name].rulesMs.toFixed(2)} ms (${issues[name]})`);
  }
  console.log(`current / baseline: view ${(best.current.viewMs / best.baseline.viewMs).toFixed(2)}, rules ${(best.current.rulesMs / best.baseline.rulesMs).toFixed(2)}`);
}

if (BASELINE) {
  compare(BASELINE);
} else if (BROWSER) {
  inBrowser().catch((error) => {
    console.error(error);
    process.exitCode = 1;
  });
} else {
  const figures = measure(CareRfid, rows, members, MONTH, TODAY, ROUNDS, time);
  report('Node', figures);
  if (typeof global.gc === 'function') {
    // Heap growth over one call, with nothing collected in between (a large young space).
    const allocated = (work) => {
      global.gc();
      const before = process.memoryUsage().heapUsed;
      work();
      return (process.memoryUsage().heapUsed - before) / 1e6;
    };
    let viewed = [];
    const viewMb = allocated(() => { viewed = CareRfid.view(rows, members, { months: [MONTH] }); });
    const rulesMb = allocated(() => { for (const row of viewed) CareRfid.analyze(row, { today: TODAY, nowMinutes: 600 }); });
    console.log(`allocated: view ${viewMb.toFixed(1)} MB, analyze ${rulesMb.toFixed(1)} MB`);
  }
}
