'use strict';
// Attendance workbooks: reading the two layouts of the national system, and the time
// arithmetic of a visit that the visit rules measure with.
// Pure: no DOM, no storage; the time of a merge is the caller's, else the one clock's (the
// worker, which has no clock, only reads). Also loaded inside the workbook worker, with the
// dates core beside it and no other.

// Uses: CareDates (timestamps and times); for the merge alone, CareMemberRecords (demo rows
// and member keys), which the worker does without.
const CareExcel = (() => {
  const MINUTE_MS = 60000;
  const DAY_MINUTES = 1440;
  const dates = careUses('CareDates');
  const memberRecords = careUses('CareMemberRecords');
  const instant = (value) => dates().instant(value);
  const seconds = (value) => dates().seconds(value);

  const fieldsOf = (actual) => (actual
    ? { start: 'actualStart', end: 'actualEnd', startAt: 'actualStartAt', endAt: 'actualEndAt' }
    : { start: 'start', end: 'end', startAt: 'startAt', endAt: 'endAt' });

  // Minutes from one moment to another: from their two instants when both exist, else from
  // their two times (with `wrap` an end before the start lies on the next day), else null.
  function between(fromInstant, toInstant, fromTime, toTime, wrap) {
    if (fromInstant !== null && toInstant !== null) return (toInstant - fromInstant) / MINUTE_MS;
    const from = seconds(fromTime);
    const to = seconds(toTime);
    if (from === null || to === null) return null;
    return wrap ? ((to - from) / 60 + DAY_MINUTES) % DAY_MINUTES : (to - from) / 60;
  }

  /**
   * Duration in minutes of the contracted visit, or with `actual` of the tagged one: from
   * the two timestamps when both exist, else from the two times (an end before the start
   * lies on the next day), else null.
   * @param {object} record an attendance row
   * @param {boolean} [actual]
   * @returns {number|null}
   */
  function minutes(record, actual = false) {
    const row = record || {};
    const names = fieldsOf(actual);
    return between(instant(row[names.startAt]), instant(row[names.endAt]), row[names.start], row[names.end], true);
  }

  /**
   * Tagged minus contracted start (or, with `ending`, end) in minutes, signed: from the
   * timestamps when both exist, else from the two times without wrapping, else null.
   * @param {object} record an attendance row
   * @param {boolean} [ending]
   * @returns {number|null}
   */
  function difference(record, ending = false) {
    const row = record || {};
    const contract = ending ? 'end' : 'start';
    const tag = ending ? 'actualEnd' : 'actualStart';
    return between(instant(row[`${contract}At`]), instant(row[`${tag}At`]), row[contract], row[tag], false);
  }

  /**
   * `difference` of the start and of the end, and `minutes` of the tagged and of the
   * contracted visit, at once: each timestamp is read once, not twice (the rules measure
   * every visit of the month on every render).
   * @param {object} record an attendance row
   * @returns {{startDifference: number|null, endDifference: number|null, actualMinutes: number|null, plannedMinutes: number|null}}
   */
  function measures(record) {
    const row = record || {};
    return measuredAt(row, instant(row.startAt), instant(row.endAt), instant(row.actualStartAt), instant(row.actualEndAt));
  }

  /**
   * `measures` of a record whose four timestamps were read already (milliseconds, or null
   * for none): the rules compute a planned visit's from its date and times.
   */
  function measuredAt(record, startAt, endAt, actualStartAt, actualEndAt) {
    const row = record || {};
    return {
      startDifference: between(startAt, actualStartAt, row.start, row.actualStart, false),
      endDifference: between(endAt, actualEndAt, row.end, row.actualEnd, false),
      actualMinutes: between(actualStartAt, actualEndAt, row.actualStart, row.actualEnd, true),
      plannedMinutes: between(startAt, endAt, row.start, row.end, true),
    };
  }

  // ---- layouts ------------------------------------------------------------------------

  // A header stands within the first rows; below them a file of another kind is not read
  // as attendance however its later rows look.
  const LAYOUT_ROWS = 12;
  const MONTHLY_HEADERS = ['수급자명', '시작일시', '종료일시', '요양보호사명'];
  const ATTENDANCE_SHEET = '전송내용';
  const squeezedRow = (row) => (Array.isArray(row) ? row : []).map((cell) => CareValues.squeeze(cell));

  const monthlyHeader = (cells) => MONTHLY_HEADERS.every((title) => cells.includes(title));
  const dailyHeader = (cells) => cells.some((cell) => cell.includes('수급자') && cell.includes('성명'))
    && cells.some((cell) => cell.includes('요양요원'))
    && cells.includes('급여계약통보') && cells.includes('서비스제공');

  /**
   * Which attendance layout a sheet is, from its header: "monthly-rfid" (the monthly list
   * of tags), "daily-transmission" (the daily list with contract and service times), or ""
   * for neither. The monthly header is tried first, as the attendance reader does. Only the
   * header is recognised here; whether the daily list's second header row is sound is the
   * reader's concern.
   * @param {Array<Array<*>>} rows the sheet's cells, row by row
   * @returns {'monthly-rfid'|'daily-transmission'|''}
   */
  function layoutOf(rows) {
    const head = (Array.isArray(rows) ? rows : []).slice(0, LAYOUT_ROWS).map(squeezedRow);
    if (head.some(monthlyHeader)) return 'monthly-rfid';
    if (head.some(dailyHeader)) return 'daily-transmission';
    return '';
  }

  /**
   * The sheet an attendance workbook is read from: the first named "전송내용" (white space
   * ignored), else the first sheet; "" for a workbook without sheets.
   * @param {string[]} sheetNames
   * @returns {string}
   */
  function attendanceSheet(sheetNames) {
    const names = (Array.isArray(sheetNames) ? sheetNames : []).map((name) => CareValues.text(name));
    return names.find((name) => CareValues.squeeze(name) === ATTENDANCE_SHEET) || names[0] || '';
  }

  // ---- names and cells ----------------------------------------------------------------

  const { text, squeeze } = CareValues;
  const YES_NO = /\s*[(（]\s*[YyNn]\s*[)）]\s*$/;
  // A grade written after the name: "(3등급)", "(3급)" or "(인지지원등급)", in ASCII or
  // full-width parentheses. "(3급)" is removed from the name too: left in, the cleaned name
  // would never equal the registered one.
  const GRADE = /\s*[(（]\s*(?:([1-5])\s*(?:등급|급)|(인지\s*지원\s*등급))\s*[)）]\s*$/;

  /**
   * The grade annotation of a raw recipient cell: "N등급" for a digit 1 to 5, "인지지원등급",
   * or "" when the cell carries none.
   * @param {*} value the cell as the workbook holds it
   * @returns {string}
   */
  function gradeAnnotation(value) {
    const found = text(value).replace(YES_NO, '').match(GRADE);
    if (!found) return '';
    return found[1] ? `${found[1]}등급` : '인지지원등급';
  }

  /** A name cell without its "(Y)"/"(N)" mark and grade annotation, white space collapsed. */
  function cleanName(value) {
    return CareValues.visible(value).replace(YES_NO, '').replace(GRADE, '').trim().replace(/\s+/g, ' ');
  }

  const MSG_SERIAL = '잘못된 날짜 숫자';
  const MSG_SHAPE = '날짜·시간 형식을 읽을 수 없음';
  const MSG_INVALID = '유효하지 않은 날짜·시간';
  const SERIAL_EPOCH = 25569;           // the spreadsheet serial of 1970-01-01
  const DAY_MS = 86400000;
  const BLANK = new Set(['', '-', '–', '—']);
  const UNTAGGED = new Set(['미확인', '미전송', '없음']);
  const STAMP_TEXT = /^(\d{4})[./-](\d{1,2})[./-](\d{1,2})(?:T|\s+)(\d{1,2}):(\d{2})(?::(\d{2}))?$/;
  const DATE_TEXT = /^(\d{4})[./-](\d{1,2})[./-](\d{1,2})$/;
  const pad = (n) => (n < 10 ? `0${n}` : String(n));

  class CellError extends Error {}

  function realMoment(year, month, day, hours, minutes, secs) {
    const days = [31, year % 4 === 0 && (year % 100 !== 0 || year % 400 === 0) ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31];
    return year >= 1900 && year <= 2200 && month >= 1 && month <= 12 && day >= 1 && day <= days[month - 1]
      && hours <= 23 && minutes <= 59 && secs <= 59;
  }

  function moment(year, month, day, hours, minutes, secs) {
    if (!realMoment(year, month, day, hours, minutes, secs)) throw new CellError(MSG_INVALID);
    const date = `${year}-${pad(month)}-${pad(day)}`;
    const clock = `${pad(hours)}:${pad(minutes)}`;
    const time = secs ? `${clock}:${pad(secs)}` : clock;
    return { date, time, timestamp: `${date}T${clock}:${pad(secs)}`, instant: Date.UTC(year, month - 1, day, hours, minutes, secs) };
  }

  /**
   * A date-and-time cell: a spreadsheet serial or a text "YYYY-MM-DD HH:MM[:SS]" (".", "/"
   * or "-" between the date's parts, "T" or white space before the time). Empty cells and a
   * lone dash are no value; with `service` (a tag cell) so are "미확인", "미전송", "없음" and
   * a bare date.
   * @param {*} value the raw cell
   * @param {boolean} [service]
   * @returns {{date: string, time: string, timestamp: string, instant: number}|null}
   * @throws {Error} with the message for the user when the cell is no date and time
   */
  function parseDateTime(value, service = false) {
    if (typeof value === 'number') {
      // Serial 60 is the 1900-02-29 that spreadsheets count and the calendar never had, and
      // the serials before it name other days than this arithmetic would: no visit's time.
      if (value >= 60 && value < 61) throw new CellError(MSG_SERIAL);
      if (value < 60) throw new CellError(MSG_INVALID);
      const ms = Math.round((value - SERIAL_EPOCH) * DAY_MS);
      if (!Number.isFinite(ms)) throw new CellError(MSG_SERIAL);
      // Whole seconds: the cell's fraction of a day carries no more than that.
      const at = new Date(Math.floor(ms / 1000) * 1000);
      if (Number.isNaN(at.getTime())) throw new CellError(MSG_INVALID);
      return moment(at.getUTCFullYear(), at.getUTCMonth() + 1, at.getUTCDate(), at.getUTCHours(), at.getUTCMinutes(), at.getUTCSeconds());
    }
    const cell = text(value).trim();
    if (BLANK.has(cell) || (service && UNTAGGED.has(cell))) return null;
    const found = STAMP_TEXT.exec(cell);
    if (found) return moment(+found[1], +found[2], +found[3], +found[4], +found[5], found[6] ? +found[6] : 0);
    const day = service && DATE_TEXT.exec(cell);
    if (day) {
      if (!realMoment(+day[1], +day[2], +day[3], 0, 0, 0)) throw new CellError(MSG_INVALID);
      return null;
    }
    throw new CellError(MSG_SHAPE);
  }

  // ---- sheets -------------------------------------------------------------------------

  const MSG_NO_LAYOUT = '전송내용 시트의 계약·서비스 시간 열을 찾지 못했습니다. 다른 형식의 파일은 가져오지 않았습니다.';
  const MSG_SECOND_ROW = '계약·서비스 시작/종료 열 구성이 샘플과 다릅니다.';
  const MSG_NAMES = '수급자 또는 요양요원 이름 없음';
  const MSG_CONTRACT = '계약 시간 확인 필요';
  const MSG_SERVICE = '서비스 종료 날짜·시간 확인 필요';
  const MSG_NUMBER = '수급자 인정번호가 없습니다. 이름만으로 연결하지 않습니다.';
  const MSG_NUMBER_CHARS = '인정번호는 영문자와 숫자로만 입력해 주세요.';
  // Letters and digits only, as the member records check a number (the worker reads these
  // lists without the member records): anything else makes a look-alike of another number.
  const numberValid = (value) => CareValues.visible(value) === value && /^[A-Za-z0-9]+$/.test(squeeze(value));
  const MSG_MONTHLY_REQUIRED = '수급자·요양요원·인정번호·시작일시를 확인하세요.';
  const WITHDRAWN = '미사용';
  const MAX_VISIT_MS = 86400000;
  const DAILY = 'daily-transmission';
  const MONTHLY = 'monthly-rfid';
  const RAW_ID_COLUMN = 18;             // column S of the daily list
  const DIRECT_INPUT = /수기|수동|직접/;

  const filled = (row) => Array.isArray(row) && row.some((cell) => typeof cell === 'number' || text(cell).trim() !== '');

  // Where the header stands and which layout it is; the monthly header is looked for first.
  function headerOf(rows) {
    const head = rows.slice(0, LAYOUT_ROWS).map(squeezedRow);
    const monthly = head.findIndex(monthlyHeader);
    if (monthly >= 0) return { layout: MONTHLY, at: monthly, names: head[monthly] };
    const daily = head.findIndex(dailyHeader);
    if (daily >= 0) return { layout: DAILY, at: daily, names: head[daily] };
    return null;
  }

  // A reader of one column by its header: the first column of that name, "" when absent.
  const columnOf = (names, title) => names.indexOf(title);
  const cellAt = (row, column) => (column >= 0 && column < row.length ? row[column] : '');
  const cellText = (row, column) => text(cellAt(row, column)).trim();

  // Tags: start and end of a visit (either may be missing), checked for order and length.
  function tagsOf(start, end) {
    if (start && end && (end.instant < start.instant || end.instant - start.instant > MAX_VISIT_MS)) throw new CellError(MSG_SERVICE);
    return {
      actualStart: start ? start.time : '', actualEnd: end ? end.time : '',
      actualStartAt: start ? start.timestamp : '', actualEndAt: end ? end.timestamp : '',
      first: start || end,
    };
  }
  const NO_TAGS = { actualStart: '', actualEnd: '', actualStartAt: '', actualEndAt: '' };

  function dailyReader(rows, header) {
    const { names, at } = header;
    const contract = names.indexOf('급여계약통보');
    const service = names.indexOf('서비스제공');
    const second = squeezedRow(rows[at + 1]);
    if (second[contract] !== '시작' || second[contract + 1] !== '종료' || second[service] !== '시작' || second[service + 1] !== '종료') {
      throw new Error(MSG_SECOND_ROW);
    }
    const column = {
      person: names.findIndex((cell) => cell.includes('수급자') && cell.includes('성명')),
      worker: names.findIndex((cell) => cell.includes('요양요원')),
      personId: columnOf(names, '인정관리번호'),
      phone: columnOf(names, '핸드폰번호'),
      benefit: columnOf(names, '급여종류'),
      minutes: columnOf(names, '총시간'),
      usage: columnOf(names, '사용여부'),
      transmission: columnOf(names, '구분'),
    };
    return {
      first: at + 2,
      read(row, excelRow) {
        const rawPerson = cellAt(row, column.person);
        const person = cleanName(rawPerson);
        const worker = cleanName(cellAt(row, column.worker));
        if (!person || !worker) throw new CellError(MSG_NAMES);
        const usage = cellText(row, column.usage);
        const withdrawn = usage === WITHDRAWN;
        const start = parseDateTime(cellAt(row, contract));
        const end = parseDateTime(cellAt(row, contract + 1));
        if (!start || !end || end.instant <= start.instant || end.instant - start.instant > MAX_VISIT_MS) throw new CellError(MSG_CONTRACT);
        const tags = withdrawn ? NO_TAGS : tagsOf(parseDateTime(cellAt(row, service), true), parseDateTime(cellAt(row, service + 1), true));
        const personId = cellText(row, column.personId);
        if (!personId) throw new CellError(MSG_NUMBER);
        if (!numberValid(personId)) throw new CellError(MSG_NUMBER_CHARS);
        const workerPhone = cellText(row, column.phone).replace(/\D+/g, '');
        const benefit = cellText(row, column.benefit);
        return {
          withdrawn,
          record: {
            date: start.date, person, personId, worker, workerPhone, benefit,
            start: start.time, end: end.time, startAt: start.timestamp, endAt: end.timestamp,
            actualStart: tags.actualStart, actualEnd: tags.actualEnd, actualStartAt: tags.actualStartAt, actualEndAt: tags.actualEndAt,
            reportedMinutes: cellText(row, column.minutes), transmission: cellText(row, column.transmission), usage,
            contractMissing: false,
            excelGroup: [start.date, personId || person, workerPhone || worker, benefit].join('|'),
            sourceRawId: cellText(row, RAW_ID_COLUMN), excelRow,
            sourcePersonName: text(rawPerson), sourceCareGrade: gradeAnnotation(rawPerson),
            source: 'excel', sourceFormat: DAILY,
          },
        };
      },
      // Same group, contract and tags: the list repeats a visit on a page break.
      key: (record) => [record.excelGroup, record.startAt, record.endAt, record.actualStartAt, record.actualEndAt].join('\u0000'),
    };
  }

  function monthlyReader(rows, header) {
    const { names, at } = header;
    const column = {
      person: columnOf(names, '수급자명'),
      worker: columnOf(names, '요양보호사명'),
      personId: columnOf(names, '인정번호'),
      start: columnOf(names, '시작일시'),
      end: columnOf(names, '종료일시'),
      benefit: columnOf(names, '급여종류'),
      usage: columnOf(names, '사용여부'),
      transmission: columnOf(names, '전송구분'),
      kind: columnOf(names, '구분'),
      minutes: columnOf(names, '총시간'),
    };
    // Every titled column, first of each title, for `monthlyDetails`.
    const details = [];
    names.forEach((name, index) => { if (name && !details.some(([title]) => title === name)) details.push([name, index]); });
    return {
      first: at + 1,
      read(row, excelRow) {
        const staff = cellText(row, column.kind).includes('사회복지사');
        const rawPerson = cellAt(row, column.person);
        const person = cleanName(rawPerson);
        const worker = cleanName(cellAt(row, column.worker));
        const personId = cellText(row, column.personId);
        let tags;
        try {
          const start = parseDateTime(cellAt(row, column.start), true);
          const end = parseDateTime(cellAt(row, column.end), true);
          if (!person || !worker || !personId || (!start && !end)) throw new CellError(MSG_MONTHLY_REQUIRED);
          if (!numberValid(personId)) throw new CellError(MSG_NUMBER_CHARS);
          tags = tagsOf(start, end);
        } catch (error) {
          // A social worker's visit is only counted, so its cells stop nothing.
          if (!staff || !(error instanceof CellError)) throw error;
          tags = { ...NO_TAGS, first: null };
        }
        const date = tags.first ? tags.first.date : '';
        const usageCell = cellText(row, column.usage);
        const transmissionCell = cellText(row, column.transmission);
        const benefit = cellText(row, column.benefit);
        const monthlyDetails = {};
        for (const [title, index] of details) monthlyDetails[title] = cellText(row, index);
        return {
          staff,
          withdrawn: usageCell === 'N' || usageCell === WITHDRAWN,
          record: {
            date, person, personId, worker, workerPhone: '', benefit,
            start: '', end: '', startAt: '', endAt: '',
            actualStart: tags.actualStart, actualEnd: tags.actualEnd, actualStartAt: tags.actualStartAt, actualEndAt: tags.actualEndAt,
            reportedMinutes: cellText(row, column.minutes),
            transmission: DIRECT_INPUT.test(transmissionCell) ? '직접입력' : transmissionCell,
            usage: usageCell === 'N' || usageCell === WITHDRAWN ? WITHDRAWN : '사용',
            contractMissing: true,
            excelGroup: [date, personId, worker, benefit].join('|'),
            sourceRawId: '', excelRow, monthlyDetails,
            sourcePersonName: text(rawPerson), sourceCareGrade: gradeAnnotation(rawPerson),
            source: 'excel', sourceFormat: MONTHLY,
          },
        };
      },
      key: (record) => [record.personId, record.worker, record.benefit, record.actualStartAt, record.actualEndAt].join('\u0000'),
    };
  }

  /**
   * @typedef {object} AttendanceParse
   * @property {object[]} records rows in use, in sheet order, without `id`
   * @property {object[]} inactiveRecords rows marked withdrawn ("미사용", or "N" in the monthly list)
   * @property {object[]} staffRecords monthly rows of a social worker (counted, never imported)
   * @property {{row: number, message: string}[]} errors sheet row (1-based) and message
   * @property {number} sourceRows non-blank data rows
   * @property {number} inactive withdrawn rows
   * @property {number} duplicates repeated rows left out
   * @property {'daily-transmission'|'monthly-rfid'} sourceFormat
   */

  /**
   * Reads an attendance sheet of either layout into attendance rows.
   * @param {Array<Array<*>>} rows the sheet's raw cells from its first row and column (A1)
   * on, so that `rows[i]` is sheet row i + 1 and column S is index 18
   * @returns {AttendanceParse}
   * @throws {Error} when neither header stands in the first rows, or the daily list's
   * second header row is not its start and end columns
   */
  function parseMatrix(rows) {
    const matrix = Array.isArray(rows) ? rows : [];
    const header = headerOf(matrix);
    if (!header) throw new Error(MSG_NO_LAYOUT);
    const reader = header.layout === MONTHLY ? monthlyReader(matrix, header) : dailyReader(matrix, header);
    const result = {
      records: [], inactiveRecords: [], staffRecords: [], errors: [],
      sourceRows: 0, inactive: 0, duplicates: 0, sourceFormat: header.layout,
    };
    const seen = new Set();
    for (let index = reader.first; index < matrix.length; index += 1) {
      const row = matrix[index];
      if (!filled(row)) continue;
      result.sourceRows += 1;
      let read;
      try {
        read = reader.read(row, index + 1);
      } catch (error) {
        if (!(error instanceof CellError)) throw error;
        result.errors.push({ row: index + 1, message: error.message });
        continue;
      }
      if (read.staff) {
        result.staffRecords.push(read.record);
        continue;
      }
      const key = `${read.withdrawn ? 'x' : 'o'}\u0000${reader.key(read.record)}`;
      if (seen.has(key)) {
        result.duplicates += 1;
        continue;
      }
      seen.add(key);
      (read.withdrawn ? result.inactiveRecords : result.records).push(read.record);
    }
    result.inactive = result.inactiveRecords.length;
    return result;
  }

  // ---- merging ------------------------------------------------------------------------

  const COMPARED = [
    'startAt', 'endAt', 'actualStartAt', 'actualEndAt', 'start', 'end', 'actualStart', 'actualEnd',
    'usage', 'reportedMinutes', 'transmission', 'person', 'worker', 'personId', 'workerPhone', 'benefit',
  ];
  const REVIEWED = ['startAt', 'endAt', 'actualStartAt', 'actualEndAt', 'start', 'end', 'actualStart', 'actualEnd', 'usage', 'worker', 'personId'];
  const TAGS = ['actualStart', 'actualEnd', 'actualStartAt', 'actualEndAt'];
  const FROM_DAILY = ['start', 'end', 'startAt', 'endAt', 'workerPhone', 'excelGroup', 'sourceRawId'];
  // What a row keeps of its own whatever the file says: its identity and its histories.
  const KEPT = ['id', 'review', 'reviewHistory', 'attendanceHistory', 'sourceTagHistory'];
  const MSG_HELD_BACK = '기존 방문과 구분 필요';
  const MSG_REVISION = '기록 갱신 · 수정 전 내용 이력 보관';

  const imported = (row) => text(row.source) === 'excel';
  const formatOf = (row) => text(row.sourceFormat);
  const otherLayout = (a, b) => formatOf(a) !== formatOf(b) && (formatOf(a) === MONTHLY || formatOf(b) === MONTHLY);
  const numberOf = (row) => squeeze(row.personId).toUpperCase();
  const dayKey = (row) => `${text(row.date)}\u0000${squeeze(row.worker)}`;
  // A day's visits of one worker and one recipient, by recognition number and by name: the
  // candidates of `samePerson` without a walk over all of that worker's visits of the day.
  function byPerson(rows, keep = () => true) {
    const map = new Map();
    rows.forEach((row, index) => {
      if (!row || !keep(row)) return;
      const day = dayKey(row);
      const number = numberOf(row);
      if (number) CareValues.append(map, `${day}\u0000#${number}`, index);
      CareValues.append(map, `${day}\u0000@${squeeze(row.person)}`, index);
    });
    return (record, rowsOf) => {
      const day = dayKey(record);
      const number = numberOf(record);
      const named = map.get(`${day}\u0000@${squeeze(record.person)}`) || [];
      if (!number) return named;
      const numbered = map.get(`${day}\u0000#${number}`) || [];
      const unnumbered = named.filter((index) => !numberOf(rowsOf[index]));
      return unnumbered.length ? [...numbered, ...unnumbered].sort((a, b) => a - b) : numbered;
    };
  }
  const pick = (row, fields) => Object.fromEntries(fields.map((field) => [field, text(row[field])]));
  const withdrawnRow = (row) => text(row.usage) === WITHDRAWN;

  /** Same visit's person: date, recognition number (else name), worker, and benefit when both have one. */
  function samePerson(a, b) {
    if (text(a.date) !== text(b.date) || squeeze(a.worker) !== squeeze(b.worker)) return false;
    const numberA = numberOf(a);
    const numberB = numberOf(b);
    if (numberA && numberB ? numberA !== numberB : squeeze(a.person) !== squeeze(b.person)) return false;
    const benefitA = text(a.benefit).trim();
    const benefitB = text(b.benefit).trim();
    return !benefitA || !benefitB || benefitA === benefitB;
  }

  // The time a visit takes up: its contract, else its tags, else a point at its start.
  function spanOf(row) {
    const start = instant(row.startAt);
    const end = instant(row.endAt);
    if (start !== null && end !== null) return { start, end };
    const tagStart = instant(row.actualStartAt);
    const tagEnd = instant(row.actualEndAt);
    if (tagStart !== null && tagEnd !== null) return { start: tagStart, end: tagEnd };
    const point = [start, tagStart, tagEnd, end].find((value) => value !== null);
    return point === undefined ? null : { start: point, end: point };
  }
  const overlap = (a, b) => Boolean(a && b) && a.start <= b.end && b.start <= a.end;
  // Two visits of one day that cannot be one: both spans real and one over before the other begins.
  function apart(a, b, contractOnly) {
    const spanA = contractOnly ? contractSpan(a) : spanOf(a);
    const spanB = contractOnly ? contractSpan(b) : spanOf(b);
    if (!spanA || !spanB || !(spanA.end > spanA.start) || !(spanB.end > spanB.start)) return false;
    return text(a.date) === text(b.date) && (spanA.end <= spanB.start || spanB.end <= spanA.start);
  }
  function contractSpan(row) {
    const start = instant(row.startAt);
    const end = instant(row.endAt);
    return start !== null && end !== null ? { start, end } : null;
  }
  const sameTimes = (a, b) => seconds(a.start) !== null && seconds(a.start) === seconds(b.start) && seconds(a.end) === seconds(b.end);

  // One stored row and one record of the same visit made into one row.
  function combine(stored, record) {
    const next = { ...stored };
    if (otherLayout(stored, record)) {
      for (const [field, value] of Object.entries(record)) if (text(value) !== '' || !(field in next)) next[field] = value;
      const daily = formatOf(record) === MONTHLY ? stored : record;
      const monthly = daily === record ? stored : record;
      for (const field of FROM_DAILY) if (text(daily[field]) !== '') next[field] = daily[field];
      if (text(daily.startAt) !== '' && text(daily.date) !== '') next.date = daily.date;
      if (monthly.monthlyDetails) next.monthlyDetails = monthly.monthlyDetails;
      next.contractMissing = !text(next.start) || !text(next.end);
      next.sourceFormat = next.contractMissing ? MONTHLY : DAILY;
      const sources = CareValues.list(stored.attendanceSources).length ? CareValues.list(stored.attendanceSources) : [formatOf(stored)];
      next.attendanceSources = [...new Set([...sources, formatOf(record)].filter(Boolean))];
    } else {
      Object.assign(next, record);
    }
    // An empty cell never erases a known tag; a new tag replaces the old one.
    for (const field of TAGS) next[field] = text(record[field]) !== '' ? record[field] : text(stored[field]);
    for (const field of KEPT) {
      if (field in stored) next[field] = stored[field];
      else delete next[field];
    }
    return next;
  }

  // Lookup tables of rows by the keys the rules match on.
  function indexed(rows, keyOf, keep = () => true) {
    const map = new Map();
    rows.forEach((row, index) => { if (row && keep(row)) CareValues.append(map, keyOf(row), index); });
    return map;
  }

  /**
   * @typedef {object} MergePlan
   * @property {object[]} rows the stored rows with their matches combined in place, then the new rows
   * @property {{index: number, stored: object, record: object, row: object}[]} pairs stored row
   * (its index in `current`) and the record that found it, and the row they make
   * @property {object[]} added the records that found no stored row, each a new row with an id
   * @property {{index: number, stored: object, record: object, row: object}[]} retirements stored
   * rows that a withdrawn record of the file turns withdrawn
   */

  /**
   * Finds each record's stored row and combines them; records that find none become new rows.
   * A stored row is taken once. Demo rows are never matched.
   * @param {object[]} current the stored attendance rows
   * @param {object[]} incoming the records of the file, in sheet order
   * @param {object[]} [inactive] the file's withdrawn records
   * @param {{newId?: () => string}} [options] the id of a new row (default a random UUID)
   * @returns {MergePlan}
   */
  function mergeRecords(current, incoming, inactive = [], options = {}) {
    const stored = CareValues.list(current);
    const records = CareValues.list(incoming).filter((record) => record && typeof record === 'object');
    const withdrawn = CareValues.list(inactive).filter((record) => record && typeof record === 'object');
    const newId = typeof (options && options.newId) === 'function' ? options.newId : () => crypto.randomUUID();
    const demo = (row) => memberRecords().isDemo(row);
    const candidate = (row) => !demo(row);
    const storedOf = byPerson(stored, candidate);
    const sameDay = (record) => storedOf(record, stored);
    const byGroup = indexed(stored, (row) => text(row.excelGroup), (row) => candidate(row) && imported(row));
    const incomingOf = byPerson(records);
    const incomingDay = (record) => incomingOf(record, records);
    const taken = new Set();
    const free = (index) => !taken.has(index);

    // Contract partners (rule 3) of every record, known before any is matched: the lone-row
    // rule must not hand a record the row that another record's contract names.
    const contractPartners = records.map((record) => (text(record.startAt) === '' ? []
      : (byGroup.get(text(record.excelGroup)) || []).filter((index) => stored[index].startAt === record.startAt && stored[index].endAt === record.endAt)));
    const namedByContract = new Map();
    contractPartners.forEach((partners) => partners.forEach((index) => namedByContract.set(index, (namedByContract.get(index) || 0) + 1)));
    const unpartnered = new Map();
    records.forEach((record, at) => { if (!contractPartners[at].length) unpartnered.set(text(record.excelGroup), (unpartnered.get(text(record.excelGroup)) || 0) + 1); });

    function matchOf(record, at) {
      const day = sameDay(record).filter(free);
      const across = day.filter((index) => imported(stored[index]) && otherLayout(stored[index], record) && samePerson(stored[index], record));
      // 1. the other layout's row of an identical tag
      const tagged = across.find((index) => (text(record.actualStartAt) !== '' && stored[index].actualStartAt === record.actualStartAt)
        || (text(record.actualEndAt) !== '' && stored[index].actualEndAt === record.actualEndAt));
      if (tagged !== undefined) return tagged;
      // 2. the other layout's one row that overlaps, and overlaps this record alone
      const span = spanOf(record);
      const overlapping = across.filter((index) => overlap(spanOf(stored[index]), span));
      if (overlapping.length === 1) {
        const row = stored[overlapping[0]];
        const rowSpan = spanOf(row);
        const rivals = incomingDay(record).filter((other) => samePerson(records[other], row) && overlap(spanOf(records[other]), rowSpan));
        if (rivals.length === 1) return overlapping[0];
      }
      const group = (byGroup.get(text(record.excelGroup)) || []).filter(free);
      // 3. same contract; 4. same start tag
      const contract = contractPartners[at].find(free);
      if (contract !== undefined) return contract;
      if (text(record.actualStartAt) !== '') {
        const start = group.find((index) => stored[index].actualStartAt === record.actualStartAt);
        if (start !== undefined) return start;
      }
      // 5. the group's one row left, for the group's one record without a contract partner,
      // unless their times show two visits (a file of the day's second visit alone must not
      // rewrite the first one's row).
      const left = group.filter((index) => !namedByContract.has(index));
      if (left.length === 1 && !contractPartners[at].length && unpartnered.get(text(record.excelGroup)) === 1
        && !apart(stored[left[0]], record, false)) return left[0];
      // 6. a visit entered by hand with the same times
      const hand = day.find((index) => !imported(stored[index]) && samePerson(stored[index], record) && sameTimes(stored[index], record));
      return hand === undefined ? -1 : hand;
    }

    const pairs = [];
    const added = [];
    records.forEach((record, at) => {
      const index = matchOf(record, at);
      if (index < 0) {
        added.push({ ...record, id: newId() });
        return;
      }
      taken.add(index);
      pairs.push({ index, stored: stored[index], record, row: combine(stored[index], record) });
    });

    // A withdrawn record retires its stored visit unless the file also has that visit in use.
    const incomingByGroup = indexed(records, (row) => text(row.excelGroup));
    const inUse = (record) => (formatOf(record) === MONTHLY
      ? incomingDay(record).some((at) => samePerson(records[at], record) && records[at].actualStartAt === record.actualStartAt)
      : (incomingByGroup.get(text(record.excelGroup)) || []).some((at) => records[at].startAt === record.startAt && records[at].endAt === record.endAt));
    function visitOf(record) {
      const sameLayout = formatOf(record) === MONTHLY
        ? sameDay(record).find((index) => free(index) && imported(stored[index]) && formatOf(stored[index]) === MONTHLY
          && samePerson(stored[index], record) && text(record.actualStartAt) !== '' && stored[index].actualStartAt === record.actualStartAt)
        : (byGroup.get(text(record.excelGroup)) || []).find((index) => free(index) && stored[index].startAt === record.startAt && stored[index].endAt === record.endAt);
      if (sameLayout !== undefined) return sameLayout;
      const across = sameDay(record).filter((index) => free(index) && imported(stored[index])
        && otherLayout(stored[index], record) && samePerson(stored[index], record));
      const tagged = across.find((index) => (text(record.actualStartAt) !== '' && stored[index].actualStartAt === record.actualStartAt)
        || (text(record.actualEndAt) !== '' && stored[index].actualEndAt === record.actualEndAt));
      if (tagged !== undefined) return tagged;
      const overlapping = across.filter((index) => overlap(spanOf(stored[index]), spanOf(record)));
      return overlapping.length === 1 ? overlapping[0] : -1;
    }
    const retirements = [];
    for (const record of withdrawn) {
      if (inUse(record)) continue;
      const index = visitOf(record);
      if (index < 0 || withdrawnRow(stored[index])) continue;
      taken.add(index);
      const row = { ...stored[index], usage: WITHDRAWN, sourceRawId: text(record.sourceRawId), excelRow: record.excelRow };
      retirements.push({ index, stored: stored[index], record, row });
    }

    const rows = stored.slice();
    for (const change of [...pairs, ...retirements]) rows[change.index] = change.row;
    return { rows: [...rows, ...added], pairs, added, retirements };
  }

  /**
   * @typedef {object} HistoricalMerge
   * @property {object[]} rows every stored row (changed ones as new objects), then the added rows
   * @property {{existing: object, incoming: object, reason: string, memberId: string}[]} conflicts
   * new visits held back because they share a transmission id with a stored visit they may be
   * @property {{existing: object, incoming: object, applied: true, reason: string}[]} revisions
   * one per updated row: the compared fields before and after, each with the row's id and date
   * @property {number} added
   * @property {number} updated
   * @property {number} unchanged stored rows the file left as they were
   * @property {number} keptPast new visits held back (the conflicts)
   * @property {number} retired updated rows that the file turned withdrawn
   * @property {object[]} matched the records that found a stored row, each with that row's `id`
   */

  /**
   * The merge that loses nothing: `mergeRecords`, then every changed row keeps what it was in
   * its histories, a review of changed data is kept but marked invalid, and a new visit that
   * may repeat a stored one under the same transmission id is held back for the office.
   * @param {object[]} current the stored attendance rows
   * @param {object[]} incoming the file's records
   * @param {object[]} inactive the file's withdrawn records (of active members)
   * @param {{now?: string, members?: object[], newId?: () => string}} [context] `now` the ISO
   * time of the import (the clock's present moment without it); `members` for the member keys
   * of held-back visits
   * @returns {HistoricalMerge}
   */
  function mergeHistoricalRecords(current, incoming, inactive = [], context = {}) {
    const now = dates().isoStamp(context && context.now, 'CareExcel.mergeHistoricalRecords');
    const members = CareValues.list(context && context.members);
    const stored = CareValues.list(current);
    const plan = mergeRecords(stored, incoming, inactive, context);
    const rows = stored.slice();
    const revisions = [];
    let updated = 0;
    let retired = 0;
    for (const { index, stored: before, record, row } of [...plan.pairs, ...plan.retirements]) {
      const changedFields = COMPARED.filter((field) => text(before[field]) !== text(row[field]));
      if (!changedFields.length) continue;
      const old = pick(before, COMPARED);
      const next = pick(row, COMPARED);
      const changed = {
        ...row,
        attendanceHistory: [...CareValues.list(before.attendanceHistory), { at: now, sourceFormat: formatOf(record), changedFields, before: old, after: next }],
      };
      if (changedFields.some((field) => TAGS.includes(field))) {
        changed.sourceTagHistory = [...CareValues.list(before.sourceTagHistory), { at: now, sourceFormat: formatOf(before), ...pick(before, TAGS) }];
      }
      const review = before.review && typeof before.review === 'object' ? before.review : null;
      if (review && !review.invalidatedAt && changedFields.some((field) => REVIEWED.includes(field))) {
        changed.reviewHistory = [...CareValues.list(before.reviewHistory), review];
        changed.review = { ...review, invalidatedAt: now };
      }
      revisions.push({
        existing: { id: before.id, date: text(before.date), ...old },
        incoming: { id: before.id, date: text(row.date), ...next },
        applied: true,
        reason: MSG_REVISION,
      });
      if (withdrawnRow(row) && !withdrawnRow(before)) retired += 1;
      updated += 1;
      rows[index] = changed;
    }

    const byRawId = indexed(stored, (row) => text(row.sourceRawId).trim(), (row) => text(row.sourceRawId).trim() !== '');
    const conflicts = [];
    let added = 0;
    for (const row of plan.added) {
      const raw = text(row.sourceRawId).trim();
      const clash = raw ? (byRawId.get(raw) || []).map((index) => stored[index])
        .find((old) => text(old.excelGroup) === text(row.excelGroup) && !apart(old, row, true)) : undefined;
      if (clash) {
        const { id, ...record } = row;
        conflicts.push({ existing: clash, incoming: record, reason: MSG_HELD_BACK, memberId: memberRecords().keyFor(clash, members) });
      } else {
        rows.push(row);
        added += 1;
      }
    }
    const matched = plan.pairs.map(({ stored: old, record }) => ({ ...record, id: old.id }));
    return {
      rows, conflicts, revisions, added, updated, unchanged: stored.length - updated, keptPast: conflicts.length, retired, matched,
    };
  }

  return {
    minutes, difference, measures, measuredAt, instant, midnight: (date) => dates().midnight(date),
    layoutOf, attendanceSheet, gradeAnnotation, cleanName, parseDateTime, parseMatrix,
    mergeRecords, mergeHistoricalRecords, COMPARED_FIELDS: COMPARED, REVIEW_FIELDS: REVIEWED,
  };
})();
careDefine('CareExcel', CareExcel);
