'use strict';
// The date-field guard's rules, loaded from web/date-input.js (no document: nothing installs).
const test = require('node:test');
const assert = require('node:assert/strict');
const { createPage, plain } = require('./helpers/page');

const page = createPage().load('date-input.js');
const call = (name, ...args) => {
  page.context.__args = args;
  return plain(page.run(`CareDateInput.${name}(...__args)`));
};

test('a year of five or more digits falls back to the last valid date, else to four digits', () => {
  const cases = [
    ['202612-01-05', '2026-03-04', '2026-03-04'],
    ['202612-01-05', '', '2026-01-05'],
    ['20261-12-31', '', '2026-12-31'],
    ['2026-12-31', '2025-01-01', '2026-12-31'],
    ['', '2025-01-01', ''],
  ];
  for (const [value, last, fixed] of cases) assert.equal(call('repair', value, last), fixed, value);
});

test('submit is refused only for a filled value that is not YYYY-MM-DD', () => {
  const cases = [['', false], ['2026-12-31', false], ['202612-12-31', true], ['2026-1-5', true], ['x', true]];
  for (const [value, blocks] of cases) assert.equal(call('blocksSubmit', value), blocks, value);
});

test('limits: 0001-01-01 to 9999-12-31 unless the field is narrower', () => {
  const cases = [
    [null, null, { min: '0001-01-01', max: '9999-12-31' }],
    ['2020-01-01', '2030-12-31', { min: '2020-01-01', max: '2030-12-31' }],
    ['', '10000-01-01', { min: '0001-01-01', max: '9999-12-31' }],
    [null, '275760-09-13', { min: '0001-01-01', max: '9999-12-31' }],
  ];
  for (const [min, max, expected] of cases) assert.deepEqual(call('limits', min, max), expected, `${min} ${max}`);
});
