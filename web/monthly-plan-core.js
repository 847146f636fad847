'use strict';
// Monthly plans: a whole month of visits imported from the national system's schedule
// workbook. A month with a plan has exactly the plan's visits, whatever the other layers say.
// The schedule side comes first; the reader of the workbook and its composing into the
// recipients follow it.
// Pure: no DOM, no storage; the time stamp of an edit or an import is the caller's, else the
// one clock's present moment (through CareDates).

// Uses: CareDates, CareMemberRecords (contract periods, touch, ids), CareRecipientIdentity
// (number and name of a recipient the workbook names), CareSheets (the workbook's sheets and
// date cells).
const CareMonthly = (() => {
  const { text, list, object, copy, copyWithout, squeeze, elements } = CareValues;
  const dates = careUses('CareDates');
  const memberRecords = careUses('CareMemberRecords');
  const identity = careUses('CareRecipientIdentity');
  const sheets = careUses('CareSheets');

  /** The plan of the date's month (the older list `longtermSchedules` too), or null. */
  function planAt(member, date) {
    const month = text(date).slice(0, 7);
    if (!month) return null;
    return object(member && member.monthlySchedules)[month] || object(member && member.longtermSchedules)[month] || null;
  }

  /** The plan's scopes (none for a missing plan). */
  function scopesFor(plan) {
    return plan ? list(plan.scopes) : [];
  }

  /**
   * Scopes of one month from one record per visit, one scope per worker, time slot and fee.
   * @param {object[]} records `date`, `start`, `end`, `visit`, `worker`, ...
   * @param {string} month
   */
  function scopesFromRecords(records, month) {
    const groups = new Map();
    for (const record of list(records)) {
      const date = text(record.date);
      if (date.slice(0, 7) !== month) continue;
      const visit = Number(record.visit) || 0;
      const worker = text(record.worker);
      const entryKey = `name:${worker}|${text(record.workerNumber)}|${text(record.start)}|${text(record.end)}|${visit}|${text(record.benefit)}`;
      const groupKey = `${entryKey}\u0000${text(record.feeName)}`;
      let group = groups.get(groupKey);
      if (!group) {
        group = {
          dates: new Set(),
          scope: {
            month,
            workerKey: `name:${worker}`,
            sourceWorkerKey: `name:${worker}`,
            worker,
            workerPhone: text(record.workerPhone),
            workerNumber: text(record.workerNumber),
            workerBirthDate: text(record.workerBirthDate),
            benefit: text(record.benefit),
            feeName: text(record.feeName),
            entries: [{ id: `monthly:${encodeURIComponent(entryKey)}`, start: text(record.start), end: text(record.end), visit, dates: [] }],
          },
        };
        groups.set(groupKey, group);
      }
      group.dates.add(date);
    }
    return [...groups.values()].map(({ dates, scope }) => {
      scope.entries[0].dates = [...dates].sort();
      return scope;
    });
  }

  /** One record per scope, entry and date. */
  function flatten(scopes) {
    const records = [];
    for (const scope of list(scopes)) {
      for (const entry of list(scope.entries)) {
        const { dates, ...fields } = entry;
        for (const date of list(dates)) {
          records.push({
            ...fields,
            date,
            worker: text(scope.worker),
            workerPhone: text(scope.workerPhone),
            workerNumber: text(scope.workerNumber),
            workerBirthDate: text(scope.workerBirthDate),
            benefit: text(scope.benefit),
            feeName: text(entry.feeName || scope.feeName),
          });
        }
      }
    }
    return records;
  }

  /** Months with a plan get exactly the plan's visits on the days the contract allows. */
  function resolve(member, scopes, months) {
    const planned = list(months).filter((month) => planAt(member, `${month}-01`));
    if (!planned.length) return list(scopes);
    const allows = memberRecords().contractTest(member);
    const result = list(scopes).filter((scope) => !planned.includes(scope.month));
    // The copies gain their fields by assignment, which keeps the stored order of the keys
    // as a spread would, at a fraction of its cost.
    for (const month of planned) {
      for (const scope of scopesFor(planAt(member, `${month}-01`))) {
        const entries = [];
        for (const entry of list(scope.entries)) {
          const dates = list(entry.dates).filter(allows);
          if (!dates.length) continue;
          const next = copyWithout(entry, 'dates');
          next.dates = dates;
          entries.push(next);
        }
        const next = copyWithout(scope, 'entries');
        next.month = month;
        next.sourceWorkerKey = text(scope.sourceWorkerKey) || text(scope.workerKey);
        next.entries = entries;
        result.push(next);
      }
    }
    return result;
  }

  /**
   * The monthly plan's marks of a date for the visit view: which edit of the plan, if any,
   * decides the day, and whether it is a one-time change or the start of a new timetable.
   */
  function planMarks(date, plan) {
    const day = text(date);
    let active = null;
    for (const edit of list(plan && plan.edits)) {
      if (list(edit.dates).includes(day) && !list(edit.restoredDates).includes(day)) active = edit;
    }
    return {
      monthlyPlanMonth: text(plan && plan.month),
      monthlyPlanFile: text(plan && plan.fileName),
      singleScheduleAccepted: Boolean(active && active.mode === 'once'),
      historicalScheduleAccepted: false,
      historicalScheduleRecord: false,
      scheduleChangeMarker: Boolean(active && active.mode === 'timetable' && active.effectiveFrom === day),
      scheduleLatestChange: text(active && active.effectiveFrom),
    };
  }

  /** The row with the monthly plan's marks for the visit view. */
  function annotate(row, plan) {
    return { ...row, ...planMarks(row && row.date, plan) };
  }

  // ---- changes inside a plan's month ---------------------------------------------------
  // A plan is edited in place of the other layers, since it outranks them for its month.
  // Each edit keeps the plan's scopes from before it, so that days can be given back.

  const MSG_MONTH = '월간 일정 변경은 같은 달의 날짜를 선택해 주세요.';
  const MSG_BEFORE_CONTRACT = '계약기간 안에서 변경하세요.';
  const MSG_RESTORE_RANGE = '복원 기간은 같은 달 안에서 선택하세요.';
  const MSG_RESTORE_EDIT = '복원할 월간 변경 이력이 없습니다.';


  // The plan with its visits of `days` replaced by `records`, stored under its month.
  function withVisits(member, plan, days, records) {
    const month = text(plan.month) || text(records[0] && records[0].date).slice(0, 7);
    const kept = flatten(plan.scopes).filter((record) => !days.has(record.date));
    const next = { ...plan, scopes: scopesFromRecords([...kept, ...records], month) };
    return { month, plan: next, member: { ...member, monthlySchedules: { ...object(member.monthlySchedules), [month]: next } } };
  }

  /**
   * Changes the visits of the chosen days (`options.dates`, else `effectiveFrom`) inside the
   * plan of `effectiveFrom`'s month, with an edit that keeps the scopes from before.
   * @param {object} member
   * @param {object} record the attendance row or planned visit the editor was opened from
   * @param {object[]} patterns
   * @param {string} mode "once"
   * @param {string} effectiveFrom
   * @param {{dates?: string[], at?: string}} options `at`: the ISO time stamp of the edit (the
   *   clock's present moment without it)
   */
  function applyChange(member, record, patterns, mode, effectiveFrom, options = {}) {
    const core = dates();
    const plan = planAt(member, effectiveFrom);
    if (!plan) throw new Error(MSG_MONTH);
    const month = text(effectiveFrom).slice(0, 7);
    const source = record || {};
    const chosen = elements(options.dates).length ? elements(options.dates) : [effectiveFrom];
    const start = text(member.contractStart);
    const end = text(member.contractEnd);
    for (const day of chosen) {
      if (!core.dateValid(day) || day.slice(0, 7) !== month) throw new Error(MSG_MONTH);
      if (start && day < start) throw new Error(MSG_BEFORE_CONTRACT);
    }
    const days = [...new Set(chosen.filter((day) => !end || day <= end))].sort();
    if (!days.length) return member;
    const at = core.isoStamp(options.at, 'CareMonthly.applyChange');
    const scopes = scopesFor(plan);
    const planned = object(source.personalPlan);
    const visits = [];
    for (const day of days) {
      for (const pattern of list(patterns).filter((item) => elements(item.dates).includes(day))) {
        const worker = text(pattern.worker) || text(source.worker);
        const scope = scopes.find((item) => squeeze(item.worker) === squeeze(worker)) || {};
        visits.push({
          date: day, start: text(pattern.start), end: text(pattern.end), visit: Number(pattern.visit) || 0, worker,
          workerPhone: text(pattern.workerPhone) || text(scope.workerPhone),
          workerNumber: text(scope.workerNumber), workerBirthDate: text(scope.workerBirthDate),
          benefit: text(source.benefit), feeName: text(scope.feeName) || text(planned.feeName) || text(source.feeName),
        });
      }
    }
    const changed = withVisits(member, plan, new Set(days), visits);
    const edit = {
      id: memberRecords().newId(), mode, effectiveFrom, end: days[days.length - 1], dates: days, createdAt: at,
      beforeScopes: copy(scopes), restoredDates: [],
    };
    changed.plan.edits = [...list(plan.edits), edit];
    return memberRecords().touchAt(changed.member, at);
  }

  /**
   * Gives the days `start`..`end` of a plan back the visits they had before the edit `editId`.
   * @param {string} [at] ISO time stamp of the restoration (the clock's present moment without it)
   */
  function restoreRange(member, editId, start, end, at) {
    const core = dates();
    if (!core.dateValid(start) || !core.dateValid(end) || end < start || start.slice(0, 7) !== end.slice(0, 7)) throw new Error(MSG_RESTORE_RANGE);
    const plan = planAt(member, start);
    const edit = list(plan && plan.edits).find((item) => item.id === editId);
    if (!edit) throw new Error(MSG_RESTORE_EDIT);
    const stamp = core.isoStamp(at, 'CareMonthly.restoreRange');
    const days = core.monthDates(start.slice(0, 7)).filter((day) => start <= day && day <= end);
    const range = new Set(days);
    const before = flatten(edit.beforeScopes).filter((record) => range.has(record.date));
    const changed = withVisits(member, plan, range, before);
    changed.plan.edits = list(plan.edits).map((item) => ({ ...item, restoredDates: [...new Set([...list(item.restoredDates), ...days])].sort() }));
    changed.plan.restorations = [...list(plan.restorations), { start, end, editId, at: stamp }];
    return memberRecords().touchAt(changed.member, stamp);
  }

  // ---- the schedule-plan workbook --------------------------------------------------------
  // The national system's export of the planned visits of whole months. A faulty row never
  // stops the reading: every problem is listed with its sheet and row, and composing refuses
  // a file that has any, so the office corrects the file and no month is half-imported.

  const HEADER_ROWS = 20;                   // the header must stand within a sheet's first rows
  const MAX_ROWS = 100001;                  // a header and 100,000 visits
  const MAX_COLUMNS = 101;
  const MAX_FILE_BYTES = 10 * 1024 * 1024;
  const DAY_MINUTES = 24 * 60;
  const ERROR_LINES = 10;
  const HOME_CARE = '방문요양';
  const CARE_WORKER_ROLE = '요양보호사';
  const FEE_SEPARATOR = ' / ';
  const DATE_HEADERS = ['일자', '일정일자'];
  // Aliases in order of preference: a sheet holding two of them reads the first.
  const COLUMNS = Object.freeze({
    date: DATE_HEADERS,
    start: ['시작시간'],
    end: ['종료시간'],
    person: ['수급자명'],
    personId: ['수급자인정번호', '인정번호', '장기요양관리번호'],
    worker: ['요양보호사명', '요양요원명'],
    workerNumber: ['요양보호사번호'],
    workerBirthDate: ['생년월일'],
    staffRole: ['종사자구분'],
    benefit: ['서비스구분'],
    feeCode: ['수가코드'],
    feeName: ['수가명'],
  });
  const REQUIRED = ['date', 'start', 'end', 'person', 'personId', 'worker'];

  const WORKBOOK_MESSAGES = Object.freeze({
    sheetTooLarge: '일정계획 시트는 100,000행·100열 이내로 올려 주세요.',
    columns: '일자·시작시간·종료시간·수급자명·수급자 인정번호·요양보호사명이 필요합니다.',
    date: '일자를 확인하세요.',
    times: '같은 날의 시작·종료시간을 확인하세요.',
    required: '수급자명·인정번호·요양보호사명은 필수입니다.',
    benefit: '방문요양 일정만 지원합니다.',
    personName: '같은 인정번호에 수급자명이 다릅니다.',
    workerName: '같은 요양보호사 번호에 이름이 다릅니다.',
    noHeader: '일정계획 양식을 찾지 못했습니다. 전송내용이 아닌 일정계획 엑셀을 선택하세요.',
    noVisits: '가져올 월간 일정이 없습니다.',
    readingFailed: '읽기 오류를 수정한 뒤 다시 올려 주세요.',
    file: '10MB 이하의 일정계획 .xlsx 파일을 선택하세요.',
  });
  const msgThirdVisit = (person, date) => `${person} ${date}: 하루 두 방문을 초과합니다.`;
  const msgOverlap = (person, date) => `${person} ${date}: 두 방문시간이 겹칩니다.`;

  // Year, month and day with ".", "/" or "-"; whatever follows a space (a weekday, a time) is not read.
  const TEXT_DATE = /^(\d{4})[./-](\d{1,2})[./-](\d{1,2})(?:\s|$)/;
  const TEXT_TIME = /^(\d{1,2}):(\d{2})(?::00)?$/;
  const FILE_ENDING = /\.xlsx$/i;

  const trimmedOf = (value) => text(value).trim();
  const pad2 = (number) => String(number).padStart(2, '0');
  const numberOf = (value) => memberRecords().numberKey(value);
  const isActive = (member) => Boolean(member) && member.status !== 'archived';

  /** The message that refuses a chosen file, or "" when it may be read. */
  function fileProblem(fileName, size) {
    return sheets().fileFits(fileName, size, FILE_ENDING, MAX_FILE_BYTES) ? '' : WORKBOOK_MESSAGES.file;
  }

  /** Reading problems as the panel lists them: the first ten with sheet and row, then how many more. */
  function errorLines(errors) {
    const all = list(errors);
    const lines = sheets().errorLines(all, ERROR_LINES);
    if (all.length > ERROR_LINES) lines.push(`외 ${all.length - ERROR_LINES}건`);
    return lines;
  }

  // A date cell as "YYYY-MM-DD", or "" when it names no day.
  const cellDate = (X, value, date1904) => sheets().cellDay(X, value, TEXT_DATE, date1904);

  // A time cell as "HH:MM": a day fraction rounded to the minute, or "H:MM" (":00" allowed); "" otherwise.
  function cellTime(value) {
    let minutes = -1;
    if (typeof value === 'number') {
      if (Number.isFinite(value) && value >= 0) minutes = Math.round(value * DAY_MINUTES);
    } else {
      const found = TEXT_TIME.exec(trimmedOf(value));
      if (found && Number(found[1]) < 24 && Number(found[2]) < 60) minutes = Number(found[1]) * 60 + Number(found[2]);
    }
    return minutes >= 0 && minutes < DAY_MINUTES ? `${pad2(Math.floor(minutes / 60))}:${pad2(minutes % 60)}` : '';
  }

  const headerNames = (row) => list(row).map(squeeze);
  function isHeader(row) {
    const names = headerNames(row);
    return names.some((name) => DATE_HEADERS.includes(name)) && names.includes('시작시간') && names.includes('수급자명');
  }

  // The column of each field in a header row, or -1.
  function columnsOf(header) {
    const names = headerNames(header);
    const columns = {};
    for (const [field, aliases] of Object.entries(COLUMNS)) {
      const alias = aliases.find((name) => names.includes(name));
      columns[field] = alias ? names.indexOf(alias) : -1;
    }
    return columns;
  }

  // False when `key` was seen before with another name; names are told apart without their
  // white space, as every comparison of names is. The first name seen for a key stays.
  function sameName(seen, key, value) {
    if (!key || !value) return true;
    if (!seen.has(key)) seen.set(key, squeeze(value));
    return seen.get(key) === squeeze(value);
  }

  const visitKey = (record) => JSON.stringify([record.date, record.personId, record.start, record.end, record.worker, record.workerNumber]);

  /**
   * @typedef {object} PlanRecord one visit (or staff schedule) of the schedule-plan workbook
   * @property {string} date @property {string} start @property {string} end "HH:MM"
   * @property {string} person @property {string} personId without white space, upper case
   * @property {string} worker @property {string} workerNumber @property {string} workerBirthDate
   * @property {string} staffRole @property {string} benefit @property {string} feeCode @property {string} feeName
   * @property {string} sheet @property {number} sourceRow 1-based, as the spreadsheet shows it
   * @property {number} [visit] the visit's place among the recipient's visits of the day, from 0
   */

  /**
   * The visits of every sheet with a header, the staff schedules kept apart, and the problems
   * of faulty rows (their rows give nothing).
   * @param {object} X the SheetJS library
   * @param {object} book a workbook as SheetJS reads it (dates as serials)
   * @returns {{records: PlanRecord[], staffRecords: PlanRecord[], errors: {sheet: string, row: number, message: string}[],
   *   duplicates: number, months: string[]}}
   * @throws {Error} the message for the user when a sheet is too large, a header lacks a
   *   column, no sheet has a header, or the file holds neither visits nor problems
   */
  function parseWorkbook(X, book) {
    const date1904 = sheets().uses1904(book);
    const records = [];
    const staffRecords = [];
    const errors = [];
    const merged = new Map();               // visit key → {at, fees}
    const personNames = new Map();          // number → the name first seen with it
    const workerNames = new Map();          // worker number → the name first seen with it
    const sheetOrder = new Map();
    let duplicates = 0;
    let headers = 0;
    const tables = sheets().sheetTables(X, book, {
      isHeader, headerRows: HEADER_ROWS, maxRows: MAX_ROWS, maxColumns: MAX_COLUMNS, tooLarge: WORKBOOK_MESSAGES.sheetTooLarge,
    });
    for (const { name, rows, first, header: headerAt } of tables) {
      sheetOrder.set(name, sheetOrder.size);
      headers += 1;
      const columns = columnsOf(rows[headerAt]);
      if (REQUIRED.some((field) => columns[field] < 0)) throw new Error(WORKBOOK_MESSAGES.columns);
      for (let at = headerAt + 1; at < rows.length; at += 1) {
        const row = list(rows[at]);
        if (!row.some((cell) => trimmedOf(cell))) continue;
        const cell = (field) => (columns[field] >= 0 ? row[columns[field]] : '');
        if (DATE_HEADERS.includes(squeeze(cell('date')))) continue;
        const sourceRow = first + at + 1;
        const birth = cell('workerBirthDate');
        const record = {
          date: cellDate(X, cell('date'), date1904),
          start: cellTime(cell('start')),
          end: cellTime(cell('end')),
          person: trimmedOf(cell('person')),
          personId: numberOf(cell('personId')),
          worker: trimmedOf(cell('worker')),
          workerNumber: trimmedOf(cell('workerNumber')),
          workerBirthDate: cellDate(X, birth, date1904) || trimmedOf(birth),
          staffRole: trimmedOf(cell('staffRole')),
          benefit: trimmedOf(cell('benefit')),
          feeCode: trimmedOf(cell('feeCode')),
          feeName: trimmedOf(cell('feeName')),
          sheet: name,
          sourceRow,
        };
        const problems = [];
        if (!record.date) problems.push(WORKBOOK_MESSAGES.date);
        if (!record.start || !record.end || record.end <= record.start) problems.push(WORKBOOK_MESSAGES.times);
        if (!record.person || !record.personId || !record.worker) problems.push(WORKBOOK_MESSAGES.required);
        if (record.benefit && squeeze(record.benefit) !== HOME_CARE) problems.push(WORKBOOK_MESSAGES.benefit);
        if (!sameName(personNames, record.personId, record.person)) problems.push(WORKBOOK_MESSAGES.personName);
        if (!sameName(workerNames, record.workerNumber, record.worker)) problems.push(WORKBOOK_MESSAGES.workerName);
        if (problems.length) {
          problems.forEach((message) => errors.push({ sheet: name, row: sourceRow, message }));
          continue;
        }
        if (record.staffRole && !record.staffRole.includes(CARE_WORKER_ROLE)) {
          staffRecords.push(record);
          continue;
        }
        const key = visitKey(record);
        const earlier = merged.get(key);
        if (earlier) {
          duplicates += 1;
          if (record.feeName && !earlier.fees.includes(record.feeName)) {
            earlier.fees.push(record.feeName);
            records[earlier.at] = { ...records[earlier.at], feeName: earlier.fees.join(FEE_SEPARATOR) };
          }
          continue;
        }
        merged.set(key, { at: records.length, fees: record.feeName ? [record.feeName] : [] });
        records.push(record);
      }
    }
    if (!headers) throw new Error(WORKBOOK_MESSAGES.noHeader);
    if (!records.length && !errors.length) throw new Error(WORKBOOK_MESSAGES.noVisits);

    // The visits of a recipient's day, by start: at most two, one after the other.
    const days = new Map();
    records.forEach((record, at) => CareValues.append(days, `${record.personId}|${record.date}`, at));
    for (const positions of days.values()) {
      positions.sort((a, b) => (records[a].start < records[b].start ? -1 : records[a].start > records[b].start ? 1 : a - b));
      positions.forEach((at, visit) => {
        const record = records[at];
        if (visit >= 2) errors.push({ sheet: record.sheet, row: record.sourceRow, message: msgThirdVisit(record.person, record.date) });
        if (visit >= 1 && record.start < records[positions[visit - 1]].end) {
          errors.push({ sheet: record.sheet, row: record.sourceRow, message: msgOverlap(record.person, record.date) });
        }
        records[at] = { ...record, visit };
      });
    }
    // Listed as the file runs, sheet by sheet and row by row.
    const place = (error) => [sheetOrder.get(error.sheet), error.row];
    const ordered = errors.map((error, at) => ({ error, at })).sort((a, b) => {
      const [sheetA, rowA] = place(a.error);
      const [sheetB, rowB] = place(b.error);
      return sheetA - sheetB || rowA - rowB || a.at - b.at;
    }).map(({ error }) => error);
    const months = [...new Set(records.map((record) => record.date.slice(0, 7)))].sort();
    return { records, staffRecords, errors: ordered, duplicates, months };
  }

  // ---- composing the months into the recipients ------------------------------------------

  // What makes two imports the same visits: the fee names aside.
  const visitIdentity = (record) => JSON.stringify([
    text(record.date), text(record.worker), text(record.workerPhone), text(record.workerNumber),
    text(record.start), text(record.end), Number(record.visit) || 0, text(record.benefit),
  ]);

  function sameVisits(signature, scopes) {
    let before;
    try {
      before = JSON.parse(signature);
    } catch (_) {
      return false;
    }
    const left = new Set(flatten(list(before)).map(visitIdentity));
    const right = new Set(flatten(scopes).map(visitIdentity));
    return left.size === right.size && [...right].every((key) => left.has(key));
  }

  // The plan's visits as they stand (its edits included) with the fee names of `scopes`.
  function withFees(plan, scopes, month) {
    const fees = new Map(flatten(scopes).map((record) => [`${record.date}|${Number(record.visit) || 0}`, record.feeName]));
    const records = flatten(plan.scopes).map((record) => {
      const key = `${record.date}|${Number(record.visit) || 0}`;
      return fees.has(key) ? { ...record, feeName: fees.get(key) } : record;
    });
    return scopesFromRecords(records, month);
  }

  // An id for a member created by the import that no member holds yet.
  function freeId(members, wanted) {
    const taken = new Set(members.map((member) => text(member && member.id)));
    if (!taken.has(wanted)) return wanted;
    let suffix = 2;
    while (taken.has(`${wanted}#${suffix}`)) suffix += 1;
    return `${wanted}#${suffix}`;
  }

  /**
   * The members with the file's months as their monthly plans. A month imported again with
   * the same visits keeps its plan and the office's edits of it; other visits replace the
   * month's plan, which moves to `monthlyScheduleHistory`. A recipient unknown to the center
   * is created from its number, without a contract period; an archived one is left alone.
   * @param {object[]} members
   * @param {{records: PlanRecord[], errors: object[]}} parsed from `parseWorkbook`
   * @param {{fileName: string, at?: string, today?: string}} source `at`: ISO time of the import;
   *   without `at` and `today` the clock's present moment and today
   * @returns {{members: object[], stats: {newMembers: number, members: number, replaced: number, unchanged: number,
   *   missingPeriod: number, outsidePeriod: number, archived: number}}} counts of recipient-months, but
   *   `newMembers` and `members` (recipients) and `outsidePeriod` (visits)
   * @throws {Error} the message for the user; nothing is changed then
   */
  function compose(members, parsed, source) {
    const { fileName, at, today: day } = object(source);
    const importedAt = dates().isoStamp(at, 'CareMonthly.compose');
    const today = dates().todayOr(day, 'CareMonthly.compose');
    const reading = object(parsed);
    if (list(reading.errors).length) throw new Error(WORKBOOK_MESSAGES.readingFailed);

    const groups = new Map();               // number → month → visits
    for (const record of list(reading.records)) {
      const number = numberOf(record && record.personId);
      const month = text(record && record.date).slice(0, 7);
      if (!number || !dates().monthValid(month)) continue;
      if (!groups.has(number)) groups.set(number, new Map());
      CareValues.append(groups.get(number), month, record);
    }

    const stats = { newMembers: 0, members: 0, replaced: 0, unchanged: 0, missingPeriod: 0, outsidePeriod: 0, archived: 0 };
    const result = list(members).slice();
    for (const [number, months] of groups) {
      const person = text(months.values().next().value[0].person);
      const holders = result.filter((member) => member && numberOf(member.personId) === number);
      let found = null;
      if (holders.some(isActive)) {
        const matched = identity().match(result, { personId: number, name: person });
        if (matched.status !== 'matched') throw new Error(matched.message);
        found = matched.member;
      } else if (holders.length) {
        stats.archived += months.size;
        continue;
      }
      let base = found;
      if (!base) {
        const created = memberRecords().newMember({ person, personId: number }, today);
        base = { ...created, id: freeId(result, `id:${number}`) };
        stats.newMembers += 1;
      }
      stats.members += 1;
      const allows = memberRecords().contractTest(base);
      const periodSet = Boolean(text(base.contractStart) && text(base.contractEnd));
      // The older name's plans are read as this one's, and written only under it.
      const plans = { ...object(base.longtermSchedules), ...object(base.monthlySchedules) };
      let history = list(base.monthlyScheduleHistory);
      let changed = !found;
      let replaced = false;
      for (const month of [...months.keys()].sort()) {
        const visits = months.get(month);
        if (!periodSet) stats.missingPeriod += 1;
        stats.outsidePeriod += visits.filter((visit) => !allows(visit.date)).length;
        const scopes = scopesFromRecords(visits, month);
        const signature = JSON.stringify(scopes);
        const stored = plans[month];
        const plan = stored && typeof stored === 'object' ? stored : null;
        if (plan && text(plan.importSignature)) {
          if (plan.importSignature === signature) {
            stats.unchanged += 1;
            continue;
          }
          if (sameVisits(plan.importSignature, scopes)) {
            plans[month] = { ...plan, scopes: withFees(plan, scopes, month), importSignature: signature };
            stats.unchanged += 1;
            changed = true;
            continue;
          }
        }
        if (plan) {
          history = [...history, { ...plan, replacedAt: importedAt }];
          stats.replaced += 1;
        }
        plans[month] = { id: memberRecords().newId(), month, scopes, importSignature: signature, importedAt, fileName: text(fileName), edits: [] };
        changed = true;
        replaced = true;
      }
      if (!changed) continue;
      let next = { ...base, monthlySchedules: plans, monthlyScheduleHistory: history };
      if (replaced) next = memberRecords().touch(next, today);
      if (found) result[result.indexOf(found)] = next;
      else result.push(next);
    }
    return { members: result, stats };
  }

  // ---- what the panel shows --------------------------------------------------------------

  /**
   * The preview's figures of a read workbook and one line per recipient and month (by name,
   * then month): the visits and the distinct care workers, each with its number.
   * @returns {{months: string[], recipients: number, visits: number, duplicates: number, staff: number,
   *   rows: {month: string, person: string, personId: string, visits: number, workers: string[]}[]}}
   */
  function summary(parsed) {
    const reading = object(parsed);
    const records = list(reading.records);
    const rows = new Map();
    for (const record of records) {
      const month = text(record.date).slice(0, 7);
      const key = `${month}|${text(record.personId)}`;
      let row = rows.get(key);
      if (!row) rows.set(key, (row = { month, person: text(record.person), personId: text(record.personId), visits: 0, workers: [] }));
      row.visits += 1;
      const worker = text(record.workerNumber) ? `${text(record.worker)} (${text(record.workerNumber)})` : text(record.worker);
      if (!row.workers.includes(worker)) row.workers.push(worker);
    }
    const ordered = [...rows.values()].sort((a, b) => a.person.localeCompare(b.person, 'ko')
      || (a.month < b.month ? -1 : a.month > b.month ? 1 : 0) || (a.personId < b.personId ? -1 : a.personId > b.personId ? 1 : 0));
    return {
      months: list(reading.months).map(text),
      recipients: new Set(records.map((record) => text(record.personId))).size,
      visits: records.length,
      duplicates: Number(reading.duplicates) || 0,
      staff: list(reading.staffRecords).length,
      rows: ordered,
    };
  }

  /**
   * The stored monthly plans of the recipients not archived, one line per month, newest first.
   * @returns {{month: string, people: number, visits: number}[]}
   */
  function savedMonths(members) {
    const months = new Map();
    for (const member of list(members).filter(isActive)) {
      const plans = { ...object(member.longtermSchedules), ...object(member.monthlySchedules) };
      for (const [month, plan] of Object.entries(plans)) {
        if (!dates().monthValid(month) || !plan || typeof plan !== 'object') continue;
        const line = months.get(month) || { month, people: 0, visits: 0 };
        line.people += 1;
        line.visits += flatten(plan.scopes).length;
        months.set(month, line);
      }
    }
    return [...months.values()].sort((a, b) => (a.month < b.month ? 1 : a.month > b.month ? -1 : 0));
  }

  return {
    planAt, scopesFor, scopesFromRecords, flatten, resolve, annotate, planMarks, applyChange, restoreRange,
    parseWorkbook, compose, fileProblem, errorLines, summary, savedMonths,
    MESSAGES: {
      month: MSG_MONTH, beforeContract: MSG_BEFORE_CONTRACT, restoreRange: MSG_RESTORE_RANGE, restoreEdit: MSG_RESTORE_EDIT,
      ...WORKBOOK_MESSAGES,
    },
  };
})();
careDefine('CareMonthly', CareMonthly);
