'use strict';
// The attendance workbook import of the RFID screen ("출퇴근 엑셀 가져오기"): a file from
// either field, the drop zone, the folder watch or the history is checked, read through the
// app's one workbook reader (in its worker), previewed with the counts of the visit rules,
// and applied at once when it reads cleanly: identity check, new-member setup, the merge
// that keeps every earlier value in the rows' histories, and one commit of the rows, the
// members and the import entry (the file's bytes and its changes). Nothing of the center
// changes unless that commit succeeds.
//
// Uses: CareCenter and center-state.js: centerMembers, rows (the live copy and its commit);
//   CareExcelImport, CareExcel (reading and merging), CareRfid (the preview's counts), CareMembers;
//   CareWorkbook (the one workbook reader), CareStorage (the import entries), CareClock; app.js: el,
//   showAttendanceDate; members.js: selectCenterView; member-setup.js: prepareMemberImport (contract
//   periods of new recipients); bootstrap.js: CARE_BOOT_REPAIRS (its start-up repair).

// `var`: flags other modules read (the recipient workbook import, the folder watch).
/** True while a file is being read. */
var excelBusy = false;
/** True while a read file is being applied (the new-member dialog included). */
var excelCommitInFlight = false;
/** The last failure: an Error, with `fileParse` true when the file itself was unreadable. */
var excelLastError = null;

/**
 * The set of a read file that the apply works on, or null: `{fileName, bytes, parsed, counts}`.
 * The recipient workbook import sets it to a transmission workbook it parsed itself.
 */
var excelPreview = null;

const ExcelImport = (() => {
  const MSG = CareExcelImport.MESSAGES;
  const DATA_MODE = '엑셀 자료 · 롱텀 직접 연결 없음';
  const BANNER = '가져온 엑셀과 등록 일정을 비교합니다. 파일은 서버에 업로드되지 않으며 기록은 이 브라우저에 저장됩니다.';
  const SAMPLE_HEADS = ['날짜', '수급자', '요양요원', '계약', 'RFID'];

  const byId = (id) => document.getElementById(id);
  const status = byId('excelStatus');
  const previewBox = byId('excelPreview');
  const retry = byId('excelRetry');
  const inputs = [byId('excelFile'), byId('excelDailyFile')].filter(Boolean);
  // The whole panel takes a dropped file: the fields may be folded away.
  const dropZone = byId('excelImportPanel') || byId('excelDropZone');

  const say = (text) => { if (status) status.textContent = text; };
  const clearInputs = () => inputs.forEach((input) => { input.value = ''; });

  function nowMinutes() {
    const stamp = CareClock.seoulStamp();
    return Number(stamp.slice(11, 13)) * 60 + Number(stamp.slice(14, 16));
  }

  // The counts per rule of the read visits against the members as they are, without the
  // latest contracts of earlier imports: the file is judged on its own times.
  function countIssues(records) {
    const context = { today: CareClock.today(), nowMinutes: nowMinutes() };
    const viewed = CareRfid.view(records, centerMembers, {}, false);
    return CareExcelImport.ruleCounts(viewed.map((row) => CareRfid.analyze(row, context)), CareRfid.rules);
  }

  function drawPreview(preview) {
    const { parsed, counts } = preview;
    const records = Array.isArray(parsed.records) ? parsed.records : [];
    const parts = [
      el('p', CareExcelImport.summaryLine(parsed), 'dialog-summary'),
      el('p', CareExcelImport.rulesLine(records, counts), 'import-rules'),
    ];
    const errors = CareExcelImport.errorLines(parsed.errors);
    if (errors.length) {
      const list = el('ul', '', 'import-errors');
      for (const line of errors) list.append(el('li', line));
      parts.push(list);
    }
    const samples = CareExcelImport.sampleRows(records);
    if (samples.length) {
      const table = el('table', '', 'data-table import-sample');
      const head = document.createElement('tr');
      for (const title of SAMPLE_HEADS) head.append(el('th', title));
      table.createTHead().append(head);
      const body = table.createTBody();
      for (const cells of samples) {
        const line = document.createElement('tr');
        for (const cell of cells) line.append(el('td', cell));
        body.append(line);
      }
      parts.push(table);
    }
    previewBox.replaceChildren(...parts);
    previewBox.hidden = false;
  }

  function hidePreview() {
    previewBox.hidden = true;
    previewBox.replaceChildren();
  }

  const applicable = (preview) => Boolean(preview && preview.parsed
    && Array.isArray(preview.parsed.records) && preview.parsed.records.length
    && !(Array.isArray(preview.parsed.errors) && preview.parsed.errors.length));

  function offerRetry() {
    const offer = applicable(excelPreview);
    retry.hidden = !offer;
    retry.disabled = !offer;
  }

  function remember(error, fallback) {
    const failure = error instanceof Error ? error : new Error(fallback);
    if (!failure.message) failure.message = fallback;
    excelLastError = failure;
    return failure.message;
  }

  /**
   * Reads a chosen file, shows its preview and applies it when it reads cleanly.
   * @param {File} file
   * @returns {Promise<boolean>} true when the file was applied and stored
   */
  async function previewExcel(file) {
    const problem = CareExcelImport.fileProblem(file, excelBusy || excelCommitInFlight);
    if (problem) {
      say(problem);
      clearInputs();
      return false;
    }
    excelBusy = true;
    excelLastError = null;
    excelPreview = null;
    hidePreview();
    retry.hidden = true;
    say(MSG.reading);
    let apply = false;
    try {
      const bytes = new Uint8Array(await file.arrayBuffer());
      // The reader leaves these bytes as they are (the worker gets a copy): the entry keeps them.
      const parsed = await CareWorkbook.attendance(bytes, () => {});
      const records = Array.isArray(parsed.records) ? parsed.records : [];
      excelPreview = { fileName: String(file.name), bytes, parsed, counts: countIssues(records) };
      drawPreview(excelPreview);
      const outcome = CareExcelImport.outcome(parsed);
      say(outcome.status);
      apply = outcome.apply;
    } catch (error) {
      excelPreview = null;
      say(remember(error, MSG.failed));
    } finally {
      excelBusy = false;
      clearInputs();
    }
    return apply ? applyExcelPreview() : false;
  }

  // The withdrawn records of recipients that stay active: they retire stored visits.
  function activeInactive(parsed, members) {
    const find = CareMembers.memberFinder(members);
    return (Array.isArray(parsed.inactiveRecords) ? parsed.inactiveRecords : []).filter((record) => {
      const member = find(record);
      return !member || member.status !== 'archived';
    });
  }

  function showResult(records, members) {
    const today = CareClock.today();
    const date = CareExcelImport.focusDate(records, members, today);
    selectCenterView('attendance');
    showAttendanceDate(date, { general: false, attention: true });
    const mode = byId('dataMode');
    if (mode) mode.textContent = DATA_MODE;
    const banner = byId('attendanceBanner');
    if (banner) banner.textContent = BANNER;
  }

  /**
   * Applies the read file: identity check, new-member setup, merge, and one commit of rows,
   * members and the import entry. One at a time.
   * @returns {Promise<boolean>} true on success
   */
  async function applyExcelPreview() {
    if (excelCommitInFlight || excelBusy) {
      say(MSG.busy);
      return false;
    }
    const preview = excelPreview;
    if (!applicable(preview)) return false;
    excelCommitInFlight = true;
    retry.hidden = true;
    retry.disabled = true;
    try {
      const { parsed } = preview;
      const problem = CareExcelImport.identityProblem(centerMembers, parsed.records);
      if (problem) throw new Error(problem);
      const prepared = await prepareMemberImport(parsed.records);
      if (!prepared) {
        say(MSG.cancelled);
        return false;
      }
      const today = CareClock.today();
      const now = CareClock.now();
      const kept = Array.isArray(prepared.records) ? prepared.records : [];
      const merged = CareExcel.mergeHistoricalRecords(rows, kept, activeInactive(parsed, prepared.members), { now, members: prepared.members });
      const members = updateLatestContracts(prepared.members, merged.matched, now, preview.fileName);
      const entry = CareExcelImport.entry({
        id: crypto.randomUUID(), fileName: preview.fileName, fileData: preview.bytes, parsed, merged, members,
        recordCount: kept.length, importedAt: now, today,
      });
      if (!(await CareCenter.commit({ rows: merged.rows, members }, { entry })).ok) {
        say(MSG.saveFailed);
        return false;
      }
      excelPreview = null;
      hidePreview();
      showResult(kept, members);
      say(CareExcelImport.reportText(preview.fileName, merged, parsed.records.length - kept.length));
      const calendar = byId('calendar');
      if (calendar) calendar.scrollIntoView({ block: 'start' });
      return true;
    } catch (error) {
      say(remember(error, MSG.failed));
      return false;
    } finally {
      excelCommitInFlight = false;
      offerRetry();
    }
  }

  for (const input of inputs) {
    input.addEventListener('change', () => { if (input.files && input.files[0]) previewExcel(input.files[0]); });
  }
  retry.addEventListener('click', () => { applyExcelPreview(); });
  if (dropZone) {
    const mark = (on) => dropZone.classList.toggle('is-dragover', on);
    dropZone.addEventListener('dragover', (event) => {
      event.preventDefault();
      mark(true);
    });
    dropZone.addEventListener('dragleave', () => mark(false));
    dropZone.addEventListener('drop', (event) => {
      event.preventDefault();
      mark(false);
      const file = event.dataTransfer && event.dataTransfer.files && event.dataTransfer.files[0];
      if (file) previewExcel(file);
    });
  }

  return { previewExcel, applyExcelPreview };
})();

/** Reads, previews and (when clean) applies an attendance workbook; see excel-import.js. */
function previewExcel(file) {
  return ExcelImport.previewExcel(file);
}

/** Applies the read attendance workbook; true on success. */
function applyExcelPreview() {
  return ExcelImport.applyExcelPreview();
}

/**
 * The members with the latest contracted times of an import's matched daily records.
 * @param {object[]} members
 * @param {object[]} updates the matched records, each with its stored row's `id`
 * @param {string} syncedAt
 * @param {string} fileName
 * @returns {object[]}
 */
function updateLatestContracts(members, updates, syncedAt, fileName) {
  return CareExcelImport.updateLatestContracts(members, updates, syncedAt, fileName);
}

/**
 * The start-up repair: snapshots that older imports kept as conflicts are put on the
 * members; saved only when something changed, and a failed save stops the boot.
 */
async function restoreLatestContractSnapshots() {
  const entries = await CareStorage.listImports();
  const repaired = CareExcelImport.restoreSnapshots(centerMembers, entries, rows);
  if (!repaired.changed) return;
  if (!(await CareCenter.commit({ members: repaired.members })).ok) {
    throw new Error(CareExcelImport.MESSAGES.repairFailed);
  }
}
CARE_BOOT_REPAIRS.restoreLatestContractSnapshots = () => restoreLatestContractSnapshots();
