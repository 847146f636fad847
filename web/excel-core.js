'use strict';
// Attendance workbooks: reading the two layouts of the national system, and the time
// arithmetic of a visit that the visit rules measure with.
// Pure: no DOM, no storage, no clock. Also loaded inside the workbook worker, where no
// other core exists, so it relies on none.
const CareExcel = (() => {
  const MINUTE_MS = 60000;
  const DAY_MINUTES = 1440;
  const text = (value) => (value === undefined || value === null ? '' : String(value).trim());

  // Readers of "YYYY-MM-DDTHH:MM[:SS]" and "H:MM[:SS]" by character codes: the rules read
  // several of them for every visit on every render, and a regular expression's match
  // leaves a list of texts behind each time.
  const digit = (value, at) => {
    const code = value.charCodeAt(at);
    return code >= 48 && code <= 57 ? code - 48 : -1;
  };
  // The number of the `count` digits at `at`, or -1.
  function digits(value, at, count) {
    let number = 0;
    for (let i = 0; i < count; i += 1) {
      const d = digit(value, at + i);
      if (d < 0) return -1;
      number = number * 10 + d;
    }
    return number;
  }

  function stamp(value) {
    const { length } = value;
    if ((length !== 16 && length !== 19) || value[4] !== '-' || value[7] !== '-' || value[10] !== 'T' || value[13] !== ':') return null;
    if (length === 19 && value[16] !== ':') return null;
    const year = digits(value, 0, 4);
    const month = digits(value, 5, 2);
    const day = digits(value, 8, 2);
    const hours = digits(value, 11, 2);
    const minutes = digits(value, 14, 2);
    const secs = length === 19 ? digits(value, 17, 2) : 0;
    if (year < 0 || month < 0 || day < 0 || hours < 0 || minutes < 0 || secs < 0) return null;
    return Date.UTC(year, month - 1, day, hours, minutes, secs);
  }

  // A wall-clock timestamp read as if it were UTC: differences come out in wall-clock
  // minutes, whatever the zone of the computer and across daylight-saving changes.
  function instant(value) {
    if (typeof value === 'string') {
      const exact = stamp(value);
      return exact !== null ? exact : stamp(value.trim());
    }
    return stamp(text(value));
  }

  // Milliseconds of the midnight of "YYYY-MM-DD" read as UTC, exactly as Date.parse reads
  // the date with "T00:00:00Z" (a day past the month's end rolls over; NaN for no date),
  // without writing that text for every visit.
  function midnight(date) {
    if (typeof date === 'string' && date.length === 10 && date[4] === '-' && date[7] === '-') {
      const year = digits(date, 0, 4);
      const month = digits(date, 5, 2);
      const day = digits(date, 8, 2);
      // Date.UTC reads years below 100 as 19xx: those go the long way.
      if (year >= 100 && month >= 1 && month <= 12 && day >= 1 && day <= 31) return Date.UTC(year, month - 1, day);
    }
    return Date.parse(`${date}T00:00:00Z`);
  }

  // Seconds since midnight of "HH:MM" or "HH:MM:SS" (one or two digits of hours); null
  // for an empty or unreadable value.
  function seconds(value) {
    const time = typeof value === 'string' ? value.trim() : text(value);
    const colon = time.indexOf(':');
    if (colon < 1 || colon > 2) return null;
    const hours = digits(time, 0, colon);
    const minutes = digits(time, colon + 1, 2);
    if (hours < 0 || minutes < 0) return null;
    if (time.length === colon + 3) return hours * 3600 + minutes * 60;
    if (time.length !== colon + 6 || time[colon + 3] !== ':') return null;
    const secs = digits(time, colon + 4, 2);
    return secs < 0 ? null : hours * 3600 + minutes * 60 + secs;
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
    return measuredAt(row, instant(row.startAt), instant(row.endAt), instant(row.actualStartAt), instant(row.actualEndAt));
  }

  /**
   * `measures` of a record whose four timestamps were read already (milliseconds, or null
   * for none): the rules compute a planned visit's from its date and times.
   */
  function measuredAt(record, startAt, endAt, actualStartAt, actualEndAt) {
    const row = record || {};
    return {
      startDifference: between(startAt, actualStartAt, row.start, row.actualStart, false),
      endDifference: between(endAt, actualEndAt, row.end, row.actualEnd, false),
      actualMinutes: between(actualStartAt, actualEndAt, row.actualStart, row.actualEnd, true),
      plannedMinutes: between(startAt, endAt, row.start, row.end, true),
    };
  }

  return { minutes, difference, measures, measuredAt, instant, midnight };
})();
if (typeof module === 'object' && module.exports) module.exports = CareExcel;
