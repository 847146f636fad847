'use strict';
// The hand records of visits reviewed as "태그누락(수기)": between that choice and the
// review's own save, the office confirms the actual times and a note per visit, prints the
// service record and the delivery confirmation from the preview, and only then saves. The
// hand records go to the review's save through `window.pendingManualCare`, which exists only
// while that save runs. The dialog keeps its items until that save has succeeded, so a failed
// save never costs the typed times or the print.
//
// The review dialog calls `openManualCareRecords(reviewTargets())` instead of saving and
// offers `submitReview()` (Promise<boolean>), which reads `window.pendingManualCare`.
//
// Uses: center-state.js: centerMembers, centerProfile, centerSaving, lastSaveFailure;
//   CareManualCare (the records and their print), CareClock; app.js: el, openModal,
//   CARE_ATTENDANCE_HOOKS (offers the dialog to the review); attendance-review.js: submitReview (the
//   review's own save).

const ManualCareRecords = (() => {
  const MSG_EXPLAIN = '검토 내용을 저장하기 전에 실제 서비스 시간을 확인하고 수기 서류(제공기록지·제공 확인서)를 인쇄합니다. 수령자 서명과 실제 발부일은 비워 두었다가 현장에서 기입합니다.';
  const MSG_FAMILY = '가족요양으로 확인했습니다. 제공기록지와 보호자 제공 확인서는 인쇄하지 않습니다.';
  const MSG_FIELDS_NOTE = '시작·종료시간은 등록된 일정으로 채웠습니다. RFID 기록이 없으므로 실제 시간을 꼭 확인하세요. 서비스 체크와 서명은 인쇄한 뒤 종이에 기입합니다.';
  const MSG_ALL_FAMILY = '가족요양 건입니다. 인쇄할 서류가 없으므로 확인내용을 저장할 수 있습니다.';
  const MSG_START = '실제 제공시간을 확인한 뒤 서류를 인쇄하세요.';
  const MSG_EDITED = '시간과 특이사항을 확인한 뒤 인쇄하세요. 서명과 발부일은 현장에서 기입합니다.';
  const MSG_PRINTED = '인쇄 창을 열었습니다. 제공기록지와 제공 확인서를 확인한 뒤 저장하세요.';
  const MSG_PRINT_FAILED = '인쇄 창을 열지 못했습니다: ';
  const MSG_NO_PREVIEW = '미리보기를 만들지 못했습니다.';
  const MSG_SAVE_FAILED = '확인 내용을 저장하지 못했습니다. 입력한 시간·특이사항과 인쇄 확인은 그대로 두었습니다.';
  const LABEL_SAVE_PRINTED = '인쇄 후 확인내용 저장';
  const LABEL_SAVE_FAMILY = '확인내용 저장';
  const PREVIEW_DELAY_MS = 180;

  let items = null;          // the work items from submitting the review until its save or going back
  let printed = false;
  let saving = false;
  let previewReady = false;
  let previewStale = false;  // a change waits for its preview: an earlier document's load must not enable printing
  let previewTimer = 0;

  const dialog = el('dialog', '', 'dialog-wide manual-care-dialog');
  dialog.id = 'manualCareDialog';
  dialog.setAttribute('aria-labelledby', 'manualCareTitle');
  const title = el('h2', '태그누락(수기) · 서류 인쇄');
  title.id = 'manualCareTitle';
  const itemList = el('div', '', 'manual-care-items');
  itemList.id = 'manualCareItems';
  const statusLine = el('p', '', 'status-line');
  statusLine.id = 'manualCareStatus';
  statusLine.setAttribute('role', 'status');
  const preview = el('iframe', '', 'manual-care-preview');
  preview.id = 'manualCarePreview';
  preview.title = '인쇄 미리보기';
  // Nothing in the document may run: the values are escaped, and the frame could not run them anyway.
  preview.setAttribute('sandbox', 'allow-same-origin allow-modals');
  const actions = el('div', '', 'dialog-actions');
  const backButton = el('button', '수정으로 돌아가기', 'button-quiet');
  backButton.type = 'button';
  backButton.id = 'manualCareBack';
  backButton.dataset.backCancel = '';
  const printButton = el('button', '서류 인쇄');
  printButton.type = 'button';
  printButton.id = 'manualCarePrint';
  const saveButton = el('button', LABEL_SAVE_PRINTED, 'button-primary');
  saveButton.type = 'button';
  saveButton.id = 'manualCareSave';
  actions.append(backButton, printButton, saveButton);
  dialog.append(title, el('p', MSG_EXPLAIN, 'dialog-note'), itemList, statusLine, preview, actions);
  document.body.append(dialog);

  const allFamily = () => Boolean(items) && items.every((item) => item.family);

  function refreshButtons() {
    const family = allFamily();
    printButton.hidden = family;
    printButton.disabled = saving || !previewReady;
    saveButton.textContent = family ? LABEL_SAVE_FAMILY : LABEL_SAVE_PRINTED;
    saveButton.disabled = saving || !(family || printed);
  }

  function drawPreview() {
    clearTimeout(previewTimer);
    if (!items) return;
    previewReady = false;
    previewStale = false;
    refreshButtons();
    preview.srcdoc = CareManualCare.printDocument(items, { centerName: String(centerProfile.name || '') });
  }

  function schedulePreview() {
    clearTimeout(previewTimer);
    previewReady = false;
    previewStale = true;
    refreshButtons();
    previewTimer = setTimeout(drawPreview, PREVIEW_DELAY_MS);
  }

  // Any change of a time or a note makes the print out of date.
  function change(index, field, value) {
    if (!items || saving) return;
    items = items.map((item, at) => (at === index ? { ...item, [field]: value } : item));
    printed = false;
    statusLine.textContent = MSG_EDITED;
    schedulePreview();
  }

  function field(label, input) {
    const box = el('label', '', 'field');
    box.append(el('span', label), input);
    return box;
  }

  function drawItems() {
    itemList.replaceChildren(...items.map((item, index) => {
      const group = el('fieldset', '', 'manual-care-item');
      group.dataset.visit = item.id;
      group.append(el('legend', CareManualCare.itemTitle(item)));
      if (item.family) {
        group.append(el('p', MSG_FAMILY, 'dialog-note'));
        return group;
      }
      const input = (name, type, value) => {
        const node = type === 'textarea' ? document.createElement('textarea') : document.createElement('input');
        if (type !== 'textarea') node.type = type;
        else node.rows = 2;
        node.dataset.field = name;
        node.value = value;
        node.addEventListener('input', () => change(index, name, node.value));
        return node;
      };
      const note = input('note', 'textarea', item.note);
      note.maxLength = 500;
      const row = el('div', '', 'manual-care-fields');
      row.append(field('실제 시작시간', input('start', 'time', item.start)), field('실제 종료시간', input('end', 'time', item.end)),
        field('제공 중 특이사항', note));
      group.append(row, el('p', MSG_FIELDS_NOTE, 'dialog-note'));
      return group;
    }));
  }

  /**
   * Opens the dialog for the visits under review. Nothing happens while a hand-record save
   * or any other save runs.
   * @param {object[]} targets rows of the visit view
   * @returns {boolean} whether the dialog opened
   */
  function openSheet(targets) {
    if (saving || centerSaving) return false;
    const visits = Array.isArray(targets) ? targets.filter(Boolean) : [];
    if (!visits.length) return false;
    items = CareManualCare.workItems(visits, centerMembers);
    printed = false;
    previewReady = false;
    drawItems();
    statusLine.textContent = allFamily() ? MSG_ALL_FAMILY : MSG_START;
    refreshButtons();
    if (!dialog.open) openModal(dialog);
    drawPreview();
    return true;
  }

  function back() {
    if (saving) return;
    clearTimeout(previewTimer);
    items = null;
    printed = false;
    if (dialog.open) dialog.close();
  }

  /** "서류 인쇄": checks every time, then opens the preview's print dialog. */
  function printRecords() {
    if (!items || saving || allFamily() || !previewReady) return false;
    const problem = CareManualCare.timesProblem(items);
    if (problem) {
      statusLine.textContent = problem;
      return false;
    }
    try {
      const view = preview.contentWindow;
      if (!view) throw new Error(MSG_NO_PREVIEW);
      view.focus();
      view.print();
    } catch (error) {
      statusLine.textContent = MSG_PRINT_FAILED + ((error && error.message) || String(error));
      return false;
    }
    printed = true;
    statusLine.textContent = MSG_PRINTED;
    refreshButtons();
    return true;
  }

  // Why the review's save failed, as that save said it.
  function failureReason() {
    const line = document.getElementById('reviewError');
    const shown = line ? line.textContent.trim() : '';
    if (shown) return shown;
    return lastSaveFailure.trim();
  }

  /** Offers the hand records to the review's save and runs it; keeps everything when it fails. */
  async function saveRecords() {
    if (!items || saving || (!allFamily() && !printed)) return false;
    const records = CareManualCare.handRecords(items, CareClock.now());
    saving = true;
    refreshButtons();
    dialog.close();
    let ok = false;
    let reason = '';
    try {
      window.pendingManualCare = records;
      ok = (await submitReview()) === true;
    } catch (error) {
      reason = (error && error.message) || '';
    } finally {
      delete window.pendingManualCare;
      saving = false;
    }
    if (ok) {
      clearTimeout(previewTimer);
      items = null;
      printed = false;
      return true;
    }
    reason = reason || failureReason();
    statusLine.textContent = reason ? `${MSG_SAVE_FAILED} ${reason}` : MSG_SAVE_FAILED;
    refreshButtons();
    openModal(dialog);
    return false;
  }

  preview.addEventListener('load', () => {
    previewReady = Boolean(items) && !previewStale && preview.srcdoc !== '';
    refreshButtons();
  });
  dialog.addEventListener('cancel', (event) => {
    event.preventDefault();
    back();
  });
  backButton.addEventListener('click', back);
  printButton.addEventListener('click', printRecords);
  saveButton.addEventListener('click', saveRecords);

  return { open: openSheet, back, print: printRecords, save: saveRecords };
})();

/**
 * The hand record sheet for the visits of a review with the reason "태그누락(수기)".
 * @param {object[]} targets rows of the visit view under review
 * @returns {boolean} whether the dialog opened
 */
function openManualCareRecords(targets) {
  return ManualCareRecords.open(targets);
}
CARE_ATTENDANCE_HOOKS.manualCare = (targets) => openManualCareRecords(targets);
