'use strict';
// The batch import of needs workbooks for several recipients at once: every chosen file is
// read and checked, the recipients are found by the recognition number in the file's plan
// sheet, a preview lists what each file would store, and one commit stores every usable file
// as a plan version. Nothing changes until that commit, and a failed commit changes nothing.
//
// Uses: CareCenter and center-state.js: centerMembers, centerSaving (the live copy and its
//   commit); CareProvisionWorkbook (reading the files), CareMemberRecords, CareWorkbook, CareClock;
//   app.js: el, openModal; members.js: memberToday; provision-plan.js: ProvisionPlanScreen,
//   planLeave, openProvisionPlans (the plan screen it reports to).

const ProvisionBulkImport = (() => {
  const MSG = Object.freeze({
    title: '필요내용 엑셀 일괄 불러오기',
    note: '수급자는 엑셀의 계획서정보 시트에 적힌 인정번호로 찾습니다. 같은 계획서번호·작성일·적용기간의 계획서는 그 이력을 갱신하고, 다른 계획서는 새 이력으로 추가합니다. 수급자 정보와 다른 파일은 제외합니다.',
    none: '저장할 수 있는 계획서가 없습니다.',
    failed: '일괄 저장하지 못했습니다. 기존 계획서는 유지됩니다.',
    reading: '필요내용 엑셀을 읽는 중입니다…',
    cancelled: '취소했습니다. 기존 계획서는 유지됩니다.',
  });
  const summary = (files, usable, excluded) => `선택 ${files}개 파일 · 저장 가능 ${usable}개 · 제외 ${excluded}개`;
  const done = (count) => `저장완료 · 필요내용 엑셀 ${count}개를 수급자별 이력에 저장했습니다.`;

  const label = el('label', '', 'field file-field');
  label.append(el('span', '필요내용 엑셀 일괄 불러오기'));
  const field = document.createElement('input');
  field.type = 'file';
  field.accept = '.xlsx';
  field.multiple = true;
  field.id = 'planBulkFile';
  label.append(field);
  ProvisionPlanScreen.sourceTools.append(label);

  const dialog = document.createElement('dialog');
  dialog.id = 'planBulkDialog';
  dialog.className = 'dialog-wide';
  const heading = el('h2', MSG.title);
  heading.id = 'planBulkTitle';
  dialog.setAttribute('aria-labelledby', heading.id);
  const head = el('div', '', 'dialog-head');
  head.append(heading);
  const summaryLine = el('p', '', 'dialog-summary');
  summaryLine.id = 'planBulkSummary';
  const preview = el('div', '', 'dialog-scroll');
  preview.id = 'planBulkPreview';
  const alertLine = el('p', '', 'status-line is-alert');
  alertLine.id = 'planBulkAlert';
  alertLine.setAttribute('role', 'alert');
  const actions = el('div', '', 'dialog-actions');
  const cancel = el('button', '취소', 'button-quiet');
  cancel.type = 'button';
  cancel.id = 'planBulkCancel';
  cancel.dataset.backCancel = '';
  const apply = el('button', '확인 후 일괄 저장', 'button-primary');
  apply.type = 'button';
  apply.id = 'planBulkSave';
  actions.append(cancel, apply);
  dialog.append(head, el('p', MSG.note, 'dialog-note'), summaryLine, preview, alertLine, actions);
  document.body.append(dialog);

  let entries = null;
  let busy = false;
  const say = (message) => { ProvisionPlanScreen.sourceStatus.textContent = message; };
  const compose = () => CareProvisionWorkbook.composeBatch(centerMembers, entries, {
    at: CareClock.now(), today: memberToday(), newId: () => CareMemberRecords.newId(),
  });

  async function readAll(files) {
    const read = [];
    for (const file of files) {
      const problem = CareProvisionWorkbook.fileProblem(file.name, file.size);
      if (problem) {
        read.push({ fileName: file.name, error: problem });
        continue;
      }
      try {
        const { X, workbook } = await CareWorkbook.open(file);
        read.push({ fileName: file.name, read: CareProvisionWorkbook.readPlan(X, workbook) });
      } catch (error) {
        read.push({ fileName: file.name, error: error.message });
      }
    }
    return read;
  }

  function showPreview(result) {
    const usable = result.outcomes.filter((outcome) => outcome.ok).length;
    summaryLine.textContent = summary(result.outcomes.length, usable, result.outcomes.length - usable);
    const table = el('table', '', 'data-table');
    const headRow = document.createElement('tr');
    ['파일', '수급자 / 인정번호', '계획서 번호', '작성일', '적용기간', '결과'].forEach((title) => headRow.append(el('th', title)));
    const thead = document.createElement('thead');
    thead.append(headRow);
    const body = document.createElement('tbody');
    for (const outcome of result.outcomes) {
      const line = document.createElement('tr');
      const who = outcome.name || outcome.personId ? `${outcome.name} / ${outcome.personId}` : '';
      [outcome.fileName, who, outcome.number, outcome.writtenDate, outcome.period, outcome.text].forEach((value) => line.append(el('td', value)));
      if (!outcome.ok) line.className = 'is-excluded';
      body.append(line);
    }
    table.append(thead, body);
    preview.replaceChildren(table);
    apply.disabled = !usable;
  }

  async function choose() {
    const files = [...field.files];
    field.value = '';
    if (!files.length || busy || centerSaving) return;
    if (!planLeave()) return;
    busy = true;
    say(MSG.reading);
    try {
      entries = await readAll(files);
      alertLine.textContent = '';
      showPreview(compose());
      say('');
      if (!dialog.open) openModal(dialog);
    } catch (error) {
      say(`${CareProvisionWorkbook.MESSAGES.failedPrefix}${error.message}`);
    } finally {
      busy = false;
    }
  }

  async function store() {
    if (busy || !entries) return;
    busy = true;
    apply.disabled = true;
    try {
      // Composed again: the recipients may have changed while the preview was open.
      const result = compose();
      if (!result.stored) {
        showPreview(result);
        alertLine.textContent = MSG.none;
        return;
      }
      const stored = await CareCenter.commit({ members: result.members });
      if (!stored.ok) {
        alertLine.textContent = CareCenter.failureText(MSG.failed, stored.message);
        apply.disabled = false;
        return;
      }
      entries = null;
      dialog.close();
      openProvisionPlans();
      say(done(result.stored));
    } catch (error) {
      alertLine.textContent = `${CareProvisionWorkbook.MESSAGES.failedPrefix}${error.message}`;
      apply.disabled = false;
    } finally {
      busy = false;
    }
  }

  field.addEventListener('change', choose);
  apply.addEventListener('click', store);
  cancel.addEventListener('click', () => {
    if (busy) return;
    entries = null;
    dialog.close();
    say(MSG.cancelled);
  });
  return { choose, store, MESSAGES: MSG };
})();
