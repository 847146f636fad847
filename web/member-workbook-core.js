'use strict';
// The recipient workbook: reading its member sheet and its "개인일정" sheet, and composing
// them into the member records. Pure: no DOM, no storage, no clock (the caller hands in the
// spreadsheet library and today). Every cell is untrusted text; the first problem found
// stops the whole import, so a workbook with any faulty row changes nothing. Members are
// never changed in place: a changed member is a new object.

/**
 * @typedef {object} MemberRow one row of the member sheet, texts trimmed, dates "YYYY-MM-DD" or ""
 * @property {string} personId
 * @property {string} name
 * @property {string} contractStart
 * @property {string} contractEnd
 * @property {string} birthDate
 * @property {Object<string, string>} fields the optional columns the sheet has, by member field
 *
 * @typedef {object} ScheduleRow one row of "개인일정"
 * @property {'base'|'once'|'timetable'} kind "기본", "1회변경", "시간표변경"
 * @property {string} personId the member sheet's number it belongs to
 * @property {string} changeId "변경ID" or ""
 * @property {string} date the visit day ("기본") or the change's day / effective date
 * @property {string} worker
 * @property {string} workerPhone
 * @property {string} start "HH:MM"
 * @property {string} end "HH:MM"
 * @property {number[]} weekdays the rule's weekdays 0 (Sunday) to 6; timetable rows only
 * @property {string} entryWorker "변경후요양요원": another worker for this entry or rule
 * @property {string} entryPhone
 * @property {number|null} visit 0 or 1, null when "방문순서" is empty
 * @property {boolean} wholeMember "전체일정변경" reads "예"
 *
 * @typedef {object} ParsedWorkbook the result of `read`
 * @property {string} sheetName the member sheet
 * @property {MemberRow[]} members
 * @property {ScheduleRow[]} schedules
 *
 * @typedef {object} ComposedImport the result of `compose`
 * @property {object[]} members every member, the file's ones changed or added
 * @property {string[]} changed ids of the file's members, in its order
 * @property {number} withSchedules how many of them had schedule rows
 * @property {string[]} needSetup ids of the file's members still without both contract dates
 * @property {string[]} scheduled ids of the members whose schedules the file replaced
 */
// Uses: CareDates (calendar days), CareMemberRecords (keys, new members, touch, ids),
// CareRecipientIdentity (the identity check), CareSchedules (baseline protection),
// CareExcel (the attendance layouts), CareSheets (a sheet's rows and header, calendar days).
const CareMemberWorkbook = (() => {
  const { text, trimmed, squeeze, list, object } = CareValues;
  const dates = careUses('CareDates');
  const memberRecords = careUses('CareMemberRecords');
  const identity = careUses('CareRecipientIdentity');
  const schedules = careUses('CareSchedules');
  const excel = careUses('CareExcel');
  const sheets = careUses('CareSheets');

  const MEMBER_SHEET = '회원정보';
  const SCHEDULE_SHEET = '개인일정';
  const GUIDE_SHEET = '작성안내';
  const HEADER_ROWS = 20;
  const MAX_MEMBERS = 5000;
  const MAX_SCHEDULE_ROWS = 100000;
  // Recipient sheets are a dozen columns wide; a range claiming thousands would have the
  // reader fill millions of empty cells.
  const MAX_COLUMNS = 101;
  const DAY_MINUTES = 1440;

  const ALIASES = Object.freeze({
    장기요양인정번호: '인정번호', 장기요양관리번호: '인정번호', 인정관리번호: '인정번호',
    수급자성명: '수급자명', 성명: '수급자명', 이름: '수급자명',
    계약시작일자: '계약시작일', 계약종료일자: '계약종료일',
    보호자이름: '보호자명', 보호자전화번호: '보호자전화', 시설장관리책임자명: '시설장명',
  });
  // The optional member columns: a column the sheet has sets its field, an empty cell empties it.
  const OPTIONAL = Object.freeze({
    보호자명: 'guardianName', 보호자전화: 'guardianPhone', 주소: 'address', 메모: 'note',
    등급: 'careGrade', 급여제공자명: 'assignedWorker', 시설장명: 'managerName',
  });
  const KINDS = Object.freeze({ '': 'base', 기본: 'base', '1회변경': 'once', 시간표변경: 'timetable' });
  const WEEKDAYS = '일월화수목금토';
  const WEEKDAY_SEPARATORS = /[\s,，·/]+/g;

  const LAYOUT_MESSAGES = Object.freeze({
    'daily-transmission': '공단 출퇴근(전송내용) 엑셀입니다. 수급자 엑셀이 아니므로 RFID 화면의 ‘출퇴근 엑셀 가져오기’에서 선택해 주세요.',
    'monthly-rfid': '공단 RFID 월간 누적 기록 엑셀입니다. 수급자 엑셀이 아니므로 RFID 화면의 ‘출퇴근 엑셀 가져오기’에서 선택해 주세요.',
  });
  const MSG_NO_MEMBER_ROWS = '회원정보 시트에서 인정번호·수급자명과 입력된 회원 행을 확인해 주세요.';
  const MSG_NO_MEMBER_SHEET = '인정번호·수급자명 열이 있는 회원 시트를 찾지 못했습니다. 수급자 엑셀을 확인해 주세요.';
  const MSG_TOO_MANY = '한 번에 회원 5,000명까지 가져올 수 있습니다.';
  const MSG_NONE = '회원정보 시트에 회원을 입력해 주세요.';
  const MSG_REQUIRED = '인정번호와 수급자명은 필수입니다.';
  const MSG_SCHEDULE_LIMIT = '개인일정은 100,000행까지 가져올 수 있습니다.';
  const MSG_SCHEDULE_HEADER = '개인일정 시트에서 인정번호·수급자명 열을 찾지 못했습니다.';
  const MSG_KIND = '구분은 기본, 1회변경, 시간표변경 중 하나입니다.';
  const MSG_SERIAL = '잘못된 엑셀 날짜입니다.';
  const MSG_DATE = '날짜는 YYYY-MM-DD로 입력해 주세요: ';
  const MSG_TIME = '시간은 09:00 형식으로 입력해 주세요: ';
  const MSG_TIME_RANGE = '시간 범위를 확인해 주세요.';
  const msgDuplicate = (name) => `${name}: 회원정보의 인정번호가 중복됩니다.`;
  const msgUnlisted = (number) => `개인일정의 회원을 회원정보 시트에도 입력해 주세요: ${number}`;
  const msgTimes = (name) => `${name}: 요양요원 및 시작·종료시간을 확인해 주세요.`;
  const msgNoDate = (name, column) => `${name}: 개인일정의 ${column} 칸을 입력해 주세요.`;
  const msgOutside = (name) => `${name}: 일정이 계약기간을 벗어납니다.`;
  const msgVisit = (name) => `${name}: 방문순서는 1 또는 2입니다.`;
  const msgSameDate = (name) => `${name}: 같은 변경ID의 적용일은 같아야 합니다.`;
  const msgWeekdays = (name) => `${name}: 요일은 월,수,금처럼 입력해 주세요.`;
  const msgPeriod = (name) => `${name}: 계약 종료일을 확인해 주세요.`;
  const msgArchived = (name) => `${name}: 보관된 회원은 먼저 복원해 주세요.`;
  const msgNumberChars = (name) => `${name}: 인정번호는 영문자와 숫자로만 입력해 주세요.`;
  const msgTaken = (name) => `${name}: 인정번호가 다른 회원과 띄어쓰기·대소문자만 다릅니다. 기존 회원의 인정번호와 같게 입력해 주세요.`;
  const msgSetupPeriod = (name) => `${name}: 계약 시작일·종료일을 확인해 주세요.`;
  const msgBaseOverlap = (name) => `${name}: 같은 날짜에 겹치는 개인일정이 있습니다.`;
  const msgRuleOverlap = (name) => `${name}: 시간표변경의 시간이 겹칩니다.`;
  const msgOnceOverlap = (name) => `${name}: 1회변경 시간이 겹칩니다.`;

  const dateValid = (value) => dates().dateValid(value);
  const numberKey = (value) => memberRecords().numberKey(value);
  const workerKey = (row) => memberRecords().workerKey(row);
  const pad = (number) => String(number).padStart(2, '0');

  // ---- cells ---------------------------------------------------------------------------

  /** A header cell as compared: without white space and parentheses, aliases mapped. */
  function headerName(cell) {
    const bare = text(cell).replace(/[\s()（）]+/g, '');
    return ALIASES[bare] || bare;
  }

  /**
   * A date cell as "YYYY-MM-DD": a spreadsheet serial (a time of day in it is dropped), or
   * text of year, month and day separated by ".", "/" or "-", optionally followed by
   * midnight. "" for an empty cell.
   * @throws {Error} the message for the user
   */
  function cellDate(value) {
    if (typeof value === 'number') {
      if (!Number.isFinite(value) || value < 1 || value >= sheets().LAST_SERIAL + 1) throw new Error(MSG_SERIAL);
      // Serial 60 is the 1900-02-29 that spreadsheets count and the calendar never had.
      if (value >= 60 && value < 61) throw new Error(MSG_SERIAL);
      // As the attendance reader counts: days since 1970 at UTC, the fraction a time of day;
      // before that day every serial is one more than the days counted.
      return new Date(Math.round((value - 25569 + (value < 60 ? 1 : 0)) * 86400000)).toISOString().slice(0, 10);
    }
    const written = trimmed(value);
    if (!written) return '';
    const found = /^(\d{4})[./-](\d{1,2})[./-](\d{1,2})(?:(?:T| +)00:00(?::00)?)?$/.exec(written);
    const day = found ? sheets().calendarDay(found[1], found[2], found[3]) : '';
    if (!day) throw new Error(MSG_DATE + written);
    return day;
  }

  /**
   * A time cell as "HH:MM": a day fraction rounded to the minute, or text "H:MM" or
   * "H:MM:SS" (seconds dropped). "" for an empty cell.
   * @throws {Error} the message for the user
   */
  function cellTime(value) {
    if (typeof value === 'number') {
      const minutes = Math.round(value * DAY_MINUTES);
      if (!Number.isFinite(minutes) || minutes < 0 || minutes >= DAY_MINUTES) throw new Error(MSG_TIME_RANGE);
      return `${pad(Math.floor(minutes / 60))}:${pad(minutes % 60)}`;
    }
    const written = trimmed(value);
    if (!written) return '';
    const found = /^(\d{1,2}):(\d{2})(?::(\d{2}))?$/.exec(written);
    if (!found) throw new Error(MSG_TIME + written);
    const [hours, minutes, secs] = [Number(found[1]), Number(found[2]), Number(found[3] || 0)];
    if (hours > 23 || minutes > 59 || secs > 59) throw new Error(MSG_TIME_RANGE);
    return `${pad(hours)}:${pad(minutes)}`;
  }

  /** The weekdays of a list such as "월,수,금" (spaces, commas, "·" or "/" between), or null. */
  function weekdaysOf(value) {
    const letters = text(value).replace(WEEKDAY_SEPARATORS, '');
    if (!letters) return null;
    const days = new Set();
    for (const letter of letters) {
      const day = WEEKDAYS.indexOf(letter);
      if (day < 0) return null;
      days.add(day);
    }
    return [...days].sort((a, b) => a - b);
  }

  // ---- sheets --------------------------------------------------------------------------

  /** The cells of a sheet, row by row, as the library reads them raw. */
  const matrixOf = (X, sheet) => sheets().sheetRows(X, sheet, MAX_COLUMNS);

  const isHeader = (names) => names.includes('인정번호') && names.includes('수급자명') && !names.includes('급여계약통보');
  const filled = (row) => list(row).some((cell) => trimmed(cell) !== '');

  /** The header of the first 20 rows read: its column of each header name, and where it stands. */
  function headerOf(rows) {
    // Counted from the first row read, not from the sheet's top.
    const at = sheets().headerIndex(rows, 0, HEADER_ROWS, (row) => isHeader(row.map(headerName)));
    if (at < 0) return null;
    const columns = new Map();
    rows[at].map(headerName).forEach((name, column) => { if (name && !columns.has(name)) columns.set(name, column); });
    return { at, columns };
  }

  // The non-blank rows below a header, each as a reader of its cells by header name.
  function dataRows(rows, header) {
    return rows.slice(header.at + 1).filter(filled).map((row) => (name) => {
      const column = header.columns.get(name);
      return column === undefined ? '' : list(row)[column];
    });
  }

  const sheetNamed = (workbook, wanted) => list(workbook.SheetNames).map(text).find((name) => squeeze(name) === wanted) || '';

  /** The member sheet and its header: "회원정보", else the first other sheet with a header. */
  function memberSheetOf(X, workbook) {
    const sheets = object(workbook.Sheets);
    const own = sheetNamed(workbook, MEMBER_SHEET);
    const names = own ? [own] : list(workbook.SheetNames).map(text).filter((name) => ![SCHEDULE_SHEET, GUIDE_SHEET].includes(squeeze(name)));
    for (const name of names) {
      if (!Object.prototype.hasOwnProperty.call(sheets, name)) continue;
      const { rows } = matrixOf(X, sheets[name]);
      const header = headerOf(rows);
      if (header) return { name, rows, header };
    }
    return null;
  }

  function memberRows(sheet) {
    const lines = dataRows(sheet.rows, sheet.header);
    if (lines.length > MAX_MEMBERS) throw new Error(MSG_TOO_MANY);
    if (!lines.length) throw new Error(MSG_NONE);
    const optional = Object.keys(OPTIONAL).filter((name) => sheet.header.columns.has(name));
    const seen = new Set();
    return lines.map((cell) => {
      const personId = trimmed(cell('인정번호'));
      const written = trimmed(cell('수급자명'));
      const name = memberRecords().cleanName(written);
      if (!personId || !name) throw new Error(MSG_REQUIRED);
      if (!memberRecords().numberValid(personId)) throw new Error(msgNumberChars(name));
      const key = numberKey(personId);
      if (seen.has(key)) throw new Error(msgDuplicate(name));
      seen.add(key);
      return {
        personId,
        name,
        // The name as written differed only by invisible characters, which were dropped.
        ...(name !== written ? { nameCleaned: true } : {}),
        contractStart: cellDate(cell('계약시작일')),
        contractEnd: cellDate(cell('계약종료일')),
        birthDate: cellDate(cell('생년월일')),
        fields: Object.fromEntries(optional.map((column) => [OPTIONAL[column], (OPTIONAL[column] === 'note' ? CareValues.visibleLines : CareValues.visible)(trimmed(cell(column))).trim()])),
      };
    });
  }

  function scheduleRows(X, workbook, members) {
    const own = sheetNamed(workbook, SCHEDULE_SHEET);
    if (!own) return [];
    const { rows } = matrixOf(X, object(workbook.Sheets)[own]);
    const header = headerOf(rows);
    if (!header) {
      // A filled sheet without its header would be skipped unseen: the office would think
      // the timetables were taken over.
      if (rows.some(filled)) throw new Error(MSG_SCHEDULE_HEADER);
      return [];
    }
    const lines = dataRows(rows, header);
    if (lines.length > MAX_SCHEDULE_ROWS) throw new Error(MSG_SCHEDULE_LIMIT);
    const byNumber = new Map(members.map((member) => [numberKey(member.personId), member]));
    return lines.map((cell) => {
      const number = trimmed(cell('인정번호'));
      const member = byNumber.get(numberKey(number));
      if (!member) throw new Error(msgUnlisted(number));
      const { name } = member;
      const kind = KINDS[squeeze(cell('구분'))];
      if (!kind) throw new Error(MSG_KIND);
      const dayColumn = kind === 'base' ? '일정날짜' : '적용일';
      // The writer puts a one-time change's day in both columns; either one will do.
      const date = cellDate(cell(dayColumn)) || (kind === 'once' ? cellDate(cell('일정날짜')) : '');
      if (!date) throw new Error(msgNoDate(name, dayColumn));
      const worker = trimmed(cell('요양요원'));
      const start = cellTime(cell('시작시간'));
      const end = cellTime(cell('종료시간'));
      if (!worker || !start || !end || end <= start) throw new Error(msgTimes(name));
      const order = trimmed(cell('방문순서'));
      if (order && order !== '1' && order !== '2') throw new Error(msgVisit(name));
      let weekdays = [];
      if (kind === 'timetable') {
        weekdays = weekdaysOf(cell('요일'));
        if (!weekdays) throw new Error(msgWeekdays(name));
      }
      return {
        kind,
        personId: member.personId,
        changeId: trimmed(cell('변경ID')),
        date,
        worker,
        workerPhone: trimmed(cell('요원전화')),
        start,
        end,
        weekdays,
        entryWorker: trimmed(cell('변경후요양요원')),
        entryPhone: trimmed(cell('변경후요원전화')),
        visit: order ? Number(order) - 1 : null,
        wholeMember: trimmed(cell('전체일정변경')) === '예',
      };
    });
  }

  /**
   * The member rows and schedule rows of a recipient workbook. A workbook of either
   * attendance layout is told apart first: read as a member sheet it would fail on its
   * repeated numbers with a message that explains nothing.
   * @param {object} X the spreadsheet library
   * @param {object} book a workbook as the library reads it raw (dates as serials)
   * @returns {ParsedWorkbook}
   * @throws {Error} the first problem, with the message for the user
   */
  function read(X, book) {
    const workbook = object(book);
    const sheets = object(workbook.Sheets);
    const attendance = excel() ? excel().attendanceSheet(workbook.SheetNames) : '';
    if (attendance && Object.prototype.hasOwnProperty.call(sheets, attendance)) {
      const layout = excel().layoutOf(matrixOf(X, sheets[attendance]).rows);
      if (layout) throw new Error(LAYOUT_MESSAGES[layout]);
    }
    const sheet = memberSheetOf(X, workbook);
    if (!sheet) throw new Error(sheetNamed(workbook, MEMBER_SHEET) ? MSG_NO_MEMBER_ROWS : MSG_NO_MEMBER_SHEET);
    const members = memberRows(sheet);
    return { sheetName: sheet.name, members, schedules: scheduleRows(X, workbook, members) };
  }

  // ---- composing -----------------------------------------------------------------------

  // Inside the period; an empty bound is open.
  const inPeriod = (member, date) => (!text(member.contractStart) || text(member.contractStart) <= date)
    && (!text(member.contractEnd) || date <= text(member.contractEnd));
  const overlaps = (a, b) => a.start < b.end && b.start < a.end;
  const anyOverlap = (items, together = () => true) => items.some((a, i) => items.slice(i + 1).some((b) => together(a, b) && overlaps(a, b)));
  const visitOf = (row) => (row.visit === null ? {} : { visit: row.visit });
  const ownWorker = (row) => (row.entryWorker ? { worker: row.entryWorker, workerPhone: row.entryPhone } : {});

  // The stored members by exact number and by compared number, built once per import: a
  // file of thousands of members must not scan the whole list for each of its rows.
  function storedIndex(members) {
    const exact = new Map();
    const compared = new Map();
    for (const member of members) {
      if (!member) continue;
      CareValues.append(exact, text(member.personId), member);
      const id = text(member.id);
      const keys = new Set([numberKey(member.personId), id.startsWith('id:') ? numberKey(id.slice(3)) : ''].filter(Boolean));
      keys.forEach((key) => CareValues.append(compared, key, member));
    }
    return { exact, compared };
  }

  /** The stored member a member row names (or null), and the member the row makes of it. */
  function memberOf(index, row, today) {
    const candidates = index.exact.get(row.personId) || [];
    const stored = candidates.find((member) => member.status !== 'archived') || candidates[0] || null;
    if (stored && stored.status === 'archived') throw new Error(msgArchived(row.name));
    const sameNumber = index.compared.get(numberKey(row.personId)) || [];
    if (stored) {
      // The check answers from the members of the number alone as it would from all of them.
      const found = identity().match(sameNumber, { personId: row.personId, name: row.name, birthDate: row.birthDate });
      if (found.status !== 'matched') throw new Error(`${row.name}: ${found.message}`);
    } else if (sameNumber.length) {
      // " l123" beside "L123" would become a second recipient that every identity check
      // then finds twice.
      throw new Error(msgTaken(row.name));
    }
    const base = stored || memberRecords().newMember({ person: row.name, personId: row.personId }, today);
    const next = {
      ...base,
      ...row.fields,
      name: row.name,
      contractStart: row.contractStart || text(base.contractStart),
      contractEnd: row.contractEnd || text(base.contractEnd),
    };
    if (row.birthDate) next.birthDate = row.birthDate;
    const { contractStart: start, contractEnd: end } = next;
    if ((start && !dateValid(start)) || (end && !dateValid(end)) || (start && end && end < start)) throw new Error(msgPeriod(row.name));
    return { stored, next: memberRecords().touch(next, today) };
  }

  // Rows of one change: the same 변경ID (or, without one, the same day) and worker.
  function changeGroups(rows, name) {
    const groups = new Map();
    for (const row of rows) {
      const key = `${row.changeId || `day:${row.date}`}\u0000${workerKey(row)}`;
      const group = groups.get(key);
      if (!group) groups.set(key, [row]);
      else if (group[0].date !== row.date) throw new Error(msgSameDate(name));
      else group.push(row);
    }
    return [...groups.values()];
  }

  /** The personal schedules and changes that a member's schedule rows describe. */
  function schedulesOf(rows, name, at) {
    const newId = () => memberRecords().newId();
    const used = new Set();
    // A change keeps its 변경ID, so that ignore lists of weekly contracts still find it; an
    // id used by two changes of the file would make both one.
    const idOf = (row) => {
      const id = row.changeId && !used.has(row.changeId) ? row.changeId : newId();
      used.add(id);
      return id;
    };
    const owner = (row) => ({ workerKey: workerKey(row), worker: row.worker, workerPhone: row.workerPhone, benefit: '' });

    const scopes = new Map();
    for (const row of rows.filter((item) => item.kind === 'base')) {
      const scopeKey = `${row.date.slice(0, 7)}\u0000${workerKey(row)}`;
      if (!scopes.has(scopeKey)) scopes.set(scopeKey, { scope: { month: row.date.slice(0, 7), ...owner(row), entries: [] }, entries: new Map() });
      const { scope, entries } = scopes.get(scopeKey);
      const entryKey = [row.start, row.end, row.visit, row.entryWorker, row.entryPhone].join('\u0000');
      if (!entries.has(entryKey)) {
        const entry = { id: newId(), start: row.start, end: row.end, ...visitOf(row), ...ownWorker(row), dates: [] };
        entries.set(entryKey, entry);
        scope.entries.push(entry);
      }
      const entry = entries.get(entryKey);
      if (!entry.dates.includes(row.date)) entry.dates.push(row.date);
    }
    const personalSchedules = [...scopes.values()].map(({ scope }) => ({
      ...scope, entries: scope.entries.map((entry) => ({ ...entry, dates: [...entry.dates].sort() })),
    }));

    const singleScheduleChanges = changeGroups(rows.filter((row) => row.kind === 'once'), name).map((group) => ({
      id: idOf(group[0]), ...owner(group[0]), createdAt: at, date: group[0].date,
      entries: group.map((row) => ({ id: newId(), start: row.start, end: row.end, ...visitOf(row), ...ownWorker(row) })),
      wholeMember: group.some((row) => row.wholeMember),
    }));

    const scheduleChanges = changeGroups(rows.filter((row) => row.kind === 'timetable'), name).map((group) => {
      const change = {
        id: idOf(group[0]), ...owner(group[0]), createdAt: at, effectiveFrom: group[0].date,
        rules: group.map((row) => ({
          id: newId(), start: row.start, end: row.end, visit: row.visit === null ? 0 : row.visit, weekdays: row.weekdays, ...ownWorker(row),
        })),
      };
      if (group.some((row) => row.wholeMember)) change.wholeMember = true;
      return change;
    });
    return { personalSchedules, singleScheduleChanges, scheduleChanges };
  }

  /** The overlaps a member's schedule may not hold, checked in the order the office reads them. */
  function checkOverlaps(rows, layers, name) {
    const byDay = new Map();
    for (const row of rows.filter((item) => item.kind === 'base')) {
      const serving = row.entryWorker ? { worker: row.entryWorker, workerPhone: row.entryPhone } : row;
      CareValues.append(byDay, `${row.date}\u0000${workerKey(serving)}`, row);
    }
    if ([...byDay.values()].some((visits) => anyOverlap(visits))) throw new Error(msgBaseOverlap(name));
    const shareDay = (a, b) => a.weekdays.some((day) => b.weekdays.includes(day));
    if (layers.scheduleChanges.some((change) => anyOverlap(change.rules, shareDay))) throw new Error(msgRuleOverlap(name));
    if (layers.singleScheduleChanges.some((change) => anyOverlap(change.entries))) throw new Error(msgOnceOverlap(name));
  }

  const scheduleDay = (row) => row.date;

  /**
   * The members after a recipient workbook: each member row updates the member of exactly
   * its number (an active one must pass the identity check; an archived one is refused) or
   * creates one; the optional columns the sheet has set their fields. Members with schedule
   * rows get their personal schedules, one-time changes and timetable changes replaced by
   * the file's, with the baselines protected; the others keep theirs.
   * @param {object[]} members the current members
   * @param {ParsedWorkbook} parsed from `read`
   * @param {string} today "YYYY-MM-DD" in Seoul
   * @param {{at?: string}} [options] `at`: the time stamp the changes are created with (default today)
   * @returns {ComposedImport}
   * @throws {Error} the first problem, with the message for the user; nothing is changed then
   */
  function compose(members, parsed, today, options = {}) {
    if (!dateValid(today)) throw new TypeError('CareMemberWorkbook.compose: today is missing');
    const at = text(object(options).at) || today;
    const stored = list(members);
    const { members: memberRows = [], schedules: rowsOfSchedule = [] } = object(parsed);
    const index = storedIndex(stored);
    const result = stored.slice();
    const positionOf = new Map(result.map((member, position) => [member, position]));
    const changed = [];
    const fileMembers = new Map();
    for (const row of list(memberRows)) {
      const { stored: before, next } = memberOf(index, row, today);
      const position = before ? positionOf.get(before) : result.length;
      result[position] = next;
      changed.push(next.id);
      fileMembers.set(numberKey(row.personId), { position, name: row.name });
    }

    const rowsByNumber = new Map();
    for (const row of list(rowsOfSchedule)) CareValues.append(rowsByNumber, numberKey(row.personId), row);
    const scheduled = [];
    for (const [number, rows] of rowsByNumber) {
      const { position, name } = fileMembers.get(number);
      const member = result[position];
      if (rows.some((row) => !inPeriod(member, scheduleDay(row)))) throw new Error(msgOutside(name));
      const layers = schedulesOf(rows, name, at);
      checkOverlaps(rows, layers, name);
      result[position] = schedules().protectScheduleBaselines({ ...member, ...layers });
      scheduled.push(member.id);
    }

    const needSetup = [...fileMembers.values()].map(({ position }) => result[position])
      .filter((member) => !dateValid(member.contractStart) || !dateValid(member.contractEnd)).map((member) => member.id);
    return { members: result, changed, withSchedules: scheduled.length, needSetup, scheduled };
  }

  /**
   * One record per member still without a contract period, for the new-member setup: the
   * name, the number, the assigned worker (else "미설정"), today and no times.
   * @param {ComposedImport} composed
   * @param {string} today
   * @returns {object[]}
   */
  function setupRecords(composed, today) {
    if (!dateValid(today)) throw new TypeError('CareMemberWorkbook.setupRecords: today is missing');
    const { members, needSetup } = object(composed);
    const byId = new Map(list(members).map((member) => [member.id, member]));
    return list(needSetup).map((id) => byId.get(id)).map((member) => ({
      person: text(member.name), personId: text(member.personId), worker: trimmed(member.assignedWorker) || '미설정', date: today, start: '', end: '',
    }));
  }

  // Every day a member's schedule layers name.
  const layerDays = (member) => [
    ...list(member.personalSchedules).flatMap((scope) => list(scope.entries).flatMap((entry) => list(entry.dates))),
    ...list(member.singleScheduleChanges).map((change) => change.date),
    ...list(member.scheduleChanges).map((change) => change.effectiveFrom),
  ];

  /**
   * The composed import with the periods (and, for members without schedule rows, the
   * personal schedules) that the new-member setup set. A member's schedule from the file
   * must lie inside the period set for it.
   * @param {ComposedImport} composed
   * @param {object[]} setupMembers the members the setup answered
   * @param {string} today
   * @returns {ComposedImport} with `needSetup` empty
   * @throws {Error} a member still without a period, or a schedule outside it
   */
  function adopt(composed, setupMembers, today) {
    if (!dateValid(today)) throw new TypeError('CareMemberWorkbook.adopt: today is missing');
    const source = object(composed);
    const setup = new Map(list(setupMembers).filter(Boolean).map((member) => [text(member.id), member]));
    const scheduled = new Set(list(source.scheduled));
    const members = list(source.members).slice();
    const positionOf = new Map(members.map((member, position) => [member.id, position]));
    for (const id of list(source.needSetup)) {
      const index = positionOf.get(id);
      const member = members[index];
      const set = setup.get(id);
      const start = text(set && set.contractStart);
      const end = text(set && set.contractEnd);
      if (!dateValid(start) || !dateValid(end) || end < start) throw new Error(msgSetupPeriod(member.name));
      const next = { ...member, contractStart: start, contractEnd: end };
      if (!scheduled.has(id)) next.personalSchedules = list(set.personalSchedules);
      if (layerDays(next).some((day) => day < start || day > end)) throw new Error(msgOutside(member.name));
      members[index] = memberRecords().touch(schedules().protectScheduleBaselines(next), today);
    }
    return { ...source, members, needSetup: [] };
  }

  return {
    read, compose, setupRecords, adopt, cellDate, cellTime, headerName,
    MESSAGES: {
      layout: LAYOUT_MESSAGES, noMemberRows: MSG_NO_MEMBER_ROWS, noMemberSheet: MSG_NO_MEMBER_SHEET, tooMany: MSG_TOO_MANY,
      none: MSG_NONE, required: MSG_REQUIRED, scheduleLimit: MSG_SCHEDULE_LIMIT, kind: MSG_KIND, serial: MSG_SERIAL,
      date: MSG_DATE, time: MSG_TIME, timeRange: MSG_TIME_RANGE,
    },
  };
})();
careDefine('CareMemberWorkbook', CareMemberWorkbook);
