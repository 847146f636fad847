'use strict';
// The monthly self-diagnosis: during the first week of every month a required
// notice stands on top of the office notices until someone confirms it.
//
// Uses: CareCenter and center-state.js: officeTasks (the confirmation and its commit), CareShell,
//   CareClock; eligibility.js: collectOfficeNotices (wrapped) and renderOfficeNotices.

const SelfDiagnosisNotice = (() => {
  const MSG_FAILED = '자가진단 확인을 저장하지 못했습니다. 다시 눌러 주세요.';

  function notice(today) {
    const key = CareShell.selfDiagnosisKey(today);
    return {
      id: key,
      required: true,
      text: `${today.slice(0, 4)}년 ${Number(today.slice(5, 7))}월 자가진단을 확인해야 합니다.`,
      detail: '매월 1일~7일 · 필수 확인',
      actions: [{
        label: '자가진단 확인',
        run: async (button, status) => {
          const result = await CareCenter.commit({ officeTasks: CareShell.withCompletion(officeTasks, key, CareClock.now()) });
          if (result.ok) {
            renderOfficeNotices();
            return;
          }
          button.disabled = false;
          status.textContent = CareCenter.failureText(MSG_FAILED, result.message);
        },
      }],
    };
  }

  return { notice };
})();

// Puts the self-diagnosis item above every other notice while it is due.
const collectBeforeSelfDiagnosis = collectOfficeNotices;
collectOfficeNotices = function (today) {
  const notices = collectBeforeSelfDiagnosis(today);
  return CareShell.selfDiagnosisDue(officeTasks, today) ? [SelfDiagnosisNotice.notice(today), ...notices] : notices;
};
