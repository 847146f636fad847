'use strict';
// Recipients (members) and their schedules: the member record, the key by which rows,
// documents and imports find their member, the retention cycle, and the resolution of
// every schedule layer into the resolved scopes of a month.
// Pure: no DOM, no storage, no clock (callers pass `date`). Records are never changed in
// place; every function answers new records, so a failed save can put the old ones back.
// The weekly contract, monthly plan and permanent change cores are looked up when called;
// while one is missing, resolution goes on without that layer.

/**
 * @typedef {object} Entry
 * @property {string} id
 * @property {string} start "HH:MM"
 * @property {string} end
 * @property {number} [visit] 0 first, 1 second visit of a day
 * @property {string} [feeName]
 * @property {string[]} dates
 *
 * @typedef {object} Scope one care worker's visits in one month
 * @property {string} month "YYYY-MM"
 * @property {string} workerKey
 * @property {string} [sourceWorkerKey] the layer's worker (resolved scopes only)
 * @property {string} worker
 * @property {string} workerPhone
 * @property {string} benefit
 * @property {Entry[]} entries
 *
 * @typedef {object} Member see the record table of the recipient records
 */
const CareMembers = (() => {
  const WEEKDAY_MS = 86400000;
  const WATCH_ACTIONS = new Set(['delete', 'archive', 'restore', 'later']);
  const MSG_NAME = '수급자 이름을 입력하세요.';
  const MSG_NUMBER = '인정번호를 입력하세요. (동명이인 구분에 사용)';
  const MSG_TAKEN = '이미 등록된 인정번호입니다. 기존 회원을 수정해 주세요.';

  const text = (value) => (typeof value === 'string' ? value : value === undefined || value === null ? '' : String(value));
  const list = (value) => (Array.isArray(value) ? value : []);
  const object = (value) => (value && typeof value === 'object' && !Array.isArray(value) ? value : {});
  const copy = (value) => (value === undefined ? undefined : JSON.parse(JSON.stringify(value)));

  /**
   * A deep copy of a stored record as JSON would make it, but for the field `skip`, which
   * the copy then gets anew (a scope's entries, an entry's dates): copying it whole first
   * would cost resolution most of its time. A value that is no record copies as a spread would.
   */
  function copyWithout(record, skip) {
    if (!record || typeof record !== 'object' || Array.isArray(record)) return { ...copy(record) };
    const next = {};
    for (const key of Object.keys(record)) {
      const field = record[key];
      if (key === skip) next[key] = null;
      else if (field !== null && typeof field === 'object') next[key] = copy(field);
      // As JSON would: fields without a value are left out, numbers that are none are null.
      else if (field !== undefined && typeof field !== 'function' && typeof field !== 'symbol') next[key] = typeof field === 'number' && !Number.isFinite(field) ? null : field;
    }
    return next;
  }
  // Cores loaded after this one, found when called. A page script's `const` is a global
  // binding but no property of the global object, hence the explicit `typeof` per name.
  const LATER_CORES = {
    CareWeeklyContract: () => (typeof CareWeeklyContract === 'object' ? CareWeeklyContract : null),
    CareMonthly: () => (typeof CareMonthly === 'object' ? CareMonthly : null),
    CarePermanentChange: () => (typeof CarePermanentChange === 'object' ? CarePermanentChange : null),
  };
  const NODE_FILES = { CareWeeklyContract: './weekly-contract-core.js', CareMonthly: './monthly-plan-core.js', CarePermanentChange: './permanent-contract-change-core.js' };
  const required = {};
  function core(name) {
    const found = LATER_CORES[name]();
    if (found) return found;
    if (!(name in required)) {
      required[name] = null;
      if (typeof module === 'object' && module.exports && typeof require === 'function') {
        try { required[name] = require(NODE_FILES[name]); } catch (error) { required[name] = null; }
      }
    }
    return required[name];
  }

  // ---- dates and times ---------------------------------------------------------------

  const daysInMonth = (year, month) => (month === 2 ? (year % 4 === 0 && (year % 100 !== 0 || year % 400 === 0) ? 29 : 28) : [4, 6, 9, 11].includes(month) ? 30 : 31);

  // The number of the `count` decimal digits of `value` at `at`, or -1.
  function digitsAt(value, at, count) {
    let number = 0;
    for (let i = at; i < at + count; i += 1) {
      const code = value.charCodeAt(i);
      if (!(code >= 48 && code <= 57)) return -1;
      number = number * 10 + code - 48;
    }
    return number;
  }

  /** True only for "YYYY-MM-DD" naming a real calendar day (so 2026-02-30 is false). */
  function dateValid(value) {
    // By character codes rather than a Date round trip or a pattern's match: resolution
    // and the visit view test every date they meet.
    if (typeof value !== 'string' || value.length !== 10 || value[4] !== '-' || value[7] !== '-') return false;
    const year = digitsAt(value, 0, 4);
    const month = digitsAt(value, 5, 2);
    const day = digitsAt(value, 8, 2);
    return year >= 0 && month >= 1 && month <= 12 && day >= 1 && day <= daysInMonth(year, month);
  }

  const monthValid = (value) => typeof value === 'string' && /^\d{4}-(0[1-9]|1[0-2])$/.test(value);

  /** The same day of the next month, clamped to that month's last day. */
  function addMonth(date) {
    const [year, month, day] = date.split('-').map(Number);
    const last = new Date(Date.UTC(year, month + 1, 0)).getUTCDate();
    return new Date(Date.UTC(year, month, Math.min(day, last))).toISOString().slice(0, 10);
  }

  /** Calendar arithmetic in UTC; `n` may be negative. */
  function addDays(date, n) {
    return new Date(Date.parse(`${date}T00:00:00Z`) + n * WEEKDAY_MS).toISOString().slice(0, 10);
  }

  /** Seconds since midnight of "HH:MM" or "HH:MM:SS"; null for an empty or unreadable value. */
  function seconds(time) {
    // Read by character codes rather than a pattern's match: the visit view reads thousands
    // of times per render. `trim` drops the same white space as the pattern's \s did.
    const value = text(time).trim();
    const colon = value.indexOf(':');
    if (colon < 1 || colon > 2) return null;
    const hours = digitsAt(value, 0, colon);
    const minutes = digitsAt(value, colon + 1, 2);
    if (hours < 0 || minutes < 0) return null;
    if (value.length === colon + 3) return hours * 3600 + minutes * 60;
    if (value.length !== colon + 6 || value[colon + 3] !== ':') return null;
    const secs = digitsAt(value, colon + 4, 2);
    return secs < 0 ? null : hours * 3600 + minutes * 60 + secs;
  }

  /** Weekday 0 (Sunday) to 6 of a date, at UTC midnight. */
  function weekday(date) {
    // Sakamoto's method: the same answer as a Date at UTC midnight, without building one.
    const year = Number(date.slice(0, 4));
    const month = Number(date.slice(5, 7));
    const day = Number(date.slice(8, 10));
    const y = month < 3 ? year - 1 : year;
    return (y + Math.floor(y / 4) - Math.floor(y / 100) + Math.floor(y / 400) + [0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4][month - 1] + day) % 7;
  }

  /** Every date of a month "YYYY-MM". */
  function monthDates(month) {
    return [...calendar(month)];
  }

  // `monthDates` shared and frozen: every resolution of every member walks the days of its
  // months, and the same texts of a date then serve as keys all through one view.
  const calendars = new Map();
  function calendar(month) {
    let dates = calendars.get(month);
    if (!dates) {
      const count = daysInMonth(Number(month.slice(0, 4)), Number(month.slice(5, 7)));
      dates = [];
      for (let day = 1; day <= count; day += 1) dates.push(`${month}-${day < 10 ? '0' : ''}${day}`);
      dates = Object.freeze(dates);
      calendars.set(month, dates);
    }
    return dates;
  }

  // ---- keys --------------------------------------------------------------------------

  /** A recognition number as compared everywhere: white space removed, upper case. */
  const numberKey = (value) => text(value).replace(/\s+/g, '').toUpperCase();

  // Lookup tables of a member list for `keyFor`; kept growing by `syncMembers`.
  function keyIndex(members) {
    const index = { ids: new Set(), numbers: new Map(), names: new Map() };
    list(members).forEach((member) => indexMember(index, member));
    return index;
  }

  function indexMember(index, member) {
    const id = text(member.id);
    index.ids.add(id);
    const number = numberKey(member.personId) || (id.startsWith('id:') ? numberKey(id.slice(3)) : '');
    if (number && !index.numbers.has(number)) index.numbers.set(number, id);
    const name = text(member.name);
    const named = index.names.get(name);
    index.names.set(name, named ? { id: named.id, count: named.count + 1 } : { id, count: 1 });
  }

  function keyIn(record, index) {
    const number = text(record.personId).trim();
    if (number) {
      const key = `id:${number}`;
      if (!index || index.ids.has(key)) return key;
      // " l123" and "L123" are one recipient: an existing member of that number keeps its key.
      return index.numbers.get(numberKey(number)) || key;
    }
    const named = index && index.names.get(text(record.person));
    if (named && named.count === 1) return named.id;
    return `name:${text(record.person).trim()}`;
  }

  /**
   * The member key of a record that names a recipient (`person`, `personId`).
   * @param {object} record
   * @param {Member[]} [members]
   * @returns {string}
   */
  function keyFor(record, members = []) {
    return keyIn(record || {}, list(members).length ? keyIndex(members) : null);
  }

  /** "phone:" and the worker telephone, else "name:" and the worker name. */
  function workerKey(row) {
    const phone = text(row && row.workerPhone).trim();
    return phone ? `phone:${phone}` : `name:${text(row && row.worker)}`;
  }

  /** Same care worker: equal telephone digits when both have one, else equal names without spaces. */
  function sameProvider(a, b) {
    const phoneA = text(a && a.workerPhone).trim();
    const phoneB = text(b && b.workerPhone).trim();
    // Equal texts need no normalising: the common case, a row against its own worker.
    if (phoneA && phoneB) return phoneA === phoneB || equalWithout(phoneA, phoneB, notDigit);
    const nameA = text(a && a.worker);
    const nameB = text(b && b.worker);
    return nameA === nameB || equalWithout(nameA, nameB, isSpace);
  }

  const notDigit = (code) => code < 48 || code > 57;
  // The white space of a pattern's \s.
  const isSpace = (code) => code === 32 || (code >= 9 && code <= 13) || code === 0xa0 || code === 0x1680
    || (code >= 0x2000 && code <= 0x200a) || code === 0x2028 || code === 0x2029 || code === 0x202f
    || code === 0x205f || code === 0x3000 || code === 0xfeff;

  // Equal texts once the characters that `skip` holds are left out of both, compared in
  // place: the visit view compares workers of different names thousands of times, and a
  // normalised copy of each would be garbage at once.
  function equalWithout(a, b, skip) {
    let i = 0;
    let j = 0;
    for (;;) {
      while (i < a.length && skip(a.charCodeAt(i))) i += 1;
      while (j < b.length && skip(b.charCodeAt(j))) j += 1;
      if (i === a.length || j === b.length) return i === a.length && j === b.length;
      if (a.charCodeAt(i) !== b.charCodeAt(j)) return false;
      i += 1;
      j += 1;
    }
  }

  /** A built-in sample row: id of a date and one letter a-d, and a "○" in the name. */
  function isDemo(row) {
    return /^\d{4}-\d{2}-\d{2}[abcd]$/.test(text(row && row.id)) && text(row && row.person).includes('○');
  }

  // ---- records and retention ---------------------------------------------------------

  /** A new active member for a record that names a recipient. */
  function newMember(record, date) {
    const personId = text(record.personId).trim();
    return {
      id: keyFor(record),
      name: text(record.person).trim(),
      personId,
      status: 'active',
      contractStart: '',
      contractEnd: '',
      guardianName: '',
      guardianPhone: '',
      address: '',
      note: '',
      createdAt: date,
      lastInputDate: date,
    };
  }

  /**
   * A member for every recipient of the rows who has none; existing members get their
   * schedule baselines protected and their assigned worker refreshed for `date`.
   */
  function syncMembers(members, rows, date) {
    const result = list(members).map((member) => refreshAssignedWorker(protectScheduleBaselines({ ...member }), date));
    const index = keyIndex(result);
    for (const row of list(rows)) {
      if (!row || isDemo(row) || row.usage === '미사용') continue;
      if (!text(row.personId).trim() && !text(row.person).trim()) continue;
      const key = keyIn(row, index);
      if (index.ids.has(key)) continue;
      const member = { ...newMember(row, date), id: key };
      result.push(member);
      indexMember(index, member);
    }
    return result;
  }

  /**
   * Registers a recipient by hand. Throws the Korean message for a missing name or number,
   * or for a number that a member already has (compared without spaces, in upper case).
   * @returns {{members: Member[], member: Member}}
   */
  function register(members, { name, personId }, date) {
    const cleanName = text(name).trim();
    const number = text(personId).trim();
    if (!cleanName) throw new Error(MSG_NAME);
    if (!number) throw new Error(MSG_NUMBER);
    if (numberTaken(members, number)) throw new Error(MSG_TAKEN);
    const member = newMember({ person: cleanName, personId: number }, date);
    return { members: [...list(members), member], member };
  }

  /** True when a member's id or recognition number already holds `number`. */
  function numberTaken(members, number) {
    const wanted = numberKey(number);
    return Boolean(wanted) && list(members).some((member) => {
      const id = text(member.id);
      return numberKey(member.personId) === wanted || (id.startsWith('id:') && numberKey(id.slice(3)) === wanted);
    });
  }

  /** False only when the row's member exists and is archived. */
  function activeRecord(row, members) {
    const key = keyFor(row, members);
    const member = list(members).find((item) => item.id === key);
    return !(member && member.status === 'archived');
  }

  // A test of the contract periods of a member, built once per resolution.
  function periodTest(member) {
    const periods = [{ start: text(member.contractStart), end: text(member.contractEnd) }];
    const closed = (start, end) => dateValid(start) && dateValid(end) && start <= end;
    list(member.contractPeriodHistory).forEach((entry) => {
      if (closed(entry.start, entry.end)) periods.push({ start: entry.start, end: entry.end });
    });
    list(member.careProvisionPlans).forEach((plan) => {
      if (plan && closed(plan.contractStart, plan.contractEnd)) periods.push({ start: plan.contractStart, end: plan.contractEnd });
    });
    return (date) => {
      // A loop, not `some` with a closure: resolution asks this of every day of every member.
      for (const { start, end } of periods) if ((!start || start <= date) && (!end || date <= end)) return true;
      return false;
    };
  }

  /** True when `date` lies in the current, an earlier or a provision plan's contract period. */
  function contractAllows(member, date) {
    return periodTest(member || {})(date);
  }

  /** `contractAllows` of one member as a function of the date, for callers that test many days. */
  function contractTest(member) {
    return periodTest(member || {});
  }

  /** Non-archived members one month after their last input, unless postponed past `date`. */
  function dueMembers(members, date) {
    return list(members).filter((member) => member.status !== 'archived'
      && dateValid(member.lastInputDate) && addMonth(member.lastInputDate) <= date
      && (!member.remindAfter || member.remindAfter <= date));
  }

  /** The member with `date` as its last input; a postponed check is cancelled. */
  function touch(member, date) {
    const touched = { ...member, lastInputDate: date };
    delete touched.remindAfter;
    return touched;
  }

  /**
   * Applies one retention action per member id ("delete", "archive", "restore", "later").
   * Deleting also removes the member's attendance and history rows.
   */
  function applyActions(members, rows, history, actions, date) {
    const wanted = object(actions);
    const action = (member) => (WATCH_ACTIONS.has(wanted[member.id]) ? wanted[member.id] : '');
    const deleted = new Set(list(members).filter((member) => action(member) === 'delete').map((member) => member.id));
    const index = keyIndex(members);
    const keep = (row) => !deleted.has(keyIn(row || {}, index));
    const result = [];
    for (const member of list(members)) {
      const kind = action(member);
      if (kind === 'delete') continue;
      if (kind === 'archive') result.push({ ...member, status: 'archived', archivedAt: date });
      else if (kind === 'restore') {
        const restored = touch({ ...member, status: 'active' }, date);
        delete restored.archivedAt;
        result.push(restored);
      } else if (kind === 'later') result.push({ ...member, remindAfter: addDays(date, 1) });
      else result.push(member);
    }
    return {
      members: result,
      rows: deleted.size ? list(rows).filter(keep) : list(rows),
      history: deleted.size ? list(history).filter(keep) : list(history),
    };
  }

  // ---- base schedule -----------------------------------------------------------------

  /** The first timetable change of each worker keeps that worker's base scopes from before it. */
  function protectScheduleBaselines(member) {
    const changes = list(member.scheduleChanges);
    const seen = new Set();
    let changed = false;
    const next = changes.map((change) => {
      const key = text(change.workerKey);
      if (seen.has(key)) return change;
      seen.add(key);
      if (Array.isArray(change.beforeScopes)) return change;
      changed = true;
      return { ...change, beforeScopes: copy(list(member.personalSchedules).filter((scope) => scope.workerKey === key)) };
    });
    return changed ? { ...member, scheduleChanges: next } : member;
  }

  /** The base schedule as it was before any timetable change. */
  function baseSchedules(member) {
    let scopes = list(member.personalSchedules);
    const seen = new Set();
    for (const change of list(member.scheduleChanges)) {
      const key = text(change.workerKey);
      if (seen.has(key) || !Array.isArray(change.beforeScopes)) continue;
      seen.add(key);
      scopes = [...scopes.filter((scope) => scope.workerKey !== key), ...change.beforeScopes];
    }
    return scopes;
  }

  // ---- resolution --------------------------------------------------------------------

  // What resolving a member's days needs, computed once per call: every layer's slots
  // indexed by date or weekday, so that a day costs a few lookups instead of scans of
  // every layer's lists (the visit view resolves all recipients on every render).
  function scheduleContext(member) {
    const weekly = core('CareWeeklyContract');
    const base = baseSchedules(member);
    const baseByMonth = new Map();
    base.forEach((scope) => {
      if (!baseByMonth.has(scope.month)) baseByMonth.set(scope.month, []);
      baseByMonth.get(scope.month).push(scope);
    });
    const baseMonths = [...baseByMonth.keys()].filter(monthValid).sort();
    const latestMonth = baseMonths[baseMonths.length - 1] || '';
    // Base slots by date, built per month when a day of it is first asked for; the latest
    // base month's slots by weekday, for later months, built on first use.
    const baseSlotMonths = new Map();
    const baseSlotsOn = (date) => {
      const month = date.slice(0, 7);
      if (!baseSlotMonths.has(month)) {
        baseSlotMonths.set(month, scopeSlots(baseByMonth.get(month) || [], (scope) => text(scope.workerKey), (entry) => list(entry.dates)));
      }
      return baseSlotMonths.get(month).get(date) || NO_SLOTS;
    };
    let continued = null;
    const continuedOn = (day) => {
      if (!continued) {
        continued = scopeSlots(baseByMonth.get(latestMonth) || [], (scope) => text(scope.workerKey), (entry) => list(entry.dates).filter(dateValid).map(weekday));
      }
      return continued.get(day) || NO_SLOTS;
    };
    const changes = sortedChanges(member).map((change) => {
      const key = text(change.workerKey) || workerKey(change);
      return { change, slots: byWeekday(list(change.rules).map((rule) => [rule, slotOf(rule, `change:${change.id}:${rule.id}`, key, change)])) };
    });
    const singlesByDate = new Map();
    list(member.singleScheduleChanges).forEach((change) => {
      if (!dateValid(change.date)) return;
      const key = text(change.workerKey) || workerKey(change);
      const slots = list(change.entries).map((entry, position) => {
        const id = entry.id !== undefined && entry.id !== null && entry.id !== '' ? entry.id : position;
        return slotOf(entry, `single:${change.id}:${id}`, key, change);
      });
      push(singlesByDate, change.date, { change, key, slots });
    });
    const restorations = list(member.scheduleRestorations).map((restoration) => {
      const knownChanges = new Set(list(restoration.knownChangeIds));
      const knownSingles = new Set(list(restoration.knownSingleIds));
      // The restoration ends at the first change it did not know.
      const firstUnknown = changes.find(({ change }) => !knownChanges.has(change.id));
      const unknownSingleDates = new Set(list(member.singleScheduleChanges)
        .filter((change) => !knownSingles.has(change.id)).map((change) => change.date));
      let slots = null;
      const slotsOn = (date) => {
        if (!slots) slots = scopeSlots(list(restoration.scopes), (scope) => text(scope.sourceWorkerKey) || text(scope.workerKey), (entry) => list(entry.dates));
        return slots.get(date) || NO_SLOTS;
      };
      return {
        restoration, start: text(restoration.start), end: text(restoration.end),
        until: firstUnknown ? firstUnknown.change.effectiveFrom : '', unknownSingleDates, slotsOn,
      };
    });
    // The contract of a day is asked for several times; contracts' slots by weekday, once each.
    const contractOn = weekly ? weekly.contractFinder(member) : () => null;
    const appliesOn = weekly ? weekly.appliesFinder(member) : () => false;
    const contractSlots = new Map();
    const ignoreSets = new Map();
    return {
      member, base, baseByMonth, latestMonth, baseSlotsOn, continuedOn, changes, singlesByDate, restorations,
      allows: periodTest(member),
      contractAt: contractOn,
      applies: appliesOn,
      // The ignore lists of a contract as sets: asked for every change on every day.
      ignored: (contract, kind, id) => {
        if (!contract) return false;
        let sets = ignoreSets.get(contract);
        if (!sets) {
          sets = {};
          ignoreSets.set(contract, sets);
        }
        if (!sets[kind]) sets[kind] = new Set(list(contract[kind]));
        return sets[kind].has(id);
      },
      slotsOf: (contract) => {
        if (!contractSlots.has(contract)) {
          contractSlots.set(contract, byWeekday(list(contract.rules).map((rule) => [rule, slotOf(rule, `weekly:${rule.id}`, workerKey(rule), rule)])));
        }
        return contractSlots.get(contract);
      },
    };
  }

  // The slots of stored scopes by day (a date, or a weekday), each entry once per day.
  function scopeSlots(scopes, sourceKeyOf, daysOf) {
    const slots = new Map();
    for (const scope of scopes) {
      for (const entry of list(scope.entries)) {
        const slot = slotOf(entry, entry.id, sourceKeyOf(scope), scope);
        for (const day of new Set(daysOf(entry))) push(slots, day, slot);
      }
    }
    return slots;
  }

  function push(map, key, value) {
    const found = map.get(key);
    if (found) found.push(value);
    else map.set(key, [value]);
  }

  // Rule slots by weekday, in rule order.
  function byWeekday(pairs) {
    const days = [[], [], [], [], [], [], []];
    for (const [rule, slot] of pairs) {
      new Set(list(rule.weekdays).map(Number)).forEach((day) => { if (days[day]) days[day].push(slot); });
    }
    return days;
  }

  /** Records with a valid `effectiveFrom`, by that date (ties in stored order). */
  function byEffectiveFrom(records) {
    return list(records)
      .map((record, order) => ({ record, order }))
      .filter(({ record }) => record && dateValid(record.effectiveFrom))
      .sort((a, b) => (a.record.effectiveFrom < b.record.effectiveFrom ? -1 : a.record.effectiveFrom > b.record.effectiveFrom ? 1 : a.order - b.order))
      .map(({ record }) => record);
  }

  const sortedChanges = (member) => byEffectiveFrom(member.scheduleChanges);

  function restorationEntryIn(context, date) {
    let found = null;
    for (const item of context.restorations) {
      const { restoration, start, end, until, unknownSingleDates } = item;
      if (!(start <= date && date <= end)) continue;
      if (until && until <= date) continue;
      if (unknownSingleDates.has(date)) continue;
      if (context.ignored(context.contractAt(date), 'ignoredRestorationIds', restoration.id)) continue;
      if (restoration.source === 'contract-time-input' && context.applies(date)) continue;
      found = item;
    }
    return found;
  }

  const restorationIn = (context, date) => {
    const found = restorationEntryIn(context, date);
    return found ? found.restoration : null;
  };

  /** The restoration in force at `date`, or null. */
  function scheduleRestorationAt(member, date) {
    return restorationIn(scheduleContext(member), date);
  }

  function slotOf(fields, id, sourceWorkerKey, owner) {
    const named = text(fields.worker) !== '';
    const slot = {
      id: text(id),
      start: text(fields.start),
      end: text(fields.end),
      sourceWorkerKey,
      worker: named ? text(fields.worker) : text(owner.worker),
      workerPhone: named ? text(fields.workerPhone) : text(owner.workerPhone),
      benefit: text(owner.benefit !== undefined ? owner.benefit : fields.benefit),
    };
    if (fields.visit !== undefined && fields.visit !== null && fields.visit !== '') slot.visit = Number(fields.visit);
    const number = named ? fields.workerNumber : owner.workerNumber;
    if (number) slot.workerNumber = text(number);
    const feeName = fields.feeName || owner.feeName;
    if (feeName) slot.feeName = text(feeName);
    slot.ownKey = workerKey(slot);
    slot.groupKey = `${sourceWorkerKey}\u0000${slot.ownKey}`;
    slot.entryKey = `${slot.id}\u0000${slot.start}\u0000${slot.end}\u0000${slot.visit === undefined ? '' : slot.visit}`;
    return slot;
  }

  const NO_SLOTS = [];

  // The planned visits of one day (`day` its weekday, `month` its month) after every layer
  // up to the restorations.
  function daySlots(context, date, day, month) {
    const contract = context.contractAt(date);
    // 1. weekly contract, else the base schedule (continued from its latest month)
    let slots;
    if (contract) slots = context.slotsOf(contract)[day];
    else if (context.baseByMonth.has(month)) slots = context.baseSlotsOn(date);
    else if (!context.member.independentSchedules && context.latestMonth && month > context.latestMonth) slots = context.continuedOn(day);
    else slots = NO_SLOTS;
    // 2. the timetable change in force replaces the slots of every worker
    let change = null;
    for (const candidate of context.changes) {
      if (candidate.change.effectiveFrom > date) break;
      if (!context.ignored(contract, 'ignoredChangeIds', candidate.change.id)) change = candidate;
    }
    if (change) slots = change.slots[day];
    // 3. one-time changes of the day
    const singles = context.singlesByDate.get(date);
    if (singles) {
      const kept = singles.filter((single) => !context.ignored(contract, 'ignoredSingleIds', single.change.id));
      const whole = kept.filter((single) => single.change.wholeMember);
      for (const single of whole.length ? whole.slice(-1) : kept) {
        slots = single.change.wholeMember ? single.slots : [...slots.filter((slot) => slot.sourceWorkerKey !== single.key), ...single.slots];
      }
    }
    // 4. a restoration in force gives back its stored visits of the day
    if (context.restorations.length) {
      const restoration = restorationEntryIn(context, date);
      if (restoration) slots = restoration.slotsOn(date);
    }
    return slots;
  }

  // Resolved scopes of the given months (each month is independent of the others).
  function resolveMonths(member, months, context = scheduleContext(member)) {
    const scopes = [];
    for (const month of months) {
      // A scope per source and own worker, an entry per slot, in order of first visit. The
      // same slot comes back on many days: its entry is found by the slot itself first.
      const resolved = [];
      const groups = new Map();
      const bySlot = new Map();
      const dates = calendar(month);
      const firstDay = weekday(dates[0]);
      for (let index = 0; index < dates.length; index += 1) {
        const date = dates[index];
        if (!context.allows(date)) continue;
        for (const slot of daySlots(context, date, (firstDay + index) % 7, month)) {
          let entry = bySlot.get(slot);
          if (!entry) {
            entry = resolvedEntry(groups, resolved, slot, month);
            bySlot.set(slot, entry);
          }
          if (entry.dates[entry.dates.length - 1] !== date) entry.dates.push(date);
        }
      }
      for (const base of context.baseByMonth.get(month) || []) {
        if (!resolved.some((scope) => scope.workerKey === base.workerKey)) {
          const scope = copyWithout(base, 'entries');
          scope.sourceWorkerKey = text(base.workerKey);
          scope.entries = [];
          resolved.push(scope);
        }
      }
      scopes.push(...resolved);
    }
    let result = scopes;
    const monthly = core('CareMonthly');
    if (monthly) result = monthly.resolve(member, result, months);
    const permanent = core('CarePermanentChange');
    if (permanent) result = permanent.resolve(member, result, months);
    return result;
  }

  // The entry of a slot among a month's resolved scopes (`groups` by the slot's source and
  // own worker, `resolved` in order), made on first use.
  function resolvedEntry(groups, resolved, slot, month) {
    let group = groups.get(slot.groupKey);
    if (!group) {
      const scope = { month, workerKey: slot.ownKey, sourceWorkerKey: slot.sourceWorkerKey, worker: slot.worker, workerPhone: slot.workerPhone, benefit: slot.benefit, entries: [] };
      if (slot.workerNumber) scope.workerNumber = slot.workerNumber;
      group = { scope, byKey: new Map() };
      groups.set(slot.groupKey, group);
      resolved.push(scope);
    }
    let entry = group.byKey.get(slot.entryKey);
    if (!entry) {
      entry = { id: slot.id, start: slot.start, end: slot.end };
      if (slot.visit !== undefined) entry.visit = slot.visit;
      if (slot.feeName) entry.feeName = slot.feeName;
      entry.dates = [];
      group.byKey.set(slot.entryKey, entry);
      group.scope.entries.push(entry);
    }
    return entry;
  }

  /** The months a member's schedule touches, with `extraMonths`, sorted. */
  function touchedMonths(member, extraMonths = []) {
    const months = new Set(list(extraMonths));
    baseSchedules(member).forEach((scope) => months.add(scope.month));
    list(member.scheduleChanges).forEach((change) => months.add(text(change.effectiveFrom).slice(0, 7)));
    list(member.singleScheduleChanges).forEach((change) => months.add(text(change.date).slice(0, 7)));
    Object.keys(object(member.monthlySchedules)).forEach((month) => months.add(month));
    Object.keys(object(member.longtermSchedules)).forEach((month) => months.add(month));
    return [...months].filter(monthValid).sort();
  }

  /**
   * The visits of every touched month (and of `extraMonths`) after every schedule layer.
   * @param {Member} member
   * @param {string[]} [extraMonths]
   * @returns {Scope[]}
   */
  function resolvedScopes(member, extraMonths = []) {
    return resolveMonths(member, touchedMonths(member, extraMonths));
  }

  /** The resolved scopes of one month only: what a view of that month needs. */
  function monthScopes(member, month) {
    return monthValid(month) ? resolveMonths(member, [month]) : [];
  }

  const visitsOn = (scopes, date) => scopes.filter((scope) => list(scope.entries).some((entry) => list(entry.dates).includes(date)));

  function distinctProviders(providers) {
    const result = [];
    providers.forEach((provider) => {
      if (!result.some((known) => sameProvider(known, provider))) result.push(provider);
    });
    return result;
  }

  const providerOf = (fields) => {
    const provider = { worker: text(fields.worker), workerPhone: text(fields.workerPhone) };
    if (fields.workerNumber) provider.workerNumber = text(fields.workerNumber);
    return provider;
  };

  // What the source key and the assignment of a date look up about a member. The visit
  // view passes lookups of its own that compute each of these once for all its rows.
  const memberLookups = (member) => ({
    applies: (date) => {
      const weekly = core('CareWeeklyContract');
      return Boolean(weekly) && weekly.applies(member, date);
    },
    planAt: (date) => {
      const monthly = core('CareMonthly');
      return monthly ? monthly.planAt(member, date) : null;
    },
    singlesOn: (date) => list(member.singleScheduleChanges).filter((change) => change && change.date === date),
    monthScopes: (month) => monthScopes(member, month),
    visitsOn: (date) => visitsOn(monthScopes(member, date.slice(0, 7)), date),
    restorationAt: (date) => scheduleRestorationAt(member, date),
    baseSchedules: () => baseSchedules(member),
    sortedChanges: () => sortedChanges(member),
  });

  /**
   * The source worker key of a record (an attendance row or a planned visit).
   */
  function scheduleSourceKey(member, record, lookups = memberLookups(member)) {
    const planned = record && record.personalPlan;
    if (planned && planned.sourceWorkerKey) return planned.sourceWorkerKey;
    const key = workerKey(record);
    if (lookups.baseSchedules().some((scope) => scope.workerKey === key)) return key;
    const date = text(record.date);
    if (dateValid(date)) {
      const scope = lookups.visitsOn(date).find((item) => item.workerKey === key);
      if (scope && scope.sourceWorkerKey) return scope.sourceWorkerKey;
    }
    return key;
  }

  /**
   * Who serves on `date`: `{effectiveFrom, providers}` or null.
   * @param {Member} member
   * @param {string} date
   * @param {boolean} [includeOnce] whether a whole-member one-time change counts
   */
  function workerAssignmentAt(member, date, includeOnce = true, lookups = memberLookups(member)) {
    if (lookups.applies(date)) {
      const providers = lookups.visitsOn(date).map(providerOf);
      return { effectiveFrom: text(member.contractStart), providers: distinctProviders(providers) };
    }
    const plan = lookups.planAt(date);
    if (plan) {
      const providers = visitsOn(core('CareMonthly').scopesFor(plan), date).map(providerOf);
      return { effectiveFrom: `${date.slice(0, 7)}-01`, providers: distinctProviders(providers) };
    }
    const restoration = lookups.restorationAt(date);
    if (restoration) {
      const providers = visitsOn(list(restoration.scopes), date).map(providerOf);
      return providers.length ? { effectiveFrom: text(restoration.start), providers: distinctProviders(providers) } : null;
    }
    if (includeOnce) {
      let single = null;
      for (const change of lookups.singlesOn(date)) if (change.wholeMember) single = change;
      if (single) {
        const providers = list(single.entries).map((entry) => providerOf(text(entry.worker) ? entry : single));
        return { effectiveFrom: date, providers: distinctProviders(providers) };
      }
    }
    // The latest change with rules up to the date (changes are sorted by that date).
    let change = null;
    for (const item of lookups.sortedChanges()) {
      if (item.effectiveFrom > date) break;
      if (list(item.rules).length) change = item;
    }
    if (!change) return null;
    return lookups.changeAssignment ? lookups.changeAssignment(change) : changeAssignment(change);
  }

  // Who serves by a timetable change: its rules' workers (a rule without one is the change's).
  function changeAssignment(change) {
    const providers = list(change.rules).map((rule) => providerOf(text(rule.worker) ? rule : change));
    return { effectiveFrom: change.effectiveFrom, providers: distinctProviders(providers) };
  }

  const joinNames = (providers) => [...new Set(providers.map((provider) => text(provider.worker).trim()).filter(Boolean))].join(', ');

  /** The names of the workers assigned on `date`, without one-time and monthly plan effects. */
  function assignedWorkerAt(member, date) {
    const monthly = core('CareMonthly');
    const planned = monthly && monthly.planAt(member, date);
    const subject = planned ? { ...member, monthlySchedules: {}, longtermSchedules: {} } : member;
    const assignment = workerAssignmentAt(subject, date, false);
    const names = assignment ? joinNames(assignment.providers) : '';
    return names || text(member.assignedWorkerBaseline) || text(member.assignedWorker);
  }

  const koreanSort = (names) => [...names].sort((a, b) => a.localeCompare(b, 'ko'));

  /** The member with `assignedWorker` brought up to date for `date`. */
  function refreshAssignedWorker(member, date) {
    const weekly = core('CareWeeklyContract');
    // Before the weekly contract core is loaded (the storage migration runs that early) a
    // refresh would be a guess that gets stored; the boot's own sync refreshes afterwards.
    if (!weekly) return member;
    const contract = weekly.contract(member);
    if (contract) {
      const names = koreanSort(new Set(list(contract.rules).map((rule) => text(rule.worker).trim()).filter(Boolean)));
      return names.length ? { ...member, assignedWorker: names.join(', ') } : member;
    }
    if (member.independentSchedules && member.contractAssignment && text(member.contractAssignment.worker)) {
      return { ...member, assignedWorker: text(member.contractAssignment.worker) };
    }
    let next = member;
    if (member.assignedWorkerBaseline === undefined || member.assignedWorkerBaseline === null) {
      const first = sortedChanges(member).find((change) => list(change.rules).length);
      if (first) {
        const other = list(first.rules).some((rule) => text(rule.worker) && text(rule.worker) !== text(first.worker));
        const baseline = other ? text(first.worker) : text(member.assignedWorker) || text(first.worker);
        next = { ...member, assignedWorkerBaseline: baseline };
      }
    }
    if (!dateValid(date)) return next;
    return { ...next, assignedWorker: assignedWorkerAt(next, date) };
  }

  /** Date → names of the non-archived recipients whose schedule changes on that date. */
  function changeMarkers(members) {
    const weekly = core('CareWeeklyContract');
    const monthly = core('CareMonthly');
    const markers = {};
    const mark = (date, name) => {
      if (!dateValid(date)) return;
      if (!markers[date]) markers[date] = [];
      if (!markers[date].includes(name)) markers[date].push(name);
    };
    for (const member of list(members)) {
      if (member.status === 'archived') continue;
      const name = text(member.name);
      const context = scheduleContext(member);
      for (const { change } of context.changes) {
        const date = change.effectiveFrom;
        if (weekly && weekly.ignores(member, change.id, 'ignoredChangeIds', date)) continue;
        if (monthly && monthly.planAt(member, date)) continue;
        if (restorationIn(context, date)) continue;
        mark(date, name);
      }
      const plans = { ...object(member.longtermSchedules), ...object(member.monthlySchedules) };
      for (const plan of Object.values(plans)) {
        for (const edit of list(plan && plan.edits)) {
          const restored = new Set(list(edit.restoredDates));
          const days = edit.mode === 'timetable' ? [edit.effectiveFrom] : list(edit.dates);
          days.filter((date) => !restored.has(date)).forEach((date) => mark(date, name));
        }
      }
      list(member.permanentScheduleChanges).forEach((change) => mark(change.effectiveFrom, name));
    }
    return markers;
  }

  // ---- schedule changes --------------------------------------------------------------
  // The operations that add layers to a member's schedule: one-time changes, restorations
  // of an earlier timetable, and the contract editor's draft as base scopes. Each answers a
  // changed copy or throws the Korean message the editor shows; nothing is ever deleted.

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

  /** A random version-4 UUID. */
  function newId() {
    const random = typeof crypto === 'object' && crypto ? crypto : null;
    if (random && typeof random.randomUUID === 'function') return random.randomUUID();
    const bytes = new Uint8Array(16);
    if (random && typeof random.getRandomValues === 'function') random.getRandomValues(bytes);
    else bytes.forEach((_, index) => { bytes[index] = Math.floor(Math.random() * 256); });
    bytes[6] = (bytes[6] & 0x0f) | 0x40;
    bytes[8] = (bytes[8] & 0x3f) | 0x80;
    const hex = [...bytes].map((byte) => byte.toString(16).padStart(2, '0')).join('');
    return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`;
  }

  /** The ISO time stamp of now: the one place these operations read the clock, as a default only. */
  const stampNow = () => new Date().toISOString();

  /** The Seoul calendar date of an ISO time stamp (Seoul keeps no summer time); "" when unreadable. */
  function seoulDate(at) {
    const time = Date.parse(text(at));
    return Number.isNaN(time) ? '' : new Date(time + 9 * 3600 * 1000).toISOString().slice(0, 10);
  }

  /** The member touched with the Seoul date of `at` (unchanged when `at` is unreadable). */
  function touchAt(member, at) {
    const date = seoulDate(at);
    return date ? touch(member, date) : member;
  }

  // Inside the current contract period; an empty bound is open.
  const inPeriod = (member, date) => (!text(member.contractStart) || text(member.contractStart) <= date)
    && (!text(member.contractEnd) || date <= text(member.contractEnd));

  const datesOf = (value) => (value instanceof Set ? [...value] : list(value));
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
   * @param {{dates?: string[], wholeMember?: boolean, at?: string}} [options] `at`: the time stamp of the change
   * @returns {Member}
   */
  function applyScheduleChange(member, record, patterns, mode, effectiveFrom, date, options = {}) {
    if (mode !== 'once') throw new Error(MSG_ONCE_MODE);
    const at = text(options.at) || stampNow();
    const monthly = core('CareMonthly');
    if (monthly && dateValid(effectiveFrom) && monthly.planAt(member, effectiveFrom)) {
      return touch(monthly.applyChange(member, record, patterns, mode, effectiveFrom, { ...options, at }), date);
    }
    const protectedMember = protectScheduleBaselines(member);
    if (!dateValid(effectiveFrom)) throw new Error(MSG_ONCE_DATE);
    if (!inPeriod(protectedMember, effectiveFrom)) throw new Error(MSG_ONCE_PERIOD);
    const source = record || {};
    const key = scheduleSourceKey(protectedMember, source);
    const owner = baseSchedules(protectedMember).find((scope) => scope.workerKey === key)
      || list(protectedMember.scheduleChanges).find((change) => change.workerKey === key) || source;
    const days = datesOf(options.dates).length ? datesOf(options.dates) : [effectiveFrom];
    const added = days.map((day) => {
      if (!dateValid(day) || !inPeriod(protectedMember, day)) throw new Error(MSG_ONCE_DAY);
      const entries = list(patterns).filter((pattern) => datesOf(pattern.dates).includes(day)).map((pattern) => {
        const entry = { id: text(pattern.id), start: text(pattern.start), end: text(pattern.end), visit: visitOf(pattern.visit) };
        if (text(pattern.worker)) Object.assign(entry, { worker: text(pattern.worker), workerPhone: text(pattern.workerPhone) });
        return entry;
      });
      if (!entries.length) throw new Error(`${day}${MSG_ONCE_EMPTY}`);
      return {
        id: newId(), workerKey: key, worker: text(owner.worker), workerPhone: text(owner.workerPhone),
        benefit: text(source.benefit), createdAt: at, date: day, entries, wholeMember: Boolean(options.wholeMember),
      };
    });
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
   * @param {string} at ISO time stamp of the restoration
   * @returns {Member}
   */
  function restoreScheduleRange(member, changeId, start, end, at) {
    if (!dateValid(start) || !dateValid(end) || end < start) throw new Error(MSG_RESTORE_DATES);
    if (!inPeriod(member, start) || !inPeriod(member, end)) throw new Error(MSG_RESTORE_PERIOD);
    if ((Date.parse(`${end}T00:00:00Z`) - Date.parse(`${start}T00:00:00Z`)) / WEEKDAY_MS > RESTORE_MAX_DAYS) throw new Error(MSG_RESTORE_LONG);
    const sorted = sortedChanges(member);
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
    for (let month = start.slice(0, 7); month <= end.slice(0, 7); month = addMonth(`${month}-01`).slice(0, 7)) months.push(month);
    const scopes = resolveMonths(earlierState, months).map((scope) => ({
      ...scope,
      entries: list(scope.entries)
        .map((entry) => ({ ...entry, dates: list(entry.dates).filter((day) => start <= day && day <= end) }))
        .filter((entry) => entry.dates.length),
    }));
    const restoration = {
      id: newId(), start, end, changeId, createdAt: text(at),
      knownChangeIds: list(member.scheduleChanges).map((change) => change.id),
      knownSingleIds: list(member.singleScheduleChanges).map((change) => change.id),
      scopes,
    };
    return touchAt({ ...member, scheduleRestorations: [...list(member.scheduleRestorations), restoration] }, at);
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
    patterns.forEach((pattern) => datesOf(pattern.dates).forEach((day) => months.add(text(day).slice(0, 7))));
    const ownerOf = (pattern) => (text(pattern.worker) ? pattern : record);
    const workers = new Map([[workerKey(record), record]]);
    patterns.forEach((pattern) => { if (!workers.has(workerKey(ownerOf(pattern)))) workers.set(workerKey(ownerOf(pattern)), ownerOf(pattern)); });
    const scopes = [];
    for (const month of [...months].filter(monthValid).sort()) {
      for (const [key, who] of workers) {
        const entries = patterns.filter((pattern) => workerKey(ownerOf(pattern)) === key).map((pattern) => ({
          id: text(pattern.id), start: text(pattern.start), end: text(pattern.end), visit: visitOf(pattern.visit),
          dates: datesOf(pattern.dates).filter((day) => text(day).slice(0, 7) === month).sort(),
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

  // ---- visit view: stored attendance rows against each recipient's resolved schedule ----
  // Rebuilt from scratch on every render of the calendar, so whatever a member needs is
  // computed once per call (`viewState`), never once per row, and the few dozen dates,
  // times and workers that a month's rows repeat are read once per call (`rowTexts`).

  const DIRECT_INPUT_WORDS = ['직접입력', '수기입력', '수동입력'];
  const WITHDRAWN = '미사용';

  /** True when the row carries any of its four tag fields. */
  function hasTag(row) {
    if (!row) return false;
    // Spelled out: the view and the rules ask this several times of every row.
    return filled(row.actualStart) || filled(row.actualEnd) || filled(row.actualStartAt) || filled(row.actualEndAt);
  }

  // A value whose text is not empty.
  const filled = (value) => (typeof value === 'string' ? value !== '' : value !== undefined && value !== null && String(value) !== '');

  /** True when the national system reports the visit as entered by hand. */
  function directInput(row) {
    const kind = text(row && row.transmission);
    // Every such word ends in "력": most rows ("RFID") are answered without a copy.
    if (!kind.includes('력')) return false;
    const squeezed = kind.replace(/\s+/g, '');
    return DIRECT_INPUT_WORDS.some((word) => squeezed.includes(word));
  }

  const pad = (value) => (value < 10 ? `0${value}` : String(value));

  // `answer` with its answers kept for as long as the function lives (one view); an answer
  // is never undefined.
  function memoised(answer) {
    const answers = new Map();
    return (key) => {
      let value = answers.get(key);
      if (value === undefined) {
        value = answer(key);
        answers.set(key, value);
      }
      return value;
    };
  }

  // Readings of the texts of rows, each text read once per view: the rows of a month repeat
  // a few dozen dates and times and a handful of workers thousands of times.
  function rowTexts() {
    const phoneKeys = memoised((phone) => `phone:${phone}`);
    const nameKeys = memoised((name) => `name:${name}`);
    let serial = 0;
    return {
      seconds: memoised(seconds),
      // One record of each date text the view meets, shared by all members; `serial`
      // numbers them in order of appearance and indexes each member's records of a day.
      date: memoised((date) => ({ date, valid: dateValid(date), month: date.slice(0, 7), serial: serial++ })),
      // `workerKey`, the same text object for the same worker (its hash computed once).
      workerKey: (row) => {
        const phone = text(row && row.workerPhone).trim();
        return phone ? phoneKeys(phone) : nameKeys(text(row && row.worker));
      },
    };
  }
  // The visits of a day without any (shared by all members: nothing is ever kept on it).
  const NO_DAY = { scopes: [], workers: [], sources: [], key: '', assignment: undefined };

  // A copy of a row with every field that the view may give it, each first with the stored
  // row's value (mostly none, so it reads undefined); the view then sets those that apply in
  // place. All rows of one stored layout thus share one shape: with only the fields that
  // applied, a month's rows took V8 through dozens of shapes and every later access of a
  // field through a slow generic path. Fields added to a copy made by spreading cost V8 a
  // new hidden class each; copies from a constructor share one chain of them, and V8 sizes
  // them for the fields the constructor names. The prototype is Object's own, so the copies
  // are plain records like any other.
  function ViewRow(row) {
    Object.assign(this, row);
    this.uncontractedProviderTag = row.uncontractedProviderTag;
    this.rfidProviderMismatch = row.rfidProviderMismatch;
    this.rfidExpectedWorker = row.rfidExpectedWorker;
    this.personalPlan = row.personalPlan;
    this.review = row.review;
    this.personalUnexpected = row.personalUnexpected;
    this.singleScheduleAccepted = row.singleScheduleAccepted;
    this.historicalScheduleAccepted = row.historicalScheduleAccepted;
    this.historicalScheduleRecord = row.historicalScheduleRecord;
    this.scheduleChangeMarker = row.scheduleChangeMarker;
    this.scheduleLatestChange = row.scheduleLatestChange;
    this.scheduleRestored = row.scheduleRestored;
    this.permanentScheduleChangeId = row.permanentScheduleChangeId;
    this.monthlyPlanMonth = row.monthlyPlanMonth;
    this.monthlyPlanFile = row.monthlyPlanFile;
    this.registeredCareGrade = row.registeredCareGrade;
    this.expectedProviders = row.expectedProviders;
    this.currentContract = row.currentContract;
    this.expectedProvider = row.expectedProvider;
  }
  ViewRow.prototype = Object.prototype;

  // "YYYY-MM-DDTHH:MM:SS" of a date and the seconds of a time, or "" without either.
  function stampAt(date, total) {
    if (total === null || !dateValid(date)) return '';
    return `${date}T${pad(Math.floor(total / 3600))}:${pad(Math.floor(total / 60) % 60)}:${pad(total % 60)}`;
  }

  // "YYYY-MM-DDTHH:MM:SS" of a date and a time, or "" without either.
  const stampOf = (date, time) => stampAt(date, seconds(time));

  // A visit that ends before it starts ends on the next day: its end timestamp must say so,
  // or its length and its end deviation come out a day off. `from` and `to` are seconds.
  function endStampAt(date, from, to) {
    return stampAt(from !== null && to !== null && to < from && dateValid(date) ? addDays(date, 1) : date, to);
  }

  const endStampOf = (date, start, end) => endStampAt(date, seconds(start), seconds(end));

  /**
   * The times a visit is measured against: its own contract, or with a planned visit the
   * plan's start and end on the row's date.
   * @param {object} row a view row
   */
  function referenceRecord(row) {
    const plan = row && row.personalPlan;
    if (!plan) return row || {};
    const date = text(row.date);
    return { ...row, start: text(plan.start), end: text(plan.end), startAt: stampOf(date, plan.start), endAt: endStampOf(date, plan.start, plan.end) };
  }

  /**
   * The contracted and tagged times of `referenceRecord` alone, as one small record: what
   * the rules measure, without copying the whole row for every visit of every render.
   */
  function referenceTimes(row) {
    const record = row || {};
    const plan = record.personalPlan;
    const date = text(record.date);
    // The plan's times are read once for both stamps: the rules ask this of every visit.
    const from = plan ? seconds(plan.start) : null;
    const to = plan ? seconds(plan.end) : null;
    return {
      date,
      start: text(plan ? plan.start : record.start), end: text(plan ? plan.end : record.end),
      startAt: plan ? stampAt(date, from) : text(record.startAt),
      endAt: plan ? endStampAt(date, from, to) : text(record.endAt),
      actualStart: text(record.actualStart), actualEnd: text(record.actualEnd),
      actualStartAt: text(record.actualStartAt), actualEndAt: text(record.actualEndAt),
    };
  }

  /** True when a one-time change makes the visit count as normal. */
  function temporalAccepted(row) {
    return Boolean(row && row.singleScheduleAccepted);
  }

  /**
   * Text that changes whenever anything that a review judged changes; a stored review
   * counts only while its signature equals the row's.
   */
  function comparisonSignature(row) {
    const record = row || {};
    const reference = referenceRecord(record);
    const parts = [
      text(record.date), text(reference.start), text(reference.end), text(record.start), text(record.end),
      text(record.actualStartAt) || text(record.actualStart), text(record.actualEndAt) || text(record.actualEnd),
      Boolean(record.personalUnexpected),
    ];
    const current = record.currentContract;
    if (current && (seconds(current.start) !== seconds(record.start) || seconds(current.end) !== seconds(record.end))) {
      parts.push(text(current.start), text(current.end));
    }
    if (directInput(record)) parts.push('direct-input');
    if (record.rfidProviderMismatch) parts.push('provider', text(record.rfidExpectedWorker));
    if (record.expectedProvider) parts.push('expected-provider', text(record.expectedProvider.worker));
    return JSON.stringify(parts);
  }

  /** The member of a record as a function, for callers that look up many records. */
  function memberFinder(members) {
    const index = keyIndex(members);
    const byId = new Map();
    list(members).forEach((member) => { if (!byId.has(text(member.id))) byId.set(text(member.id), member); });
    return (record) => byId.get(keyIn(record || {}, index)) || null;
  }

  const changeSource = (change) => text(change.workerKey) || workerKey(change);

  // What the filters and annotations of one member need, built on first use; questions of
  // a date are answered once per date, on the member's record of that date (`state.day`).
  function viewState(member, texts = rowTexts()) {
    const weekly = core('CareWeeklyContract');
    const monthly = core('CareMonthly');
    const appliesOn = weekly ? weekly.appliesFinder(member) : () => false;
    const state = { member, texts, allows: memoised(periodTest(member)) };
    let isConfigured;
    state.configured = () => (isConfigured === undefined ? (isConfigured = configured(member)) : isConfigured);
    let context = null;
    state.context = () => context || (context = scheduleContext(member));
    let permanents = null;
    state.permanents = () => permanents || (permanents = byEffectiveFrom(member.permanentScheduleChanges));
    let changesBySource = null;
    state.changesBySource = () => {
      if (!changesBySource) {
        const bySource = new Map();
        state.lookups.sortedChanges().forEach((change) => push(bySource, changeSource(change), change));
        changesBySource = bySource;
      }
      return changesBySource;
    };
    // A source's changes that a contract (or none) does not ignore, once per contract.
    const unignored = new Map();
    state.sourceChanges = (contract, source) => {
      let bySource = unignored.get(contract);
      if (!bySource) unignored.set(contract, (bySource = new Map()));
      let changes = bySource.get(source);
      if (!changes) {
        const context = state.context();
        changes = (state.changesBySource().get(source) || NO_SLOTS).filter((change) => !context.ignored(contract, 'ignoredChangeIds', change.id));
        bySource.set(source, changes);
      }
      return changes;
    };
    // One-time changes by their date as stored (valid or not: a row of the same text meets them).
    let singles = null;
    state.singlesOn = (date) => {
      if (!singles) {
        singles = new Map();
        list(member.singleScheduleChanges).forEach((change) => { if (change) push(singles, change.date, change); });
      }
      return singles.get(date) || NO_SLOTS;
    };
    const scopes = new Map();
    // Resolved scopes by month; months not asked for before are resolved together.
    state.resolved = (months) => {
      const missing = months.filter((month) => !scopes.has(month));
      missing.forEach((month) => scopes.set(month, []));
      if (missing.length) resolveMonths(member, missing, state.context()).forEach((scope) => { if (scopes.has(scope.month)) scopes.get(scope.month).push(scope); });
      const result = [];
      months.forEach((month) => result.push(...scopes.get(month)));
      return result;
    };
    state.monthScopes = (month) => {
      if (!monthValid(month)) return [];
      if (!scopes.has(month)) state.resolved([month]);
      return scopes.get(month);
    };
    // The month's resolved scopes by date, built once per month for all rows and days: the
    // scopes that visit the date, in order, and the source of the first scope of each worker.
    const dayIndexes = new Map();
    const monthIndex = (month) => {
      let index = dayIndexes.get(month);
      if (!index) {
        index = new Map();
        state.monthScopes(month).forEach((scope, position) => {
          for (const entry of list(scope.entries)) {
            for (const day of list(entry.dates)) {
              let found = index.get(day);
              if (!found) index.set(day, (found = { scopes: [], workers: [], sources: [], key: '', assignment: undefined }));
              if (found.scopes[found.scopes.length - 1] === scope) continue;
              found.scopes.push(scope);
              found.key += `${position},`;
              // A day has a few workers: two short lists, not a map per day.
              const key = String(scope.workerKey);
              if (!found.workers.includes(key)) {
                found.workers.push(key);
                found.sources.push(text(scope.sourceWorkerKey));
              }
            }
          }
        });
        // Days of the same visits share one record, and what is derived from them.
        const shared = new Map();
        for (const [day, found] of index) {
          const known = shared.get(found.key);
          if (known) index.set(day, known);
          else shared.set(found.key, found);
        }
        dayIndexes.set(month, index);
      }
      return index;
    };
    // The member's assigned workers as providers, once.
    let assigned = null;
    state.assignedProviders = () => assigned || (assigned = workerNames(member.assignedWorker).map((worker) => ({ worker })));
    // The workers of a month's visits, once per month.
    const monthProviders = new Map();
    state.monthProviders = (month) => {
      let providers = monthProviders.get(month);
      if (!providers) {
        providers = distinctProviders(state.monthScopes(month).filter((scope) => list(scope.entries).length).map(providerOf));
        monthProviders.set(month, providers);
      }
      return providers;
    };
    // One record per date for the row filter, the schedule marks and the expected workers
    // alike: the day's monthly plan, whether a weekly contract applies, whether either keeps
    // every row of the day, the day's visits, its worker assignment, its marks (by source
    // worker where they depend on it) and its expected workers, each found on first use
    // (every reader asks on most dates of every member). Records are kept by the serial
    // number of the view's date record, not by the date's text: an array index instead of
    // the several text lookups that a row made of every question.
    const days = [];
    state.dayOf = (info) => {
      let day = days[info.serial];
      if (day === undefined) {
        const plan = (monthly && monthly.planAt(member, info.date)) || null;
        const applies = Boolean(appliesOn(info.date));
        day = {
          info, plan, applies, keepsAll: applies || Boolean(plan),
          visits: null, assignment: undefined, marks: undefined, sourceMarks: null, expected: undefined,
        };
        days[info.serial] = day;
      }
      return day;
    };
    state.day = (date) => state.dayOf(texts.date(text(date)));
    state.onDay = (day) => {
      if (day.visits === null) day.visits = (day.info.valid && monthIndex(day.info.month).get(day.info.date)) || NO_DAY;
      return day.visits;
    };
    // `scheduleSourceKey` of rows without plan: the base schedule's worker keys, else the
    // source of the first scope of the row's worker on its date.
    let baseKeys = null;
    state.sourceKey = (row, day, key = texts.workerKey(row)) => {
      if (!baseKeys) baseKeys = new Set(state.lookups.baseSchedules().map((scope) => scope.workerKey));
      if (baseKeys.has(key) || !day.info.valid) return key;
      const visits = state.onDay(day);
      const at = visits.workers.indexOf(key);
      return (at >= 0 && visits.sources[at]) || key;
    };
    let base = null;
    let sorted = null;
    state.lookups = {
      applies: (date) => state.day(date).applies,
      planAt: (date) => state.day(date).plan,
      singlesOn: state.singlesOn,
      monthScopes: state.monthScopes,
      visitsOn: (date) => state.onDay(state.day(date)).scopes,
      restorationAt: (date) => restorationIn(state.context(), date),
      baseSchedules: () => base || (base = baseSchedules(member)),
      sortedChanges: () => sorted || (sorted = sortedChanges(member)),
      // A change's assignment, the same (read-only) for every day it decides.
      changeAssignment: memoised(changeAssignment),
    };
    state.assignmentOf = (day) => {
      // `workerAssignmentAt` answers null or a record, never undefined. Where a weekly
      // contract applies, the assignment is the workers of the day's visits: the days of the
      // same visits share it (read-only).
      if (day.assignment === undefined) {
        const visits = day.applies ? state.onDay(day) : NO_DAY;
        if (visits === NO_DAY) day.assignment = workerAssignmentAt(member, day.info.date, true, state.lookups);
        else {
          if (visits.assignment === undefined) visits.assignment = workerAssignmentAt(member, day.info.date, true, state.lookups);
          day.assignment = visits.assignment;
        }
      }
      return day.assignment;
    };
    return state;
  }

  /**
   * A row stays in view when the day has no worker assignment or the row's worker is one
   * of its providers; a weekly contract or a monthly plan of the day keeps every row.
   */
  function assignmentAllows(member, row, state = null) {
    if (!member) return true;
    const own = state || viewState(member);
    return dayAllows(own.day(row && row.date), row, own);
  }

  function dayAllows(day, row, own) {
    if (day.keepsAll) return true;
    const assignment = own.assignmentOf(day);
    if (!assignment) return true;
    // A loop, not `some` with a closure: asked of every stored row of the view.
    for (const provider of list(assignment.providers)) if (sameProvider(provider, row)) return true;
    return false;
  }

  // Every item names a worker other than the row's (an item without a worker is its owner's).
  function allOthers(items, owner, row) {
    for (const item of items) if (sameProvider(text(item.worker) ? item : owner, row)) return false;
    return items.length > 0;
  }

  // The change or one of its rules names the row's worker.
  function namesWorker(change, row) {
    if (sameProvider(change, row)) return true;
    for (const rule of list(change.rules)) if (text(rule.worker) && sameProvider(rule, row)) return true;
    return false;
  }

  /**
   * True for an untagged contracted visit that a later change handed to another worker:
   * such a visit disappears from the view.
   */
  function retiredEmptyContract(row, member, state = null) {
    if (!member || !row || hasTag(row)) return false;
    const date = text(row.date);
    const own = state || viewState(member);
    const singles = own.singlesOn(date);
    for (const change of singles) if (sameProvider(change, row) && allOthers(list(change.entries), change, row)) return true;
    for (const [source, changes] of own.changesBySource()) {
      // The changes in force by the date (sorted by it), and whether any names the row's worker.
      let latest = null;
      let named = false;
      for (const change of changes) {
        if (change.effectiveFrom > date) break;
        latest = change;
        if (!named) named = namesWorker(change, row);
      }
      if (!named) continue;
      let single = null;
      for (const change of singles) if (changeSource(change) === source) single = change;
      if (single ? allOthers(list(single.entries), single, row) : allOthers(list(latest.rules), latest, row)) return true;
    }
    return false;
  }

  /**
   * The row with the marks of the schedule layer that decides its day: a permanent change,
   * a monthly plan, a restoration, or the timetable and one-time changes of its source.
   */
  function annotateChanges(row, member, state = null) {
    if (!row || !member) return row;
    const own = state || viewState(member);
    const marks = scheduleMarks(row, own, own.day(row.date), row.personalPlan);
    return marks ? { ...row, ...marks } : row;
  }

  // The schedule marks of a row on its `day` (with `plan` its planned visit, `key` its
  // worker key where known), or null when the day carries none. They depend on the date
  // and the row's source worker only, so a member's rows share them (read-only), kept on
  // the day's record.
  function scheduleMarks(row, own, day, plan, key) {
    if (day.marks === undefined) day.marks = day.info.valid ? dayMarks(day, own) : null;
    if (day.marks !== SOURCE_MARKS) return day.marks;
    const source = (plan && text(plan.sourceWorkerKey)) || own.sourceKey(row, day, key);
    if (!day.sourceMarks) day.sourceMarks = new Map();
    let marks = day.sourceMarks.get(source);
    if (marks === undefined) {
      marks = sourceMarks(day, source, own);
      day.sourceMarks.set(source, marks);
    }
    return marks;
  }

  // Marks given by the layer that decides the whole day, null for none, or SOURCE_MARKS
  // when they depend on the row's source worker.
  const SOURCE_MARKS = {};
  function dayMarks(day, own) {
    const { date } = day.info;
    const permanents = own.permanents();
    for (let i = permanents.length - 1; i >= 0; i -= 1) {
      const permanent = permanents[i];
      if (permanent.effectiveFrom > date) continue;
      return {
        singleScheduleAccepted: false, historicalScheduleAccepted: false, historicalScheduleRecord: false,
        scheduleChangeMarker: permanent.effectiveFrom === date, scheduleLatestChange: permanent.effectiveFrom,
        permanentScheduleChangeId: text(permanent.id),
      };
    }
    // The plan's marks depend on the date alone.
    if (day.plan) return core('CareMonthly').planMarks(date, day.plan);
    const context = own.context();
    if (context.restorations.length && restorationIn(context, date)) {
      return { singleScheduleAccepted: false, historicalScheduleAccepted: false, historicalScheduleRecord: false, scheduleChangeMarker: false, scheduleRestored: true };
    }
    const singlesToday = context.singlesByDate.get(date) || NO_SLOTS;
    return !list(own.member.scheduleChanges).length && !singlesToday.length ? null : SOURCE_MARKS;
  }

  // Marks of the timetable and one-time changes of one source worker on a day.
  function sourceMarks(day, source, own) {
    const { date } = day.info;
    const context = own.context();
    // As the weekly contract's own test: its ignore lists count only where it applies.
    const contract = day.applies ? context.contractAt(date) : null;
    const changes = own.sourceChanges(contract, source);
    let single = false;
    for (const { change, key } of context.singlesByDate.get(date) || NO_SLOTS) {
      if (key === source && !context.ignored(contract, 'ignoredSingleIds', change.id)) single = true;
    }
    if (!changes.length && !single) return null;
    const latest = changes.length ? changes[changes.length - 1].effectiveFrom : '';
    let marker = false;
    for (const change of changes) if (change.effectiveFrom === date) marker = true;
    return {
      singleScheduleAccepted: single, historicalScheduleAccepted: false,
      historicalScheduleRecord: Boolean(latest) && date < latest,
      scheduleChangeMarker: marker,
      scheduleLatestChange: latest,
    };
  }

  /** The names of a worker field that may hold several ("김하나, 이두리"). */
  function workerNames(value) {
    return text(value).split(/[,，]/).map((name) => name.trim()).filter(Boolean);
  }

  /**
   * The workers that a tag of an unplanned worker is compared with: the day's assignment,
   * else the workers of the month's visits, else the assigned worker (not in a month that a
   * monthly plan decides).
   */
  function expectedProviders(member, date, state = null) {
    const own = state || viewState(member);
    return expectedOf(own.day(date), own).map((provider) => ({ ...provider }));
  }

  // The expected workers of a day, shared (read-only) by its rows.
  function expectedOf(day, own) {
    if (day.expected !== undefined) return day.expected;
    let providers = [];
    if (day.info.valid) {
      const assignment = own.assignmentOf(day);
      providers = assignment ? list(assignment.providers) : own.monthProviders(day.info.month);
    }
    if (!providers.length && !day.plan) providers = own.assignedProviders();
    day.expected = providers;
    return providers;
  }

  // Configured: the recipient has a schedule of its own that visits are compared with.
  function configured(member) {
    const weekly = core('CareWeeklyContract');
    return list(member.personalSchedules).length > 0 || list(member.scheduleChanges).length > 0
      || Object.keys(object(member.monthlySchedules)).length > 0 || Object.keys(object(member.longtermSchedules)).length > 0
      || Boolean(weekly ? weekly.contract(member) : member.weeklyContract);
  }

  // Adds a planned visit to its group. Of two visits of one slot from different sources,
  // the one handed over by another source wins over the group's own. The visits' times
  // in seconds (`times`) are kept beside them: rows are compared with them many times.
  function addPlanned(group, visit, times) {
    // The slot's other visits are among the day's few, found without a key per visit.
    const rival = (group.byDate.get(visit.date) || NO_SLOTS).find((index) => group.times[index].start === times.start
      && group.times[index].end === times.end && group.visits[index].sourceWorkerKey !== visit.sourceWorkerKey);
    if (rival !== undefined) {
      if (visit.sourceWorkerKey !== group.workerKey) group.visits[rival] = visit;
      return;
    }
    push(group.byDate, visit.date, group.visits.length);
    group.visits.push(visit);
    group.times.push(times);
  }

  // The planned visit `at` of a group has the contracted times of the row `item`.
  const timesMatch = (group, at, item) => item.start !== null && item.end !== null
    && group.times[at].start === item.start && group.times[at].end === item.end;

  const NO_MARKS = {};

  // Sets the fields that the view gives a row of a member (see ViewRow) where they apply.
  // `moved` is the worker whose visit a tag took, or null; `plan` the row's planned visit,
  // or null; `marks` its schedule marks.
  function setViewFields(view, row, own, day, moved, plan, review, unexpected, marks, enriched, snapshots) {
    if (moved !== null) {
      view.uncontractedProviderTag = true;
      view.rfidProviderMismatch = true;
      view.rfidExpectedWorker = moved;
    }
    if (plan) view.personalPlan = plan;
    if (review) view.review = review;
    if (unexpected) view.personalUnexpected = true;
    if (marks.singleScheduleAccepted !== undefined) view.singleScheduleAccepted = marks.singleScheduleAccepted;
    if (marks.historicalScheduleAccepted !== undefined) view.historicalScheduleAccepted = marks.historicalScheduleAccepted;
    if (marks.historicalScheduleRecord !== undefined) view.historicalScheduleRecord = marks.historicalScheduleRecord;
    if (marks.scheduleChangeMarker !== undefined) view.scheduleChangeMarker = marks.scheduleChangeMarker;
    if (marks.scheduleLatestChange !== undefined) view.scheduleLatestChange = marks.scheduleLatestChange;
    if (marks.scheduleRestored !== undefined) view.scheduleRestored = marks.scheduleRestored;
    if (marks.permanentScheduleChangeId !== undefined) view.permanentScheduleChangeId = marks.permanentScheduleChangeId;
    if (marks.monthlyPlanMonth !== undefined) view.monthlyPlanMonth = marks.monthlyPlanMonth;
    if (marks.monthlyPlanFile !== undefined) view.monthlyPlanFile = marks.monthlyPlanFile;
    if (!enriched) return;
    // The enriched view: the member's name and grade, the latest contract, the workers a
    // tag of an unplanned worker is compared with, or the assigned worker.
    const { member } = own;
    view.person = text(member.name);
    view.registeredCareGrade = text(member.careGrade);
    const unplanned = Boolean(view.personalUnexpected);
    view.expectedProviders = unplanned ? expectedOf(day, own).map((provider) => ({ ...provider })) : [];
    const stored = snapshots && member.latestContracts && typeof member.latestContracts === 'object' ? member.latestContracts[row.id] : null;
    view.currentContract = stored ? { ...stored } : null;
    if (!view.personalPlan && !unplanned && text(member.assignedWorker)) view.expectedProvider = { worker: text(member.assignedWorker) };
  }

  // The first planned visit of a group on `date` with the contracted times of the row
  // `item`, or -1.
  function exactVisit(group, date, item) {
    for (const at of group.byDate.get(date) || NO_SLOTS) if (timesMatch(group, at, item)) return at;
    return -1;
  }

  // Seconds of the day that a row without contract is matched by: its tagged start.
  function rowStart(row, texts) {
    const tag = texts.seconds(row.actualStart);
    return tag !== null ? tag : texts.seconds(text(row.actualStartAt).slice(11));
  }

  const syntheticId = (member, group, visit) => ['personal', text(member.id), group.workerKey, visit.date, visit.id].join('|');

  // One stored row of a member on its way through the view.
  function Kept(row, state, day, tagged, texts) {
    this.row = row;
    this.state = state;
    this.day = day;
    this.tagged = tagged;
    this.group = null;
    this.plan = null;
    this.moved = null;
    this.start = texts.seconds(row.start);
    this.end = texts.seconds(row.end);
    this.workerKey = texts.workerKey(row);
  }

  // A planned visit of a group's worker on one date.
  function PlannedVisit(id, date, entry, who, scope) {
    this.id = id;
    this.date = date;
    this.start = text(entry.start);
    this.end = text(entry.end);
    this.worker = text(who.worker);
    this.workerPhone = text(who.workerPhone);
    this.benefit = text(scope.benefit);
    this.feeName = text(entry.feeName) || text(scope.feeName);
    this.sourceWorkerKey = text(scope.sourceWorkerKey) || text(scope.workerKey);
  }
  PlannedVisit.prototype = Object.prototype;

  /**
   * The visit view: the stored rows that count, each with its planned visit, plus one row
   * for every planned visit without a stored row, all with their schedule marks.
   * @param {object[]} rawRows attendance rows as stored
   * @param {Member[]} members
   * @param {{months?: string[], view?: boolean, useSnapshots?: boolean}} [options] `months`
   *   whose planned visits must appear; `view` adds the fields of the enriched view (member
   *   name, grade, latest contract unless `useSnapshots` is false, expected workers); `pair`
   *   pairs the view rows of one member (`CareRfid`'s stand-in pairing), member by member
   * @returns {object[]} new rows; stored rows are never changed
   */
  function viewRows(rawRows, members, options = {}) {
    const settings = {
      enriched: Boolean(options && options.view),
      snapshots: !(options && options.useSnapshots === false),
      wanted: list(options && options.months).filter(monthValid),
      texts: rowTexts(),
      pair: options && typeof options.pair === 'function' ? options.pair : null,
    };
    const memberList = list(members);
    const find = memberFinder(memberList);
    // A row names its member by number, else by name: each looked up once per view.
    const byNumber = memoised((personId) => find({ personId }));
    const byName = memoised((person) => find({ person }));
    const memberOf = (row) => {
      const number = text(row.personId).trim();
      return number ? byNumber(number) : byName(text(row.person));
    };
    // The rows that may count, in stored order, and each member's share of them. Each member
    // is then worked through on its own, from its schedule to its view rows: what one member
    // needs is garbage before the next begins, so that the collector, which runs several
    // times during a month's view, copies little more than the finished rows.
    const candidates = [];
    const views = [];
    const rowsOf = new Map();
    for (const row of list(rawRows)) {
      if (!row || row.usage === WITHDRAWN) continue;
      const member = memberOf(row);
      if (member && member.status === 'archived') continue;
      // A row without its member is kept as it is.
      views.push(member ? null : new ViewRow(row));
      if (member) push(rowsOf, member, candidates.length);
      candidates.push(row);
    }
    // Members by id (a repeated id shares its planned visits, as one recipient).
    const byId = new Map();
    for (const member of memberList) {
      if (member && member.status !== 'archived') push(byId, text(member.id), member);
    }
    const planned = [];
    for (const bucket of byId.values()) viewMember(bucket, candidates, views, rowsOf, planned, settings);
    const result = [];
    for (const view of views) if (view) result.push(view);
    for (const view of planned) result.push(view);
    return result;
  }

  // The view rows of the members of one id: its stored rows that count go to their places in
  // `views`, its planned visits without a stored row to the end of `planned`.
  function viewMember(bucket, candidates, views, rowsOf, planned, settings) {
    const { texts, wanted } = settings;
    const states = new Map();
    const stateOf = (member) => {
      let state = states.get(member);
      if (!state) states.set(member, (state = viewState(member, texts)));
      return state;
    };
    // 1. the stored rows that count
    const kept = [];
    const places = [];
    const rowMonths = new Map();
    for (const member of bucket) {
      for (const index of rowsOf.get(member) || NO_SLOTS) {
        const row = candidates[index];
        const state = stateOf(member);
        const day = state.dayOf(texts.date(text(row.date)));
        const tagged = hasTag(row);
        if (!tagged && day.plan) continue;
        if (!dayAllows(day, row, state) || (!tagged && retiredEmptyContract(row, member, state))) continue;
        let months = rowMonths.get(member);
        if (!months) rowMonths.set(member, (months = new Set()));
        months.add(day.info.month);
        kept.push(new Kept(row, state, day, tagged, texts));
        places.push(index);
      }
    }
    // 2-3. planned visits by worker and month: groups in order of creation, and by month,
    // all of the month's and by worker key
    const groups = [];
    const byMonth = new Map();
    for (const member of bucket) {
      const months = [...new Set([...wanted, ...(rowMonths.get(member) || NO_SLOTS)])].filter(monthValid).sort();
      if (!months.length) continue;
      const state = stateOf(member);
      for (const scope of state.resolved(months)) {
        const month = String(scope.month);
        let inMonth = byMonth.get(month);
        if (!inMonth) byMonth.set(month, (inMonth = { all: [], byWorker: new Map() }));
        let group = inMonth.byWorker.get(text(scope.workerKey));
        if (!group) {
          group = { member, workerKey: text(scope.workerKey), worker: text(scope.worker), workerPhone: text(scope.workerPhone), visits: [], times: [], byDate: new Map(), rows: [] };
          inMonth.byWorker.set(group.workerKey, group);
          inMonth.all.push(group);
          groups.push(group);
        }
        const entries = list(scope.entries);
        for (let position = 0; position < entries.length; position += 1) {
          const entry = entries[position];
          const who = text(entry.worker) ? entry : scope;
          const id = entry.id !== undefined && entry.id !== null && entry.id !== '' ? text(entry.id) : String(position);
          // One entry's times for all its dates (read-only beside the visits).
          const times = { start: texts.seconds(text(entry.start)), end: texts.seconds(text(entry.end)) };
          for (const date of list(entry.dates)) {
            if (state.allows(date)) addPlanned(group, new PlannedVisit(id, date, entry, who, scope), times);
          }
        }
      }
    }
    // 5. each row finds its group
    for (const item of kept) findGroup(item, byMonth.get(item.day.info.month) || null);
    // 6. within a group: equal times first, then the closest start of the same day
    const free = groups.map((group) => pairVisits(group, texts));
    // Each row is copied once and gains its fields in place (see ViewRow). A planned visit
    // is made for this view and ends on one row only, so the row takes it as it is.
    const own = [];
    kept.forEach((item) => {
      const { state, day, group, plan, row } = item;
      const { member } = state;
      const view = new ViewRow(row);
      const reviews = plan && !row.review ? member.personalReviews : null;
      const review = reviews ? object(reviews)[syntheticId(member, group, plan)] : null;
      const unexpected = !plan && Boolean(group || state.configured() || member.independentSchedules);
      const marks = scheduleMarks(row, state, day, plan, item.workerKey) || NO_MARKS;
      setViewFields(view, row, state, day, item.moved, plan, review, unexpected, marks, settings.enriched, settings.snapshots);
      own.push(view);
    });
    // 7. planned visits that no stored row took
    groups.forEach((group, at) => {
      const { member } = group;
      const state = stateOf(member);
      const reviews = object(member.personalReviews);
      group.visits.forEach((visit, index) => {
        if (!free[at][index]) return;
        // The visit's times as its group read them for matching.
        const times = group.times[index];
        const id = syntheticId(member, group, visit);
        const row = {
          id, date: visit.date, person: text(member.name), personId: text(member.personId),
          worker: visit.worker, workerPhone: visit.workerPhone, benefit: visit.benefit,
          start: visit.start, end: visit.end, startAt: stampAt(visit.date, times.start), endAt: endStampAt(visit.date, times.start, times.end),
          actualStart: '', actualEnd: '', actualStartAt: '', actualEndAt: '',
          source: 'personal-plan', personalSynthetic: true, personalPlan: visit,
          review: reviews[id] || null,
        };
        if (visit.feeName) row.feeName = visit.feeName;
        const view = new ViewRow(row);
        const day = state.dayOf(texts.date(visit.date));
        const marks = scheduleMarks(row, state, day, visit) || NO_MARKS;
        setViewFields(view, row, state, day, null, visit, null, false, marks, settings.enriched, settings.snapshots);
        own.push(view);
      });
    });
    // The member's stored rows go to their places, its planned visits to the end; with
    // `pair`, a planned row that a stand-in's tag took leaves, and the tag's row changes.
    const pairs = settings.pair ? settings.pair(own) : null;
    own.forEach((view, at) => {
      if (pairs && pairs.consumed.has(at)) {
        if (at < kept.length) views[places[at]] = null;
        return;
      }
      const row = (pairs && pairs.replaced.get(at)) || view;
      if (at < kept.length) views[places[at]] = row;
      else planned.push(row);
    });
  }

  // The group of a kept row among the planned groups of its month (`inMonth`, or null): its
  // worker's, else the only one of the same provider; a tagged row with contracted times that
  // match no visit of that group takes another worker's visit of exactly its times, if only
  // one exists.
  function findGroup(item, inMonth) {
    const { row } = item;
    const candidates = inMonth ? inMonth.all : NO_SLOTS;
    let group = (inMonth && inMonth.byWorker.get(item.workerKey)) || null;
    if (!group) {
      let same = null;
      let count = 0;
      for (const candidate of candidates) {
        if (!sameProvider(candidate, row)) continue;
        same = candidate;
        count += 1;
      }
      if (count === 1) group = same;
    }
    // Only a tagged row with contracted times can match another worker's visit exactly.
    if (item.start !== null && item.end !== null && item.tagged) {
      const { date } = item.day.info;
      if (!group || exactVisit(group, date, item) < 0) {
        let found = null;
        let visit = null;
        let count = 0;
        for (const candidate of candidates) {
          if (candidate === group) continue;
          for (const at of candidate.byDate.get(date) || NO_SLOTS) {
            if (!timesMatch(candidate, at, item)) continue;
            count += 1;
            found = candidate;
            visit = candidate.visits[at];
          }
        }
        if (count === 1) {
          group = found;
          item.moved = visit.worker;
        }
      }
    }
    item.group = group;
    if (group) group.rows.push(item);
  }

  // Gives the rows of a group their planned visits: equal times first, then the closest
  // start of the same day. Answers which visits stay free.
  function pairVisits(group, texts) {
    const free = group.visits.map(() => true);
    const sameDay = (item) => group.byDate.get(item.day.info.date) || NO_SLOTS;
    for (const item of group.rows) {
      for (const at of sameDay(item)) {
        if (!free[at] || !timesMatch(group, at, item)) continue;
        free[at] = false;
        item.plan = group.visits[at];
        break;
      }
    }
    for (const item of group.rows) {
      if (item.plan) continue;
      const start = item.start !== null ? item.start : rowStart(item.row, texts);
      let best = -1;
      let distance = Infinity;
      for (const at of sameDay(item)) {
        if (!free[at]) continue;
        const planned = group.times[at].start;
        const gap = start === null || planned === null ? Infinity : Math.abs(planned - start);
        if (best < 0 || gap < distance) {
          best = at;
          distance = gap;
        }
      }
      if (best >= 0) {
        free[best] = false;
        item.plan = group.visits[best];
      }
    }
    return free;
  }

  return {
    dateValid, addMonth, addDays, seconds, weekday, monthDates, calendar, numberKey,
    keyFor, workerKey, sameProvider, isDemo, copyWithout,
    newMember, syncMembers, register, numberTaken, activeRecord, contractAllows, contractTest, dueMembers, touch, applyActions,
    baseSchedules, protectScheduleBaselines, byEffectiveFrom, resolvedScopes, monthScopes, touchedMonths,
    scheduleSourceKey, scheduleRestorationAt, workerAssignmentAt, assignedWorkerAt, refreshAssignedWorker, changeMarkers,
    // schedule changes
    applyScheduleChange, restoreScheduleRange, serializeDraft, replaceScopes, newId, seoulDate,
    // visit view
    viewRows, assignmentAllows, retiredEmptyContract, annotateChanges, referenceRecord, temporalAccepted, comparisonSignature,
    memberFinder, directInput, hasTag, workerNames, expectedProviders, referenceTimes,
    MESSAGES: { name: MSG_NAME, number: MSG_NUMBER, taken: MSG_TAKEN },
  };
})();
if (typeof module === 'object' && module.exports) module.exports = CareMembers;
