'use strict';
// Permanent schedule changes: a new weekly timetable from an effective date, confirmed with
// a printed document. From that date on it outranks every other schedule layer.
// Pure: no DOM, no storage, no clock.
const CarePermanentChange = (() => {
  const text = (value) => (typeof value === 'string' ? value : value === undefined || value === null ? '' : String(value));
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
      const dates = members.calendar(month);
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
    // Copies of the scopes and entries that lose days (gaining a field after a spread
    // costs this Node far more than a copy by assignment).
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

  // ---- preparing a permanent change ----------------------------------------------------

  const MSG_DATE = '계약기간 안의 적용일을 확인하세요.';
  const MSG_NO_RULE = '변경할 요일과 시간을 입력하세요.';
  const MSG_SAME = '변경 전·후 시간표가 같습니다.';
  const DEFAULT_BENEFIT = '방문요양';

  const copy = (value) => JSON.parse(JSON.stringify(value));
  const squeeze = (value) => text(value).replace(/\s+/g, '');
  const datesOf = (value) => (value instanceof Set ? [...value] : list(value));

  // Cores loaded after this one (weekly contract, assignments), found when called.
  function laterCores() {
    return {
      weekly: typeof CareWeeklyContract === 'object' ? CareWeeklyContract : node ? require('./weekly-contract-core.js') : null,
      assignments: typeof CareAssignments === 'object' ? CareAssignments : node ? require('./member-assignment-core.js') : null,
    };
  }

  /**
   * The weekly rules in force at `date`: the weekly contract's (else the current one's),
   * else one rule per entry of the resolved month.
   */
  function beforeRules(member, date) {
    const { members } = cores();
    const { weekly } = laterCores();
    const found = weekly ? weekly.contractAt(member, date) || weekly.contract(member) : null;
    if (found) return copy(list(found.rules));
    if (!members) return [];
    return members.monthScopes(member, text(date).slice(0, 7)).flatMap((scope) => list(scope.entries)
      .filter((entry) => list(entry.dates).length)
      .map((entry) => ({
        id: entry.id, worker: text(scope.worker), workerPhone: text(scope.workerPhone), start: entry.start, end: entry.end,
        visit: Number(entry.visit) || 0, weekdays: [...new Set(list(entry.dates).map(members.weekday))],
      })));
  }

  // What changed between two rule lists: the weekly times, the workers, both or neither.
  function changeType(before, after) {
    const { members } = cores();
    const times = (rules) => rules.flatMap((rule) => list(rule.weekdays).map((day) => `${Number(day)}|${members.seconds(rule.start)}|${members.seconds(rule.end)}`)).sort().join(',');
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
    const { members } = cores();
    const { weekly, assignments } = laterCores();
    const effectiveFrom = text(draft && draft.effectiveFrom);
    const start = text(member.contractStart);
    const end = text(member.contractEnd);
    if (!members.dateValid(effectiveFrom) || (start && effectiveFrom < start) || (end && effectiveFrom > end)) throw new Error(MSG_DATE);
    const record = (draft && draft.record) || {};
    const rules = list(draft && draft.patterns).map((pattern) => {
      const dates = datesOf(pattern.dates).filter((date) => members.dateValid(date) && date >= effectiveFrom);
      if (!dates.length) return null;
      const own = text(pattern.worker) !== '';
      return {
        id: text(pattern.id), worker: own ? text(pattern.worker) : text(record.worker), workerPhone: own ? text(pattern.workerPhone) : text(record.workerPhone),
        start: text(pattern.start), end: text(pattern.end), visit: Number(pattern.visit) || 0,
        weekdays: [...new Set(dates.map(members.weekday))].sort((a, b) => a - b), benefit: text(record.benefit) || DEFAULT_BENEFIT,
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
    resolve, beforeRules, prepare,
    MESSAGES: { date: MSG_DATE, noRule: MSG_NO_RULE, same: MSG_SAME },
  };
})();
if (typeof module === 'object' && module.exports) module.exports = CarePermanentChange;
