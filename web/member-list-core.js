'use strict';
// What the recipient screen shows of each recipient: the list's columns, the archive's
// rows, the edit dialog's check, the center profile's code taken from the recipients, and
// the recipient picker's entries. Pure: no DOM, no storage, no clock (today and the month
// come in); members are never changed in place.

/**
 * @typedef {object} ListRow one line of the recipient list
 * @property {object} member
 * @property {boolean} family family care is seen in the month
 * @property {{worker: string, workerPhone?: string}[]} providers today's care workers
 * @property {string} period "start ~ end" or "계약기간 미설정"
 * @property {boolean} ended the contract ended before today
 * @property {boolean} hasRules the weekly contract has rules
 * @property {{start: string, end: string, days: string}[]} times one line per distinct time
 * @property {string} lastInput
 * @property {string} checkDate
 */
// Uses: CareDates, CareMemberRecords (member keys), CareWeeklyContract (rules and day labels),
// CareAssignments (today's workers).
const CareMemberList = (() => {
  const { text, trimmed, squeeze, list, object } = CareValues;
  const dates = careUses('CareDates');
  const memberRecords = careUses('CareMemberRecords');
  const weeklyContracts = careUses('CareWeeklyContract');
  const assignments = careUses('CareAssignments');

  const NOT_SET = '미등록';
  const NO_PERIOD = '계약기간 미설정';
  const FAMILY = '가족';
  const WITHDRAWN = '미사용';
  const byName = (a, b) => text(a.name).localeCompare(text(b.name), 'ko');
  const isActive = (member) => Boolean(member) && typeof member === 'object' && member.status !== 'archived';
  const hhmm = (value) => text(value).slice(0, 5);

  /** "start ~ end", or the note that no period is set. */
  function periodText(member) {
    const start = trimmed(member.contractStart);
    const end = trimmed(member.contractEnd);
    return start || end ? `${start} ~ ${end}` : NO_PERIOD;
  }

  // Whether a scope, or one of its entries, is paid as family care.
  const familyScope = (scope) => text(scope.feeName).includes(FAMILY) || list(scope.entries).some((entry) => text(entry && entry.feeName).includes(FAMILY));
  const scopeInMonth = (scope, month) => text(scope.month) === month
    || list(scope.entries).some((entry) => list(entry && entry.dates).some((date) => text(date).slice(0, 7) === month));

  /** True when family care is seen in the month: in its plan, its own timetable or its rows. */
  function familyCare(member, memberRows, month) {
    const plan = object(member.longtermSchedules)[month];
    if (plan && list(plan.scopes).some(familyScope)) return true;
    if (list(member.personalSchedules).some((scope) => scope && scopeInMonth(scope, month) && familyScope(scope))) return true;
    return list(memberRows).some((row) => text(row.date).slice(0, 7) === month && row.usage !== WITHDRAWN
      && (text(row.feeName).includes(FAMILY) || text(row.benefit).includes(FAMILY)));
  }

  // The weekly contract's times, one line per distinct start and end with the days of all its rules.
  function contractTimes(member) {
    const weekly = weeklyContracts();
    const current = weekly ? weekly.contract(member) : null;
    const rules = list(current && current.rules).filter((rule) => rule && text(rule.start) && text(rule.end));
    const byTime = new Map();
    for (const rule of rules) {
      const key = `${hhmm(rule.start)}\u0000${hhmm(rule.end)}`;
      if (!byTime.has(key)) byTime.set(key, { start: hhmm(rule.start), end: hhmm(rule.end), weekdays: new Set() });
      list(rule.weekdays).forEach((day) => byTime.get(key).weekdays.add(Number(day)));
    }
    const times = [...byTime.values()]
      .sort((a, b) => (a.start < b.start ? -1 : a.start > b.start ? 1 : a.end < b.end ? -1 : a.end > b.end ? 1 : 0))
      .map(({ start, end, weekdays }) => ({ start, end, days: weekly.label([...weekdays]) }));
    return { hasRules: rules.length > 0, times };
  }

  // A member's rows and history rows, found once for every member.
  function rowsByMember(members, ...lists) {
    const memberOf = memberRecords().memberFinder(members);
    const found = new Map();
    for (const rowList of lists) {
      for (const row of list(rowList)) {
        const member = row && memberOf(row);
        if (member) CareValues.append(found, member, row);
      }
    }
    return found;
  }

  /** True when the search text is contained in the member's name or recognition number. */
  function matches(member, search) {
    const wanted = trimmed(search);
    return !wanted || text(member.name).includes(wanted) || text(member.personId).includes(wanted);
  }

  /**
   * The lines of the recipient list: active members the search finds, by name.
   * @param {object[]} members
   * @param {object[]} rows attendance rows
   * @param {{month: string, today: string, search?: string}} view
   * @returns {ListRow[]}
   */
  function listRows(members, rows, view) {
    const { month, today, search = '' } = object(view);
    if (!dates().dateValid(today)) throw new TypeError('CareMemberList.listRows: today is missing');
    const shown = list(members).filter((member) => isActive(member) && matches(member, search)).sort(byName);
    // Only the month's rows can show family care: a year of rows is read once, cheaply.
    const rowsOf = rowsByMember(list(members), list(rows).filter((row) => row && text(row.date).slice(0, 7) === month));
    const workers = assignments();
    return shown.map((member) => {
      const last = trimmed(member.lastInputDate);
      const end = trimmed(member.contractEnd);
      return {
        member,
        family: familyCare(member, rowsOf.get(member), month),
        providers: workers ? workers.providers(member, today).filter((provider) => trimmed(provider.worker)) : [],
        period: periodText(member),
        ended: dates().dateValid(end) && end < today,
        ...contractTimes(member),
        lastInput: last || NOT_SET,
        checkDate: dates().dateValid(last) ? dates().addMonth(last) : NOT_SET,
      };
    });
  }

  /**
   * The archive: archived members by name, with their period, archive date and the number
   * of their attendance and history rows.
   */
  function archiveRows(members, rows, history) {
    const everyone = list(members).filter((member) => member && typeof member === 'object');
    const archived = everyone.filter((member) => member.status === 'archived');
    if (!archived.length) return [];
    // Rows that name no archived recipient by number or name are never looked up.
    const numbers = new Set();
    const names = new Set();
    for (const member of archived) {
      const id = text(member.id);
      numbers.add(memberRecords().numberKey(member.personId));
      if (id.startsWith('id:')) numbers.add(memberRecords().numberKey(id.slice(3)));
      names.add(trimmed(member.name));
      if (id.startsWith('name:')) names.add(id.slice(5).trim());
    }
    numbers.delete('');
    const maybe = (row) => Boolean(row) && (numbers.has(memberRecords().numberKey(row.personId)) || names.has(trimmed(row.person)));
    const rowsOf = rowsByMember(everyone, list(rows).filter(maybe), list(history).filter(maybe));
    return archived.sort(byName).map((member) => ({
      member, period: periodText(member), archivedAt: trimmed(member.archivedAt), count: list(rowsOf.get(member)).length,
    }));
  }

  // The edit dialog's fields with their longest values.
  const EDIT_LIMITS = Object.freeze({
    name: 100, careGrade: 30, assignedWorker: 100, managerName: 100, guardianName: 80, guardianPhone: 30,
    address: 250, note: 2000, institutionName: 100, institutionCode: 40, personalPlanNumber: 100, benefit: 100,
  });
  const EDIT_DATES = ['contractStart', 'contractEnd', 'birthDate', 'recognitionStart', 'recognitionEnd', 'benefitContractDate',
    'provisionApplicationStart', 'provisionApplicationEnd', 'provisionWrittenDate'];
  const EDIT_FIELDS = [...Object.keys(EDIT_LIMITS), ...EDIT_DATES];
  const MSG_PERIOD = '계약 시작일과 종료일을 확인해 주세요.';
  const MSG_NAME = '수급자명을 입력해 주세요.';

  /**
   * The member after the edit dialog, or null when nothing changed.
   * @param {object} member
   * @param {object} values the dialog's fields (texts)
   * @param {string} today
   * @returns {object|null}
   * @throws {Error} the dialog's message
   */
  function edited(member, values, today) {
    if (!dates().dateValid(today)) throw new TypeError('CareMemberList.edited: today is missing');
    const form = {};
    for (const field of EDIT_FIELDS) {
      const given = object(values)[field];
      const value = (field === 'note' ? CareValues.visibleLines(given) : CareValues.visible(given)).trim();
      form[field] = EDIT_LIMITS[field] ? value.slice(0, EDIT_LIMITS[field]) : value;
    }
    if (!form.name) throw new Error(MSG_NAME);
    if (!dates().dateValid(form.contractStart) || !dates().dateValid(form.contractEnd) || form.contractEnd < form.contractStart) {
      throw new Error(MSG_PERIOD);
    }
    for (const field of EDIT_DATES.slice(2)) if (form[field] && !dates().dateValid(form[field])) form[field] = '';
    const changed = EDIT_FIELDS.filter((field) => form[field] !== trimmed(member[field]));
    if (!changed.length) return null;
    const next = { ...member };
    for (const field of changed) next[field] = form[field];
    return memberRecords().touch(next, today);
  }

  /**
   * The center's institution code as the recipients' records give it: the one code of the
   * members of this center's own institution, or "" when none or several are found.
   */
  function centerCode(members, institutionMark) {
    const codes = new Set(list(members)
      .filter((member) => member && text(member.institutionName).includes(institutionMark))
      .map((member) => trimmed(member.institutionCode)).filter(Boolean));
    return codes.size === 1 ? [...codes][0] : '';
  }

  /**
   * The recipient picker's entries: active members and, for rows whose recipient has no
   * member, their keys; by name, then number. `label` is "name (number)" or the name.
   */
  function pickerItems(members, rows) {
    const everyone = list(members).filter((member) => member && typeof member === 'object');
    const memberOf = memberRecords().memberFinder(everyone);
    const items = everyone.filter(isActive).map((member) => ({ id: text(member.id), name: text(member.name), personId: text(member.personId) }));
    const seen = new Set(items.map((item) => item.id));
    for (const row of list(rows)) {
      if (!row || memberOf(row)) continue;
      const id = memberRecords().keyFor(row);
      if (!id || seen.has(id)) continue;
      seen.add(id);
      items.push({ id, name: text(row.person), personId: text(row.personId) });
    }
    return items
      .map((item) => ({ ...item, label: item.personId ? `${item.name} (${item.personId})` : item.name }))
      .sort((a, b) => a.name.localeCompare(b.name, 'ko') || (a.personId < b.personId ? -1 : a.personId > b.personId ? 1 : 0));
  }

  /** The picker entries a typed text finds: by name, number or label. */
  function pickerMatches(items, typed) {
    const wanted = squeeze(typed);
    if (!wanted) return list(items);
    return list(items).filter((item) => [item.name, item.personId, item.label].some((value) => squeeze(value).includes(wanted)));
  }

  return {
    periodText, familyCare, matches, listRows, archiveRows, edited, centerCode, pickerItems, pickerMatches,
    EDIT_FIELDS, EDIT_LIMITS, MESSAGES: { period: MSG_PERIOD, name: MSG_NAME, notSet: NOT_SET },
  };
})();
careDefine('CareMemberList', CareMemberList);
