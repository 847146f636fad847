'use strict';
// The weekly contract dialog's arithmetic: typed times, lengths and ends (never past
// midnight), the care workers offered, the rows it opens with and the rules its rows give,
// which the weekly contract's own check then accepts or refuses.
const test = require('node:test');
const assert = require('node:assert/strict');
const { corePage } = require('./helpers/page');

const cores = corePage();
const call = (name, ...args) => cores.call(`CareWeeklyForm.${name}`, ...args);

test('typed times become HH:MM; what is no time is refused', () => {
  const cases = [['14:00', '14:00'], ['1400', '14:00'], ['9:05', '09:05'], ['09:30:00', '09:30'], [' 0800 ', '08:00'],
    ['2400', ''], ['24:00', ''], ['1260', ''], ['930', ''], ['ab:cd', ''], ['', '']];
  for (const [typed, expected] of cases) assert.equal(call('time', typed), expected, typed);
});

test('lengths and ends: a service time never runs into the next day', () => {
  const lengths = [['09:00', '11:00', 120], ['0900', '1030', 90], ['11:00', '09:00', null], ['09:00', '09:00', null], ['', '10:00', null]];
  for (const [start, end, expected] of lengths) assert.equal(call('length', start, end), expected, `${start}-${end}`);
  const ends = [['09:00', 90, '10:30'], ['21:30', 120, '23:30'], ['22:30', 120, null], ['22:00', 120, null], ['', 60, '']];
  for (const [start, minutes, expected] of ends) assert.equal(call('endAfter', start, minutes), expected, `${start}+${minutes}`);
  assert.deepEqual(call('SERVICE_MINUTES.slice'), [30, 60, 90, 120, 150, 180, 210, 240]);
});

test('worker choices: one per name from providers, directory and rows, in Korean order', () => {
  const choices = call('workerChoices',
    [{ worker: '나래', workerPhone: '010-1', workerNumber: 'N1' }, { worker: '', workerPhone: '' }],
    [{ name: '가은', phone: '010-2' }, { name: '나래', phone: '010-9' }],
    [{ worker: '다솜', workerPhone: '' }, { worker: ' 가은 ', workerPhone: '' }]);
  assert.deepEqual(choices, [
    { worker: '가은', workerPhone: '010-2' }, { worker: '나래', workerPhone: '010-1', workerNumber: 'N1' }, { worker: '다솜', workerPhone: '' },
  ]);
});

const base = { id: 'id:L1', name: '김영희', personId: 'L1', status: 'active', contractStart: '2026-03-01', contractEnd: '2026-12-31', assignedWorker: '가은' };

test('the dialog opens with the rules in force, else one empty row of today\'s worker', () => {
  const rules = [{ id: 'r1', worker: '나래', workerPhone: '', start: '09:00', end: '11:00', visit: 0, weekdays: [1, 3], feeName: '방문요양 120분' }];
  const stored = { ...base, weeklyContract: { effectiveFrom: '2026-03-01', rules, source: 'weekly-contract', ignoredChangeIds: [], ignoredSingleIds: [], ignoredRestorationIds: [] } };
  assert.deepEqual(call('startingRows', stored, '2026-03-10'), rules);
  assert.deepEqual(call('startingRows', base, '2026-03-10'), [{ id: '', worker: '가은', workerPhone: '', start: '', end: '', visit: 0, weekdays: [] }]);
  assert.throws(() => call('startingRows', base));
});

test('rows become rules the contract check reads: times normalised, weekdays unique and sorted', () => {
  cores.context.draftRows = [
    { id: 'r1', worker: ' 나래 ', workerPhone: '010', start: '0900', end: '11:00', visit: 0, weekdays: [5, 1, 5, '3'], feeName: '방문요양 120분' },
    { id: '', worker: '나래', workerPhone: '010', start: '1400', end: '25:00', visit: '1', weekdays: [2] },
  ];
  const rules = cores.call('CareWeeklyForm.rulesFrom', cores.context.draftRows);
  assert.deepEqual(rules[0], { id: 'r1', worker: '나래', workerPhone: '010', start: '09:00', end: '11:00', visit: 0, weekdays: [1, 3, 5], feeName: '방문요양 120분' });
  assert.match(rules[1].id, /^[0-9a-f-]{36}$/);
  assert.deepEqual([rules[1].start, rules[1].end, rules[1].visit], ['14:00', '25:00', 1]);
  // The text that is no time reaches the check, which names its row.
  assert.equal(cores.call('CareWeeklyContract.validate', rules, base, [], [], []), '2행의 시작·종료 시간을 확인하세요.');
  assert.equal(cores.call('CareWeeklyContract.validate', rules.slice(0, 1), base, [], [], []), '');
});
