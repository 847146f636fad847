'use strict';
// The provision plan screen (급여제공계획서): the plan list of every active recipient, one
// recipient's versions, and the editor of one version on three tabs (needs, goals and
// frequencies, notice and consent), with saving, the needs workbook and the print. The
// screen keeps one working copy of the open plan; stored plans change only through
// `planSave`, which commits once through the owner of the center state.
//
// Uses: CareCenter and center-state.js: centerMembers (the live copy and its commit);
//   CareProvisionPlans (plans and their versions), CareProvisionWorkbook (the needs workbook),
//   CareEligibility (a plan's completion), CareMemberRecords, CareValues, CareWorkbook, CareClock;
//   app.js: el, careDownload; assist.js: showCenterScreen; members.js: memberToday, careConfirm;
//   recipient-nav.js: showProvisionHome; master.js: showMaster; theme.js: CARE_RAIL_LEAVE_CHECKS
//   (offers its leave check to the rail).

// What later modules lend the screen; each slot is null until its module fills it in one
// line, and the screen goes on without it:
//   versionControls(box, view)   provision-history-controls.js: the version choice in the
//                                editor header, view = {member, plan, isNew, choose(id) → boolean}
//   printPlan(member, plan) → boolean      provision-plan-print.js: prints a plan made on screen
//   printReport(member, plan) → boolean    report-document-print.js (not on the page yet):
//                                          prints a plan read from a report
//   reportGoalGroups(box, plan, editable)  the plan reports' modules (not on the page yet): the
//                                          goal groups of a plan read from a report (a note
//                                          stands in without it)
var CARE_PROVISION_PLAN_HOOKS = { versionControls: null, printPlan: null, printReport: null, reportGoalGroups: null };

const ProvisionPlanScreen = (() => {
  const { text, trimmed, list, object, copy } = CareValues;
  const plans = () => CareProvisionPlans;
  const TABS = [
    ['list', '급여제공계획서 내역'], ['history', '급여제공계획서 이력'], ['needs', '필요내용 작성'],
    ['goals', '목표 주기 작성'], ['notice', '급여제공계획서 통보'],
  ];
  const BACK = { notice: 'goals', goals: 'needs', needs: 'history', history: 'list' };
  const MSG = Object.freeze({
    leave: '저장하지 않은 급여제공계획서 변경이 있습니다. 변경을 버리고 이동할까요?',
    noMembers: '수급자 정보에 수급자를 먼저 등록하세요.',
    noneListed: '조회 조건에 맞는 수급자가 없습니다.',
    noHistory: '저장된 계획서가 없습니다. [새 계획서 작성]을 눌러 주세요.',
    readOnly: '저장된 계획서 · 읽기 전용입니다. [수정]을 눌러 편집하세요.',
    newPlan: '새 계획서입니다. 회원정보는 수급자 정보에서 불러왔습니다. 필요내용을 선택해 저장하세요.',
    complete: '필요내용·목표·주기 작성 완료',
    incomplete: '필요내용·목표·주기 작성 미완료',
    modeReadOnly: '읽기 전용 · [수정] 후 편집',
    modeEditable: '수정 가능',
    scheduleNote: '계획서에서 불러와 저장한 계약기간을 수급자 정보와 RFID의 공통 계약기간으로 갱신합니다. 제공시간은 같은 시간표 원본을 조회합니다.',
    dirty: '저장하지 않은 변경이 있습니다.',
    noNeeds: '체크한 필요내용이 없습니다. [항목추가]를 눌러 필요한 항목을 선택하세요.',
    goalsNote: '선택한 필요영역별 목표와 제공 주기를 작성하세요.',
    goalsFirst: '먼저 필요내용을 선택하세요.',
    goalsSave: '선택한 필요영역의 목표와 제공 주기를 입력하고 저장하면 작성 완료로 반영됩니다. 기본정보만 저장한 상태는 공지의 미완료 대상으로 유지됩니다.',
    reportGoals: '이 계획서는 report에서 불러온 목표·주기 그룹을 사용합니다.',
    noticeBanner: '기관 내부 통보·동의 기록입니다. 여기서 저장해도 공단으로 자동 통보되지 않습니다.',
    saveFailed: '저장 실패 · 입력 내용은 유지됩니다. 다시 저장하세요.',
    saved: '저장완료 · 읽기 전용입니다. 수정하려면 [수정]을 누르세요.',
    noReuse: '재사용할 이전 계획서가 없습니다.',
    askReuse: '이전 계획서의 필요내용·목표·주기를 현재 초안으로 복사할까요?',
    exported: '엑셀 다운로드 완료',
    imported: '엑셀 필요내용을 초안에 반영했습니다. 수급자와 선택항목을 확인하고 저장하세요.',
    importFailed: '불러오기 실패: ',
  });
  const askImport = (name, count, chosen) => `${name}님의 현재 초안 필요내용을 이 엑셀 ${count}개 항목(선택 ${chosen}개)으로 바꿀까요? 저장 전까지는 초안입니다.`;
  const LIST_COLUMNS = ['NO', '장기요양관리번호', 'SEQ', '생년월일', '성명', '급여구분', '급여종류', '급여계약일', '계약시작일자', '계약종료일자',
    '인정유효기간', '작성일', '제공계획 통보일', '적용기간', '급여제공계획서 번호', '등급', '열람 동의 여부', '열람 가능 여부', '동의 여부',
    '동의방법', '동의일자', '동의자명', '관계'];
  const HISTORY_COLUMNS = ['NO', '장기요양관리번호', 'SEQ', '개인별장기요양이용계획서번호', '수급자 성명', '급여제공계획서번호', '급여구분',
    '급여종류', '급여제공 적용시작일자', '급여제공 적용종료일자', '작성일자', '제공계획 통보일', '작성사유', '작성자'];
  const HEADER_FIELDS = [
    ['number', '급여제공계획서번호'], ['seq', 'SEQ'], ['personalPlanNumber', '개인별장기요양이용계획서번호'], ['writtenDate', '작성일자', 'date'],
    ['benefit', '급여종류'], ['benefitClass', '급여구분'], ['contractStart', '계약시작일(공통)', 'date'], ['contractEnd', '계약종료일(공통)', 'date'],
    ['start', '적용시작일자', 'date'], ['end', '적용종료일자', 'date'], ['reason', '작성사유'], ['author', '작성자'],
  ];
  const NOTICE_FIELDS = [
    ['noticeDate', '제공계획 통보일', 'date'], ['viewConsent', '열람동의 여부(Y/N)', 'yn'], ['viewAllowed', '열람가능 여부(Y/N)', 'yn'],
    ['consent', '동의 여부(Y/N)', 'yn'], ['consentMethod', '동의방법'], ['consentDate', '동의일자', 'date'], ['consenter', '동의자명'],
    ['relationship', '관계'],
  ];

  const state = { tab: 'list', memberId: '', plan: null, isNew: false, dirty: false, editable: false, adding: null, saving: false };

  // ---- the screen's frame ----------------------------------------------------------------

  const screen = document.getElementById('provisionPlanModule');
  const node = (tag, className, textValue) => el(tag, textValue, className);
  const button = (label, action, className = '') => {
    const made = el('button', label, className);
    made.type = 'button';
    if (action) made.addEventListener('click', action);
    return made;
  };
  const title = node('h1', 'screen-title', '급여제공계획서');
  title.id = 'provisionPlanTitle';
  const top = node('div', 'toolbar plan-top');
  const backButton = button('급여제공', () => { if (planLeave()) showProvisionHome(); }, 'button-quiet');
  backButton.id = 'planBackHome';
  const membersButton = button('수급자 정보', () => { if (planLeave()) showMaster(); }, 'button-quiet');
  membersButton.id = 'planToMembers';
  top.append(backButton, membersButton);

  const source = node('section', 'member-panel plan-source');
  source.id = 'planSource';
  const sourceTitle = node('h2', 'panel-title', '서류 불러오기');
  const sourceTools = node('div', 'toolbar plan-source-tools');
  sourceTools.id = 'planSourceTools';
  const sourceStatus = node('p', 'status-line');
  sourceStatus.id = 'planSourceStatus';
  sourceStatus.setAttribute('role', 'status');
  source.append(sourceTitle, sourceTools, sourceStatus);

  const tabBar = node('div', 'plan-tabs');
  tabBar.setAttribute('role', 'tablist');
  const tabButtons = new Map(TABS.map(([id, label]) => {
    const made = button(label, () => selectTab(id), 'plan-tab');
    made.id = `planTab-${id}`;
    made.setAttribute('role', 'tab');
    made.dataset.tab = id;
    tabBar.append(made);
    return [id, made];
  }));
  const status = node('p', 'status-line plan-status');
  status.id = 'planStatus';
  status.setAttribute('role', 'status');

  const listView = node('section', 'plan-view');
  listView.id = 'planList';
  const historyView = node('section', 'plan-view');
  historyView.id = 'planHistory';
  const editor = node('section', 'plan-view plan-editor');
  editor.id = 'planEditor';
  const versionBox = node('div', 'plan-version');
  versionBox.id = 'planVersionControls';
  const completeLine = node('span', 'plan-complete');
  completeLine.id = 'planComplete';
  const identity = node('p', 'plan-identity');
  identity.id = 'planIdentity';
  const fieldsBox = node('div', 'plan-fields');
  const inputs = new Map();
  for (const [field, label, kind] of HEADER_FIELDS) {
    const wrap = node('label', 'field');
    const input = document.createElement('input');
    input.type = kind === 'date' ? 'date' : 'text';
    input.name = field;
    input.autocomplete = 'off';
    if (kind !== 'date') input.maxLength = 200;
    input.addEventListener('input', () => edit({ [field]: input.value }, field.startsWith('contract')));
    wrap.append(el('span', label), input);
    fieldsBox.append(wrap);
    inputs.set(field, input);
  }
  const tools = node('div', 'toolbar plan-tools');
  const editButton = button('수정', () => makeEditable());
  editButton.id = 'planEdit';
  const saveButton = button('저장', () => planSave(), 'button-primary');
  saveButton.id = 'planSave';
  const reuseButton = button('이전 필요내용 재사용', () => reusePrevious());
  reuseButton.id = 'planReuse';
  const exportButton = button('엑셀 다운로드', () => exportNeeds());
  exportButton.id = 'planExport';
  const printButton = button('출력', () => planPrint());
  printButton.id = 'planPrint';
  const importLabel = node('label', 'field file-field');
  const importField = document.createElement('input');
  importField.type = 'file';
  importField.accept = '.xlsx';
  importField.id = 'planNeedsFile';
  importField.addEventListener('change', () => {
    const [file] = importField.files;
    importField.value = '';
    if (file) importNeeds(file);
  });
  importLabel.append(el('span', '필요내용 엑셀 불러오기'), importField);
  const mode = node('span', 'plan-mode');
  mode.id = 'planMode';
  tools.append(editButton, saveButton, reuseButton, exportButton, printButton, importLabel, mode);
  const scheduleLine = node('p', 'plan-schedule');
  scheduleLine.id = 'planSchedule';
  const scheduleNote = node('p', 'dialog-note', MSG.scheduleNote);
  const dirtyLine = node('p', 'status-line is-alert');
  dirtyLine.id = 'planDirty';
  const head = node('div', 'plan-editor-head');
  const versionRow = node('div', 'toolbar plan-version-row');
  versionRow.append(versionBox, completeLine);
  head.append(versionRow, identity, fieldsBox, tools, scheduleLine, scheduleNote, dirtyLine);

  const needsPanel = node('div', 'plan-panel');
  needsPanel.id = 'planNeedsPanel';
  const needsBar = node('div', 'toolbar plan-needs-bar');
  const contractPrint = button('계약서 프린트', () => planPrint());
  contractPrint.id = 'planContractPrint';
  const addButton = button('항목추가', () => toggleAdding());
  addButton.id = 'planAddItems';
  const countLine = node('span', 'plan-count');
  countLine.id = 'planCount';
  needsBar.append(contractPrint, addButton, countLine);
  const needsTable = node('div', 'plan-table-wrap');
  needsTable.id = 'planNeedsTable';
  needsPanel.append(needsBar, needsTable);

  const goalsPanel = node('div', 'plan-panel');
  goalsPanel.id = 'planGoalsPanel';
  const noticePanel = node('div', 'plan-panel');
  noticePanel.id = 'planNoticePanel';
  const noticeInputs = new Map();
  const noticeForm = node('div', 'plan-fields');
  for (const [field, label, kind] of NOTICE_FIELDS) {
    const wrap = node('label', 'field');
    let input;
    if (kind === 'yn') {
      input = document.createElement('select');
      for (const value of ['', 'Y', 'N']) {
        const option = el('option', value || '선택');
        option.value = value;
        input.append(option);
      }
      input.addEventListener('change', () => edit({ [field]: input.value }));
    } else {
      input = document.createElement('input');
      input.type = kind === 'date' ? 'date' : 'text';
      input.autocomplete = 'off';
      if (kind !== 'date') input.maxLength = 200;
      input.addEventListener('input', () => edit({ [field]: input.value }));
    }
    input.name = field;
    wrap.append(el('span', label), input);
    noticeForm.append(wrap);
    noticeInputs.set(field, input);
  }
  noticePanel.append(node('p', 'plan-banner', MSG.noticeBanner), noticeForm);
  editor.append(head, needsPanel, goalsPanel, noticePanel);
  screen.replaceChildren(title, top, source, tabBar, status, listView, historyView, editor);
  screen.setAttribute('aria-labelledby', title.id);

  // ---- reading the live copy -------------------------------------------------------------

  const memberById = (id) => centerMembers.find((member) => member && text(member.id) === text(id)) || null;
  const currentMember = () => memberById(state.memberId);
  const say = (message) => { status.textContent = message == null ? '' : String(message); };
  const withReason = (message, reason) => CareCenter.failureText(message, reason);
  const hooks = CARE_PROVISION_PLAN_HOOKS;
  const selectedCount = (plan) => list(object(plan).items).filter((item) => item && item.selected).length;

  // ---- tabs ------------------------------------------------------------------------------

  function showTab(tab) {
    arrange(tab);
    render();
  }

  // The tab's views and buttons only: at load the cores the lists need may not have run yet.
  function arrange(tab) {
    state.tab = tab;
    screen.dataset.tab = tab;
    listView.hidden = tab !== 'list';
    historyView.hidden = tab !== 'history';
    editor.hidden = !['needs', 'goals', 'notice'].includes(tab);
    needsPanel.hidden = tab !== 'needs';
    goalsPanel.hidden = tab !== 'goals';
    noticePanel.hidden = tab !== 'notice';
    for (const [id, made] of tabButtons) {
      made.setAttribute('aria-selected', String(id === tab));
      made.disabled = (id === 'history' && !currentMember()) || (['needs', 'goals', 'notice'].includes(id) && !state.plan);
    }
  }

  function selectTab(tab) {
    if (tab === state.tab) return;
    if ((tab === 'list' || tab === 'history') && state.plan && !planLeave()) return;
    if (tab === 'list' || tab === 'history') dropPlan();
    showTab(tab);
  }

  function dropPlan() {
    state.plan = null;
    state.isNew = false;
    state.dirty = false;
    state.editable = false;
    state.adding = null;
  }

  // ---- drawing ---------------------------------------------------------------------------

  function table(columns, rows, { onOpen, className = '' } = {}) {
    const made = node('table', `data-table plan-table ${className}`.trim());
    const headRow = document.createElement('tr');
    columns.forEach((label) => headRow.append(el('th', label)));
    const thead = document.createElement('thead');
    thead.append(headRow);
    const body = document.createElement('tbody');
    rows.forEach(({ cells, key, link }) => {
      const line = document.createElement('tr');
      line.dataset.key = key;
      cells.forEach((value, at) => {
        const cell = document.createElement('td');
        if (at === link && onOpen) {
          const open = button(value, () => onOpen(key), 'link-button');
          cell.append(open);
        } else cell.textContent = value;
        line.append(cell);
      });
      if (onOpen) {
        line.tabIndex = 0;
        line.addEventListener('dblclick', () => onOpen(key));
        line.addEventListener('keydown', (event) => {
          if (event.key === 'Enter' && event.target === line) {
            event.preventDefault();
            onOpen(key);
          }
        });
      }
      body.append(line);
    });
    made.append(thead, body);
    const wrap = node('div', 'plan-table-wrap');
    wrap.append(made);
    return wrap;
  }

  function renderList() {
    const entries = plans().listMembers(centerMembers);
    if (!entries.length) {
      listView.replaceChildren(node('p', 'plan-empty', centerMembers.length ? MSG.noneListed : MSG.noMembers));
      return;
    }
    const rows = entries.map(({ member, plan }, index) => ({ key: text(member.id), cells: plans().listRow(member, plan, index), link: 4 }));
    listView.replaceChildren(table(LIST_COLUMNS, rows, { onOpen: (id) => planOpenHistory(id), className: 'plan-list-table' }));
  }

  function renderHistory() {
    const member = currentMember();
    if (!member) {
      historyView.replaceChildren();
      return;
    }
    const newButton = button('새 계획서 작성', () => planNew(), 'button-primary');
    newButton.id = 'planNew';
    const bar = node('div', 'toolbar');
    bar.append(newButton);
    const entries = plans().newestFirst(member);
    const body = entries.length
      ? table(HISTORY_COLUMNS, entries.map((plan, index) => ({ key: text(plan.id), cells: plans().historyRow(member, plan, index) })),
        { onOpen: (id) => planOpen(id), className: 'plan-history-table' })
      : node('p', 'plan-empty', MSG.noHistory);
    historyView.replaceChildren(node('p', 'plan-identity', plans().identityLine(member)), bar, body);
  }

  function renderHeader(member) {
    const plan = state.plan;
    const locked = !state.editable;
    if (hooks.versionControls) {
      hooks.versionControls(versionBox, { member, plan, isNew: state.isNew, choose: (id) => chooseVersion(id) });
    }
    completeLine.textContent = CareEligibility.provisionPlanComplete(plan) ? MSG.complete : MSG.incomplete;
    identity.textContent = plans().identityLine(member);
    for (const [field, input] of inputs) {
      if (document.activeElement !== input) input.value = text(plan[field]);
      input.disabled = locked;
    }
    editButton.disabled = !locked || state.saving;
    saveButton.disabled = locked || state.saving;
    reuseButton.disabled = locked;
    importField.disabled = locked;
    mode.textContent = locked ? MSG.modeReadOnly : MSG.modeEditable;
    scheduleLine.textContent = plans().scheduleLine(member, plan);
    dirtyLine.textContent = state.dirty ? MSG.dirty : '';
  }

  // Runs of equal values from `at`: how many rows one merged cell spans.
  function spanAt(items, at, same) {
    if (at > 0 && same(items[at - 1], items[at])) return 0;
    let end = at + 1;
    while (end < items.length && same(items[end - 1], items[end])) end += 1;
    return end - at;
  }

  function renderNeeds() {
    const plan = state.plan;
    const items = list(plan.items).filter(Boolean);
    const shown = state.adding ? items : items.filter((item) => item.selected);
    countLine.textContent = `체크한 항목 ${selectedCount(plan)}개`;
    addButton.textContent = state.adding ? '추가 완료' : '항목추가';
    addButton.disabled = state.saving;
    if (!shown.length) {
      needsTable.replaceChildren(node('p', 'plan-empty', MSG.noNeeds));
      return;
    }
    const locked = !state.editable;
    const made = node('table', 'data-table plan-table plan-needs');
    const headRow = document.createElement('tr');
    ['NO', '필요영역', '세부목표', '필요내용', '세부제공내용', '세부제공내용(수기작성)', '작성자'].forEach((label) => headRow.append(el('th', label)));
    const thead = document.createElement('thead');
    thead.append(headRow);
    const body = document.createElement('tbody');
    const sameArea = (a, b) => text(a.area) === text(b.area);
    const sameGoal = (a, b) => sameArea(a, b) && text(a.goal) === text(b.goal);
    shown.forEach((item, at) => {
      const line = document.createElement('tr');
      line.dataset.itemId = text(item.id);
      line.append(el('td', text(item.no)));
      const areaSpan = spanAt(shown, at, sameArea);
      if (areaSpan) {
        const cell = el('td', text(item.area), 'plan-merged');
        cell.rowSpan = areaSpan;
        line.append(cell);
      }
      const goalSpan = spanAt(shown, at, sameGoal);
      if (goalSpan) {
        const cell = el('td', text(item.goal), 'plan-merged');
        cell.rowSpan = goalSpan;
        line.append(cell);
      }
      const id = text(item.id);
      const check = (name, checked, disabled, label) => {
        const box = document.createElement('input');
        box.type = 'checkbox';
        box.name = name;
        box.checked = Boolean(checked);
        box.disabled = disabled;
        box.setAttribute('aria-label', label);
        box.addEventListener('change', () => {
          edit(null);
          state.plan = plans().withItem(state.plan, id, { [name]: box.checked });
          render();
        });
        return box;
      };
      const area = (name, value, disabled, label) => {
        const field = document.createElement('textarea');
        field.name = name;
        field.rows = 2;
        field.maxLength = 2000;
        field.value = text(value);
        field.disabled = disabled;
        field.setAttribute('aria-label', label);
        field.addEventListener('input', () => { state.plan = plans().withItem(state.plan, id, { [name]: field.value }); edit(null); });
        return field;
      };
      const needCell = document.createElement('td');
      const needLabel = node('label', 'plan-need');
      needLabel.append(check('selected', item.selected, locked, `${text(item.need)} 선택`), el('span', text(item.need)));
      needCell.append(needLabel);
      const off = locked || !item.selected;
      // The box and its text side by side inside the cell; the cell itself stays a table cell.
      const pair = (...parts) => {
        const cell = document.createElement('td');
        const box = node('div', 'plan-text-cell');
        box.append(...parts);
        cell.append(box);
        return cell;
      };
      const detailCell = pair(check('detailSelected', item.detailSelected, off, '세부제공내용 사용'), area('detail', item.detail, off, '세부제공내용'));
      const manualCell = pair(check('manualSelected', item.manualSelected, off, '수기작성 사용'), area('manual', item.manual, off, '세부제공내용(수기작성)'));
      const writerCell = document.createElement('td');
      const writer = document.createElement('input');
      writer.name = 'writer';
      writer.maxLength = 100;
      writer.value = text(item.writer);
      writer.disabled = off;
      writer.setAttribute('aria-label', '작성자');
      writer.addEventListener('input', () => { state.plan = plans().withItem(state.plan, id, { writer: writer.value }); edit(null); });
      writerCell.append(writer);
      line.append(needCell, detailCell, manualCell, writerCell);
      body.append(line);
    });
    made.append(thead, body);
    needsTable.replaceChildren(made);
  }

  function renderGoals() {
    const plan = state.plan;
    if (plans().isReport(plan) && Number(plan.reportContentVersion) > 0) {
      const box = node('div', 'plan-report-goals');
      if (hooks.reportGoalGroups) hooks.reportGoalGroups(box, plan, state.editable);
      else box.append(node('p', 'dialog-note', MSG.reportGoals));
      goalsPanel.replaceChildren(box);
      return;
    }
    const areas = plans().areasOf(plan);
    const notes = [node('p', 'dialog-note', areas.length ? MSG.goalsNote : MSG.goalsFirst), node('p', 'dialog-note', MSG.goalsSave)];
    if (!areas.length) {
      goalsPanel.replaceChildren(...notes);
      return;
    }
    const made = node('table', 'data-table plan-table plan-goals');
    const headRow = document.createElement('tr');
    ['필요영역', '목표', '제공 주기', '시간(분)', '담당자'].forEach((label) => headRow.append(el('th', label)));
    const thead = document.createElement('thead');
    thead.append(headRow);
    const body = document.createElement('tbody');
    const goals = object(plan.goals);
    for (const area of areas) {
      const line = document.createElement('tr');
      line.dataset.area = area;
      line.append(el('td', area));
      for (const [field, label, size] of [['goal', '목표', 300], ['frequency', '제공 주기', 60], ['minutes', '시간(분)', 10], ['worker', '담당자', 100]]) {
        const cell = document.createElement('td');
        const input = document.createElement('input');
        input.name = field;
        input.maxLength = size;
        if (field === 'minutes') input.inputMode = 'numeric';
        input.value = text(object(goals[area])[field]);
        input.disabled = !state.editable;
        input.setAttribute('aria-label', `${area} ${label}`);
        input.addEventListener('input', () => { state.plan = plans().withGoal(state.plan, area, { [field]: input.value }); edit(null); });
        cell.append(input);
        line.append(cell);
      }
      body.append(line);
    }
    made.append(thead, body);
    goalsPanel.replaceChildren(...notes, made);
  }

  function renderNotice() {
    for (const [field, input] of noticeInputs) {
      if (document.activeElement !== input) input.value = text(state.plan[field]);
      input.disabled = !state.editable;
    }
  }

  function render() {
    if (state.tab === 'list') renderList();
    else if (state.tab === 'history') renderHistory();
    const member = currentMember();
    if (!editor.hidden && state.plan && member) {
      renderHeader(member);
      if (state.tab === 'needs') renderNeeds();
      if (state.tab === 'goals') renderGoals();
      if (state.tab === 'notice') renderNotice();
    }
  }

  // ---- editing ---------------------------------------------------------------------------

  // Marks the open plan changed; `change` holds header or notice fields.
  function edit(change, redrawSchedule = false) {
    if (!state.plan || !state.editable) return;
    if (change) state.plan = { ...state.plan, ...change };
    state.dirty = true;
    dirtyLine.textContent = MSG.dirty;
    completeLine.textContent = CareEligibility.provisionPlanComplete(state.plan) ? MSG.complete : MSG.incomplete;
    const member = currentMember();
    if (redrawSchedule && member) scheduleLine.textContent = plans().scheduleLine(member, state.plan);
  }

  function makeEditable() {
    if (!state.plan || state.saving) return;
    state.editable = true;
    render();
  }

  async function toggleAdding() {
    if (!state.plan || state.saving) return;
    if (!state.adding) {
      state.adding = { plan: state.plan, editable: state.editable };
      state.editable = true;
      render();
      return;
    }
    const { plan, editable } = state.adding;
    if (state.plan === plan) {
      state.adding = null;
      state.editable = editable;
      render();
      return;
    }
    // A failed save keeps the full list open, so nothing chosen is lost from sight.
    await planSave();
  }

  async function reusePrevious() {
    const member = currentMember();
    if (!member || !state.plan || !state.editable) return;
    const found = plans().reuseSource(member, state.plan);
    if (!found) {
      say(MSG.noReuse);
      return;
    }
    if (!(await careConfirm(MSG.askReuse))) return;
    state.plan = plans().reuse(state.plan, found);
    edit(null);
    render();
  }

  // ---- opening ---------------------------------------------------------------------------

  /** Leaves unsaved changes only after the user agreed; true when the screen may move on. */
  function planLeave() {
    if (!state.plan || !state.dirty) return true;
    if (!window.confirm(MSG.leave)) return false;
    state.dirty = false;
    return true;
  }

  function openProvisionPlans() {
    if (!planLeave()) return false;
    dropPlan();
    showCenterScreen('provisionPlanModule');
    say('');
    showTab('list');
    return true;
  }

  function planOpenHistory(memberId) {
    if (!memberById(memberId)) return false;
    if (!planLeave()) return false;
    dropPlan();
    state.memberId = text(memberId);
    showCenterScreen('provisionPlanModule');
    say('');
    showTab('history');
    return true;
  }

  function planNew() {
    const member = currentMember();
    if (!member || !planLeave()) return false;
    state.plan = plans().newPlan(member, { id: CareMemberRecords.newId(), today: memberToday(), at: CareClock.now() });
    state.isNew = true;
    state.dirty = false;
    state.editable = true;
    state.adding = null;
    say(MSG.newPlan);
    showTab('needs');
    return true;
  }

  function planOpen(planId, tab = 'needs') {
    const member = currentMember();
    const found = member && list(member.careProvisionPlans).find((plan) => plan && text(plan.id) === text(planId));
    if (!found) return false;
    if (state.plan && text(state.plan.id) !== text(planId) && !planLeave()) return false;
    state.plan = copy(found);
    state.isNew = false;
    state.dirty = false;
    state.editable = false;
    state.adding = null;
    say(MSG.readOnly);
    showTab(tab);
    return true;
  }

  function chooseVersion(planId) {
    if (state.plan && text(state.plan.id) === text(planId)) return true;
    return planOpen(planId, ['needs', 'goals', 'notice'].includes(state.tab) ? state.tab : 'needs');
  }

  /**
   * Opens a member's plans as a notice asks: the history (renewals and by default), the
   * current plan on its goals or needs tab, or a new plan when there is none.
   * @param {string} memberId
   * @param {'history'|'missing'|'needs'|'goals'|'complete'} [view]
   */
  function openProvisionPlan(memberId, view = 'history') {
    if (!memberId || !memberById(memberId)) return openProvisionPlans();
    if (!planOpenHistory(memberId)) return false;
    if (view === 'history') return true;
    const current = CareEligibility.latestProvisionPlan(currentMember());
    if (!current) return planNew();
    return planOpen(current.id, view === 'goals' ? 'goals' : 'needs');
  }

  // ---- saving ----------------------------------------------------------------------------

  async function planSave() {
    const member = currentMember();
    if (!member || !state.plan || !state.editable || state.saving) return false;
    const problem = plans().saveProblem(member, state.plan);
    if (problem) {
      say(problem);
      return false;
    }
    state.saving = true;
    render();
    try {
      const composed = plans().composeSave(member, state.plan, CareClock.now());
      const members = centerMembers.map((one) => (one === member ? composed.member : one));
      const result = await CareCenter.commit({ members });
      if (!result.ok) {
        say(withReason(MSG.saveFailed, result.message));
        return false;
      }
      state.plan = copy(composed.plan);
      state.isNew = false;
      state.dirty = false;
      state.editable = false;
      state.adding = null;
      say(MSG.saved);
      return true;
    } catch (error) {
      say(`${MSG.saveFailed} ${error.message}`);
      return false;
    } finally {
      state.saving = false;
      if (!screen.hidden) render();
    }
  }

  // ---- files -----------------------------------------------------------------------------

  /** Hands workbook bytes to the browser as a download. */
  function download(bytes, fileName) {
    careDownload(bytes, fileName);
  }

  async function exportNeeds() {
    const member = currentMember();
    if (!member || !state.plan) return;
    try {
      const X = await CareWorkbook.load();
      const book = CareProvisionWorkbook.needsWorkbook(X, member, state.plan);
      download(X.write(book, { type: 'array', bookType: 'xlsx', compression: true }), CareProvisionWorkbook.needsFileName(member, state.plan));
      say(MSG.exported);
    } catch (error) {
      say(error.message);
    }
  }

  async function importNeeds(file) {
    const member = currentMember();
    if (!member || !state.plan || !state.editable) return;
    const problem = CareProvisionWorkbook.fileProblem(file.name, file.size);
    if (problem) {
      say(problem);
      return;
    }
    let items;
    try {
      const { X, workbook } = await CareWorkbook.open(file);
      items = CareProvisionWorkbook.readNeeds(X, workbook);
    } catch (error) {
      say(MSG.importFailed + error.message);
      return;
    }
    const chosen = items.filter((item) => item.selected).length;
    if (!(await careConfirm(askImport(text(member.name), items.length, chosen)))) return;
    if (!state.plan || !state.editable) return;
    state.plan = { ...state.plan, items, goals: {} };
    edit(null);
    render();
    say(MSG.imported);
  }

  function planPrint() {
    const member = currentMember();
    if (!member || !state.plan) return false;
    if (plans().isReport(state.plan) && hooks.printReport) return hooks.printReport(member, state.plan);
    if (hooks.printPlan) return hooks.printPlan(member, state.plan);
    return false;
  }

  // ---- the page around it ----------------------------------------------------------------

  function backStep() {
    const previous = BACK[state.tab];
    if (!previous) return false;
    selectTab(previous);
    return true;
  }

  window.addEventListener('beforeunload', (event) => {
    if (!state.plan || !state.dirty) return;
    event.preventDefault();
    event.returnValue = '';
  });

  const card = document.getElementById('provisionHomeCard01');
  if (card) {
    card.disabled = false;
    card.removeAttribute('aria-disabled');
    card.addEventListener('click', () => openProvisionPlans());
  }
  arrange('list');

  return {
    state, sourceTools, sourceStatus, render, say, download, planLeave, openProvisionPlans, planOpenHistory, planNew, planOpen,
    planSave, planPrint, openProvisionPlan, backStep, chooseVersion, MESSAGES: MSG,
  };
})();

function openProvisionPlans() { return ProvisionPlanScreen.openProvisionPlans(); }
function planOpenHistory(memberId) { return ProvisionPlanScreen.planOpenHistory(memberId); }
function planNew() { return ProvisionPlanScreen.planNew(); }
function planOpen(planId) { return ProvisionPlanScreen.planOpen(planId); }
function planSave() { return ProvisionPlanScreen.planSave(); }
function planPrint() { return ProvisionPlanScreen.planPrint(); }
function planLeave() { return ProvisionPlanScreen.planLeave(); }
/** @param {string} memberId @param {string} [view] what a notice opens */
function openProvisionPlan(memberId, view) { return ProvisionPlanScreen.openProvisionPlan(memberId, view); }
function provisionPlanLeaveCheck() { return ProvisionPlanScreen.planLeave(); }
CARE_RAIL_LEAVE_CHECKS.provisionPlan = () => provisionPlanLeaveCheck();
function provisionPlanBusy() { return ProvisionPlanScreen.state.saving; }
function provisionPlanBackStep() { return ProvisionPlanScreen.backStep(); }
