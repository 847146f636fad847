'use strict';
// The import history of the RFID screen ("가져오기 이력"): every committed import with its
// counts, the differences it made, the file exactly as it was chosen, and its re-application
// through the same preview and apply as a newly chosen file. The list comes from the
// storage without the bytes; a download or re-apply fetches the one entry it needs.
//
// Uses: CareCenter (redrawn when a commit changes the entries), CareStorage (the entries and their
//   bytes), CareExcelImport, CareClock; app.js: el, openModal, careDownload; excel-import.js:
//   previewExcel (the re-application of a file).

// What a later module lends the re-application; null until it fills the slot in one line:
//   monthlyPlan(file) → Promise<boolean>   monthly-plan.js: the preview of a schedule-plan
//                                          workbook; without it such an entry is re-applied
//                                          as an attendance workbook
var CARE_IMPORT_HISTORY_HOOKS = { monthlyPlan: null };

const ImportHistory = (() => {
  const MSG = CareExcelImport.MESSAGES;
  const XLSX_TYPE = 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet';
  const BACKUP_KIND = 'schedule-separation-backup';
  const PLAN_KIND = 'longterm-schedule';
  const COLUMNS = ['가져온 시각', '파일', '추가', '갱신', '구분 확인', '확인'];
  const TIME_FORMAT = new Intl.DateTimeFormat('ko-KR', {
    timeZone: 'Asia/Seoul', year: 'numeric', month: '2-digit', day: 'numeric', hour: '2-digit', minute: '2-digit',
  });
  const DATE_FORMAT = new Intl.DateTimeFormat('en-CA', { timeZone: 'Asia/Seoul', year: 'numeric', month: '2-digit', day: '2-digit' });

  const byId = (id) => document.getElementById(id);
  const toggle = byId('importHistoryToggle');
  const panel = byId('importHistoryPanel');
  const today = byId('importHistoryToday');
  const listView = byId('importHistoryList');
  const status = byId('importHistoryStatus');
  const dialog = byId('importDiffDialog');
  let drawing = 0;

  const say = (text) => { status.textContent = text; };
  const shownTime = (iso) => {
    const at = new Date(iso);
    return Number.isNaN(at.getTime()) ? String(iso || '') : TIME_FORMAT.format(at);
  };
  const shownDate = (iso) => {
    const at = new Date(iso);
    return Number.isNaN(at.getTime()) ? String(iso || '') : DATE_FORMAT.format(at);
  };

  function button(label, action, enabled = true) {
    const node = el('button', label, 'button-small');
    node.type = 'button';
    node.disabled = !enabled;
    node.addEventListener('click', action);
    return node;
  }

  function line(entry) {
    const row = document.createElement('tr');
    row.dataset.importId = String(entry.id);
    const backup = entry.kind === BACKUP_KIND;
    const actions = el('div', '', 'import-history-actions');
    actions.append(
      button('차이 보기', () => openImportHistory(entry.id)),
      button(backup ? '초기화 전 백업' : '당시 원본 엑셀', () => downloadImport(entry.id), Boolean(entry.hasFile)),
      button('다시 적용', () => reapplyImport(entry.id), Boolean(entry.hasFile)),
    );
    for (const value of [shownTime(entry.importedAt), entry.fileName, entry.added, entry.updated, entry.keptPast]) {
      row.append(el('td', value === undefined || value === null ? '' : value));
    }
    const cell = document.createElement('td');
    cell.append(actions);
    row.append(cell);
    return row;
  }

  /** Redraws the history list and the count on its button. */
  async function renderImportHistory() {
    const turn = (drawing += 1);
    today.textContent = `PC 기준 오늘: ${CareClock.today()} · 모든 달 수정 가능 · 수정 전 내용 이력 보관`;
    let entries;
    try {
      entries = await CareStorage.listImports();
    } catch (error) {
      if (turn === drawing) say((error && error.message) || MSG.failed);
      return;
    }
    if (turn !== drawing) return;
    toggle.textContent = `가져오기 이력 (${entries.length})`;
    const table = el('table', '', 'data-table import-history');
    const head = document.createElement('tr');
    for (const title of COLUMNS) head.append(el('th', title));
    table.createTHead().append(head);
    const body = table.createTBody();
    if (!entries.length) {
      const empty = el('td', MSG.emptyHistory, 'empty-note');
      empty.colSpan = COLUMNS.length;
      const row = document.createElement('tr');
      row.append(empty);
      body.append(row);
    }
    for (const entry of entries) body.append(line(entry));
    listView.replaceChildren(table);
  }

  // One stored entry with its bytes; a missing entry says so in the history's line.
  async function stored(id) {
    const entry = await CareStorage.getImport(id);
    if (!entry) throw new Error(MSG.failed);
    return entry;
  }

  /** Opens the differences of one import. */
  async function openImportHistory(id) {
    try {
      const entry = await stored(id);
      const shown = CareExcelImport.differences(entry, shownDate(entry.importedAt));
      byId('importDiffTitle').textContent = shown.title;
      const body = byId('importDiffBody');
      const parts = [el('p', shown.dates, 'dialog-note'), el('p', shown.counts, 'dialog-summary')];
      if (shown.empty) parts.push(el('p', shown.empty, 'empty-note'));
      for (const item of shown.cards) {
        const card = el('article', '', 'import-diff-card');
        card.append(el('h3', item.title), el('p', item.before), el('p', item.after), el('p', item.detail), el('p', item.reason, 'import-diff-reason'));
        parts.push(card);
      }
      body.replaceChildren(...parts);
      openModal(dialog);
    } catch (error) {
      say((error && error.message) || MSG.failed);
    }
  }

  function bytesOf(data) {
    if (data instanceof Uint8Array || data instanceof ArrayBuffer) return data;
    if (ArrayBuffer.isView(data)) return new Uint8Array(data.buffer, data.byteOffset, data.byteLength);
    return typeof data === 'string' ? data : JSON.stringify(data);
  }

  /** Saves the stored file of one import under its stored name. */
  async function downloadImport(id) {
    try {
      const entry = await stored(id);
      if (entry.fileData == null) {
        say(MSG.noBytes);
        return;
      }
      const backup = entry.kind === BACKUP_KIND;
      careDownload(bytesOf(entry.fileData), entry.fileName || (backup ? 'backup.json' : 'import.xlsx'), backup ? 'application/json' : XLSX_TYPE);
    } catch (error) {
      say((error && error.message) || MSG.failed);
    }
  }

  /** Reads and applies the stored file of one import again. */
  async function reapplyImport(id) {
    try {
      const entry = await stored(id);
      if (entry.kind === BACKUP_KIND) {
        say(MSG.backupApply);
        return false;
      }
      if (entry.fileData == null) {
        say(MSG.noBytesToApply);
        return false;
      }
      const file = new File([bytesOf(entry.fileData)], String(entry.fileName), { type: XLSX_TYPE });
      if (entry.kind === PLAN_KIND && CARE_IMPORT_HISTORY_HOOKS.monthlyPlan) {
        const done = await CARE_IMPORT_HISTORY_HOOKS.monthlyPlan(file);
        const planStatus = byId('monthlyPlanStatus');
        say(planStatus ? planStatus.textContent : '');
        return Boolean(done);
      }
      const done = await previewExcel(file);
      say(byId('excelStatus').textContent);
      return done;
    } catch (error) {
      say((error && error.message) || MSG.failed);
      return false;
    }
  }

  toggle.addEventListener('click', () => {
    panel.hidden = !panel.hidden;
    toggle.setAttribute('aria-expanded', String(!panel.hidden));
    if (!panel.hidden) renderImportHistory();
  });
  byId('importDiffClose').addEventListener('click', () => dialog.close());
  renderImportHistory();
  CareCenter.onCommitted(({ imports }) => { if (imports) renderImportHistory(); });

  return { renderImportHistory, openImportHistory, downloadImport, reapplyImport };
})();

/** Redraws the import history; see import-history.js. */
function renderImportHistory() {
  return ImportHistory.renderImportHistory();
}

/** Opens the differences dialog of one import. */
function openImportHistory(id) {
  return ImportHistory.openImportHistory(id);
}

/** Downloads the stored file of one import. */
function downloadImport(id) {
  return ImportHistory.downloadImport(id);
}

/** Re-applies the stored file of one import. */
function reapplyImport(id) {
  return ImportHistory.reapplyImport(id);
}
