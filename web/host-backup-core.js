'use strict';
// The center's copies on the host: the body the page hands over, whether a copy is due
// after a save, whether a copy should be offered at start, and the line that names a copy.
// Pure: no DOM, no network; today comes from the one clock.
//
// A copy holds the center state document only. The import history (every attendance
// workbook with its bytes) lives in a store of its own and is not part of it.
//
// Uses: CareClock (today in Seoul, when a caller hands none in).
const CareHostBackup = (() => {
  const clock = careUses('CareClock');
  const FIELDS = Object.freeze(['rows', 'members', 'history', 'reports', 'staffReports', 'employees', 'officeTasks', 'centerProfile']);
  // A copy this much newer than the page's last save is offered even when the page holds data.
  const MUCH_OLDER_MS = 3 * 24 * 3600 * 1000;
  // After the day's first copy, a save hands over a new one once this much time has passed.
  const RESEND_MS = 3600 * 1000;
  const SEOUL_OFFSET_MS = 9 * 3600 * 1000;   // Seoul keeps no summer time
  const seoulDay = (ms) => new Date(ms + SEOUL_OFFSET_MS).toISOString().slice(0, 10);

  const list = (value) => (Array.isArray(value) ? value : []);
  const time = (text) => {
    const at = Date.parse(String(text || ''));
    return Number.isFinite(at) ? at : NaN;
  };

  /**
   * The body of a hand-over: the whole document of `fields` with its revision and time.
   * @param {Record<string, *>} fields the eight fields of the live copy
   * @param {number} revision
   * @param {string} savedAt ISO time of the last save
   */
  function payload(fields, revision, savedAt) {
    const data = { schema: 2 };
    for (const field of FIELDS) data[field] = fields[field];
    return { revision: Math.max(0, Math.floor(Number(revision) || 0)), savedAt: String(savedAt), data };
  }

  /** Whether a document holds nothing of a center (no recipient, visit, older row or document). */
  function isEmpty(fields) {
    const source = fields && typeof fields === 'object' ? fields : {};
    return ['rows', 'members', 'history', 'reports', 'staffReports'].every((field) => list(source[field]).length === 0);
  }

  /**
   * Whether a copy is due after a save: the first of each Seoul day, and then again once an
   * hour has passed since the last one handed over, so that a browser emptied in the
   * afternoon loses at most an hour of the day's work, not all but its first save. The host
   * keeps the newest copy of a day, so the later ones cost writes, not room.
   * @param {string} lastSentAt ISO time of the last copy handed over, "" when none
   * @param {string} [now] ISO time of this save
   */
  function due(lastSentAt, now = clock().now()) {
    const last = time(lastSentAt);
    const at = time(now);
    if (!Number.isFinite(last) || !Number.isFinite(at)) return true;
    if (seoulDay(last) !== seoulDay(at)) return true;
    return at - last >= RESEND_MS || at < last;
  }

  /**
   * The copy to offer at start, or null: the newest, when the page holds nothing, or when
   * the page's last save is much older than the copy (or unknown while the page holds
   * data: then never).
   * @param {Record<string, *>} fields the live copy
   * @param {string} localSavedAt ISO time of the page's last save, "" when unknown
   * @param {{savedAt: string}[]} copies the host's listing, newest first
   */
  function offerable(fields, localSavedAt, copies) {
    const latest = list(copies)[0];
    if (!latest) return null;
    if (isEmpty(fields)) return latest;
    const local = time(localSavedAt);
    const remote = time(latest.savedAt);
    if (!Number.isFinite(local) || !Number.isFinite(remote)) return null;
    return remote - local > MUCH_OLDER_MS ? latest : null;
  }

  /** "2027-01-05 18:02" in Seoul for an ISO time; "" for none. */
  function seoulMinute(text) {
    const at = time(text);
    if (!Number.isFinite(at)) return '';
    // Seoul keeps no summer time: its wall clock is UTC plus nine hours.
    return new Date(at + 9 * 3600 * 1000).toISOString().slice(0, 16).replace('T', ' ');
  }

  /** The line that names a copy: "2027-01-05 18:02 · 수급자 150명 · 방문 40건". */
  function label(copy) {
    const source = copy && typeof copy === 'object' ? copy : {};
    const members = Math.max(0, Number(source.members) || 0);
    const rows = Math.max(0, Number(source.rows) || 0);
    return `${seoulMinute(source.savedAt)} · 수급자 ${members}명 · 방문 ${rows}건`;
  }

  /**
   * The fields a restore commits from a copy's document: every field, so nothing of the
   * page's own stays mixed in. Throws the Korean message when it is no center document.
   */
  function restoredFields(body) {
    const data = body && typeof body === 'object' ? body.data : null;
    if (!data || typeof data !== 'object' || Array.isArray(data) || (data.schema !== undefined && data.schema !== 2)) {
      throw new Error('백업 자료를 읽지 못했습니다. 기존 자료는 유지했습니다.');
    }
    const fields = {};
    for (const field of FIELDS) {
      if (field === 'officeTasks') fields[field] = data.officeTasks && typeof data.officeTasks === 'object' ? data.officeTasks : { tasks: [], completions: {} };
      else if (field === 'centerProfile') fields[field] = data.centerProfile && typeof data.centerProfile === 'object' ? data.centerProfile : { name: '금잔화재가장기요양(센터)', institutionCode: '' };
      else fields[field] = list(data[field]);
    }
    return fields;
  }

  return Object.freeze({ FIELDS, MUCH_OLDER_MS, RESEND_MS, payload, isEmpty, due, offerable, seoulMinute, label, restoredFields });
})();
careDefine('CareHostBackup', CareHostBackup);
