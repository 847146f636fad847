'use strict';
// The visit view of one month as the calendar rebuilds it on every render: 150 recipients
// with realistic schedule layer stacks and about 6,000 attendance rows (tagged visits with
// small deviations, missing tags, stand-in workers, monthly rows without contract,
// withdrawn rows), then the rules over every row of the view.
//   node bench/visit-bench.js [recipients] [rows] [rounds]
// With `--expose-gc --max-semi-space-size=256` it also prints the memory one render
// allocates (garbage the collector must then clear, on the page's thread too).
const { performance } = require('node:perf_hooks');
const { stack, monthDates, random } = require('./schedule-stacks');

require('../web/monthly-plan-core.js');
require('../web/weekly-contract-core.js');
require('../web/permanent-contract-change-core.js');
const CareMembers = require('../web/member-core.js');
require('../web/excel-core.js');
const CareRfid = require('../web/rfid-rules.js');

const [recipientsArg, rowsArg, roundsArg] = process.argv.slice(2);
const RECIPIENTS = Number(recipientsArg) || 150;
const ROWS = Number(rowsArg) || 6000;
const ROUNDS = Number(roundsArg) || 20;
const MONTH = '2026-03';
const TODAY = '2026-03-20';

// Seeded: the same rows every run.
const next = random(20260301);
const chance = (p) => next() < p;
const pick = (items) => items[Math.floor(next() * items.length)];

const pad = (n) => String(n).padStart(2, '0');
const shift = (date, time, minutes) => {
  const at = new Date(Date.parse(`${date}T${time}:00Z`) + minutes * 60000).toISOString();
  return { date: at.slice(0, 10), time: at.slice(11, 16), stamp: at.slice(0, 19) };
};
const stampOf = (date, time) => `${date}T${time}:00`;

const members = Array.from({ length: RECIPIENTS }, (_, i) => ({ ...stack(i + 1, [MONTH]), assignedWorker: '가은' }));
const standIns = [{ worker: '사랑', workerPhone: '010-5555-6666' }, { worker: '아름', workerPhone: '' }];

// One row per planned visit of the month (most of them tagged), then unplanned tags.
const rows = [];
for (const member of members) {
  for (const scope of CareMembers.monthScopes(member, MONTH)) {
    for (const entry of scope.entries) {
      for (const date of entry.dates) {
        if (rows.length >= ROWS * 0.9 || !chance(0.95)) continue;
        const who = chance(0.05) ? pick(standIns) : { worker: scope.worker, workerPhone: scope.workerPhone };
        const endDate = entry.end < entry.start ? shift(date, entry.end, 1440).date : date;
        const start = shift(date, entry.start, Math.round((next() - 0.5) * 30));
        const end = shift(endDate, entry.end, Math.round((next() - 0.4) * 40));
        const future = date > TODAY;
        const monthlyOnly = chance(0.15);
        rows.push({
          id: `row-${rows.length}`, date, person: member.name, personId: member.personId, ...who, benefit: scope.benefit,
          start: monthlyOnly ? '' : entry.start, end: monthlyOnly ? '' : entry.end,
          startAt: monthlyOnly ? '' : stampOf(date, entry.start), endAt: monthlyOnly ? '' : stampOf(endDate, entry.end),
          actualStart: future ? '' : start.time, actualStartAt: future ? '' : start.stamp,
          actualEnd: future || chance(0.03) ? '' : end.time, actualEndAt: future ? '' : end.stamp,
          contractMissing: monthlyOnly, transmission: chance(0.02) ? '직접입력' : 'RFID',
          usage: chance(0.01) ? '미사용' : '사용', source: 'excel', sourceFormat: monthlyOnly ? 'monthly-rfid' : 'daily-transmission',
        });
      }
    }
  }
}
const dates = monthDates(MONTH).filter((date) => date <= TODAY);
while (rows.length < ROWS) {
  const member = pick(members);
  const date = pick(dates);
  const hour = 7 + Math.floor(next() * 12);
  const who = pick([...standIns, { worker: '가은', workerPhone: '010-1111-2222' }]);
  rows.push({
    id: `row-${rows.length}`, date, person: member.name, personId: member.personId, ...who, benefit: '방문요양',
    start: '', end: '', startAt: '', endAt: '', contractMissing: true,
    actualStart: `${pad(hour)}:05`, actualStartAt: stampOf(date, `${pad(hour)}:05`), actualEnd: `${pad(hour + 1)}:10`, actualEndAt: stampOf(date, `${pad(hour + 1)}:10`),
    transmission: 'RFID', usage: '사용', source: 'excel', sourceFormat: 'monthly-rfid',
  });
}

function time(work) {
  for (let round = 0; round < 3; round += 1) work();  // warm-up: let the engine optimise first
  const start = performance.now();
  for (let round = 0; round < ROUNDS; round += 1) work();
  return (performance.now() - start) / ROUNDS;
}

let viewed = [];
const viewMs = time(() => { viewed = CareRfid.view(rows, members, { months: [MONTH] }); });
let issues = 0;
const rulesMs = time(() => {
  issues = 0;
  for (const row of viewed) issues += CareRfid.analyze(row, { today: TODAY, nowMinutes: 600 }).length;
});
const synthetic = viewed.filter((row) => row.personalSynthetic).length;
const paired = viewed.filter((row) => row.matchedPlanRecordId).length;
console.log(`${RECIPIENTS} recipients, ${rows.length} rows of ${MONTH}, ${ROUNDS} rounds`);
console.log(`view: ${viewed.length} rows (${synthetic} planned without row, ${paired} stand-ins paired), ${issues} issues`);
console.log(`CareRfid.view: ${viewMs.toFixed(2)} ms`);
console.log(`CareRfid.analyze over the view: ${rulesMs.toFixed(2)} ms`);
console.log(`one render (view and rules): ${(viewMs + rulesMs).toFixed(2)} ms`);
if (typeof global.gc === 'function') {
  // Heap growth over one call, with nothing collected in between (a large young space).
  const allocated = (work) => {
    global.gc();
    const before = process.memoryUsage().heapUsed;
    work();
    return (process.memoryUsage().heapUsed - before) / 1e6;
  };
  const viewMb = allocated(() => { viewed = CareRfid.view(rows, members, { months: [MONTH] }); });
  const rulesMb = allocated(() => { for (const row of viewed) CareRfid.analyze(row, { today: TODAY, nowMinutes: 600 }); });
  console.log(`allocated: view ${viewMb.toFixed(1)} MB, analyze ${rulesMb.toFixed(1)} MB`);
}
