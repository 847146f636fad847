'use strict';
// The recipient workbook import of the recipient screen ("수급자 엑셀 가져오기"): the file
// is checked and opened through the app's one workbook reader; a backup goes to its restore;
// a recipient workbook is read, composed, set up where contract periods are missing, asked
// for and committed once. Nothing of the center changes before that commit succeeds, and a
// failed commit leaves the lists as they were (persistCenter puts them back).
//
// Uses: center-state.js: centerMembers, lastSaveFailure, persistCenter (the live copy and its
//   commit); CareMemberWorkbook (reading and composing), CareWorkbook (the one workbook reader),
//   CareClock; members.js: memberToday, careConfirm; excel-import.js: excelBusy, excelCommitInFlight
//   (the attendance import's own work, which also touches members); member-setup.js:
//   prepareMemberImport (contract periods where they are missing).

// What a later module lends the import; null until it fills the slot in one line:
//   restoreBackup(X, workbook, file) → Promise<boolean>   member-backup.js: the restore of a
//       recipient backup workbook (its sheet "복원데이터"); without it such a file is refused
var CARE_MEMBER_IMPORT_HOOKS = { restoreBackup: null };

/**
 * Imports a workbook chosen as "수급자 엑셀 가져오기".
 * @type {(file: File) => Promise<boolean>} true when members were stored or a backup restored
 */
var importMemberExcel = (() => {
  const MAX_BYTES = 20 * 1024 * 1024;
  const MAX_MEMBER_BYTES = 10 * 1024 * 1024;
  const FILE_NAME = /\.xlsx$/i;
  const BACKUP_SHEET = '복원데이터';
  const MSG_BUSY = '다른 파일을 처리 중입니다. 완료 후 다시 선택해 주세요.';
  const MSG_FILE = '20MB 이하의 .xlsx 파일을 선택해 주세요.';
  const MSG_CHECKING = '회원 엑셀을 확인하는 중입니다…';
  const MSG_NO_RESTORE = '수급자별 엑셀 백업 파일을 복원할 수 없습니다.';
  const MSG_LARGE = '일반 수급자 엑셀은 10MB 이하로 선택해 주세요.';
  const MSG_SETUP_CANCELLED = '계약기간 입력을 취소했습니다. 기존 정보는 유지됩니다.';
  const MSG_CONFIRM = '회원 엑셀을 적용하시겠습니까?';
  const MSG_CANCELLED = '가져오기를 취소했습니다.';
  const MSG_FAILED = '가져오지 못했습니다: ';
  const MSG_SAVE_DEFAULT = '저장하지 못했습니다. 기존 자료는 유지했습니다.';
  const confirmText = (members, scheduled) => `${members}명의 계약기간·회원정보를 저장합니다. 개인일정이 있는 ${scheduled}`
    + '명의 시간표와 변경 이력은 이 파일 내용으로 교체합니다. 출퇴근 원본은 유지됩니다.';
  const msgSaved = (members, scheduled) => `회원 ${members}명 · 개인시간표 ${scheduled}명을 저장했습니다.`;
  // Names that looked the same as written but held invisible characters (direction marks,
  // zero-width spaces): the office learns which were stored otherwise than the file has them.
  const msgCleaned = (names) => (names.length ? ` 보이지 않는 문자를 지운 이름: ${names.join(', ')}.` : '');
  const cleanedNames = (parsed) => parsed.members.filter((row) => row.nameCleaned).map((row) => row.name);

  const input = document.getElementById('memberExcelFile');
  const status = document.getElementById('memberFileStatus');
  let busy = false;

  const say = (message) => { if (status) status.textContent = message; };
  // The attendance import reads and applies its own files; both touch members.
  const otherImportRuns = () => Boolean(excelBusy) || Boolean(excelCommitInFlight);
  const saveFailure = () => lastSaveFailure || MSG_SAVE_DEFAULT;
  const clearInput = () => { if (input) input.value = ''; };

  // The import composed against the members as they are now, with the periods and schedules
  // the setup answered (when it ran).
  function composeNow(parsed, today, at, setupMembers) {
    const composed = CareMemberWorkbook.compose(centerMembers, parsed, today, { at });
    return setupMembers ? CareMemberWorkbook.adopt(composed, setupMembers, today) : composed;
  }

  // The setup dialog's answer, or null when the office cancelled it.
  async function setUp(composed, today) {
    const prepared = await prepareMemberImport(CareMemberWorkbook.setupRecords(composed, today));
    return prepared && Array.isArray(prepared.members) ? prepared.members : null;
  }

  async function importWorkbook(file, X, workbook) {
    if (file.size > MAX_MEMBER_BYTES) {
      say(MSG_LARGE);
      return false;
    }
    const today = memberToday();
    const at = CareClock.now();
    const parsed = CareMemberWorkbook.read(X, workbook);
    const membersBefore = centerMembers;
    let composed = composeNow(parsed, today, at, null);
    let setupMembers = null;
    if (composed.needSetup.length) {
      setupMembers = await setUp(composed, today);
      if (!setupMembers) {
        say(MSG_SETUP_CANCELLED);
        return false;
      }
      composed = CareMemberWorkbook.adopt(composed, setupMembers, today);
    }
    if (!(await careConfirm(MSG_CONFIRM, confirmText(composed.changed.length, composed.withSchedules) + msgCleaned(cleanedNames(parsed))))) {
      say(MSG_CANCELLED);
      return false;
    }
    // The dialogs waited for the office: what another screen committed meanwhile is kept.
    if (centerMembers !== membersBefore) composed = composeNow(parsed, today, at, setupMembers);
    if (!(await persistCenter(composed.members))) {
      say(MSG_FAILED + saveFailure());
      return false;
    }
    say(msgSaved(composed.changed.length, composed.withSchedules) + msgCleaned(cleanedNames(parsed)));
    return true;
  }

  async function importMemberExcel(file) {
    if (busy || otherImportRuns()) {
      say(MSG_BUSY);
      return false;
    }
    if (!file || !FILE_NAME.test(String(file.name || '')) || !(file.size <= MAX_BYTES)) {
      say(MSG_FILE);
      clearInput();
      return false;
    }
    busy = true;
    say(MSG_CHECKING);
    try {
      // Backups may be larger than other workbooks; the member workbook's own limit follows.
      const { X, workbook } = await CareWorkbook.open(file, { maxBytes: MAX_BYTES });
      const sheets = Array.isArray(workbook.SheetNames) ? workbook.SheetNames : [];
      if (!sheets.includes(BACKUP_SHEET)) return await importWorkbook(file, X, workbook);
      const restore = CARE_MEMBER_IMPORT_HOOKS.restoreBackup;
      if (!restore) {
        say(MSG_NO_RESTORE);
        return false;
      }
      return Boolean(await restore(X, workbook, file));
    } catch (error) {
      say(error && error.message ? MSG_FAILED + error.message : MSG_FAILED.replace(/: $/, '.'));
      return false;
    } finally {
      busy = false;
      clearInput();
    }
  }

  if (input) input.addEventListener('change', () => { if (input.files && input.files[0]) importMemberExcel(input.files[0]); });

  return importMemberExcel;
})();
