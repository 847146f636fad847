'use strict';
// Attendance workbooks: reading the two layouts of the national system, and the time
// arithmetic of a visit that the visit rules measure with.
// Pure: no DOM, no storage, no clock. Also loaded inside the workbook worker, with the
// dates core beside it and no other.

// Uses: CareDates (timestamps and times).
const CareExcel = (() => {
  const MINUTE_MS = 60000;
  const DAY_MINUTES = 1440;
  const dates = careUses('CareDates');
  const instant = (value) => dates().instant(value);
  const seconds = (value) => dates().seconds(value);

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

  // ---- layouts ------------------------------------------------------------------------

  // A header stands within the first rows; below them a file of another kind is not read
  // as attendance however its later rows look.
  const LAYOUT_ROWS = 12;
  const MONTHLY_HEADERS = ['수급자명', '시작일시', '종료일시', '요양보호사명'];
  const ATTENDANCE_SHEET = '전송내용';
  const squeezedRow = (row) => (Array.isArray(row) ? row : []).map((cell) => CareValues.squeeze(cell));

  const monthlyHeader = (cells) => MONTHLY_HEADERS.every((title) => cells.includes(title));
  const dailyHeader = (cells) => cells.some((cell) => cell.includes('수급자') && cell.includes('성명'))
    && cells.some((cell) => cell.includes('요양요원'))
    && cells.includes('급여계약통보') && cells.includes('서비스제공');

  /**
   * Which attendance layout a sheet is, from its header: "monthly-rfid" (the monthly list
   * of tags), "daily-transmission" (the daily list with contract and service times), or ""
   * for neither. The monthly header is tried first, as the attendance reader does. Only the
   * header is recognised here; whether the daily list's second header row is sound is the
   * reader's concern.
   * @param {Array<Array<*>>} rows the sheet's cells, row by row
   * @returns {'monthly-rfid'|'daily-transmission'|''}
   */
  function layoutOf(rows) {
    const head = (Array.isArray(rows) ? rows : []).slice(0, LAYOUT_ROWS).map(squeezedRow);
    if (head.some(monthlyHeader)) return 'monthly-rfid';
    if (head.some(dailyHeader)) return 'daily-transmission';
    return '';
  }

  /**
   * The sheet an attendance workbook is read from: the first named "전송내용" (white space
   * ignored), else the first sheet; "" for a workbook without sheets.
   * @param {string[]} sheetNames
   * @returns {string}
   */
  function attendanceSheet(sheetNames) {
    const names = (Array.isArray(sheetNames) ? sheetNames : []).map((name) => CareValues.text(name));
    return names.find((name) => CareValues.squeeze(name) === ATTENDANCE_SHEET) || names[0] || '';
  }

  return {
    minutes, difference, measures, measuredAt, instant, midnight: (date) => dates().midnight(date),
    layoutOf, attendanceSheet,
  };
})();
careDefine('CareExcel', CareExcel);
