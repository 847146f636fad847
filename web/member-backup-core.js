'use strict';
// Recipient backups: the payload of one recipient or of all, the backup workbook's sheets,
// the file names, reading a payload back from a chosen workbook, and the replace step of a
// restore. Pure: no DOM, no storage, no clock (callers pass `exportedAt` and today; the
// SheetJS library is handed in where a workbook is written or read).
//
// A backup file has been out of the app's hands, so everything read from it is untrusted:
// it is parsed as JSON only, keys that could reach an object's prototype are dropped while
// parsing, and every structural check passes before anything is answered. Written cells are
// plain string or number cells, so no text (a name beginning with "=") ever becomes a formula.

/**
 * @typedef {object} MemberBackup one recipient's payload
 * @property {string} format "marigold-member-backup"
 * @property {number} version 1
 * @property {string} exportedAt ISO time
 * @property {Member} member
 * @property {object[]} rows attendance rows keyed to the member
 * @property {object[]} history older attendance rows keyed to the member
 * @property {object[]} reports
 * @property {object[]} staffReports
 *
 * @typedef {object} CenterLists the lists a backup reads and a restore replaces
 * @property {Member[]} members
 * @property {object[]} rows
 * @property {object[]} history
 * @property {object[]} reports
 * @property {object[]} staffReports
 *
 * @typedef {object} SheetRows one sheet of the backup workbook
 * @property {string} name
 * @property {Array<Array<string|number>>} rows the header row first
 * @property {number[]} widths column widths in characters
 */
// Uses: CareMemberRecords (member keys, number checks), CareSchedules (the base schedule), CareSheets (the
// largest sheet read).
const CareMemberBackup = (() => {
  const { text, trimmed, list, object, copy, append } = CareValues;
  const memberRecords = careUses('CareMemberRecords');
  const schedules = careUses('CareSchedules');
  const sheetReading = careUses('CareSheets');

  const FORMAT_ONE = 'marigold-member-backup';
  const FORMAT_ALL = 'marigold-members-backup';
  const VERSION = 1;
  // A text cell holds at most 32,767 characters in a spreadsheet program; long texts are
  // spread over numbered rows well below that, and the payload in smaller pieces still.
  const TEXT_PIECE = 30000;
  const DATA_PIECE = 28000;
  const CELL_LIMIT = 32767;
  // Keys that reach an object's prototype when copied by assignment.
  const UNSAFE_KEYS = new Set(['__proto__', 'constructor', 'prototype']);
  const DAY_LETTERS = ['일', '월', '화', '수', '목', '금', '토'];
  const FILE_CHARACTERS = /[\\/:*?"<>|]/g;

  const SHEET = Object.freeze({
    members: '회원정보', schedules: '개인일정', attendance: '출퇴근확인', conditions: '상태변화기록지',
    transcripts: '상담전사문', data: '복원데이터', guide: '백업안내',
  });
  const MEMBER_COLUMNS = [
    ['인정번호', 'personId'], ['수급자명', 'name'], ['계약시작일', 'contractStart'], ['계약종료일', 'contractEnd'],
    ['보호자명', 'guardianName'], ['보호자전화', 'guardianPhone'], ['주소', 'address'], ['메모', 'note'],
    ['등급', 'careGrade'], ['급여제공자명', 'assignedWorker'], ['시설장명', 'managerName'],
  ];
  const SCHEDULE_HEADER = [
    '인정번호', '수급자명', '구분', '변경ID', '적용일', '요양요원', '요원전화', '시작시간', '종료시간', '일정날짜', '요일',
    '변경후요양요원', '변경후요원전화', '방문순서', '전체일정변경',
  ];
  const ATTENDANCE_HEADER = ['날짜', '수급자', '요양요원', '계약시작', '계약종료', '태그시작', '태그종료', '확인상황', '확인메모'];
  const CONDITION_HEADER = ['인정번호', '수급자', '기록일', '작성 요양요원', '직원ID', '기록ID', '이전기록ID', '내용순서', '요양요원 원문', '센터 검토 메모'];
  const TRANSCRIPT_HEADER = ['인정번호', '수급자', '상담일', '상담월', '일지ID', '전사문순서', '상담 전사문', '전사문 입력시각'];
  const DATA_HEADER = ['복원순서', '백업데이터_수정금지'];
  const GUIDE_ROWS = [
    ['안내', '내용'],
    ['복원 방법', '수급자 정보 화면의 ‘수급자 엑셀 가져오기’에서 이 파일을 선택하면 복원데이터 시트의 내용으로 백업 시점의 자료를 복원합니다.'],
    ['주의', '복원데이터 시트를 수정하면 복원하지 못할 수 있습니다. 복원하면 같은 수급자의 현재 회원정보·시간표·출퇴근·상담일지를 백업 내용으로 교체하며, 다른 수급자의 자료는 그대로 유지됩니다.'],
    ['포함 제외', '가져오기 원본 첨부파일, 음성파일과 API 키는 백업에 포함되지 않습니다.'],
  ];
  const KIND_BASE = '기본';
  const KIND_ONCE = '1회변경';
  const KIND_TIMETABLE = '시간표변경';
  const WHOLE_DAY = '예';

  const MSG_NOT_BACKUP = '수급자별 엑셀 백업 파일을 선택하세요.';
  const MSG_ORDER = '백업데이터 순서가 올바르지 않습니다.';
  const MSG_ALL = '전체 백업 형식을 확인하세요.';
  const MSG_DUPLICATE = '중복된 수급자 백업입니다.';
  const MSG_FORMAT = '지원하는 수급자 백업 형식이 아닙니다.';
  const MSG_MISMATCH = '백업의 수급자 정보가 일치하지 않습니다.';
  const MSG_TOO_LONG = '백업의 회원 정보가 허용된 길이를 넘습니다. 다른 백업 파일을 선택해 주세요.';
  const MSG_NUMBER_CHARS = '백업의 인정번호는 영문자와 숫자로만 되어 있어야 합니다.';

  // The fields of a member record: a restore keeps these and nothing else, so a backup cannot
  // bring in fields of its own, nor texts longer than any screen or import would have stored.
  const MEMBER_FIELDS = new Set([
    'id', 'name', 'personId', 'status', 'archivedAt', 'createdAt', 'lastInputDate', 'remindAfter', 'birthDate', 'careGrade',
    'assignedWorker', 'assignedWorkerBaseline', 'contractAssignment', 'assignmentNotifications', 'managerName', 'guardianName',
    'guardianPhone', 'address', 'note', 'contractStart', 'contractEnd', 'contractPeriodHistory', 'contractPeriodSource',
    'recognitionStart', 'recognitionEnd', 'personalPlanNumber', 'benefit', 'benefitContractDate', 'provisionApplicationStart',
    'provisionApplicationEnd', 'provisionWrittenDate', 'currentProvisionPlanId', 'currentProvisionSyncedAt', 'institutionCode',
    'institutionName', 'careProvisionPlans', 'needsDocuments', 'eligibilityMonths', 'eligibilityImportHistory', 'memberInfoChanges',
    'personalReviews', 'latestContracts', 'conditionRecords', 'conditionRecordPages', 'personalSchedules', 'scheduleChanges',
    'supersededScheduleChanges', 'singleScheduleChanges', 'scheduleRestorations', 'weeklyContract', 'weeklyContractHistory',
    'independentSchedules', 'permanentScheduleChanges', 'permanentScheduleHistory', 'monthlySchedules', 'monthlyScheduleHistory',
    'longtermSchedules',
  ]);
  // The longest text any screen or import stores in a member's field: the edit dialog's
  // limits are smaller, but the recipient workbook brings a cell's text whole, and a backup of
  // what it stored must restore. A spreadsheet cell holds 32,767 characters at most.
  const LONGEST_TEXT = 32767;
  const NAME_FIELDS = ['name', 'guardianName', 'managerName', 'assignedWorker', 'institutionName', 'institutionCode'];

  const isRecord = (value) => Boolean(value) && typeof value === 'object' && !Array.isArray(value);
  const filled = (value) => typeof value === 'string' && value.trim() !== '';
  const keyFor = (record, members) => memberRecords().keyFor(record, members);
  const numberKey = (value) => memberRecords().numberKey(value);

  // ---- payloads ----------------------------------------------------------------------

  /**
   * The member key of any record against `members`, for many records at once. A record that
   * finds no member keys as it would against an empty list.
   */
  function keyer(members) {
    const find = memberRecords().memberFinder(members);
    return (record) => {
      const found = find(record);
      return found ? text(found.id) : keyFor(record);
    };
  }

  // The list's records grouped by their member key.
  function byKey(records, keyOf) {
    const groups = new Map();
    list(records).forEach((record) => append(groups, keyOf(record), record));
    return groups;
  }

  // The documents of each member, kept in their list order: those whose `memberId` is the
  // member's id and those whose `personId` is its recognition number.
  function documentsOf(papers) {
    const byMember = new Map();
    const byNumber = new Map();
    list(papers).forEach((paper, at) => {
      if (!isRecord(paper)) return;
      append(byMember, text(paper.memberId), at);
      const number = trimmed(paper.personId);
      if (number) append(byNumber, number, at);
    });
    const all = list(papers);
    return (member) => {
      const number = trimmed(member.personId);
      const found = new Set([...(byMember.get(text(member.id)) || []), ...((number && byNumber.get(number)) || [])]);
      return [...found].sort((a, b) => a - b).map((at) => copy(all[at]));
    };
  }

  // Payloads of the chosen members, with one pass over each list.
  function payloadsOf(state, chosen, exportedAt) {
    const lists = object(state);
    const keyOf = keyer(lists.members);
    const rows = byKey(lists.rows, keyOf);
    const history = byKey(lists.history, keyOf);
    const reports = documentsOf(lists.reports);
    const staffReports = documentsOf(lists.staffReports);
    return chosen.map((member) => ({
      format: FORMAT_ONE,
      version: VERSION,
      exportedAt: text(exportedAt),
      member: copy(member),
      rows: copy(rows.get(text(member.id)) || []),
      history: copy(history.get(text(member.id)) || []),
      reports: reports(member),
      staffReports: staffReports(member),
    }));
  }

  /**
   * The backup of one recipient, or null when no member has that id.
   * @param {CenterLists} state
   * @param {string} memberId
   * @param {string} exportedAt ISO time
   * @returns {MemberBackup|null}
   */
  function memberPayload(state, memberId, exportedAt) {
    const member = list(object(state).members).find((one) => isRecord(one) && text(one.id) === text(memberId));
    return member ? payloadsOf(state, [member], exportedAt)[0] : null;
  }

  /**
   * The backup of every recipient, archived ones included.
   * @param {CenterLists} state
   * @param {string} exportedAt ISO time
   * @returns {{format: string, version: number, exportedAt: string, backups: MemberBackup[]}}
   */
  function allPayload(state, exportedAt) {
    const members = list(object(state).members).filter(isRecord);
    return { format: FORMAT_ALL, version: VERSION, exportedAt: text(exportedAt), backups: payloadsOf(state, members, exportedAt) };
  }

  /** The single payloads of a payload: itself, or the backups of an all-recipients payload. */
  const backupsOf = (payload) => (object(payload).format === FORMAT_ALL ? list(payload.backups) : [payload]);

  // ---- sheets ------------------------------------------------------------------------

  /**
   * Pieces of a text of at most `size` characters; never between the two halves of a
   * character outside the basic plane, which a spreadsheet would store as two broken ones.
   */
  function pieces(value, size) {
    const whole = text(value);
    const parts = [];
    let at = 0;
    while (at < whole.length) {
      let end = Math.min(at + size, whole.length);
      const last = whole.charCodeAt(end - 1);
      if (end < whole.length && end - at > 1 && last >= 0xd800 && last <= 0xdbff) end -= 1;
      parts.push(whole.slice(at, end));
      at = end;
    }
    return parts.length ? parts : [''];
  }

  // "9:05" and "09:05:30" as "09:05"; anything else as written.
  function clock(value) {
    const written = trimmed(value);
    const found = /^(\d{1,2}):(\d{2})(?::\d{2})?$/.exec(written);
    return found ? `${found[1].padStart(2, '0')}:${found[2]}` : written;
  }

  function visitNumber(visit) {
    if (visit === undefined || visit === null || visit === '') return '';
    const number = Number(visit);
    return Number.isInteger(number) && number >= 0 ? number + 1 : '';
  }

  function weekdayLetters(weekdays) {
    const letters = [];
    list(weekdays).forEach((day) => {
      const letter = DAY_LETTERS[Number(day)];
      if (letter && !letters.includes(letter)) letters.push(letter);
    });
    return letters.join(',');
  }

  // One row of "개인일정" in the column order of its header.
  function scheduleRow(member, values) {
    return SCHEDULE_HEADER.map((title) => {
      if (title === '인정번호') return text(member.personId);
      if (title === '수급자명') return text(member.name);
      const value = values[title];
      return value === undefined ? '' : value;
    });
  }

  function scheduleRows(member) {
    const out = [];
    for (const scope of list(schedules().baseSchedules(member))) {
      if (!isRecord(scope)) continue;
      for (const entry of list(scope.entries)) {
        if (!isRecord(entry)) continue;
        for (const date of list(entry.dates)) {
          out.push(scheduleRow(member, {
            구분: KIND_BASE, 요양요원: text(scope.worker), 요원전화: text(scope.workerPhone),
            시작시간: clock(entry.start), 종료시간: clock(entry.end), 일정날짜: text(date),
            변경후요양요원: text(entry.worker), 변경후요원전화: text(entry.workerPhone), 방문순서: visitNumber(entry.visit),
          }));
        }
      }
    }
    for (const change of list(member.singleScheduleChanges)) {
      if (!isRecord(change)) continue;
      for (const entry of list(change.entries)) {
        if (!isRecord(entry)) continue;
        out.push(scheduleRow(member, {
          구분: KIND_ONCE, 변경ID: text(change.id), 적용일: text(change.date), 요양요원: text(change.worker),
          요원전화: text(change.workerPhone), 시작시간: clock(entry.start), 종료시간: clock(entry.end), 일정날짜: text(change.date),
          변경후요양요원: text(entry.worker), 변경후요원전화: text(entry.workerPhone), 방문순서: visitNumber(entry.visit),
          전체일정변경: change.wholeMember === true ? WHOLE_DAY : '',
        }));
      }
    }
    for (const change of list(member.scheduleChanges)) {
      if (!isRecord(change)) continue;
      for (const rule of list(change.rules)) {
        if (!isRecord(rule)) continue;
        out.push(scheduleRow(member, {
          구분: KIND_TIMETABLE, 변경ID: text(change.id), 적용일: text(change.effectiveFrom), 요양요원: text(change.worker),
          요원전화: text(change.workerPhone), 시작시간: clock(rule.start), 종료시간: clock(rule.end), 요일: weekdayLetters(rule.weekdays),
          변경후요양요원: text(rule.worker), 변경후요원전화: text(rule.workerPhone), 방문순서: visitNumber(rule.visit),
          전체일정변경: change.wholeMember === true ? WHOLE_DAY : '',
        }));
      }
    }
    return out;
  }

  function attendanceRows(backup) {
    return [...list(backup.rows), ...list(backup.history)].filter(isRecord).map((row) => {
      const review = object(row.review);
      return [
        text(row.date), text(row.person), text(row.worker), text(row.start), text(row.end),
        text(row.actualStart), text(row.actualEnd), text(review.reason), text(review.memo),
      ];
    });
  }

  // Both long texts of a record run in parallel over as many numbered rows as the longer needs.
  function conditionRows(member) {
    const out = [];
    for (const record of list(member.conditionRecords)) {
      if (!isRecord(record)) continue;
      const original = pieces(record.originalText, TEXT_PIECE);
      const review = pieces(record.reviewNote, TEXT_PIECE);
      for (let at = 0; at < Math.max(original.length, review.length); at += 1) {
        out.push([
          text(member.personId), text(member.name), text(record.date), text(record.authorName), text(record.authorEmployeeId),
          text(record.id), text(record.parentId), at + 1, original[at] || '', review[at] || '',
        ]);
      }
    }
    return out;
  }

  function transcriptRows(backup) {
    const member = backup.member;
    const out = [];
    for (const report of list(backup.reports)) {
      if (!isRecord(report) || !trimmed(report.transcript)) continue;
      pieces(report.transcript, TEXT_PIECE).forEach((piece, at) => {
        out.push([
          text(member.personId), text(member.name), text(report.consultationDate) || text(report.day), text(report.month),
          text(report.id), at + 1, piece, text(report.transcriptReceivedAt),
        ]);
      });
    }
    return out;
  }

  /**
   * The sheets of the backup workbook, in their order, as rows of cell values.
   * @param {MemberBackup|{backups: MemberBackup[]}} payload
   * @returns {SheetRows[]}
   */
  function sheets(payload) {
    const backups = backupsOf(payload).filter((backup) => isRecord(backup) && isRecord(backup.member));
    const memberRows = backups.map(({ member }) => MEMBER_COLUMNS.map(([, field]) => text(member[field])));
    const data = pieces(JSON.stringify(payload), DATA_PIECE).map((piece, at) => [at, piece]);
    return [
      { name: SHEET.members, rows: [MEMBER_COLUMNS.map(([title]) => title), ...memberRows], widths: MEMBER_COLUMNS.map(() => 16) },
      { name: SHEET.schedules, rows: [SCHEDULE_HEADER, ...backups.flatMap(({ member }) => scheduleRows(member))], widths: SCHEDULE_HEADER.map(() => 14) },
      { name: SHEET.attendance, rows: [ATTENDANCE_HEADER, ...backups.flatMap(attendanceRows)], widths: [12, 14, 14, 10, 10, 10, 10, 18, 40] },
      { name: SHEET.conditions, rows: [CONDITION_HEADER, ...backups.flatMap(({ member }) => conditionRows(member))], widths: [14, 14, 12, 14, 14, 20, 20, 8, 60, 40] },
      { name: SHEET.transcripts, rows: [TRANSCRIPT_HEADER, ...backups.flatMap(transcriptRows)], widths: [14, 14, 12, 10, 20, 8, 60, 24] },
      { name: SHEET.data, rows: [DATA_HEADER, ...data], widths: [10, 100] },
      { name: SHEET.guide, rows: GUIDE_ROWS.map((row) => [...row]), widths: [14, 100] },
    ];
  }

  // A sheet whose texts are string cells and whose numbers are number cells, set cell by cell
  // so that no writer's guess ever reads a text as a formula or a date.
  function sheetOf(X, rows, widths) {
    const sheet = {};
    let lastColumn = 0;
    rows.forEach((row, r) => row.forEach((value, c) => {
      if (value === '' || value === undefined || value === null) return;
      const cell = typeof value === 'number' && Number.isFinite(value)
        ? { t: 'n', v: value }
        : { t: 's', v: text(value).slice(0, CELL_LIMIT) };
      sheet[X.utils.encode_cell({ r, c })] = cell;
      lastColumn = Math.max(lastColumn, c);
    }));
    const columns = Math.max(lastColumn + 1, rows[0] ? rows[0].length : 1);
    sheet['!ref'] = X.utils.encode_range({ s: { r: 0, c: 0 }, e: { r: Math.max(rows.length - 1, 0), c: columns - 1 } });
    sheet['!cols'] = list(widths).map((wch) => ({ wch }));
    return sheet;
  }

  /**
   * The backup workbook of a payload, ready for `X.write`.
   * @param {object} X the SheetJS library
   * @param {MemberBackup|{backups: MemberBackup[]}} payload
   * @returns {object}
   */
  function workbook(X, payload) {
    const book = X.utils.book_new();
    for (const sheet of sheets(payload)) X.utils.book_append_sheet(book, sheetOf(X, sheet.rows, sheet.widths), sheet.name);
    return book;
  }

  /** The choices of the backup panel: every member, name and number, in name order. */
  function choices(members) {
    return list(members).filter((member) => isRecord(member) && text(member.id))
      .map((member) => ({
        id: text(member.id), name: text(member.name), personId: text(member.personId),
        label: `${text(member.name)} · ${trimmed(member.personId) || '인정번호 없음'}`,
      }))
      .sort((a, b) => a.name.localeCompare(b.name, 'ko') || (a.personId < b.personId ? -1 : a.personId > b.personId ? 1 : 0));
  }

  // ---- file names ----------------------------------------------------------------------

  /** "<name>_전체백업_<today>.xlsx", with the characters no file name may hold replaced. */
  function memberFileName(name, today) {
    // Control characters are no more welcome in a file name than the listed ones.
    const safe = text(name).replace(FILE_CHARACTERS, '_').replace(/[\u0000-\u001f\u007f]/g, '_').trim() || '수급자';
    return `${safe}_전체백업_${text(today)}.xlsx`;
  }

  /** "모든수급자_전체백업_<today>.xlsx". */
  const allFileName = (today) => `모든수급자_전체백업_${text(today)}.xlsx`;

  // ---- reading a backup back ------------------------------------------------------------

  /** True when the workbook carries a restore sheet, whatever else it holds. */
  function isBackup(book) {
    const names = list(object(book).SheetNames).map(text);
    return names.includes(SHEET.data) && Object.prototype.hasOwnProperty.call(object(object(book).Sheets), SHEET.data);
  }

  const orderAt = (value, at) => (typeof value === 'number' ? value === at : typeof value === 'string' && value.trim() === String(at));

  // The payload text of the restore sheet: the pieces after the header, each numbered in order.
  function payloadText(X, book) {
    if (!isBackup(book)) throw new Error(MSG_NOT_BACKUP);
    const sheet = book.Sheets[SHEET.data];
    // A restore sheet past the largest sheet read would be read in part: refused whole.
    if (sheet && !sheetReading().sheetFits(X, sheet)) throw new Error(sheetReading().MESSAGES.sheetTooLarge);
    const rows = sheet && sheet['!ref'] ? X.utils.sheet_to_json(sheet, { header: 1, raw: true, defval: '', blankrows: false }) : [];
    const data = rows.slice(1);
    if (!data.length) throw new Error(MSG_ORDER);
    return data.map((row, at) => {
      const cells = list(row);
      if (!orderAt(cells[0], at) || typeof cells[1] !== 'string' || !cells[1]) throw new Error(MSG_ORDER);
      return cells[1];
    }).join('');
  }

  // JSON only, and without the keys that reach a prototype, at any depth.
  function parsePayload(json) {
    try {
      return JSON.parse(json, (key, value) => (UNSAFE_KEYS.has(key) ? undefined : value));
    } catch (error) {
      throw new Error(MSG_FORMAT);
    }
  }

  const recordList = (value) => Array.isArray(value) && value.every(isRecord);

  // A member's identity as the backup states it: with a recognition number the id must be
  // that number's key; without one the stored id stands (a member keyed by its first name
  // keeps that key after a rename).
  function identityHolds(member) {
    const number = trimmed(member.personId);
    if (!number) return true;
    const id = text(member.id);
    // The key lookup itself forgives this (a member list of one always finds its member), so
    // the number is compared with the id directly, as the key index compares numbers.
    return id.startsWith('id:') && numberKey(id.slice(3)) === numberKey(number);
  }

  /**
   * The member a backup restores: the fields of a member record only, its names without
   * invisible characters, its texts no longer than a spreadsheet cell holds.
   * @throws {Error} the message for the user
   */
  function restoredMember(member) {
    const kept = {};
    for (const field of Object.keys(member)) {
      if (!MEMBER_FIELDS.has(field)) continue;
      let value = member[field];
      if (typeof value === 'string') {
        if (NAME_FIELDS.includes(field)) value = memberRecords().cleanName(value);
        else if (field === 'note') value = CareValues.visibleLines(value);
        if (value.length > LONGEST_TEXT) throw new Error(MSG_TOO_LONG);
      }
      kept[field] = value;
    }
    if (trimmed(kept.personId) && !memberRecords().numberValid(kept.personId)) throw new Error(MSG_NUMBER_CHARS);
    if (!filled(kept.name)) throw new Error(MSG_FORMAT);
    return kept;
  }

  /**
   * One recipient's payload checked: its shape, its member's identity, and that everything
   * in it belongs to that member: every report and staff report names the member's id or its
   * number, and no other number (compared as numbers are everywhere).
   * @throws {Error} the message for the user
   */
  function checkOne(payload) {
    const shaped = isRecord(payload) && payload.format === FORMAT_ONE && payload.version === VERSION
      && isRecord(payload.member) && filled(payload.member.id) && filled(payload.member.name)
      && ['rows', 'history', 'reports', 'staffReports'].every((field) => recordList(payload[field]));
    if (!shaped) throw new Error(MSG_FORMAT);
    const member = restoredMember(payload.member);
    const id = text(member.id);
    const number = numberKey(member.personId);
    const alone = [member];
    const keyed = (row) => keyFor(row, alone) === id;
    // A document is found by its member id or by its number; whichever it names, it names no
    // other number. An id that is another recipient's is refused by the restore, which knows
    // the center's recipients (a stale id that names nobody stays, as the backup found it).
    const owned = (paper) => {
      const paperNumber = numberKey(paper.personId);
      return (text(paper.memberId) === id || (number !== '' && paperNumber === number)) && (paperNumber === '' || paperNumber === number);
    };
    const belongs = identityHolds(member) && payload.rows.every(keyed) && payload.history.every(keyed)
      && payload.reports.every(owned) && payload.staffReports.every(owned);
    if (!belongs) throw new Error(MSG_MISMATCH);
    return { ...payload, member, ...(member.name !== payload.member.name ? { nameCleaned: true } : {}) };
  }

  /**
   * The single payloads of a parsed backup, every one checked.
   * @param {*} payload
   * @returns {MemberBackup[]}
   * @throws {Error} the message for the user
   */
  function check(payload) {
    if (!isRecord(payload) || payload.format !== FORMAT_ALL) return [checkOne(payload)];
    if (payload.version !== VERSION || !Array.isArray(payload.backups) || !payload.backups.length) throw new Error(MSG_ALL);
    const backups = payload.backups.map(checkOne);
    // One recipient is one number, whatever its case or spacing, as the identity check has it.
    const ids = new Set(backups.map((backup) => text(backup.member.id)));
    const numbers = new Set(backups.map((backup) => numberKey(backup.member.personId)).filter(Boolean));
    const numbered = backups.filter((backup) => numberKey(backup.member.personId)).length;
    if (ids.size !== backups.length || numbers.size !== numbered) throw new Error(MSG_DUPLICATE);
    return backups;
  }

  /**
   * The checked single payloads of a backup workbook.
   * @param {object} X the SheetJS library
   * @param {object} book a workbook as read from a file
   * @returns {MemberBackup[]}
   * @throws {Error} the message for the user
   */
  function read(X, book) {
    return check(parsePayload(payloadText(X, book)));
  }

  /** "<name>님" for one backup, "수급자 <n>명" for several: how the restore names them. */
  const label = (backups) => (list(backups).length === 1 ? `${text(backups[0].member.name)}님` : `수급자 ${list(backups).length}명`);

  // ---- restore -----------------------------------------------------------------------------

  /**
   * The lists after restoring checked backups: the restored members' rows, history rows,
   * reports and staff reports replace theirs; other recipients keep everything; restored
   * members replace theirs and come last. The inputs stay as they were.
   * @throws {Error} the mismatch message when a document names another recipient's id
   * @param {CenterLists} state
   * @param {MemberBackup[]} backups from `read`
   * @returns {CenterLists}
   */
  function restore(state, backups) {
    const lists = object(state);
    const chosen = list(backups);
    const ids = new Set(chosen.map((backup) => text(backup.member.id)));
    // A document of one backup that names another recipient's id would land in that
    // recipient's documents: the whole restore is refused.
    const known = new Set([...list(lists.members).filter(isRecord).map((member) => text(member.id)), ...ids]);
    for (const backup of chosen) {
      const own = text(backup.member.id);
      const elsewhere = (paper) => known.has(text(paper.memberId)) && text(paper.memberId) !== own;
      if (list(backup.reports).some(elsewhere) || list(backup.staffReports).some(elsewhere)) throw new Error(MSG_MISMATCH);
    }
    const numbers = new Set(chosen.map((backup) => numberKey(backup.member.personId)).filter(Boolean));
    const keyOf = keyer(lists.members);
    const keepRow = (row) => !ids.has(keyOf(row));
    const owned = (paper) => isRecord(paper) && (ids.has(text(paper.memberId)) || numbers.has(numberKey(paper.personId)));
    // Of all recipients, a document naming one by id and another by number is in two backups.
    const distinct = (papers) => {
      const seen = new Set();
      return papers.filter((paper) => {
        const id = typeof paper.id === 'string' && paper.id ? paper.id : null;
        if (id === null) return true;
        if (seen.has(id)) return false;
        seen.add(id);
        return true;
      });
    };
    return {
      members: [...list(lists.members).filter((member) => !(isRecord(member) && ids.has(text(member.id)))), ...chosen.map((backup) => backup.member)],
      rows: [...list(lists.rows).filter(keepRow), ...chosen.flatMap((backup) => backup.rows)],
      history: [...list(lists.history).filter(keepRow), ...chosen.flatMap((backup) => backup.history)],
      reports: [...list(lists.reports).filter((paper) => !owned(paper)), ...distinct(chosen.flatMap((backup) => backup.reports))],
      staffReports: [...list(lists.staffReports).filter((paper) => !owned(paper)), ...distinct(chosen.flatMap((backup) => backup.staffReports))],
    };
  }

  return {
    memberPayload, allPayload, sheets, workbook, choices, memberFileName, allFileName, isBackup, read, check, label, restore,
    FORMATS: Object.freeze({ one: FORMAT_ONE, all: FORMAT_ALL }),
    SHEETS: SHEET,
    MESSAGES: Object.freeze({
      notBackup: MSG_NOT_BACKUP, order: MSG_ORDER, all: MSG_ALL, duplicate: MSG_DUPLICATE, format: MSG_FORMAT, mismatch: MSG_MISMATCH,
      tooLong: MSG_TOO_LONG, numberChars: MSG_NUMBER_CHARS,
    }),
  };
})();
careDefine('CareMemberBackup', CareMemberBackup);
