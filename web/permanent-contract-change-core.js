'use strict';
// Permanent schedule changes: a new weekly timetable from an effective date, confirmed with
// a printed document. From that date on it outranks every other schedule layer.
// Pure: no DOM, no storage, no clock.
const CarePermanentChange = (() => {
  const text = (value) => (value === undefined || value === null ? '' : String(value));
  const list = (value) => (Array.isArray(value) ? value : []);

  // Cores of the same page, found when called (member-core.js loads before this file,
  // monthly-plan-core.js before both).
  const node = typeof module === 'object' && module.exports && typeof require === 'function';
  let required = null;
  function cores() {
    if (typeof CareMembers === 'object' && typeof CareMonthly === 'object') return { members: CareMembers, monthly: CareMonthly };
    if (!node) return { members: null, monthly: null };
    if (!required) required = { members: require('./member-core.js'), monthly: require('./monthly-plan-core.js') };
    return required;
  }

  /**
   * Takes every day from the effective date of a permanent change out of all scopes and
   * gives it the visits of the change in force on that day.
   * @param {object} member
   * @param {object[]} scopes resolved scopes
   * @param {string[]} months
   */
  function resolve(member, scopes, months) {
    const { members, monthly } = cores();
    if (!members || !monthly) return list(scopes);
    // In force on a day: the greatest effective date up to it (ties to the later entry).
    const changes = members.byEffectiveFrom(member.permanentScheduleChanges);
    if (!changes.length) return list(scopes);
    const allows = members.contractTest(member);
    const start = text(member.contractStart);
    const end = text(member.contractEnd);
    // Each rule once with its record id and its weekdays as a set.
    const prepared = new Map();
    const rulesOf = (change) => {
      if (!prepared.has(change)) {
        prepared.set(change, list(change.rules).map((rule) => ({
          rule, id: `permanent:${change.id}:${rule.id}`, days: new Set(list(rule.weekdays).map(Number)),
        })));
      }
      return prepared.get(change);
    };
    const taken = new Set();
    const records = new Map();
    const first = changes[0].effectiveFrom;
    for (const month of list(months)) {
      const dates = members.monthDates(month);
      if (dates[dates.length - 1] < first) continue;
      const firstDay = members.weekday(dates[0]);
      let next = 0;  // dates ascend: the change in force only moves forward
      let change = null;
      for (let index = 0; index < dates.length; index += 1) {
        const date = dates[index];
        while (next < changes.length && changes[next].effectiveFrom <= date) change = changes[next++];
        if (!change || !allows(date) || (start && date < start) || (end && date > end)) continue;
        taken.add(date);
        const day = (firstDay + index) % 7;
        if (!records.has(month)) records.set(month, []);
        for (const { rule, id, days } of rulesOf(change)) {
          // The fields a visit record has, spelled out: one shape for every record.
          if (days.has(day)) {
            records.get(month).push({
              id, date, start: rule.start, end: rule.end, visit: rule.visit, worker: rule.worker, workerPhone: rule.workerPhone,
              workerNumber: rule.workerNumber, workerBirthDate: rule.workerBirthDate, benefit: rule.benefit, feeName: rule.feeName,
            });
          }
        }
      }
    }
    if (!taken.size) return list(scopes);
    const kept = list(scopes).map((scope) => {
      const entries = list(scope.entries);
      if (!entries.some((entry) => list(entry.dates).some((date) => taken.has(date)))) return scope;
      return {
        ...scope,
        entries: entries
          .map((entry) => ({ ...entry, dates: list(entry.dates).filter((date) => !taken.has(date)) }))
          .filter((entry) => entry.dates.length),
      };
    });
    const added = [];
    for (const [month, monthRecords] of records) {
      for (const scope of monthly.scopesFromRecords(monthRecords, month)) {
        added.push({ ...scope, entries: scope.entries.map((entry) => ({ ...entry, id: `permanent:${entry.id}` })) });
      }
    }
    return [...kept, ...added];
  }

  return { resolve };
})();
if (typeof module === 'object' && module.exports) module.exports = CarePermanentChange;
