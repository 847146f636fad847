'use strict';
// The office notices of the home screen: what the office still has to do today,
// and the dialog in which the office keeps its own repeating tasks.
//
// Also the qualification import of the recipient screen and its column "본인부담률".
//
// A notice is `{id, text, detail?, required?, open?: () => void, actions?: [{label, run}]}`;
// `run(button, status)` may be async. Sources of notices:
//   officeSystemNotices(today)  notices derived from the recipients' data (listed first)
//   the office's tasks           from `officeTasks`
//   officeRecordNotices(today)  notices of the care records; later modules wrap it to append
//   collectOfficeNotices(today) the whole list; a module that must stand on top wraps it
//
// Uses: CareCenter and center-state.js: centerMembers, employeeDirectory, officeTasks,
//   centerSaving, lastSaveFailure (the live copy and its commit); CareEligibility (rates and
//   notices), CareShell (the office tasks), CareWorkbook, CareClock; app.js: el, openModal;
//   members.js: memberToday, selectCenterView, renderMemberViews, openMemberEdit,
//   CARE_MEMBER_VIEW_STEPS, CARE_MEMBER_LIST_HOOKS (its cell in the list); master.js:
//   showMaster; recipient-nav.js: openRecipientCare, showRecipientCareHome; care-form.js:
//   openCareForm; provision-plan.js: openProvisionPlan; weekly-contract.js:
//   openWeeklyContract; employees.js: openEmployeeFor (where a notice leads); bootstrap.js:
//   CARE_BOOT_STEPS and assist.js: CARE_HOME_HOOKS (the notices at boot and on home).

// What a later module lends the notices; null until it fills the slot in one line:
//   conditionRecords(memberId)  condition-records.js (not on the page yet): the records of a
//                               recipient's condition changes, where a task points to
//                               "상태변화기록지" (the recipient care home stands in without it)
var CARE_OFFICE_NOTICE_HOOKS = { conditionRecords: null };

/**
 * Notices derived from recipients' data: the month's eligibility update, renewals, unfinished
 * provision plans, changes of the assigned worker to confirm, workers to update.
 */
function officeSystemNotices(today) {
  return EligibilityScreen.systemNotices(today);
}

/** Notices of care records and assessments; each later source wraps this to append its own. */
function officeRecordNotices(today) {
  return [];
}

const EligibilityScreen = (() => {
  const MSG_READING = '자격 엑셀을 읽는 중입니다…';
  const MSG_FAILED = '저장하지 못했습니다. 기존 자격은 유지됩니다.';
  const MSG_CANCELLED = '취소했습니다. 기존 자격은 유지됩니다.';
  const MSG_CONFIRM_FAILED = '확인 상태를 저장하지 못했습니다.';
  const failedReading = (message) => `가져오지 못했습니다: ${message}`;

  const byId = (id) => document.getElementById(id);
  const monthField = byId('eligibilityMonth');
  const fileField = byId('eligibilityFile');
  const status = byId('eligibilityStatus');
  const dialog = byId('eligibilityDialog');
  const dialogMonth = byId('eligibilityImportMonth');
  const summary = byId('eligibilitySummary');
  const previewTable = byId('eligibilityPreview');
  const alertLine = byId('eligibilityAlert');
  const saveButton = byId('eligibilitySave');

  // The file being previewed: its name and what was read from it.
  let pending = null;
  let busy = false;

  const setStatus = (value) => { status.textContent = CareEligibility.statusText(value); };
  const selectedMonth = () => (CareEligibility.validMonth(monthField.value) ? monthField.value : memberToday().slice(0, 7));
  monthField.value = memberToday().slice(0, 7);

  const source = () => ({ fileName: pending.fileName, at: CareClock.now(), today: memberToday() });
  const withReason = (text) => CareCenter.failureText(text, lastSaveFailure);

  /** The cell of the column "본인부담률" for the selected month: the class, emphasised when it changed, and its hint. */
  function cell(member) {
    const shown = CareEligibility.display(member, selectedMonth());
    const box = el('span', '', 'eligibility-cell');
    box.append(el('span', shown.text, shown.changed ? 'is-changed' : ''), el('span', shown.hint, 'eligibility-hint'));
    return box;
  }

  // The preview of the dialog's month, composed again when another month is chosen.
  function recompose() {
    alertLine.textContent = '';
    try {
      drawPreview(dialogMonth.value, CareEligibility.compose(centerMembers, pending.parsed, dialogMonth.value, source()));
    } catch (error) {
      summary.textContent = '';
      previewTable.replaceChildren();
      alertLine.textContent = error.message;
      saveButton.disabled = true;
    }
  }

  function drawPreview(month, composed) {
    alertLine.textContent = '';
    const { matched, created, archived, noApplicable } = composed.stats;
    summary.textContent = `${month} · 자격 저장 ${matched}명 · 신규 ${created}명 · 보관 제외 ${archived}명 · 적용기간 해당 없음 ${noApplicable}명`;
    const table = el('table', '', 'data-table');
    const head = document.createElement('tr');
    for (const title of ['수급자', '인정번호', '전달 자격', '적용 자격']) head.append(el('th', title));
    table.createTHead().append(head);
    const body = table.createTBody();
    for (const row of composed.stored) {
      const line = document.createElement('tr');
      line.append(el('td', row.name), el('td', row.personId), el('td', row.previous || CareEligibility.MESSAGES.noPrevious),
        el('td', row.qualification, row.changed ? 'is-changed' : ''));
      body.append(line);
    }
    previewTable.replaceChildren(table);
    saveButton.disabled = matched === 0;
  }

  function choose() {
    const file = fileField.files && fileField.files[0];
    // Cleared at once: the same file chosen again after a fix must fire again.
    fileField.value = '';
    return preview(file);
  }

  /** Reads a qualification workbook and, when it can be stored, opens its preview. */
  async function preview(file) {
    if (!file || busy) return;
    const problem = CareEligibility.fileProblem(file.name, file.size);
    if (problem) {
      setStatus(problem);
      return;
    }
    busy = true;
    setStatus(MSG_READING);
    try {
      const { X, workbook } = await CareWorkbook.open(file);
      const parsed = CareEligibility.parseWorkbook(X, workbook);
      if (parsed.errors.length) {
        setStatus(CareEligibility.errorLines(parsed.errors).join('\n'));
        return;
      }
      const month = CareEligibility.fileMonth(file.name, selectedMonth());
      // A file that cannot be composed (two classes on one day, a name that does not match)
      // is never offered for saving.
      const composed = CareEligibility.compose(centerMembers, parsed, month, { fileName: file.name, at: CareClock.now(), today: memberToday() });
      pending = { fileName: file.name, parsed };
      dialogMonth.value = month;
      setStatus('');
      drawPreview(month, composed);
      openModal(dialog);
    } catch (error) {
      setStatus(failedReading(error.message));
    } finally {
      busy = false;
    }
  }

  async function commit() {
    if (!pending || busy || centerSaving) return;
    const month = dialogMonth.value;
    let composed;
    try {
      composed = CareEligibility.compose(centerMembers, pending.parsed, month, source());
    } catch (error) {
      alertLine.textContent = error.message;
      return;
    }
    if (!composed.stats.matched) {
      alertLine.textContent = CareEligibility.MESSAGES.nothingToStore;
      return;
    }
    busy = true;
    saveButton.disabled = true;
    try {
      if (!(await CareCenter.commit({ members: composed.members })).ok) {
        alertLine.textContent = withReason(MSG_FAILED);
        return;
      }
    } finally {
      busy = false;
      saveButton.disabled = false;
    }
    pending = null;
    dialog.close();
    monthField.value = month;
    setStatus(`${month} 본인부담률 ${composed.stats.matched}명 갱신`);
  }

  function cancel() {
    if (busy) return;
    dialog.close();
    setStatus(MSG_CANCELLED);
  }

  /** Opens the recipient screen at the qualification import, on `month`. */
  function openImport(month) {
    showMaster();
    monthField.value = month;
    renderMemberViews();
    fileField.focus();
  }

  async function confirmAssignment(notice, button) {
    const members = CareEligibility.acknowledgeAssignment(centerMembers, notice.memberId, notice.notificationId, CareClock.now());
    if ((await CareCenter.commit({ members })).ok) return;
    button.disabled = false;
    byId('officeNoticeStatus').textContent = withReason(MSG_CONFIRM_FAILED);
  }

  const memberById = (id) => centerMembers.find((member) => member && String(member.id) === id) || null;

  function openerOf(notice) {
    switch (notice.kind) {
      case 'eligibility':
        return () => openImport(notice.month);
      case 'renewal':
      case 'plan':
        // A renewal opens the history; an unfinished plan opens on the step it still lacks.
        return () => openProvisionPlan(notice.memberId, notice.kind === 'renewal' ? 'history' : notice.stage);
      case 'assignment':
        return () => openWeeklyContract(notice.memberId);
      case 'worker':
        return () => {
          const member = memberById(notice.memberId);
          if (notice.provider) openEmployeeFor(notice.provider, member ? member.name : '');
          else openMemberEdit(notice.memberId);
        };
      default:
        return null;
    }
  }

  function systemNotices(today) {
    return CareEligibility.officeNotices(centerMembers, employeeDirectory, today).map((notice) => ({
      id: notice.id,
      text: notice.text,
      detail: notice.detail,
      open: openerOf(notice),
      actions: notice.kind === 'assignment' ? [{ label: '확인', run: (button) => confirmAssignment(notice, button) }] : [],
    }));
  }

  /** A new calendar month: a list showing the month that ended moves on with it. */
  function monthTurned(previous, current) {
    if (monthField.value === previous) monthField.value = current;
  }

  fileField.addEventListener('change', choose);
  monthField.addEventListener('change', () => {
    if (!CareEligibility.validMonth(monthField.value)) monthField.value = memberToday().slice(0, 7);
    renderMemberViews();
  });
  dialogMonth.addEventListener('change', () => { if (pending) recompose(); });
  saveButton.addEventListener('click', commit);
  byId('eligibilityCancel').addEventListener('click', cancel);
  dialog.addEventListener('cancel', (event) => {
    event.preventDefault();
    cancel();
  });
  dialog.addEventListener('close', () => { pending = null; });

  return { cell, preview, systemNotices, monthTurned, openImport };
})();

/** The recipient list's cell "본인부담률" of a member for the selected month. */
function eligibilityCell(member) {
  return EligibilityScreen.cell(member);
}
CARE_MEMBER_LIST_HOOKS.eligibilityCell = (member) => eligibilityCell(member);

/** Reads a qualification workbook and offers its preview. */
function previewEligibility(file) {
  return EligibilityScreen.preview(file);
}

const OfficeNotices = (() => {
  const MSG_ALL_DONE = '해야 할 일을 모두 완료했습니다.';
  const MSG_DONE_FAILED = '완료 상태를 저장하지 못했습니다.';
  const MSG_SAVED = '저장완료';
  const MSG_TASK_FAILED = '저장하지 못했습니다. 기존 할 일은 유지됩니다.';
  const MSG_NO_TASKS = '등록한 할 일이 없습니다.';
  const REFRESH_MS = 60 * 1000;

  const byId = (id) => document.getElementById(id);
  const status = byId('officeNoticeStatus');
  const dialog = byId('officeTaskDialog');
  const form = byId('officeTaskForm');
  const dialogStatus = byId('officeTaskStatus');

  const withReason = (text) => CareCenter.failureText(text, lastSaveFailure);

  function activeMembers() {
    return centerMembers.filter((member) => member.status !== 'archived')
      .sort((a, b) => String(a.name || '').localeCompare(String(b.name || ''), 'ko'));
  }

  function fillSelect(select, options, value) {
    select.replaceChildren(...options.map(([optionValue, label]) => {
      const option = el('option', label, '');
      option.value = optionValue;
      return option;
    }));
    select.value = options.some(([optionValue]) => optionValue === value) ? value : options[0][0];
  }

  const memberOptions = () => [['', '전체 / 공통 업무'], ...activeMembers().map((member) => [member.id, member.name || member.id])];

  /**
   * Commits one change of `officeTasks`; puts the old value back when the save fails.
   * @returns {Promise<boolean>}
   */
  async function commitTasks(next) {
    return (await CareCenter.commit({ officeTasks: next })).ok;
  }

  function taskNotices(today) {
    return CareShell.openTaskNotices(officeTasks, centerMembers, today).map(({ task, key, text, detail }) => ({
      id: key,
      text,
      detail,
      open: task.destination ? () => officeOpenTask(task) : null,
      actions: [{
        label: '완료',
        run: async () => {
          const ok = await commitTasks(CareShell.withCompletion(officeTasks, key, CareClock.now()));
          renderOfficeNotices();
          if (!ok) status.textContent = withReason(MSG_DONE_FAILED);
        },
      }],
    }));
  }

  function collect(today) {
    return CareShell.orderNotices({
      system: officeSystemNotices(today),
      tasks: taskNotices(today),
      records: officeRecordNotices(today),
    });
  }

  function noticeItem(notice) {
    const item = el('li', '', notice.required ? 'notice-item is-required' : 'notice-item');
    const body = el('div', '', 'notice-body');
    if (notice.required) body.append(el('span', '필수', 'notice-badge'));
    if (notice.open) {
      const link = el('a', notice.text, 'notice-text');
      link.href = '#';
      link.addEventListener('click', (event) => {
        event.preventDefault();
        notice.open();
      });
      body.append(link);
    } else {
      body.append(el('span', notice.text, 'notice-text'));
    }
    if (notice.detail) body.append(el('span', notice.detail, 'notice-detail'));
    item.append(body);
    for (const action of notice.actions || []) {
      const button = el('button', action.label, 'button-small');
      button.type = 'button';
      button.addEventListener('click', async () => {
        button.disabled = true;
        status.textContent = '';
        await action.run(button, status);
      });
      item.append(button);
    }
    return item;
  }

  function render() {
    const today = memberToday();
    byId('officeNoticeDate').textContent = `${today} · 미완료 업무`;
    const notices = collectOfficeNotices(today);
    const list = byId('officeNoticeList');
    if (!notices.length) list.replaceChildren(el('li', MSG_ALL_DONE, 'notice-empty'));
    else list.replaceChildren(...notices.map(noticeItem));
  }

  function openTask(task) {
    switch (task.destination) {
      case 'needs': openRecipientCare('needs'); break;
      case 'counseling':
        // The task's recipient is chosen, which opens the month's log.
        openCareForm('changes', task.memberId);
        break;
      case 'condition':
        if (CARE_OFFICE_NOTICE_HOOKS.conditionRecords) CARE_OFFICE_NOTICE_HOOKS.conditionRecords(task.memberId);
        else showRecipientCareHome();
        break;
      case 'plan':
        openProvisionPlan(task.memberId);
        break;
      case 'members':
        selectCenterView('members');
        break;
      case 'eligibility':
        EligibilityScreen.openImport(memberToday().slice(0, 7));
        break;
      case 'rfid': selectCenterView('attendance'); break;
      default: break;
    }
  }

  // The settings dialog.

  function taskRow(task, today) {
    const key = CareShell.completionKey(task, today);
    const done = Boolean((officeTasks.completions || {})[key]);
    const row = el('li', '', 'task-row');
    const head = el('div', '', 'task-row-head');
    head.append(el('strong', task.title, ''),
      el('span', `${CareShell.frequencyLabel(task.frequency)} · ${done ? '이번 주기 완료' : '미완료'}`, 'task-row-state'));
    const member = document.createElement('select');
    member.setAttribute('aria-label', '대상 수급자');
    fillSelect(member, memberOptions(), task.memberId);
    const destination = document.createElement('select');
    destination.setAttribute('aria-label', '공지 클릭 시 이동');
    fillSelect(destination, CareShell.DESTINATIONS, task.destination);

    const button = (label, change) => {
      const node = el('button', label, 'button-small');
      node.type = 'button';
      node.addEventListener('click', async () => {
        let next;
        try {
          next = change();
        } catch (error) {
          dialogStatus.textContent = error.message;
          return;
        }
        if (!next) return;
        const ok = await commitTasks(next);
        dialogStatus.textContent = ok ? MSG_SAVED : withReason(MSG_TASK_FAILED);
        renderTaskDialog();
        renderOfficeNotices();
      });
      return node;
    };
    const actions = el('div', '', 'task-row-actions');
    actions.append(member, destination,
      button('이동 설정 저장', () => CareShell.updateTask(officeTasks, task.id, { memberId: member.value, destination: destination.value })),
      button(done ? '완료 취소' : '완료 표시', () => CareShell.withCompletion(officeTasks, key, done ? null : CareClock.now())),
      button('삭제', () => (window.confirm(`"${task.title}" 할 일을 삭제할까요?`) ? CareShell.removeTask(officeTasks, task.id) : null)));
    row.append(head, actions);
    return row;
  }

  function renderTaskDialog() {
    const today = memberToday();
    fillSelect(byId('officeTaskMember'), memberOptions(), byId('officeTaskMember').value);
    const tasks = officeTasks.tasks || [];
    const list = byId('officeTaskList');
    if (!tasks.length) list.replaceChildren(el('li', MSG_NO_TASKS, 'empty-note'));
    else list.replaceChildren(...tasks.map((task) => taskRow(task, today)));
  }

  fillSelect(byId('officeTaskFrequency'), CareShell.FREQUENCIES, 'daily');
  fillSelect(byId('officeTaskDestination'), CareShell.DESTINATIONS, '');

  byId('officeTaskSettings').addEventListener('click', () => {
    dialogStatus.textContent = '';
    renderTaskDialog();
    openModal(dialog);
  });
  byId('officeTaskClose').addEventListener('click', () => dialog.close());

  form.addEventListener('submit', async (event) => {
    event.preventDefault();
    let next;
    try {
      next = CareShell.addTask(officeTasks, {
        title: byId('officeTaskInput').value,
        frequency: byId('officeTaskFrequency').value,
        memberId: byId('officeTaskMember').value,
        destination: byId('officeTaskDestination').value,
      }, crypto.randomUUID());
    } catch (error) {
      dialogStatus.textContent = error.message;
      return;
    }
    const ok = await commitTasks(next);
    dialogStatus.textContent = ok ? MSG_SAVED : withReason(MSG_TASK_FAILED);
    if (ok) form.reset();   // the next task starts from the defaults, not from this one's choices
    renderTaskDialog();
    renderOfficeNotices();
  });

  // Redraws once a minute so that a new day, week or month shows its tasks; a new
  // month also redraws the recipient views, whose month-bound columns move with it.
  let month = memberToday().slice(0, 7);
  setInterval(() => {
    const now = memberToday().slice(0, 7);
    if (now !== month) {
      EligibilityScreen.monthTurned(month, now);
      month = now;
      renderMemberViews();
    }
    renderOfficeNotices();
  }, REFRESH_MS);

  return { collect, render, openTask };
})();

/** The whole notice list in panel order; wrapped by modules that add notices on top. */
// Wrapped by self-diagnosis-notice.js (its item on top during the first week of a month).
function collectOfficeNotices(today) {
  return OfficeNotices.collect(today);
}

function renderOfficeNotices() {
  OfficeNotices.render();
}
CARE_MEMBER_VIEW_STEPS.officeNotices = () => renderOfficeNotices();
CARE_BOOT_STEPS.officeNotices = () => renderOfficeNotices();
CARE_HOME_HOOKS.officeNotices = () => renderOfficeNotices();

/** Opens the screen that a task's notice points to. */
function officeOpenTask(task) {
  OfficeNotices.openTask(task);
}
