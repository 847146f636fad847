'use strict';
// Permanent schedule changes: a new weekly timetable from an effective date, confirmed with
// a printed document. From that date on it outranks every other schedule layer.
// This is the layer that resolution applies; preparing a change from the editor's draft
// (`beforeRules`, `prepare`) reads resolved schedules and is added by the next file.
// Pure: no DOM, no storage, no clock.

// Uses: CareDates, CareMemberRecords (contract periods), CareMonthly (scopes of visits).
const CarePermanentChange = (() => {
  const { text, list } = CareValues;
  const dates = careUses('CareDates');
  const memberRecords = careUses('CareMemberRecords');
  const monthlyPlans = careUses('CareMonthly');

  /**
   * Takes every day from the effective date of a permanent change out of all scopes and
   * gives it the visits of the change in force on that day.
   * @param {object} member
   * @param {object[]} scopes resolved scopes
   * @param {string[]} months
   */
  function resolve(member, scopes, months) {
    const monthly = monthlyPlans();
    if (!monthly) return list(scopes);
    const { byEffectiveFrom, calendar, weekday } = dates();
    // In force on a day: the greatest effective date up to it (ties to the later entry).
    const changes = byEffectiveFrom(member.permanentScheduleChanges);
    if (!changes.length) return list(scopes);
    const allows = memberRecords().contractTest(member);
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
      const monthDays = calendar(month);
      if (monthDays[monthDays.length - 1] < first) continue;
      const firstDay = weekday(monthDays[0]);
      let next = 0;  // dates ascend: the change in force only moves forward
      let change = null;
      for (let index = 0; index < monthDays.length; index += 1) {
        const date = monthDays[index];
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
    // Copies of the scopes and entries that lose days, made by assignment (far cheaper than
    // a spread copy with a field after it).
    const kept = list(scopes).map((scope) => {
      const entries = list(scope.entries);
      if (!entries.some((entry) => list(entry.dates).some((date) => taken.has(date)))) return scope;
      const next = Object.assign({}, scope);
      next.entries = [];
      for (const entry of entries) {
        const dates = list(entry.dates).filter((date) => !taken.has(date));
        if (!dates.length) continue;
        const copied = Object.assign({}, entry);
        copied.dates = dates;
        next.entries.push(copied);
      }
      return next;
    });
    // The new scopes are this call's own: their entries are named in place.
    const added = [];
    for (const [month, monthRecords] of records) {
      for (const scope of monthly.scopesFromRecords(monthRecords, month)) {
        for (const entry of scope.entries) entry.id = `permanent:${entry.id}`;
        added.push(scope);
      }
    }
    return [...kept, ...added];
  }

  return { resolve };
})();
careDefine('CarePermanentChange', CarePermanentChange);
