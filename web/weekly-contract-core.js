'use strict';
// The weekly contract (계약시간) of a recipient and which one is in force on a date.
// A member without a stored contract but with a base schedule has a derived one: the
// weekdays of its latest scheduled month, so that older records keep producing visits.
// Pure: no DOM, no storage, no clock.

// Uses: CareDates, CareMemberRecords (touch). `validate` checks the rules of one contract;
// the schedule validation core completes it with the comparison against other recipients.
const CareWeeklyContract = (() => {
  const { text, list, copy } = CareValues;
  const dates = careUses('CareDates');
  const memberRecords = careUses('CareMemberRecords');
  const DAY_NAMES = ['일', '월', '화', '수', '목', '금', '토'];
  const LABEL_ORDER = [1, 2, 3, 4, 5, 6, 0];  // Monday first, Sunday last
  const LEGACY_SOURCE = 'legacy-personal-weekdays';


  // Derived contracts by base schedule list: records are replaced, never changed in place,
  // so the same list always derives the same contract (resolution asks for it every day).
  const derived = new WeakMap();

  /** The contract derived from the latest month of the base schedule that has visits, or null. */
  function legacy(member) {
    const scopes = member.personalSchedules;
    if (!Array.isArray(scopes)) return null;
    if (!derived.has(scopes)) derived.set(scopes, freeze(derive(scopes)));
    return derived.get(scopes);
  }

  // Shared between callers, so nobody may change it.
  function freeze(value) {
    if (value && typeof value === 'object') Object.values(value).forEach(freeze);
    return value && typeof value === 'object' ? Object.freeze(value) : value;
  }

  function derive(scopes) {
    const months = scopes
      .filter((scope) => list(scope.entries).some((entry) => list(entry.dates).length))
      .map((scope) => text(scope.month)).sort();
    const latest = months[months.length - 1];
    if (!latest) return null;
    const groups = new Map();
    for (const scope of scopes.filter((item) => item.month === latest)) {
      for (const entry of list(scope.entries)) {
        const visit = Number(entry.visit) || 0;
        const key = [text(scope.worker), text(scope.workerPhone), text(entry.start), text(entry.end), visit].join('|');
        let rule = groups.get(key);
        if (!rule) {
          rule = {
            id: text(entry.id) || `legacy-weekly:${encodeURIComponent(key)}`,
            start: text(entry.start), end: text(entry.end), visit, weekdays: [],
            worker: text(scope.worker), workerPhone: text(scope.workerPhone), benefit: text(scope.benefit),
          };
          if (scope.workerNumber) rule.workerNumber = text(scope.workerNumber);
          const feeName = entry.feeName || scope.feeName;
          if (feeName) rule.feeName = text(feeName);
          groups.set(key, rule);
        }
        for (const date of list(entry.dates)) {
          // Any date of the right shape counts, as the weekday of its roll-over.
          if (!dates().dateShaped(date)) continue;
          const day = new Date(`${date}T00:00:00Z`).getUTCDay();
          if (!rule.weekdays.includes(day)) rule.weekdays.push(day);
        }
      }
    }
    return { source: LEGACY_SOURCE, rules: [...groups.values()], ignoredChangeIds: [], ignoredSingleIds: [], ignoredRestorationIds: [] };
  }

  /** The stored contract with rules, else the derived one, else null. */
  function contract(member) {
    const stored = member && member.weeklyContract;
    if (stored && Array.isArray(stored.rules)) return stored;
    return member ? legacy(member) : null;
  }

  const startOf = (entry, member) => text(entry.effectiveFrom) || text(member.contractStart);

  /**
   * `contractAt` of one member as a function of the date, for callers that ask for many
   * dates: the contract and the history are read once.
   */
  function contractFinder(member) {
    const current = contract(member);
    const from = current ? startOf(current, member) : '';
    const history = list(member.weeklyContractHistory).map((entry) => ({ entry, start: startOf(entry, member) }));
    return (date) => {
      if (current && date >= from) return current;
      let found = null;
      for (const item of history) {
        if (item.start <= date && (!found || item.start >= found.start)) found = item;
      }
      return found ? found.entry : null;
    };
  }

  /** The contract in force at `date`: the current one from its start, else the latest earlier one. */
  function contractAt(member, date) {
    return contractFinder(member)(date);
  }

  /** `applies` of one member as a function of the date. */
  function appliesFinder(member) {
    const at = contractFinder(member);
    const end = text(member.contractEnd);
    return (date) => {
      const found = at(date);
      return Boolean(found) && date >= startOf(found, member) && (!end || date <= end);
    };
  }

  /** The later of the contract's start and the contract period's start. */
  function effectiveFrom(member) {
    const current = contract(member);
    const from = text(current && current.effectiveFrom);
    const start = text(member.contractStart);
    if (!start) return from;
    return from > start ? from : start;
  }

  /** True when a contract is in force at `date` and `date` lies within the contract period. */
  function applies(member, date) {
    return appliesFinder(member)(date);
  }

  /**
   * Whether the contract in force (at `date`, else the current one) ignores a change.
   * @param {string} kind "ignoredChangeIds", "ignoredSingleIds" or "ignoredRestorationIds"
   */
  function ignores(member, id, kind, date) {
    if (date && !applies(member, date)) return false;
    const found = date ? contractAt(member, date) : contract(member);
    return Boolean(found) && list(found[kind]).includes(id);
  }

  /** The current contract's rules. */
  function rules(member) {
    const current = contract(member);
    return current ? list(current.rules) : [];
  }

  /** "월·수·일": the names of the given weekdays, Monday first. */
  function label(weekdays) {
    const days = new Set(list(weekdays).map(Number));
    return LABEL_ORDER.filter((day) => days.has(day)).map((day) => DAY_NAMES[day]).join('·');
  }

  // ---- saving and checking a weekly contract -------------------------------------------

  const MSG_NO_RULE = '시간대를 하나 이상 입력하세요.';
  const MSG_WORKER = '행의 요양요원을 선택하세요.';
  const MSG_WEEKDAY = '행의 서비스 요일을 선택하세요.';
  const MSG_TIME = '행의 시작·종료 시간을 확인하세요.';
  const MSG_NO_PERIOD = '적용 시작일 이후의 계약기간이 없습니다.';
  const TIME_PATTERN = /^([01]\d|2[0-3]):[0-5]\d$/;

  const ids = (items) => list(items).map((item) => item && item.id).filter((id) => id !== undefined && id !== null);

  /**
   * The member with a new weekly contract of `rules` from its effective date; the contract
   * it replaces (stored or derived) goes to the history, and every change entered before it
   * stops applying while it is in force.
   * @param {object} member
   * @param {object[]} rules
   * @param {string} at ISO time stamp of the save
   */
  function save(member, rules, at) {
    const previous = contract(member);
    const next = {
      ...member,
      independentSchedules: true,
      weeklyContract: {
        effectiveFrom: effectiveFrom(member),
        rules: copy(list(rules)),
        savedAt: text(at),
        source: 'weekly-contract',
        ignoredChangeIds: ids(member.scheduleChanges),
        ignoredSingleIds: ids(member.singleScheduleChanges),
        ignoredRestorationIds: ids(member.scheduleRestorations),
      },
    };
    if (previous) next.weeklyContractHistory = [...list(member.weeklyContractHistory), { ...copy(previous), replacedAt: text(at) }];
    return memberRecords().touchAt(next, at);
  }

  /**
   * "" or the first problem of the rules, rows counted from 1. Once the schedule validation
   * core has loaded, `validate` also compares the contract with every other recipient's
   * visits (the same arguments; see there).
   * @param {object[]} rules
   * @param {object} member
   * @returns {string}
   */
  function validate(rules, member) {
    const given = list(rules);
    if (!given.length) return MSG_NO_RULE;
    for (let index = 0; index < given.length; index += 1) {
      const rule = given[index] || {};
      const row = index + 1;
      if (!text(rule.worker).trim()) return `${row}${MSG_WORKER}`;
      if (!list(rule.weekdays).length) return `${row}${MSG_WEEKDAY}`;
      const start = text(rule.start);
      const end = text(rule.end);
      if (!TIME_PATTERN.test(start) || !TIME_PATTERN.test(end) || end <= start) return `${row}${MSG_TIME}`;
    }
    const contractEnd = text(member.contractEnd);
    if (contractEnd && contractEnd < effectiveFrom(member)) return MSG_NO_PERIOD;
    return '';
  }

  return {
    contract, contractAt, contractFinder, rules, label, effectiveFrom, applies, appliesFinder, ignores, legacy,
    save, validate,
    MESSAGES: { noRule: MSG_NO_RULE, worker: MSG_WORKER, weekday: MSG_WEEKDAY, time: MSG_TIME, noPeriod: MSG_NO_PERIOD },
  };
})();
careDefine('CareWeeklyContract', CareWeeklyContract);
