'use strict';
// Resolves every month of 150 recipients with realistic layer stacks, as the visit view
// does on every render, and prints the time per month of all recipients and per
// recipient-month.
//   node bench/schedule-bench.js [recipients] [rounds] [--page] [--baseline DIR]
// The cores load from the page's manifest into this process's own context. With --page they
// run inside the test loader's `vm` page instead, where every global lookup (Set, Map,
// Number, ...) goes through the context's interceptors: slower than a browser, so not the
// figure to judge. With --baseline DIR (a copy of another version's web/ folder) both
// versions run in alternating rounds after a check that they resolve alike, and the
// fastest round of each is printed beside the other.
const path = require('node:path');
const { performance } = require('node:perf_hooks');
const { stack } = require('../test/web/helpers/schedule-stacks');
const { loadCores, corePage, manifest } = require('../test/web/helpers/page');

const args = process.argv.slice(2);
const baselineAt = args.indexOf('--baseline');
const BASELINE = baselineAt >= 0 ? path.resolve(args[baselineAt + 1]) : '';
const [recipientsArg, roundsArg] = args.filter((arg, index) => !arg.startsWith('--') && args[index - 1] !== '--baseline');
const RECIPIENTS = Number(recipientsArg) || 150;
const ROUNDS = Number(roundsArg) || 10;
const IN_PAGE = args.includes('--page');
const MONTHS = Array.from({ length: 12 }, (_, i) => `2026-${String(i + 1).padStart(2, '0')}`);
const DAYS = Array.from({ length: 31 }, (_, i) => `2026-03-${String(i + 1).padStart(2, '0')}`);
const members = Array.from({ length: RECIPIENTS }, (_, i) => stack(i + 1, MONTHS));

const CareMembers = IN_PAGE ? corePage().run('CareMembers') : loadCores()('CareMembers');

function time(work, rounds = ROUNDS) {
  for (let round = 0; round < 3; round += 1) work();  // warm-up: let the engine optimise first
  const start = performance.now();
  for (let round = 0; round < rounds; round += 1) work();
  return (performance.now() - start) / rounds;
}

// The three measured works of one version of `CareMembers`.
const works = (care) => ({
  whole: () => { for (const m of members) care.resolvedScopes(m, MONTHS); },
  alone: () => { for (const month of MONTHS) for (const m of members) care.monthScopes(m, month); },
  worker: () => { for (const m of members) for (const date of DAYS) care.workerAssignmentAt(m, date); },
});

const perMonth = (ms) => `${(ms / MONTHS.length).toFixed(2)} ms per month of all recipients, ${((ms / (RECIPIENTS * MONTHS.length)) * 1000).toFixed(1)} µs per recipient-month`;
const perDay = (ms) => `${((ms / (RECIPIENTS * DAYS.length)) * 1000).toFixed(1)} µs per recipient-day`;

const layers = members.reduce((sum, m) => sum + m.scheduleChanges.length + m.singleScheduleChanges.length
  + m.scheduleRestorations.length + m.permanentScheduleChanges.length + Object.keys(m.monthlySchedules).length
  + (m.weeklyContract ? 1 : 0) + (m.personalSchedules.length ? 1 : 0), 0);
console.log(`${RECIPIENTS} recipients, ${layers} schedule layers, ${MONTHS.length} months, ${ROUNDS} rounds${IN_PAGE ? ', in the vm page' : ''}`);

if (BASELINE) {
  // Older versions registered nowhere: their cores are told by their names.
  const pure = (name) => /-core\.js$/.test(name) || ['rfid-rules.js', 'schedule-validation.js', 'recipient-identity.js'].includes(name);
  const other = loadCores(BASELINE, manifest(BASELINE).filter(pure))('CareMembers');
  for (const m of members) {
    const same = JSON.stringify(CareMembers.resolvedScopes(m, MONTHS)) === JSON.stringify(other.resolvedScopes(m, MONTHS))
      && DAYS.every((date) => JSON.stringify(CareMembers.workerAssignmentAt(m, date)) === JSON.stringify(other.workerAssignmentAt(m, date)));
    if (!same) throw new Error(`the two versions resolve ${m.id} differently`);
  }
  console.log('the same resolved scopes and assignments from both versions');
  const versions = { current: works(CareMembers), baseline: works(other) };
  const best = { current: {}, baseline: {} };
  for (let round = 0; round < ROUNDS; round += 1) {
    const order = round % 2 ? ['baseline', 'current'] : ['current', 'baseline'];
    for (const name of order) {
      for (const [work, run] of Object.entries(versions[name])) best[name][work] = Math.min(best[name][work] ?? Infinity, time(run, 2));
    }
  }
  for (const name of ['current', 'baseline']) {
    console.log(`${name.padEnd(8)}: resolvedScopes ${perMonth(best[name].whole)}; monthScopes ${perMonth(best[name].alone)}; workerAssignmentAt ${perDay(best[name].worker)}`);
  }
  const ratio = (work) => (best.current[work] / best.baseline[work]).toFixed(2);
  console.log(`current / baseline: resolvedScopes ${ratio('whole')}, monthScopes ${ratio('alone')}, workerAssignmentAt ${ratio('worker')}`);
} else {
  const { whole, alone, worker } = works(CareMembers);
  console.log(`resolvedScopes, 12 months at once: ${perMonth(time(whole))}`);
  console.log(`monthScopes, one month at a time: ${perMonth(time(alone))}`);
  console.log(`workerAssignmentAt, every day of March: ${perDay(time(worker))}`);
}
