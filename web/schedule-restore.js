'use strict';
// The schedule restoration (시간표 복원) of the contract editor: a range of days of the open
// recipient gets back the timetable and care workers it had before the change in force on
// its first day; after the range the current timetable holds again. The change to undo and
// the preview come from CareScheduleRestore; this file draws the dialog, asks, and commits.
// Its button joins the editor's change options, which are shown only when a visit is changed.
//
// Uses: center-state.js: centerMembers, centerSaving, persistCenter, showAttendanceMessage (the
//   live copy and its commit); CareScheduleRestore (the change to undo and its preview),
//   CareMembers; app.js: el, openModal, careSeoulTimestamp, showAttendanceDate; members.js:
//   memberToday, careConfirm; contract.js: contractEditorDraft, showContractError,
//   closeContractEditor (the open editor).

const ScheduleRestoreDialog = (() => {
  const MSG_NOTE = '복원 시작일에 적용된 변경 전 시간표·요양요원으로 지정 기간만 복원합니다. 종료일 다음 날부터 현재 시간표가 유지됩니다.';
  const MSG_ASK = '지정 기간의 시간표를 복원할까요?';
  const MSG_SAVED = '저장완료 · 지정 기간의 이전 시간표·요양요원을 복원했습니다.';
  const MSG_SAVE_FAILED = '저장하지 못했습니다. 기존 시간표는 유지됩니다.';

  let session = null;      // {memberId} of the recipient the open dialog restores
  let saving = false;

  function dateField(id, label) {
    const wrap = el('label', '', 'field');
    const input = document.createElement('input');
    input.type = 'date';
    input.id = id;
    input.required = true;
    wrap.append(el('span', label), input);
    return { wrap, input };
  }

  const dialog = el('dialog', '', 'dialog-confirm schedule-restore-dialog');
  dialog.id = 'scheduleRestoreDialog';
  dialog.setAttribute('aria-labelledby', 'scheduleRestoreTitle');
  const title = el('h2', '시간표 복원');
  title.id = 'scheduleRestoreTitle';
  const fields = el('div', '', 'toolbar schedule-restore-fields');
  const from = dateField('scheduleRestoreStart', '복원 시작일');
  const to = dateField('scheduleRestoreEnd', '복원 종료일');
  fields.append(from.wrap, to.wrap);
  const preview = el('p', '', 'dialog-summary schedule-restore-preview');
  preview.id = 'scheduleRestorePreview';
  preview.setAttribute('aria-live', 'polite');
  const error = el('p', '', 'status-line is-alert');
  error.id = 'scheduleRestoreError';
  error.setAttribute('role', 'alert');
  const actions = el('div', '', 'dialog-actions');
  const cancel = el('button', '취소', 'button-quiet');
  cancel.type = 'button';
  cancel.id = 'scheduleRestoreCancel';
  cancel.dataset.backCancel = '';
  const confirm = el('button', '지정 기간 복원', 'button-primary');
  confirm.type = 'button';
  confirm.id = 'scheduleRestoreConfirm';
  actions.append(cancel, confirm);
  dialog.append(title, el('p', MSG_NOTE, 'dialog-note'), fields, preview, error, actions);
  document.body.append(dialog);

  // The editor's change options are drawn once, so the button stays across its renders.
  const opener = el('button', '시간표 복원', 'button-small');
  opener.type = 'button';
  opener.id = 'contractRestore';
  const options = document.getElementById('contractModes');
  if (options) options.append(opener);

  const memberNow = () => (session ? centerMembers.find((member) => member && member.id === session.memberId) || null : null);

  // The open editor's member as it stands in the live copy now.
  function editorMember(draft) {
    const own = draft.editorMember && draft.editorMember.id;
    const found = own ? centerMembers.find((member) => member && member.id === own) : null;
    return found || (draft.record ? CareMembers.memberFinder(centerMembers)(draft.record) : null);
  }

  /** The restoration of the chosen range for the member as stored now: {prepared} or {error}. */
  function attempt() {
    const member = memberNow();
    try {
      const prepared = CareScheduleRestore.prepare(member, from.input.value, to.input.value, { today: memberToday(), at: careSeoulTimestamp() });
      return { prepared };
    } catch (failure) {
      return { error: failure.message };
    }
  }

  function showPreview() {
    const { prepared, error: problem } = attempt();
    preview.textContent = prepared ? prepared.text : '';
    error.textContent = problem || '';
    return prepared || null;
  }

  /** Opens the dialog for the contract editor's open visit; without history the editor says so. */
  function open() {
    const draft = contractEditorDraft();
    if (!draft || dialog.open || saving) return false;
    const member = editorMember(draft);
    if (!CareScheduleRestore.hasHistory(member)) {
      showContractError(CareScheduleRestore.MESSAGES.noHistory);
      return false;
    }
    session = { memberId: member.id };
    const day = CareMembers.dateValid(draft.record && draft.record.date) ? draft.record.date : draft.effectiveFrom;
    for (const input of [from.input, to.input]) {
      input.min = CareMembers.dateValid(member.contractStart) ? member.contractStart : '';
      input.max = CareMembers.dateValid(member.contractEnd) ? member.contractEnd : '';
      input.value = day || '';
    }
    confirm.disabled = false;
    showPreview();
    openModal(dialog);
    return true;
  }

  function close() {
    if (saving) return;
    session = null;
    if (dialog.open) dialog.close();
  }

  /** "지정 기간 복원": asks with the preview, then stores what was asked about. */
  async function restore() {
    if (!session || saving || centerSaving) return false;
    let prepared;
    // The question shows the preview; should the member change while it is open, ask again
    // with the preview of the member as it is then.
    for (;;) {
      prepared = showPreview();
      if (!prepared) return false;
      if (!(await careConfirm(MSG_ASK, prepared.text))) return false;
      if (!session) return false;
      const again = showPreview();
      if (!again) return false;
      if (again.text === prepared.text) {
        prepared = again;
        break;
      }
    }
    const current = memberNow();
    const start = from.input.value;
    saving = true;
    confirm.disabled = true;
    let ok = false;
    try {
      ok = await persistCenter(centerMembers.map((member) => (member === current ? prepared.member : member)));
    } finally {
      saving = false;
      confirm.disabled = false;
    }
    if (!ok) {
      error.textContent = MSG_SAVE_FAILED;
      return false;
    }
    close();
    closeContractEditor();
    showAttendanceDate(start);
    showAttendanceMessage(MSG_SAVED);
    return true;
  }

  opener.addEventListener('click', open);
  from.input.addEventListener('change', showPreview);
  to.input.addEventListener('change', showPreview);
  cancel.addEventListener('click', close);
  confirm.addEventListener('click', restore);
  dialog.addEventListener('cancel', (event) => {
    event.preventDefault();
    close();
  });

  return { open, close, restore };
})();
