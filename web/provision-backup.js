'use strict';
// The full backup of every provision plan as one workbook, from the plan screen's source
// panel. An open plan with unsaved changes goes into it as a draft of its own. The second
// button writes the same backup as a Hangul document once a writer for it exists on the page
// (`provisionBackupHwpx(payload)`); until then it stays out of sight.
//
// Uses: center-state.js: centerMembers, centerProfile (what is backed up); CareProvisionWorkbook
//   (the backup workbook), CareWorkbook, CareClock; app.js: el; members.js: memberToday;
//   provision-plan.js: ProvisionPlanScreen (the open plan and the status line).

const ProvisionBackup = (() => {
  const MSG_DONE = '급여제공계획서 전체 엑셀 백업을 만들었습니다.';
  const tools = ProvisionPlanScreen.sourceTools;
  const say = (message) => { ProvisionPlanScreen.sourceStatus.textContent = message; };
  let busy = false;

  const workbookButton = el('button', '엑셀 백업하기', '');
  workbookButton.type = 'button';
  workbookButton.id = 'planBackup';
  const hwpxButton = el('button', '엑셀 백업하기 (HWPX)', '');
  hwpxButton.type = 'button';
  hwpxButton.id = 'planBackupHwpx';
  hwpxButton.hidden = typeof provisionBackupHwpx !== 'function';
  tools.append(workbookButton, hwpxButton);

  function payload() {
    const { state } = ProvisionPlanScreen;
    return CareProvisionWorkbook.backupPayload({
      members: centerMembers, centerProfile, at: CareClock.now(),
      open: state.plan ? { memberId: state.memberId, plan: state.plan, dirty: state.dirty } : null,
    });
  }

  async function guarded(work) {
    if (busy) return;
    busy = true;
    workbookButton.disabled = true;
    try {
      const data = payload();
      if (!CareProvisionWorkbook.planCount(data)) {
        say(CareProvisionWorkbook.MESSAGES.noPlans);
        return;
      }
      await work(data);
    } catch (error) {
      say(error.message);
    } finally {
      busy = false;
      workbookButton.disabled = false;
    }
  }

  function backupWorkbook() {
    return guarded(async (data) => {
      const X = await CareWorkbook.load();
      const bytes = X.write(CareProvisionWorkbook.backupWorkbook(X, data), { type: 'array', bookType: 'xlsx', compression: true });
      ProvisionPlanScreen.download(bytes, CareProvisionWorkbook.backupFileName(memberToday()));
      say(MSG_DONE);
    });
  }

  function backupHwpx() {
    if (typeof provisionBackupHwpx !== 'function') return Promise.resolve();
    return guarded(async (data) => { await provisionBackupHwpx(data); });
  }

  workbookButton.addEventListener('click', backupWorkbook);
  hwpxButton.addEventListener('click', backupHwpx);
  return { payload, backupWorkbook, backupHwpx, MESSAGES: { done: MSG_DONE } };
})();
