'use strict';
// The backup panel of the recipient screen: the choice of a recipient, the downloads of one
// recipient's or every recipient's backup workbook, and the restore that the recipient
// workbook import hands a backup workbook to. A restore asks first and commits once through
// the owner of the center state, which puts every list back when the commit fails.
//
// Uses: CareCenter and center-state.js: centerMembers, rows, centerHistory, careReports,
//   staffReports (the lists backed up and restored, and their commit); CareMemberBackup (payloads
//   and workbooks), CareWorkbook, CareClock; app.js: el, careDownload, CARE_ATTENDANCE_HOOKS (offers
//   the backup before a reset); members.js: memberToday, careConfirm, CARE_MEMBER_VIEW_STEPS (the
//   panel with the recipient views); member-excel.js: CARE_MEMBER_IMPORT_HOOKS (offers the restore
//   to the import).

const MemberBackup = (() => {
  const MAX_BYTES = 20 * 1024 * 1024;
  const FILE_NAME = /\.xlsx$/i;
  const MSG_FILE = '20MB 이하의 백업 .xlsx 파일을 선택하세요.';
  const MSG_CHOOSE = '수급자를 선택하세요.';
  const MSG_NONE = '등록된 수급자가 없습니다.';
  const MSG_RESTORE_TEXT = '해당 수급자의 현재 회원정보·시간표·출퇴근·상담일지를 백업 시점으로 교체합니다. 다른 수급자는 유지됩니다.';
  const MSG_RESTORE_FAILED = '복원하지 못했습니다. 기존 자료는 유지됩니다.';
  const MSG_RESTORE_ERROR = '복원하지 못했습니다: ';
  const msgOneDone = (name) => `${name}님의 엑셀 백업을 다운로드했습니다.`;
  const msgAllDone = (count) => `모든 수급자 ${count}명의 엑셀 백업을 다운로드했습니다.`;
  const msgAsk = (label) => `${label}의 백업을 복원할까요?`;
  const msgRestored = (label) => `${label}의 백업을 복원했습니다.`;
  const MSG_NAME_CLEANED = ' 이름에 있던 보이지 않는 문자는 지웠습니다.';

  const byId = (id) => document.getElementById(id);
  const choice = byId('memberBackupChoice');
  const oneButton = byId('memberBackupOne');
  const allButton = byId('memberBackupAll');
  const status = byId('memberFileStatus');

  // The member chosen last, kept across redraws of the choice.
  let chosen = '';
  let busy = false;

  const lists = () => ({ members: centerMembers, rows, history: centerHistory, reports: careReports, staffReports });
  const say = (message) => { status.textContent = message; };

  function render() {
    const options = CareMemberBackup.choices(centerMembers);
    choice.replaceChildren(...options.map((item) => {
      const option = el('option', item.label);
      option.value = item.id;
      return option;
    }));
    const keep = options.find((item) => item.id === chosen) || options[0];
    choice.value = keep ? keep.id : '';
    chosen = choice.value;
  }

  async function download(payload, fileName) {
    const X = await CareWorkbook.load();
    const bytes = X.write(CareMemberBackup.workbook(X, payload), { type: 'array', bookType: 'xlsx', compression: true });
    careDownload(bytes, fileName);
  }

  // One download at a time; a failure to load the library or to write is said, not thrown.
  async function guarded(work) {
    if (busy) return;
    busy = true;
    oneButton.disabled = true;
    allButton.disabled = true;
    try {
      await work();
    } catch (error) {
      say(error.message);
    } finally {
      busy = false;
      oneButton.disabled = false;
      allButton.disabled = false;
    }
  }

  function backupOne() {
    return guarded(async () => {
      chosen = choice.value || chosen;
      const payload = chosen ? CareMemberBackup.memberPayload(lists(), chosen, CareClock.now()) : null;
      if (!payload) {
        say(MSG_CHOOSE);
        return;
      }
      await download(payload, CareMemberBackup.memberFileName(payload.member.name, memberToday()));
      say(msgOneDone(payload.member.name));
    });
  }

  function backupAll() {
    return guarded(async () => {
      const payload = CareMemberBackup.allPayload(lists(), CareClock.now());
      if (!payload.backups.length) {
        say(MSG_NONE);
        return;
      }
      await download(payload, CareMemberBackup.allFileName(memberToday()));
      say(msgAllDone(payload.backups.length));
    });
  }

  /**
   * Restores a backup workbook chosen in the recipient workbook import: checks the file and
   * the payload, asks, replaces the backed-up recipients' data and commits. Nothing changes
   * unless every check passes, the user agrees and the commit succeeds.
   * @param {object} X the SheetJS library
   * @param {object} workbook the workbook read from `file`
   * @param {{name: string, size: number}} file
   * @returns {Promise<boolean>} true once restored and stored
   */
  async function restoreWorkbook(X, workbook, file) {
    if (busy) return false;
    if (!file || !FILE_NAME.test(String(file.name || '')) || !(file.size <= MAX_BYTES)) {
      say(MSG_FILE);
      return false;
    }
    let backups;
    try {
      backups = CareMemberBackup.read(X, workbook);
    } catch (error) {
      say(MSG_RESTORE_ERROR + error.message);
      return false;
    }
    busy = true;
    try {
      const label = CareMemberBackup.label(backups);
      if (!(await careConfirm(msgAsk(label), MSG_RESTORE_TEXT))) {
        // The importer's "checking" line would otherwise stay as if work went on.
        say('');
        return false;
      }
      // Composed after the answer: the lists may have changed while the question was open.
      const next = CareMemberBackup.restore(lists(), backups);
      const stored = await CareCenter.commit({
        members: next.members, rows: next.rows, history: next.history, reports: next.reports, staffReports: next.staffReports,
      });
      if (!stored.ok) {
        say(CareCenter.failureText(MSG_RESTORE_FAILED, stored.message));
        return false;
      }
      chosen = String(backups[0].member.id);
      render();
      say(msgRestored(label) + (backups.some((backup) => backup.nameCleaned) ? MSG_NAME_CLEANED : ''));
      return true;
    } catch (error) {
      say(MSG_RESTORE_ERROR + error.message);
      return false;
    } finally {
      busy = false;
    }
  }

  choice.addEventListener('change', () => { chosen = choice.value; });
  oneButton.addEventListener('click', backupOne);
  allButton.addEventListener('click', backupAll);

  return {
    render, backupOne, backupAll, restoreWorkbook,
    MESSAGES: { file: MSG_FILE, choose: MSG_CHOOSE, none: MSG_NONE, restoreFailed: MSG_RESTORE_FAILED, restoreError: MSG_RESTORE_ERROR },
  };
})();

/** Redraws the backup choice; the recipient views call it after every change of members. */
function renderMemberBackupPanel() {
  MemberBackup.render();
}
CARE_MEMBER_VIEW_STEPS.backupPanel = renderMemberBackupPanel;
CARE_ATTENDANCE_HOOKS.backupAll = () => MemberBackup.backupAll();

/**
 * The restore of a backup workbook, for the recipient workbook import.
 * @param {object} X the SheetJS library
 * @param {object} workbook
 * @param {{name: string, size: number}} file
 * @returns {Promise<boolean>}
 */
function restoreMemberBackupWorkbook(X, workbook, file) {
  return MemberBackup.restoreWorkbook(X, workbook, file);
}
CARE_MEMBER_IMPORT_HOOKS.restoreBackup = (X, workbook, file) => restoreMemberBackupWorkbook(X, workbook, file);

MemberBackup.render();
