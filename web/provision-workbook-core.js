'use strict';
// The workbooks of provision plans: the needs list of one plan (written and read back by
// column position), the batch of such lists for several recipients, and the full backup of
// every plan. Every value is written as a string cell, so a text that starts with "=" stays
// text and no formula ever enters a file the office opens.
// Pure: no DOM, no storage (the caller hands in the SheetJS library, today and the time of
// the work; a time not handed in is the one clock's, through CareDates).

// Uses: CareDates (dates), CareSheets (sheet rows, date cells, file checks), CareMemberRecords
// (number keys), CareEligibility (versions), CareProvisionCatalog (known needs),
// CareProvisionPlans (new plans and the save composition).
const CareProvisionWorkbook = (() => {
  const { text, trimmed, squeeze, list, object, copy } = CareValues;
  const dates = careUses('CareDates');
  const sheets = careUses('CareSheets');
  const memberRecords = careUses('CareMemberRecords');
  const eligibility = careUses('CareEligibility');
  const catalog = careUses('CareProvisionCatalog');
  const plans = careUses('CareProvisionPlans');

  const MAX_FILE_BYTES = 10 * 1024 * 1024;
  const MAX_ROWS = 2000;
  const CELL_LIMIT = 32000;
  const PIECE = 28000;
  const FILE_ENDING = /\.xlsx$/i;
  const TEXT_DATE = /^(\d{4})\s*[./-]\s*(\d{1,2})\s*[./-]\s*(\d{1,2})\s*\.?$/;
  const FORMAT = 'marigold-provision-backup';

  const SHEET = Object.freeze({ needs: '필요내용', info: '계획서정보', goals: '목표주기' });
  const NEEDS_HEADER = ['NO', '급여종류', '필요영역', '세부목표', '필요내용', '', '세부제공내용', '', '세부제공내용(수기작성)', '', '', '작성자', '', '', ''];
  const INFO_HEADER = ['수급자명', '인정번호', '계획서번호', '작성일', '적용시작', '적용종료', '작성사유', '작성자', '통보일', '계약시작일', '계약종료일', '급여계약일', '적용기간', '인정유효기간'];
  const GOALS_HEADER = ['필요영역', '목표', '제공주기', '시간(분)', '담당자'];
  const MSG = Object.freeze({
    file: '10MB 이하 .xlsx 파일을 선택하세요.',
    rows: '필요내용은 2,000행 이하로 불러오세요.',
    header: '필요영역·필요내용 열이 있는 LIST 엑셀을 선택하세요.',
    items: '필요내용이 없거나 항목 코드가 중복됩니다.',
    unknownPrefix: '목록에 없는 항목 코드가 있습니다: ',
    failedPrefix: '불러오기 실패: ',
    noInfo: '계획서정보 시트가 없어 수급자를 알 수 없습니다.',
    noMember: '인정번호에 맞는 수급자가 없습니다.',
    otherName: '인정번호의 수급자 이름이 다릅니다.',
    dates: '작성일과 적용 시작일·종료일을 확인하세요.',
    contract: '공통 계약기간의 시작일·종료일을 확인하세요.',
    noPlans: '백업할 계획서가 없습니다.',
    kept: '기존 이력 갱신',
    added: '새 이력 추가',
    excluded: '제외: ',
    unsaved: '미저장 초안',
    saved: '저장된 이력',
  });

  const valid = (value) => dates().dateValid(value);
  const flag = (value) => (value ? '1' : '0');
  const cut = (value) => text(value).slice(0, CELL_LIMIT);
  const range = (start, end) => (start || end ? `${text(start)} ~ ${text(end)}` : '');

  // ---- writing ---------------------------------------------------------------------------

  /**
   * A sheet of string cells from rows of values; `widths` in characters per column.
   * @param {object} X the SheetJS library
   */
  function stringSheet(X, rows, widths) {
    const sheet = {};
    let columns = 1;
    rows.forEach((row, r) => row.forEach((value, c) => {
      sheet[X.utils.encode_cell({ r, c })] = { t: 's', v: cut(value) };
      columns = Math.max(columns, c + 1);
    }));
    sheet['!ref'] = X.utils.encode_range({ s: { r: 0, c: 0 }, e: { r: Math.max(rows.length - 1, 0), c: columns - 1 } });
    if (widths) sheet['!cols'] = widths.map((wch) => ({ wch }));
    return sheet;
  }

  function bookOf(X, named) {
    const book = X.utils.book_new();
    for (const [name, rows, widths] of named) X.utils.book_append_sheet(book, stringSheet(X, rows, widths), name);
    return book;
  }

  /** The rows of the three sheets of a plan's needs list. */
  function needsRows(member, plan) {
    const needs = [NEEDS_HEADER, ...list(plan.items).filter(Boolean).map((item) => [
      text(item.no), text(item.benefit), text(item.area), text(item.goal), flag(item.selected), text(item.need),
      flag(item.detailSelected), text(item.detail), flag(item.manualSelected), text(item.manual), '◎', text(item.writer),
      text(item.areaCode), text(item.order), text(item.id),
    ])];
    const info = [INFO_HEADER, [
      text(plan.recipientName || member.name), text(member.personId), text(plan.number), text(plan.writtenDate), text(plan.start),
      text(plan.end), text(plan.reason), text(plan.author), text(plan.noticeDate), text(plan.contractStart), text(plan.contractEnd),
      text(plan.contractDate), range(plan.start, plan.end), range(member.recognitionStart, member.recognitionEnd),
    ]];
    const goalMap = object(plan.goals);
    const goals = [GOALS_HEADER, ...Object.keys(goalMap).map((area) => {
      const goal = object(goalMap[area]);
      return [area, text(goal.goal), text(goal.frequency), text(goal.minutes), text(goal.worker)];
    })];
    return { needs, info, goals };
  }

  /** The needs workbook of a plan. */
  function needsWorkbook(X, member, plan) {
    const { needs, info, goals } = needsRows(member, plan);
    return bookOf(X, [
      [SHEET.needs, needs, [5, 9, 14, 22, 4, 30, 4, 40, 4, 30, 3, 10, 7, 7, 6]],
      [SHEET.info, info, INFO_HEADER.map(() => 14)],
      [SHEET.goals, goals, [16, 30, 14, 8, 10]],
    ]);
  }

  /** A name fit for a file: characters that no file name may hold become "_". */
  const safeName = (value) => trimmed(value).replace(/[\\/:*?"<>|\u0000-\u001f]/g, '_') || '수급자';

  /** "<name>_급여제공계획서_<written date>.xlsx" */
  function needsFileName(member, plan) {
    return `${safeName(object(plan).recipientName || object(member).name)}_급여제공계획서_${text(object(plan).writtenDate)}.xlsx`;
  }

  // ---- reading ---------------------------------------------------------------------------

  /** The message that refuses a chosen file, or "" when it may be read. */
  function fileProblem(fileName, size) {
    return sheets().fileFits(fileName, size, FILE_ENDING, MAX_FILE_BYTES) ? '' : MSG.file;
  }

  const sheetNamed = (book, part) => list(object(book).SheetNames).find((name) => text(name).includes(part));

  function rowsOf(X, book, name) {
    const sheet = name === undefined ? null : object(object(book).Sheets)[name];
    return sheet ? sheets().sheetRows(X, sheet).rows : [];
  }

  /**
   * The needs of a needs workbook, by column position as the export writes them.
   * @param {object} X the SheetJS library
   * @param {object} book a workbook as the app's reader gives it
   * @returns {PlanItem[]}
   * @throws {Error} the message for the user
   */
  function readNeeds(X, book) {
    const names = list(object(book).SheetNames);
    const name = sheetNamed(book, SHEET.needs) || names[0];
    const sheet = name === undefined ? null : object(object(book).Sheets)[name];
    if (!sheet || !sheet['!ref']) throw new Error(MSG.header);
    const extent = X.utils.decode_range(sheet['!fullref'] || sheet['!ref']);
    if (extent.e.r - extent.s.r + 1 > MAX_ROWS) throw new Error(MSG.rows);
    const rows = sheets().sheetRows(X, sheet).rows;
    const header = rows.findIndex((row) => Array.isArray(row) && row.some((cell) => text(cell).includes('필요영역'))
      && row.some((cell) => text(cell).includes('필요내용')));
    if (header < 0) throw new Error(MSG.header);
    const items = [];
    for (const row of rows.slice(header + 1)) {
      if (!Array.isArray(row) || !trimmed(row[5])) continue;
      const position = items.length;
      const id = trimmed(row[14]) || trimmed(row[0]) || String(position);
      const known = catalog().item(id);
      const number = (value, fallback) => (Number.isFinite(Number(trimmed(value))) && trimmed(value) ? Number(trimmed(value)) : fallback);
      items.push({
        id, no: number(row[0], position + 1), benefit: trimmed(row[1]) || plans().BENEFIT, area: text(row[2]), goal: text(row[3]),
        need: text(row[5]), detail: text(row[7]), areaCode: trimmed(row[12]) || (known ? known.areaCode : ''),
        order: number(row[13], known ? known.order : (position + 1) * 10),
        selected: trimmed(row[4]) === '1', detailSelected: trimmed(row[6]) === '1', manualSelected: trimmed(row[8]) === '1',
        manual: text(row[9]), writer: text(row[11]),
      });
    }
    if (!items.length || new Set(items.map((item) => item.id)).size !== items.length) throw new Error(MSG.items);
    const unknown = items.filter((item) => !catalog().item(item.id)).map((item) => item.id);
    if (unknown.length) throw new Error(MSG.unknownPrefix + unknown.slice(0, 5).join(', '));
    return items;
  }

  // A header row and the row below it as an object keyed by header text.
  function keyedRow(rows, mark) {
    const header = rows.findIndex((row) => Array.isArray(row) && row.some((cell) => squeeze(cell) === mark));
    if (header < 0) return null;
    const values = list(rows[header + 1]);
    const record = {};
    rows[header].forEach((cell, at) => { if (squeeze(cell)) record[squeeze(cell)] = values[at]; });
    return record;
  }

  /**
   * The plan information, the needs and the goals of a needs workbook: the batch import
   * reads whole plans from it.
   * @returns {{info: object, items: PlanItem[], goals: object}}
   * @throws {Error} the message for the user
   */
  function readPlan(X, book) {
    const items = readNeeds(X, book);
    const infoRow = keyedRow(rowsOf(X, book, sheetNamed(book, SHEET.info)), '수급자명');
    if (!infoRow) throw new Error(MSG.noInfo);
    const date1904 = sheets().uses1904(book);
    const day = (value) => (trimmed(value) === '' ? '' : sheets().cellDay(X, value, TEXT_DATE, date1904) || '?');
    const info = {
      name: trimmed(infoRow['수급자명']), personId: memberRecords().numberKey(infoRow['인정번호']), number: trimmed(infoRow['계획서번호']),
      writtenDate: day(infoRow['작성일']), start: day(infoRow['적용시작']), end: day(infoRow['적용종료']),
      reason: text(infoRow['작성사유']), author: text(infoRow['작성자']), noticeDate: day(infoRow['통보일']),
      contractStart: day(infoRow['계약시작일']), contractEnd: day(infoRow['계약종료일']), contractDate: day(infoRow['급여계약일']),
    };
    if (!valid(info.writtenDate) || !valid(info.start) || !valid(info.end) || info.end < info.start) throw new Error(MSG.dates);
    if (info.noticeDate === '?' || info.contractDate === '?') throw new Error(MSG.dates);
    const someContract = info.contractStart || info.contractEnd;
    if (someContract && !(valid(info.contractStart) && valid(info.contractEnd) && info.contractStart <= info.contractEnd)) throw new Error(MSG.contract);
    const goals = {};
    const goalRows = rowsOf(X, book, sheetNamed(book, SHEET.goals));
    const goalHeader = goalRows.findIndex((row) => Array.isArray(row) && squeeze(row[0]) === '필요영역');
    if (goalHeader >= 0) {
      for (const row of goalRows.slice(goalHeader + 1)) {
        if (!Array.isArray(row) || !trimmed(row[0])) continue;
        goals[text(row[0])] = { goal: text(row[1]), frequency: text(row[2]), minutes: text(row[3]), worker: text(row[4]) };
      }
    }
    return { info, items, goals };
  }

  /**
   * The members after a batch of needs workbooks, each composed against the result of the
   * one before; the outcome of every file in order. A file of a version the member already
   * holds (same number, written date and period) updates that version; any other becomes a
   * new version, under its own number when the member has it free.
   * @param {object[]} members
   * @param {{fileName: string, read?: {info: object, items: object[], goals: object}, error?: string}[]} entries
   * @param {{at: string, today: string, newId: () => string}} context
   * @returns {{members: object[], outcomes: object[], stored: number}}
   */
  function composeBatch(members, entries, { at, today, newId }) {
    dates().isoStamp(at, 'CareProvisionWorkbook.composeBatch');
    if (!valid(today)) throw new TypeError('CareProvisionWorkbook.composeBatch: today is missing');
    let result = list(members).slice();
    const outcomes = [];
    let stored = 0;
    for (const entry of list(entries)) {
      const outcome = { fileName: text(entry.fileName), name: '', personId: '', number: '', writtenDate: '', period: '', ok: false, text: '' };
      outcomes.push(outcome);
      if (!entry.read) {
        outcome.text = MSG.excluded + text(entry.error);
        continue;
      }
      const { info, items, goals } = entry.read;
      Object.assign(outcome, { name: info.name, personId: info.personId, number: info.number, writtenDate: info.writtenDate, period: range(info.start, info.end) });
      const at0 = result.findIndex((member) => member && member.status !== 'archived' && info.personId
        && memberRecords().numberKey(member.personId) === info.personId);
      if (at0 < 0) {
        outcome.text = MSG.excluded + MSG.noMember;
        continue;
      }
      const member = result[at0];
      if (info.name && squeeze(member.name) !== squeeze(info.name)) {
        outcome.text = MSG.excluded + MSG.otherName;
        continue;
      }
      const versions = eligibility().provisionHistoryPlans(member);
      const same = info.number && versions.find((plan) => trimmed(plan.number) === info.number
        && text(plan.writtenDate) === info.writtenDate && text(plan.start) === info.start && text(plan.end) === info.end);
      const base = same ? copy(same) : plans().newPlan(member, { id: newId(), today, at });
      const numberFree = info.number && !versions.some((plan) => trimmed(plan.number) === info.number);
      const fields = {
        writtenDate: info.writtenDate, start: info.start, end: info.end, reason: info.reason, author: info.author,
        noticeDate: info.noticeDate, contractDate: info.contractDate,
      };
      if (info.contractStart) Object.assign(fields, { contractStart: info.contractStart, contractEnd: info.contractEnd });
      if (!same && numberFree) fields.number = info.number;
      const plan = { ...base, ...fields, items: copy(items), goals: copy(goals), importFileName: text(entry.fileName) };
      const problem = plans().saveProblem(member, plan);
      if (problem) {
        outcome.text = MSG.excluded + problem;
        continue;
      }
      const composed = plans().composeSave(member, plan, at);
      result = result.map((one, index) => (index === at0 ? composed.member : one));
      outcome.number = composed.plan.number;
      outcome.ok = true;
      outcome.text = same ? MSG.kept : MSG.added;
      stored += 1;
    }
    return { members: result, outcomes, stored };
  }

  // ---- the full backup -------------------------------------------------------------------

  const MEMBER_FIELDS = ['id', 'name', 'personId', 'birthDate', 'careGrade', 'contractStart', 'contractEnd', 'institutionName',
    'institutionCode', 'guardianName', 'guardianPhone', 'assignedWorker'];

  /**
   * The backup of every plan: the members with plans (and the one being edited) with deep
   * copies of their plans, and the open plan's unsaved changes as one more plan.
   * @param {{members: object[], centerProfile: object, at: string,
   *   open?: {memberId: string, plan: object, dirty: boolean}|null}} input
   */
  function backupPayload({ members, centerProfile, at, open = null }) {
    const exportedAt = dates().isoStamp(at, 'CareProvisionWorkbook.backupPayload');
    const editing = open && open.plan ? text(open.memberId) : '';
    const entries = [];
    for (const member of list(members)) {
      if (!member || typeof member !== 'object') continue;
      const stored = list(member.careProvisionPlans).filter((plan) => plan && typeof plan === 'object');
      if (!stored.length && text(member.id) !== editing) continue;
      const copies = copy(stored);
      if (text(member.id) === editing && open.dirty) {
        const draft = { ...copy(open.plan), backupUnsavedDraft: true };
        if (stored.some((plan) => text(plan.id) === text(open.plan.id))) {
          draft.id = `${text(open.plan.id)}:unsaved`;
          draft.backupParentId = text(open.plan.id);
        }
        copies.push(draft);
      }
      entries.push({ member: Object.fromEntries(MEMBER_FIELDS.map((field) => [field, text(member[field])])), plans: copies });
    }
    return { format: FORMAT, version: 1, exportedAt, centerProfile: copy(object(centerProfile)), members: entries };
  }

  const planCount = (payload) => list(payload.members).reduce((sum, entry) => sum + list(entry.plans).length, 0);

  /** The rows of the backup workbook's sheets, in their order. */
  function backupRows(payload) {
    const history = [['인정번호', '수급자', '이력ID', '계획서번호', '작성일', '적용시작', '적용종료', '계약시작', '계약종료', '급여종류', '작성자', '저장상태']];
    const needs = [['인정번호', '수급자', '이력ID', '항목ID', '선택', '필요영역', '세부목표', '필요내용', '세부제공내용', '수기작성', '작성자']];
    const goals = [['인정번호', '수급자', '이력ID', '그룹', '목표', '주기', '횟수', '시간(분)', '작성자', '연결항목']];
    const pages = [['인정번호', '수급자', '이력ID', '페이지', '셀', '내용']];
    for (const { member, plans: held } of list(payload.members)) {
      for (const plan of list(held)) {
        const who = [text(member.personId), text(member.name), text(plan.id)];
        history.push([...who, text(plan.number), text(plan.writtenDate), text(plan.start), text(plan.end), text(plan.contractStart),
          text(plan.contractEnd), text(plan.benefit), text(plan.author), plan.backupUnsavedDraft ? MSG.unsaved : MSG.saved]);
        const items = list(plan.items).filter(Boolean);
        for (const item of items) {
          needs.push([...who, text(item.id), item.selected ? '선택' : '', text(item.area), text(item.goal), text(item.need),
            item.detailSelected ? text(item.detail) : '', item.manualSelected ? text(item.manual) : '', text(item.writer)]);
        }
        for (const group of list(plan.reportGoalGroups).filter((one) => one && typeof one === 'object')) {
          goals.push([...who, text(group.id), text(group.goal), text(group.period || group.frequency), text(group.count),
            text(group.minutes), text(group.writer || group.worker), JSON.stringify(list(group.itemIds).map(text))]);
        }
        const areaGoals = object(plan.goals);
        for (const area of Object.keys(areaGoals)) {
          const goal = object(areaGoals[area]);
          const ids = items.filter((item) => item.selected && text(item.area) === area).map((item) => text(item.id));
          goals.push([...who, area, text(goal.goal), text(goal.frequency), '', text(goal.minutes), text(goal.worker), JSON.stringify(ids)]);
        }
        list(object(plan.reportSource).pages).forEach((page, index) => {
          for (const cell of list(object(page).cells)) pages.push([...who, String(index + 1), text(object(cell).address), text(object(cell).text)]);
        });
      }
    }
    const json = JSON.stringify(payload);
    const data = [['순서', '전체 계획서 데이터 (수정금지)']];
    for (let at = 0, index = 0; at < json.length; at += PIECE, index += 1) data.push([String(index), json.slice(at, at + PIECE)]);
    return [['계획서이력', history], ['필요내용', needs], ['목표주기', goals], ['원본문서', pages], ['전체백업데이터', data]];
  }

  /**
   * The backup workbook of a payload.
   * @throws {Error} "백업할 계획서가 없습니다." when no plan is in it
   */
  function backupWorkbook(X, payload) {
    if (!planCount(payload)) throw new Error(MSG.noPlans);
    return bookOf(X, backupRows(payload).map(([name, rows]) => [name, rows, rows[0].map((title) => (title.length > 10 ? 40 : 14))]));
  }

  /** "급여제공계획서_전체백업_<today>.xlsx" */
  const backupFileName = (today) => `급여제공계획서_전체백업_${text(today)}.xlsx`;

  return {
    SHEET, NEEDS_HEADER, INFO_HEADER, GOALS_HEADER, MAX_ROWS, CELL_LIMIT, PIECE,
    stringSheet, needsRows, needsWorkbook, needsFileName, fileProblem, readNeeds, readPlan, composeBatch,
    backupPayload, planCount, backupRows, backupWorkbook, backupFileName,
    MESSAGES: MSG,
  };
})();
careDefine('CareProvisionWorkbook', CareProvisionWorkbook);
