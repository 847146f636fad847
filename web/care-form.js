'use strict';
// The care form screen: one recipient's counseling log of one month, with the header that
// the recipient's records and schedule give, four tabs, the read-only lock of a saved log,
// draft and final saves (an edited final log is saved as a new version beside it), the
// saved versions and the text copy. The form edits a copy; `careReports` changes only when
// a commit succeeded, and a failed one leaves everything typed on screen and unsaved.
//
// Later modules wrap `careSave`, `careRender`, `careApplyLock`, `careChanged` and
// `careCurrentMember` to add their panels, so this file calls them by their global names.
// `care-log-shown` is dispatched on the screen whenever a log is shown clean (opened or
// just saved): panels that keep a baseline of the open log take it from there.
//
// Uses: CareCenter and center-state.js: centerMembers, rows, careReports (the live copy and its
//   commit); CareFormCore (the log record), CareMembers, CareValues, CareClock; care-form-tabs.js:
//   CareFormTabs (the tab bodies); app.js: el, openModal; assist.js: showCenterScreen,
//   CARE_HOME_HOOKS (tells home of unsaved input); members.js: memberToday, careConfirm,
//   renderMemberViews (wrapped); recipient-nav.js: showRecipientCareHome; master.js: showMaster.

// What a later module lends the form; null until it fills the slot in one line:
//   needsInForce(member, date) → needs|null   the needs assessments' module (not on the page
//       yet): the needs in force on a day, copied into a new log when the month before has none
var CARE_FORM_HOOKS = { needsInForce: null };

/** The open log (a copy of a stored record or a new one), or null. */
var careReport = null;
/** The visible tab: 'needs', 'changes', 'services' or 'plan'. */
var careTab = 'needs';
/** True while the open log has changes not yet stored. */
var careDirty = false;
/** True while the open log is read-only until "수정". */
var careLocked = false;
let careSaveBusy = false;

const CareFormScreen = (() => {
  const MSG = Object.freeze({
    pickFirst: '수급자와 방문일을 선택해 주세요.',
    reopenDiscard: '저장하지 않은 변경을 버리고 일지를 다시 열까요?',
    finalSaved: '저장된 확정본입니다. 수정 후 저장하면 새 초안으로 보존됩니다.',
    saved: '저장된 일지를 열었습니다.',
    fresh: '새 일지입니다. 선택하지 않은 상태는 미확인으로 둡니다.',
    readOnly: '읽기 전용입니다. [수정]을 누른 뒤 저장해 주세요.',
    noLog: '먼저 일지를 열어 주세요.',
    askFinal: '작성 내용을 검토하고 확정본으로 저장하시겠습니까?',
    savedFinal: '저장완료 · 확정본을 저장했습니다. 이전 확정본은 보존됩니다.',
    saveFailed: '저장하지 못했습니다:',
    saveRetry: '잠시 후 다시 시도해 주세요. 입력한 내용은 화면에 유지됩니다.',
    unsaved: '저장하지 않은 변경이 있습니다.',
    pickMember: '수급자를 선택해 주세요.',
    historyDiscard: '저장하지 않은 변경을 버리고 열까요?',
    copied: '전체 텍스트를 복사했습니다.',
    copyRefused: '브라우저 복사 권한을 확인해 주세요.',
    locked: '읽기 전용 · 수정하려면 [수정]을 누르세요.',
    unlocked: '수정 가능 · 입력 후 저장해 주세요.',
    editMode: '수정 모드입니다. 변경 후 저장해 주세요.',
    screenReopen: '저장하지 않은 일지가 있습니다. 화면을 다시 열까요?',
    openPrompt: '수급자와 상담 월을 선택하고 일지를 열어 주세요.',
    memberDiscard: '저장하지 않은 변경을 버리고 다른 수급자·날짜로 이동할까요?',
    openMonthPrompt: '선택한 월의 일지를 열어 주세요.',
    monthDiscard: '저장하지 않은 변경을 버리고 다른 월로 이동할까요?',
    leave: '저장하지 않은 변경이 있습니다. 나갈까요?',
    toMembers: '일지 변경사항은 아직 저장하지 않았습니다. 수급자 관리로 이동할까요?',
    storeNote: '공단 전송 없이 이 저장소에 보관합니다.',
  });
  const LABEL = Object.freeze({ save: '일지 저장', final: '확정본 저장', done: '저장완료' });
  const TABS = Object.freeze([
    ['needs', '욕구조사'], ['changes', '심신상태 및 환경변화'], ['services', '급여제공확인'], ['plan', '수급자 상담 후 향후계획'],
  ]);
  const TITLES = Object.freeze({ needs: '욕구사정', counsel: '수급자 상담일지' });

  const core = () => CareFormCore;
  const screen = document.getElementById('careFormModule');
  screen.querySelectorAll(':scope > .screen-placeholder').forEach((node) => node.remove());
  screen.setAttribute('aria-labelledby', 'careFormTitle');

  function button(label, id, className) {
    const node = el('button', label, className);
    node.type = 'button';
    if (id) node.id = id;
    return node;
  }
  function field(label, control, className) {
    const wrap = el('label', '', `field ${className || ''}`.trim());
    wrap.append(el('span', label), control);
    return wrap;
  }
  function input(id, type = 'text') {
    const node = document.createElement('input');
    node.type = type;
    if (id) node.id = id;
    return node;
  }

  // ---- markup ------------------------------------------------------------------------
  const back = button('수급자 케어', 'careFormBack', 'screen-back');
  back.dataset.backFor = 'careFormModule';
  const title = el('h1', TITLES.counsel, 'screen-title');
  title.id = 'careFormTitle';
  const toMembers = button('수급자 정보', 'careToMembers', 'button-quiet');
  const head = el('div', '', 'toolbar care-topbar');
  head.append(toMembers);

  const sheet = el('section', '', 'care-sheet');
  const formTitle = el('h2', core().TITLE, 'care-form-title');
  const memberChoice = document.createElement('select');
  memberChoice.id = 'careMember';
  const identity = input('careIdentity');
  identity.readOnly = true;
  const consultDate = input('careConsultDate', 'date');
  const monthField = input('careMonth', 'hidden');
  const dayField = input('careDay', 'hidden');
  const worker = input('careWorker');
  worker.readOnly = true;
  const manager = input('careManager');
  manager.readOnly = true;
  const consultWrap = field('상담일', consultDate, 'care-consult');
  consultWrap.append(monthField, dayField);
  const identityWrap = field('인정번호 / 등급', identity, 'care-identity');
  const workerWrap = field('급여제공자명', worker, 'care-worker');
  const managerWrap = field('시설장(관리책임자)명', manager, 'care-manager');
  const headerRow = el('div', '', 'care-header');
  headerRow.append(field('수급자명', memberChoice, 'care-member'), identityWrap, consultWrap, workerWrap, managerWrap);
  const tabs = el('div', '', 'care-tabs');
  tabs.setAttribute('role', 'tablist');
  const tabButtons = TABS.map(([id, label]) => {
    const tab = button(label, `careTab-${id}`, 'care-tab');
    tab.setAttribute('role', 'tab');
    tab.dataset.tab = id;
    tabs.append(tab);
    return tab;
  });
  sheet.append(formTitle, headerRow, tabs);

  const openButton = button('이 달 일지 열기 / 새로 작성', 'careOpen');
  const historyButton = button('저장한 일지', 'careHistory');
  const openBar = el('div', '', 'toolbar');
  openBar.append(openButton, historyButton);

  const status = el('p', '', 'status-line care-status');
  status.id = 'careStatus';
  status.setAttribute('role', 'status');
  const editButton = button('수정', 'careEdit', 'button-small');
  const lockLine = el('span', '', 'care-lock');
  lockLine.id = 'careLockMessage';
  const lockBar = el('div', '', 'care-lockbar');
  lockBar.append(status, editButton, lockLine);
  const storeNote = el('p', MSG.storeNote, 'dialog-note');

  const banner = el('div', '', 'care-banner');
  banner.id = 'careBanner';
  const body = el('div', '', 'care-body');
  body.id = 'careBody';
  const panel = el('div', '', 'care-panel');
  panel.id = 'careDraftPanel';

  const saveButton = button(LABEL.save, 'careSaveDraft', 'button-primary');
  const finalButton = button(LABEL.final, 'careSaveFinal');
  const copyButton = button('전체 텍스트 복사', 'careCopy');
  const saveStatus = el('p', '', 'status-line');
  saveStatus.id = 'careSaveStatus';
  saveStatus.setAttribute('role', 'status');
  const saveBar = el('div', '', 'toolbar care-savebar');
  saveBar.append(saveButton, finalButton, copyButton, saveStatus);

  screen.append(back, title, head, sheet, openBar, lockBar, storeNote, banner, body, panel, saveBar);

  const historyDialog = document.createElement('dialog');
  historyDialog.id = 'careHistoryDialog';
  historyDialog.className = 'dialog-confirm';
  historyDialog.setAttribute('aria-labelledby', 'careHistoryTitle');
  const historyTitle = el('h2', '');
  historyTitle.id = 'careHistoryTitle';
  const historyList = el('div', '', 'care-history-list dialog-scroll');
  const historyActions = el('div', '', 'dialog-actions');
  const historyClose = button('닫기', 'careHistoryClose', 'button-quiet');
  historyClose.dataset.backCancel = '';
  historyActions.append(historyClose);
  historyDialog.append(historyTitle, historyList, historyActions);
  document.body.append(historyDialog);

  // ---- small helpers -----------------------------------------------------------------
  const today = () => memberToday();
  const now = () => CareClock.now();
  const dateValid = (value) => CareMembers.dateValid(value);
  const copy = (value) => CareValues.copy(value);

  // Both lines carry the same text: the one at the top and the one beside the save buttons.
  function setStatus(text, alert = false) {
    for (const line of [status, saveStatus]) {
      line.textContent = text;
      line.classList.toggle('is-alert', alert);
      line.setAttribute('role', alert ? 'alert' : 'status');
    }
  }

  /** `careReport` with one value set at `path` (new objects along the way). */
  function withValue(record, path, value) {
    const [key, ...rest] = path;
    const base = record && typeof record === 'object' ? record : {};
    return { ...base, [key]: rest.length ? withValue(base[key], rest, value) : value };
  }

  function edit(path, value) {
    if (!careReport) return;
    careReport = withValue(careReport, path, value);
    careChanged();
  }

  function shownClean() {
    screen.dispatchEvent(new CustomEvent('care-log-shown'));
  }

  function resetSaveButtons() {
    saveButton.textContent = LABEL.save;
    finalButton.textContent = LABEL.final;
  }

  function fillMembers() {
    const chosen = memberChoice.value;
    const members = centerMembers
      .filter((one) => one && one.status !== 'archived')
      .sort((a, b) => String(a.name || '').localeCompare(String(b.name || ''), 'ko'));
    const options = [el('option', '수급자 선택')];
    options[0].value = '';
    for (const one of members) {
      const option = el('option', `${one.name || ''} · ${one.personId || ''}`);
      option.value = String(one.id);
      options.push(option);
    }
    memberChoice.replaceChildren(...options);
    memberChoice.value = members.some((one) => String(one.id) === chosen) ? chosen : '';
  }

  // ---- header ------------------------------------------------------------------------

  /** The header of the open log (or of the chosen day), as computed now. */
  function header() {
    const who = careCurrentMember();
    const day = careReport ? String(careReport.day || '') : dayField.value;
    if (!who) return core().header(null, day, []);
    const scopes = dateValid(day) ? CareMembers.monthScopes(who, day.slice(0, 7)) : [];
    const computed = core().header(who, day, scopes);
    if (!computed.worker && dateValid(day)) {
      // Without a schedule or an assignment, who tagged in that day is who served.
      const key = String(who.id);
      const names = rows.filter((row) => row && row.date === day && CareMembers.keyFor(row, centerMembers) === key).map((row) => String(row.worker || '').trim());
      computed.worker = [...new Set(names.filter(Boolean))].join(', ');
    }
    return computed;
  }

  function refreshHeader() {
    const h = header();
    identity.value = [h.personId, h.careGrade].filter(Boolean).join(' / ');
    worker.value = h.worker;
    manager.value = h.managerName;
    const counseling = careTab !== 'needs';
    identityWrap.hidden = counseling;
    workerWrap.hidden = counseling;
    managerWrap.hidden = counseling;
    consultWrap.hidden = !counseling;
    consultDate.disabled = !careCurrentMember();
    consultDate.value = shownConsultDate();
  }

  /** What the 상담일 field shows: the consultation date, else today in the current month, else the log's day. */
  function shownConsultDate() {
    const month = monthField.value;
    if (careReport && careReport.consultationDate) return careReport.consultationDate;
    if (month && month === today().slice(0, 7)) return today();
    if (careReport && careReport.day) return careReport.day;
    return month ? `${month}-01` : '';
  }

  // ---- opening -----------------------------------------------------------------------

  function dropLog() {
    careReport = null;
    careDirty = false;
    careLocked = false;
    resetSaveButtons();
  }

  // The needs in force come from the needs assessments when their module is on the page.
  function needsInForce(who, day) {
    return CARE_FORM_HOOKS.needsInForce ? CARE_FORM_HOOKS.needsInForce(who, day) : null;
  }

  /**
   * Opens the chosen month's log: the one saved last, else a new one with the needs of the
   * month before (or of the needs assessment in force) copied in.
   * @param {{asked?: boolean}} [options] asked: the discard question was answered already
   * @returns {Promise<boolean>} whether a log is open now
   */
  async function openMonth({ asked = false } = {}) {
    const who = careCurrentMember();
    const month = monthField.value;
    if (!who || !dateValid(`${month}-01`)) {
      setStatus(MSG.pickFirst, true);
      return false;
    }
    if (!asked && careFormHasUnsavedChanges() && !(await careConfirm(MSG.reopenDiscard))) return false;
    const opened = core().openMonth(careReports, String(who.id), month, { id: CareMembers.newId(), now: now() });
    let report = opened.report;
    let documentFrom = '';
    const documentFor = careTab === 'needs' || !opened.saved ? needsInForce(who, report.day) : null;
    if (documentFor) {
      report = core().withNeedsDocument(report, documentFor);
      documentFrom = String(documentFor.effectiveFrom || '');
    }
    careReport = report;
    careDirty = false;
    careLocked = opened.saved || Boolean(opened.previousMonth) || Boolean(documentFor);
    resetSaveButtons();
    dayField.value = report.day;
    let line = report.status === 'final' ? MSG.finalSaved : opened.saved ? MSG.saved : MSG.fresh;
    if (documentFor) line = `${documentFrom}부터 적용되는 욕구사정입니다. 새 한글 자료를 등록하기 전까지 계속 유지됩니다.`;
    else if (opened.previousMonth) line = `${opened.previousMonth} 욕구조사를 자동으로 불러왔습니다. 이번 달 저장 전 [수정]을 눌러 확인해 주세요.`;
    setStatus(line);
    shownClean();
    careRender();
    return true;
  }

  async function memberChanged() {
    if (careFormHasUnsavedChanges() && !(await careConfirm(MSG.memberDiscard))) {
      memberChoice.value = String(careReport.memberId);
      dayField.value = careReport.day;
      monthField.value = core().monthOf(careReport);
      return;
    }
    dropLog();
    shownClean();
    setStatus(MSG.openMonthPrompt);
    careRender();
    if (careCurrentMember() && dateValid(`${monthField.value}-01`)) await openMonth({ asked: true });
  }

  /**
   * Moves the form to another month (the consultation date and the transcript do): asks
   * before dropping unsaved changes, then opens that month's log when a recipient is chosen.
   * @param {string} month
   * @returns {Promise<boolean>} whether that month's log is open now
   */
  async function switchMonth(month) {
    if (careFormHasUnsavedChanges() && !(await careConfirm(MSG.monthDiscard))) return false;
    dropLog();
    shownClean();
    monthField.value = month;
    dayField.value = `${month}-01`;
    if (!careCurrentMember()) {
      careRender();
      return false;
    }
    return openMonth({ asked: true });
  }

  // ---- saving ------------------------------------------------------------------------

  async function saveLog(final) {
    if (careSaveBusy) return false;
    if (careLocked) {
      setStatus(MSG.readOnly, true);
      return false;
    }
    if (!careReport) {
      setStatus(MSG.noLog, true);
      return false;
    }
    if (final && !(await careConfirm(MSG.askFinal))) return false;
    careSaveBusy = true;
    careApplyLock();
    try {
      const version = core().savedVersion(careReport, { final, id: CareMembers.newId(), now: now(), header: header() });
      const reports = core().withReport(careReports, version);
      const members = centerMembers.map((one) => (one && String(one.id) === String(version.memberId) ? CareMembers.touch(one, today()) : one));
      const result = await CareCenter.commit({ members, reports });
      if (!result.ok) {
        // The owner's reason, without what the lead says already; else what to do now.
        const line = CareCenter.failureText(MSG.saveFailed, result.message);
        setStatus(line === MSG.saveFailed ? `${MSG.saveFailed} ${MSG.saveRetry}` : line, true);
        return false;
      }
      careReport = copy(version);
      careDirty = false;
      careLocked = true;
      monthField.value = version.month;
      dayField.value = version.day;
      saveButton.textContent = final ? LABEL.save : LABEL.done;
      finalButton.textContent = final ? LABEL.done : LABEL.final;
      setStatus(final ? MSG.savedFinal : `저장완료 · ${version.day} · 욕구조사를 포함한 일지를 저장했습니다.`);
      shownClean();
      careRender();
      return true;
    } finally {
      careSaveBusy = false;
      careApplyLock();
    }
  }

  // ---- history and copy --------------------------------------------------------------

  function openHistory() {
    const who = careCurrentMember();
    if (!who) {
      setStatus(MSG.pickMember, true);
      return;
    }
    historyTitle.textContent = `${who.name || ''} · 저장한 상담일지`;
    const logs = core().logsOf(careReports, String(who.id));
    const items = logs.map((log) => {
      const item = button(`${core().monthOf(log)} · ${log.status === 'final' ? '확정본' : '작성 중'}`, '', 'care-history-item');
      item.dataset.reportId = String(log.id);
      item.addEventListener('click', () => openVersion(log));
      return item;
    });
    historyList.replaceChildren(...(items.length ? items : [el('p', '저장한 일지가 없습니다.', 'empty-note')]));
    openModal(historyDialog);
  }

  async function openVersion(log) {
    if (careFormHasUnsavedChanges() && !(await careConfirm(MSG.historyDiscard))) return;
    careReport = copy(log);
    careDirty = false;
    careLocked = true;
    resetSaveButtons();
    dayField.value = String(log.day || '');
    monthField.value = core().monthOf(log);
    historyDialog.close();
    setStatus(log.status === 'final' ? MSG.finalSaved : MSG.saved);
    shownClean();
    careRender();
  }

  async function copyText() {
    if (!careReport) {
      setStatus(MSG.noLog, true);
      return;
    }
    try {
      await navigator.clipboard.writeText(core().text(careReport, header()));
      setStatus(MSG.copied);
    } catch (_) {
      setStatus(MSG.copyRefused, true);
    }
  }


  function render() {
    refreshHeader();
    tabButtons.forEach((tab) => {
      const on = tab.dataset.tab === careTab;
      tab.classList.toggle('is-active', on);
      tab.setAttribute('aria-selected', on ? 'true' : 'false');
    });
    if (!careReport) {
      body.replaceChildren(el('p', careCurrentMember() ? MSG.openMonthPrompt : MSG.openPrompt, 'empty-note'));
    } else {
      const fields = careReport.fields && typeof careReport.fields === 'object' ? careReport.fields : core().blank();
      body.replaceChildren(CareFormTabs.draw(careTab, fields, { edit, report: () => careReport }));
    }
    careApplyLock();
  }

  function applyLock() {
    const locked = Boolean(careReport) && careLocked;
    body.classList.toggle('is-locked', locked);
    body.querySelectorAll('input, select, textarea, button').forEach((control) => {
      control.disabled = locked;
    });
    if (locked) body.querySelectorAll('details[open]').forEach((node) => { node.open = false; });
    editButton.hidden = !locked;
    lockLine.textContent = careReport ? (careLocked ? MSG.locked : MSG.unlocked) : '';
    const noSave = !careReport || careLocked || careSaveBusy;
    saveButton.disabled = noSave;
    finalButton.disabled = noSave;
  }

  function changed() {
    careDirty = true;
    resetSaveButtons();
    setStatus(MSG.unsaved);
  }

  function unlock() {
    if (!careReport) return;
    careLocked = false;
    setStatus(MSG.editMode);
    // The services tab's rows are drawn anew so their plan texts and controls match the unlocked state.
    if (careTab === 'services') careRender();
    else careApplyLock();
  }

  /** Shows a tab (and the header fields that go with it). */
  function selectTab(tab) {
    careTab = TABS.some(([id]) => id === tab) ? tab : 'changes';
    screen.dataset.tab = careTab;
    careRender();
  }

  /**
   * Opens the screen on a tab; with `memberId`, chooses that recipient and opens the month.
   * @param {'needs'|'changes'|'services'|'plan'} [tab]
   * @param {string} [memberId]
   * @returns {Promise<boolean>} false when the user kept the screen as it was
   */
  async function open(tab = 'changes', memberId = '') {
    if (careFormHasUnsavedChanges() && !(await careConfirm(MSG.screenReopen))) return false;
    title.textContent = tab === 'needs' ? TITLES.needs : TITLES.counsel;
    showCenterScreen('careFormModule');
    fillMembers();
    if (!monthField.value) monthField.value = today().slice(0, 7);
    if (!dayField.value) dayField.value = `${monthField.value}-01`;
    selectTab(tab);
    // The body asks for a recipient and a month; the status lines stay quiet meanwhile.
    if (!careReport) setStatus('');
    if (memberId && [...memberChoice.options].some((option) => option.value === String(memberId))) {
      if (!careReport || String(careReport.memberId) !== String(memberId)) {
        memberChoice.value = String(memberId);
        await memberChanged();
      }
    }
    return true;
  }

  async function leaveTo(question, go) {
    if (careFormHasUnsavedChanges() && !(await careConfirm(question))) return;
    go();
  }

  // ---- wiring ------------------------------------------------------------------------
  memberChoice.addEventListener('change', () => { memberChanged(); });
  tabButtons.forEach((tab) => tab.addEventListener('click', () => selectTab(tab.dataset.tab)));
  openButton.addEventListener('click', () => { openMonth(); });
  historyButton.addEventListener('click', openHistory);
  historyClose.addEventListener('click', () => historyDialog.close());
  editButton.addEventListener('click', unlock);
  saveButton.addEventListener('click', () => { careSave(false); });
  finalButton.addEventListener('click', () => { careSave(true); });
  copyButton.addEventListener('click', () => { copyText(); });
  back.addEventListener('click', () => leaveTo(MSG.leave, () => showRecipientCareHome()));
  toMembers.addEventListener('click', () => leaveTo(MSG.toMembers, () => showMaster()));
  window.addEventListener('beforeunload', (event) => {
    if (!careFormHasUnsavedChanges()) return;
    event.preventDefault();
    event.returnValue = '';
  });

  return {
    MSG, screen, panel, banner, body, consultDate, monthField, dayField, memberChoice,
    setStatus, header, refreshHeader, shownConsultDate, fillMembers, openMonth, switchMonth, saveLog,
    render, applyLock, changed, selectTab, open, dropLog, shownClean,
  };
})();

/**
 * Saves the open log as a draft or, after asking, as a final log.
 * @param {boolean} final
 * @returns {Promise<boolean>} true when stored
 */
function careSave(final) {
  return CareFormScreen.saveLog(Boolean(final));
}

/**
 * Puts `report` in place of the open log, for the panels that edit it beside the tabs (the
 * transcript, the services from the plan). A changed log is a new object.
 * @param {object} report
 * @param {{unlock?: boolean, changed?: boolean}} [how] `unlock`: a user's edit opens a
 *   read-only log for editing; `changed`: the log now differs from what is stored
 */
function careReplaceReport(report, { unlock = false, changed = false } = {}) {
  careReport = report;
  if (unlock) {
    careLocked = false;
    careApplyLock();
  }
  if (changed) careChanged();
}

/** Draws the header and the body of the visible tab for the open log. */
// Wrapped by counsel-transcript.js (the transcript panel) and care-plan-services.js (the
// services from the plan in force).
function careRender() {
  CareFormScreen.render();
}

/** Applies the read-only lock of the open log to the tab body and the save buttons. */
function careApplyLock() {
  CareFormScreen.applyLock();
}

/** Marks the open log as changed and not yet stored. */
function careChanged() {
  CareFormScreen.changed();
}

/** The recipient chosen in the header, or null. */
function careCurrentMember() {
  const id = document.getElementById('careMember').value;
  return id ? centerMembers.find((one) => one && String(one.id) === id) || null : null;
}

/** True while the open log has changes that are not stored. */
function careFormHasUnsavedChanges() {
  return Boolean(careReport) && careDirty;
}

/** Drops the open log with its unsaved changes (the user chose to leave without saving). */
function discardCareFormChanges() {
  CareFormScreen.dropLog();
  CareFormScreen.shownClean();
  CareFormScreen.render();
}
CARE_HOME_HOOKS.careFormUnsaved = () => careFormHasUnsavedChanges();
CARE_HOME_HOOKS.discardCareForm = () => discardCareFormChanges();

/** Shows a tab of the care form. */
function selectCareFormTab(tab) {
  CareFormScreen.selectTab(tab);
}

/**
 * Opens the care form screen on `tab`, with `memberId` chosen when given.
 * @returns {Promise<boolean>}
 */
function openCareForm(tab, memberId) {
  return CareFormScreen.open(tab, memberId);
}

// Read-only to other modules: the folder watch and the home button ask it.
Object.defineProperty(window, 'careUnsaved', { configurable: true, get: () => careFormHasUnsavedChanges() });

// The header follows the recipient's records when they are saved elsewhere.
const renderMemberViewsBeforeCareForm = renderMemberViews;
renderMemberViews = function () {
  renderMemberViewsBeforeCareForm();
  if (!document.getElementById('careFormModule').hidden) {
    CareFormScreen.fillMembers();
    CareFormScreen.refreshHeader();
  }
};

// `?module=counsel` opens the counseling log once the page is ready.
if (new URLSearchParams(window.location.search).get('module') === 'counsel') {
  const openWhenReady = () => {
    if (document.documentElement.dataset.boot !== 'ready') return false;
    openCareForm('changes');
    return true;
  };
  if (!openWhenReady()) {
    const watch = new MutationObserver(() => { if (openWhenReady()) watch.disconnect(); });
    watch.observe(document.documentElement, { attributes: true, attributeFilter: ['data-boot'] });
  }
}
