'use strict';
// Random but reproducible recipients with every kind of schedule layer, for the schedule
// benchmark and the property tests. One seed always gives the same member.

const MONTHS = ['2026-01', '2026-02', '2026-03', '2026-04', '2026-05', '2026-06'];
const WORKERS = [
  { worker: '가은', workerPhone: '010-1111-2222' },
  { worker: '나래', workerPhone: '' },
  { worker: '다솜', workerPhone: '010-3333-4444' },
  { worker: '라온', workerPhone: '' },
  { worker: '마루', workerPhone: '' },
];
const TIMES = ['07:00', '08:30', '09:00', '10:00', '11:30', '13:00', '14:00', '15:30', '17:00', '19:00', '23:00'];

// mulberry32: small, fast and good enough for test data.
function random(seed) {
  let state = seed >>> 0;
  return () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

function monthDates(month) {
  const [year, m] = month.split('-').map(Number);
  const count = new Date(Date.UTC(year, m, 0)).getUTCDate();
  return Array.from({ length: count }, (_, i) => `${month}-${String(i + 1).padStart(2, '0')}`);
}

const weekday = (date) => new Date(`${date}T00:00:00Z`).getUTCDay();
const addDays = (date, n) => new Date(Date.parse(`${date}T00:00:00Z`) + n * 86400000).toISOString().slice(0, 10);
const workerKey = (who) => (who.workerPhone ? `phone:${who.workerPhone}` : `name:${who.worker}`);

/**
 * One member with a random stack of schedule layers over `months`.
 * @param {number} seed
 * @param {string[]} [months]
 */
function stack(seed, months = MONTHS) {
  const next = random(seed);
  const int = (low, high) => low + Math.floor(next() * (high - low + 1));
  const chance = (p) => next() < p;
  const pick = (list) => list[int(0, list.length - 1)];
  const dates = months.flatMap(monthDates);
  const someDate = () => pick(dates);
  const subset = (list) => list.filter(() => chance(0.4));
  let counter = 0;
  const id = (prefix) => `${prefix}${seed}-${(counter += 1)}`;
  const slot = () => {
    const start = pick(TIMES);
    return { start, end: start === '23:00' ? '01:00' : `${String(Number(start.slice(0, 2)) + 1).padStart(2, '0')}:${start.slice(3)}` };
  };
  const rule = (who = pick(WORKERS), days = subset([0, 1, 2, 3, 4, 5, 6])) => ({
    id: id('rule'), ...slot(), visit: int(0, 1), weekdays: days.length ? days : [int(0, 6)], ...who, benefit: '방문요양',
  });

  const member = { id: `id:B${seed}`, name: `수급자${seed}`, personId: `B${seed}`, status: 'active' };
  member.contractStart = chance(0.7) ? someDate().slice(0, 8) + '01' : '';
  member.contractEnd = chance(0.3) ? pick(dates.slice(-60)) : '';
  if (member.contractStart && chance(0.3)) member.contractPeriodHistory = [{ start: '2025-06-01', end: addDays(member.contractStart, -1) }];

  member.personalSchedules = [];
  for (const month of months.slice(0, 3).filter(() => chance(0.6))) {
    for (const who of subset(WORKERS).slice(0, 2)) {
      const entries = Array.from({ length: int(1, 2) }, () => {
        const days = [int(0, 6), int(0, 6)];
        return { id: id('entry'), ...slot(), dates: monthDates(month).filter((date) => days.includes(weekday(date)) && chance(0.9)) };
      });
      member.personalSchedules.push({ month, workerKey: workerKey(who), ...who, benefit: '방문요양', entries });
    }
  }

  member.scheduleChanges = Array.from({ length: int(0, 3) }, () => {
    const who = pick(WORKERS);
    return { id: id('change'), workerKey: workerKey(who), ...who, benefit: '방문요양', effectiveFrom: someDate(), rules: Array.from({ length: int(0, 2) }, () => rule(chance(0.3) ? pick(WORKERS) : { worker: '', workerPhone: '' })) };
  });
  member.singleScheduleChanges = Array.from({ length: int(0, 4) }, () => {
    const who = pick(WORKERS);
    return { id: id('single'), workerKey: workerKey(who), ...who, benefit: '방문요양', date: someDate(), wholeMember: chance(0.4), entries: Array.from({ length: int(0, 2) }, () => ({ id: id('once'), ...slot() })) };
  });
  member.scheduleRestorations = Array.from({ length: int(0, 2) }, () => {
    const start = someDate();
    const end = addDays(start, int(0, 20));
    const who = pick(WORKERS);
    const range = dates.filter((date) => date >= start && date <= end);
    return {
      id: id('restore'), start, end, changeId: '', source: chance(0.2) ? 'contract-time-input' : 'schedule-restore',
      knownChangeIds: subset(member.scheduleChanges.map((change) => change.id)),
      knownSingleIds: subset(member.singleScheduleChanges.map((change) => change.id)),
      scopes: [...new Set(range.map((date) => date.slice(0, 7)))].map((month) => ({
        month, workerKey: workerKey(who), sourceWorkerKey: workerKey(who), ...who, benefit: '방문요양',
        entries: [{ id: id('kept'), ...slot(), dates: range.filter((date) => date.startsWith(month) && chance(0.4)) }],
      })),
    };
  });
  if (chance(0.5)) {
    member.weeklyContract = {
      effectiveFrom: chance(0.5) ? someDate() : '', rules: Array.from({ length: int(1, 3) }, () => rule()), source: 'weekly-contract',
      ignoredChangeIds: subset(member.scheduleChanges.map((change) => change.id)),
      ignoredSingleIds: subset(member.singleScheduleChanges.map((change) => change.id)),
      ignoredRestorationIds: subset(member.scheduleRestorations.map((restoration) => restoration.id)),
    };
    member.independentSchedules = chance(0.8);
    if (chance(0.3)) member.weeklyContractHistory = [{ effectiveFrom: '2025-12-01', rules: [rule()], ignoredChangeIds: [], ignoredSingleIds: [], ignoredRestorationIds: [], replacedAt: '2026-01-01T00:00:00.000Z' }];
  }
  member.monthlySchedules = {};
  if (chance(0.3)) {
    const month = pick(months);
    const who = pick(WORKERS);
    member.monthlySchedules[month] = {
      id: id('plan'), month, fileName: `${month}.xlsx`, edits: [],
      scopes: [{ month, workerKey: `name:${who.worker}`, ...who, benefit: '방문요양', entries: [{ id: id('monthly:'), ...slot(), visit: 0, dates: monthDates(month).filter(() => chance(0.3)) }] }],
    };
  }
  member.permanentScheduleChanges = [];
  if (chance(0.3)) {
    const first = someDate();
    const effective = chance(0.5) ? [first] : [first, addDays(first, int(1, 40))];
    member.permanentScheduleChanges = effective.map((effectiveFrom) => {
      const starts = new Set();
      const rules = Array.from({ length: int(1, 3) }, () => rule()).filter((item) => !starts.has(item.start) && starts.add(item.start));
      return { id: id('permanent'), effectiveFrom, type: 'both', rules, beforeRules: [], createdAt: '2026-01-01T00:00:00.000Z' };
    });
  }
  return member;
}

module.exports = { stack, MONTHS, monthDates, random };
