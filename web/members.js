'use strict';
// Recipients on screen: today's date for member work, the switch between the
// recipient information and attendance views, the recipient list and the
// "+ 수급자 등록" prompts.
//
// Uses: CareCenter and center-state.js: centerMembers, rows, centerHistory, centerSaving,
//   lastSaveFailure (the live copy and its commit), persistCenter; CareMemberList (the list's rows),
//   CareMembers, CareMemberChanges (the monthly changes), CareWeeklyContract, CareDates, CareValues
//   (a name without its invisible characters); app.js: el,
//   openModal, attendanceToday, CARE_ATTENDANCE_HOOKS (the attendance view for the calendar);
//   assist.js: showAssistModule; master.js: showMaster (the recipient information screen);
//   bootstrap.js: CARE_BOOT_STEPS (the boot's attendance view and one-month check).

/** Today in Seoul, "YYYY-MM-DD"; the same clock as the attendance screens. */
function memberToday() {
  return attendanceToday();
}

/**
 * @param {'members'|'attendance'} name
 */
function selectCenterView(name) {
  if (name === 'members') {
    showMaster();
  } else if (name === 'attendance') {
    showAssistModule(true);
    document.getElementById('attendanceView').hidden = false;
  }
}

/**
 * Asks one question in the page's confirmation dialog; closing it counts as no. Only one
 * question is open at a time: a second ask while one is open answers no.
 * @param {string} title
 * @param {string} [text]
 * @returns {Promise<boolean>}
 */
function careConfirm(title, text = '') {
  const dialog = document.getElementById('memberConfirmDialog');
  if (dialog.open) return Promise.resolve(false);
  document.getElementById('memberConfirmTitle').textContent = title;
  const note = document.getElementById('memberConfirmText');
  note.textContent = text;
  note.hidden = !text;
  return new Promise((resolve) => {
    let answer = false;
    const yes = document.getElementById('memberConfirmYes');
    const no = document.getElementById('memberConfirmNo');
    const onYes = () => { answer = true; dialog.close(); };
    const onNo = () => dialog.close();
    yes.addEventListener('click', onYes);
    no.addEventListener('click', onNo);
    dialog.addEventListener('close', () => {
      yes.removeEventListener('click', onYes);
      no.removeEventListener('click', onNo);
      resolve(answer);
    }, { once: true });
    openModal(dialog);
  });
}

const MemberScreen = (() => {
  const MSG_EMPTY = '등록된 회원이 없습니다. 엑셀을 가져오면 등록할 수 있습니다.';
  const MSG_ARCHIVE_EMPTY = '보관된 내용이 없습니다.';
  const MSG_SAVE_FAILED = '저장하지 못했습니다.';
  const MSG_EDIT_SAVED = '회원 정보와 계약기간을 저장했습니다.';
  const MSG_NAME_CLEANED = ' 이름에 있던 보이지 않는 문자는 지웠습니다.';
  const MSG_NOT_READY = '계약시간 입력 화면을 준비 중입니다.';
  const ACTIONS = Object.freeze({
    archive: { label: '보관', text: '자료를 유지한 채 ‘보관된 내용’으로 옮깁니다.' },
    delete: { label: '삭제', text: '회원정보와 출퇴근·일정·메모를 삭제하며, 이 회원이 포함된 가져오기 원본 파일도 제거합니다.' },
    restore: { label: '복원', text: '회원과 기록을 다시 출퇴근 화면에서 볼 수 있게 합니다.' },
  });

  const LIST_WIDTHS = ['10%', '10%', '14%', '13%', '14%', '9%', '9%', '21%'];
  const FIRST_LINES = 40;
  const LATER_LINES = 60;
  let listDrawing = 0;

  const byId = (id) => document.getElementById(id);
  const status = byId('memberStatus');
  const search = byId('memberSearch');
  const editDialog = byId('memberEditDialog');
  const editForm = byId('memberEditForm');
  const editStatus = byId('memberEditStatus');
  let editing = null;

  const memberById = (id) => centerMembers.find((member) => member && String(member.id) === id) || null;
  const selectedMonth = () => {
    const field = byId('eligibilityMonth');
    return field && /^\d{4}-\d{2}$/.test(field.value) ? field.value : memberToday().slice(0, 7);
  };
  const withReason = (text) => CareCenter.failureText(text, lastSaveFailure);

  function button(label, action, className = 'button-small') {
    const node = el('button', label, className);
    node.type = 'button';
    if (action) node.addEventListener('click', action);
    else node.disabled = true;
    return node;
  }

  function cell(line, ...content) {
    const td = document.createElement('td');
    td.append(...content.map((part) => (part instanceof Node ? part : String(part))));
    line.append(td);
    return td;
  }

  async function register() {
    const name = String(window.prompt(CareMembers.MESSAGES.name) || '').trim();
    if (!name) return;
    const personId = String(window.prompt(CareMembers.MESSAGES.number) || '').trim();
    if (!personId) return;
    let added;
    try {
      added = CareMembers.register(centerMembers, { name, personId }, memberToday());
    } catch (error) {
      window.alert(error.message);
      return;
    }
    if (!(await persistCenter(added.members))) {
      status.textContent = withReason(MSG_SAVE_FAILED);
      return;
    }
    openEdit(added.member.id);
    if (added.member.name !== name) editStatus.textContent = MSG_NAME_CLEANED.trim();
  }

  // ---- the list ------------------------------------------------------------------------

  function providerButtons(member, providers) {
    const box = el('div', '', 'member-workers');
    if (!providers.length) {
      box.append(button(CareMemberList.MESSAGES.notSet, () => openUnassigned(member)));
      return box;
    }
    for (const provider of providers) {
      box.append(button(provider.worker, () => openMemberAssignment(String(member.id), provider)));
    }
    return box;
  }

  function timesCell(line, row) {
    const weekly = CARE_MEMBER_LIST_HOOKS.weeklyContract;
    const open = button(row.hasRules ? '계약시간 수정' : '계약시간 입력', weekly ? () => weekly(String(row.member.id)) : null);
    if (!weekly) open.title = MSG_NOT_READY;
    const td = cell(line, open);
    for (const time of row.times) td.append(el('span', `${time.start} ~ ${time.end} ${time.days}`, 'member-time'));
  }

  function drawList() {
    const view = byId('membersView');
    const today = memberToday();
    const listed = CareMemberList.listRows(centerMembers, rows, { month: selectedMonth(), today, search: search.value });
    const table = el('table', '', 'data-table member-list');
    // Fixed column widths: the browser lays out hundreds of lines without measuring each cell.
    const columns = document.createElement('colgroup');
    for (const width of LIST_WIDTHS) {
      const column = document.createElement('col');
      column.style.width = width;
      columns.append(column);
    }
    table.append(columns);
    const head = document.createElement('tr');
    for (const title of ['이름', '담당 요양요원', '본인부담률', '계약기간', '계약시간', '마지막 입력일', '확인 예정일', '관리']) head.append(el('th', title));
    table.createTHead().append(head);
    const body = table.createTBody();
    if (CARE_MEMBER_LIST_HOOKS.centerProfileRow) body.append(CARE_MEMBER_LIST_HOOKS.centerProfileRow(8));
    // A screenful is drawn at once; a long list follows in slices between frames, so the
    // screen answers at once however many recipients the center keeps.
    const drawing = (listDrawing += 1);
    const drawSlice = (from, count) => {
      if (drawing !== listDrawing) return;
      const part = document.createDocumentFragment();
      for (const row of listed.slice(from, from + count)) part.append(listLine(row));
      body.append(part);
      if (from + count < listed.length) setTimeout(() => drawSlice(from + count, LATER_LINES), 0);
      else view.dataset.complete = 'true';
    };
    view.dataset.complete = 'false';
    drawSlice(0, FIRST_LINES);
    const nodes = [table];
    if (!listed.length) nodes.push(el('p', MSG_EMPTY, 'empty-note'));
    view.replaceChildren(...nodes);
  }

  function listLine(row) {
    const { member } = row;
    const line = document.createElement('tr');
    line.dataset.memberId = String(member.id);
    const name = el('div', '', 'member-name');
    name.append(el('strong', member.name || ''));
    if (row.family) name.append(el('span', ' (가족)', 'member-family'));
    cell(line, name, el('span', member.personId || '인정번호 미등록', 'member-number'));
    cell(line, providerButtons(member, row.providers));
    cell(line, CARE_MEMBER_LIST_HOOKS.eligibilityCell ? CARE_MEMBER_LIST_HOOKS.eligibilityCell(member) : '');
    const period = cell(line, row.period);
    if (row.ended) period.append(el('span', '계약기간 종료', 'member-ended'));
    timesCell(line, row);
    cell(line, row.lastInput);
    cell(line, row.checkDate);
    const id = String(member.id);
    cell(line, button('정보·계약기간', () => openEdit(id)), button('보관', () => requestAction(id, 'archive')), button('삭제', () => requestAction(id, 'delete')));
    return line;
  }

  function drawArchive() {
    const view = byId('memberArchiveList');
    const archived = CareMemberList.archiveRows(centerMembers, rows, centerHistory);
    if (!archived.length) {
      view.replaceChildren(el('p', MSG_ARCHIVE_EMPTY, 'empty-note'));
      return;
    }
    const table = el('table', '', 'data-table');
    const head = document.createElement('tr');
    for (const title of ['이름', '계약기간', '보관일', '저장 기록', '관리']) head.append(el('th', title));
    table.createTHead().append(head);
    const body = table.createTBody();
    for (const row of archived) {
      const id = String(row.member.id);
      const line = document.createElement('tr');
      line.dataset.memberId = id;
      cell(line, row.member.name || '');
      cell(line, row.period);
      cell(line, row.archivedAt);
      cell(line, `${row.count}건`);
      cell(line, button('내용 보기', () => openDetails(id)), button('복원', () => requestAction(id, 'restore')), button('삭제', () => requestAction(id, 'delete')));
      body.append(line);
    }
    view.replaceChildren(table);
  }

  function drawMonthlyChanges() {
    const panel = byId('memberMonthlyChanges');
    const month = selectedMonth();
    const changes = CareMemberChanges.monthly(centerMembers, month);
    const kinds = [
      ['qualification', '본인부담률 변동'], ['contract', '계약기간 변동'], ['name', '이름 변동'], ['personId', '인정번호 변동'],
      ['birthDate', '생년월일 변동'], ['careGrade', '등급 변동'], ['assignedWorker', '담당 요양요원 변동'],
    ];
    const nodes = [el('h2', `${month} 변동사항`, 'panel-title')];
    const lines = kinds.map(([kind, title]) => [title, changes.filter((change) => change.kind === kind)]).filter(([, found]) => found.length);
    if (!lines.length) nodes.push(el('p', '확인된 변동사항 없음', 'empty-note'));
    for (const [title, found] of lines) {
      const line = el('p', '', 'member-change-line');
      line.append(el('strong', `${title}: `));
      found.forEach((change, at) => {
        const who = el('span', change.name, 'member-change-name');
        who.title = `${change.before} → ${change.after}`;
        line.append(who, el('span', ` (${change.before} → ${change.after})`, 'member-change-hint'));
        if (at < found.length - 1) line.append(el('span', ', '));
      });
      nodes.push(line);
    }
    panel.replaceChildren(...nodes);
  }

  function render() {
    drawList();
    drawArchive();
    drawMonthlyChanges();
  }

  // ---- archive, restore, delete ----------------------------------------------------------

  async function requestAction(id, action) {
    const member = memberById(id);
    const kind = ACTIONS[action];
    if (!member || !kind) return false;
    if (!(await careConfirm(`${member.name} 회원을 ${kind.label}하시겠습니까?`, kind.text))) return false;
    const today = memberToday();
    const next = CareMembers.applyActions(centerMembers, rows, centerHistory, { [id]: action }, today);
    if (!(await persistCenter(next.members, next.rows, next.history))) {
      status.textContent = withReason(MSG_SAVE_FAILED);
      return false;
    }
    status.textContent = `${member.name}: ${kind.label}했습니다.`;
    return true;
  }

  // ---- the edit dialog -------------------------------------------------------------------

  function openEdit(id, focusField) {
    const member = memberById(id);
    if (!member) return;
    editing = id;
    byId('memberEditTitle').textContent = `${member.name} 회원 정보`;
    byId('memberEditNumber').textContent = member.personId ? `인정번호 ${member.personId}` : '인정번호 미등록';
    for (const field of CareMemberList.EDIT_FIELDS) {
      if (editForm.elements[field]) editForm.elements[field].value = String(member[field] || '');
    }
    editStatus.textContent = '';
    openModal(editDialog);
    if (focusField && editForm.elements[focusField]) editForm.elements[focusField].focus();
  }

  async function submitEdit(event) {
    event.preventDefault();
    const member = editing && memberById(editing);
    if (!member) return;
    const values = Object.fromEntries(CareMemberList.EDIT_FIELDS.map((field) => [field, editForm.elements[field] ? editForm.elements[field].value : '']));
    let next;
    try {
      next = CareMemberList.edited(member, values, memberToday());
    } catch (error) {
      editStatus.textContent = error.message;
      return;
    }
    if (!next) {
      editDialog.close();
      return;
    }
    byId('memberEditSave').disabled = true;
    const members = centerMembers.map((one) => (one === member ? next : one));
    const ok = await persistCenter(members);
    byId('memberEditSave').disabled = false;
    if (!ok) {
      editStatus.textContent = withReason(MSG_SAVE_FAILED);
      return;
    }
    editDialog.close();
    const written = String(values.name || '').trim();
    status.textContent = MSG_EDIT_SAVED + (CareValues.visible(written).trim() !== written ? MSG_NAME_CLEANED : '');
  }

  /** A recipient without a care worker: the list found by its number, the form at its worker. */
  function openUnassigned(member) {
    showMaster();
    search.value = member.personId || member.name || '';
    render();
    openEdit(String(member.id), 'assignedWorker');
  }

  // ---- the archived member's contents ----------------------------------------------------

  function openDetails(id) {
    const member = memberById(id);
    if (!member) return;
    const body = byId('memberDetailsBody');
    const or = (value, fallback = '미등록') => String(value || '').trim() || fallback;
    const section = (title, lines) => {
      const box = el('section', '', 'member-details-section');
      box.append(el('h3', title));
      if (!lines.length) box.append(el('p', '없음', 'empty-note'));
      lines.forEach((line) => box.append(el('p', line)));
      return box;
    };
    const hhmm = (value) => String(value || '').slice(0, 5);
    const personal = (member.personalSchedules || []).flatMap((scope) => (scope.entries || []).map((entry) =>
      `${scope.month || ''} ${scope.worker || ''} ${hhmm(entry.start)}~${hhmm(entry.end)} ${(entry.dates || []).join(', ')}`));
    const changes = (member.scheduleChanges || []).map((change) => `${change.effectiveFrom}부터 ${change.worker || ''} `
      + (change.rules || []).map((rule) => `${CareWeeklyContract.label(rule.weekdays)} ${hhmm(rule.start)}~${hhmm(rule.end)}`).join(' / '));
    const singles = (member.singleScheduleChanges || []).map((change) => `${change.date || change.effectiveFrom || ''} `
      + (change.entries || []).map((entry) => `${hhmm(entry.start)}~${hhmm(entry.end)}`).join(', '));
    const plans = [...Object.values(member.monthlySchedules || {}), ...Object.values(member.longtermSchedules || {})]
      .filter((plan) => plan && typeof plan === 'object')
      .sort((a, b) => String(b.month || '').localeCompare(String(a.month || '')))
      .map((plan) => `${plan.month || ''} ${plan.fileName || ''} · 수정 ${(plan.edits || []).length}건`);
    const memberOf = CareMembers.memberFinder(centerMembers);
    const own = (list, past) => list.filter((row) => memberOf(row) === member).map((row) => ({ row, past }));
    const records = [...own(rows, false), ...own(centerHistory, true)]
      .sort((a, b) => String(b.row.date || '').localeCompare(String(a.row.date || '')))
      .map(({ row, past }) => `${row.date || ''} 계약 ${hhmm(row.start) || '-'}~${hhmm(row.end) || '-'} / 태그 ${hhmm(row.actualStart) || '-'}~${hhmm(row.actualEnd) || '-'}`
        + `${row.review && (row.review.memo || row.review.reason) ? ` · ${row.review.memo || row.review.reason}` : ''}${past ? ' · 이전 일정 이력' : ''}`);
    byId('memberDetailsTitle').textContent = `${member.name} 보관 내용`;
    body.replaceChildren(
      section('회원 정보', [
        `계약기간: ${CareMemberList.periodText(member)}`, `마지막 입력일: ${or(member.lastInputDate)}`,
        `보호자: ${or(member.guardianName)} · ${or(member.guardianPhone)}`, `주소: ${or(member.address)}`, `메모: ${or(member.note, '없음')}`,
      ]),
      section('개인 기준 일정', personal), section('시간표 변경 이력', changes), section('1회 변경', singles),
      section('월간 일정계획', plans), section(`출퇴근·일정 ${records.length}건`, records),
    );
    openModal(byId('memberDetailsDialog'));
  }

  // ---- the one-month check ---------------------------------------------------------------

  const shownOnce = new Set();
  let retentionList = [];

  function anyDialogOpen() {
    return Boolean(document.querySelector('dialog[open]'));
  }

  function checkRetention(force = false) {
    if (anyDialogOpen() || centerSaving) return false;
    const today = memberToday();
    let due;
    if (force) {
      due = centerMembers.filter((member) => member && member.status !== 'archived'
        && CareDates.dateValid(member.lastInputDate) && CareDates.addMonth(member.lastInputDate) <= today);
      if (!due.length) {
        status.textContent = '한 달 동안 입력이 없는 회원이 없습니다.';
        return false;
      }
    } else {
      due = CareMembers.dueMembers(centerMembers, today).filter((member) => !shownOnce.has(String(member.id)));
      if (!due.length) return false;
    }
    due.forEach((member) => shownOnce.add(String(member.id)));
    retentionList = due.map((member) => String(member.id));
    const table = el('table', '', 'data-table');
    const head = document.createElement('tr');
    for (const title of ['이름', '마지막 입력일', '확인 예정일', '처리']) head.append(el('th', title));
    table.createTHead().append(head);
    const body = table.createTBody();
    for (const member of due) {
      const line = document.createElement('tr');
      line.dataset.memberId = String(member.id);
      const choice = document.createElement('select');
      choice.setAttribute('aria-label', `${member.name} 처리`);
      for (const [value, label] of [['later', '나중에'], ['archive', '보관'], ['delete', '삭제']]) {
        const option = el('option', label);
        option.value = value;
        choice.append(option);
      }
      cell(line, member.name || '');
      cell(line, member.lastInputDate || '');
      cell(line, CareDates.addMonth(member.lastInputDate));
      cell(line, choice);
      body.append(line);
    }
    byId('memberRetentionList').replaceChildren(table);
    byId('memberRetentionStatus').textContent = '';
    openModal(byId('memberRetentionDialog'));
    return true;
  }

  async function applyRetention(allLater) {
    const actions = {};
    for (const line of byId('memberRetentionList').querySelectorAll('tbody tr')) {
      actions[line.dataset.memberId] = allLater ? 'later' : line.querySelector('select').value;
    }
    const deleting = Object.entries(actions).filter(([, action]) => action === 'delete').map(([id]) => memberById(id)).filter(Boolean);
    const dialog = byId('memberRetentionDialog');
    if (deleting.length) {
      // The question replaces this dialog for a moment; the choices are kept in `actions`.
      dialog.close();
      const yes = await careConfirm(`${deleting.length}명 회원을 삭제하시겠습니까?`,
        `${deleting.map((member) => member.name).join(', ')} — 회원정보와 출퇴근·일정·메모를 삭제하며 이 회원이 포함된 원본 파일도 제거합니다.`);
      if (!yes) {
        openModal(dialog);
        return false;
      }
    }
    const next = CareMembers.applyActions(centerMembers, rows, centerHistory, actions, memberToday());
    if (!(await persistCenter(next.members, next.rows, next.history))) {
      if (!dialog.open) openModal(dialog);
      byId('memberRetentionStatus').textContent = withReason(MSG_SAVE_FAILED);
      return false;
    }
    if (dialog.open) dialog.close();
    return true;
  }

  search.addEventListener('input', drawList);
  byId('memberAdd').addEventListener('click', register);
  byId('memberRetentionCheck').addEventListener('click', () => checkRetention(true));
  byId('memberRetentionApply').addEventListener('click', () => applyRetention(false));
  byId('memberRetentionLater').addEventListener('click', () => applyRetention(true));
  byId('memberRetentionDialog').addEventListener('cancel', (event) => {
    event.preventDefault();
    applyRetention(true);
  });
  editForm.addEventListener('submit', submitEdit);
  byId('memberEditClose').addEventListener('click', () => editDialog.close());
  byId('memberDetailsClose').addEventListener('click', () => byId('memberDetailsDialog').close());
  document.addEventListener('visibilitychange', () => { if (document.visibilityState === 'visible') checkRetention(false); });
  setInterval(() => checkRetention(false), 60 * 1000);

  return { register, render, openEdit, openDetails, requestAction, checkRetention };
})();

/**
 * Redraws the recipient views: the list with its center profile row, the archive, the
 * monthly changes, and what later modules hang off them (backups, the picker), then the
 * office notices that depend on members.
 */
function renderMemberViews() {
  MemberScreen.render();
  for (const step of Object.values(CARE_MEMBER_VIEW_STEPS)) if (step) step();
}
// Wrapped by care-form.js (the open counseling log follows a changed recipient).

// What later modules draw from the recipients, in this order after the list; each slot is
// null until its module installs it: `backupPanel` (member-backup.js), `recipientPicker`
// (recipient-picker.js), `officeNotices` (eligibility.js), `monthlyPlan` (monthly-plan.js).
var CARE_MEMBER_VIEW_STEPS = { backupPanel: null, recipientPicker: null, officeNotices: null, monthlyPlan: null };

// What later modules lend the recipient list; each slot is null until its module fills it
// in one line, and the list goes on without it:
//   weeklyContract(memberId)          weekly-contract.js: the weekly contract dialog of
//                                     "계약시간 입력·수정" (disabled without it)
//   centerProfileRow(columns) → tr    center-profile.js: the center's own row on top of the
//                                     list, spanning `columns` columns
//   eligibilityCell(member) → Node    eligibility.js: the cell "본인부담률" (empty without it)
//   employeeProfile(provider, name)   employees.js: the profile of a worker the recipient
//                                     `name`'s schedule names, or a new one
var CARE_MEMBER_LIST_HOOKS = { weeklyContract: null, centerProfileRow: null, eligibilityCell: null, employeeProfile: null };

// Every commit may change what the recipient views show.
CareCenter.onCommitted(() => renderMemberViews());

function openMemberEdit(id, focusField) {
  MemberScreen.openEdit(id, focusField);
}

function openMemberDetails(id) {
  MemberScreen.openDetails(id);
}

function requestMemberAction(id, action) {
  return MemberScreen.requestAction(id, action);
}

function checkMemberRetention(force) {
  return MemberScreen.checkRetention(force);
}
CARE_BOOT_STEPS.attendanceView = () => selectCenterView('attendance');
CARE_BOOT_STEPS.retentionCheck = () => checkMemberRetention(false);
CARE_ATTENDANCE_HOOKS.attendanceView = () => selectCenterView('attendance');

/** A provider of a recipient: its employee profile, or a new one filled with what is known. */
function openMemberAssignment(memberId, provider) {
  const member = centerMembers.find((one) => one && String(one.id) === memberId);
  if (CARE_MEMBER_LIST_HOOKS.employeeProfile) CARE_MEMBER_LIST_HOOKS.employeeProfile(provider, member ? member.name : '');
}
