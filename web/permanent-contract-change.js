'use strict';
// The permanent timetable change (시간표 영구변경) of the contract editor: the candidate is
// prepared at "확인", shown with its standard terms change statement, and stored only by
// "인쇄", together with the statement, in one commit. Between the two the candidate holds
// only while the member and the editor's draft are exactly what they were.
//
// The editor hands over its open session: `beginPermanentChange(editor)` with
//   editor.draft      the editor's draft (`record`, `patterns`, `effectiveFrom`, `period`,
//                     `changeMode`, `editorMember`)
//   editor.showError  (message) → shows a refusal in the editor
//   editor.close      () → closes the editor once the change is stored
//   editor.moveTo     (date) → shows the calendar at the effective date
// Without an argument the session is the open contract editor's (`contractEditorDraft()`,
// `showContractError`, `closeContractEditor` of contract.js).
//
// Uses: center-state.js: centerMembers, rows, centerHistory, officeTasks, centerProfile,
//   centerSaving, persistCenter, showAttendanceMessage (the live copy and its commit);
//   CarePermanentChange (the candidate), CareTermsChange, CareMembers, CareMemberRecords, CareDates,
//   CareValues, careCore; contract.js: contractEditorDraft, showContractError, closeContractEditor,
//   validateContractDraft (the open editor), CARE_CONTRACT_HOOKS (offers the change to the editor);
//   misc-documents.js: TermsChangeSheet, openTermsChangeEditor (the statement's sheet);
//   terms-change-print.js: TermsChangePrint; app.js: el, openModal, careSeoulTimestamp,
//   showAttendanceDate.

const PermanentChangeDialog = (() => {
  const MSG_DATE = '계약기간 안의 적용일을 확인해 주세요.';
  const MSG_NO_MEMBER = '수급자 정보를 먼저 등록하세요.';
  const MSG_WORKER = '요양요원 변경이 포함되어 직원변경사유서가 필요합니다. 해당 양식 연결 후 확정할 수 있습니다.';
  const MSG_FILL = '변경 사유를 작성하고 인쇄할 내용을 확인하세요.';
  const MSG_CANCELLED = '영구변경을 취소했습니다. RFID·수급자 정보는 변경하지 않았습니다.';
  const MSG_SOURCE_CHANGED = '원자료가 변경되었습니다. 취소 후 변경 내용을 다시 확인하세요.';
  const MSG_REASON = '변경 사유를 입력하세요.';
  const MSG_EDITED = '변경 전·후 내용이 달라졌습니다. 취소 후 다시 확인하세요.';
  const MSG_NO_PRINT = '인쇄 문서를 만들지 못했습니다. 변경은 저장하지 않았습니다.';
  const MSG_SAVE_FAILED = '저장하지 못했습니다. 두 시간표와 서류는 변경하지 않았습니다. 다시 시도할 수 있습니다.';
  const MSG_SAVED = '영구변경 저장완료 · RFID와 수급자 정보에 적용하고 서류를 보관했습니다. 인쇄 설정은 A4·배율 100%·머리글/바닥글 해제입니다.';
  const MSG_PRINT_BLOCKED = '인쇄 창을 열지 못했습니다. 변경은 저장됐으며 [서류 다시 인쇄]를 이용하세요. ';
  const MSG_NOTE = '[인쇄]를 누르면 두 시간표와 변경사유서를 함께 저장합니다. 저장한 뒤 프린터 창에서 취소해도 변경은 되돌리지 않습니다.';
  const READ_ONLY = ['name', 'birthDate', 'personId', 'careGrade', 'validity', 'address', 'beforeBenefit', 'afterBenefit',
    'beforeTime', 'afterTime', 'beforeDays', 'afterDays'];
  const MUST_MATCH = ['name', 'personId', 'beforeTime', 'beforeDays', 'afterTime', 'afterDays'];
  const PREVIEW_DELAY_MS = 180;
  const { text, elements } = CareValues;

  const byId = (id) => document.getElementById(id);
  let pending = null;      // the prepared change from "확인" until it is stored or cancelled
  let committing = false;
  let previewTimer = 0;

  const dialog = el('dialog', '', 'dialog-wide permanent-change-dialog');
  dialog.id = 'permanentChangeDialog';
  dialog.setAttribute('aria-labelledby', 'permanentChangeTitle');
  const title = el('h2', '시간표 영구변경 · 서류 확인');
  title.id = 'permanentChangeTitle';
  const summary = el('p', '', 'dialog-summary');
  summary.id = 'permanentChangeSummary';
  const body = el('div', '', 'permanent-change-body');
  const formBox = el('div', '', 'permanent-change-form');
  formBox.id = 'permanentChangeForm';
  const preview = el('iframe', '', 'permanent-change-preview');
  preview.id = 'permanentChangePreview';
  preview.title = '인쇄 미리보기';
  body.append(formBox, preview);
  const alertLine = el('p', '', 'status-line is-alert');
  alertLine.id = 'permanentChangeAlert';
  alertLine.setAttribute('role', 'alert');
  const actions = el('div', '', 'dialog-actions');
  const cancelButton = el('button', '취소', 'button-quiet');
  cancelButton.type = 'button';
  cancelButton.id = 'permanentChangeCancel';
  cancelButton.dataset.backCancel = '';
  const printButton = el('button', '인쇄', 'button-primary');
  printButton.type = 'button';
  printButton.id = 'permanentChangePrint';
  actions.append(cancelButton, printButton);
  dialog.append(title, summary, el('p', MSG_NOTE, 'dialog-note'), body, alertLine, actions);
  document.body.append(dialog);

  // What the confirmation remembers of the draft: mode, effective date and every row (the
  // editor's own signature when its core is on the page).
  function signature(draft) {
    const editorCore = careCore('CareContract');
    if (editorCore && typeof editorCore.signature === 'function') return editorCore.signature(draft);
    return JSON.stringify([text(draft.changeMode), text(draft.effectiveFrom), elements(draft.patterns).map((pattern) => [
      Number(pattern.visit) || 0, text(pattern.worker), text(pattern.workerPhone), text(pattern.start), text(pattern.end),
      elements(pattern.dates).map(text).sort(),
    ])]);
  }

  function sessionOf(editor) {
    if (editor && editor.draft) return editor;
    const draft = contractEditorDraft();
    if (!draft) return null;
    return { draft, showError: showContractError, close: closeContractEditor, moveTo: showAttendanceDate };
  }

  function memberOf(draft) {
    const own = draft.editorMember && draft.editorMember.id;
    const found = own ? centerMembers.find((member) => member && member.id === own) : null;
    return found || (draft.record ? CareMembers.memberFinder(centerMembers)(draft.record) : null) || null;
  }

  function drawPreview() {
    clearTimeout(previewTimer);
    const doc = preview.contentDocument;
    if (!doc || !doc.body) return;
    TermsChangePrint.draw(doc, TermsChangeSheet.values());
    doc.documentElement.style.zoom = '0.55';   // the whole A4 page in the dialog's column
  }

  function schedulePreview() {
    clearTimeout(previewTimer);
    previewTimer = setTimeout(drawPreview, PREVIEW_DELAY_MS);
  }

  /**
   * Starts the permanent change of the editor's draft: checks it, prepares the candidate and
   * opens the document check. Nothing happens while another one is open or a commit runs.
   * @param {object} [editor] the editor's session (see the top of this file)
   * @returns {boolean} whether the document check opened
   */
  function begin(editor) {
    if (pending || committing || centerSaving) return false;
    const session = sessionOf(editor);
    if (!session) return false;
    const { draft } = session;
    const refuse = (message) => {
      if (typeof session.showError === 'function') session.showError(message);
      else showAttendanceMessage(message);
      return false;
    };
    const effectiveFrom = text(draft.effectiveFrom);
    const period = draft.period || {};
    if (!CareDates.dateValid(effectiveFrom) || (period.start && effectiveFrom < period.start) || (period.end && effectiveFrom > period.end)) return refuse(MSG_DATE);
    const problem = validateContractDraft(draft);
    if (problem) return refuse(problem);
    const member = memberOf(draft);
    if (!member) return refuse(MSG_NO_MEMBER);
    let prepared;
    try {
      prepared = CarePermanentChange.prepare(member, draft, careSeoulTimestamp(), CareMemberRecords.newId());
    } catch (error) {
      return refuse(error.message);
    }
    if (prepared.type !== 'time') return refuse(MSG_WORKER);
    const fields = CareTermsChange.changeFields(member, prepared.change, { institution: String(centerProfile.name || '') });
    pending = { session, prepared, fields, signature: signature(draft), kept: null };
    pending.kept = TermsChangeSheet.lend(formBox, fields, READ_ONLY, schedulePreview);
    TermsChangeSheet.say(MSG_FILL);
    summary.textContent = `${member.name || ''} · ${effectiveFrom}부터 매주 반복 · 아직 저장되지 않았습니다.`;
    alertLine.textContent = '';
    printButton.disabled = false;
    openModal(dialog);
    drawPreview();
    return true;
  }

  function finish() {
    clearTimeout(previewTimer);
    const { kept } = pending;
    pending = null;
    TermsChangeSheet.giveBack(kept);
    if (dialog.open) dialog.close();
  }

  function cancel() {
    if (!pending || committing) return;
    const { session } = pending;
    finish();
    if (typeof session.showError === 'function') session.showError(MSG_CANCELLED);
    else showAttendanceMessage(MSG_CANCELLED);
  }

  // The button beside the attendance message line that prints the stored statement again.
  function reprintButton(documentId) {
    const line = byId('message');
    if (!line) return;
    let button = byId('permanentReprint');
    if (!button) {
      button = el('button', '서류 다시 인쇄', 'button-small');
      button.type = 'button';
      button.id = 'permanentReprint';
      line.after(button);
    }
    button.hidden = false;
    button.onclick = () => openTermsChangeEditor({ documentId, print: true });
  }

  /** "인쇄": checks that nothing moved, lays the statement out and stores both in one commit. */
  async function print() {
    if (!pending || committing) return false;
    const { session, prepared, fields } = pending;
    const current = centerMembers.find((member) => member && member.id === prepared.memberId);
    if (!current || JSON.stringify(current) !== prepared.sourceFingerprint || signature(session.draft) !== pending.signature) {
      alertLine.textContent = MSG_SOURCE_CHANGED;
      return false;
    }
    const values = TermsChangeSheet.values();
    if (!values.reason.trim()) {
      alertLine.textContent = MSG_REASON;
      return false;
    }
    if (MUST_MATCH.some((name) => values[name] !== fields[name])) {
      alertLine.textContent = MSG_EDITED;
      return false;
    }
    if (!TermsChangePrint.prepare(values)) {
      alertLine.textContent = MSG_NO_PRINT;
      return false;
    }
    const documentId = CareMemberRecords.newId();
    const { change } = prepared;
    const candidate = {
      ...prepared.candidate,
      permanentScheduleChanges: prepared.candidate.permanentScheduleChanges.map((one) => (one.id === change.id ? { ...one, documentId } : one)),
    };
    const entry = {
      id: documentId, kind: TermsChangeSheet.KIND, memberId: current.id, fields: values, updatedAt: careSeoulTimestamp(),
      transactionId: change.id, effectiveFrom: change.effectiveFrom,
    };
    const office = { ...officeTasks, relatedDocuments: [...(Array.isArray(officeTasks.relatedDocuments) ? officeTasks.relatedDocuments : []), entry] };
    committing = true;
    printButton.disabled = true;
    alertLine.textContent = '';
    const ok = await persistCenter(centerMembers.map((member) => (member === current ? candidate : member)), rows, centerHistory, { officeTasks: office });
    committing = false;
    printButton.disabled = false;
    if (!ok) {
      alertLine.textContent = MSG_SAVE_FAILED;
      return false;
    }
    finish();
    if (typeof session.close === 'function') session.close();
    if (typeof session.moveTo === 'function') session.moveTo(change.effectiveFrom);
    showAttendanceMessage(MSG_SAVED);
    reprintButton(documentId);
    if (!(await TermsChangePrint.open())) showAttendanceMessage(MSG_PRINT_BLOCKED + MSG_SAVED);
    return true;
  }

  dialog.addEventListener('cancel', (event) => {
    event.preventDefault();
    cancel();
  });
  cancelButton.addEventListener('click', cancel);
  printButton.addEventListener('click', print);

  return { begin, cancel, print, signature };
})();

/**
 * The permanent change of the contract editor's timetable mode.
 * @param {object} [editor] `{draft, showError, close, moveTo}`
 */
function beginPermanentChange(editor) {
  return PermanentChangeDialog.begin(editor);
}
CARE_CONTRACT_HOOKS.permanentChange = () => beginPermanentChange();
