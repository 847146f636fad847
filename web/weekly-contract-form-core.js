'use strict';
// The weekly contract dialog's arithmetic: time texts as the office types them, the service
// length between two times, the end a length gives, the care workers one may choose, the
// rows the dialog starts with and the rules its rows become.
// Pure: no DOM, no storage, no clock (today comes in as a parameter).

// Uses: CareDates (weekdays), CareMemberRecords (new rule ids), CareWeeklyContract (the
// rules in force), CareAssignments (today's providers).
const CareWeeklyForm = (() => {
  const { text, trimmed, list, copy, koreanSort } = CareValues;
  const memberRecords = careUses('CareMemberRecords');
  const weeklyContracts = careUses('CareWeeklyContract');
  const workerAssignments = careUses('CareAssignments');

  /** The service lengths offered, in minutes. */
  const SERVICE_MINUTES = Object.freeze([30, 60, 90, 120, 150, 180, 210, 240]);
  const DAY_MINUTES = 24 * 60;

  /**
   * "HH:MM" of a typed time ("14:00", "9:05", "1400"), or "" when it is none (hours 00 to 23,
   * minutes 00 to 59).
   * @param {*} value
   * @returns {string}
   */
  function time(value) {
    const typed = trimmed(value);
    const found = /^(\d{1,2}):(\d{2})(?::00)?$/.exec(typed) || /^(\d{2})(\d{2})$/.exec(typed);
    if (!found) return '';
    const hours = Number(found[1]);
    const minutes = Number(found[2]);
    if (hours > 23 || minutes > 59) return '';
    return `${String(hours).padStart(2, '0')}:${found[2]}`;
  }

  const minuteOf = (value) => {
    const hhmm = time(value);
    return hhmm ? Number(hhmm.slice(0, 2)) * 60 + Number(hhmm.slice(3)) : null;
  };

  /** Minutes from `start` to `end`, or null when either is no time or the end is not later. */
  function length(start, end) {
    const from = minuteOf(start);
    const to = minuteOf(end);
    return from === null || to === null || to <= from ? null : to - from;
  }

  /**
   * The end `minutes` after `start`: "HH:MM", "" without a valid start, or null when the
   * visit would end at or after midnight (the next day).
   */
  function endAfter(start, minutes) {
    const from = minuteOf(start);
    if (from === null) return '';
    const to = from + Number(minutes);
    if (!Number.isFinite(to) || to >= DAY_MINUTES) return null;
    return `${String(Math.floor(to / 60)).padStart(2, '0')}:${String(to % 60).padStart(2, '0')}`;
  }

  const workerOf = (fields) => {
    const choice = { worker: trimmed(fields.worker !== undefined ? fields.worker : fields.name), workerPhone: text(fields.workerPhone !== undefined ? fields.workerPhone : fields.phone) };
    const number = text(fields.workerNumber);
    if (number) choice.workerNumber = number;
    return choice;
  };

  /**
   * The care workers of the dialog's list: today's providers, every employee of the
   * directory, then the workers already in the rows; one per name (the first source that
   * names a worker gives its telephone and number), sorted in Korean collation.
   * @param {object[]} providers `worker`, `workerPhone`, `workerNumber`
   * @param {object[]} employees directory profiles (`name`, `phone`, `workerNumber`)
   * @param {object[]} rows the dialog's rows
   */
  function workerChoices(providers, employees, rows) {
    const byName = new Map();
    for (const choice of [...list(providers), ...list(employees), ...list(rows)].filter(Boolean).map(workerOf)) {
      if (choice.worker && !byName.has(choice.worker)) byName.set(choice.worker, choice);
    }
    return koreanSort(byName.keys()).map((name) => byName.get(name));
  }

  /**
   * The rows the dialog opens with: a copy of the weekly rules in force (stored or derived),
   * else one empty first-visit row with the first care worker of today.
   * @param {object} member
   * @param {string} today
   */
  function startingRows(member, today) {
    if (!today) throw new TypeError('CareWeeklyForm.startingRows: today is missing');
    const rules = weeklyContracts().rules(member);
    if (rules.length) return copy(rules);
    const assignments = workerAssignments();
    const first = assignments ? assignments.providers(member, today)[0] : null;
    return [{ id: '', ...workerOf(first || { worker: '' }), start: '', end: '', visit: 0, weekdays: [] }];
  }

  /**
   * The rules the rows give: times normalised (a text that is no time stays as typed, for the
   * check to name), weekdays unique and sorted, the visit 0 or 1, a new id for a new row; the
   * other fields of a rule (benefit, fee name) are kept.
   * @param {object[]} rows
   * @returns {object[]}
   */
  function rulesFrom(rows) {
    return list(rows).map((row) => {
      const rule = { ...copy(row) };
      rule.id = text(row.id) || memberRecords().newId();
      rule.worker = trimmed(row.worker);
      rule.workerPhone = text(row.workerPhone);
      if (!text(row.workerNumber)) delete rule.workerNumber;
      rule.start = time(row.start) || trimmed(row.start);
      rule.end = time(row.end) || trimmed(row.end);
      rule.visit = Number(row.visit) === 1 ? 1 : 0;
      rule.weekdays = [...new Set(list(row.weekdays).map(Number).filter((day) => Number.isInteger(day) && day >= 0 && day <= 6))].sort((a, b) => a - b);
      return rule;
    });
  }

  return { SERVICE_MINUTES, time, length, endAfter, workerChoices, startingRows, rulesFrom };
})();
careDefine('CareWeeklyForm', CareWeeklyForm);
