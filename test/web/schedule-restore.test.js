'use strict';
// The schedule restoration of the contract editor: which change a range from a start day
// undoes, the preview line, and the member as it is stored (old timetable inside the range,
// the current one after it, the assigned worker and the last input brought up to date).
// March 2026: Mondays 2, 9, 16, 23, 30; Tuesdays 3, 10, 17, 24, 31; Wednesdays 4, 11, 18, 25.
// April 2026: Mondays 6, 13, 20, 27.
const test = require('node:test');
const assert = require('node:assert/strict');
const { corePage } = require('./helpers/page');
const { resolvedVisits } = require('./helpers/visits');

const page = corePage();
const call = page.call;

function refusal(name, ...args) {
  return refusalIn(page, name, ...args);
}
function refusalIn(target, name, ...args) {
  target.context.__args = JSON.parse(JSON.stringify(args));
  return target.run(`(() => { try { ${name}(...__args); return ''; } catch (error) { return error.name + ': ' + error.message; } })()`);
}

const visits = (member, month) => resolvedVisits(call('CareMembers.monthScopes', member, month));

const AT = '2026-03-16T10:00:00+09:00';
const scope = (month, worker, entries) => ({ month, workerKey: `name:${worker}`, worker, workerPhone: '', benefit: '방문요양', entries });
const rule = (id, worker, start, end, weekdays) => ({ id, worker, workerPhone: '', start, end, visit: 0, weekdays });
const change = (id, effectiveFrom, rules) => ({ id, workerKey: 'name:가은', worker: '가은', workerPhone: '', benefit: '방문요양', effectiveFrom, rules });

// 가은 on Mondays 09–11 and 나래 on Wednesdays 14–15; from the 16th only 다솜 on Tuesdays
// 10–11 (c1), from the 23rd 다솜 on Tuesdays and 나래 on Wednesdays 15–16 (c2). Stored with
// the later change first: the order of effect is the effective date's.
const base = {
  id: 'id:L1', name: '김영희', personId: 'L1', status: 'active', contractStart: '2026-01-01', contractEnd: '2026-12-31',
  lastInputDate: '2026-01-10', remindAfter: '2026-02-20', assignedWorker: '다솜',
  personalSchedules: [
    scope('2026-03', '가은', [{ id: 'mon', start: '09:00', end: '11:00', visit: 0, dates: ['2026-03-02', '2026-03-09', '2026-03-16', '2026-03-23', '2026-03-30'] }]),
    scope('2026-03', '나래', [{ id: 'wed', start: '14:00', end: '15:00', visit: 1, dates: ['2026-03-04', '2026-03-11', '2026-03-18', '2026-03-25'] }]),
  ],
};
const c1 = change('c1', '2026-03-16', [rule('t', '다솜', '10:00', '11:00', [2])]);
const c2 = change('c2', '2026-03-23', [rule('t', '다솜', '10:00', '11:00', [2]), rule('w', '나래', '15:00', '16:00', [3])]);
const changed = { ...base, scheduleChanges: [c2, c1] };

// April's monthly plan: 가은 on Mondays 09–11, then the 13th moved to 13:00 by an edit.
const aprilRecords = ['2026-04-06', '2026-04-13', '2026-04-20', '2026-04-27'].map((date) => ({ date, start: '09:00', end: '11:00', visit: 0, worker: '가은', workerPhone: '', benefit: '방문요양' }));
const planned = {
  ...changed,
  monthlySchedules: { '2026-04': { id: 'plan4', month: '2026-04', fileName: 'april.xlsx', edits: [], scopes: call('CareMonthly.scopesFromRecords', aprilRecords, '2026-04') } },
};
const edited = call('CareMembers.applyScheduleChange', planned, { date: '2026-04-13', worker: '가은', benefit: '방문요양' },
  [{ id: 'p', start: '13:00', end: '14:00', dates: ['2026-04-13'] }], 'once', '2026-04-13', '2026-04-01', { dates: ['2026-04-13'], wholeMember: true, at: AT });
const editId = edited.monthlySchedules['2026-04'].edits[0].id;
const secondEdit = { ...edited.monthlySchedules['2026-04'].edits[0], id: 'e2', effectiveFrom: '2026-04-20', dates: ['2026-04-20'], end: '2026-04-20' };
const twoEdits = { ...edited, monthlySchedules: { '2026-04': { ...edited.monthlySchedules['2026-04'], edits: [secondEdit, edited.monthlySchedules['2026-04'].edits[0]] } } };

test('the change to undo is the latest in force on the start day; inside a monthly plan only its edits count', () => {
  const tie = { ...changed, scheduleChanges: [c1, c2, { ...c2, id: 'c3' }] };
  const cases = [
    ['no change at all', base, '2026-03-20', null],
    ['a start day before every change', changed, '2026-03-10', null],
    ['the first change\'s own day', changed, '2026-03-16', { kind: 'timetable', id: 'c1', effectiveFrom: '2026-03-16' }],
    ['between the two changes', changed, '2026-03-20', { kind: 'timetable', id: 'c1', effectiveFrom: '2026-03-16' }],
    ['from the later change on', changed, '2026-03-31', { kind: 'timetable', id: 'c2', effectiveFrom: '2026-03-23' }],
    ['two changes of one date: the later position', tie, '2026-03-25', { kind: 'timetable', id: 'c3', effectiveFrom: '2026-03-23' }],
    ['a month with a plan and no edit yet in force', twoEdits, '2026-04-06', null],
    ['a plan edit in force', twoEdits, '2026-04-15', { kind: 'monthly', id: editId, effectiveFrom: '2026-04-13' }],
    ['the later plan edit, stored first', twoEdits, '2026-04-27', { kind: 'monthly', id: 'e2', effectiveFrom: '2026-04-20' }],
    ['an invalid start day', changed, '2026-03-32', null],
  ];
  for (const [label, member, start, expected] of cases) assert.deepEqual(call('CareScheduleRestore.changeToUndo', member, start), expected, label);

  const history = [
    ['no change', base, false],
    ['a timetable change', changed, true],
    ['a monthly plan without edits', { ...base, monthlySchedules: planned.monthlySchedules }, false],
    ['a monthly plan edit', { ...edited, scheduleChanges: [] }, true],
    ['an edit of a plan under the older name', { ...base, longtermSchedules: edited.monthlySchedules }, true],
  ];
  for (const [label, member, expected] of history) assert.equal(call('CareScheduleRestore.hasHistory', member), expected, label);
});

test('the preview names the recipient, the range and the restored visits, or the day without service', () => {
  const cases = [
    [['김영희', '2026-03-16', '2026-03-20', ['가은 09:00 ~ 11:00']], '김영희 · 2026-03-16 ~ 2026-03-20 · 이전 기준: 가은 09:00 ~ 11:00'],
    [['김영희', '2026-03-16', '2026-03-31', ['가은 09:00 ~ 11:00', '나래 14:00 ~ 15:00']], '김영희 · 2026-03-16 ~ 2026-03-31 · 이전 기준: 가은 09:00 ~ 11:00 / 나래 14:00 ~ 15:00'],
    [['김영희', '2026-03-17', '2026-03-17', []], '김영희 · 2026-03-17 ~ 2026-03-17 · 이전 기준: 선택 기간에 이전 일정 없음(서비스 없는 날)'],
  ];
  for (const [args, expected] of cases) assert.equal(call('CareScheduleRestore.previewText', ...args), expected);

  // The visits of the range by day and start, each once; days outside the range left out.
  const scopes = [
    scope('2026-03', '나래', [{ id: 'b', start: '14:00', end: '15:00', dates: ['2026-03-18', '2026-03-25'] }]),
    scope('2026-03', '가은', [{ id: 'a', start: '09:00', end: '11:00', dates: ['2026-03-16', '2026-03-23'] }, { id: 'x', start: '07:00', end: '08:00', dates: ['2026-03-30'] }]),
  ];
  assert.deepEqual(call('CareScheduleRestore.visitTexts', scopes, '2026-03-16', '2026-03-25'), ['가은 09:00 ~ 11:00', '나래 14:00 ~ 15:00']);
  assert.deepEqual(call('CareScheduleRestore.visitTexts', scopes, '2026-03-17', '2026-03-17'), []);
});

test('a timetable range comes back with its old visits; after it the current timetable holds', () => {
  const context = { today: '2026-03-16', at: AT };
  const cases = [
    ['the first change undone', ['2026-03-16', '2026-03-25'], '김영희 · 2026-03-16 ~ 2026-03-25 · 이전 기준: 가은 09:00 ~ 11:00 / 나래 14:00 ~ 15:00', {
      '2026-03-16': ['가은 09:00-11:00'], '2026-03-18': ['나래 14:00-15:00'], '2026-03-23': ['가은 09:00-11:00'], '2026-03-25': ['나래 14:00-15:00'],
      '2026-03-31': ['다솜 10:00-11:00'],
    }],
    ['the later change undone', ['2026-03-23', '2026-03-27'], '김영희 · 2026-03-23 ~ 2026-03-27 · 이전 기준: 다솜 10:00 ~ 11:00', {
      '2026-03-17': ['다솜 10:00-11:00'], '2026-03-24': ['다솜 10:00-11:00'], '2026-03-31': ['다솜 10:00-11:00'],
    }],
    ['a range without earlier visits', ['2026-03-17', '2026-03-17'], '김영희 · 2026-03-17 ~ 2026-03-17 · 이전 기준: 선택 기간에 이전 일정 없음(서비스 없는 날)', {
      '2026-03-24': ['다솜 10:00-11:00'], '2026-03-25': ['나래 15:00-16:00'], '2026-03-31': ['다솜 10:00-11:00'],
    }],
  ];
  for (const [label, [start, end], text, expected] of cases) {
    const prepared = call('CareScheduleRestore.prepare', changed, start, end, context);
    assert.equal(prepared.text, text, label);
    const march = visits(prepared.member, '2026-03');
    // Every visit from the first change on; before it nothing moves.
    assert.deepEqual(Object.fromEntries(Object.entries(march).filter(([date]) => date >= '2026-03-16')), expected, label);
    assert.deepEqual(march['2026-03-09'], ['가은 09:00-11:00'], `${label}: before the change`);
    assert.equal(prepared.member.lastInputDate, '2026-03-16', label);
    assert.equal('remindAfter' in prepared.member, false, label);
    const [restoration] = prepared.member.scheduleRestorations;
    assert.deepEqual([restoration.start, restoration.end, restoration.changeId, restoration.createdAt], [start, end, prepared.change.id, AT], label);
  }
  // Without a weekly contract the assigned worker is the one serving today: 가은 again on
  // the restored Monday, 다솜 when today stays outside the range.
  const handed = { ...base, assignedWorker: '라온', personalSchedules: [], scheduleChanges: [{ ...c1, beforeScopes: [base.personalSchedules[0]] }] };
  assert.equal(call('CareScheduleRestore.prepare', handed, '2026-03-16', '2026-03-20', context).member.assignedWorker, '가은');
  assert.equal(call('CareScheduleRestore.prepare', handed, '2026-03-17', '2026-03-20', context).member.assignedWorker, '다솜');
  assert.deepEqual(changed.scheduleRestorations, undefined, 'the member handed in stays as it was');
});

test('a monthly plan range gets the plan\'s visits from before its edit', () => {
  const prepared = call('CareScheduleRestore.prepare', edited, '2026-04-13', '2026-04-13', { today: '2026-04-02', at: AT });
  assert.equal(prepared.text, '김영희 · 2026-04-13 ~ 2026-04-13 · 이전 기준: 가은 09:00 ~ 11:00');
  assert.deepEqual(prepared.change, { kind: 'monthly', id: editId, effectiveFrom: '2026-04-13' });
  assert.deepEqual(visits(edited, '2026-04')['2026-04-13'], ['가은 13:00-14:00']);
  assert.deepEqual(visits(prepared.member, '2026-04'), Object.fromEntries(['06', '13', '20', '27'].map((day) => [`2026-04-${day}`, ['가은 09:00-11:00']])));
  const plan = prepared.member.monthlySchedules['2026-04'];
  assert.deepEqual([plan.restorations.length, plan.edits[0].restoredDates], [1, ['2026-04-13']]);
  assert.equal(prepared.member.scheduleRestorations, undefined, 'no timetable restoration inside a plan\'s month');
  assert.equal(prepared.member.lastInputDate, '2026-04-02');
});

test('a range that cannot be restored is refused with the message the dialog shows', () => {
  const context = { today: '2026-03-16', at: AT };
  const cases = [
    ['no history', [base, '2026-03-16', '2026-03-20', context], 'Error: 복원할 시간표 변경 이력이 없습니다.'],
    ['a start day before every change', [changed, '2026-03-09', '2026-03-20', context], 'Error: 복원 시작일에 적용된 시간표 변경 이력이 없습니다. 시작일을 확인하세요.'],
    ['an empty end', [changed, '2026-03-16', '', context], 'Error: 복원 시작일·종료일을 확인하세요.'],
    ['reversed dates', [changed, '2026-03-20', '2026-03-16', context], 'Error: 복원 시작일·종료일을 확인하세요.'],
    ['after the contract', [changed, '2026-12-28', '2027-01-04', context], 'Error: 계약기간 안에서 복원 날짜를 선택하세요.'],
    ['before the contract', [{ ...changed, contractStart: '2026-03-17' }, '2026-03-16', '2026-03-20', context], 'Error: 계약기간 안에서 복원 날짜를 선택하세요.'],
    ['a plan\'s range into the next month', [edited, '2026-04-13', '2026-05-04', context], 'Error: 복원 기간은 같은 달 안에서 선택하세요.'],
    ['without today', [changed, '2026-03-16', '2026-03-20', { at: AT }], 'TypeError: CareScheduleRestore.prepare: context.today is missing'],
    ['a time stamp that cannot be read', [changed, '2026-03-16', '2026-03-20', { today: '2026-03-16', at: 'soon' }], 'TypeError: CareScheduleRestore.prepare: the ISO time stamp of the change is missing'],
  ];
  for (const [label, args, expected] of cases) assert.equal(refusal('CareScheduleRestore.prepare', ...args), expected, label);
  // Without a time stamp of its own the restoration is the clock's; without a clock it is refused.
  const bare = corePage({ without: ['seoul-clock.js'] });
  assert.equal(refusalIn(bare, 'CareScheduleRestore.prepare', changed, '2026-03-16', '2026-03-20', { today: '2026-03-16' }),
    'TypeError: CareScheduleRestore.prepare: the ISO time stamp of the change is missing, and no clock is registered');
  const fixed = corePage({ clock: '2026-03-16T02:00:00.000Z' });
  const prepared = fixed.call('CareScheduleRestore.prepare', changed, '2026-03-16', '2026-03-20', { today: '2026-03-16' });
  assert.equal(prepared.member.scheduleRestorations[0].createdAt, '2026-03-16T02:00:00.000Z');
});
