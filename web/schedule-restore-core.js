'use strict';
// Giving a range of days back the timetable they had before a change: which change to
// undo for a chosen start day, the restored member as it will be stored, and the preview
// line the office confirms. Inside a monthly plan's month the plan's own edits are undone
// (the plan outranks every other layer there); elsewhere the member's timetable changes.
// Pure: no DOM, no storage; today comes from the caller, and so does the time stamp, else
// the one clock's present moment (through CareDates).

// Uses: CareDates, CareMemberRecords (touch), CareSchedules (sorted timetable changes, the
// assigned worker), CareScheduleChanges (the member's range restoration), CareMonthly (the
// plan of a day and its range restoration).
const CareScheduleRestore = (() => {
  const { text, list, object } = CareValues;
  const dates = careUses('CareDates');
  const memberRecords = careUses('CareMemberRecords');
  const schedules = careUses('CareSchedules');
  const scheduleChanges = careUses('CareScheduleChanges');
  const monthlyPlans = careUses('CareMonthly');

  const MSG_NO_HISTORY = '복원할 시간표 변경 이력이 없습니다.';
  const MSG_NO_CHANGE = '복원 시작일에 적용된 시간표 변경 이력이 없습니다. 시작일을 확인하세요.';
  const MSG_DATES = '복원 시작일·종료일을 확인하세요.';
  const MSG_PERIOD = '계약기간 안에서 복원 날짜를 선택하세요.';
  const MSG_EMPTY = '선택 기간에 이전 일정 없음(서비스 없는 날)';

  // Inside the current contract period; an empty bound is open.
  const inPeriod = (member, date) => (!text(member.contractStart) || text(member.contractStart) <= date)
    && (!text(member.contractEnd) || date <= text(member.contractEnd));
  const plansOf = (member) => [...Object.values(object(member && member.monthlySchedules)), ...Object.values(object(member && member.longtermSchedules))];

  /** Whether the member has anything to restore: a timetable change or an edit of a monthly plan. */
  function hasHistory(member) {
    if (!member) return false;
    if (dates().byEffectiveFrom(member.scheduleChanges).length) return true;
    return plansOf(member).some((plan) => list(plan && plan.edits).length > 0);
  }

  /**
   * The change a restoration from `start` undoes: the latest one in force on that day, by
   * effective date and then position. Inside a monthly plan's month only the plan's edits
   * count, since the plan decides those days whatever the timetable says.
   * @param {object} member
   * @param {string} start "YYYY-MM-DD"
   * @returns {{kind: 'monthly'|'timetable', id: string, effectiveFrom: string}|null}
   */
  function changeToUndo(member, start) {
    if (!member || !dates().dateValid(start)) return null;
    const plan = monthlyPlans().planAt(member, start);
    const kind = plan ? 'monthly' : 'timetable';
    const candidates = plan ? dates().byEffectiveFrom(list(plan.edits)) : schedules().sortedChanges(member);
    const inForce = candidates.filter((change) => change.effectiveFrom <= start);
    const latest = inForce[inForce.length - 1];
    return latest ? { kind, id: text(latest.id), effectiveFrom: text(latest.effectiveFrom) } : null;
  }

  /**
   * The visits of the days `start`..`end` as "worker HH:MM ~ HH:MM", by day and start, each
   * text once.
   * @param {{worker: string, entries: {start: string, end: string, visit?: number, dates: string[]}[]}[]} scopes
   */
  function visitTexts(scopes, start, end) {
    const visits = [];
    for (const scope of list(scopes)) {
      for (const entry of list(scope && scope.entries)) {
        for (const day of list(entry.dates)) {
          if (day < start || day > end) continue;
          visits.push({ day, start: text(entry.start), visit: Number(entry.visit) || 0, text: `${text(scope.worker)} ${text(entry.start)} ~ ${text(entry.end)}` });
        }
      }
    }
    visits.sort((a, b) => (a.day < b.day ? -1 : a.day > b.day ? 1 : a.start < b.start ? -1 : a.start > b.start ? 1 : a.visit - b.visit));
    return [...new Set(visits.map((visit) => visit.text))];
  }

  /** The preview line: name, range and the restored visits (or the day without service). */
  function previewText(name, start, end, visits) {
    const shown = list(visits).length ? list(visits).join(' / ') : MSG_EMPTY;
    return `${text(name)} · ${text(start)} ~ ${text(end)} · 이전 기준: ${shown}`;
  }

  /**
   * The member with `start`..`end` restored, its assigned worker brought up to date and its
   * last input set to `today`, with the preview line. Throws the message to show when the
   * range or the change cannot be restored.
   * @param {object} member
   * @param {string} start
   * @param {string} end
   * @param {{today: string, at: string}} context today in Seoul and the ISO time stamp of the restoration
   * @returns {{member: object, change: object, visits: string[], text: string}}
   */
  function prepare(member, start, end, context) {
    const today = text(context && context.today);
    if (!dates().dateValid(today)) throw new TypeError('CareScheduleRestore.prepare: context.today is missing');
    const at = dates().isoStamp(context && context.at, 'CareScheduleRestore.prepare');
    if (!hasHistory(member)) throw new Error(MSG_NO_HISTORY);
    if (!dates().dateValid(start) || !dates().dateValid(end) || end < start) throw new Error(MSG_DATES);
    if (!inPeriod(member, start) || !inPeriod(member, end)) throw new Error(MSG_PERIOD);
    const change = changeToUndo(member, start);
    if (!change) throw new Error(MSG_NO_CHANGE);
    let restored;
    let scopes;
    if (change.kind === 'monthly') {
      restored = monthlyPlans().restoreRange(member, change.id, start, end, at);
      scopes = monthlyPlans().planAt(restored, start).scopes;
    } else {
      restored = scheduleChanges().restoreScheduleRange(member, change.id, start, end, at);
      scopes = list(restored.scheduleRestorations)[list(restored.scheduleRestorations).length - 1].scopes;
    }
    const visits = visitTexts(scopes, start, end);
    const stored = memberRecords().touch(schedules().refreshAssignedWorker(restored, today), today);
    return { member: stored, change, visits, text: previewText(member.name, start, end, visits) };
  }

  return {
    hasHistory, changeToUndo, visitTexts, previewText, prepare,
    MESSAGES: { noHistory: MSG_NO_HISTORY, noChange: MSG_NO_CHANGE, dates: MSG_DATES, period: MSG_PERIOD, empty: MSG_EMPTY },
  };
})();
careDefine('CareScheduleRestore', CareScheduleRestore);
