'use strict';
// The time arithmetic of attendance rows: visit lengths and tag deviations in wall-clock
// minutes, from timestamps where the row has them and from bare times otherwise.
const test = require('node:test');
const assert = require('node:assert/strict');
const { createPage, plain } = require('./helpers/page');

// The workbook worker loads this core with the dates core alone: it must need no other.
const page = createPage().load('dates-core.js', 'excel-core.js');
const call = (name, ...args) => {
  page.context.__args = plain(args);
  return plain(page.run(`${name}(...__args)`));
};

test('minutes: timestamps first, bare times across midnight, no value without both ends', () => {
  const cases = [
    ['timestamps', { startAt: '2026-03-05T09:00:00', endAt: '2026-03-05T10:30:30', start: '01:00', end: '02:00' }, false, 90.5],
    ['timestamps over midnight', { startAt: '2026-03-05T23:00:00', endAt: '2026-03-06T01:00:00' }, false, 120],
    ['times over midnight', { start: '23:00', end: '01:00' }, false, 120],
    ['times with seconds', { start: '09:00:30', end: '10:00' }, false, 59.5],
    ['one timestamp: the times decide', { startAt: '2026-03-05T09:00:00', start: '09:00', end: '09:45' }, false, 45],
    ['unreadable timestamp: the times decide', { startAt: '2026-03-05 09:00', endAt: 'x', start: '09:00', end: '09:45' }, false, 45],
    ['no end', { start: '09:00', end: '' }, false, null],
    ['tags', { actualStartAt: '2026-03-05T09:02:00', actualEndAt: '2026-03-05T09:58:00', startAt: '2026-03-05T09:00:00', endAt: '2026-03-05T10:00:00' }, true, 56],
    ['tag times', { actualStart: '22:30', actualEnd: '00:15' }, true, 105],
    ['no tags', { start: '09:00', end: '10:00' }, true, null],
  ];
  for (const [name, row, actual, expected] of cases) assert.equal(call('CareExcel.minutes', row, actual), expected, name);
  assert.equal(call('CareExcel.minutes', null), null);
});

test('difference: tag minus contract, signed; bare times never wrap', () => {
  const cases = [
    ['late start', { startAt: '2026-03-05T09:00:00', actualStartAt: '2026-03-05T09:12:30' }, false, 12.5],
    ['early end', { endAt: '2026-03-05T10:00:00', actualEndAt: '2026-03-05T09:40:00' }, true, -20],
    ['end tag after midnight', { endAt: '2026-03-05T23:50:00', actualEndAt: '2026-03-06T00:10:00' }, true, 20],
    ['times', { start: '09:00', actualStart: '08:45' }, false, -15],
    ['times across midnight stay apart', { end: '23:50', actualEnd: '00:10' }, true, -1420],
    ['contract timestamp and a tag time', { startAt: '2026-03-05T09:00:00', start: '09:00', actualStart: '09:05' }, false, 5],
    ['no tag', { start: '09:00' }, false, null],
  ];
  for (const [name, row, ending, expected] of cases) assert.equal(call('CareExcel.difference', row, ending), expected, name);
});

test('measures: both deviations and both lengths of a visit at once, as measured one by one', () => {
  const overnight = { startAt: '2026-03-05T23:00:00', endAt: '2026-03-06T01:00:00', actualStartAt: '2026-03-05T23:10:00', actualEndAt: '2026-03-06T00:40:30' };
  assert.deepEqual(call('CareExcel.measures', overnight), { startDifference: 10, endDifference: -19.5, actualMinutes: 90.5, plannedMinutes: 120 });
  const rows = [
    overnight,
    { start: '23:00', end: '01:00', actualStart: '22:55', actualEnd: '00:20' },
    { startAt: '2026-03-05T09:00:00', start: '09:00', end: '10:00', actualStart: '09:05', actualEndAt: '2026-03-05T10:02:00', actualEnd: '10:02' },
    { startAt: '2026-03-05 09:00', endAt: 'x', start: '09:00', end: '09:45', actualStart: '09:00:30' },
    { start: '09:00', end: '' },
    {},
    null,
  ];
  for (const row of rows) {
    assert.deepEqual(call('CareExcel.measures', row), {
      startDifference: call('CareExcel.difference', row, false), endDifference: call('CareExcel.difference', row, true),
      actualMinutes: call('CareExcel.minutes', row, true), plannedMinutes: call('CareExcel.minutes', row, false),
    }, JSON.stringify(row));
  }
});

test('timestamps and times: what the readers accept and refuse', () => {
  const at = (...parts) => Date.UTC(...parts);
  const stamps = [
    ['2026-03-05T09:00', at(2026, 2, 5, 9, 0)],
    ['2026-03-05T09:00:30', at(2026, 2, 5, 9, 0, 30)],
    [' 2026-03-05T23:59:59 ', at(2026, 2, 5, 23, 59, 59)],
    ['2026-03-05 09:00', null],
    ['2026-3-05T09:00', null],
    ['2026-03-05T09:00:3', null],
    ['2026-03-05T09:0a', null],
    ['2026-03-05T09:00:30Z', null],
    ['', null],
    [null, null],
  ];
  for (const [value, expected] of stamps) assert.equal(call('CareExcel.instant', value), expected, String(value));
  // A date's midnight is read as Date.parse reads it, roll-over and refusals alike.
  for (const date of ['2026-03-05', '2024-02-29', '2026-02-30', '2026-04-31', '2026-13-01', '2026-00-10', '2026-01-00', '0099-01-01', '2026-3-05', '', 'x']) {
    page.context.__date = date;
    assert.equal(page.run('Object.is(CareExcel.midnight(__date), Date.parse(`${__date}T00:00:00Z`))'), true, date);
  }
  // A time is read through the length of a visit that ends at 10:00.
  const times = [
    ['9:00', 60], ['09:00', 60], [' 09:00 ', 60], ['09:00:30', 59.5], ['9:59:59', 1 / 60],
    ['109:00', null], ['9:5', null], ['09:00:3', null], ['09:00 am', null], ['9.00', null], [':00', null], ['', null],
  ];
  for (const [start, expected] of times) {
    const minutes = call('CareExcel.minutes', { start, end: '10:00' });
    if (expected === null) assert.equal(minutes, null, start);
    else assert.ok(Math.abs(minutes - expected) < 1e-9, `${start}: ${minutes}`);
  }
});
