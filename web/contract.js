'use strict';
// The contract editor ("계약 일정 입력" / "계약일정 변경"): a month grid of time rows against
// days. Opened from a visit it changes chosen days once ("1회 변경") and commits the member;
// opened from the new-member setup it hands the scopes of the grid back to its caller and
// commits nothing. The rules of the draft are in contract-core.js; this file draws the
// draft, turns clicks, drags and keys into calls of that core, and saves through the
// schedule-change core.
//
// For the permanent change, which confirms the editor's "시간표 영구변경" mode on its own
// dialog: `contractEditorDraft()` answers the open draft, `showContractError(text)` writes
// the editor's error line and `closeContractEditor()` closes it without asking.
//
// Uses: CareCenter and center-state.js: centerMembers, rows, employeeDirectory, centerSaving (the
//   live copy and its commit), showAttendanceMessage; CareContract (the editor's draft and its
//   rules), CareMembers (schedule changes); app.js: el, openModal, careSeoulTimestamp,
//   showAttendanceDate (the calendar at the changed day), CARE_ATTENDANCE_HOOKS (offers the editor
//   to the calendar); members.js: memberToday, careConfirm.

// What a later module lends the editor; null until that module fills it in one line:
//   permanentChange()  permanent-contract-change.js: takes the open draft in the mode
//                      "시간표 영구변경" to its own dialog; without it that mode stays disabled
var CARE_CONTRACT_HOOKS = { permanentChange: null };

const ContractEditor = (() => {
  const MSG_SAVE_FAILED = '저장하지 못했습니다. 기존 기준은 유지했습니다.';
  const MSG_SAVED = '계약일정 변경을 저장했습니다. 이전 시간표와 엑셀·RFID 원본은 유지됩니다.';
  const MSG_NO_CHOICES = '엑셀에 등록된 요원 없음';
  const WEEKDAYS = ['일', '월', '화', '수', '목', '금', '토'];
  const COLUMNS = ['일정 행', '요양요원', '시작 시간', '제공 시간', '종료 시간', '선택 일수', '삭제'];

  let draft = null;
  let month = '';          // the month shown, "YYYY-MM"
  let onSave = null;
  let saving = false;
  let painting = null;     // {id, on, last} while a press paints days
  let shownConflicts = new Set();
  let liveConflict = '';   // the first/second visit conflict shown in the error line

  const newId = () => CareMembers.newId();

  // ---- the dialogs ---------------------------------------------------------------------

  function button(label, action, className = 'button-small') {
    const node = el('button', label, className);
    node.type = 'button';
    node.addEventListener('click', action);
    return node;
  }

  const dialog = el('dialog', '', 'dialog-wide contract-dialog');
  dialog.id = 'contractDialog';
  dialog.setAttribute('aria-labelledby', 'contractTitle');
  const title = el('h2', '');
  title.id = 'contractTitle';
  const head = el('div', '', 'dialog-head');
  head.append(title);
  const person = el('p', '', 'dialog-summary');
  person.id = 'contractPerson';
  const note = el('p', '', 'dialog-note');
  note.id = 'contractNote';

  const modes = el('div', '', 'contract-modes toolbar');
  modes.id = 'contractModes';
  const modeInputs = {};
  for (const [value, label] of [['once', '1회 변경'], ['timetable', '시간표 영구변경']]) {
    const wrap = el('label', '', 'contract-mode');
    const input = document.createElement('input');
    input.type = 'radio';
    input.name = 'contractMode';
    input.value = value;
    input.addEventListener('change', () => { if (input.checked) changeMode(value); });
    modeInputs[value] = input;
    wrap.append(input, el('span', label));
    modes.append(wrap);
  }
  const effectiveLabel = el('label', '', 'field contract-effective');
  const effective = document.createElement('input');
  effective.type = 'date';
  effective.id = 'contractEffective';
  effective.addEventListener('change', () => changeEffectiveFrom(effective.value));
  effectiveLabel.append(el('span', '적용일'), effective);
  modes.append(effectiveLabel);
  const help = el('p', '', 'dialog-note');
  help.id = 'contractHelp';

  const picker = el('div', '', 'contract-month toolbar');
  const year = document.createElement('input');
  year.type = 'number';
  year.min = '1';
  year.max = '9999';
  year.id = 'contractYear';
  year.setAttribute('aria-label', '연도');
  year.addEventListener('change', () => {
    const value = Math.trunc(Number(year.value));
    if (value >= 1 && value <= 9999) showMonth(`${String(value).padStart(4, '0')}-${month.slice(5, 7)}`);
    else year.value = String(Number(month.slice(0, 4)));
  });
  picker.append(year);
  const monthButtons = [];
  for (let number = 1; number <= 12; number += 1) {
    const node = button(`${number}월`, () => showMonth(`${month.slice(0, 4)}-${String(number).padStart(2, '0')}`));
    node.dataset.month = String(number);
    monthButtons.push(node);
    picker.append(node);
  }

  const tools = el('div', '', 'contract-tools toolbar');
  const weekdayButtons = WEEKDAYS.map((label, weekday) => {
    const node = button(label, () => update(CareContract.toggleWeekday(draft, draft.activeId, month, weekday)));
    node.dataset.weekday = String(weekday);
    return node;
  });
  tools.append(...weekdayButtons, button('빈칸', () => {
    update(CareContract.clearRow(draft, draft.activeId));
    showError(CareContract.MESSAGES.cleared, false);
  }));

  const times = document.createElement('datalist');
  times.id = 'contractTimes';
  for (const time of CareContract.suggestions()) {
    const option = document.createElement('option');
    option.value = time;
    times.append(option);
  }
  const areas = [0, 1].map((visit) => {
    const section = el('section', '', 'contract-area');
    section.dataset.visit = String(visit);
    const heading = el('h3', visit === 0 ? '1번째 방문' : '2번째 방문 (선택)');
    const scroll = el('div', '', 'contract-grid-scroll');
    const foot = el('div', '', 'contract-area-foot');
    const count = el('span', '', 'contract-count');
    foot.append(button('+ 시간대 추가', () => update(CareContract.addRow(draft, visit, newId), true)), count);
    section.append(heading, scroll, foot);
    return { section, scroll, count };
  });

  const error = el('p', '', 'status-line is-alert');
  error.id = 'contractError';
  error.setAttribute('role', 'alert');
  const actions = el('div', '', 'dialog-actions');
  const cancel = button('취소', () => askCancel(), 'button-quiet');
  cancel.id = 'contractCancel';
  cancel.dataset.backCancel = '';
  const confirm = button('확인', () => confirmDraft(), 'button-primary');
  confirm.id = 'contractConfirm';
  actions.append(cancel, confirm);
  const body = el('div', '', 'dialog-scroll contract-body');
  body.append(picker, tools, ...areas.map((area) => area.section));
  dialog.append(head, person, note, modes, help, body, times, error, actions);
  dialog.addEventListener('cancel', (event) => {
    event.preventDefault();
    askCancel();
  });

  const block = el('dialog', '', 'dialog-confirm');
  block.id = 'contractBlockDialog';
  block.setAttribute('aria-labelledby', 'contractBlockTitle');
  const blockTitle = el('h2', '불가합니다');
  blockTitle.id = 'contractBlockTitle';
  const blockText = el('p', '', 'dialog-note');
  blockText.id = 'contractBlockText';
  const blockActions = el('div', '', 'dialog-actions');
  const blockOk = button('확인', () => block.close(), 'button-primary');
  blockOk.id = 'contractBlockOk';
  blockOk.dataset.backCancel = '';
  blockActions.append(blockOk);
  block.append(blockTitle, blockText, blockActions);
  document.body.append(dialog, block);

  function showBlock(reason) {
    painting = null;
    blockText.textContent = reason;
    if (!block.open) openModal(block);
  }

  function showError(text, alert = true) {
    error.textContent = text || '';
    error.classList.toggle('is-alert', alert);
  }

  // ---- drawing ---------------------------------------------------------------------------

  const memberName = () => (draft.editorMember && draft.editorMember.name) || draft.record.person || '';

  function workerSelect(row, number) {
    const select = document.createElement('select');
    select.setAttribute('aria-label', `${number}행 요양요원`);
    const choices = draft.choices.slice();
    if (row.worker && !choices.some((choice) => choice.worker === row.worker)) choices.push({ worker: row.worker, workerPhone: row.workerPhone });
    const first = el('option', draft.choices.length ? '요양요원 선택' : MSG_NO_CHOICES);
    first.value = '';
    select.append(first);
    for (const choice of choices) {
      const option = el('option', choice.workerPhone ? `${choice.worker} (${choice.workerPhone})` : choice.worker);
      option.value = choice.worker;
      select.append(option);
    }
    select.value = row.worker;
    select.disabled = !draft.choices.length;
    select.addEventListener('change', () => update(CareContract.setWorker(draft, row.id, select.value)));
    return select;
  }

  function timeInput(row, field, number) {
    const input = document.createElement('input');
    input.type = 'text';
    input.inputMode = 'numeric';
    input.maxLength = 5;
    input.setAttribute('list', 'contractTimes');
    input.setAttribute('aria-label', `${number}행 ${field === 'start' ? '시작 시간' : '종료 시간'}`);
    input.className = 'contract-time';
    input.dataset.field = field;
    input.value = row[field];
    const valid = !row[field] || CareContract.normalizeTime(row[field]) !== '';
    input.classList.toggle('is-invalid', !valid);
    input.setAttribute('aria-invalid', String(!valid));
    input.addEventListener('change', () => {
      const answer = CareContract.setTime(draft, row.id, field, input.value);
      if (answer.draft) update(answer.draft, true);
      if (answer.error) {
        if (!answer.draft) input.value = row[field];
        showError(answer.error);
      }
    });
    return input;
  }

  function lengthSelect(row, number) {
    const select = document.createElement('select');
    select.setAttribute('aria-label', `${number}행 제공 시간`);
    const shown = CareContract.lengthChoice(row.start, row.end);
    const none = el('option', '제공시간 선택');
    none.value = '';
    select.append(none);
    if (shown.custom !== null) {
      const custom = el('option', shown.label);
      custom.value = 'custom';
      select.append(custom);
    }
    for (const minutes of CareContract.LENGTHS) {
      const option = el('option', `${minutes}분`);
      option.value = String(minutes);
      select.append(option);
    }
    select.value = shown.value;
    select.addEventListener('change', () => {
      const answer = CareContract.setLength(draft, row.id, select.value);
      if (answer.error) {
        select.value = shown.value;
        showError(answer.error);
        return;
      }
      update(answer.draft, true);
    });
    return select;
  }

  function dayCell(row, day, number) {
    const td = document.createElement('td');
    const node = el('button', String(Number(day.slice(8))), 'contract-day');
    node.type = 'button';
    node.dataset.day = day;
    node.dataset.row = row.id;
    node.setAttribute('aria-label', `${number}행 ${day}`);
    td.append(node);
    return td;
  }

  function rowLine(row) {
    const number = draft.patterns.indexOf(row) + 1;
    const line = document.createElement('tr');
    line.dataset.row = row.id;
    line.classList.toggle('is-selected', row.id === draft.activeId);
    const choose = button(`${number}행`, () => {
      draft = { ...draft, activeId: row.id };
      render();
    });
    choose.setAttribute('aria-pressed', String(row.id === draft.activeId));
    const cells = [
      choose, workerSelect(row, number), timeInput(row, 'start', number), lengthSelect(row, number), timeInput(row, 'end', number),
      el('span', String(row.dates.filter((day) => day.slice(0, 7) === month).length), 'contract-month-days'),
      button('삭제', () => update(CareContract.removeRow(draft, row.id), true)),
    ];
    for (const content of cells) {
      const td = document.createElement('td');
      td.append(content);
      line.append(td);
    }
    for (const day of CareMembers.monthDates(month)) line.append(dayCell(row, day, number));
    return line;
  }

  function areaTable(visit) {
    const table = el('table', '', 'data-table contract-grid');
    const headLine = document.createElement('tr');
    for (const label of COLUMNS) headLine.append(el('th', label));
    for (const day of CareMembers.monthDates(month)) {
      const weekday = CareMembers.weekday(day);
      const th = el('th', `${Number(day.slice(8))}${WEEKDAYS[weekday]}`, weekday === 0 ? 'is-sunday' : weekday === 6 ? 'is-saturday' : '');
      th.dataset.day = day;
      headLine.append(th);
    }
    table.createTHead().append(headLine);
    const tbody = table.createTBody();
    for (const row of draft.patterns.filter((item) => (item.visit === 1 ? 1 : 0) === visit)) tbody.append(rowLine(row));
    return table;
  }

  // The day buttons and counts only: what a drag changes, without rebuilding the rows under the pointer.
  function refreshDays() {
    const byId = new Map(draft.patterns.map((row) => [row.id, row]));
    for (const node of dialog.querySelectorAll('.contract-day')) {
      const row = byId.get(node.dataset.row);
      if (!row) continue;
      const on = row.dates.includes(node.dataset.day);
      node.setAttribute('aria-pressed', String(on));
      node.classList.toggle('is-on', on);
      node.disabled = !CareContract.editable(draft, node.dataset.day);
    }
    for (const line of dialog.querySelectorAll('.contract-grid tbody tr')) {
      const row = byId.get(line.dataset.row);
      if (row) line.querySelector('.contract-month-days').textContent = String(row.dates.filter((day) => day.slice(0, 7) === month).length);
    }
    const counts = CareContract.counts(draft, month);
    areas[0].count.textContent = counts.first;
    areas[1].count.textContent = counts.second;
  }

  function render() {
    title.textContent = draft.isChange ? '계약일정 변경' : '계약 일정 입력';
    modes.hidden = !draft.isChange;
    modeInputs[draft.changeMode].checked = true;
    modeInputs.timetable.disabled = !CARE_CONTRACT_HOOKS.permanentChange;
    effective.value = draft.effectiveFrom;
    effective.min = draft.period ? draft.period.start : '';
    effective.max = draft.period ? draft.period.end : '';
    help.textContent = CareContract.helpLine(draft);
    help.hidden = !help.textContent;
    year.value = String(Number(month.slice(0, 4)));
    monthButtons.forEach((node, index) => node.setAttribute('aria-pressed', String(index + 1 === Number(month.slice(5, 7)))));
    const once = draft.isChange && draft.changeMode === 'once';
    weekdayButtons.forEach((node) => { node.disabled = once; });
    areas.forEach((area, visit) => area.scroll.replaceChildren(areaTable(visit)));
    refreshDays();
  }

  function showMonth(next) {
    if (!/^\d{4}-(0[1-9]|1[0-2])$/.test(next) || next.slice(0, 4) === '0000') return;
    month = next;
    render();
  }

  /**
   * Takes a changed draft; every change checks the first visits against the second ones.
   * `whole` redraws the rows (a new row, a new time), else only the days.
   */
  function update(next, whole = false) {
    draft = next;
    if (whole) render();
    else refreshDays();
    const conflict = contractVisitOverlap(draft);
    if (conflict) {
      liveConflict = conflict.message;
      showError(conflict.message);
      if (!shownConflicts.has(conflict.key)) {
        shownConflicts.add(conflict.key);
        showBlock(CareContract.blockingReason(conflict.message));
      }
    } else if (liveConflict) {
      if (error.textContent === liveConflict) showError('');
      liveConflict = '';
    }
  }

  // ---- painting days -----------------------------------------------------------------

  const dayOf = (target) => (target instanceof Element ? target.closest('.contract-day') : null);

  body.addEventListener('pointerdown', (event) => {
    const node = dayOf(event.target);
    if (!node || node.disabled || event.button !== 0) return;
    event.preventDefault();
    // A touch keeps its pointer on the first cell; painting follows the cells crossed instead.
    if (node.hasPointerCapture && node.hasPointerCapture(event.pointerId)) node.releasePointerCapture(event.pointerId);
    const id = node.dataset.row;
    const row = draft.patterns.find((item) => item.id === id);
    if (!row) return;
    const day = node.dataset.day;
    painting = { id, on: !row.dates.includes(day), last: day };
    if (draft.activeId !== id) {
      draft = { ...draft, activeId: id };
      for (const line of dialog.querySelectorAll('.contract-grid tbody tr')) {
        line.classList.toggle('is-selected', line.dataset.row === id);
        const choose = line.querySelector('td:first-child button');
        if (choose) choose.setAttribute('aria-pressed', String(line.dataset.row === id));
      }
    }
    update(CareContract.paint(draft, id, day, day, painting.on));
  });
  body.addEventListener('pointerover', (event) => {
    const node = dayOf(event.target);
    if (!painting || !node || node.dataset.row !== painting.id || node.dataset.day === painting.last) return;
    const from = painting.last;
    painting.last = node.dataset.day;
    update(CareContract.paint(draft, painting.id, from, node.dataset.day, painting.on));
  });
  // A modal dialog receives every pointer event of the page, the backdrop's too.
  dialog.addEventListener('pointerup', () => { painting = null; });
  dialog.addEventListener('pointercancel', () => { painting = null; });
  // Keys (Enter, Space) give a click without a pointer press: it toggles the one day.
  body.addEventListener('click', (event) => {
    const node = dayOf(event.target);
    if (!node || node.disabled || event.detail !== 0) return;
    const row = draft.patterns.find((item) => item.id === node.dataset.row);
    if (!row) return;
    draft = { ...draft, activeId: row.id };
    update(CareContract.paint(draft, row.id, node.dataset.day, node.dataset.day, !row.dates.includes(node.dataset.day)), true);
    const again = dialog.querySelector(`.contract-day[data-row="${CSS.escape(row.id)}"][data-day="${node.dataset.day}"]`);
    if (again) again.focus();
  });

  // ---- modes -----------------------------------------------------------------------------

  function changeMode(mode) {
    update(CareContract.switchMode(draft, mode, newId), true);
    showError('');
  }

  function changeEffectiveFrom(date) {
    const answer = CareContract.setEffectiveFrom(draft, date, newId);
    if (answer.error) {
      effective.value = draft.effectiveFrom;
      showError(answer.error);
      return;
    }
    month = date.slice(0, 7);
    showError('');
    update(answer.draft, true);
  }

  // ---- opening, closing, saving ------------------------------------------------------------

  function memberRowsOf(memberId) {
    const finder = CareMembers.memberFinder(centerMembers);
    return rows.filter((row) => {
      if (!row) return false;
      const found = finder(row);
      return found ? found.id === memberId : CareMembers.keyFor(row) === memberId;
    });
  }

  /**
   * Opens the editor for a visit or row. Without `onSave` it changes days of that member;
   * with it (the new-member setup) `onSave(scopes)` gets the grid's personal scopes.
   * @param {object} record `person`, `personId`, `worker`, `workerPhone`, `date`, `start`, `end`, `benefit`
   * @param {{onSave?: Function, rows?: object[], scopes?: object[], period?: {start: string, end: string},
   *   dates?: string[], member?: object}} [options] `member`: a member not stored yet (the setup's)
   */
  function open(record, options = {}) {
    if (dialog.open || saving) return;
    const stored = CareMembers.memberFinder(centerMembers)(record);
    const member = options.member || stored;
    const memberId = member ? member.id : CareMembers.keyFor(record, centerMembers);
    draft = CareContract.openDraft({ record, member, memberId, memberRows: memberRowsOf(memberId), options, newId });
    onSave = typeof options.onSave === 'function' ? options.onSave : null;
    const day = draft.effectiveFrom || String(record && record.date) || memberToday();
    month = CareMembers.dateValid(day) ? day.slice(0, 7) : memberToday().slice(0, 7);
    shownConflicts = new Set();
    liveConflict = '';
    painting = null;
    person.textContent = `${memberName()} (요원: ${draft.record.worker || ''})`;
    note.textContent = `${draft.period ? `계약기간 ${draft.period.start} ~ ${draft.period.end} · ` : ''}엑셀 계약·RFID 원본은 바꾸지 않습니다.`;
    showError('');
    render();
    openModal(dialog);
  }

  function close() {
    painting = null;
    if (block.open) block.close();
    if (dialog.open) dialog.close();
    draft = null;
    onSave = null;
  }

  async function askCancel() {
    if (saving) return;
    if (await careConfirm('취소하시겠습니까?', '입력 중인 변경 내용을 저장하지 않고 닫습니다.')) close();
  }

  function refuse(message) {
    showError(message);
    const reason = CareContract.blockingReason(message);
    if (reason) showBlock(reason);
  }

  async function confirmDraft() {
    if (saving || centerSaving || !draft) return;
    if (draft.isChange && draft.changeMode === 'timetable') {
      if (CARE_CONTRACT_HOOKS.permanentChange) CARE_CONTRACT_HOOKS.permanentChange();
      return;
    }
    for (;;) {
      const message = validateContractDraft(draft);
      if (message) {
        refuse(message);
        return;
      }
      const asked = CareContract.signature(draft);
      if (!(await careConfirm('이대로 진행하시겠습니까?', CareContract.summary(draft, memberName())))) return;
      if (!draft) return;
      if (CareContract.signature(draft) === asked) break;
    }
    if (!draft.isChange) {
      const scopes = CareMembers.serializeDraft({ record: draft.record, coveredMonths: draft.coveredMonths, patterns: CareContract.savedPatterns(draft) });
      const done = onSave;
      close();
      done(scopes);
      return;
    }
    await saveOnce();
  }

  async function saveOnce() {
    const today = memberToday();
    const stored = CareMembers.memberFinder(centerMembers)(draft.record);
    const member = stored || CareMembers.newMember(draft.record, today);
    let changed;
    try {
      changed = CareMembers.applyScheduleChange(member, draft.record, CareContract.savedPatterns(draft), 'once', draft.effectiveFrom, today, {
        dates: draft.selectedDates, wholeMember: true, at: careSeoulTimestamp(),
      });
    } catch (failure) {
      showError(failure.message);
      return;
    }
    const members = stored ? centerMembers.map((item) => (item === stored ? changed : item)) : [...centerMembers, changed];
    const date = draft.effectiveFrom;
    saving = true;
    confirm.disabled = true;
    let result;
    try {
      result = await CareCenter.commit({ members });
    } finally {
      saving = false;
      confirm.disabled = false;
    }
    if (!result.ok) {
      showError(CareCenter.failureText(MSG_SAVE_FAILED, result.message));
      return;
    }
    close();
    showAttendanceDate(date);
    showAttendanceMessage(MSG_SAVED);
  }

  return {
    open, close, showError, draft: () => draft,
  };
})();

/**
 * The contract editor for a visit or row; see contract.js.
 * @param {object} record
 * @param {{onSave?: Function, rows?: object[], scopes?: object[], period?: object, dates?: string[]}} [options]
 */
function openContract(record, options = {}) {
  ContractEditor.open(record, options);
}
CARE_ATTENDANCE_HOOKS.openContract = (record, options) => openContract(record, options);

/** The confirm checks of a draft against the live copy: "" or the first refusal. */
function validateContractDraft(draft) {
  return CareContract.validateDraft(draft, { members: centerMembers, rows, employees: employeeDirectory });
}

/** The first conflict of a first visit with a second visit of the draft, or null. */
function contractVisitOverlap(draft) {
  return CareContract.visitOverlap(draft);
}

/** The open editor's draft, or null. */
function contractEditorDraft() {
  return ContractEditor.draft();
}

/** Writes the open editor's error line. */
function showContractError(text) {
  ContractEditor.showError(text);
}

/** Closes the editor without asking (after a permanent change was stored). */
function closeContractEditor() {
  ContractEditor.close();
}

/**
 * The new-member setup's schedule of one entry: the editor in setup mode on the entry's
 * records, scopes and period; `done(scopes)` gets the scopes of the grid.
 * @param {{member: object, records: object[], scopes: object[], start: string, end: string, worker: string}} entry
 * @param {(scopes: object[]) => void} done
 */
function openContractSetup(entry, done) {
  const records = Array.isArray(entry.records) ? entry.records : [];
  const own = records.find((record) => record.worker === entry.worker) || records[0] || {};
  const record = { ...own, person: entry.member.name || own.person, personId: entry.member.personId || own.personId };
  openContract(record, {
    onSave: done, rows: records, scopes: entry.scopes, period: { start: entry.start, end: entry.end }, member: entry.member,
  });
}
