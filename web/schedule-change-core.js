'use strict';
// Schedule changes: the operations that add layers to a member's schedule: one-time
// changes of chosen days (inside a monthly plan's month the plan is edited instead),
// restorations of an earlier timetable for a range of days, and the contract editor's
// draft as base scopes. Each answers a changed copy or throws the Korean message the
// editor shows; nothing is ever deleted.
// Pure: no DOM, no storage; the time stamp of a change is the caller's `at`, else the one
// clock's present moment (through CareDates).

// Uses: CareDates, CareMemberRecords (keys, touch, ids), CareMonthly (plan edits),
// CareSchedules (the earlier timetable a restoration gives back).
const CareScheduleChanges = (() => {
  const { text, list, object, elements } = CareValues;
  const dates = careUses('CareDates');
  const memberRecords = careUses('CareMemberRecords');
  const monthlyPlans = careUses('CareMonthly');
  const schedules = careUses('CareSchedules');
  const dateValid = (value) => dates().dateValid(value);
  const monthValid = (value) => dates().monthValid(value);
  const workerKey = (row) => memberRecords().workerKey(row);
  const touch = (member, date) => memberRecords().touch(member, date);
  const newId = () => memberRecords().newId();
  const baseSchedules = (member) => schedules().baseSchedules(member);

  const MSG_ONCE_DATE = '적용일을 확인해 주세요.';
  const MSG_ONCE_PERIOD = '적용일이 계약기간을 벗어납니다.';
  const MSG_ONCE_DAY = '선택 날짜가 계약기간을 벗어납니다.';
  const MSG_ONCE_EMPTY = ': 1회 변경 날짜에 시간을 입력해 주세요.';
  const MSG_ONCE_MODE = '1회 변경만 이 방법으로 저장할 수 있습니다. 시간표 변경은 영구 변경으로 입력해 주세요.';
  const MSG_RESTORE_DATES = '복원 시작일·종료일을 확인하세요.';
  const MSG_RESTORE_PERIOD = '계약기간 안에서 복원 날짜를 선택하세요.';
  const MSG_RESTORE_LONG = '한 번에 10년 이내의 기간을 선택하세요.';
  const MSG_RESTORE_CHANGE = '복원할 시간표 변경 이력을 선택하세요.';
  const RESTORE_MAX_DAYS = 3660;

  // Inside the current contract period; an empty bound is open.
  const inPeriod = (member, date) => (!text(member.contractStart) || text(member.contractStart) <= date)
    && (!text(member.contractEnd) || date <= text(member.contractEnd));

    const visitOf = (value) => (value === undefined || value === null || value === '' ? 0 : Number(value));

  /**
   * Changes the visits of the chosen days (`options.dates`, else `effectiveFrom`) as one-time
   * changes; inside a monthly plan's month the plan is edited instead.
   * @param {Member} member
   * @param {object} record the attendance row or planned visit the editor was opened from
   * @param {object[]} patterns `id`, `start`, `end`, `visit`, optional `worker`/`workerPhone`, `dates`
   * @param {string} mode "once"
   * @param {string} effectiveFrom
   * @param {string} date today, for the one-month check
   * @param {{dates?: string[], wholeMember?: boolean, at?: string}} options `at`: the ISO time stamp of
   *   the change (the clock's present moment without it)
   * @returns {Member}
   */
  function applyScheduleChange(member, record, patterns, mode, effectiveFrom, date, options = {}) {
    if (mode !== 'once') throw new Error(MSG_ONCE_MODE);
    const monthly = monthlyPlans();
    if (monthly && dateValid(effectiveFrom) && monthly.planAt(member, effectiveFrom)) {
      return touch(monthly.applyChange(member, record, patterns, mode, effectiveFrom, options), date);
    }
    const protectedMember = schedules().protectScheduleBaselines(member);
    if (!dateValid(effectiveFrom)) throw new Error(MSG_ONCE_DATE);
    if (!inPeriod(protectedMember, effectiveFrom)) throw new Error(MSG_ONCE_PERIOD);
    const source = record || {};
    const key = schedules().scheduleSourceKey(protectedMember, source);
    const owner = baseSchedules(protectedMember).find((scope) => scope.workerKey === key)
      || list(protectedMember.scheduleChanges).find((change) => change.workerKey === key) || source;
    const days = elements(options.dates).length ? elements(options.dates) : [effectiveFrom];
    const entriesOf = days.map((day) => {
      if (!dateValid(day) || !inPeriod(protectedMember, day)) throw new Error(MSG_ONCE_DAY);
      const entries = list(patterns).filter((pattern) => elements(pattern.dates).includes(day)).map((pattern) => {
        const entry = { id: text(pattern.id), start: text(pattern.start), end: text(pattern.end), visit: visitOf(pattern.visit) };
        if (text(pattern.worker)) Object.assign(entry, { worker: text(pattern.worker), workerPhone: text(pattern.workerPhone) });
        return entry;
      });
      if (!entries.length) throw new Error(`${day}${MSG_ONCE_EMPTY}`);
      return entries;
    });
    const at = dates().isoStamp(options.at, 'applyScheduleChange');
    const added = days.map((day, index) => ({
      id: newId(), workerKey: key, worker: text(owner.worker), workerPhone: text(owner.workerPhone),
      benefit: text(source.benefit), createdAt: at, date: day, entries: entriesOf[index], wholeMember: Boolean(options.wholeMember),
    }));
    const changed = { ...protectedMember, singleScheduleChanges: [...list(protectedMember.singleScheduleChanges), ...added] };
    return touch(changed, date);
  }

  /**
   * Gives back, for `start`..`end`, the timetable as it was before the timetable change
   * `changeId`. After the range the current timetable applies again.
   * @param {Member} member
   * @param {string} changeId
   * @param {string} start
   * @param {string} end
   * @param {string} [at] ISO time stamp of the restoration (the clock's present moment without it)
   * @returns {Member}
   */
  function restoreScheduleRange(member, changeId, start, end, at) {
    if (!dateValid(start) || !dateValid(end) || end < start) throw new Error(MSG_RESTORE_DATES);
    if (!inPeriod(member, start) || !inPeriod(member, end)) throw new Error(MSG_RESTORE_PERIOD);
    if (dates().daysBetween(start, end) > RESTORE_MAX_DAYS) throw new Error(MSG_RESTORE_LONG);
    const sorted = schedules().sortedChanges(member);
    const target = sorted.findIndex((change) => change.id === changeId);
    if (target < 0) throw new Error(MSG_RESTORE_CHANGE);
    const earlierState = {
      ...member,
      personalSchedules: baseSchedules(member),
      scheduleChanges: sorted.slice(0, target),
      singleScheduleChanges: [],
      scheduleRestorations: [],
    };
    const months = [];
    for (let month = start.slice(0, 7); month <= end.slice(0, 7); month = dates().addMonth(`${month}-01`).slice(0, 7)) months.push(month);
    const scopes = schedules().resolveMonths(earlierState, months).map((scope) => ({
      ...scope,
      entries: list(scope.entries)
        .map((entry) => ({ ...entry, dates: list(entry.dates).filter((day) => start <= day && day <= end) }))
        .filter((entry) => entry.dates.length),
    }));
    const stamp = dates().isoStamp(at, 'restoreScheduleRange');
    const restoration = {
      id: newId(), start, end, changeId, createdAt: stamp,
      knownChangeIds: list(member.scheduleChanges).map((change) => change.id),
      knownSingleIds: list(member.singleScheduleChanges).map((change) => change.id),
      scopes,
    };
    return memberRecords().touchAt({ ...member, scheduleRestorations: [...list(member.scheduleRestorations), restoration] }, stamp);
  }

  /**
   * The contract editor's setup draft as base scopes: one per month and worker, also
   * without entries, so that a covered month can be emptied.
   * @param {{record: object, coveredMonths?: string[], patterns: object[]}} draft
   * @returns {Scope[]}
   */
  function serializeDraft(draft) {
    const record = object(draft && draft.record);
    const patterns = list(draft && draft.patterns);
    const recordMonth = text(record.month) || text(record.date).slice(0, 7);
    const months = new Set([recordMonth, ...list(draft && draft.coveredMonths)]);
    patterns.forEach((pattern) => elements(pattern.dates).forEach((day) => months.add(text(day).slice(0, 7))));
    const ownerOf = (pattern) => (text(pattern.worker) ? pattern : record);
    const workers = new Map([[workerKey(record), record]]);
    patterns.forEach((pattern) => { if (!workers.has(workerKey(ownerOf(pattern)))) workers.set(workerKey(ownerOf(pattern)), ownerOf(pattern)); });
    const scopes = [];
    for (const month of [...months].filter(monthValid).sort()) {
      for (const [key, who] of workers) {
        const entries = patterns.filter((pattern) => workerKey(ownerOf(pattern)) === key).map((pattern) => ({
          id: text(pattern.id), start: text(pattern.start), end: text(pattern.end), visit: visitOf(pattern.visit),
          dates: elements(pattern.dates).filter((day) => text(day).slice(0, 7) === month).sort(),
        })).filter((entry) => entry.dates.length);
        scopes.push({ month, workerKey: key, worker: text(who.worker), workerPhone: text(who.workerPhone), benefit: text(record.benefit), entries });
      }
    }
    return scopes;
  }

  /** The existing scopes of other months and workers, then the new ones. */
  function replaceScopes(existing, scopes) {
    const replaced = new Set(list(scopes).map((scope) => `${scope.workerKey}\u0000${scope.month}`));
    return [...list(existing).filter((scope) => !replaced.has(`${scope.workerKey}\u0000${scope.month}`)), ...list(scopes)];
  }

  return {
    applyScheduleChange, restoreScheduleRange, serializeDraft, replaceScopes,
  };
})();
careDefine('CareScheduleChanges', CareScheduleChanges);
