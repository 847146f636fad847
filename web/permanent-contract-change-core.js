'use strict';
// Permanent schedule changes: a new weekly timetable from an effective date, confirmed with
// a printed document. From that date on it outranks every other schedule layer.
// Pure: no DOM, no storage, no clock.
const CarePermanentChange = (() => {
  const text = (value) => (value === undefined || value === null ? '' : String(value));
  const list = (value) => (Array.isArray(value) ? value : []);
  const validDate = (value) => typeof value === 'string' && /^\d{4}-\d{2}-\d{2}$/.test(value);

  // Cores of the same page, found when called (member-core.js loads before this file,
  // monthly-plan-core.js before both).
  function cores() {
    const node = typeof module === 'object' && module.exports && typeof require === 'function';
    return {
      members: typeof CareMembers === 'object' ? CareMembers : node ? require('./member-core.js') : null,
      monthly: typeof CareMonthly === 'object' ? CareMonthly : node ? require('./monthly-plan-core.js') : null,
    };
  }

  /**
   * Takes every day from the effective date of a permanent change out of all scopes and
   * gives it the visits of the change in force on that day.
   * @param {object} member
   * @param {object[]} scopes resolved scopes
   * @param {string[]} months
   */
  function resolve(member, scopes, months) {
    // In force on a day: the greatest effective date up to it (ties to the later entry).
    const changes = list(member.permanentScheduleChanges)
      .map((change, order) => ({ change, order }))
      .filter(({ change }) => validDate(change.effectiveFrom))
      .sort((a, b) => (a.change.effectiveFrom < b.change.effectiveFrom ? -1 : a.change.effectiveFrom > b.change.effectiveFrom ? 1 : a.order - b.order))
      .map(({ change }) => change);
    if (!changes.length) return list(scopes);
    const { members, monthly } = cores();
    if (!members || !monthly) return list(scopes);
    const allows = members.contractTest(member);
    const start = text(member.contractStart);
    const end = text(member.contractEnd);
    const taken = new Set();
    const records = new Map();
    for (const month of list(months)) {
      for (const date of members.monthDates(month)) {
        if (!allows(date) || (start && date < start) || (end && date > end)) continue;
        let change = null;
        for (const candidate of changes) {
          if (candidate.effectiveFrom > date) break;
          change = candidate;
        }
        if (!change) continue;
        taken.add(date);
        const day = members.weekday(date);
        if (!records.has(month)) records.set(month, []);
        for (const rule of list(change.rules)) {
          if (!list(rule.weekdays).map(Number).includes(day)) continue;
          const { weekdays, ...fields } = rule;
          records.get(month).push({ ...fields, date, id: `permanent:${change.id}:${rule.id}` });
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
