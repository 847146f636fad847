'use strict';
// Monthly plans: a whole month of visits imported from the national system's schedule
// workbook. A month with a plan has exactly the plan's visits, whatever the other layers say.
// This is the schedule side; the workbook reader joins it with the schedule editors.
// Pure: no DOM, no storage, no clock: the time stamp of an edit (`at`) comes from the caller.

// Uses: CareDates, CareMemberRecords (contract periods, touch, ids).
const CareMonthly = (() => {
  const { text, list, object, copy, copyWithout, squeeze, elements } = CareValues;
  const dates = careUses('CareDates');
  const memberRecords = careUses('CareMemberRecords');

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
    const allows = memberRecords().contractTest(member);
    const result = list(scopes).filter((scope) => !planned.includes(scope.month));
    // The copies gain their fields by assignment, which keeps the stored order of the keys
    // as a spread would, at a fraction of its cost.
    for (const month of planned) {
      for (const scope of scopesFor(planAt(member, `${month}-01`))) {
        const entries = [];
        for (const entry of list(scope.entries)) {
          const dates = list(entry.dates).filter(allows);
          if (!dates.length) continue;
          const next = copyWithout(entry, 'dates');
          next.dates = dates;
          entries.push(next);
        }
        const next = copyWithout(scope, 'entries');
        next.month = month;
        next.sourceWorkerKey = text(scope.sourceWorkerKey) || text(scope.workerKey);
        next.entries = entries;
        result.push(next);
      }
    }
    return result;
  }

  /**
   * The monthly plan's marks of a date for the visit view: which edit of the plan, if any,
   * decides the day, and whether it is a one-time change or the start of a new timetable.
   */
  function planMarks(date, plan) {
    const day = text(date);
    let active = null;
    for (const edit of list(plan && plan.edits)) {
      if (list(edit.dates).includes(day) && !list(edit.restoredDates).includes(day)) active = edit;
    }
    return {
      monthlyPlanMonth: text(plan && plan.month),
      monthlyPlanFile: text(plan && plan.fileName),
      singleScheduleAccepted: Boolean(active && active.mode === 'once'),
      historicalScheduleAccepted: false,
      historicalScheduleRecord: false,
      scheduleChangeMarker: Boolean(active && active.mode === 'timetable' && active.effectiveFrom === day),
      scheduleLatestChange: text(active && active.effectiveFrom),
    };
  }

  /** The row with the monthly plan's marks for the visit view. */
  function annotate(row, plan) {
    return { ...row, ...planMarks(row && row.date, plan) };
  }

  // ---- changes inside a plan's month ---------------------------------------------------
  // A plan is edited in place of the other layers, since it outranks them for its month.
  // Each edit keeps the plan's scopes from before it, so that days can be given back.

  const MSG_MONTH = '월간 일정 변경은 같은 달의 날짜를 선택해 주세요.';
  const MSG_BEFORE_CONTRACT = '계약기간 안에서 변경하세요.';
  const MSG_RESTORE_RANGE = '복원 기간은 같은 달 안에서 선택하세요.';
  const MSG_RESTORE_EDIT = '복원할 월간 변경 이력이 없습니다.';


  // The plan with its visits of `days` replaced by `records`, stored under its month.
  function withVisits(member, plan, days, records) {
    const month = text(plan.month) || text(records[0] && records[0].date).slice(0, 7);
    const kept = flatten(plan.scopes).filter((record) => !days.has(record.date));
    const next = { ...plan, scopes: scopesFromRecords([...kept, ...records], month) };
    return { month, plan: next, member: { ...member, monthlySchedules: { ...object(member.monthlySchedules), [month]: next } } };
  }

  /**
   * Changes the visits of the chosen days (`options.dates`, else `effectiveFrom`) inside the
   * plan of `effectiveFrom`'s month, with an edit that keeps the scopes from before.
   * @param {object} member
   * @param {object} record the attendance row or planned visit the editor was opened from
   * @param {object[]} patterns
   * @param {string} mode "once"
   * @param {string} effectiveFrom
   * @param {{dates?: string[], at: string}} options `at`: the ISO time stamp of the edit
   */
  function applyChange(member, record, patterns, mode, effectiveFrom, options = {}) {
    const core = dates();
    const plan = planAt(member, effectiveFrom);
    if (!plan) throw new Error(MSG_MONTH);
    const month = text(effectiveFrom).slice(0, 7);
    const source = record || {};
    const chosen = elements(options.dates).length ? elements(options.dates) : [effectiveFrom];
    const start = text(member.contractStart);
    const end = text(member.contractEnd);
    for (const day of chosen) {
      if (!core.dateValid(day) || day.slice(0, 7) !== month) throw new Error(MSG_MONTH);
      if (start && day < start) throw new Error(MSG_BEFORE_CONTRACT);
    }
    const days = [...new Set(chosen.filter((day) => !end || day <= end))].sort();
    if (!days.length) return member;
    const at = core.isoStamp(options.at, 'CareMonthly.applyChange');
    const scopes = scopesFor(plan);
    const planned = object(source.personalPlan);
    const visits = [];
    for (const day of days) {
      for (const pattern of list(patterns).filter((item) => elements(item.dates).includes(day))) {
        const worker = text(pattern.worker) || text(source.worker);
        const scope = scopes.find((item) => squeeze(item.worker) === squeeze(worker)) || {};
        visits.push({
          date: day, start: text(pattern.start), end: text(pattern.end), visit: Number(pattern.visit) || 0, worker,
          workerPhone: text(pattern.workerPhone) || text(scope.workerPhone),
          workerNumber: text(scope.workerNumber), workerBirthDate: text(scope.workerBirthDate),
          benefit: text(source.benefit), feeName: text(scope.feeName) || text(planned.feeName) || text(source.feeName),
        });
      }
    }
    const changed = withVisits(member, plan, new Set(days), visits);
    const edit = {
      id: memberRecords().newId(), mode, effectiveFrom, end: days[days.length - 1], dates: days, createdAt: at,
      beforeScopes: copy(scopes), restoredDates: [],
    };
    changed.plan.edits = [...list(plan.edits), edit];
    return memberRecords().touchAt(changed.member, at);
  }

  /**
   * Gives the days `start`..`end` of a plan back the visits they had before the edit `editId`.
   * @param {string} at ISO time stamp of the restoration
   */
  function restoreRange(member, editId, start, end, at) {
    const core = dates();
    if (!core.dateValid(start) || !core.dateValid(end) || end < start || start.slice(0, 7) !== end.slice(0, 7)) throw new Error(MSG_RESTORE_RANGE);
    const plan = planAt(member, start);
    const edit = list(plan && plan.edits).find((item) => item.id === editId);
    if (!edit) throw new Error(MSG_RESTORE_EDIT);
    const stamp = core.isoStamp(at, 'CareMonthly.restoreRange');
    const days = core.monthDates(start.slice(0, 7)).filter((day) => start <= day && day <= end);
    const range = new Set(days);
    const before = flatten(edit.beforeScopes).filter((record) => range.has(record.date));
    const changed = withVisits(member, plan, range, before);
    changed.plan.edits = list(plan.edits).map((item) => ({ ...item, restoredDates: [...new Set([...list(item.restoredDates), ...days])].sort() }));
    changed.plan.restorations = [...list(plan.restorations), { start, end, editId, at: stamp }];
    return memberRecords().touchAt(changed.member, stamp);
  }

  return {
    planAt, scopesFor, scopesFromRecords, flatten, resolve, annotate, planMarks, applyChange, restoreRange,
    MESSAGES: { month: MSG_MONTH, beforeContract: MSG_BEFORE_CONTRACT, restoreRange: MSG_RESTORE_RANGE, restoreEdit: MSG_RESTORE_EDIT },
  };
})();
careDefine('CareMonthly', CareMonthly);
