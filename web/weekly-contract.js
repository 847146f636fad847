'use strict';
// The weekly contract dialog (계약시간) of the recipient list: the weekdays and times a
// recipient is visited every week of the contract period. It edits a copy of the rules in
// force and commits once: the new contract with the care workers it hands the recipient to.
//
// Uses: CareCenter and center-state.js: centerMembers, rows, employeeDirectory, centerSaving (the
//   live copy and its commit); CareWeeklyForm, CareWeeklyContract (the rules and their rows),
//   CareAssignments (care workers from the contract), CareMembers, CareDates; app.js: el, openModal,
//   careSeoulTimestamp; members.js: memberToday, openMemberEdit (the recipient's contract period),
//   CARE_MEMBER_LIST_HOOKS (offers the dialog to the list).

const WeeklyContractDialog = (() => {
  const MSG_NO_PERIOD = '계약기간을 먼저 설정해 주세요.';
  const MSG_HINT = '매주 방문할 요일과 시간을 입력하세요. 계약기간 동안 반복되며, 조회 중인 달력 월과 관계없이 저장됩니다.';
  const MSG_NEXT_DAY = '종료 시간이 다음 날이 됩니다. 시작시간이나 서비스시간을 조정하세요.';
  const MSG_SAVE_FAILED = '저장하지 못했습니다. 입력한 내용은 유지됩니다.';
  const MSG_SAVED = '계약시간 저장완료 · 매주 요일·시간을 계약기간 동안 적용합니다.';
  const DAY_LETTERS = ['일', '월', '화', '수', '목', '금', '토'];
  const VISITS = [[0, '1번째 방문'], [1, '2번째 방문']];

  const byId = (id) => document.getElementById(id);
  let memberId = '';
  let draft = [];          // the dialog's rows: rule fields only, edited in place while open
  let choices = [];
  let saving = false;

  const dialog = el('dialog', '', 'dialog-wide weekly-contract-dialog');
  dialog.id = 'weeklyContractDialog';
  dialog.setAttribute('aria-labelledby', 'weeklyContractTitle');
  const head = el('div', '', 'dialog-head');
  const title = el('h2', '계약시간');
  title.id = 'weeklyContractTitle';
  const close = el('button', '닫기', 'button-quiet');
  close.type = 'button';
  close.dataset.backCancel = '';
  head.append(title, close);
  const nameLine = el('p', '', 'dialog-summary');
  nameLine.id = 'weeklyContractName';
  const periodLine = el('p', '', 'dialog-note');
  periodLine.id = 'weeklyContractPeriod';
  const rowsBox = el('div', '', 'dialog-scroll weekly-contract-rows');
  rowsBox.id = 'weeklyContractRows';
  const add = el('button', '+ 시간대 추가', 'button-small');
  add.type = 'button';
  add.id = 'weeklyContractAdd';
  const alertLine = el('p', '', 'status-line is-alert');
  alertLine.id = 'weeklyContractAlert';
  alertLine.setAttribute('role', 'alert');
  const actions = el('div', '', 'dialog-actions');
  const cancel = el('button', '취소', 'button-quiet');
  cancel.type = 'button';
  const saveButton = el('button', '계약시간 저장', 'button-primary');
  saveButton.type = 'button';
  saveButton.id = 'weeklyContractSave';
  actions.append(cancel, saveButton);
  dialog.append(head, nameLine, periodLine, el('p', MSG_HINT, 'dialog-note'), rowsBox, add, alertLine, actions);
  document.body.append(dialog);

  const memberById = (id) => centerMembers.find((member) => member && String(member.id) === id) || null;
  const withReason = (text, reason) => (reason ? `${text} ${reason}` : text);

  function control(labelText, input) {
    const label = el('label', '', 'field');
    label.append(el('span', labelText), input);
    return label;
  }

  function option(value, text, selected) {
    const node = el('option', text);
    node.value = String(value);
    node.selected = Boolean(selected);
    return node;
  }

  function serviceOptions(select, row) {
    const length = CareWeeklyForm.length(row.start, row.end);
    const steps = CareWeeklyForm.SERVICE_MINUTES;
    const nodes = [option('', '선택', length === null)];
    if (length !== null && !steps.includes(length)) nodes.push(option(length, `${length}(직접입력)`, true));
    steps.forEach((minutes) => nodes.push(option(minutes, String(minutes), minutes === length)));
    select.replaceChildren(...nodes);
  }

  function rowView(row, index) {
    const line = el('div', '', 'weekly-contract-row');
    line.dataset.row = String(index + 1);
    const top = el('div', '', 'weekly-contract-row-head');
    const visit = document.createElement('select');
    visit.setAttribute('aria-label', `${index + 1}행 방문`);
    VISITS.forEach(([value, text]) => visit.append(option(value, text, (Number(row.visit) || 0) === value)));
    visit.addEventListener('change', () => { row.visit = Number(visit.value); });
    const remove = el('button', '삭제', 'button-small button-quiet');
    remove.type = 'button';
    remove.addEventListener('click', () => {
      draft.splice(draft.indexOf(row), 1);
      draw();
    });
    top.append(el('strong', `${index + 1}행`), visit, remove);

    const fields = el('div', '', 'weekly-contract-fields');
    const worker = document.createElement('select');
    worker.name = 'worker';
    worker.append(option('', '요양요원 선택', !row.worker));
    choices.forEach((choice) => worker.append(option(choice.worker, choice.worker, choice.worker === row.worker)));
    worker.addEventListener('change', () => {
      const choice = choices.find((one) => one.worker === worker.value) || { worker: '', workerPhone: '' };
      row.worker = choice.worker;
      row.workerPhone = choice.workerPhone || '';
      if (choice.workerNumber) row.workerNumber = choice.workerNumber;
      else delete row.workerNumber;
    });
    const start = document.createElement('input');
    start.name = 'start';
    start.placeholder = '09:00';
    start.autocomplete = 'off';
    start.value = String(row.start || '');
    const service = document.createElement('select');
    service.name = 'minutes';
    const end = document.createElement('input');
    end.name = 'end';
    end.placeholder = '11:00';
    end.autocomplete = 'off';
    end.value = String(row.end || '');
    serviceOptions(service, row);
    // A typed "1400" reads "14:00" once the field is left; other texts stay for the check to name.
    const settle = (input, key) => {
      row[key] = CareWeeklyForm.time(input.value) || input.value.trim();
      input.value = row[key];
      serviceOptions(service, row);
    };
    start.addEventListener('input', () => { row.start = start.value; });
    end.addEventListener('input', () => { row.end = end.value; });
    start.addEventListener('change', () => settle(start, 'start'));
    end.addEventListener('change', () => settle(end, 'end'));
    service.addEventListener('change', () => {
      if (!service.value) return;
      const next = CareWeeklyForm.endAfter(row.start, Number(service.value));
      if (next === null) {
        alertLine.textContent = MSG_NEXT_DAY;
        serviceOptions(service, row);
        return;
      }
      if (!next) return;
      alertLine.textContent = '';
      row.end = next;
      end.value = next;
    });
    fields.append(control('요양요원', worker), control('시작시간', start), control('서비스시간(분)', service), control('종료시간', end));

    const days = el('div', '', 'weekly-contract-days');
    DAY_LETTERS.forEach((letter, day) => {
      const toggle = el('button', letter, 'button-small weekday-toggle');
      toggle.type = 'button';
      const mark = () => toggle.setAttribute('aria-pressed', String(row.weekdays.includes(day)));
      mark();
      toggle.addEventListener('click', () => {
        row.weekdays = row.weekdays.includes(day) ? row.weekdays.filter((one) => one !== day) : [...row.weekdays, day];
        mark();
      });
      days.append(toggle);
    });
    const clear = el('button', '빈칸', 'button-small button-quiet');
    clear.type = 'button';
    clear.addEventListener('click', () => {
      row.weekdays = [];
      days.querySelectorAll('.weekday-toggle').forEach((node) => node.setAttribute('aria-pressed', 'false'));
    });
    days.append(clear);
    line.append(top, fields, days);
    return line;
  }

  function draw() {
    rowsBox.replaceChildren(...draft.map(rowView));
  }

  /**
   * Opens the dialog for a recipient whose contract period is set; otherwise sends the office
   * to the period first.
   * @param {string} id member id
   */
  function open(id) {
    const member = memberById(String(id));
    if (!member || centerSaving || saving) return false;
    const start = String(member.contractStart || '');
    const end = String(member.contractEnd || '');
    if (!CareDates.dateValid(start) || !CareDates.dateValid(end) || end < start) {
      byId('memberStatus').textContent = MSG_NO_PERIOD;
      openMemberEdit(String(member.id), 'contractStart');
      byId('memberEditStatus').textContent = MSG_NO_PERIOD;
      return false;
    }
    const today = memberToday();
    memberId = String(member.id);
    draft = CareWeeklyForm.startingRows(member, today).map((row) => ({ ...row, weekdays: Array.isArray(row.weekdays) ? row.weekdays.map(Number) : [] }));
    choices = CareWeeklyForm.workerChoices(CareAssignments.providers(member, today), employeeDirectory, draft);
    nameLine.textContent = String(member.name || '');
    periodLine.textContent = `계약기간 ${start} ~ ${end} · 주간 시간표 적용 시작: ${CareWeeklyContract.effectiveFrom(member)}`;
    alertLine.textContent = '';
    saveButton.disabled = false;
    draw();
    openModal(dialog);
    return true;
  }

  function addRow() {
    const first = draft[0];
    draft.push({
      id: '', worker: first ? String(first.worker || '') : '', workerPhone: first ? String(first.workerPhone || '') : '',
      ...(first && first.workerNumber ? { workerNumber: first.workerNumber } : {}),
      start: '', end: '', visit: first ? 1 : 0, weekdays: [],
    });
    draw();
  }

  async function commit() {
    const member = memberById(memberId);
    if (!member || saving) return false;
    const rules = CareWeeklyForm.rulesFrom(draft);
    const problem = CareWeeklyContract.validate(rules, member, centerMembers, employeeDirectory, rows);
    if (problem) {
      alertLine.textContent = problem;
      return false;
    }
    const at = careSeoulTimestamp();
    const today = memberToday();
    const saved = CareMembers.touch(CareWeeklyContract.save(member, rules, at), today);
    const next = CareAssignments.updateFromContract(saved, today, member, { at });
    saving = true;
    saveButton.disabled = true;
    alertLine.textContent = '';
    const result = await CareCenter.commit({ members: centerMembers.map((one) => (one === member ? next : one)) });
    saving = false;
    saveButton.disabled = false;
    if (!result.ok) {
      alertLine.textContent = withReason(MSG_SAVE_FAILED, result.message);
      return false;
    }
    dialog.close();
    byId('memberStatus').textContent = MSG_SAVED;
    return true;
  }

  add.addEventListener('click', addRow);
  saveButton.addEventListener('click', commit);
  cancel.addEventListener('click', () => dialog.close());
  close.addEventListener('click', () => dialog.close());

  return { open, save: commit };
})();

/**
 * Opens the weekly contract dialog of a recipient.
 * @param {string} memberId
 */
function openWeeklyContract(memberId) {
  return WeeklyContractDialog.open(memberId);
}
CARE_MEMBER_LIST_HOOKS.weeklyContract = (memberId) => openWeeklyContract(memberId);
