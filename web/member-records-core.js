'use strict';
// Recipients (members): the member record, the key by which rows, documents and imports
// find their member, a care worker's key and identity, the contract periods, and the
// retention cycle of the one-month check.
// Pure: no DOM, no storage, no clock (callers pass `date`, today in Seoul). Records are
// never changed in place; every function answers new records, so a failed save can put
// the old ones back.

/**
 * @typedef {object} Member see the record table of the recipient records
 */
// Uses: CareDates (calendar arithmetic).
const CareMemberRecords = (() => {
  const { text, list, object, squeeze, visible } = CareValues;
  const dates = careUses('CareDates');
  const dateValid = (value) => dates().dateValid(value);

  const WATCH_ACTIONS = new Set(['delete', 'archive', 'restore', 'later']);
  const WITHDRAWN = '미사용';
  const MSG_NAME = '수급자 이름을 입력하세요.';
  const MSG_NUMBER = '인정번호를 입력하세요. (동명이인 구분에 사용)';
  const MSG_TAKEN = '이미 등록된 인정번호입니다. 기존 회원을 수정해 주세요.';
  const MSG_NUMBER_CHARS = '인정번호는 영문자와 숫자로만 입력해 주세요.';

  // ---- keys --------------------------------------------------------------------------

  /** A recognition number as compared everywhere: white space removed, upper case. */
  const numberKey = (value) => squeeze(value).toUpperCase();

  /**
   * True for a recognition number of letters and digits only (white space aside): any other
   * character, an invisible one above all, would make a number that looks like another's.
   */
  const numberValid = (value) => {
    const written = text(value).trim();
    return visible(written) === written && /^[A-Za-z0-9]+$/.test(squeeze(written));
  };

  /** A name as stored: without invisible characters, trimmed. */
  const cleanName = (value) => visible(value).trim();

  // Lookup tables of a member list for `keyFor`; kept growing by `addRowMembers`.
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
  // place rather than on normalised copies (the view compares workers thousands of times).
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
    const personId = visible(record.personId).trim();
    const person = cleanName(record.person);
    return {
      id: keyFor({ ...record, person, personId }),
      name: person,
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
   * The members with a new one for every recipient of the rows who has none (built-in
   * sample rows and withdrawn visits name nobody).
   */
  function addRowMembers(members, rows, date) {
    const result = [...list(members)];
    const index = keyIndex(result);
    for (const row of list(rows)) {
      if (!row || isDemo(row) || row.usage === WITHDRAWN) continue;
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
    const person = cleanName(name);
    const number = text(personId).trim();
    if (!person) throw new Error(MSG_NAME);
    if (!number) throw new Error(MSG_NUMBER);
    if (!numberValid(number)) throw new Error(MSG_NUMBER_CHARS);
    if (numberTaken(members, number)) throw new Error(MSG_TAKEN);
    const member = newMember({ person, personId: number }, date);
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
      && dateValid(member.lastInputDate) && dates().addMonth(member.lastInputDate) <= date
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
      } else if (kind === 'later') result.push({ ...member, remindAfter: dates().addDays(date, 1) });
      else result.push(member);
    }
    return {
      members: result,
      rows: deleted.size ? list(rows).filter(keep) : list(rows),
      history: deleted.size ? list(history).filter(keep) : list(history),
    };
  }

  /** The member touched with the Seoul date of the ISO time stamp `at` (unchanged when unreadable). */
  function touchAt(member, at) {
    const date = dates().seoulDate(at);
    return date ? touch(member, date) : member;
  }

  /** The member of a record as a function, for callers that look up many records. */
  function memberFinder(members) {
    const index = keyIndex(members);
    const byId = new Map();
    list(members).forEach((member) => { if (!byId.has(text(member.id))) byId.set(text(member.id), member); });
    return (record) => byId.get(keyIn(record || {}, index)) || null;
  }

  /** The names of a worker field that may hold several ("김하나, 이두리"). */
  function workerNames(value) {
    return text(value).split(/[,，]/).map((name) => name.trim()).filter(Boolean);
  }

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

  return {
    numberKey, keyFor, workerKey, sameProvider, isDemo, workerNames, memberFinder,
    numberValid, cleanName, newMember, addRowMembers, register, numberTaken, activeRecord, contractAllows, contractTest, dueMembers, touch, touchAt,
    applyActions, newId,
    MESSAGES: { name: MSG_NAME, number: MSG_NUMBER, taken: MSG_TAKEN, numberChars: MSG_NUMBER_CHARS },
  };
})();
careDefine('CareMemberRecords', CareMemberRecords);
