'use strict';
// Dates and times as the center's records hold them: "YYYY-MM-DD", "YYYY-MM", "HH:MM" or
// "HH:MM:SS", and "YYYY-MM-DDTHH:MM[:SS]" wall-clock timestamps of Asia/Seoul without an
// offset. Calendar arithmetic runs in UTC, so the computer's own zone never shifts a day.
// Pure: no DOM, no storage; the present moment only from the one clock, and only when a
// caller hands in no time of its own. Also the only core the workbook worker needs beside
// the workbook core (which asks it for no present moment).
//
// The readers go by character codes rather than a Date round trip or a pattern's match:
// resolution and the visit view read every date and time of a month's rows on each render.

/**
 * @typedef {string} DateText "YYYY-MM-DD"
 * @typedef {string} MonthText "YYYY-MM"
 */
// Uses: CareClock (today and the present moment, for an operation called without them).
const CareDates = (() => {
  const { text } = CareValues;
  const clock = careUses('CareClock');
  const DAY_MS = 86400000;
  const SEOUL_OFFSET_MS = 9 * 3600 * 1000;   // Seoul keeps no summer time

  const leap = (year) => year % 4 === 0 && (year % 100 !== 0 || year % 400 === 0);
  const daysInMonth = (year, month) => (month === 2 ? (leap(year) ? 29 : 28) : month === 4 || month === 6 || month === 9 || month === 11 ? 30 : 31);

  /** The number of the `count` decimal digits of `value` at `at`, or -1. */
  function digitsAt(value, at, count) {
    let number = 0;
    for (let i = at; i < at + count; i += 1) {
      const code = value.charCodeAt(i);
      if (!(code >= 48 && code <= 57)) return -1;
      number = number * 10 + code - 48;
    }
    return number;
  }

  /** True only for "YYYY-MM-DD" naming a real calendar day (so 2026-02-30 is false). */
  function dateValid(value) {
    if (typeof value !== 'string' || value.length !== 10 || value[4] !== '-' || value[7] !== '-') return false;
    const year = digitsAt(value, 0, 4);
    const month = digitsAt(value, 5, 2);
    const day = digitsAt(value, 8, 2);
    return year >= 0 && month >= 1 && month <= 12 && day >= 1 && day <= daysInMonth(year, month);
  }

  /** True for any text of the shape "DDDD-DD-DD", a real day or not (2026-02-30 too). */
  const dateShaped = (value) => typeof value === 'string' && /^\d{4}-\d{2}-\d{2}$/.test(value);

  /** True for "YYYY-MM" with a month from 01 to 12. */
  const monthValid = (value) => typeof value === 'string' && /^\d{4}-(0[1-9]|1[0-2])$/.test(value);

  /** The same day of the next month, clamped to that month's last day. */
  function addMonth(date) {
    const [year, month, day] = date.split('-').map(Number);
    const last = new Date(Date.UTC(year, month + 1, 0)).getUTCDate();
    return new Date(Date.UTC(year, month, Math.min(day, last))).toISOString().slice(0, 10);
  }

  /** The month before "YYYY-MM". */
  function previousMonth(month) {
    const [year, m] = month.split('-').map(Number);
    return m === 1 ? `${year - 1}-12` : `${year}-${String(m - 1).padStart(2, '0')}`;
  }

  /** Calendar arithmetic in UTC; `n` may be negative. */
  function addDays(date, n) {
    return new Date(Date.parse(`${date}T00:00:00Z`) + n * DAY_MS).toISOString().slice(0, 10);
  }

  /** Whole days from `from` to `to` (negative when `to` is earlier). */
  function daysBetween(from, to) {
    return (Date.parse(`${to}T00:00:00Z`) - Date.parse(`${from}T00:00:00Z`)) / DAY_MS;
  }

  /** Seconds since midnight of "H:MM", "HH:MM" or "HH:MM:SS"; null for an empty or unreadable value. */
  function seconds(time) {
    // `trim` drops the same white space as a pattern's \s.
    const value = text(time).trim();
    const colon = value.indexOf(':');
    if (colon < 1 || colon > 2) return null;
    const hours = digitsAt(value, 0, colon);
    const minutes = digitsAt(value, colon + 1, 2);
    if (hours < 0 || minutes < 0) return null;
    if (value.length === colon + 3) return hours * 3600 + minutes * 60;
    if (value.length !== colon + 6 || value[colon + 3] !== ':') return null;
    const secs = digitsAt(value, colon + 4, 2);
    return secs < 0 ? null : hours * 3600 + minutes * 60 + secs;
  }

  /** Weekday 0 (Sunday) to 6 of a date, at UTC midnight. */
  function weekday(date) {
    // Sakamoto's method: the same answer as a Date at UTC midnight, without building one.
    const year = Number(date.slice(0, 4));
    const month = Number(date.slice(5, 7));
    const day = Number(date.slice(8, 10));
    const y = month < 3 ? year - 1 : year;
    return (y + Math.floor(y / 4) - Math.floor(y / 100) + Math.floor(y / 400) + [0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4][month - 1] + day) % 7;
  }

  // The days of each month asked for, shared and frozen: every resolution walks the days of
  // its months, and the same date texts then serve as keys all through one view.
  const calendars = new Map();

  /** Every date of a month "YYYY-MM", shared by all callers (frozen). */
  function calendar(month) {
    let dates = calendars.get(month);
    if (!dates) {
      const count = daysInMonth(Number(month.slice(0, 4)), Number(month.slice(5, 7)));
      dates = [];
      for (let day = 1; day <= count; day += 1) dates.push(`${month}-${day < 10 ? '0' : ''}${day}`);
      dates = Object.freeze(dates);
      calendars.set(month, dates);
    }
    return dates;
  }

  /** Every date of a month "YYYY-MM", as a list of the caller's own. */
  function monthDates(month) {
    return [...calendar(month)];
  }

  /** The Seoul calendar date of an ISO time stamp; "" when unreadable. */
  function seoulDate(at) {
    const time = Date.parse(text(at));
    return Number.isNaN(time) ? '' : new Date(time + SEOUL_OFFSET_MS).toISOString().slice(0, 10);
  }

  // The clock, for an operation `where` that was handed no time. A page without one (a bare
  // Node context) is a programming error: a guessed time would be stored as if it were true.
  function theClock(where, what) {
    const found = clock();
    if (!found) throw new TypeError(`${where}: ${what} is missing, and no clock is registered`);
    return found;
  }

  // No value handed in at all; an empty or unreadable one is a caller's mistake instead.
  const absent = (value) => value === undefined || value === null;

  /**
   * The ISO time stamp of an operation `where`: `at` when the caller hands one in (the screens
   * do), else the present moment of the clock. A stamp that is given but unreadable is a
   * programming error, never replaced by the clock.
   * @param {string} [at]
   * @param {string} where
   * @returns {string}
   */
  function isoStamp(at, where) {
    if (absent(at)) return theClock(where, 'the ISO time stamp of the change').now();
    const value = text(at);
    if (!value || Number.isNaN(Date.parse(value))) throw new TypeError(`${where}: the ISO time stamp of the change is missing`);
    return value;
  }

  /**
   * The day an operation `where` counts as today: `date` when the caller hands one in, else
   * today in Asia/Seoul from the clock. A date that is given but not a real "YYYY-MM-DD" is a
   * programming error.
   * @param {string} [date]
   * @param {string} where
   * @param {string} [name] how the operation calls the value, for the message
   * @returns {DateText}
   */
  function todayOr(date, where, name = 'today') {
    if (absent(date)) return theClock(where, name).today();
    if (!dateValid(date)) throw new TypeError(`${where}: ${name} is missing`);
    return date;
  }

  // "YYYY-MM-DDTHH:MM[:SS]" read as UTC milliseconds, or null.
  function stamp(value) {
    const { length } = value;
    if ((length !== 16 && length !== 19) || value[4] !== '-' || value[7] !== '-' || value[10] !== 'T' || value[13] !== ':') return null;
    if (length === 19 && value[16] !== ':') return null;
    const year = digitsAt(value, 0, 4);
    const month = digitsAt(value, 5, 2);
    const day = digitsAt(value, 8, 2);
    const hours = digitsAt(value, 11, 2);
    const minutes = digitsAt(value, 14, 2);
    const secs = length === 19 ? digitsAt(value, 17, 2) : 0;
    if (year < 0 || month < 0 || day < 0 || hours < 0 || minutes < 0 || secs < 0) return null;
    return Date.UTC(year, month - 1, day, hours, minutes, secs);
  }

  /**
   * A wall-clock timestamp read as if it were UTC, in milliseconds, or null: differences
   * come out in wall-clock minutes, whatever the zone of the computer.
   */
  function instant(value) {
    if (typeof value === 'string') {
      const exact = stamp(value);
      return exact !== null ? exact : stamp(value.trim());
    }
    return stamp(CareValues.trimmed(value));
  }

  /**
   * Milliseconds of the midnight of "YYYY-MM-DD" read as UTC, exactly as Date.parse reads
   * the date with "T00:00:00Z" (a day past the month's end rolls over; NaN for no date).
   */
  function midnight(date) {
    if (typeof date === 'string' && date.length === 10 && date[4] === '-' && date[7] === '-') {
      const year = digitsAt(date, 0, 4);
      const month = digitsAt(date, 5, 2);
      const day = digitsAt(date, 8, 2);
      // Date.UTC reads years below 100 as 19xx: those go the long way.
      if (year >= 100 && month >= 1 && month <= 12 && day >= 1 && day <= 31) return Date.UTC(year, month - 1, day);
    }
    return Date.parse(`${date}T00:00:00Z`);
  }

  /** Records with a valid `effectiveFrom`, by that date (ties in stored order). */
  function byEffectiveFrom(records) {
    return CareValues.list(records)
      .map((record, order) => ({ record, order }))
      .filter(({ record }) => record && dateValid(record.effectiveFrom))
      .sort((a, b) => (a.record.effectiveFrom < b.record.effectiveFrom ? -1 : a.record.effectiveFrom > b.record.effectiveFrom ? 1 : a.order - b.order))
      .map(({ record }) => record);
  }

  return {
    DAY_MS, dateValid, dateShaped, monthValid, addMonth, previousMonth, addDays, daysBetween, seconds, weekday,
    calendar, monthDates, seoulDate, isoStamp, todayOr, instant, midnight, byEffectiveFrom,
  };
})();
careDefine('CareDates', CareDates);
