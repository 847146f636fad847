'use strict';
// The employee list import of the directory screen: the file is checked, read through the
// app's one workbook reader, shown in a preview, and stored only by "일괄 저장". Nothing of
// the directory changes before that save succeeds; a failure puts the old list back.
//
// Uses: CareCenter and center-state.js: employeeDirectory, centerSaving (the live copy and its
//   commit); CareEmployeeImport (reading and merging), CareWorkbook (the one workbook reader),
//   CareClock; app.js: el, openModal; employees.js: renderEmployeeDirectory (the list after a save).

const EmployeeImport = (() => {
  const MAX_BYTES = 10 * 1024 * 1024;
  const FILE_NAME = /\.(xlsx|xls)$/i;
  const MSG_FILE = '10MB 이하의 xlsx 또는 xls 파일을 선택하세요.';
  const MSG_READING = '직원정보 엑셀을 읽는 중입니다.';
  const MSG_FAILED = '저장하지 못했습니다. 기존 직원정보는 유지됩니다.';

  const byId = (id) => document.getElementById(id);
  const input = byId('employeeImportFile');
  const dialog = byId('employeeImportDialog');
  const summary = byId('employeeImportSummary');
  const preview = byId('employeeImportPreview');
  const alertLine = byId('employeeImportAlert');
  const saveButton = byId('employeeImportSave');
  const status = byId('employeeStatus');

  // What the open preview shows: the file's name and its records.
  let pending = null;
  let busy = false;

  const source = (fileName) => ({ fileName, at: CareClock.now(), today: CareClock.today() });

  const counts = ({ added, updated, unchanged }) => `신규 ${added}명 · 갱신 ${updated}명 · 동일 ${unchanged}명`;

  function drawPreview(fileName, composed) {
    summary.textContent = `${fileName} · 인식 ${composed.records.length}명 · ${counts(composed)}`;
    const view = el('table', '', 'data-table');
    const head = document.createElement('tr');
    for (const title of ['성명', '생년월일', '성별', '보유자격증', '근무기간']) head.append(el('th', title));
    view.createTHead().append(head);
    const body = view.createTBody();
    for (const record of composed.records) {
      const line = document.createElement('tr');
      const period = record.workStart || record.workEnd ? `${record.workStart} ~ ${record.workEnd}` : '';
      for (const value of [record.name, record.birthDate, record.gender, record.qualification, period]) line.append(el('td', value));
      body.append(line);
    }
    preview.replaceChildren(view);
    alertLine.textContent = '';
  }

  async function choose() {
    const file = input.files && input.files[0];
    // Cleared at once: choosing the same file again after a fix must fire again.
    input.value = '';
    if (!file || busy) return;
    if (file.size > MAX_BYTES || !FILE_NAME.test(file.name)) {
      status.textContent = MSG_FILE;
      return;
    }
    busy = true;
    status.textContent = MSG_READING;
    try {
      const { X, workbook } = await CareWorkbook.open(file);
      const records = CareEmployeeImport.parse(X, workbook);
      const composed = CareEmployeeImport.compose(employeeDirectory, records, source(file.name));
      pending = { fileName: file.name, records };
      status.textContent = '';
      drawPreview(file.name, composed);
      openModal(dialog);
    } catch (error) {
      status.textContent = error.message;
    } finally {
      busy = false;
    }
  }

  async function commit() {
    if (!pending || busy || centerSaving) return;
    const before = employeeDirectory;
    let composed;
    try {
      // Composed again: the directory may have changed while the preview was open.
      composed = CareEmployeeImport.compose(before, pending.records, source(pending.fileName));
    } catch (error) {
      alertLine.textContent = error.message;
      return;
    }
    busy = true;
    saveButton.disabled = true;
    alertLine.textContent = '';
    try {
      const result = await CareCenter.commit({ employees: composed.employees });
      if (!result.ok) {
        alertLine.textContent = CareCenter.failureText(MSG_FAILED, result.message);
        return;
      }
    } finally {
      busy = false;
      saveButton.disabled = false;
    }
    pending = null;
    dialog.close();
    renderEmployeeDirectory();
    status.textContent = `직원정보 일괄 저장완료 · ${counts(composed)}`;
  }

  input.addEventListener('change', choose);
  saveButton.addEventListener('click', commit);
  byId('employeeImportCancel').addEventListener('click', () => dialog.close());
  dialog.addEventListener('cancel', (event) => { if (busy) event.preventDefault(); });
  dialog.addEventListener('close', () => { pending = null; });

  return { MESSAGES: { file: MSG_FILE, failed: MSG_FAILED } };
})();
