'use strict';
// The new-member contract setup ("신규 회원 계약 설정"): every import of attendance or
// recipients passes its records through `prepareMemberImport`, so that no recipient is
// stored without a contract period. The dialog works on its own entries; nothing is stored
// here: the caller commits what the promise answers.
//
// The schedule of an entry is made in the month-grid editor's setup mode
// (`openContractSetup(entry, done)` of contract.js); `done(scopes)` hands back its scopes.
//
// Uses: CareMemberSetup (the entries and their periods), CareMembers (scopes); center-state.js:
//   centerMembers; app.js: el, openModal; members.js: careConfirm, memberToday; contract.js:
//   openContractSetup (the month-grid editor in its setup mode).

const MemberSetup = (() => {
  const MSG_PERIOD = '계약 시작일·종료일을 확인해 주세요.';
  const MSG_PERIOD_SET = '계약기간을 임시 설정했습니다. 마지막 저장을 눌러 확정해 주세요.';
  const MSG_NONE_ENABLED = '적용할 수급자가 없습니다.';
  const MSG_SCHEDULE_SET = '개인 기준 일정을 임시 설정했습니다. 엑셀 원본은 그대로이며 마지막 저장 후 비교에 사용합니다.';
  const MSG_NO_RECORDS = '이 요양요원의 일정 자료가 없습니다.';

  const byId = (id) => document.getElementById(id);
  const dialog = byId('memberSetupDialog');
  const listView = byId('memberSetupList');
  const status = byId('memberSetupStatus');
  const periodDialog = byId('memberPeriodDialog');
  const periodForm = byId('memberPeriodForm');
  const periodStatus = byId('memberPeriodStatus');

  let session = null;   // {records, entries, resolve}
  let periodTarget = null;   // an entry, or 'all'

  const enabled = () => session.entries.filter((entry) => !entry.keepArchived);
  const plannedVisits = (entry) => entry.scopes.reduce((sum, scope) => sum + (scope.entries || []).reduce((n, item) => n + (item.dates || []).length, 0), 0);

  function scheduleStatus(entry) {
    if (entry.configured) return `개인 기준 ${plannedVisits(entry)}회 · 최종 저장 전`;
    return entry.scopes.length ? '저장된 개인 기준 사용' : '개인 기준 미설정';
  }

  function stateCell(entry) {
    if (!entry.archived) return el('span', entry.start ? '등록 확인' : '신규·미설정');
    const choice = document.createElement('select');
    choice.setAttribute('aria-label', `${entry.member.name} 상태`);
    for (const [value, label] of [['keep', '보관 유지 · 가져오기 제외'], ['restore', '복원해서 가져오기']]) {
      const option = el('option', label);
      option.value = value;
      choice.append(option);
    }
    choice.value = entry.keepArchived ? 'keep' : 'restore';
    choice.addEventListener('change', () => {
      entry.keepArchived = choice.value === 'keep';
      draw();
    });
    return choice;
  }

  function scheduleCell(entry) {
    const box = el('div', '', 'member-setup-schedule');
    const workers = CareMemberSetup.workersOf(entry);
    const choice = document.createElement('select');
    choice.setAttribute('aria-label', `${entry.member.name} 요양요원`);
    for (const provider of workers) {
      const option = el('option', provider.workerPhone ? `${provider.worker} (${provider.workerPhone})` : provider.worker);
      option.value = provider.worker;
      choice.append(option);
    }
    if (!workers.length) choice.append(el('option', '요양요원 없음'));
    if (entry.worker) choice.value = entry.worker;
    else if (workers.length) entry.worker = workers[0].worker;
    choice.disabled = entry.keepArchived || !workers.length;
    choice.addEventListener('change', () => { entry.worker = choice.value; });
    box.append(choice);
    const edit = el('button', '계약일정 설정', 'button-small');
    edit.type = 'button';
    edit.disabled = entry.keepArchived;
    edit.addEventListener('click', () => {
      if (!entry.records.some((record) => record.worker === entry.worker)) {
        status.textContent = MSG_NO_RECORDS;
        return;
      }
      openContractSetup(entry, (scopes) => {
        entry.scopes = CareMembers.replaceScopes(entry.scopes, scopes);
        entry.configured = true;
        status.textContent = MSG_SCHEDULE_SET;
        draw();
      });
    });
    box.append(edit);
    box.append(el('span', scheduleStatus(entry), 'member-setup-note'));
    return box;
  }

  function periodCell(entry) {
    const box = el('div', '', 'member-setup-period');
    const edit = el('button', '계약기간 설정', 'button-small');
    edit.type = 'button';
    edit.disabled = entry.keepArchived;
    edit.addEventListener('click', () => openPeriod(entry));
    box.append(edit, el('span', entry.start || entry.end ? `${entry.start} ~ ${entry.end}` : '기간 미설정', 'member-setup-note'));
    return box;
  }

  function draw() {
    byId('memberSetupIntro').textContent = `신규 또는 계약기간 미설정·보관 회원 ${session.entries.length}명입니다. 회원별로 확인한 뒤 가져와 주세요.`;
    const table = el('table', '', 'data-table');
    const head = document.createElement('tr');
    for (const title of ['이름', '상태', '계약일정 설정', '계약기간 설정']) head.append(el('th', title));
    table.createTHead().append(head);
    const body = table.createTBody();
    for (const entry of session.entries) {
      const line = document.createElement('tr');
      line.dataset.memberKey = entry.key;
      const cells = [el('span', entry.member.name || entry.key), stateCell(entry), scheduleCell(entry), periodCell(entry)];
      for (const content of cells) {
        const td = document.createElement('td');
        td.append(content);
        line.append(td);
      }
      body.append(line);
    }
    listView.replaceChildren(table);
  }

  // ---- the period dialog -----------------------------------------------------------------

  function openPeriod(target) {
    periodTarget = target;
    const entry = target === 'all' ? enabled()[0] : target;
    byId('memberPeriodTitle').textContent = target === 'all' ? '공통 계약기간 설정' : `${entry.member.name} · 계약기간 설정`;
    periodForm.elements.start.value = entry ? entry.start : '';
    periodForm.elements.end.value = entry ? entry.end : '';
    periodStatus.textContent = '';
    openModal(periodDialog);
  }

  function readPeriod() {
    const start = periodForm.elements.start.value;
    const end = periodForm.elements.end.value;
    if (!CareMemberSetup.periodValid(start, end)) {
      periodStatus.textContent = MSG_PERIOD;
      return null;
    }
    return { start, end };
  }

  function setPeriod(targets, period) {
    for (const entry of targets) {
      entry.start = period.start;
      entry.end = period.end;
    }
    periodDialog.close();
    draw();
  }

  function savePeriod() {
    const period = readPeriod();
    if (!period) return;
    const targets = periodTarget === 'all' ? enabled() : [periodTarget];
    if (!targets.length) {
      periodStatus.textContent = MSG_NONE_ENABLED;
      return;
    }
    setPeriod(targets, period);
    status.textContent = MSG_PERIOD_SET;
  }

  async function savePeriodForAll() {
    const period = readPeriod();
    if (!period) return;
    const targets = enabled();
    if (!targets.length) {
      periodStatus.textContent = MSG_NONE_ENABLED;
      return;
    }
    // The question stands alone: the period dialog closes while it is asked.
    periodDialog.close();
    const yes = await careConfirm('일괄설정 하시겠습니까?',
      `${targets.length}명의 계약기간을 ${period.start} ~ ${period.end}로 동일하게 설정합니다. 회원·일정 최종 저장 전까지는 임시 설정입니다.`);
    if (!yes) return;
    setPeriod(targets, period);
    status.textContent = `${targets.length}명 계약기간 일괄설정 완료 · 회원·일정 저장 후 달력에 적용을 눌러 확정해 주세요.`;
  }

  // ---- the whole setup -------------------------------------------------------------------

  function finish(answer) {
    const { resolve } = session;
    session = null;
    if (dialog.open) dialog.close();
    resolve(answer);
  }

  function apply() {
    let composed;
    try {
      composed = CareMemberSetup.compose(centerMembers, session.records, session.entries, memberToday());
    } catch (error) {
      status.textContent = error.message;
      return;
    }
    finish(composed);
  }

  /**
   * Lets the office set up the recipients of `records` that need it.
   * @param {object[]} records
   * @returns {Promise<{members: object[], records: object[]}|undefined>} undefined when cancelled
   */
  function prepare(records) {
    if (session) return Promise.resolve(undefined);
    const entries = CareMemberSetup.entries(centerMembers, records, () => crypto.randomUUID());
    if (!entries.length) return Promise.resolve(CareMemberSetup.compose(centerMembers, records, [], memberToday()));
    return new Promise((resolve) => {
      session = { records, entries, resolve };
      status.textContent = '';
      draw();
      openModal(dialog);
    });
  }

  byId('memberSetupApply').addEventListener('click', apply);
  byId('memberSetupCancel').addEventListener('click', () => finish(undefined));
  dialog.addEventListener('cancel', (event) => {
    event.preventDefault();
    finish(undefined);
  });
  byId('memberSetupCommonPeriod').addEventListener('click', () => openPeriod('all'));
  byId('memberPeriodSave').addEventListener('click', savePeriod);
  byId('memberPeriodAll').addEventListener('click', savePeriodForAll);
  byId('memberPeriodCancel').addEventListener('click', () => periodDialog.close());

  return { prepare };
})();

/** The new-member contract setup of an import; see member-setup.js. */
function prepareMemberImport(records) {
  return MemberSetup.prepare(records);
}
