'use strict';
// The office notices of the home screen: what the office still has to do today,
// and the dialog in which the office keeps its own repeating tasks.
//
// A notice is `{id, text, detail?, required?, open?: () => void, actions?: [{label, run}]}`;
// `run(button, status)` may be async. Sources of notices:
//   officeSystemNotices(today)  notices derived from the recipients' data (listed first)
//   the office's tasks           from `officeTasks`
//   officeRecordNotices(today)  notices of the care records; later modules wrap it to append
//   collectOfficeNotices(today) the whole list; a module that must stand on top wraps it

/** Notices derived from recipients' data; filled in as those rules arrive. */
function officeSystemNotices(today) {
  return [];
}

/** Notices of care records and assessments; each later source wraps this to append its own. */
function officeRecordNotices(today) {
  return [];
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

  const withReason = (text) => (lastSaveFailure ? `${text} ${lastSaveFailure}` : text);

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
    const before = officeTasks;
    officeTasks = next;
    if (await save()) return true;
    officeTasks = before;
    return false;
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
      case 'counseling': openRecipientCare('changes'); break;
      case 'condition':
        if (typeof openConditionRecords === 'function') openConditionRecords(task.memberId);
        else showRecipientCareHome();
        break;
      case 'plan':
        if (typeof openProvisionPlan === 'function') openProvisionPlan(task.memberId);
        else showProvisionHome();
        break;
      case 'members':
      case 'eligibility':
        selectCenterView('members');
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
      month = now;
      renderMemberViews();
    }
    renderOfficeNotices();
  }, REFRESH_MS);

  return { collect, render, openTask };
})();

/** The whole notice list in panel order; wrapped by modules that add notices on top. */
function collectOfficeNotices(today) {
  return OfficeNotices.collect(today);
}

function renderOfficeNotices() {
  OfficeNotices.render();
}

/** Opens the screen that a task's notice points to. */
function officeOpenTask(task) {
  OfficeNotices.openTask(task);
}
