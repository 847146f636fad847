'use strict';
// Boot of the page: take the bridge key out of the address before anything else
// loads, load the stored center document, run every screen module in one fixed
// order, run the start-up repairs, and only then open the main area. Any failure
// leaves the main area inert with the reason in the loading banner, so nobody
// works on a half-loaded page; stored data are never touched by a failed boot.
//
// Uses: CareStorage (the stored document it loads before the modules run).

/** Set from the address fragment when the desktop host opened this window. */
var CARE_DESKTOP_LAUNCH_KEY = null;
/** The center document as stored when the page opened; null when nothing was ever stored. */
var CARE_INITIAL_STATE = null;

// What the boot runs once every module has run. Each slot is null until the module that
// owns the work fills it in one line; the boot skips an empty slot, so a page without that
// module still opens.
//
// Start-up repairs, run one after the other in this order, each awaited (the order is the
// boot's, whatever the order of the modules that fill them). Each stores only when it
// changed something and throws, with the message for the banner, when it could not:
//   compactConditionMonthlyRecords() → Promise   condition-excel-ui.js (not on the page yet)
//   purgeNeedsWithoutPlans() → Promise            needs-plan-policy-ui.js (not on the page yet)
//   migrateReportContents() → Promise             report-content-ui.js (not on the page yet)
//   syncCurrentProvisionProfiles() → Promise      provision-current-profile.js
//   restoreLatestContractSnapshots() → Promise    excel-import.js
var CARE_BOOT_REPAIRS = {
  compactConditionMonthlyRecords: null,
  purgeNeedsWithoutPlans: null,
  migrateReportContents: null,
  syncCurrentProvisionProfiles: null,
  restoreLatestContractSnapshots: null,
};
// Then, in this order:
//   officeNotices()    eligibility.js: draws the office notices of the home screen
//   attendanceView()   members.js: the RFID screen's attendance view (a window the folder
//                      watch opened, with `connectFolder` in its query)
//   retentionCheck()   members.js: the one-month check of the recipients, once the main
//                      area is usable so that its dialog can be answered
//   hostBackupOffer()  host-backup.js: offers the host's copy of the center when this
//                      browser's storage is empty or much older
var CARE_BOOT_STEPS = { officeNotices: null, attendanceView: null, retentionCheck: null, hostBackupOffer: null };

/**
 * Screen modules in load order. Each later module may wrap a function of an earlier
 * one, so this order decides which extension runs outermost; the Node test loader
 * reads the same list. `shell-core.js` holds the pure shell rules the screens share.
 */
var CARE_BOOT_MODULES = [
  'shell-core.js',
  'weekly-contract-core.js',
  'permanent-contract-change-core.js',
  'permanent-change-prepare-core.js',
  'recipient-identity.js',
  'employees-core.js',
  'attendance-core.js',
  'center-state.js',
  'app.js',
  'attendance-review.js',
  'schedule-validation.js',
  'contract-core.js',
  'contract.js',
  'member-assignment-core.js',
  'member-list-core.js',
  'member-setup-core.js',
  'member-workbook-core.js',
  'members.js',
  'member-setup.js',
  'excel-import-core.js',
  'excel-import.js',
  'import-history.js',
  'member-excel.js',
  'assist.js',
  'master.js',
  'weekly-contract-form-core.js',
  'weekly-contract.js',
  'care-form-tabs.js',
  'care-form.js',
  'employees.js',
  'employee-import-core.js',
  'employee-import.js',
  'bulk-calendar.js',
  'recipient-nav.js',
  'recipient-picker.js',
  'theme.js',
  'attendance-layout.js',
  'review-shortcuts.js',
  'member-backup-core.js',
  'member-backup.js',
  'host-backup-core.js',
  'host-backup.js',
  'save-feedback.js',
  'manual-count.js',
  'schedule-restore-core.js',
  'schedule-restore.js',
  'provision-catalog.js',
  'provision-plan-core.js',
  'provision-workbook-core.js',
  'provision-plan.js',
  'provision-plan-print.js',
  'backspace-navigation.js',
  'rfid-toolbar-cleanup.js',
  'provision-contract.js',
  'provision-bulk-import.js',
  'rfid-context-menu.js',
  'monthly-plan.js',
  'eligibility-core.js',
  'eligibility.js',
  'plan-recipient-search.js',
  'provision-history-controls.js',
  'counsel-transcript.js',
  'care-plan-services-core.js',
  'care-plan-services.js',
  'member-changes-core.js',
  'member-toolbar-layout.js',
  'center-profile.js',
  'provision-current-profile.js',
  'provision-backup.js',
  'misc-documents.js',
  'terms-change-core.js',
  'terms-change-print.js',
  'permanent-contract-change.js',
  'manual-care-core.js',
  'manual-care-records.js',
  'self-diagnosis-notice.js',
  'workflow-navigation.js',
];

const CareBoot = (() => {
  const RELEASE = 'foundation-20270105';   // one label for the whole boot list: a release refetches every module
  const LOOK_AHEAD = 6;
  const KEY_PARAM = 'marigold-local';
  const KEY_STORE = 'marigold-claude-bridge';
  const KEY_PATTERN = /^[0-9a-f]{64}$/;
  const MSG_MODULE = '화면 파일을 불러오지 못했습니다. 새로고침해 주세요.';
  const MSG_FAILED_PREFIX = '자료를 열지 못했습니다: ';
  const MSG_FAILED_SUFFIX = ' 기존 저장 자료는 그대로 유지됩니다.';
  // The start-up repairs in the order they must run (the slots of CARE_BOOT_REPAIRS).
  const REPAIRS = Object.freeze([
    'compactConditionMonthlyRecords',
    'purgeNeedsWithoutPlans',
    'migrateReportContents',
    'syncCurrentProvisionProfiles',
    'restoreLatestContractSnapshots',
  ]);

  /**
   * Splits the launch key off an address. The key travels in the fragment so that no
   * server sees it; it must also leave the address bar and the history at once.
   * @param {{pathname: string, search: string, hash: string}} address
   * @returns {{present: boolean, key: string|null, address: string}} key null when absent or malformed
   */
  function takeLaunchKey({ pathname, search, hash }) {
    const params = new URLSearchParams(String(hash || '').replace(/^#/, ''));
    if (!params.has(KEY_PARAM)) return { present: false, key: null, address: pathname + search + (hash || '') };
    const value = params.get(KEY_PARAM);
    params.delete(KEY_PARAM);
    const rest = params.toString();
    return {
      present: true,
      key: KEY_PATTERN.test(value) ? value : null,
      address: pathname + search + (rest ? `#${rest}` : ''),
    };
  }

  function moduleUrl(name) {
    return `${name}?v=${RELEASE}`;
  }

  function failureText(error) {
    const reason = error && error.message ? error.message : String(error || '');
    return MSG_FAILED_PREFIX + reason + MSG_FAILED_SUFFIX;
  }

  function handOffLaunchKey() {
    const taken = takeLaunchKey(window.location);
    if (!taken.present) return;
    history.replaceState(history.state, '', taken.address);
    if (!taken.key) return;
    CARE_DESKTOP_LAUNCH_KEY = taken.key;
    try {
      sessionStorage.setItem(KEY_STORE, taken.key);
    } catch (_) {
      // Without per-window storage the key still lives in this page; the bridge asks again later.
    }
  }

  function preload(name) {
    const link = document.createElement('link');
    link.rel = 'preload';
    link.as = 'script';
    link.href = moduleUrl(name);
    document.head.append(link);
  }

  // Resolves when the module has run. A module that throws while running counts as
  // missing: the globals it should have defined are incomplete.
  function runModule(name) {
    return new Promise((resolve, reject) => {
      const script = document.createElement('script');
      script.src = moduleUrl(name);
      let thrown = null;
      const onError = (event) => {
        if (event.filename && event.filename.endsWith(`/${script.getAttribute('src')}`)) thrown = event.error || event.message;
      };
      window.addEventListener('error', onError);
      const done = () => window.removeEventListener('error', onError);
      script.addEventListener('load', () => {
        done();
        if (thrown) reject(new Error(`${MSG_MODULE} (${name})`));
        else resolve();
      });
      script.addEventListener('error', () => { done(); reject(new Error(MSG_MODULE)); });
      document.body.append(script);
    });
  }

  /** Runs the filled slots of CARE_BOOT_REPAIRS in their fixed order; the first that throws ends it. */
  async function runRepairs() {
    for (const name of REPAIRS) {
      const repair = CARE_BOOT_REPAIRS[name];
      if (repair) await repair();
    }
  }

  async function boot() {
    const banner = document.getElementById('appLoading');
    const main = document.getElementById('appMain');
    try {
      if (typeof CareStorage !== 'object' || !CareStorage) throw new Error(MSG_MODULE);
      CARE_INITIAL_STATE = await CareStorage.load();
      CARE_BOOT_MODULES.slice(0, LOOK_AHEAD).forEach(preload);
      for (let i = 0; i < CARE_BOOT_MODULES.length; i += 1) {
        if (i + LOOK_AHEAD < CARE_BOOT_MODULES.length) preload(CARE_BOOT_MODULES[i + LOOK_AHEAD]);
        await runModule(CARE_BOOT_MODULES[i]);
      }
      await runRepairs();
      const steps = CARE_BOOT_STEPS;
      if (steps.officeNotices) steps.officeNotices();
      if (new URLSearchParams(window.location.search).has('connectFolder') && steps.attendanceView) steps.attendanceView();
      main.inert = false;
      banner.hidden = true;
      // The one-month check runs once the page is usable, so its dialog can be answered.
      if (steps.retentionCheck) steps.retentionCheck();
      // The host's copy is offered once the page is usable, so its question can be answered.
      if (steps.hostBackupOffer) steps.hostBackupOffer();
      document.documentElement.dataset.boot = 'ready';
    } catch (error) {
      banner.textContent = failureText(error);
      banner.classList.add('is-failed');
      banner.setAttribute('role', 'alert');
      document.documentElement.dataset.boot = 'failed';
    }
  }

  return { RELEASE, LOOK_AHEAD, REPAIRS, takeLaunchKey, moduleUrl, failureText, handOffLaunchKey, runRepairs, boot };
})();

if (typeof document !== 'undefined') {
  CareBoot.handOffLaunchKey();
  CareBoot.boot();
}
if (typeof module === 'object' && module.exports) module.exports = { CARE_BOOT_MODULES, CARE_BOOT_REPAIRS, CARE_BOOT_STEPS, CareBoot };
