'use strict';
// Attendance workbooks: reading the two layouts of the national system, and the time
// arithmetic of a visit that the visit rules measure with.
// Pure: no DOM, no storage, no clock. Also loaded inside the workbook worker, where no
// other core exists, so it relies on none.
const CareExcel = (() => {
  const MINUTE_MS = 60000;
  const DAY_MINUTES = 1440;
  const TIMESTAMP = /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2})(?::(\d{2}))?$/;
  const TIME = /^\s*(\d{1,2}):(\d{2})(?::(\d{2}))?\s*$/;

  const text = (value) => (value === undefined || value === null ? '' : String(value).trim());

  // A wall-clock timestamp read as if it were UTC: differences come out in wall-clock
  // minutes, whatever the zone of the computer and across daylight-saving changes.
  function instant(value) {
    const match = TIMESTAMP.exec(typeof value === 'string' ? value : text(value)) || TIMESTAMP.exec(text(value));
    if (!match) return null;
    // Read by index: the rules read several timestamps of every visit on every render.
    return Date.UTC(+match[1], match[2] - 1, +match[3], +match[4], +match[5], match[6] ? +match[6] : 0);
  }

  // Seconds since midnight of "HH:MM" or "HH:MM:SS"; null for an empty value.
  function seconds(value) {
    const match = TIME.exec(text(value));
    return match ? Number(match[1]) * 3600 + Number(match[2]) * 60 + Number(match[3] || 0) : null;
  }

  const fieldsOf = (actual) => (actual
    ? { start: 'actualStart', end: 'actualEnd', startAt: 'actualStartAt', endAt: 'actualEndAt' }
    : { start: 'start', end: 'end', startAt: 'startAt', endAt: 'endAt' });

  // Minutes from one moment to another: from their two instants when both exist, else from
  // their two times (with `wrap` an end before the start lies on the next day), else null.
  function between(fromInstant, toInstant, fromTime, toTime, wrap) {
    if (fromInstant !== null && toInstant !== null) return (toInstant - fromInstant) / MINUTE_MS;
    const from = seconds(fromTime);
    const to = seconds(toTime);
    if (from === null || to === null) return null;
    return wrap ? ((to - from) / 60 + DAY_MINUTES) % DAY_MINUTES : (to - from) / 60;
  }

  /**
   * Duration in minutes of the contracted visit, or with `actual` of the tagged one: from
   * the two timestamps when both exist, else from the two times (an end before the start
   * lies on the next day), else null.
   * @param {object} record an attendance row
   * @param {boolean} [actual]
   * @returns {number|null}
   */
  function minutes(record, actual = false) {
    const row = record || {};
    const names = fieldsOf(actual);
    return between(instant(row[names.startAt]), instant(row[names.endAt]), row[names.start], row[names.end], true);
  }

  /**
   * Tagged minus contracted start (or, with `ending`, end) in minutes, signed: from the
   * timestamps when both exist, else from the two times without wrapping, else null.
   * @param {object} record an attendance row
   * @param {boolean} [ending]
   * @returns {number|null}
   */
  function difference(record, ending = false) {
    const row = record || {};
    const contract = ending ? 'end' : 'start';
    const tag = ending ? 'actualEnd' : 'actualStart';
    return between(instant(row[`${contract}At`]), instant(row[`${tag}At`]), row[contract], row[tag], false);
  }

  /**
   * `difference` of the start and of the end, and `minutes` of the tagged and of the
   * contracted visit, at once: each timestamp is read once, not twice (the rules measure
   * every visit of the month on every render).
   * @param {object} record an attendance row
   * @returns {{startDifference: number|null, endDifference: number|null, actualMinutes: number|null, plannedMinutes: number|null}}
   */
  function measures(record) {
    const row = record || {};
    const startAt = instant(row.startAt);
    const endAt = instant(row.endAt);
    const actualStartAt = instant(row.actualStartAt);
    const actualEndAt = instant(row.actualEndAt);
    return {
      startDifference: between(startAt, actualStartAt, row.start, row.actualStart, false),
      endDifference: between(endAt, actualEndAt, row.end, row.actualEnd, false),
      actualMinutes: between(actualStartAt, actualEndAt, row.actualStart, row.actualEnd, true),
      plannedMinutes: between(startAt, endAt, row.start, row.end, true),
    };
  }

  return { minutes, difference, measures, instant };
})();
if (typeof module === 'object' && module.exports) module.exports = CareExcel;
