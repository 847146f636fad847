'use strict';
// Schedule changes as new layers: one-time changes (also inside a monthly plan), restorations
// of an earlier timetable, weekly contracts, permanent changes and the contract editor's
// draft. Each refusal gives its message and leaves the member as it was; each change
// resolves as the layers say afterwards.
// March 2026: Mondays 2, 9, 16, 23, 30; Tuesdays 3, 10, 17, 24, 31; Wednesdays 4, 11, 18, 25.
const test = require('node:test');
const assert = require('node:assert/strict');
const { corePage } = require('./helpers/page');
const { resolvedVisits } = require('./helpers/visits');

const page = corePage().load('schedule-validation.js');
const call = page.call;

/**
 * Runs `name(...args)` in the page (or `target`); answers the error message and whether the
 * arguments stayed as they were.
 */
function refusalIn(target, name, ...args) {
  target.context.__args = JSON.parse(JSON.stringify(args));
  const before = JSON.stringify(target.context.__args);
  const message = target.run(`(() => { try { ${name}(...__args); return ''; } catch (error) { return error.message; } })()`);
  return { message, untouched: JSON.stringify(target.context.__args) === before };
}
const refusal = (name, ...args) => refusalIn(page, name, ...args);

function assertRefusals(name, cases) {
  for (const [label, args, expected] of cases) {
    const { message, untouched } = refusal(name, ...args);
    assert.equal(message, expected, label);
    assert.ok(untouched, `${label}: the member was changed`);
  }
}

const visits = (member, month) => resolvedVisits(call('CareMembers.monthScopes', member, month));

const AT = '2026-03-05T01:00:00.000Z';  // 10:00 in Seoul on 2026-03-05
const scope = (month, worker, entries) => ({ month, workerKey: `name:${worker}`, worker, workerPhone: '', benefit: '방문요양', entries });
const rule = (id, worker, start, end, weekdays, extra = {}) => ({ id, worker, workerPhone: '', start, end, visit: 0, weekdays, ...extra });

// 가은 on Mondays 09–11 and Wednesdays 10–11, 나래 on Wednesdays 14–15 (the base of March,
// continued through the derived weekly contract).
const base = {
  id: 'id:L1', name: '김영희', personId: 'L1', status: 'active', contractStart: '2026-01-01', contractEnd: '2026-12-31',
  lastInputDate: '2026-01-10', remindAfter: '2026-02-20',
  personalSchedules: [
    scope('2026-03', '가은', [
      { id: 'mon', start: '09:00', end: '11:00', visit: 0, dates: ['2026-03-02', '2026-03-09', '2026-03-16', '2026-03-23', '2026-03-30'] },
      { id: 'wed', start: '10:00', end: '11:00', visit: 0, dates: ['2026-03-04', '2026-03-11', '2026-03-18', '2026-03-25'] },
    ]),
    scope('2026-03', '나래', [{ id: 'wed2', start: '14:00', end: '15:00', visit: 1, dates: ['2026-03-04', '2026-03-11', '2026-03-18', '2026-03-25'] }]),
  ],
};
const fromGaeun = { date: '2026-03-09', worker: '가은', workerPhone: '', benefit: '방문요양' };
const pattern = (dates, start, end, extra = {}) => ({ id: `p${start}`, start, end, dates, ...extra });

test('a one-time change is refused with its message and leaves the member unchanged', () => {
  const once = (effectiveFrom, patterns, options = {}) => [base, fromGaeun, patterns, 'once', effectiveFrom, '2026-03-05', options];
  const day = [pattern(['2026-03-09'], '13:00', '14:00')];
  assertRefusals('CareMembers.applyScheduleChange', [
    ['an invalid effective date', once('2026-02-30', day), '적용일을 확인해 주세요.'],
    ['an effective date before the contract', once('2025-12-29', day), '적용일이 계약기간을 벗어납니다.'],
    ['a chosen day after the contract', once('2026-03-09', day, { dates: ['2026-03-09', '2027-01-04'] }), '선택 날짜가 계약기간을 벗어납니다.'],
    ['an invalid chosen day', once('2026-03-09', day, { dates: ['2026-3-9'] }), '선택 날짜가 계약기간을 벗어납니다.'],
    ['a chosen day without times', once('2026-03-09', day, { dates: ['2026-03-09', '2026-03-16'] }), '2026-03-16: 1회 변경 날짜에 시간을 입력해 주세요.'],
    ['a timetable is no one-time change', [base, fromGaeun, day, 'timetable', '2026-03-09', '2026-03-05', {}], '1회 변경만 이 방법으로 저장할 수 있습니다. 시간표 변경은 영구 변경으로 입력해 주세요.'],
  ]);
});

test('one-time changes replace the chosen days only: all visits, or those of the change\'s worker', () => {
  const earlier = { id: 'old', workerKey: 'name:나래', worker: '나래', workerPhone: '', date: '2026-03-25', wholeMember: true, entries: [{ id: 'z', start: '07:00', end: '08:00' }] };
  const member = { ...base, singleScheduleChanges: [earlier] };
  const whole = call('CareMembers.applyScheduleChange', member, fromGaeun,
    [pattern(['2026-03-09', '2026-03-16'], '13:00', '14:00'), pattern(['2026-03-16'], '15:00', '16:00', { worker: '다솜', workerPhone: '010-3333-4444' })],
    'once', '2026-03-09', '2026-03-05', { dates: ['2026-03-09', '2026-03-16'], wholeMember: true, at: AT });
  const march = visits(whole, '2026-03');
  assert.deepEqual(march['2026-03-02'], ['가은 09:00-11:00']);
  assert.deepEqual(march['2026-03-09'], ['가은 13:00-14:00']);
  assert.deepEqual(march['2026-03-16'], ['가은 13:00-14:00', '다솜 15:00-16:00']);
  assert.deepEqual(march['2026-03-25'], ['나래 07:00-08:00']);
  assert.deepEqual(whole.singleScheduleChanges.slice(0, 1), [earlier], 'the earlier change is kept');
  assert.deepEqual(whole.singleScheduleChanges.slice(1).map((change) => [change.date, change.workerKey, change.worker, change.benefit, change.createdAt, change.wholeMember, change.entries]), [
    ['2026-03-09', 'name:가은', '가은', '방문요양', AT, true, [{ id: 'p13:00', start: '13:00', end: '14:00', visit: 0 }]],
    ['2026-03-16', 'name:가은', '가은', '방문요양', AT, true, [{ id: 'p13:00', start: '13:00', end: '14:00', visit: 0 }, { id: 'p15:00', start: '15:00', end: '16:00', visit: 0, worker: '다솜', workerPhone: '010-3333-4444' }]],
  ]);
  assert.notEqual(whole.singleScheduleChanges[1].id, whole.singleScheduleChanges[2].id);
  assert.equal(whole.lastInputDate, '2026-03-05');
  assert.equal('remindAfter' in whole, false);

  // Not whole-member: 나래's Wednesday visit stays beside 가은's new one.
  const partial = call('CareMembers.applyScheduleChange', base, { ...fromGaeun, date: '2026-03-11' },
    [pattern(['2026-03-11'], '08:00', '09:00')], 'once', '2026-03-11', '2026-03-05', { wholeMember: false, at: AT });
  assert.deepEqual(visits(partial, '2026-03')['2026-03-11'], ['가은 08:00-09:00', '나래 14:00-15:00']);
  assert.deepEqual(visits(partial, '2026-03')['2026-03-18'], ['가은 10:00-11:00', '나래 14:00-15:00']);
});

// A monthly plan for April 2026 (Mondays 6, 13, 20, 27): 가은 Mondays 09–11.
const aprilRecords = ['2026-04-06', '2026-04-13', '2026-04-20', '2026-04-27'].map((date) => ({ date, start: '09:00', end: '11:00', visit: 0, worker: '가은', workerPhone: '010-1111-2222', workerNumber: '501', benefit: '방문요양', feeName: '방문요양 180분' }));
const planned = () => ({ ...base, monthlySchedules: { '2026-04': { id: 'plan4', month: '2026-04', fileName: 'april.xlsx', edits: [], scopes: call('CareMonthly.scopesFromRecords', aprilRecords, '2026-04') } } });

test('inside a monthly plan\'s month the plan is edited, and an edit can be given back', () => {
  const member = planned();
  const record = { date: '2026-04-13', worker: '가은', benefit: '방문요양' };
  const apply = (who, dates, options = {}) => [who, record, [pattern(dates, '13:00', '14:00')], 'once', dates[0], '2026-04-01', { dates, wholeMember: true, ...options }];
  assertRefusals('CareMembers.applyScheduleChange', [
    ['a day of another month', apply(member, ['2026-04-13', '2026-05-04']), '월간 일정 변경은 같은 달의 날짜를 선택해 주세요.'],
    ['a day before the contract', apply({ ...member, contractStart: '2026-04-10' }, ['2026-04-13', '2026-04-08']), '계약기간 안에서 변경하세요.'],
  ]);
  const changed = call('CareMembers.applyScheduleChange', ...apply({ ...member, contractEnd: '2026-04-15' }, ['2026-04-13', '2026-04-20'], { at: AT }));
  assert.deepEqual(changed.singleScheduleChanges, undefined, 'no one-time change outside the plan');
  assert.deepEqual(visits(changed, '2026-04'), { '2026-04-06': ['가은 09:00-11:00'], '2026-04-13': ['가은 13:00-14:00'] });
  const plan = changed.monthlySchedules['2026-04'];
  const [edit] = plan.edits;
  assert.deepEqual([edit.mode, edit.effectiveFrom, edit.end, edit.dates, edit.createdAt, edit.restoredDates], ['once', '2026-04-13', '2026-04-13', ['2026-04-13'], AT, []]);
  assert.deepEqual(edit.beforeScopes, member.monthlySchedules['2026-04'].scopes);
  const moved = plan.scopes.find((item) => item.entries[0].start === '13:00');
  assert.deepEqual([moved.workerPhone, moved.workerNumber, moved.feeName], ['010-1111-2222', '501', '방문요양 180분'], 'the plan\'s worker details');
  assert.equal(changed.lastInputDate, '2026-04-01');

  const full = call('CareMembers.applyScheduleChange', ...apply(member, ['2026-04-13', '2026-04-20'], { at: AT }));
  const editId = full.monthlySchedules['2026-04'].edits[0].id;
  assertRefusals('CareMonthly.restoreRange', [
    ['two months', [full, editId, '2026-04-20', '2026-05-01', AT], '복원 기간은 같은 달 안에서 선택하세요.'],
    ['reversed', [full, editId, '2026-04-20', '2026-04-13', AT], '복원 기간은 같은 달 안에서 선택하세요.'],
    ['an invalid day', [full, editId, '2026-04-31', '2026-04-31', AT], '복원 기간은 같은 달 안에서 선택하세요.'],
    ['no such edit', [full, 'nope', '2026-04-13', '2026-04-20', AT], '복원할 월간 변경 이력이 없습니다.'],
  ]);
  const restored = call('CareMonthly.restoreRange', full, editId, '2026-04-19', '2026-04-30', AT);
  assert.deepEqual(visits(restored, '2026-04'), {
    '2026-04-06': ['가은 09:00-11:00'], '2026-04-13': ['가은 13:00-14:00'], '2026-04-20': ['가은 09:00-11:00'], '2026-04-27': ['가은 09:00-11:00'],
  });
  const restoredPlan = restored.monthlySchedules['2026-04'];
  assert.deepEqual(restoredPlan.edits[0].restoredDates.slice(0, 2), ['2026-04-19', '2026-04-20']);
  assert.deepEqual(restoredPlan.restorations, [{ start: '2026-04-19', end: '2026-04-30', editId, at: AT }]);
  assert.equal(restored.lastInputDate, '2026-03-05');
});

// A timetable change from Monday the 16th: 다솜 on Tuesdays 10–11 instead of everything.
const changed = {
  ...base,
  scheduleChanges: [{ id: 'c1', workerKey: 'name:가은', worker: '가은', workerPhone: '', benefit: '방문요양', effectiveFrom: '2026-03-16', rules: [rule('t', '다솜', '10:00', '11:00', [2])] }],
};

test('a restoration gives back the earlier timetable for its range only', () => {
  const open = { ...changed, contractEnd: '' };
  assertRefusals('CareMembers.restoreScheduleRange', [
    ['an invalid start', [changed, 'c1', '2026-03-32', '2026-03-31', AT], '복원 시작일·종료일을 확인하세요.'],
    ['reversed dates', [changed, 'c1', '2026-03-31', '2026-03-16', AT], '복원 시작일·종료일을 확인하세요.'],
    ['before the contract', [changed, 'c1', '2025-12-31', '2026-03-31', AT], '계약기간 안에서 복원 날짜를 선택하세요.'],
    ['after the contract', [changed, 'c1', '2026-03-16', '2027-01-01', AT], '계약기간 안에서 복원 날짜를 선택하세요.'],
    ['3,661 days', [open, 'c1', '2026-03-16', call('CareMembers.addDays', '2026-03-16', 3661), AT], '한 번에 10년 이내의 기간을 선택하세요.'],
    ['no such change', [changed, 'c9', '2026-03-16', '2026-03-31', AT], '복원할 시간표 변경 이력을 선택하세요.'],
  ]);
  assert.equal(call('CareMembers.restoreScheduleRange', open, 'c1', '2026-03-16', call('CareMembers.addDays', '2026-03-16', 3660), AT).scheduleRestorations.length, 1, '3,660 days are accepted');

  const restored = call('CareMembers.restoreScheduleRange', changed, 'c1', '2026-03-16', '2026-03-25', AT);
  const march = visits(restored, '2026-03');
  assert.deepEqual(march['2026-03-16'], ['가은 09:00-11:00']);
  assert.deepEqual(march['2026-03-17'], undefined);
  assert.deepEqual(march['2026-03-25'], ['가은 10:00-11:00', '나래 14:00-15:00']);
  assert.deepEqual(march['2026-03-30'], undefined, 'after the range the change applies again');
  assert.deepEqual(march['2026-03-31'], ['다솜 10:00-11:00']);
  const [restoration] = restored.scheduleRestorations;
  assert.deepEqual([restoration.start, restoration.end, restoration.changeId, restoration.createdAt, restoration.knownChangeIds, restoration.knownSingleIds], ['2026-03-16', '2026-03-25', 'c1', AT, ['c1'], []]);
  assert.equal(restored.lastInputDate, '2026-03-05');

  // A one-time change entered afterwards ends the restoration on its day only.
  const later = call('CareMembers.applyScheduleChange', restored, { ...fromGaeun, date: '2026-03-23' }, [pattern(['2026-03-23'], '16:00', '17:00')], 'once', '2026-03-23', '2026-03-06', { wholeMember: true, at: AT });
  assert.deepEqual(visits(later, '2026-03')['2026-03-23'], ['가은 16:00-17:00']);
  assert.deepEqual(visits(later, '2026-03')['2026-03-18'], ['가은 10:00-11:00', '나래 14:00-15:00']);
});

test('a weekly contract governs from its date; changes entered before it stop applying, later ones apply on top', () => {
  const single = { id: 's1', workerKey: 'name:가은', worker: '가은', workerPhone: '', date: '2026-04-06', wholeMember: true, entries: [{ id: 'x', start: '07:00', end: '08:00' }] };
  const member = { ...changed, singleScheduleChanges: [single] };
  const rules = [rule('w1', '라온', '09:00', '10:00', [1, 4])];
  const saved = call('CareWeeklyContract.save', member, rules, AT);
  assert.equal(saved.independentSchedules, true);
  assert.deepEqual(saved.weeklyContract, {
    effectiveFrom: '2026-01-01', rules, savedAt: AT, source: 'weekly-contract',
    ignoredChangeIds: ['c1'], ignoredSingleIds: ['s1'], ignoredRestorationIds: [],
  });
  const [replaced] = saved.weeklyContractHistory;
  assert.deepEqual([replaced.source, replaced.replacedAt, replaced.rules.map((item) => [item.worker, item.weekdays])],
    ['legacy-personal-weekdays', AT, [['가은', [1]], ['가은', [3]], ['나래', [3]]]], 'the derived contract it replaces');
  assert.equal(saved.lastInputDate, '2026-03-05');
  const april = visits(saved, '2026-04');
  assert.deepEqual([april['2026-04-02'], april['2026-04-06'], april['2026-04-07']], [['라온 09:00-10:00'], ['라온 09:00-10:00'], undefined]);
  const later = call('CareMembers.applyScheduleChange', saved, { date: '2026-04-09', worker: '라온', benefit: '방문요양' }, [pattern(['2026-04-09'], '15:00', '16:00')], 'once', '2026-04-09', '2026-03-06', { wholeMember: true, at: AT });
  assert.deepEqual(visits(later, '2026-04')['2026-04-09'], ['라온 15:00-16:00']);

  // A second save keeps the first contract in the history too.
  const again = call('CareWeeklyContract.save', saved, [rule('w2', '마루', '13:00', '14:00', [5])], '2026-03-07T00:00:00.000Z');
  assert.deepEqual(again.weeklyContractHistory.map((item) => item.source), ['legacy-personal-weekdays', 'weekly-contract']);
});

test('a weekly contract is checked row by row, against its period and against other recipients', () => {
  const member = { ...base, id: 'id:L1' };
  const other = { id: 'id:B', name: '박순자', status: 'active', contractStart: '2026-01-01', weeklyContract: { effectiveFrom: '2026-01-01', rules: [rule('r', '가은', '11:00', '13:00', [2])], ignoredChangeIds: [], ignoredSingleIds: [], ignoredRestorationIds: [] } };
  const planOnly = { id: 'id:C', name: '최민수', status: 'active', monthlySchedules: { '2026-04': { id: 'p', month: '2026-04', edits: [], scopes: call('CareMonthly.scopesFromRecords', aprilRecords, '2026-04') } } };
  const good = rule('a', '가은', '09:00', '11:00', [1]);
  const cases = [
    ['no rule', [], member, '시간대를 하나 이상 입력하세요.'],
    ['no worker in row 2', [good, rule('b', ' ', '09:00', '10:00', [2])], member, '2행의 요양요원을 선택하세요.'],
    ['no weekday', [rule('b', '가은', '09:00', '10:00', [])], member, '1행의 서비스 요일을 선택하세요.'],
    ['an hour 24', [good, rule('b', '가은', '23:00', '24:00', [2])], member, '2행의 시작·종료 시간을 확인하세요.'],
    ['an end not after the start', [rule('b', '가은', '10:00', '10:00', [2])], member, '1행의 시작·종료 시간을 확인하세요.'],
    ['no contract period after the start', [good], { ...member, weeklyContract: { effectiveFrom: '2026-05-01', rules: [] }, contractEnd: '2026-04-30' }, '적용 시작일 이후의 계약기간이 없습니다.'],
    ['overlapping rows', [good, rule('b', '나래', '10:00', '12:00', [1, 3])], member, '불가합니다 — 시간표 겹침: 2026-01-05의 두 방문 시간이 겹칩니다.'],
    ['a worker booked for another recipient', [good, rule('b', '가은', '12:00', '14:00', [2])], member, '불가합니다 — 요양선생님 동시간 근무: 2026-01-06 가은 요원이 박순자 수급자의 11:00~13:00 일정과 겹칩니다.'],
    ['a monthly plan of another recipient is not the weekly contract\'s concern', [good], member, ''],
  ];
  for (const [label, rules, who, expected] of cases) assert.equal(call('CareWeeklyContract.validate', rules, who, [who, other, planOnly], [], []), expected, label);
});

// A stored weekly contract: 가은 Mondays and Wednesdays 09–11 (visit 0).
const contracted = {
  ...base, personalSchedules: [], assignedWorker: '가은',
  weeklyContract: { effectiveFrom: '2026-01-01', rules: [rule('r', '가은', '09:00', '11:00', [1, 3])], savedAt: AT, source: 'weekly-contract', ignoredChangeIds: [], ignoredSingleIds: [], ignoredRestorationIds: [] },
};
const draft = (patterns, effectiveFrom = '2026-03-16') => ({ effectiveFrom, record: { date: '2026-03-16', worker: '가은', workerPhone: '', benefit: '' }, patterns });

test('a permanent change names what it changes and is refused when nothing does', () => {
  const both = (worker, start) => [pattern(['2026-03-16', '2026-03-18'], start, '11:00', worker ? { worker } : {})];
  const cases = [
    ['another worker, same days and times', both('나래', '09:00'), 'worker'],
    ['the same worker, other times', both('', '08:00'), 'time'],
    ['another worker and other times', both('나래', '08:00'), 'both'],
    ['the same worker on fewer days', [pattern(['2026-03-16'], '09:00', '11:00')], 'time'],
  ];
  for (const [label, patterns, type] of cases) {
    const result = call('CarePermanentChange.prepare', contracted, draft(patterns), AT, 'pc1');
    assert.equal(result.type, type, label);
    assert.equal(result.change.type, type, label);
  }
  assertRefusals('CarePermanentChange.prepare', [
    ['before the contract', [contracted, draft(both('', '08:00'), '2025-12-31'), AT, 'pc1'], '계약기간 안의 적용일을 확인하세요.'],
    ['after the contract', [contracted, draft(both('', '08:00'), '2027-01-04'), AT, 'pc1'], '계약기간 안의 적용일을 확인하세요.'],
    ['an invalid date', [contracted, draft(both('', '08:00'), '2026-13-01'), AT, 'pc1'], '계약기간 안의 적용일을 확인하세요.'],
    ['no date on or after the effective date', [contracted, draft([pattern(['2026-03-09'], '08:00', '11:00')]), AT, 'pc1'], '변경할 요일과 시간을 입력하세요.'],
    ['the same timetable', [contracted, draft(both('', '09:00')), AT, 'pc1'], '변경 전·후 시간표가 같습니다.'],
  ]);
});

test('a prepared permanent change resolves from its date on and keeps everything before', () => {
  const earlierChange = { id: 'pc0', effectiveFrom: '2026-02-02', rules: [rule('k', '가은', '09:00', '11:00', [1, 3])], beforeRules: [], createdAt: AT, type: 'time' };
  const laterChange = { id: 'pc9', effectiveFrom: '2026-04-06', rules: [rule('k', '마루', '09:00', '11:00', [5])], beforeRules: [], createdAt: AT, type: 'worker' };
  const member = { ...contracted, permanentScheduleChanges: [earlierChange, laterChange] };
  const result = call('CarePermanentChange.prepare', member, draft([pattern(['2026-03-17'], '09:00', '11:00', { worker: '나래' })]), AT, 'pc1');
  assert.equal(result.type, 'both');
  assert.equal(result.memberId, 'id:L1');
  assert.equal(result.sourceFingerprint, JSON.stringify(member));
  assert.deepEqual(result.change, {
    id: 'pc1', effectiveFrom: '2026-03-16', createdAt: AT, type: 'both',
    rules: [{ id: 'p09:00', worker: '나래', workerPhone: '', start: '09:00', end: '11:00', visit: 0, weekdays: [2], benefit: '방문요양' }],
    beforeRules: contracted.weeklyContract.rules,
  });
  const { candidate } = result;
  assert.deepEqual(candidate.permanentScheduleChanges.map((item) => item.id), ['pc0', 'pc1']);
  assert.deepEqual(candidate.permanentScheduleHistory.map((item) => [item.id, item.supersededAt]), [['pc9', AT]]);
  assert.equal(candidate.weeklyContract.effectiveFrom, '2026-03-16');
  assert.deepEqual(candidate.weeklyContractHistory.map((item) => item.rules), [contracted.weeklyContract.rules]);
  assert.equal(candidate.assignedWorker, '나래');
  assert.deepEqual(candidate.assignmentNotifications.map((item) => [item.before, item.after, item.date, item.at]), [['가은', '나래', '2026-03-16', AT]]);
  assert.equal(candidate.lastInputDate, '2026-03-05');
  const march = visits(candidate, '2026-03');
  assert.deepEqual([march['2026-03-11'], march['2026-03-16'], march['2026-03-17'], march['2026-03-18']], [['가은 09:00-11:00'], undefined, ['나래 09:00-11:00'], undefined]);
  assert.deepEqual(visits(candidate, '2026-04')['2026-04-07'], ['나래 09:00-11:00'], 'the superseded later change no longer applies');
  assert.deepEqual(visits(member, '2026-03')['2026-03-16'], ['가은 09:00-11:00'], 'the member itself is unchanged');
});

test('the rules before a permanent change: the contract in force, else the resolved month', () => {
  assert.deepEqual(call('CarePermanentChange.beforeRules', contracted, '2026-03-16'), contracted.weeklyContract.rules);
  const single = { id: 'id:S', name: '단', status: 'active', singleScheduleChanges: [{ id: 's', workerKey: 'name:나래', worker: '나래', workerPhone: '010-2', date: '2026-03-17', wholeMember: true, entries: [{ id: 'e', start: '10:00', end: '11:00' }, { id: 'f', start: '15:00', end: '16:00', visit: 1 }] }] };
  assert.deepEqual(call('CarePermanentChange.beforeRules', single, '2026-03-20'), [
    { id: 'single:s:e', worker: '나래', workerPhone: '010-2', start: '10:00', end: '11:00', visit: 0, weekdays: [2] },
    { id: 'single:s:f', worker: '나래', workerPhone: '010-2', start: '15:00', end: '16:00', visit: 1, weekdays: [2] },
  ]);
});

test('the contract editor\'s draft becomes base scopes per month and worker, replacing only those', () => {
  const record = { date: '2026-03-09', worker: '가은', workerPhone: '', benefit: '방문요양' };
  const scopes = call('CareMembers.serializeDraft', {
    record, coveredMonths: ['2026-05'],
    patterns: [
      pattern(['2026-03-16', '2026-03-02', '2026-04-06'], '09:00', '11:00'),
      pattern(['2026-03-04'], '14:00', '15:00', { worker: '나래', workerPhone: '010-2', visit: 1 }),
    ],
  });
  assert.deepEqual(scopes.map((item) => [item.month, item.workerKey, item.worker, item.benefit, item.entries.map((entry) => [entry.id, entry.visit, entry.dates])]), [
    ['2026-03', 'name:가은', '가은', '방문요양', [['p09:00', 0, ['2026-03-02', '2026-03-16']]]],
    ['2026-03', 'phone:010-2', '나래', '방문요양', [['p14:00', 1, ['2026-03-04']]]],
    ['2026-04', 'name:가은', '가은', '방문요양', [['p09:00', 0, ['2026-04-06']]]],
    ['2026-04', 'phone:010-2', '나래', '방문요양', []],
    ['2026-05', 'name:가은', '가은', '방문요양', []],
    ['2026-05', 'phone:010-2', '나래', '방문요양', []],
  ]);
  const existing = [scope('2026-03', '가은', []), scope('2026-03', '마루', []), scope('2026-06', '가은', [])];
  assert.deepEqual(call('CareMembers.replaceScopes', existing, scopes.slice(0, 1)).map((item) => [item.month, item.worker]),
    [['2026-03', '마루'], ['2026-06', '가은'], ['2026-03', '가은']]);
});

test('a change without a time of its own is refused where no clock stands, never stamped with a guess', () => {
  const bare = corePage({ without: ['seoul-clock.js'] }).load('schedule-validation.js');
  const member = planned();
  const aprilEdit = call('CareMembers.applyScheduleChange', member, { date: '2026-04-13', worker: '가은' }, [pattern(['2026-04-13'], '13:00', '14:00')], 'once', '2026-04-13', '2026-04-01', { at: AT });
  const editId = aprilEdit.monthlySchedules['2026-04'].edits[0].id;
  const handed = { ...base, weeklyContract: { rules: [rule('a', '다솜', '09:00', '10:00', [1])] } };
  const cases = [
    ['a one-time change', 'CareMembers.applyScheduleChange', [base, fromGaeun, [pattern(['2026-03-09'], '13:00', '14:00')], 'once', '2026-03-09', '2026-03-05', {}]],
    ['a change inside a monthly plan', 'CareMembers.applyScheduleChange', [member, { date: '2026-04-13', worker: '가은' }, [pattern(['2026-04-13'], '13:00', '14:00')], 'once', '2026-04-13', '2026-04-01', {}]],
    ['a monthly plan range given back', 'CareMonthly.restoreRange', [aprilEdit, editId, '2026-04-13', '2026-04-13']],
    ['a timetable given back', 'CareMembers.restoreScheduleRange', [changed, 'c1', '2026-03-16', '2026-03-20']],
    ['a contract handing the recipient over', 'CareAssignments.updateFromContract', [handed, '2026-03-02', base]],
  ];
  for (const [label, name, args] of cases) {
    const { message, untouched } = refusalIn(bare, name, ...args);
    assert.match(message, /the ISO time stamp of the change is missing, and no clock is registered/, label);
    assert.ok(untouched, label);
    // A time handed in that cannot be read is refused whatever the clock says.
    const withAt = [...args];
    if (name === 'CareMembers.applyScheduleChange') withAt[6] = { at: 'soon' };
    else if (name === 'CareAssignments.updateFromContract') withAt[3] = { at: 'soon' };
    else withAt[4] = 'soon';
    const malformed = refusal(name, ...withAt);
    assert.match(malformed.message, /the ISO time stamp of the change is missing$/, `${label}, a time that cannot be read`);
    assert.ok(malformed.untouched, label);
  }
  assert.match(refusalIn(bare, 'CareRfid.analyze', { date: '2026-03-02' }, {}).message, /context\.today is missing, and no clock is registered/);
  assert.match(refusal('CareRfid.analyze', { date: '2026-03-02' }, { today: '2026-3-2' }).message, /context\.today is missing$/);
});
