'use strict';
// Monthly plans: a whole month of visits imported from the national system's schedule
// workbook. A month with a plan has exactly the plan's visits, whatever the other layers say.
// This is the schedule side; the workbook reader joins it with the schedule editors.
// Pure: no DOM, no storage, no clock.
const CareMonthly = (() => {
  const text = (value) => (value === undefined || value === null ? '' : String(value));
  const list = (value) => (Array.isArray(value) ? value : []);
  const object = (value) => (value && typeof value === 'object' && !Array.isArray(value) ? value : {});
  const copy = (value) => JSON.parse(JSON.stringify(value));

  // member-core.js loads after this file; its date test is needed only when called.
  let required = null;
  function members() {
    if (typeof CareMembers === 'object' && CareMembers) return CareMembers;
    if (typeof module === 'object' && module.exports && typeof require === 'function') required = required || require('./member-core.js');
    return required;
  }

  /** The plan of the date's month (the older list `longtermSchedules` too), or null. */
  function planAt(member, date) {
    const month = text(date).slice(0, 7);
    if (!month) return null;
    return object(member && member.monthlySchedules)[month] || object(member && member.longtermSchedules)[month] || null;
  }

  /** The plan's scopes (none for a missing plan). */
  function scopesFor(plan) {
    return plan ? list(plan.scopes) : [];
  }

  /**
   * Scopes of one month from one record per visit, one scope per worker, time slot and fee.
   * @param {object[]} records `date`, `start`, `end`, `visit`, `worker`, ...
   * @param {string} month
   */
  function scopesFromRecords(records, month) {
    const groups = new Map();
    for (const record of list(records)) {
      const date = text(record.date);
      if (date.slice(0, 7) !== month) continue;
      const visit = Number(record.visit) || 0;
      const worker = text(record.worker);
      const entryKey = `name:${worker}|${text(record.workerNumber)}|${text(record.start)}|${text(record.end)}|${visit}|${text(record.benefit)}`;
      const groupKey = `${entryKey}\u0000${text(record.feeName)}`;
      let group = groups.get(groupKey);
      if (!group) {
        group = {
          dates: new Set(),
          scope: {
            month,
            workerKey: `name:${worker}`,
            sourceWorkerKey: `name:${worker}`,
            worker,
            workerPhone: text(record.workerPhone),
            workerNumber: text(record.workerNumber),
            workerBirthDate: text(record.workerBirthDate),
            benefit: text(record.benefit),
            feeName: text(record.feeName),
            entries: [{ id: `monthly:${encodeURIComponent(entryKey)}`, start: text(record.start), end: text(record.end), visit, dates: [] }],
          },
        };
        groups.set(groupKey, group);
      }
      group.dates.add(date);
    }
    return [...groups.values()].map(({ dates, scope }) => {
      scope.entries[0].dates = [...dates].sort();
      return scope;
    });
  }

  /** One record per scope, entry and date. */
  function flatten(scopes) {
    const records = [];
    for (const scope of list(scopes)) {
      for (const entry of list(scope.entries)) {
        const { dates, ...fields } = entry;
        for (const date of list(dates)) {
          records.push({
            ...fields,
            date,
            worker: text(scope.worker),
            workerPhone: text(scope.workerPhone),
            workerNumber: text(scope.workerNumber),
            workerBirthDate: text(scope.workerBirthDate),
            benefit: text(scope.benefit),
            feeName: text(entry.feeName || scope.feeName),
          });
        }
      }
    }
    return records;
  }

  /** Months with a plan get exactly the plan's visits on the days the contract allows. */
  function resolve(member, scopes, months) {
    const planned = list(months).filter((month) => planAt(member, `${month}-01`));
    if (!planned.length) return list(scopes);
    const core = members();
    const allows = core ? core.contractTest(member) : () => true;
    const result = list(scopes).filter((scope) => !planned.includes(scope.month));
    for (const month of planned) {
      for (const scope of scopesFor(planAt(member, `${month}-01`))) {
        const entries = list(scope.entries)
          .map((entry) => ({ ...copy(entry), dates: list(entry.dates).filter(allows) }))
          .filter((entry) => entry.dates.length);
        result.push({ ...copy(scope), month, sourceWorkerKey: text(scope.sourceWorkerKey) || text(scope.workerKey), entries });
      }
    }
    return result;
  }

  /** The row with the monthly plan's marks for the visit view. */
  function annotate(row, plan) {
    const date = text(row && row.date);
    const active = list(plan && plan.edits)
      .filter((edit) => list(edit.dates).includes(date) && !list(edit.restoredDates).includes(date))
      .pop();
    return {
      ...row,
      monthlyPlanMonth: text(plan && plan.month),
      monthlyPlanFile: text(plan && plan.fileName),
      singleScheduleAccepted: Boolean(active && active.mode === 'once'),
      historicalScheduleAccepted: false,
      historicalScheduleRecord: false,
      scheduleChangeMarker: Boolean(active && active.mode === 'timetable' && active.effectiveFrom === date),
      scheduleLatestChange: text(active && active.effectiveFrom),
    };
  }

  return { planAt, scopesFor, scopesFromRecords, flatten, resolve, annotate };
})();
if (typeof module === 'object' && module.exports) module.exports = CareMonthly;
