'use strict';
// Preparing a permanent schedule change from the editor's draft: the weekly rules it
// replaces, what kind of change it is, and the candidate member with the new weekly
// contract, the change itself, the superseded changes and the new worker assignment. The
// caller commits the candidate only while the member is still what its fingerprint says.
// It completes `CarePermanentChange` (the layer, loaded just before) with `beforeRules`
// and `prepare`.
// Pure: no DOM, no storage, no clock: the time stamp and id of the change come from the caller.

// Uses: CareDates, CareSchedules (resolved months), CareWeeklyContract (the contract the
// change saves), CareAssignments (the workers it hands the recipient to).
const CarePermanentDraft = (() => {
  const { text, list, copy, squeeze, elements } = CareValues;
  const dates = careUses('CareDates');
  const schedules = careUses('CareSchedules');
  const weeklyContracts = careUses('CareWeeklyContract');
  const workerAssignments = careUses('CareAssignments');

  const MSG_DATE = '계약기간 안의 적용일을 확인하세요.';
  const MSG_NO_RULE = '변경할 요일과 시간을 입력하세요.';
  const MSG_SAME = '변경 전·후 시간표가 같습니다.';
  const DEFAULT_BENEFIT = '방문요양';

  /**
   * The weekly rules in force at `date`: the weekly contract's (else the current one's),
   * else one rule per entry of the resolved month.
   */
  function beforeRules(member, date) {
    const weekly = weeklyContracts();
    const found = weekly ? weekly.contractAt(member, date) || weekly.contract(member) : null;
    if (found) return copy(list(found.rules));
    const { weekday } = dates();
    return schedules().monthScopes(member, text(date).slice(0, 7)).flatMap((scope) => list(scope.entries)
      .filter((entry) => list(entry.dates).length)
      .map((entry) => ({
        id: entry.id, worker: text(scope.worker), workerPhone: text(scope.workerPhone), start: entry.start, end: entry.end,
        visit: Number(entry.visit) || 0, weekdays: [...new Set(list(entry.dates).map(weekday))],
      })));
  }

  // What changed between two rule lists: the weekly times, the workers, both or neither.
  function changeType(before, after) {
    const { seconds } = dates();
    const times = (rules) => rules.flatMap((rule) => list(rule.weekdays).map((day) => `${Number(day)}|${seconds(rule.start)}|${seconds(rule.end)}`)).sort().join(',');
    const names = (rules) => [...new Set(rules.map((rule) => squeeze(rule.worker)))].sort().join(',');
    const time = times(before) !== times(after);
    const handed = after.some((rule) => list(rule.weekdays).some((day) => before.some((old) => (Number(old.visit) || 0) === (Number(rule.visit) || 0)
      && list(old.weekdays).map(Number).includes(Number(day)) && squeeze(old.worker) !== squeeze(rule.worker))));
    const worker = names(before) !== names(after) || handed;
    return time && worker ? 'both' : time ? 'time' : worker ? 'worker' : '';
  }

  /**
   * The candidate member of a permanent change drafted in the editor, not saved: the
   * caller commits it only while the member is still what `sourceFingerprint` says.
   * @param {object} member
   * @param {{effectiveFrom: string, patterns: object[], record?: object}} draft
   * @param {string} at ISO time stamp
   * @param {string} id the change's id
   * @returns {{memberId: string, sourceFingerprint: string, candidate: object, change: object, type: string}}
   */
  function prepare(member, draft, at, id) {
    const { dateValid, weekday } = dates();
    const weekly = weeklyContracts();
    const assignments = workerAssignments();
    const effectiveFrom = text(draft && draft.effectiveFrom);
    const start = text(member.contractStart);
    const end = text(member.contractEnd);
    if (!dateValid(effectiveFrom) || (start && effectiveFrom < start) || (end && effectiveFrom > end)) throw new Error(MSG_DATE);
    const record = (draft && draft.record) || {};
    const rules = list(draft && draft.patterns).map((pattern) => {
      const days = elements(pattern.dates).filter((date) => dateValid(date) && date >= effectiveFrom);
      if (!days.length) return null;
      const own = text(pattern.worker) !== '';
      return {
        id: text(pattern.id), worker: own ? text(pattern.worker) : text(record.worker), workerPhone: own ? text(pattern.workerPhone) : text(record.workerPhone),
        start: text(pattern.start), end: text(pattern.end), visit: Number(pattern.visit) || 0,
        weekdays: [...new Set(days.map(weekday))].sort((a, b) => a - b), benefit: text(record.benefit) || DEFAULT_BENEFIT,
      };
    }).filter(Boolean);
    if (!rules.length) throw new Error(MSG_NO_RULE);
    const before = beforeRules(member, effectiveFrom);
    const type = changeType(before, rules);
    if (!type) throw new Error(MSG_SAME);
    const change = { id, effectiveFrom, rules: copy(rules), beforeRules: before, createdAt: at, type };
    const saved = weekly.save(member, rules, at);
    const earlier = list(member.permanentScheduleChanges).filter((item) => text(item.effectiveFrom) < effectiveFrom);
    const superseded = list(member.permanentScheduleChanges).filter((item) => !(text(item.effectiveFrom) < effectiveFrom));
    let candidate = {
      ...saved,
      weeklyContract: { ...saved.weeklyContract, effectiveFrom },
      permanentScheduleChanges: [...earlier, change],
      permanentScheduleHistory: [...list(member.permanentScheduleHistory), ...superseded.map((item) => ({ ...item, supersededAt: at }))],
    };
    if (assignments) candidate = assignments.updateFromContract(candidate, effectiveFrom, member, { at });
    return { memberId: member.id, sourceFingerprint: JSON.stringify(member), candidate, change, type };
  }

  return {
    beforeRules, changeType, prepare,
    MESSAGES: { date: MSG_DATE, noRule: MSG_NO_RULE, same: MSG_SAME },
  };
})();
careDefine('CarePermanentDraft', CarePermanentDraft);

{
  const permanent = careCore('CarePermanentChange');
  permanent.beforeRules = CarePermanentDraft.beforeRules;
  permanent.prepare = CarePermanentDraft.prepare;
  permanent.MESSAGES = CarePermanentDraft.MESSAGES;
}
