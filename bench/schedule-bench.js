'use strict';
// Resolves every month of 150 recipients with realistic layer stacks, as the visit view
// does on every render, and prints the time per month of all recipients and per
// recipient-month.
//   node bench/schedule-bench.js [recipients] [rounds] [--page]
// The cores load by `require` (their Node export line). With --page they run inside the
// test loader's `vm` page instead, where every global lookup (Set, Map, Number, ...) goes
// through the context's interceptors: slower than a browser, so not the figure to judge.
const { performance } = require('node:perf_hooks');
const { stack } = require('./schedule-stacks');

const [recipientsArg, roundsArg] = process.argv.slice(2).filter((arg) => !arg.startsWith('--'));
const RECIPIENTS = Number(recipientsArg) || 150;
const ROUNDS = Number(roundsArg) || 10;
const IN_PAGE = process.argv.includes('--page');
const MONTHS = Array.from({ length: 12 }, (_, i) => `2026-${String(i + 1).padStart(2, '0')}`);
const members = Array.from({ length: RECIPIENTS }, (_, i) => stack(i + 1, MONTHS));

let CareMembers;
if (IN_PAGE) {
  const { createPage } = require('../test/web/helpers/page');
  const page = createPage().load('monthly-plan-core.js', 'member-core.js', 'weekly-contract-core.js', 'permanent-contract-change-core.js');
  CareMembers = page.run('CareMembers');
} else {
  require('../web/monthly-plan-core.js');
  require('../web/weekly-contract-core.js');
  require('../web/permanent-contract-change-core.js');
  CareMembers = require('../web/member-core.js');
}

function time(work) {
  for (let round = 0; round < 3; round += 1) work();  // warm-up: let the engine optimise first
  const start = performance.now();
  for (let round = 0; round < ROUNDS; round += 1) work();
  return (performance.now() - start) / ROUNDS;
}

const layers = members.reduce((sum, m) => sum + m.scheduleChanges.length + m.singleScheduleChanges.length
  + m.scheduleRestorations.length + m.permanentScheduleChanges.length + Object.keys(m.monthlySchedules).length
  + (m.weeklyContract ? 1 : 0) + (m.personalSchedules.length ? 1 : 0), 0);
console.log(`${RECIPIENTS} recipients, ${layers} schedule layers, ${MONTHS.length} months, ${ROUNDS} rounds${IN_PAGE ? ', in the vm page' : ''}`);

const perMonth = (ms) => `${(ms / MONTHS.length).toFixed(2)} ms per month of all recipients, ${((ms / (RECIPIENTS * MONTHS.length)) * 1000).toFixed(1)} µs per recipient-month`;
const whole = time(() => { for (const m of members) CareMembers.resolvedScopes(m, MONTHS); });
console.log(`resolvedScopes, 12 months at once: ${perMonth(whole)}`);
const alone = time(() => { for (const month of MONTHS) for (const m of members) CareMembers.monthScopes(m, month); });
console.log(`monthScopes, one month at a time: ${perMonth(alone)}`);
const days = Array.from({ length: 31 }, (_, i) => `2026-03-${String(i + 1).padStart(2, '0')}`);
const worker = time(() => { for (const m of members) for (const date of days) CareMembers.workerAssignmentAt(m, date); });
console.log(`workerAssignmentAt, every day of March: ${((worker / (RECIPIENTS * days.length)) * 1000).toFixed(1)} µs per recipient-day`);
