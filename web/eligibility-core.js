'use strict';
// Eligibility: the recipients' qualification classes (수급자구분변경이력) read from the
// national system's workbook and stored per recipient and month, the column that compares a
// month with the one before, and the status of the provision plans that the office notices
// list (renewals, unfinished plans).
// Pure: no DOM, no storage (the caller hands in the SheetJS library and the workbook it
// read; today in Seoul and the time of the import are the caller's, else the one clock's).
// Members are never changed in place: a member that takes a month's entry is a new object,
// and the lists handed in stay as they were, so a failed save can put the old list back.

/**
 * @typedef {object} QualificationRecord one row of the qualification workbook
 * @property {string} person trimmed name
 * @property {string} personId recognition number without white space, upper case
 * @property {string} qualification trimmed, otherwise as written
 * @property {string} start "YYYY-MM-DD"
 * @property {string} end "YYYY-MM-DD" (9999-12-31 for a class without end)
 *
 * @typedef {object} ReadingProblem a faulty row
 * @property {string} sheet
 * @property {number} row the row number as the spreadsheet shows it
 * @property {string} message
 *
 * @typedef {object} EligibilityEntry value of `member.eligibilityMonths[month]`
 * @property {string} qualification
 * @property {string} careGrade the member's grade at the import
 * @property {string} effectiveFrom
 * @property {string} effectiveTo
 * @property {string} checkedAt ISO time stamp of the import
 * @property {string} asOf the reference date that picked the record
 * @property {string} fileName
 * @property {QualificationRecord[]} records all of the recipient's records in the file
 *
 * @typedef {object} ImportSource
 * @property {string} fileName
 * @property {string} [at] ISO time stamp of the import (the clock's present moment without it)
 * @property {string} [today] "YYYY-MM-DD" in Seoul (today from the clock without it)
 */
// Uses: CareDates (calendar), CareMemberRecords (number keys, new members, touch),
// CareRecipientIdentity (number and name of an existing recipient), CareShell (task periods),
// CareAssignments (workers to update), CareSheets (the workbook's sheets and date cells).
const CareEligibility = (() => {
  const { text, trimmed, squeeze, list, object } = CareValues;
  const dates = careUses('CareDates');
  const memberRecords = careUses('CareMemberRecords');
  const identity = careUses('CareRecipientIdentity');
  const shell = careUses('CareShell');
  const assignments = careUses('CareAssignments');
  const sheets = careUses('CareSheets');

  const HEADER_ROWS = 20;                   // the header must stand within a sheet's first rows
  const MAX_ROWS = 100001;                  // a header and 100,000 records
  const MAX_COLUMNS = 101;
  const MAX_FILE_BYTES = 10 * 1024 * 1024;
  const ERROR_LINES = 10;

  const NUMBER_HEADERS = ['인정관리번호', '인정번호', '장기요양관리번호'];
  const QUALIFICATION_MARK = '자격';
  const COLUMNS = Object.freeze({
    person: ['수급자명', '성명'],
    personId: NUMBER_HEADERS,
    qualification: ['자격', '수급자자격'],
    start: ['적용일자', '적용일'],
    end: ['종료일자', '종료일'],
  });

  const MSG = Object.freeze({
    sheetTooLarge: '자격 시트는 100,000행·100열 이내로 올려 주세요.',
    columns: '수급자명·인정관리번호·자격·적용일자·종료일자가 필요합니다.',
    date: '적용일자·종료일자를 확인하세요.',
    required: '수급자명·인정번호·자격은 필수입니다.',
    order: '종료일자가 적용일자보다 빠릅니다.',
    noHeader: '수급자구분변경이력의 자격 열을 찾지 못했습니다.',
    noRecords: '자격 내역이 없습니다.',
    month: '자격 기준 월을 확인하세요.',
    readingFailed: '자격 엑셀 오류를 수정해 주세요.',
    sameStart: '같은 적용일에 서로 다른 자격이 있습니다.',
    file: '10MB 이하의 자격 .xlsx 파일을 선택하세요.',
    nothingToStore: '해당 월에 저장할 자격이 없습니다.',
    unregistered: '미등록',
    noPrevious: '자료 없음',
    same: '전달과 동일',
    notCompared: '전달 자료가 없어 비교하지 않았습니다.',
    importMonth: '선택한 달의 자격 자료를 가져오세요.',
  });
  const msgNames = (number) => `${number}: 같은 인정번호의 이름이 다릅니다.`;
  const msgChanged = (previous, month, current) => `전달 ${previous} → ${month} ${current}`;

  // Text dates of the national system: "2026-03-01", "2026.03.01", "2026/3/1", "2026. 3. 1.".
  const TEXT_DATE = /^(\d{4})\s*[./-]\s*(\d{1,2})\s*[./-]\s*(\d{1,2})\s*\.?$/;
  // A year and month in a file name, such as 2026_03, 2026-03 or 202603, not part of a longer number.
  const FILE_MONTH = /(?<!\d)(20\d{2})[-_]?(0[1-9]|1[0-2])(?!\d)/;
  const FILE_ENDING = /\.xlsx(\.crdownload)?$/i;
  const SAVED_PREFIX = /^저장완료\s*(?:·|[:：])\s*/;

  const validDay = (value) => (dates().dateValid(value) ? value : '');
  const byName = (a, b) => text(a.name).localeCompare(text(b.name), 'ko');
  const isActive = (member) => Boolean(member) && member.status !== 'archived';

  // ---- months and files ------------------------------------------------------------------

  /** True for "YYYY-MM" with a month from 01 to 12. */
  const validMonth = (month) => dates().monthValid(month);

  /** The month before "YYYY-MM"; "" for no month. */
  const previousMonth = (month) => (validMonth(month) ? dates().previousMonth(month) : '');

  const monthBounds = (month) => {
    const days = dates().calendar(month);
    return { first: days[0], last: days[days.length - 1] };
  };

  /**
   * The month a file's name proposes, else `selected`.
   * @param {string} fileName
   * @param {string} selected the month chosen on screen
   */
  function fileMonth(fileName, selected) {
    const found = FILE_MONTH.exec(text(fileName));
    return found ? `${found[1]}-${found[2]}` : text(selected);
  }

  /** The message that refuses a chosen file, or "" when it may be read. */
  function fileProblem(fileName, size) {
    return sheets().fileFits(fileName, size, FILE_ENDING, MAX_FILE_BYTES) ? '' : MSG.file;
  }

  /** Reading problems as the dialog lists them: the first ten, each with its sheet and row. */
  function errorLines(errors) {
    return sheets().errorLines(errors, ERROR_LINES);
  }

  /** A status text without the leading "저장완료 · " of an earlier save. */
  const statusText = (value) => text(value).replace(SAVED_PREFIX, '');

  /**
   * The period a repeating office task belongs to on `date`, as the task notices count it.
   * @param {'daily'|'weekly'|'monthly'} frequency
   * @param {string} date "YYYY-MM-DD"
   */
  function periodKey(frequency, date) {
    if (!dates().dateValid(date)) throw new TypeError('CareEligibility.periodKey: the date is missing');
    return shell().periodKey(frequency, date);
  }

  // ---- reading the workbook --------------------------------------------------------------

  /** A date cell as "YYYY-MM-DD": a serial, or a text date; "" when it names no day. */
  const cellDate = (X, value, date1904) => sheets().cellDay(X, value, TEXT_DATE, date1904);

  const isHeader = (row) => row.some((cell) => squeeze(cell) === QUALIFICATION_MARK)
    && row.some((cell) => NUMBER_HEADERS.includes(squeeze(cell)));

  // The column of each field in a header row, or -1.
  const columnsOf = (header) => sheets().fieldColumns(header, COLUMNS);

  /**
   * The qualification records of every sheet with a header, identical records once, and the
   * problems of faulty rows (their rows give no record).
   * @param {object} X the SheetJS library
   * @param {object} book a workbook as SheetJS reads it (dates as serials)
   * @returns {{records: QualificationRecord[], errors: ReadingProblem[]}}
   * @throws {Error} the message for the user when a sheet is too large, a header lacks a
   *   column, no sheet has a header, or the file holds neither records nor problems
   */
  function parseWorkbook(X, book) {
    const date1904 = sheets().uses1904(book);
    const records = [];
    const errors = [];
    const seen = new Set();
    let headers = 0;
    const tables = sheets().sheetTables(X, book, {
      isHeader, headerRows: HEADER_ROWS, maxRows: MAX_ROWS, maxColumns: MAX_COLUMNS, tooLarge: MSG.sheetTooLarge,
    });
    for (const { name, rows, first, header: headerAt } of tables) {
      headers += 1;
      const columns = columnsOf(rows[headerAt]);
      if (Object.values(columns).some((column) => column < 0)) throw new Error(MSG.columns);
      for (let at = headerAt + 1; at < rows.length; at += 1) {
        const row = list(rows[at]);
        if (!row.some((cell) => trimmed(cell))) continue;
        const problem = (message) => errors.push({ sheet: name, row: first + at + 1, message });
        const record = {
          person: trimmed(row[columns.person]),
          personId: memberRecords().numberKey(row[columns.personId]),
          qualification: trimmed(row[columns.qualification]),
          start: cellDate(X, row[columns.start], date1904),
          end: cellDate(X, row[columns.end], date1904),
        };
        const datesRead = Boolean(record.start && record.end);
        const named = Boolean(record.person && record.personId && record.qualification);
        if (!datesRead) problem(MSG.date);
        if (!named) problem(MSG.required);
        if (datesRead && record.end < record.start) problem(MSG.order);
        if (!datesRead || !named || record.end < record.start) continue;
        const key = JSON.stringify([record.person, record.personId, record.qualification, record.start, record.end]);
        if (seen.has(key)) continue;
        seen.add(key);
        records.push(record);
      }
    }
    if (!headers) throw new Error(MSG.noHeader);
    if (!records.length && !errors.length) throw new Error(MSG.noRecords);
    return { records, errors };
  }

  // ---- composing a month -----------------------------------------------------------------

  const recordOf = (value) => {
    const record = object(value);
    return {
      person: trimmed(record.person),
      personId: memberRecords().numberKey(record.personId),
      qualification: trimmed(record.qualification),
      start: text(record.start),
      end: text(record.end),
    };
  };

  /**
   * The record in force on `date` with the latest start, or null. Records of that start must
   * agree on the class (white space aside); of those, the one running longest applies.
   */
  function applyingRecord(records, date) {
    const inForce = records.filter((record) => record.start <= date && date <= record.end);
    if (!inForce.length) return null;
    const latest = inForce.reduce((found, record) => (record.start > found ? record.start : found), '');
    const starting = inForce.filter((record) => record.start === latest);
    if (new Set(starting.map((record) => squeeze(record.qualification))).size > 1) throw new Error(MSG.sameStart);
    return starting.reduce((found, record) => (record.end > found.end ? record : found));
  }

  // The member holding a recognition number: the active one (its number and name must pass
  // the identity check), else an archived one, else none.
  function holderOf(members, number, person) {
    const holders = members.filter((member) => member && memberRecords().numberKey(member.personId) === number);
    if (holders.some(isActive)) {
      const found = identity().match(members, { personId: number, name: person });
      if (found.status !== 'matched') throw new Error(found.message);
      return { member: found.member, archived: false };
    }
    return { member: null, archived: holders.length > 0 };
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
   * The members with the month's qualification stored for every recipient of the file whose
   * record is in force on the reference date: today when today lies in the month, else the
   * month's last day. A recipient unknown to the center is created from the file; an
   * archived one is left alone. A month imported again keeps its earlier entry in
   * `eligibilityImportHistory`.
   * @param {object[]} members
   * @param {{records: QualificationRecord[], errors: ReadingProblem[]}} parsed from `parseWorkbook`
   * @param {string} month "YYYY-MM"
   * @param {ImportSource} source
   * @returns {{members: object[], stats: {matched: number, created: number, archived: number, noApplicable: number},
   *   stored: {id: string, name: string, personId: string, previous: string, qualification: string, changed: boolean}[]}}
   *   `matched` counts every member that took an entry, the created ones too
   * @throws {Error} the message for the user; nothing is changed then
   */
  function compose(members, parsed, month, source) {
    const { fileName, at, today: day } = object(source);
    const checkedAt = dates().isoStamp(at, 'CareEligibility.compose');
    const today = dates().todayOr(day, 'CareEligibility.compose');
    if (!validMonth(month)) throw new Error(MSG.month);
    const reading = object(parsed);
    if (list(reading.errors).length) throw new Error(MSG.readingFailed);

    const asOf = today.slice(0, 7) === month ? today : monthBounds(month).last;
    const groups = new Map();
    for (const record of list(reading.records).map(recordOf)) CareValues.append(groups, record.personId, record);

    // Every conflict is found before anything is composed: a file with one stops as a whole.
    const applying = [];
    const stats = { matched: 0, created: 0, archived: 0, noApplicable: 0 };
    for (const [number, records] of groups) {
      if (new Set(records.map((record) => squeeze(record.person))).size > 1) throw new Error(msgNames(number));
      const record = applyingRecord(records, asOf);
      if (record) applying.push({ number, record, records });
      else stats.noApplicable += 1;
    }

    const result = list(members).slice();
    const stored = [];
    for (const { number, record, records } of applying) {
      const { member: found, archived } = holderOf(result, number, record.person);
      if (archived) {
        stats.archived += 1;
        continue;
      }
      let base = found;
      if (!base) {
        const created = memberRecords().newMember(record, today);
        base = { ...created, id: freeId(result, created.id) };
        stats.created += 1;
      }
      const months = { ...object(base.eligibilityMonths) };
      const history = list(base.eligibilityImportHistory).slice();
      if (months[month] && typeof months[month] === 'object') history.push({ ...months[month], month, replacedAt: checkedAt });
      months[month] = {
        qualification: record.qualification,
        careGrade: text(base.careGrade),
        effectiveFrom: record.start,
        effectiveTo: record.end,
        checkedAt,
        asOf,
        fileName: text(fileName),
        records: records.map((item) => ({ ...item })),
      };
      const next = memberRecords().touch({ ...base, eligibilityMonths: months, eligibilityImportHistory: history }, today);
      if (found) result[result.indexOf(found)] = next;
      else result.push(next);
      stats.matched += 1;
      const shown = display(next, month);
      stored.push({
        id: next.id, name: text(next.name), personId: number, previous: shown.previous, qualification: shown.current, changed: shown.changed,
      });
    }
    return { members: result, stats, stored };
  }

  // ---- the month's column ----------------------------------------------------------------

  // The entry a member holds for a month, or null (an entry without a class is none).
  function entryOf(member, month) {
    if (!validMonth(month)) return null;
    const entry = object(object(member).eligibilityMonths)[month];
    return entry && typeof entry === 'object' && trimmed(entry.qualification) ? entry : null;
  }

  /**
   * What the column "본인부담률" shows for a member and month: the month's class (or
   * "미등록"), the classes of the month and the one before ("" for none), whether they
   * differ (white space aside), and the hint under the cell.
   * @returns {{text: string, current: string, previous: string, changed: boolean, hint: string}}
   */
  function display(member, month) {
    const current = entryOf(member, month);
    const previous = entryOf(member, previousMonth(month));
    const now = current ? text(current.qualification) : '';
    const before = previous ? text(previous.qualification) : '';
    const changed = Boolean(current && previous) && squeeze(now) !== squeeze(before);
    let hint = MSG.importMonth;
    if (changed) hint = msgChanged(before, month, now);
    else if (current && previous) hint = MSG.same;
    else if (current) hint = MSG.notCompared;
    return { text: current ? now : MSG.unregistered, current: now, previous: before, changed, hint };
  }

  /**
   * The active members whose current contract period touches the month (or is not set) and
   * who hold no entry for it, in stored order.
   */
  function pendingMembers(members, month) {
    if (!validMonth(month)) return [];
    const { first, last } = monthBounds(month);
    return list(members).filter((member) => {
      if (!isActive(member) || entryOf(member, month)) return false;
      const start = validDay(member.contractStart);
      const end = validDay(member.contractEnd);
      return (!start || start <= last) && (!end || end >= first);
    });
  }

  // ---- provision plans -------------------------------------------------------------------

  const PERIOD_UNITS = new Set(['일', '주', '월', '년']);
  const STAGES = Object.freeze({
    missing: { label: '급여제공계획서 입력', detail: '저장된 계획서가 없습니다.' },
    needs: { label: '필요내용 작성 필요', detail: '기본정보는 저장되어 있습니다. 선택된 필요내용을 확인하세요.' },
    goals: { label: '목표·주기 확인 필요', detail: '필요내용은 저장되어 있습니다. 세부목표·주기·횟수·시간 중 빈 항목을 확인하세요.' },
    complete: { label: '작성 완료', detail: '' },
  });

  const plansOf = (member) => list(object(member).careProvisionPlans).filter((plan) => plan && typeof plan === 'object');
  const selectedItems = (plan) => list(plan.items).filter((item) => item && item.selected);
  const fromReport = (plan) => Number(plan.reportContentVersion) > 0;
  const heldReport = (plan) => Boolean(plan.reportSource || plan.reportMetadata);
  const amount = (value) => {
    const number = parseFloat(trimmed(value));
    return Number.isFinite(number) ? number : 0;
  };
  const changedAt = (plan) => text(plan.updatedAt || plan.createdAt);

  // A plan read from a report is complete when each selected need belongs to a goal group
  // with a goal, a period, minutes and, for a period per day, week, month or year, a count.
  function reportComplete(plan, items) {
    const groups = list(plan.reportGoalGroups).filter((group) => group && typeof group === 'object');
    return items.every((item) => {
      const group = groups.find((candidate) => text(candidate.id) && text(candidate.id) === text(item.goalGroup))
        || groups.find((candidate) => list(candidate.itemIds).some((id) => text(id) === text(item.id)));
      if (!group || !trimmed(group.goal) || !(trimmed(group.period) || trimmed(group.frequency))) return false;
      if (amount(group.minutes) <= 0) return false;
      return !PERIOD_UNITS.has(trimmed(group.period)) || amount(group.count) > 0;
    });
  }

  /** True when a plan has selected needs and every area (or goal group) of them is filled in. */
  function provisionPlanComplete(plan) {
    if (!plan || typeof plan !== 'object') return false;
    const items = selectedItems(plan);
    if (!items.length) return false;
    if (fromReport(plan)) return reportComplete(plan, items);
    const goals = object(plan.goals);
    return items.every((item) => {
      const goal = object(goals[text(item.area)]);
      return Boolean(trimmed(goal.goal) && trimmed(goal.frequency));
    });
  }

  // The one plan standing for copies of one version: the most recently changed copy of a
  // report, else the copy with the most selected needs (ties to the most recently changed).
  function representatives(plans) {
    const fuller = (a, b) => {
      const count = selectedItems(b.plan).length - selectedItems(a.plan).length;
      return count || (changedAt(b.plan) > changedAt(a.plan) ? 1 : changedAt(b.plan) < changedAt(a.plan) ? -1 : a.at - b.at);
    };
    const newer = (a, b) => (changedAt(b.plan) > changedAt(a.plan) ? 1 : changedAt(b.plan) < changedAt(a.plan) ? -1 : a.at - b.at);
    const reports = plans.filter(({ plan }) => heldReport(plan));
    if (!reports.length) return [[...plans].sort(fuller)[0]];
    const byReport = new Map();
    for (const entry of reports) CareValues.append(byReport, JSON.stringify([entry.plan.reportMetadata, entry.plan.reportSource]), entry);
    const chosen = [...byReport.values()].map((copies) => [...copies].sort(newer)[0]);
    const others = plans.filter(({ plan }) => !heldReport(plan));
    return others.length ? [...chosen, [...others].sort(fuller)[0]] : chosen;
  }

  // The order in which the last entry is the current plan.
  function versionOrder(a, b) {
    const keys = ({ plan, at }) => [text(plan.writtenDate) || text(plan.start), text(plan.start), text(plan.createdAt), amount(plan.reportRevision), at];
    const left = keys(a);
    const right = keys(b);
    for (let i = 0; i < left.length; i += 1) {
      if (left[i] < right[i]) return -1;
      if (left[i] > right[i]) return 1;
    }
    return 0;
  }

  /**
   * A member's plan versions, one entry per version, oldest first: copies of a plan number
   * with the same written date and application period are one version (a plan without a
   * number is a version of its own), and each distinct report among them one more.
   * @returns {object[]} the plans as stored
   */
  function provisionHistoryPlans(member) {
    const groups = new Map();
    plansOf(member).forEach((plan, at) => {
      const number = trimmed(plan.number);
      // Without a number a plan is its own version: copies of it share its id.
      const own = text(plan.id) ? `id:${text(plan.id)}` : `at:${at}`;
      const key = number ? JSON.stringify([number, text(plan.writtenDate), text(plan.start), text(plan.end)]) : own;
      CareValues.append(groups, key, { plan, at });
    });
    return [...groups.values()].flatMap(representatives).sort(versionOrder).map(({ plan }) => plan);
  }

  /** The member's current plan: the newest version, or null. */
  function latestProvisionPlan(member) {
    const history = provisionHistoryPlans(member);
    return history.length ? history[history.length - 1] : null;
  }

  /**
   * How far the current plan is: "missing", "needs" (no need chosen), "goals" (an area or goal
   * group not filled in) or "complete", with the label and detail of its notice.
   * @returns {{plan: object|null, stage: string, label: string, detail: string}}
   */
  function provisionStatus(member) {
    const plan = latestProvisionPlan(member);
    let stage = 'complete';
    if (!plan) stage = 'missing';
    else if (!selectedItems(plan).length) stage = 'needs';
    else if (!provisionPlanComplete(plan)) stage = 'goals';
    return { plan, stage, ...STAGES[stage] };
  }

  /** Active members with a complete current plan whose contract ends in the month, by end date, then name. */
  function renewalMembers(members, month) {
    if (!validMonth(month)) return [];
    return list(members)
      .filter((member) => isActive(member) && dates().dateValid(member.contractEnd) && member.contractEnd.slice(0, 7) === month
        && provisionPlanComplete(latestProvisionPlan(member)))
      .sort((a, b) => (a.contractEnd < b.contractEnd ? -1 : a.contractEnd > b.contractEnd ? 1 : byName(a, b)));
  }

  /** Active members whose current plan is missing or unfinished, by name, then id. */
  function missingProvisionMembers(members) {
    return list(members)
      .filter((member) => isActive(member) && !provisionPlanComplete(latestProvisionPlan(member)))
      .sort((a, b) => byName(a, b) || (text(a.id) < text(b.id) ? -1 : text(a.id) > text(b.id) ? 1 : 0));
  }

  // ---- the office notices the recipients' data gives -------------------------------------

  /**
   * @typedef {object} SystemNotice what the home screen lists, before the office's own tasks
   * @property {'eligibility'|'renewal'|'plan'|'assignment'|'worker'} kind
   * @property {string} id stable while the duty stays open
   * @property {string} text
   * @property {string} [detail]
   * @property {string} [memberId]
   * @property {string} [month] eligibility: the month to update
   * @property {string} [stage] plan: the plan's stage
   * @property {string} [notificationId] assignment: the notification to confirm
   * @property {object|null} [provider] worker: the worker without a profile (null: none named)
   */

  /**
   * The duties the data gives the office today, in the order the panel lists them: the
   * month's eligibility update, renewals, unfinished provision plans, unconfirmed changes of
   * the assigned worker, then workers without an employee profile.
   * @param {object[]} members
   * @param {object[]} employees the employee directory
   * @param {string} today "YYYY-MM-DD" in Seoul
   * @returns {SystemNotice[]}
   */
  function officeNotices(members, employees, today) {
    if (!dates().dateValid(today)) throw new TypeError('CareEligibility.officeNotices: today is missing');
    const month = today.slice(0, 7);
    const everyone = list(members).filter((member) => member && typeof member === 'object');
    const notices = [];
    const pending = pendingMembers(everyone, month);
    if (!everyone.length || pending.length) {
      notices.push({
        kind: 'eligibility', id: `eligibility|${month}`, month,
        text: `${month} 수급자 자격을 최신화해야 합니다.${pending.length ? ` 미갱신 ${pending.length}명` : ''}`,
        detail: '본인부담률 업데이트',
      });
    }
    for (const member of renewalMembers(everyone, month)) {
      notices.push({
        kind: 'renewal', id: `renewal|${text(member.id)}|${member.contractEnd}`, memberId: text(member.id),
        text: `${text(member.name)}님 재계약으로 인한 갱신필요`, detail: `계약 종료일: ${member.contractEnd}`,
      });
    }
    for (const member of missingProvisionMembers(everyone)) {
      const status = provisionStatus(member);
      notices.push({
        kind: 'plan', id: `plan|${text(member.id)}`, memberId: text(member.id), stage: status.stage,
        text: `${text(member.name)} ${status.label}`, detail: status.detail,
      });
    }
    for (const member of everyone.filter(isActive)) {
      for (const notification of list(member.assignmentNotifications)) {
        if (!notification || typeof notification !== 'object' || notification.acknowledgedAt) continue;
        notices.push({
          kind: 'assignment', id: `assignment|${text(member.id)}|${text(notification.id)}`, memberId: text(member.id),
          notificationId: text(notification.id),
          text: `수급자(${text(member.name)}) 담당요원 변경`,
          detail: `이전: ${text(notification.before)} · 변경: ${text(notification.after)} · 계약일정 기준 ${text(notification.date)}`,
        });
      }
    }
    const workers = assignments();
    for (const { member, provider } of workers ? workers.pending(everyone, list(employees), today) : []) {
      const worker = provider ? trimmed(provider.worker) : '';
      notices.push({
        kind: 'worker', id: `worker|${text(member.id)}|${worker}`, memberId: text(member.id), provider: provider || null,
        text: `${text(member.name)}의 요양요원(${worker || MSG.unregistered})을 최신화 하세요`,
      });
    }
    return notices;
  }

  /**
   * The members with one assignment notification confirmed at `at`; the member is a new object.
   * @returns {object[]}
   */
  function acknowledgeAssignment(members, memberId, notificationId, at) {
    const stamp = dates().isoStamp(at, 'CareEligibility.acknowledgeAssignment');
    return list(members).map((member) => {
      if (!member || text(member.id) !== memberId) return member;
      const notifications = list(member.assignmentNotifications);
      if (!notifications.some((item) => item && text(item.id) === notificationId)) return member;
      return {
        ...member,
        assignmentNotifications: notifications.map((item) => (item && text(item.id) === notificationId ? { ...item, acknowledgedAt: stamp } : item)),
      };
    });
  }

  return {
    validMonth, previousMonth, fileMonth, fileProblem, errorLines, statusText, periodKey,
    parseWorkbook, compose, display, pendingMembers, officeNotices, acknowledgeAssignment,
    provisionHistoryPlans, latestProvisionPlan, provisionPlanComplete, provisionStatus, renewalMembers, missingProvisionMembers,
    MESSAGES: MSG, STAGES,
  };
})();
careDefine('CareEligibility', CareEligibility);
