'use strict';
// The owner of the center state document on the page: the live copy of its eight fields,
// `save` and `persistCenter` (the one commit path), and the notices that follow a commit.
//
// Uses: CareStorage (the store of the document), CareClock (today and the time of a save),
//   careCore and CareEmployees (the directory's save step), bootstrap.js: CARE_INITIAL_STATE (the
//   boot's document).
//
// The live copy is replaced, never mutated in place. A screen hands the fields it changed
// to `CareCenter.commit({members, rows, ...})` (or `persistCenter`): the owner swaps them
// in, runs the save steps, commits the whole document as one revision and, when anything
// fails, puts every field back as it was before the commit began. Only then are the
// subscribers told (`CareCenter.onCommitted`), so a screen redraws on the owner's notice
// instead of probing another screen's globals.
//
// The document's global names (`rows`, `centerMembers`, `centerHistory`, `careReports`,
// `staffReports`, `employeeDirectory`, `officeTasks`, `centerProfile`) are accessors onto
// this owner. Assigning one still changes the live copy (a later module written against
// those names keeps working) but stores nothing until the next commit; our screens commit
// through the owner instead.
//
// Save steps. Before every commit three steps that later modules own run on the live copy.
// Each slot of `CARE_SAVE_STEPS` is null until its module installs it, in one line:
//
//   memberChanges(base, members, at) → members: `base` is a copy of the members as last
//     committed, `at` the Seoul time "YYYY-MM-DDTHH:MM:SS.mmm+09:00" (member-toolbar-layout.js).
//   needsPlanPolicy(members, reports) → {members, reports} (further keys are ignored).
//   employeeDirectory(employees, members, rows, date) → employees; `date` is today in Seoul
//     (installed here: the directory's core loads before this file and needs no screen).
//
// A step that throws fails the save like a failed commit.

// Slots, not wrappers of `save`: the order of the steps is fixed whatever the load order.
var CARE_SAVE_STEPS = { memberChanges: null, needsPlanPolicy: null, employeeDirectory: null };

const CareCenter = (() => {
  const FIELDS = Object.freeze(['rows', 'members', 'history', 'reports', 'staffReports', 'employees', 'officeTasks', 'centerProfile']);
  // The page-wide name of each field, as older modules and every later one know it.
  const GLOBAL_NAMES = Object.freeze({
    rows: 'rows', members: 'centerMembers', history: 'centerHistory', reports: 'careReports',
    staffReports: 'staffReports', employees: 'employeeDirectory', officeTasks: 'officeTasks', centerProfile: 'centerProfile',
  });
  const DEFAULT_PROFILE = Object.freeze({ name: '금잔화재가장기요양(센터)', institutionCode: '' });
  const MESSAGES = Object.freeze({
    busy: '저장 중입니다. 잠시 후 다시 시도해 주세요.',
    failed: '저장하지 못했습니다. 기존 자료는 유지했습니다.',
  });

  const list = (value) => (Array.isArray(value) ? value : []);
  const objectOrNull = (value) => (value && typeof value === 'object' && !Array.isArray(value) ? value : null);

  /** The live copy as a fresh document would hold it, from `loaded` (null when nothing was stored). */
  function fromDocument(loaded) {
    const source = objectOrNull(loaded) || {};
    return {
      rows: list(source.rows),
      members: list(source.members),
      history: list(source.history),
      reports: list(source.reports),
      staffReports: list(source.staffReports),
      employees: list(source.employees),
      officeTasks: objectOrNull(source.officeTasks) || { tasks: [], completions: {} },
      centerProfile: { ...DEFAULT_PROFILE, ...objectOrNull(source.centerProfile) },
    };
  }

  let state = fromDocument(CARE_INITIAL_STATE);
  // The fields as last committed (or loaded): what a notice reports as changed is measured
  // against them, and the member change capture starts from a copy of their members.
  let committed = { ...state };
  let committedMembers = JSON.parse(JSON.stringify(state.members));
  let saving = false;
  let lastFailure = '';
  const committedListeners = [];
  const endedListeners = [];

  // The fields a caller hands over; one left undefined is not handed over.
  function checkChanges(changes) {
    const given = {};
    for (const [key, value] of Object.entries(objectOrNull(changes) || {})) {
      if (!FIELDS.includes(key)) throw new TypeError(`CareCenter: no field "${key}" in the center state`);
      if (value !== undefined) given[key] = value;
    }
    return given;
  }

  /** One field of the live copy. */
  function get(field) {
    if (!FIELDS.includes(field)) throw new TypeError(`CareCenter: no field "${field}" in the center state`);
    return state[field];
  }

  /** The eight fields of the live copy as one object of their own (the values are shared: never change them). */
  function snapshot() {
    return { ...state };
  }

  /**
   * Changes the live copy without storing it; the next commit stores it. For what the page
   * derives in memory (members for the recipients of rows at start, the directory's links)
   * and for the global names' setters.
   * @param {Partial<Record<string, *>>} changes
   */
  function adopt(changes) {
    state = { ...state, ...checkChanges(changes) };
  }

  // The Seoul wall-clock time with milliseconds and its offset, the member capture's stamp.
  const seoulStamp = () => CareClock.seoulStamp();

  // Makes the main area and every open dialog inert; answers how to put each back.
  function holdInput() {
    if (typeof document === 'undefined' || !document) return [];
    const held = [document.getElementById('appMain'), ...document.querySelectorAll('dialog[open]')].filter(Boolean);
    return held.map((element) => {
      const before = element.inert;
      element.inert = true;
      return () => { element.inert = before; };
    });
  }

  function runSteps() {
    const steps = CARE_SAVE_STEPS;
    if (typeof steps.memberChanges === 'function') {
      state = { ...state, members: steps.memberChanges(committedMembers, state.members, seoulStamp()) };
    }
    if (typeof steps.needsPlanPolicy === 'function') {
      const cleaned = steps.needsPlanPolicy(state.members, state.reports);
      state = { ...state, members: cleaned.members, reports: cleaned.reports };
    }
    if (typeof steps.employeeDirectory === 'function') {
      state = { ...state, employees: steps.employeeDirectory(state.employees, state.members, state.rows, CareClock.today()) };
    }
  }

  // The committed members and reports become those of the boot document (created when
  // nothing was stored at boot), in arrays of its own that nobody changes in place.
  function rememberBootDocument(data) {
    const kept = { members: data.members.slice(), reports: data.reports.slice() };
    if (objectOrNull(CARE_INITIAL_STATE)) {
      CARE_INITIAL_STATE.members = kept.members;
      CARE_INITIAL_STATE.reports = kept.reports;
      return;
    }
    try {
      CARE_INITIAL_STATE = kept;
    } catch (error) {
      // Declared constant by the boot: readers then keep seeing null, as before the save.
    }
  }

  // Whether a member of `before` is gone from `after`: the storage then scrubs its import entries.
  function membersLeft(before, after) {
    if (before === after) return false;
    const ids = new Set(after.map((member) => member && member.id));
    return before.some((member) => member && !ids.has(member.id));
  }

  function tell(listeners, ...args) {
    for (const listener of listeners.slice()) {
      try {
        listener(...args);
      } catch (error) {
        // A subscriber's fault is no failure of the commit, which is durable by now.
        if (typeof console === 'object') console.error(error);
      }
    }
  }

  // Sentences a failure's message may open with that a screen's own lead already says.
  const SAID_BY_LEAD = ['저장하지 못했습니다.', '기존 자료는 유지했습니다.'];

  /**
   * A screen's failure line: its own `lead` ("저장하지 못했습니다. 기존 … 유지됩니다.") and
   * then what the failure adds, each said once.
   * @param {string} lead
   * @param {string} [message] the failure's message (the last failure's by default)
   * @returns {string}
   */
  function failureText(lead, message = lastFailure) {
    let reason = typeof message === 'string' ? message.trim() : '';
    for (const sentence of SAID_BY_LEAD) if (reason.startsWith(sentence)) reason = reason.slice(sentence.length).trim();
    return reason ? `${lead} ${reason}` : lead;
  }

  /**
   * The one commit path: swaps `changes` into the live copy, runs the save steps, commits the
   * whole document as the next revision and, on any failure, puts every field back as it was
   * before the call. Subscribers hear of the end of every save and, after a success, of the
   * commit. Never throws for a failed save (an unknown field is a fault of the caller).
   * @param {Partial<Record<'rows'|'members'|'history'|'reports'|'staffReports'|'employees'|'officeTasks'|'centerProfile', *>>} [changes]
   * @param {{entry?: object|null, clearImports?: boolean}} [options] `entry`: an import entry stored with the revision
   * @returns {Promise<{ok: boolean, message: string}>} `message` the reason of a failure, "" on success
   */
  async function commit(changes = {}, options = {}) {
    const given = checkChanges(changes);
    const { entry = null, clearImports = false, ...storageOptions } = objectOrNull(options) || {};
    if (saving) {
      showAttendanceMessage(MESSAGES.busy);
      lastFailure = MESSAGES.busy;
      tell(endedListeners, false, MESSAGES.busy);
      return { ok: false, message: MESSAGES.busy };
    }
    saving = true;
    const before = state;
    let releases = [];
    let message = '';
    try {
      releases = holdInput();
      state = { ...state, ...given };
      runSteps();
      // The live copy itself goes to the storage: `commit` takes its own copy of the
      // document before it awaits anything (the store's clone at its put). The capture
      // base is copied right before, with nothing in between, since it must stay what was
      // committed whatever later happens to the live records.
      const data = { schema: 2 };
      for (const field of FIELDS) data[field] = state[field];
      const membersCopy = JSON.parse(JSON.stringify(state.members));
      await CareStorage.commit(data, entry, { ...storageOptions, clearImports });
      committedMembers = membersCopy;
      rememberBootDocument(data);
    } catch (error) {
      state = before;
      // The storage's and the save steps' messages are the office's; an exception's own
      // text (a browser's, in English) is not.
      const text = error && typeof error.message === 'string' ? error.message : '';
      message = /[가-힣]/.test(text) ? text : MESSAGES.failed;
      showAttendanceMessage(message);
    } finally {
      saving = false;
      releases.forEach((release) => release());
    }
    const ok = !message;
    lastFailure = message;
    tell(endedListeners, ok, message);
    if (ok) {
      const previous = committed;
      committed = { ...state };
      const changed = new Set(FIELDS.filter((field) => state[field] !== previous[field]));
      const imports = Boolean(entry || clearImports) || membersLeft(previous.members, state.members);
      tell(committedListeners, { changed, imports });
    }
    return { ok, message };
  }

  /**
   * Subscribes to every successful commit: `listener({changed, imports})`, `changed` the set
   * of fields that are other values than at the commit before, `imports` true when the
   * import entries changed with it (one added, all cleared, or those of removed members
   * scrubbed). Answers the way to unsubscribe.
   * @param {(notice: {changed: Set<string>, imports: boolean}) => void} listener
   * @returns {() => void}
   */
  function onCommitted(listener) {
    committedListeners.push(listener);
    return () => {
      const at = committedListeners.indexOf(listener);
      if (at >= 0) committedListeners.splice(at, 1);
    };
  }

  /**
   * Subscribes to the end of every save, stored or not: `listener(ok, message)`.
   * @param {(ok: boolean, message: string) => void} listener
   */
  function onSaveEnded(listener) {
    endedListeners.push(listener);
  }

  return Object.freeze({
    FIELDS, GLOBAL_NAMES, MESSAGES,
    get, snapshot, adopt, commit, onCommitted, onSaveEnded,
    saving: () => saving,
    /** The reason of the last failed save, "" after a successful one. */
    lastFailure: () => lastFailure,
    failureText,
  });
})();

// The global names of the document's fields, as accessors onto the owner. Not configurable,
// so no later script can declare one of these names again and split the live copy in two.
for (const field of CareCenter.FIELDS) {
  Object.defineProperty(globalThis, CareCenter.GLOBAL_NAMES[field], {
    get: () => CareCenter.get(field),
    set: (value) => CareCenter.adopt({ [field]: value }),
    enumerable: true,
    configurable: false,
  });
}
// Read-only: set while a save runs (work that ends in a save tests it first).
Object.defineProperty(globalThis, 'centerSaving', { get: () => CareCenter.saving(), enumerable: true, configurable: false });
// Read-only: the reason of the last failed save.
Object.defineProperty(globalThis, 'lastSaveFailure', { get: () => CareCenter.lastFailure(), enumerable: true, configurable: false });

if (careCore('CareEmployees')) {
  CARE_SAVE_STEPS.employeeDirectory = (employees, members, rows, date) => careCore('CareEmployees').sync(employees, members, rows, date);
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
  const result = await CareCenter.commit({}, { ...options, entry: importEntry });
  return result.ok;
}

/**
 * Commits a changed set of the center's lists in one revision; every field is put back when
 * the commit fails. The screens' way to commit members, rows and history, and with `more`
 * any other field of the document (`reports`, `staffReports`, `employees`, `officeTasks`,
 * `centerProfile`).
 * @param {object[]} members
 * @param {object[]} [nextRows]
 * @param {object[]} [nextHistory]
 * @param {object} [more]
 * @returns {Promise<boolean>}
 */
async function persistCenter(members, nextRows = rows, nextHistory = centerHistory, more = {}) {
  const result = await CareCenter.commit({ ...more, members, rows: nextRows, history: nextHistory });
  return result.ok;
}

/** Writes `text` into the attendance message line of the RFID screen. */
function showAttendanceMessage(text) {
  if (typeof document === 'undefined' || !document) return;
  const line = document.getElementById('message');
  if (line) line.textContent = text == null ? '' : String(text);
}
