'use strict';
// The contract editor's draft: opening from a visit or from the new-member setup, the time
// fields, painting days, the modes, and the confirm checks in their order.
// March 2027 starts on a Monday: Mondays 1, 8, 15, 22, 29; Tuesdays 2, 9, 16, 23, 30.
const test = require('node:test');
const assert = require('node:assert/strict');
const { corePage, plain } = require('./helpers/page');

const page = corePage();
page.run("var __n = 0; var __id = () => `n${++__n}`;");

/** `CareContract[name](...args)` in the page, with the page's id source where `newId` is asked. */
function contract(name, ...args) {
  page.context.__args = JSON.parse(JSON.stringify(args));
  return plain(page.run(`CareContract.${name}(...__args.map((value) => (value === '__id' ? __id : value)))`));
}
const open = (input) => {
  page.context.__input = JSON.parse(JSON.stringify(input));
  return plain(page.run('CareContract.openDraft({ ...__input, newId: __id })'));
};

const PERIOD = { start: '2027-03-01', end: '2027-12-31' };
const scope = (month, worker, entries, workerPhone = '') => ({ month, workerKey: workerPhone ? `phone:${workerPhone}` : `name:${worker}`, worker, workerPhone, benefit: '방문요양', entries });
const member = (extra = {}) => ({
  id: 'id:L1', name: '김영희', personId: 'L1', status: 'active', contractStart: PERIOD.start, contractEnd: PERIOD.end, ...extra,
});
// 가은 on Mondays 09–11 and Wednesdays 14–15 of March.
const base = member({
  personalSchedules: [scope('2027-03', '가은', [
    { id: 'mon', start: '09:00', end: '11:00', visit: 0, dates: ['2027-03-01', '2027-03-08', '2027-03-15'] },
    { id: 'wed', start: '14:00', end: '15:00', dates: ['2027-03-03', '2027-03-10'] },
  ])],
});
const record = { person: '김영희', personId: 'L1', worker: '가은', workerPhone: '', date: '2027-03-08', start: '09:00', end: '11:00', benefit: '방문요양' };
const row = (id, start, end, days, extra = {}) => ({ id, start, end, visit: 0, worker: '가은', workerPhone: '', dates: days, ...extra });

/** A draft of the setup mode (or, with `change`, of a one-time change of `selected`) holding `patterns`. */
function draft(patterns, { change = false, selected = ['2027-03-08'], mode = 'once', effectiveFrom = '2027-03-08', period = PERIOD } = {}) {
  return {
    record, sourceRows: [], selectedDates: change ? selected : [], patterns, activeId: patterns.length ? patterns[0].id : '',
    period, coveredMonths: [], isChange: change, changeMode: mode, effectiveFrom: change ? effectiveFrom : '',
    editorMember: base, memberId: 'id:L1', choices: [{ worker: '가은', workerPhone: '' }, { worker: '나래', workerPhone: '' }], modeDrafts: {},
  };
}

test('times: four digits or H:MM become HH:MM; the service time moves the end, never into the next day', () => {
  const cases = [['1400', '14:00'], ['9:30', '09:30'], [' 08:05 ', '08:05'], ['0000', '00:00'], ['2359', '23:59'],
    ['2400', ''], ['24:00', ''], ['1260', ''], ['930', ''], ['14:00:00', ''], ['오후 2시', ''], ['', '']];
  for (const [typed, expected] of cases) assert.equal(contract('normalizeTime', typed), expected, typed);
  assert.deepEqual(contract('suggestions').filter((_, index) => index % 16 === 0), ['00:00', '08:00', '16:00']);
  assert.equal(contract('suggestions').length, 48);

  const lengths = [
    [['09:00', '10:30'], { value: '90', custom: null, label: '90분' }],
    [['09:00', '10:15'], { value: 'custom', custom: 75, label: '직접 입력 (75분)' }],
    [['09:00', '09:00'], { value: '', custom: null, label: '제공시간 선택' }],
    [['', ''], { value: '', custom: null, label: '제공시간 선택' }],
  ];
  for (const [[start, end], expected] of lengths) assert.deepEqual(contract('lengthChoice', start, end), expected, `${start}-${end}`);

  const next = '종료 시간이 다음 날이 됩니다. 시작 시간이나 제공시간을 조정하세요.';
  const one = draft([row('a', '09:00', '10:00', [])]);
  assert.deepEqual(contract('setLength', one, 'a', '120').draft.patterns[0], { ...one.patterns[0], end: '11:00', length: 120 });
  const late = draft([row('a', '22:30', '23:00', [])]);
  assert.deepEqual(contract('setLength', late, 'a', '120'), { error: next });
  assert.deepEqual(contract('setLength', late, 'a', '90'), { error: next });
  assert.equal(contract('setLength', late, 'a', '60').draft.patterns[0].end, '23:30');
  // A new start keeps the chosen length: the end moves with it, or the start is refused.
  const chosen = contract('setLength', one, 'a', '120').draft;
  assert.deepEqual(pick(contract('setTime', chosen, 'a', 'start', '1330').draft.patterns[0]), ['13:30', '15:30']);
  assert.deepEqual(contract('setTime', chosen, 'a', 'start', '2230'), { error: next });
  // A typed end sets a length of its own; an unreadable time stays as typed and is marked.
  const typedEnd = contract('setTime', chosen, 'a', 'end', '1045').draft;
  assert.deepEqual(pick(contract('setTime', typedEnd, 'a', 'start', '0800').draft.patterns[0]), ['08:00', '10:45']);
  const bad = contract('setTime', one, 'a', 'start', '25:00');
  assert.equal(bad.error, '24시간 HH:mm 형식으로 입력하세요. 예: 14:00');
  assert.equal(bad.draft.patterns[0].start, '25:00');
});
const pick = (pattern) => [pattern.start, pattern.end];

test('opening from a visit: that day of the resolved month, else the visit\'s own times; setup takes whole scopes', () => {
  const change = open({ record, member: base, memberId: 'id:L1', memberRows: [] });
  assert.deepEqual(change.patterns.map((item) => [item.id, item.start, item.end, item.visit, item.worker, item.dates]), [['weekly:mon', '09:00', '11:00', 0, '가은', ['2027-03-08']]]);
  assert.deepEqual([change.isChange, change.changeMode, change.selectedDates, change.effectiveFrom, change.period], [true, 'once', ['2027-03-08'], '2027-03-08', PERIOD]);

  // A day without a planned visit: the record's planned visit's times, else its own.
  const tuesday = { ...record, date: '2027-03-09', start: '13:00', end: '14:00', personalPlan: { start: '13:30', end: '14:30' } };
  const own = open({ record: tuesday, member: base, memberId: 'id:L1', memberRows: [] });
  assert.deepEqual(own.patterns.map((item) => [item.start, item.end, item.visit, item.worker, item.dates]), [['13:30', '14:30', 0, '가은', ['2027-03-09']]]);

  // Setup: every entry whole within the period; the Wednesday row without number starts after none.
  const setup = open({ record, member: null, memberId: 'id:L1', memberRows: [], options: { onSave: true, scopes: base.personalSchedules, period: { start: '2027-03-02', end: '2027-12-31' } } });
  assert.equal(setup.isChange, true, 'a non-function onSave is no setup');
  page.run('var __save = () => {}');
  page.context.__input = JSON.parse(JSON.stringify({ record, member: null, memberId: 'id:L1', memberRows: [], options: { scopes: base.personalSchedules, period: { start: '2027-03-02', end: '2027-12-31' } } }));
  const realSetup = plain(page.run('CareContract.openDraft({ ...__input, options: { ...__input.options, onSave: __save }, newId: __id })'));
  assert.deepEqual(realSetup.patterns.map((item) => [item.id, item.visit, item.dates]), [
    ['mon', 0, ['2027-03-08', '2027-03-15']], ['wed', 0, ['2027-03-03', '2027-03-10']],
  ]);
  assert.deepEqual([realSetup.isChange, realSetup.selectedDates, realSetup.coveredMonths], [false, [], ['2027-03']]);
});

test('several chosen days: the visits of each day, the record\'s times where a day has none', () => {
  const input = { record, member: base, memberId: 'id:L1', memberRows: [], options: { dates: ['2027-03-15', '2027-03-01', '2027-03-02', '2026-12-01'] } };
  const several = open(input);
  assert.deepEqual(several.selectedDates, ['2027-03-01', '2027-03-02', '2027-03-15']);
  assert.equal(several.effectiveFrom, '2027-03-01');
  assert.deepEqual(several.patterns.map((item) => [item.start, item.end, item.worker, item.dates]), [['09:00', '11:00', '가은', ['2027-03-01', '2027-03-02', '2027-03-15']]]);
});

test('visit numbers: a row starting after another on a common day is the second visit', () => {
  const numbered = contract('visitNumbers', [
    row('late', '14:00', '15:00', ['2027-03-01'], { visit: null }), row('early', '09:00', '10:00', ['2027-03-01', '2027-03-02'], { visit: null }),
    row('alone', '16:00', '17:00', ['2027-03-04'], { visit: null }), row('kept', '07:00', '08:00', ['2027-03-03'], { visit: 1 }),
  ]);
  assert.deepEqual(numbered.map((item) => [item.id, item.visit]), [['early', 0], ['alone', 0], ['late', 1], ['kept', 1]]);
});

test('worker choices: rows in use, the assigned worker and every layer; a telephone only when it is the one seen', () => {
  const someone = member({
    assignedWorker: '다솜, 미설정',
    personalSchedules: [scope('2027-03', '가은', [{ id: 'x', start: '09:00', end: '10:00', worker: '라희', workerPhone: '010-1', dates: [] }], '010-9')],
    singleScheduleChanges: [{ id: 's', worker: '마루', workerPhone: '', date: '2027-03-04', entries: [{ id: 'e', worker: '바다', start: '09:00', end: '10:00' }] }],
    scheduleChanges: [{ id: 'c', workerKey: 'name:사랑', worker: '사랑', effectiveFrom: '2027-03-01', rules: [{ id: 'r', worker: '아람', start: '09:00', end: '10:00', weekdays: [1] }] }],
    monthlySchedules: { '2027-04': { month: '2027-04', scopes: [scope('2027-04', '자람', [])] } },
  });
  const rows = [
    { worker: '가은', workerPhone: '010-2' }, { worker: '나래', usage: '미사용' }, { worker: '라희', workerPhone: '010-1' }, { worker: '  ' }, { worker: '미설정' },
  ];
  assert.deepEqual(contract('workerChoices', someone, rows), [
    { worker: '가은', workerPhone: '' }, { worker: '다솜', workerPhone: '' }, { worker: '라희', workerPhone: '010-1' }, { worker: '마루', workerPhone: '' },
    { worker: '바다', workerPhone: '' }, { worker: '사랑', workerPhone: '' }, { worker: '아람', workerPhone: '' }, { worker: '자람', workerPhone: '' },
  ]);
});

test('painting: a drag ticks or clears the days it crosses, only where the mode lets it', () => {
  const setup = draft([row('a', '09:00', '10:00', ['2027-03-05']), row('b', '11:00', '12:00', [])]);
  const painted = contract('paint', setup, 'a', '2027-03-04', '2027-03-02', true);
  assert.deepEqual(painted.patterns.map((item) => item.dates), [['2027-03-02', '2027-03-03', '2027-03-04', '2027-03-05'], []]);
  assert.deepEqual(contract('paint', painted, 'a', '2027-03-03', '2027-03-05', false).patterns[0].dates, ['2027-03-02']);

  const once = draft([row('a', '09:00', '10:00', ['2027-03-08'])], { change: true, selected: ['2027-03-08', '2027-03-10'] });
  assert.deepEqual(contract('paint', once, 'a', '2027-03-01', '2027-03-31', true).patterns[0].dates, ['2027-03-08', '2027-03-10']);
  assert.deepEqual(contract('toggleWeekday', once, 'a', '2027-03', 3), once, 'weekday buttons do nothing once');

  const timetable = draft([row('a', '09:00', '10:00', [])], { change: true, mode: 'timetable', effectiveFrom: '2027-03-10' });
  assert.deepEqual(contract('paint', timetable, 'a', '2027-03-07', '2027-03-11', true).patterns[0].dates, ['2027-03-10', '2027-03-11']);
  // Mondays from the effective date: all ticked by one press, cleared by the next.
  const mondays = contract('toggleWeekday', timetable, 'a', '2027-03', 1);
  assert.deepEqual(mondays.patterns[0].dates, ['2027-03-15', '2027-03-22', '2027-03-29']);
  assert.deepEqual(contract('toggleWeekday', mondays, 'a', '2027-03', 1).patterns[0].dates, []);
  assert.deepEqual(contract('clearRow', painted, 'a').patterns[0].dates, []);

  assert.deepEqual(contract('counts', painted, '2027-03'), { first: '시간대 2개 · 이달 4회 · 전체 4회 선택', second: '2번째 방문 시간대 0개 · 0회 선택' });
  const added = contract('addRow', contract('addRow', painted, 1, '__id'), 0, '__id');
  assert.deepEqual(added.patterns.map((item) => [item.visit, item.worker]), [[0, '가은'], [0, '가은'], [0, '가은'], [1, '']]);
  assert.equal(added.activeId, added.patterns[2].id);
});

test('modes and effective dates: each mode keeps its rows; a timetable starts empty', () => {
  const opened = open({ record, member: base, memberId: 'id:L1', memberRows: [] });
  const timetable = contract('switchMode', opened, 'timetable', '__id');
  assert.deepEqual([timetable.changeMode, timetable.patterns], ['timetable', []]);
  const added = contract('addRow', timetable, 0, '__id');
  const painted = contract('paint', added, added.activeId, '2027-03-15', '2027-03-15', true);
  const back = contract('switchMode', painted, 'once', '__id');
  assert.deepEqual(back.patterns, opened.patterns);
  assert.deepEqual(contract('switchMode', back, 'timetable', '__id').patterns, painted.patterns);

  assert.deepEqual(contract('setEffectiveFrom', opened, '2028-01-03', '__id'), { error: '계약기간 안의 적용일을 확인해 주세요.' });
  assert.deepEqual(contract('setEffectiveFrom', opened, '2027-02-31', '__id'), { error: '계약기간 안의 적용일을 확인해 주세요.' });
  const moved = contract('setEffectiveFrom', opened, '2027-03-15', '__id').draft;
  assert.deepEqual([moved.selectedDates, moved.patterns.map((item) => item.dates)], [['2027-03-15'], [['2027-03-15']]]);
  assert.equal(contract('helpLine', moved), '선택한 1개 날짜만 일괄 변경하고 정상으로 처리합니다. 요양요원과 시간을 수정할 수 있으며 다른 날짜는 유지됩니다.');
  const inPlan = { ...moved, editorMember: { ...base, monthlySchedules: { '2027-03': { month: '2027-03', scopes: [] } } } };
  assert.equal(contract('helpLine', inPlan), '선택 날짜의 월간 일정만 변경합니다. 기본 시간표와 다른 달은 유지됩니다.');

  const weekly = { ...timetable, patterns: [row('a', '09:00', '10:00', ['2027-03-08', '2027-03-15'])] };
  assert.deepEqual(contract('setEffectiveFrom', weekly, '2027-03-10', '__id').draft.patterns[0].dates, ['2027-03-15']);
});

const NO_ROWS = '시간대 추가를 눌러 시간을 직접 입력하세요.';
const VISITS = (day, first, second) => `불가합니다 — 두 방문시간 겹침: ${day}의 1번째 방문 ${first}과 2번째 방문 ${second}이 겹칩니다.`;

test('the confirm checks, first failure wins', () => {
  const other = {
    id: 'id:L2', name: '박철수', personId: 'L2', status: 'active', contractStart: '2027-01-01', contractEnd: '2027-12-31',
    personalSchedules: [scope('2027-03', '가은', [{ id: 'o', start: '10:00', end: '12:00', visit: 0, dates: ['2027-03-04'] }])],
  };
  const context = { members: [base, other], rows: [], employees: [] };
  const cases = [
    ['no rows', draft([]), NO_ROWS],
    ['a worker the recipient does not have, in a change', draft([row('a', '09:00', '10:00', ['2027-03-08'], { worker: '하늘' })], { change: true }), '1행: 해당 수급자의 엑셀에 있는 요양요원을 선택하세요.'],
    ['an empty worker', draft([row('a', '09:00', '10:00', ['2027-03-02']), row('b', '13:00', '14:00', ['2027-03-02'], { worker: ' ', visit: 1 })]), '2행의 요양요원을 입력하세요.'],
    ['a row without days is not checked', draft([row('a', '', '', [], { worker: '' }), row('b', '09:00', '10:00', ['2027-03-02'])]), ''],
    ['an end before the start', draft([row('a', '10:00', '09:00', ['2027-03-02'])]), '1행의 종료 시간은 시작 시간 이후로 입력하세요.'],
    ['an unreadable time', draft([row('a', '25:00', '26:00', ['2027-03-02'])]), '1행의 종료 시간은 시작 시간 이후로 입력하세요.'],
    ['a day that is not selected, in a change', draft([row('a', '09:00', '10:00', ['2027-03-08', '2027-03-09'])], { change: true }), '변경 적용일과 선택한 날짜를 확인하세요.'],
    ['a day before the effective date of a timetable', draft([row('a', '09:00', '10:00', ['2027-03-01'])], { change: true, mode: 'timetable' }), '변경 적용일과 선택한 날짜를 확인하세요.'],
    ['a day outside the contract', draft([row('a', '09:00', '10:00', ['2027-02-26', '2027-03-02'])]), '2027-02-26: 등록 계약기간 안에서 날짜를 선택하세요.'],
    ['no day at all', draft([row('a', '09:00', '10:00', [])]), '일정 날짜를 하나 이상 선택하세요.'],
    ['first and second visit overlap', draft([row('a', '09:00', '12:00', ['2027-03-02']), row('b', '11:00', '13:00', ['2027-03-02'], { visit: 1, worker: '나래' })]), VISITS('2027-03-02', '09:00~12:00', '11:00~13:00')],
    ['two first visits overlap', draft([row('a', '09:00', '12:00', ['2027-03-02']), row('b', '11:30', '13:00', ['2027-03-03', '2027-03-02'], { worker: '나래' })]), '불가합니다 — 시간표 겹침: 2027-03-02의 1행과 2행의 시간이 겹칩니다.'],
    ['three visits a day', draft([row('a', '07:00', '08:00', ['2027-03-02']), row('b', '09:00', '10:00', ['2027-03-02']), row('c', '13:00', '14:00', ['2027-03-02'], { visit: 1 })]), '불가합니다 — 일일 서비스는 최대 2회까지 입력할 수 있습니다.'],
    ['the worker is booked for another recipient', draft([row('a', '11:00', '13:00', ['2027-03-04'])]), '불가합니다 — 요양선생님 동시간 근무: 2027-03-04 가은 요원이 박철수 수급자의 10:00~12:00 일정과 겹칩니다.'],
    ['a sound schedule', draft([row('a', '09:00', '12:00', ['2027-03-02', '2027-03-05']), row('b', '12:00', '13:00', ['2027-03-02'], { visit: 1, worker: '나래' })]), ''],
  ];
  for (const [label, given, expected] of cases) assert.equal(contract('validateDraft', given, context), expected, label);
});

test('first and second visits: overlapping times on a common day, by date or by weekday in a timetable', () => {
  const pair = (firstDays, secondDays, end = '13:00', start = '11:00') => [row('a', '09:00', '12:00', firstDays), row('b', start, end, secondDays, { visit: 1 })];
  const timetable = { change: true, mode: 'timetable', effectiveFrom: '2027-03-03' };
  const cases = [
    ['the same day', draft(pair(['2027-03-02'], ['2027-03-02'])), '2027-03-02'],
    ['different days', draft(pair(['2027-03-02'], ['2027-03-03'])), null],
    ['touching times', draft(pair(['2027-03-02'], ['2027-03-02'], '13:00', '12:00')), null],
    ['one minute more overlaps', draft(pair(['2027-03-02'], ['2027-03-02'], '13:00', '11:59')), '2027-03-02', '11:59~13:00'],
    ['a second visit without days', draft(pair(['2027-03-02'], [])), null],
    ['Mondays of other weeks in a timetable meet from the effective date', draft(pair(['2027-03-08'], ['2027-03-15']), timetable), '2027-03-08'],
    ['a Monday and a Tuesday in a timetable', draft(pair(['2027-03-08'], ['2027-03-09']), timetable), null],
  ];
  for (const [label, given, day, second = '11:00~13:00'] of cases) {
    const found = contract('visitOverlap', given);
    assert.equal(found && found.day, day, label);
    if (day) assert.equal(found.message, VISITS(day, '09:00~12:00', second), label);
  }
  assert.equal(contract('blockingReason', VISITS('2027-03-02', '09:00~12:00', '11:00~13:00')), '두 방문시간 겹침: 2027-03-02의 1번째 방문 09:00~12:00과 2번째 방문 11:00~13:00이 겹칩니다.');
  assert.equal(contract('blockingReason', '불가합니다 — 요양선생님 동시간 근무: x'), '요양선생님 동시간 근무: x');
  assert.equal(contract('blockingReason', '불가합니다 — 일일 서비스는 최대 2회까지 입력할 수 있습니다.'), '');
});

test('the confirmation: its summary and the signature it compares', () => {
  const once = draft([row('a', '09:00', '10:00', ['2027-03-10', '2027-03-08']), row('b', '13:00', '14:00', [], { visit: 1 })], { change: true, selected: ['2027-03-10', '2027-03-08'] });
  assert.equal(contract('summary', once, '김영희'), '김영희 · 1회 변경 · 2027-03-08, 2027-03-10 · 시간대 1개 · 전체 2회');
  assert.equal(contract('summary', draft([row('a', '09:00', '10:00', ['2027-03-02'])]), '김영희'), '김영희 · 시간대 1개 · 전체 1회');
  const signature = contract('signature', once);
  assert.equal(contract('signature', { ...once, activeId: 'b' }), signature);
  assert.notEqual(contract('signature', contract('setWorker', once, 'a', '나래')), signature);
  assert.notEqual(contract('signature', { ...once, effectiveFrom: '2027-03-10' }), signature);
  assert.notEqual(contract('signature', contract('paint', once, 'b', '2027-03-08', '2027-03-08', true)), signature);
});
