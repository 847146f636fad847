'use strict';
// The monthly plan import of the RFID screen ("월간 일정계획"): the national system's
// schedule-plan workbook read in the browser, previewed with its counts and warnings, and
// applied to the recipients' months together with the care workers' numbers in the
// employee directory, in one commit. Reading never changes anything; the apply step
// composes again against the members as they are then, so work done meanwhile is kept.
//
// Uses: CareCenter and center-state.js: centerMembers, rows, employeeDirectory, centerSaving,
//   showAttendanceMessage (the live copy and its commit); CareMonthly (reading and applying plans),
//   CareEmployees, CareWorkbook, CareClock; app.js: el, openModal, showAttendanceDate; members.js:
//   memberToday, CARE_MEMBER_VIEW_STEPS (the stored plans with the recipient views);
//   import-history.js: CARE_IMPORT_HISTORY_HOOKS (offers its preview to the history).

/** Reads a schedule-plan workbook and, when it can be applied, opens its preview. */
function previewMonthlyPlan(file) {
  return MonthlyPlanScreen.preview(file);
}
CARE_IMPORT_HISTORY_HOOKS.monthlyPlan = (file) => previewMonthlyPlan(file);

/** Redraws the list of stored monthly plans. */
function renderMonthlyPlanSaved() {
  MonthlyPlanScreen.renderSaved();
}
CARE_MEMBER_VIEW_STEPS.monthlyPlan = () => renderMonthlyPlanSaved();

const MonthlyPlanScreen = (() => {
  const MSG_READING = '일정계획을 읽는 중입니다…';
  const MSG_FAILED = '저장하지 못했습니다. 기존 일정과 직원정보는 유지했습니다.';
  const MSG_CANCELLED = '취소했습니다. 기존 일정은 유지됩니다.';
  const MSG_NONE_SAVED = '아직 저장된 월간 일정이 없습니다.';
  const MSG_CALENDAR_SAVED = '저장완료 · 월간 일정계획을 RFID 계약시간에 적용했습니다.';
  const msgFailedReading = (message) => `가져오지 못했습니다: ${message}`;
  const msgSaved = (month) => `저장완료 · ${month} 월간 일정을 적용하고 직원번호를 저장했습니다.`;
  const WARNINGS = [
    ['newMembers', (n) => `신규 ${n}명은 인정번호로 등록합니다. 기본 계약기간은 추정하지 않습니다.`],
    ['missingPeriod', (n) => `계약기간 미설정 ${n}개 수급자·월: 수급자 정보에서 확인하세요.`],
    ['outsidePeriod', (n) => `기본 계약기간 밖 ${n}건은 원본을 보관하되 RFID 적용에서 제외합니다.`],
    ['archived', (n) => `보관된 수급자 ${n}개 수급자·월 제외`],
    ['replaced', (n) => `기존 월간 일정 교체 ${n}개 수급자·월`],
    ['unchanged', (n) => `동일 원본 ${n}개 수급자·월은 기존 수정까지 유지합니다.`],
  ];

  const byId = (id) => document.getElementById(id);
  const fileField = byId('monthlyPlanFile');
  const dropZone = byId('monthlyPlanDrop');
  const status = byId('monthlyPlanStatus');
  const savedList = byId('monthlyPlanSaved');
  const dialog = byId('monthlyPlanDialog');
  const summaryLine = byId('monthlyPlanSummary');
  const warningList = byId('monthlyPlanWarnings');
  const previewTable = byId('monthlyPlanPreview');
  const alertLine = byId('monthlyPlanAlert');
  const applyButton = byId('monthlyPlanApply');

  // The workbook being previewed: its name and what was read from it.
  let pending = null;
  let busy = false;

  const setStatus = (value) => { status.textContent = value; };
  const source = (fileName) => ({ fileName, at: CareClock.now(), today: memberToday() });

  function renderSaved() {
    const months = CareMonthly.savedMonths(centerMembers);
    if (!months.length) {
      savedList.replaceChildren(el('li', MSG_NONE_SAVED, 'empty-note'));
      return;
    }
    savedList.replaceChildren(...months.map(({ month, people, visits }) => el('li', `${month} · ${people}명 · ${visits}건`)));
  }

  function drawPreview(parsed, stats) {
    const figures = CareMonthly.summary(parsed);
    summaryLine.textContent = `${figures.months.join(', ')} · ${figures.recipients}명 · ${figures.visits}방문 · 중복 제외 ${figures.duplicates}건 · 요양방문 외 종사자 일정 ${figures.staff}건 분리`;
    warningList.replaceChildren(...WARNINGS.filter(([field]) => stats[field] > 0).map(([field, line]) => el('li', line(stats[field]))));
    warningList.hidden = !warningList.children.length;
    const table = el('table', '', 'data-table');
    const head = document.createElement('tr');
    for (const title of ['월', '수급자', '방문', '요양보호사']) head.append(el('th', title));
    table.createTHead().append(head);
    const body = table.createTBody();
    for (const row of figures.rows) {
      const line = document.createElement('tr');
      line.append(el('td', row.month), el('td', `${row.person} (${row.personId})`), el('td', `${row.visits}건`), el('td', row.workers.join(', ')));
      body.append(line);
    }
    previewTable.replaceChildren(table);
    alertLine.textContent = '';
  }

  async function preview(file) {
    if (!file || busy) return;
    const problem = CareMonthly.fileProblem(file.name, file.size);
    if (problem) {
      setStatus(problem);
      return;
    }
    busy = true;
    setStatus(MSG_READING);
    try {
      const { X, workbook } = await CareWorkbook.open(file);
      const parsed = CareMonthly.parseWorkbook(X, workbook);
      if (parsed.errors.length) {
        setStatus(CareMonthly.errorLines(parsed.errors).join('\n'));
        return;
      }
      // A workbook that cannot be composed (a number with another recipient's name) is never offered.
      const { stats } = CareMonthly.compose(centerMembers, parsed, source(file.name));
      pending = { fileName: file.name, parsed };
      drawPreview(parsed, stats);
      setStatus('');
      openModal(dialog);
    } catch (error) {
      setStatus(msgFailedReading(error.message));
    } finally {
      busy = false;
    }
  }

  async function apply() {
    if (!pending || busy || centerSaving) return;
    const { fileName, parsed } = pending;
    let composed;
    try {
      composed = CareMonthly.compose(centerMembers, parsed, source(fileName));
    } catch (error) {
      alertLine.textContent = error.message;
      return;
    }
    const today = memberToday();
    // Staff schedules name no visit, but their people belong in the directory all the same.
    const staffRows = parsed.staffRecords.map((record) => ({ ...record, source: 'excel' }));
    busy = true;
    applyButton.disabled = true;
    let saved = false;
    try {
      const employees = CareEmployees.sync(employeeDirectory, composed.members, [...rows, ...staffRows], today);
      const result = await CareCenter.commit({ members: composed.members, employees });
      saved = result.ok;
      if (!saved) alertLine.textContent = result.message;
    } catch (error) {
      alertLine.textContent = error.message;
    } finally {
      busy = false;
      applyButton.disabled = false;
    }
    if (!saved) {
      if (!alertLine.textContent) alertLine.textContent = MSG_FAILED;
      setStatus(MSG_FAILED);
      return;
    }
    pending = null;
    dialog.close();
    const month = parsed.months[parsed.months.length - 1];
    showAttendanceDate(month === today.slice(0, 7) ? today : `${month}-01`);
    renderSaved();
    setStatus(msgSaved(month));
    showAttendanceMessage(MSG_CALENDAR_SAVED);
  }

  function cancel() {
    if (busy) return;
    pending = null;
    dialog.close();
    setStatus(MSG_CANCELLED);
  }

  function choose() {
    const file = fileField.files && fileField.files[0];
    // Cleared at once: the same file chosen again after a fix must fire again.
    fileField.value = '';
    return preview(file);
  }

  fileField.addEventListener('change', choose);
  dropZone.addEventListener('dragover', (event) => {
    event.preventDefault();
    dropZone.classList.add('is-dragging');
  });
  dropZone.addEventListener('dragleave', () => dropZone.classList.remove('is-dragging'));
  dropZone.addEventListener('drop', (event) => {
    event.preventDefault();
    dropZone.classList.remove('is-dragging');
    const files = event.dataTransfer && event.dataTransfer.files;
    preview(files && files[0]);
  });
  applyButton.addEventListener('click', apply);
  byId('monthlyPlanCancel').addEventListener('click', cancel);
  dialog.addEventListener('cancel', (event) => {
    event.preventDefault();
    cancel();
  });
  renderSaved();

  return { preview, renderSaved };
})();
