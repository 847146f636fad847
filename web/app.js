'use strict';
// The shell's first shared globals: the live copy of the center state document, `save`
// (the one way any module commits it), and the small page helpers every screen uses.
//
// The live copy (`rows`, `centerMembers`, ...) is replaced, never mutated in place: a
// module builds new arrays, assigns them, calls `save`, and on a false answer assigns back
// what it held before. `save` itself puts back only what its own steps changed.
//
// Save steps. Before every commit `save` runs three steps that later modules own. Each slot
// of `CARE_SAVE_STEPS` is null until its module installs it, in one line, e.g.:
//
//   // member-toolbar-layout.js: record changes of personal data with every commit
//   CARE_SAVE_STEPS.memberChanges = (base, members, at) => CareMemberChanges.capture(base, members, at);
//   // needs-plan-policy-ui.js: needs data only for recipients with a provision plan
//   CARE_SAVE_STEPS.needsPlanPolicy = (members, reports) => CareNeedsPlanPolicy.cleanup(members, reports);
//   // app.js itself, below: link the workers of rows and schedules to employee profiles
//   CARE_SAVE_STEPS.employeeDirectory = (employees, members, rows, date) => CareEmployees.sync(employees, members, rows, date);
//
//   memberChanges(base, members, at) → members: `base` is a copy of the members as last
//     committed (kept by `save`), `at` the Seoul time "YYYY-MM-DDTHH:MM:SS.mmm+09:00".
//   needsPlanPolicy(members, reports) → {members, reports} (further keys are ignored).
//   employeeDirectory(employees, members, rows, date) → employees; `date` is today in Seoul.
//
// A step that throws fails the save like a failed commit. What a step needs after a
// successful commit (redrawing a summary, say) goes into a wrapper of `save`.

// `var`: page-wide globals that other modules assign by name.
var rows = [];
var centerMembers = [];
var centerHistory = [];
var careReports = [];
var staffReports = [];
var employeeDirectory = [];
var officeTasks = { tasks: [], completions: {} };
var centerProfile = { name: '금잔화재가장기요양(센터)', institutionCode: '' };
var centerSaving = false;
// The attendance calendar's recipient filter ("" for everyone), set by the recipient picker.
var recipientFilter = '';
var CARE_SAVE_STEPS = { memberChanges: null, needsPlanPolicy: null, employeeDirectory: null };
// The directory's core loads before this file and the step needs no screen, so every save
// links the workers it names; the directory screen comes later and only shows the result.
if (careCore('CareEmployees')) CARE_SAVE_STEPS.employeeDirectory = (employees, members, rows, date) => CareEmployees.sync(employees, members, rows, date);

const CARE_SAVE_MESSAGES = {
  busy: '저장 중입니다. 잠시 후 다시 시도해 주세요.',
  failed: '저장하지 못했습니다. 기존 자료는 유지했습니다.',
};

/**
 * An element whose text is `text` (as text, never markup).
 * @param {string} tag
 * @param {*} [text]
 * @param {string} [className]
 * @returns {HTMLElement}
 */
function el(tag, text, className) {
  const element = document.createElement(tag);
  if (text !== undefined && text !== null) element.textContent = String(text);
  if (className) element.className = className;
  return element;
}

/** Today "YYYY-MM-DD" in Asia/Seoul, whatever the computer's zone. */
function attendanceToday() {
  return CareClock.today();
}

let careModalOrder = 0;

/** Shows `dialog` modally, stamped with the next modal order so the newest can be found. */
function openModal(dialog) {
  careModalOrder += 1;
  dialog.dataset.modalOrder = String(careModalOrder);
  dialog.showModal();
}

/**
 * Shows `date` on the attendance calendar: its chosen day and shown month, redrawn. Every
 * screen that wants the calendar at a day hands over here; a page whose calendar is not
 * loaded yet has nothing to move.
 * @param {string} date "YYYY-MM-DD"
 */
function showAttendanceDate(date) {
  if (typeof selected === 'undefined' || typeof view === 'undefined') return;
  selected = date;
  view = date;
  if (typeof render === 'function') render();
}

/** Writes `text` into the attendance message line of the RFID screen. */
function showAttendanceMessage(text) {
  if (typeof document === 'undefined') return;
  const line = document.getElementById('message');
  if (line) line.textContent = text == null ? '' : String(text);
}

// When a window of a newer version takes the storage over, storage.js closes this page's
// connection for good and says so with this event. Nothing can be stored from here any
// more, so the reason goes where the boot puts what stops the page (the loading banner,
// which stays), besides the message line.
if (typeof window === 'object' && window && typeof window.addEventListener === 'function') {
  window.addEventListener('care-storage-closed', (event) => {
    const text = event.detail && event.detail.message;
    showAttendanceMessage(text);
    const banner = typeof document === 'undefined' ? null : document.getElementById('appLoading');
    if (!banner) return;
    banner.textContent = text;
    banner.classList.add('is-failed');
    banner.setAttribute('role', 'alert');
    banner.hidden = false;
  });
}

// The live copy and the base of the member change capture, from the document the boot
// loaded (null when nothing was ever stored).
let careCommittedMembers = [];
(() => {
  const loaded = typeof CARE_INITIAL_STATE === 'object' && CARE_INITIAL_STATE ? CARE_INITIAL_STATE : {};
  const list = (value) => (Array.isArray(value) ? value : []);
  const objectOrNull = (value) => (value && typeof value === 'object' && !Array.isArray(value) ? value : null);
  rows = list(loaded.rows);
  centerMembers = list(loaded.members);
  centerHistory = list(loaded.history);
  careReports = list(loaded.reports);
  staffReports = list(loaded.staffReports);
  employeeDirectory = list(loaded.employees);
  officeTasks = objectOrNull(loaded.officeTasks) || officeTasks;
  centerProfile = { ...centerProfile, ...objectOrNull(loaded.centerProfile) };
  careCommittedMembers = JSON.parse(JSON.stringify(centerMembers));
  // Members for recipients of rows who have none, and workers linked to profiles; kept in
  // memory and stored with the next commit.
  const today = attendanceToday();
  if (typeof CareMembers === 'object' && CareMembers && typeof CareMembers.syncMembers === 'function') {
    centerMembers = CareMembers.syncMembers(centerMembers, rows, today);
  }
  if (typeof CareEmployees === 'object' && CareEmployees && typeof CareEmployees.sync === 'function') {
    employeeDirectory = CareEmployees.sync(employeeDirectory, centerMembers, rows, today);
  }
})();

/** The Seoul wall-clock time with milliseconds and its offset, "YYYY-MM-DDTHH:MM:SS.mmm+09:00". */
function careSeoulTimestamp() {
  return CareClock.seoulStamp();
}

// Makes the main area and every open dialog inert; answers how to put each back.
function careHoldInput() {
  if (typeof document === 'undefined') return [];
  const held = [document.getElementById('appMain'), ...document.querySelectorAll('dialog[open]')].filter(Boolean);
  return held.map((element) => {
    const before = element.inert;
    element.inert = true;
    return () => { element.inert = before; };
  });
}

// After a commit: the committed members and reports become those of the boot document
// (created when nothing was stored at boot), and `members` (a copy taken when the commit
// was made) the base of the next capture. The boot document gets arrays of its own
// holding the committed records, which nobody changes in place.
function careRememberCommitted(data, members) {
  careCommittedMembers = members;
  const committed = { members: data.members.slice(), reports: data.reports.slice() };
  if (typeof CARE_INITIAL_STATE === 'undefined') return;
  if (CARE_INITIAL_STATE && typeof CARE_INITIAL_STATE === 'object') {
    CARE_INITIAL_STATE.members = committed.members;
    CARE_INITIAL_STATE.reports = committed.reports;
    return;
  }
  try {
    CARE_INITIAL_STATE = committed;
  } catch (error) {
    // Declared constant by the boot: readers then keep seeing null, as before the save.
  }
}

/**
 * Commits the live copy as the next revision (with `importEntry` and `options` as for
 * `CareStorage.commit`). Never throws; on false the user has been told why in the
 * attendance message line.
 * @param {object|null} [importEntry]
 * @param {{clearImports?: boolean}} [options]
 * @returns {Promise<boolean>}
 */
async function save(importEntry = null, options = {}) {
  if (centerSaving) {
    showAttendanceMessage(CARE_SAVE_MESSAGES.busy);
    return false;
  }
  centerSaving = true;
  const membersBefore = centerMembers;
  const reportsBefore = careReports;
  const employeesBefore = employeeDirectory;
  let releases = [];
  try {
    releases = careHoldInput();
    const steps = CARE_SAVE_STEPS;
    if (typeof steps.memberChanges === 'function') {
      centerMembers = steps.memberChanges(careCommittedMembers, centerMembers, careSeoulTimestamp());
    }
    if (typeof steps.needsPlanPolicy === 'function') {
      const cleaned = steps.needsPlanPolicy(centerMembers, careReports);
      centerMembers = cleaned.members;
      careReports = cleaned.reports;
    }
    if (typeof steps.employeeDirectory === 'function') {
      employeeDirectory = steps.employeeDirectory(employeeDirectory, centerMembers, rows, attendanceToday());
    }
    // The live copy itself goes to the storage: `commit` takes its own copy of the document
    // before it awaits anything (the store's clone at its put), so no whole-document copy
    // is made here. The capture base is copied right before, with nothing in between, since
    // it must stay what was committed whatever later happens to the live records.
    const data = {
      schema: 2,
      rows,
      members: centerMembers,
      history: centerHistory,
      reports: careReports,
      staffReports,
      employees: employeeDirectory,
      officeTasks,
      centerProfile,
    };
    const committedMembers = JSON.parse(JSON.stringify(centerMembers));
    await CareStorage.commit(data, importEntry, options);
    careRememberCommitted(data, committedMembers);
    return true;
  } catch (error) {
    centerMembers = membersBefore;
    careReports = reportsBefore;
    employeeDirectory = employeesBefore;
    showAttendanceMessage((error && error.message) || CARE_SAVE_MESSAGES.failed);
    return false;
  } finally {
    centerSaving = false;
    releases.forEach((release) => release());
  }
}
