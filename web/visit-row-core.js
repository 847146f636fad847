'use strict';
// One attendance row as the visit view and the rules read it: whether it carries a tag,
// whether the national system reports it as entered by hand, the contracted times it is
// measured against (its own, or its planned visit's on its date), and the comparison
// signature that a stored review must still match.
// Pure: no DOM, no storage, no clock.

// Uses: CareDates (times and timestamps).
const CareVisitRows = (() => {
  const { text } = CareValues;
  const dates = careUses('CareDates');
  const dateValid = (value) => dates().dateValid(value);
  const seconds = (time) => dates().seconds(time);
  const addDays = (date, n) => dates().addDays(date, n);

  const DIRECT_INPUT_WORDS = ['직접입력', '수기입력', '수동입력'];

  /** True when the row carries any of its four tag fields. */
  function hasTag(row) {
    if (!row) return false;
    return filled(row.actualStart) || filled(row.actualEnd) || filled(row.actualStartAt) || filled(row.actualEndAt);
  }

  // A value whose text is not empty.
  const filled = (value) => (typeof value === 'string' ? value !== '' : value !== undefined && value !== null && String(value) !== '');

  /** True when the row has a start tag (a time or a timestamp). */
  const hasStart = (row) => text(row.actualStart) !== '' || text(row.actualStartAt) !== '';

  /** True when the row has an end tag. */
  const hasEnd = (row) => text(row.actualEnd) !== '' || text(row.actualEndAt) !== '';

  /** True when the national system reports the visit as entered by hand. */
  function directInput(row) {
    const kind = text(row && row.transmission);
    // Every such word ends in "력": most rows ("RFID") are answered without a copy.
    if (!kind.includes('력')) return false;
    const squeezed = kind.replace(/\s+/g, '');
    return DIRECT_INPUT_WORDS.some((word) => squeezed.includes(word));
  }

  const pad = (value) => (value < 10 ? `0${value}` : String(value));

  // "YYYY-MM-DDTHH:MM:SS" of a date and the seconds of a time, or "" without either.
  function stampAt(date, total) {
    if (total === null || !dateValid(date)) return '';
    return `${date}T${pad(Math.floor(total / 3600))}:${pad(Math.floor(total / 60) % 60)}:${pad(total % 60)}`;
  }

  // "YYYY-MM-DDTHH:MM:SS" of a date and a time, or "" without either.
  const stampOf = (date, time) => stampAt(date, seconds(time));

  // A visit that ends before it starts ends on the next day: its end timestamp must say so,
  // or its length and its end deviation come out a day off. `from` and `to` are seconds.
  function endStampAt(date, from, to) {
    return stampAt(from !== null && to !== null && to < from && dateValid(date) ? addDays(date, 1) : date, to);
  }

  const endStampOf = (date, start, end) => endStampAt(date, seconds(start), seconds(end));

  /**
   * The times a visit is measured against: its own contract, or with a planned visit the
   * plan's start and end on the row's date.
   * @param {object} row a view row
   */
  function referenceRecord(row) {
    const plan = row && row.personalPlan;
    if (!plan) return row || {};
    const date = text(row.date);
    return { ...row, start: text(plan.start), end: text(plan.end), startAt: stampOf(date, plan.start), endAt: endStampOf(date, plan.start, plan.end) };
  }

  /**
   * The contracted and tagged times of `referenceRecord` alone, as one small record: what
   * the rules measure, without copying the whole row for every visit of every render.
   */
  function referenceTimes(row) {
    const record = row || {};
    const plan = record.personalPlan;
    const date = text(record.date);
    // The plan's times are read once for both stamps: the rules ask this of every visit.
    const from = plan ? seconds(plan.start) : null;
    const to = plan ? seconds(plan.end) : null;
    return {
      date,
      start: text(plan ? plan.start : record.start), end: text(plan ? plan.end : record.end),
      startAt: plan ? stampAt(date, from) : text(record.startAt),
      endAt: plan ? endStampAt(date, from, to) : text(record.endAt),
      actualStart: text(record.actualStart), actualEnd: text(record.actualEnd),
      actualStartAt: text(record.actualStartAt), actualEndAt: text(record.actualEndAt),
    };
  }

  /** True when a one-time change makes the visit count as normal. */
  function temporalAccepted(row) {
    return Boolean(row && row.singleScheduleAccepted);
  }

  /**
   * Text that changes whenever anything that a review judged changes; a stored review
   * counts only while its signature equals the row's.
   */
  function comparisonSignature(row) {
    const record = row || {};
    const reference = referenceRecord(record);
    const parts = [
      text(record.date), text(reference.start), text(reference.end), text(record.start), text(record.end),
      text(record.actualStartAt) || text(record.actualStart), text(record.actualEndAt) || text(record.actualEnd),
      Boolean(record.personalUnexpected),
    ];
    const current = record.currentContract;
    if (current && (seconds(current.start) !== seconds(record.start) || seconds(current.end) !== seconds(record.end))) {
      parts.push(text(current.start), text(current.end));
    }
    if (directInput(record)) parts.push('direct-input');
    if (record.rfidProviderMismatch) parts.push('provider', text(record.rfidExpectedWorker));
    if (record.expectedProvider) parts.push('expected-provider', text(record.expectedProvider.worker));
    return JSON.stringify(parts);
  }


  /**
   * Milliseconds of a wall-clock timestamp (a text, or milliseconds read already), else of
   * the date and time (a day later when `after` is a later time of the same day), else of
   * the date's midnight; null without a date.
   */
  function dueAt(date, timestamp, time, after) {
    const { instant, midnight, seconds: secondsOf, DAY_MS } = dates();
    const exact = typeof timestamp === 'number' ? timestamp : instant(timestamp);
    if (exact !== null) return exact;
    const start = midnight(date);
    const at = secondsOf(time);
    if (Number.isNaN(start)) return null;
    if (at === null) return start;
    const before = after === null || after === undefined ? null : secondsOf(after);
    return start + at * 1000 + (before !== null && at < before ? DAY_MS : 0);
  }

  /** The span of a visit in milliseconds: timestamps, else date and times, else null. */
  function span(date, start, end, startAt, endAt) {
    const from = dueAt(date, startAt, start, null);
    const to = dueAt(date, endAt, end, start);
    return text(startAt || start) && text(endAt || end) && from !== null && to !== null ? [from, to] : null;
  }

  return { hasTag, hasStart, hasEnd, directInput, dueAt, span, stampAt, endStampAt, referenceRecord, referenceTimes, temporalAccepted, comparisonSignature };
})();
careDefine('CareVisitRows', CareVisitRows);
