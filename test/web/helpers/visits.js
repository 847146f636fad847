'use strict';
// Recipients with a weekly contract and attendance rows of both workbook layouts, as the
// tests of the visit view and of the calendar build them, and resolved visits by date.

const KIM = { worker: '김하나', workerPhone: '01011112222' };
const PARK = { worker: '박두리', workerPhone: '01033334444' };
const CHOI = { worker: '최세나', workerPhone: '' };
const stamp = (date, time) => (time ? `${date}T${time.length === 5 ? `${time}:00` : time}` : '');

// A recipient with a weekly contract from March: rules of [weekdays, start, end, worker].
function recipient(number, name, rules, fields = {}) {
  return {
    id: `id:${number}`, name, personId: number, status: 'active', contractStart: '2026-03-01', assignedWorker: rules.length ? rules[0][3].worker : '',
    weeklyContract: {
      effectiveFrom: '2026-03-01', source: 'weekly-contract', ignoredChangeIds: [], ignoredSingleIds: [], ignoredRestorationIds: [],
      rules: rules.map(([weekdays, start, end, who], i) => ({ id: `r${i + 1}`, start, end, visit: 0, weekdays, ...who, benefit: '방문요양' })),
    },
    ...fields,
  };
}

// A daily-layout row: contract and tags on `date`; a tag time after midnight lies on the next day.
function daily(member, date, who, start, end, tagStart, tagEnd, fields = {}) {
  const next = new Date(Date.parse(`${date}T00:00:00Z`) + 86400000).toISOString().slice(0, 10);
  const on = (time, from) => (time && from && time < from ? next : date);
  return {
    id: `${member.personId}-${date}-${start || tagStart}-${who.worker}`, date, person: member.name, personId: member.personId, ...who, benefit: '방문요양',
    start, end, startAt: stamp(date, start), endAt: stamp(on(end, start), end),
    actualStart: tagStart, actualEnd: tagEnd, actualStartAt: stamp(date, tagStart), actualEndAt: stamp(on(tagEnd, tagStart), tagEnd),
    transmission: 'RFID', usage: '사용', source: 'excel', sourceFormat: 'daily-transmission', ...fields,
  };
}

// A monthly-layout row: tags only, no contract.
const monthly = (member, date, who, tagStart, tagEnd, fields = {}) => daily(member, date, who, '', '', tagStart, tagEnd, { workerPhone: '', contractMissing: true, sourceFormat: 'monthly-rfid', ...fields });

/** date → sorted "worker start-end" of resolved scopes (`CareMembers.monthScopes` of a month). */
function resolvedVisits(scopes) {
  const days = {};
  for (const scope of scopes) {
    for (const entry of scope.entries) {
      for (const date of entry.dates) (days[date] = days[date] || []).push(`${scope.worker} ${entry.start}-${entry.end}`);
    }
  }
  return Object.fromEntries(Object.keys(days).sort().map((date) => [date, days[date].sort()]));
}

module.exports = { KIM, PARK, CHOI, stamp, recipient, daily, monthly, resolvedVisits };
