'use strict';
// The employee linking that runs inside every save: `CareEmployees.sync` over 150 recipients
// with generated schedule layer stacks, 60 care workers and a year of attendance rows (about
// 70,000), next to the save's own first cost on the same document, a bare `JSON.stringify`.
//   node bench/employees-bench.js [recipients] [workers] [rounds]
// Two figures for `sync`: the first linking of an empty directory (every worker becomes a
// profile) and the linking of the directory it gave, which is what every later save pays.
// The cores load from the page's manifest into this process's own context.
const { performance } = require('node:perf_hooks');
const { stack, random } = require('../test/web/helpers/schedule-stacks');
const { loadCores } = require('../test/web/helpers/page');

const cores = loadCores();
const CareEmployees = cores('CareEmployees');

const [recipientsArg, workersArg, roundsArg] = process.argv.slice(2);
const RECIPIENTS = Number(recipientsArg) || 150;
const WORKERS = Number(workersArg) || 60;
const ROUNDS = Number(roundsArg) || 20;
const YEAR = 2026;
const TODAY = '2026-12-20';
const MONTHS = Array.from({ length: 12 }, (_, index) => `${YEAR}-${String(index + 1).padStart(2, '0')}`);

// Seeded: the same document every run.
const next = random(20261219);
const pick = (items) => items[Math.floor(next() * items.length)];
const chance = (p) => next() < p;

// 60 workers, two in three with a phone; a few share a name.
const FAMILY = ['김', '이', '박', '최', '정', '강', '조', '윤', '장', '임'];
const GIVEN = ['영숙', '순자', '정희', '미경', '은주'];
const pool = Array.from({ length: WORKERS }, (_, index) => ({
  worker: `${FAMILY[index % FAMILY.length]}${GIVEN[Math.floor(index / FAMILY.length) % GIVEN.length]}`,
  workerPhone: index % 3 === 2 ? '' : `010-${String(2000 + index).padStart(4, '0')}-${String(7000 + index * 7).padStart(4, '0')}`,
}));

// The stacks name five workers; each recipient gets five of the pool in their place.
const STACK_NAMES = ['가은', '나래', '다솜', '라온', '마루'];
function withPoolWorkers(value, workers) {
  if (Array.isArray(value)) return value.map((item) => withPoolWorkers(item, workers));
  if (!value || typeof value !== 'object') return value;
  const next = {};
  for (const [key, field] of Object.entries(value)) next[key] = withPoolWorkers(field, workers);
  const at = STACK_NAMES.indexOf(value.worker);
  if (at >= 0) Object.assign(next, workers[at]);
  if (typeof value.workerKey === 'string' && at >= 0) next.workerKey = workers[at].workerPhone ? `phone:${workers[at].workerPhone}` : `name:${workers[at].worker}`;
  return next;
}

const members = Array.from({ length: RECIPIENTS }, (_, index) => {
  const workers = STACK_NAMES.map((__, k) => pool[(index * 7 + k * 13) % WORKERS]);
  const member = withPoolWorkers(stack(index + 1, MONTHS), workers);
  return { ...member, assignedWorker: workers[0].worker, workers };
});

// About 1.3 visits a day per recipient, mostly by its first two workers, some stand-ins.
const rows = [];
const pad = (n) => String(n).padStart(2, '0');
for (const month of MONTHS) {
  const days = new Date(Date.UTC(YEAR, Number(month.slice(5)), 0)).getUTCDate();
  for (let day = 1; day <= days; day += 1) {
    const date = `${month}-${pad(day)}`;
    for (const member of members) {
      const visits = chance(0.3) ? 2 : chance(0.97) ? 1 : 0;
      for (let visit = 0; visit < visits; visit += 1) {
        const who = chance(0.04) ? pick(pool) : member.workers[visit];
        const hour = visit ? 14 : 9;
        rows.push({
          id: `row-${rows.length}`, date, person: member.name, personId: member.personId, ...who, benefit: '방문요양',
          start: `${pad(hour)}:00`, end: `${pad(hour + 2)}:00`, startAt: `${date}T${pad(hour)}:00:00`, endAt: `${date}T${pad(hour + 2)}:00:00`,
          actualStart: `${pad(hour)}:03`, actualStartAt: `${date}T${pad(hour)}:03:00`, actualEnd: `${pad(hour + 2)}:01`, actualEndAt: `${date}T${pad(hour + 2)}:01:00`,
          reportedMinutes: '118', transmission: 'RFID', usage: chance(0.01) ? '미사용' : '사용', source: 'excel', sourceFormat: 'daily-transmission',
          excelGroup: `${date}|${member.personId}|${who.workerPhone || who.worker}|방문요양`, excelRow: 2 + (rows.length % 400),
        });
      }
    }
  }
}
members.forEach((member) => { delete member.workers; });

function median(work, rounds) {
  for (let round = 0; round < 3; round += 1) work();  // warm-up: let the engine optimise first
  const times = [];
  for (let round = 0; round < rounds; round += 1) {
    const start = performance.now();
    work();
    times.push(performance.now() - start);
  }
  times.sort((a, b) => a - b);
  return times[Math.floor(times.length / 2)];
}

const linked = CareEmployees.sync([], members, rows, TODAY);
const document = {
  schema: 2, rows, members, history: [], reports: [], staffReports: [], employees: linked,
  officeTasks: { tasks: [], completions: {} }, centerProfile: { name: '센터', institutionCode: '' },
};
let bytes = 0;
const firstMs = median(() => CareEmployees.sync([], members, rows, TODAY), ROUNDS);
const againMs = median(() => CareEmployees.sync(linked, members, rows, TODAY), ROUNDS);
const stringifyMs = median(() => { bytes = JSON.stringify(document).length; }, ROUNDS);

console.log(`${RECIPIENTS} recipients, ${WORKERS} workers, ${rows.length} attendance rows of ${YEAR}, ${linked.length} profiles, document ${(bytes / 1e6).toFixed(1)} MB; median of ${ROUNDS} rounds`);
console.log(`CareEmployees.sync, empty directory: ${firstMs.toFixed(2)} ms`);
console.log(`CareEmployees.sync, linked directory (every later save): ${againMs.toFixed(2)} ms`);
console.log(`floor, JSON.stringify of the document: ${stringifyMs.toFixed(2)} ms`);
console.log(`sync / stringify: ${(againMs / stringifyMs).toFixed(3)}`);

// The directory screen's list: every worker's visits of one month. One resolution for the
// whole directory, next to asking each worker's visits on its own as the detail does.
const MONTH = `${YEAR}-11`;
let visits = 0;
const monthMs = median(() => {
  visits = 0;
  for (const found of CareEmployees.serviceMonth(members, rows, MONTH, linked).values()) visits += found.length;
}, ROUNDS);
const perWorkerMs = median(() => linked.forEach((profile) => CareEmployees.serviceRows(profile, members, rows, MONTH, linked)), Math.max(3, Math.floor(ROUNDS / 5)));
console.log(`directory list of ${MONTH} (${visits} visits), CareEmployees.serviceMonth: ${monthMs.toFixed(2)} ms`);
console.log(`the same, serviceRows worker by worker: ${perWorkerMs.toFixed(2)} ms (${(perWorkerMs / monthMs).toFixed(1)}×)`);
