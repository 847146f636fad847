'use strict';
// The employee list import: reading an Excel list of care workers into records, and
// composing those records into the directory. Pure: no DOM, no storage (the caller hands in
// the SheetJS library and the file's name; the time of the import and today are the
// caller's, else the one clock's).
// Every cell is untrusted text; a workbook with any faulty row changes nothing, and the
// directory answered is a new list whose changed profiles are new objects.

/**
 * @typedef {object} EmployeeRecord one row of an employee list, texts trimmed
 * @property {string} name
 * @property {string} birthDate "YYYY-MM-DD"
 * @property {string} gender
 * @property {string} qualification
 * @property {string} phone
 * @property {string} workerNumber
 * @property {string} workStart "YYYY-MM-DD" or ""
 * @property {string} workEnd "YYYY-MM-DD" or ""
 *
 * @typedef {object} ImportSource
 * @property {string} fileName
 * @property {string} [at] ISO time stamp of the import (the clock's present moment without it)
 * @property {string} [today] "YYYY-MM-DD" in Seoul (today from the clock without it)
 */
// Uses: CareDates (calendar days, time stamps), CareMemberRecords (new ids), CareSheets (the
// workbook's sheets and date cells).
const CareEmployeeImport = (() => {
  const { text, trimmed, squeeze, list, object } = CareValues;
  const dates = careUses('CareDates');
  const memberRecords = careUses('CareMemberRecords');
  const sheets = careUses('CareSheets');

  const NAME_HEADERS = ['성명', '직원성명', '요양보호사명'];
  const COLUMNS = Object.freeze({
    name: NAME_HEADERS,
    birthDate: ['생년월일'],
    gender: ['성별'],
    qualification: ['보유자격증', '자격증'],
    period: ['근무기간'],
    phone: ['전화번호', '휴대전화', '연락처'],
    workerNumber: ['요양보호사번호', '직원번호'],
  });
  // What a record holds, in the order its changes are compared and kept.
  const FIELDS = ['name', 'birthDate', 'gender', 'qualification', 'workStart', 'workEnd', 'phone', 'workerNumber'];

  const MSG_FAILED = '직원정보 엑셀 불러오기 실패: ';
  const MSG_NO_SHEET = '성명·생년월일 열이 있는 직원정보 시트를 찾지 못했습니다.';
  const msgIdentity = (sheet, row) => `${sheet} ${row}행: 성명·생년월일을 확인하세요.`;
  const msgPeriod = (sheet, row) => `${sheet} ${row}행: 근무기간을 확인하세요.`;
  const msgDiffering = (name) => `${name}: 같은 직원의 서로 다른 내용이 포함되어 있습니다.`;
  const msgSeveral = (name) => `${name}: 기존 직원이 여러 명입니다. 직원정보에서 생년월일을 입력한 뒤 다시 불러오세요.`;
  const msgConflict = (name) => `${name}: 직원번호와 생년월일이 충돌합니다.`;

  // Korean lists write dates as "1970.05.06", "1970. 5. 6." or "1970년 5월 6일": white space
  // may stand around each separator, and whatever follows the day is no part of the date.
  // The day must not run on into more digits ("1970-05-061" is no date).
  const BIRTH_PATTERN = /^(\d{4})\s*[.\-/년]\s*(\d{1,2})\s*[.\-/월]\s*(\d{1,2})(?!\d)/;
  const PERIOD_PATTERN = /(\d{4})\s*[.\-/]\s*(\d{1,2})\s*[.\-/]\s*(\d{1,2})(?!\d)/g;

  const digitsOf = (value) => text(value).replace(/\D+/g, '');

  const serialDate = (X, serial) => sheets().serialDay(X, serial);

  /** A birth-date cell as "YYYY-MM-DD": a serial, or text beginning with a date; else "". */
  const cellDate = (X, value) => sheets().cellDay(X, value, BIRTH_PATTERN);

  /**
   * The work period of a cell: its first two dates as start and end. `valid` is false when
   * the cell holds something but no real day, a day of its first two is not on the calendar,
   * or the end comes before the start.
   */
  function cellPeriod(X, value) {
    if (typeof value === 'number') {
      const start = serialDate(X, value);
      return { start, end: '', valid: Boolean(start) };
    }
    const written = trimmed(value);
    if (!written) return { start: '', end: '', valid: true };
    const found = [...written.matchAll(PERIOD_PATTERN)].slice(0, 2).map((match) => sheets().calendarDay(match[1], match[2], match[3]));
    const [start = '', end = ''] = found;
    const valid = found.length > 0 && found.every(Boolean) && (!end || start <= end);
    return { start, end, valid };
  }

  // The column of each field in a header row, or -1.
  const columnsOf = (header) => sheets().fieldColumns(header, COLUMNS);

  const isHeader = (row) => row.some((cell) => NAME_HEADERS.includes(squeeze(cell))) && row.some((cell) => squeeze(cell) === '생년월일');

  /**
   * The employee records of every sheet with a header row of name and birth date.
   * @param {object} X the SheetJS library
   * @param {object} book a workbook as SheetJS reads it (dates as serials)
   * @returns {EmployeeRecord[]}
   * @throws {Error} the message for the user when a row is faulty or no sheet has the columns
   */
  function parse(X, book) {
    const records = [];
    const errors = [];
    for (const { name, rows, first, header: headerAt } of sheets().sheetTables(X, book, { isHeader })) {
      const columns = columnsOf(rows[headerAt]);
      for (let at = headerAt + 1; at < rows.length; at += 1) {
        const row = list(rows[at]);
        if (!row.some((cell) => trimmed(cell))) continue;
        const rowNumber = first + at + 1;
        const cell = (field) => (columns[field] < 0 ? '' : row[columns[field]]);
        const birthDate = cellDate(X, cell('birthDate'));
        const period = cellPeriod(X, cell('period'));
        const record = {
          name: trimmed(cell('name')),
          birthDate,
          gender: trimmed(cell('gender')),
          qualification: trimmed(cell('qualification')),
          phone: trimmed(cell('phone')),
          workerNumber: trimmed(cell('workerNumber')),
          workStart: period.start,
          workEnd: period.end,
        };
        if (!record.name || !birthDate) errors.push(msgIdentity(name, rowNumber));
        if (!period.valid) errors.push(msgPeriod(name, rowNumber));
        records.push(record);
      }
    }
    if (errors.length) throw new Error(MSG_FAILED + errors.join('\n'));
    if (!records.length) throw new Error(MSG_NO_SHEET);
    return records;
  }

  // ---- composing ---------------------------------------------------------------------

  // The one match of a step, null for none; several fail the import.
  function single(found, name) {
    if (found.length > 1) throw new Error(msgSeveral(name));
    return found.length ? found[0] : null;
  }

  // The profile a record is: by worker number, else by name and birth date, else by name on a
  // profile without birth date whose phone does not contradict the record's.
  function matchOf(directory, record) {
    const name = squeeze(record.name);
    const number = record.workerNumber;
    const profiles = directory.filter((profile) => profile && typeof profile === 'object');
    const numbered = number ? single(profiles.filter((profile) => trimmed(profile.workerNumber) === number), record.name) : null;
    if (numbered) {
      const birth = trimmed(numbered.birthDate);
      if (birth && birth !== record.birthDate) throw new Error(msgConflict(record.name));
      return numbered;
    }
    const named = profiles.filter((profile) => squeeze(profile.name) === name);
    const born = single(named.filter((profile) => trimmed(profile.birthDate) === record.birthDate), record.name);
    if (born) return born;
    const digits = digitsOf(record.phone);
    return single(named.filter((profile) => {
      if (trimmed(profile.birthDate)) return false;
      const own = digitsOf(profile.phone);
      return !digits || !own || own === digits;
    }), record.name);
  }

  // A record as compose reads it: every field a trimmed text.
  const recordOf = (value) => Object.fromEntries(FIELDS.map((field) => [field, trimmed(object(value)[field])]));

  /**
   * The directory with the records of an employee list: new workers added, known ones given
   * the list's non-empty values (their old values kept in `profileHistory`). Values the list
   * leaves empty never erase anything.
   * @param {object[]} employees the directory
   * @param {EmployeeRecord[]} records from `parse`
   * @param {ImportSource} source
   * @returns {{employees: object[], records: EmployeeRecord[], added: number, updated: number, unchanged: number}}
   *   `records` once per worker of the list, in the list's order
   * @throws {Error} the message for the user; nothing is changed then
   */
  function compose(employees, records, source) {
    const { fileName, at, today: day } = object(source);
    const time = dates().isoStamp(at, 'CareEmployeeImport.compose');
    const today = dates().todayOr(day, 'CareEmployeeImport.compose');
    const file = text(fileName);

    // One record per worker of the list: a repeat must say the same.
    const byKey = new Map();
    for (const record of list(records).map(recordOf)) {
      const key = `${squeeze(record.name)}\u0000${record.birthDate}`;
      const seen = byKey.get(key);
      if (!seen) byKey.set(key, record);
      else if (FIELDS.some((field) => seen[field] !== record[field])) throw new Error(msgDiffering(record.name));
    }

    const directory = list(employees).slice();
    let added = 0;
    let updated = 0;
    let unchanged = 0;
    for (const record of byKey.values()) {
      const found = matchOf(directory, record);
      const base = found || {
        id: `employee:${memberRecords().newId()}`, name: record.name, phone: '', note: '', sourceKeys: [`name:${record.name}`], createdAt: today,
      };
      const changed = FIELDS.filter((field) => record[field] && record[field] !== text(base[field]));
      if (found && !changed.length) {
        unchanged += 1;
        continue;
      }
      const next = { ...base };
      for (const field of changed) next[field] = record[field];
      if (found) {
        const values = Object.fromEntries(changed.map((field) => [field, text(found[field])]));
        next.profileHistory = [...list(found.profileHistory), { at: time, values, fileName: file }];
      }
      const keys = list(base.sourceKeys).slice();
      for (const key of [`name:${record.name}`, record.phone ? `phone:${record.phone}` : '']) {
        if (key && !keys.includes(key)) keys.push(key);
      }
      next.sourceKeys = keys;
      next.updatedAt = time;
      next.importSource = { fileName: file, at: time };
      if (found) {
        directory[directory.indexOf(found)] = next;
        updated += 1;
      } else {
        directory.push(next);
        added += 1;
      }
    }
    return { employees: directory, records: [...byKey.values()], added, updated, unchanged };
  }

  return {
    parse, compose, FIELDS,
    MESSAGES: { failed: MSG_FAILED, noSheet: MSG_NO_SHEET },
  };
})();
careDefine('CareEmployeeImport', CareEmployeeImport);
