'use strict';
// Schedule validation: the proposed visits among themselves, and a care worker booked at
// the same time for another recipient through any of that recipient's schedule layers.
// March 2026 starts on a Sunday: Mondays 2, 9, 16, 23, 30; Tuesdays 3, 10, ...
const test = require('node:test');
const assert = require('node:assert/strict');
const { corePage, plain } = require('./helpers/page');

// `directory`: an employee directory core of the test's own, registered as the page's;
// without one, the page has no directory core at all.
function validationPage(directory) {
  const page = corePage({ without: ['employees-core.js'] });
  if (directory) {
    page.context.__directory = directory;
    page.run("careDefine('CareEmployees', __directory)");
  }
  return (...args) => {
    page.context.__args = JSON.parse(JSON.stringify(args));
    return plain(page.run('CareScheduleValidation.validate(...__args)'));
  };
}
const validate = validationPage();

const OVERLAP = (day) => `불가합니다 — 시간표 겹침: ${day}의 두 방문 시간이 겹칩니다.`;
const TWICE = '불가합니다 — 일일 서비스는 최대 2회까지 입력할 수 있습니다.';
const BOOKED = (day, worker, name, start, end) => `불가합니다 — 요양선생님 동시간 근무: ${day} ${worker} 요원이 ${name} 수급자의 ${start}~${end} 일정과 겹칩니다.`;

const visit = (dates, start, end, worker = '가은', workerPhone = '') => ({ id: `${start}`, dates, start, end, worker, workerPhone });
const rule = (id, worker, start, end, weekdays, workerPhone = '') => ({ id, worker, workerPhone, start, end, visit: 0, weekdays });
const contract = (rules, extra = {}) => ({ effectiveFrom: '2026-01-01', rules, source: 'weekly-contract', ignoredChangeIds: [], ignoredSingleIds: [], ignoredRestorationIds: [], ...extra });
const member = (id, name, extra = {}) => ({ id, name, status: 'active', contractStart: '2026-01-01', contractEnd: '', ...extra });
const ONCE = { mode: 'once', memberId: 'id:ME' };
const TIMETABLE = { mode: 'timetable', effectiveFrom: '2026-03-01', period: { end: '' }, memberId: 'id:ME' };

test('the proposed visits of one recipient: overlaps, touching visits, a third visit of a day', () => {
  const cases = [
    ['two overlapping visits on a day, whoever the workers',
      [visit(['2026-03-02'], '09:00', '11:00', '가은'), visit(['2026-03-02'], '10:30', '12:00', '나래')], ONCE, OVERLAP('2026-03-02')],
    ['a visit ending when the next starts', [visit(['2026-03-02'], '09:00', '12:00'), visit(['2026-03-02'], '12:00', '13:00')], ONCE, ''],
    ['one second longer overlaps', [visit(['2026-03-02'], '09:00', '12:00:01'), visit(['2026-03-02'], '12:00', '13:00')], ONCE, OVERLAP('2026-03-02')],
    ['the same times on different days', [visit(['2026-03-02'], '09:00', '11:00'), visit(['2026-03-03'], '09:00', '11:00')], ONCE, ''],
    ['a third visit of a day, no overlap',
      [visit(['2026-03-02'], '07:00', '08:00'), visit(['2026-03-02'], '09:00', '10:00'), visit(['2026-03-02'], '18:00', '19:00')], ONCE, TWICE],
    ['two visits a day are fine', [visit(['2026-03-02'], '07:00', '08:00'), visit(['2026-03-02'], '18:00', '19:00')], ONCE, ''],
    ['timetable: a Monday and a Tuesday pattern never meet',
      [visit(['2026-03-02'], '09:00', '11:00'), visit(['2026-03-03'], '10:00', '12:00'), visit(['2026-03-11'], '08:00', '13:00')], TIMETABLE, ''],
    ['timetable: overlap on the first Monday of the range',
      [visit(['2026-03-30'], '09:00', '11:00'), visit(['2026-03-02'], '10:00', '12:00')], { ...TIMETABLE, effectiveFrom: '2026-03-04' }, OVERLAP('2026-03-09')],
    ['timetable: three patterns on Mondays among other days',
      [visit(['2026-03-02', '2026-03-04'], '07:00', '08:00'), visit(['2026-03-09'], '09:00', '10:00'), visit(['2026-03-02', '2026-03-06'], '18:00', '19:00')], TIMETABLE, TWICE],
    ['a pattern without dates is no visit', [visit([], '09:00', '11:00'), visit(['2026-03-02'], '10:00', '12:00')], ONCE, ''],
  ];
  for (const [name, patterns, options, expected] of cases) assert.equal(validate(patterns, options, [], []), expected, name);
});

// Another recipient served by 가은 on Mondays 11:00–13:00 under a weekly contract.
const other = member('id:B', '박순자', { weeklyContract: contract([rule('r', '가은', '11:00', '13:00', [1])]) });

test('a care worker booked at the same time for another recipient, by any schedule layer', () => {
  const once = (start, end, worker = '가은', phone = '', day = '2026-03-02') => [visit([day], start, end, worker, phone)];
  const weeklyWith = (phone) => member('id:B', '박순자', { weeklyContract: contract([rule('r', '가은', '11:00', '13:00', [1], phone)]) });
  const cases = [
    ['touching visits do not collide', once('09:00', '11:00'), ONCE, [other], ''],
    ['one minute into the other visit', once('09:00', '11:01'), ONCE, [other], BOOKED('2026-03-02', '가은', '박순자', '11:00', '13:00')],
    ['a timetable from March finds the first Monday', once('12:00', '13:00'), TIMETABLE, [other], BOOKED('2026-03-02', '가은', '박순자', '11:00', '13:00')],
    ['another worker at that time', once('11:00', '13:00', '나래'), ONCE, [other], ''],
    ['another day', once('11:00', '13:00', '가은', '', '2026-03-03'), ONCE, [other], ''],
    ['the edited recipient itself', once('11:00', '13:00'), { ...ONCE, memberId: 'id:B' }, [other], ''],
    ['an archived recipient', once('11:00', '13:00'), ONCE, [{ ...other, status: 'archived' }], ''],
    ['the same name, other telephones: two workers', once('11:00', '13:00', '가은', '010-1111-2222'), ONCE, [weeklyWith('010-9999-8888')], ''],
    ['the same telephone digits written otherwise', once('11:00', '13:00', '가은', '01011112222'), ONCE, [weeklyWith('010-1111-2222')],
      BOOKED('2026-03-02', '가은', '박순자', '11:00', '13:00')],
    ['one side without a telephone: names without spaces', once('11:00', '13:00', '가 은', '010-1111-2222'), ONCE, [other],
      BOOKED('2026-03-02', '가 은', '박순자', '11:00', '13:00')],
    ['after the other contract ends', once('11:00', '13:00', '가은', '', '2026-03-09'), ONCE, [{ ...other, contractEnd: '2026-03-05' }], ''],
  ];
  for (const [name, patterns, options, members, expected] of cases) assert.equal(validate(patterns, options, members, []), expected, name);
});

test('every layer of the other recipient is compared: changes, one-time changes, stored rows', () => {
  const A = '가은';
  // The first common Monday is taken by a one-time change to another worker; the Monday after is still A's.
  const movedFirst = member('id:B', '박순자', {
    weeklyContract: contract([rule('r', A, '11:00', '13:00', [1])]),
    singleScheduleChanges: [{ id: 's1', workerKey: 'name:나래', worker: '나래', workerPhone: '', date: '2026-03-02', wholeMember: true, entries: [{ id: 'x', start: '11:00', end: '13:00' }] }],
  });
  const timetable = member('id:C', '최민수', {
    personalSchedules: [{ month: '2026-02', workerKey: 'name:나래', worker: '나래', workerPhone: '', benefit: '방문요양', entries: [{ id: 'e', start: '08:00', end: '09:00', dates: ['2026-02-04'] }] }],
    scheduleChanges: [{ id: 'c1', workerKey: 'name:나래', worker: '나래', workerPhone: '', benefit: '방문요양', effectiveFrom: '2026-03-10', rules: [rule('t', A, '14:00', '15:00', [3])] }],
  });
  const single = member('id:D', '정미숙', {
    singleScheduleChanges: [{ id: 's2', workerKey: `name:${A}`, worker: A, workerPhone: '', date: '2026-03-20', wholeMember: true, entries: [{ id: 'y', start: '16:00', end: '17:00' }] }],
  });
  const rowsOnly = member('id:E', '한지수', { personId: 'E1' });
  const rows = [
    { id: 'r1', date: '2026-03-05', person: '한지수', personId: 'E1', worker: A, workerPhone: '', start: '10:00', end: '12:00' },
    { id: 'r2', date: '2026-03-06', person: '한지수', personId: 'E1', worker: A, workerPhone: '', start: '10:00', end: '12:00', usage: '미사용' },
    { id: 'r3', date: '2026-03-12', person: '한지수', personId: 'E1', worker: A, workerPhone: '', start: '', end: '' },
  ];
  const cases = [
    ['the Monday after a moved first Monday', [visit(['2026-03-02'], '11:00', '12:00', A)], TIMETABLE, [movedFirst], [],
      BOOKED('2026-03-09', A, '박순자', '11:00', '13:00')],
    ['a timetable change handing a Wednesday slot to the worker', [visit(['2026-03-04'], '14:30', '15:30', A)], TIMETABLE, [timetable], [],
      BOOKED('2026-03-11', A, '최민수', '14:00', '15:00')],
    ['before that change the slot was not the worker\'s', [visit(['2026-03-04'], '14:30', '15:30', A)], ONCE, [timetable], [], ''],
    ['a one-time change on a day of the timetable', [visit(['2026-03-06'], '16:30', '18:00', A)], TIMETABLE, [single], [],
      BOOKED('2026-03-20', A, '정미숙', '16:00', '17:00')],
    ['a stored row of a recipient without a schedule', [visit(['2026-03-05'], '11:00', '12:00', A)], ONCE, [rowsOnly], rows,
      BOOKED('2026-03-05', A, '한지수', '10:00', '12:00')],
    ['a withdrawn row', [visit(['2026-03-06'], '11:00', '12:00', A)], ONCE, [rowsOnly], rows, ''],
    ['a row without contract times', [visit(['2026-03-12'], '11:00', '12:00', A)], ONCE, [rowsOnly], rows, ''],
  ];
  for (const [name, patterns, options, members, rawRows, expected] of cases) assert.equal(validate(patterns, options, members, rawRows), expected, name);
});

test('a recipient whose visits come only from a monthly plan or a permanent change is compared too', () => {
  const A = '가은';
  const plan = {
    id: 'p3', month: '2026-03', fileName: 'plan.xlsx', edits: [],
    scopes: [{ month: '2026-03', workerKey: `name:${A}`, sourceWorkerKey: `name:${A}`, worker: A, workerPhone: '', benefit: '방문요양', entries: [{ id: 'monthly:a', start: '09:00', end: '10:00', visit: 0, dates: ['2026-03-17'] }] }],
  };
  const planOnly = member('id:F', '오말순', { monthlySchedules: { '2026-03': plan } });
  const olderName = member('id:F', '오말순', { longtermSchedules: { '2026-03': plan } });
  // A weekly contract on Mondays, but the plan of March moves the visit to Tuesday the 17th.
  const planOverContract = member('id:F', '오말순', { weeklyContract: contract([rule('r', A, '09:00', '10:00', [1])]), monthlySchedules: { '2026-03': plan } });
  const permanentOnly = member('id:G', '유복순', {
    permanentScheduleChanges: [{ id: 'pc', effectiveFrom: '2026-03-12', type: 'time', rules: [{ id: 'k', worker: A, workerPhone: '', start: '13:00', end: '14:00', visit: 0, weekdays: [4], benefit: '방문요양' }] }],
  });
  const cases = [
    ['a plan only', [visit(['2026-03-17'], '09:30', '11:00', A)], ONCE, planOnly, BOOKED('2026-03-17', A, '오말순', '09:00', '10:00')],
    ['a plan under the older name', [visit(['2026-03-03'], '09:30', '11:00', A)], TIMETABLE, olderName, BOOKED('2026-03-17', A, '오말순', '09:00', '10:00')],
    ['a plan that outranks the weekly contract', [visit(['2026-03-17'], '09:30', '11:00', A)], ONCE, planOverContract, BOOKED('2026-03-17', A, '오말순', '09:00', '10:00')],
    ['the contract\'s Monday is not served in a plan month', [visit(['2026-03-16'], '09:30', '11:00', A)], ONCE, planOverContract, ''],
    ['a permanent change only', [visit(['2026-03-05'], '13:30', '15:00', A)], TIMETABLE, permanentOnly, BOOKED('2026-03-12', A, '유복순', '13:00', '14:00')],
    ['before the permanent change', [visit(['2026-03-05'], '13:30', '15:00', A)], ONCE, permanentOnly, ''],
  ];
  for (const [name, patterns, options, who, expected] of cases) assert.equal(validate(patterns, options, [who], []), expected, name);
});

test('the employee directory decides who is the same worker when it knows both sides', () => {
  // Two profiles of the same name, told apart by the directory only (no telephones).
  const findProfile = (employees, provider) => employees.find((profile) => profile.name === provider.worker && (profile.workerNumber || '') === (provider.workerNumber || '')) || null;
  const withDirectory = validationPage({ findProfile: (employees, provider) => findProfile(employees, provider) });
  const employees = [{ id: 'e1', name: '가은', workerNumber: '' }, { id: 'e2', name: '가은', workerNumber: '77' }];
  const numbered = member('id:B', '박순자', { weeklyContract: contract([{ ...rule('r', '가은', '11:00', '13:00', [1]), workerNumber: '77' }]) });
  const patterns = [visit(['2026-03-02'], '11:00', '12:00')];
  const booked = BOOKED('2026-03-02', '가은', '박순자', '11:00', '13:00');
  // The weekly contract's scopes carry the worker number: the directory finds profile e2
  // there and e1 for the proposed visit, so these are two workers despite one name.
  assert.equal(withDirectory(patterns, { ...ONCE, employees }, [numbered], []), '');
  const otherProfile = [{ id: 'e1', name: '가은', workerNumber: '' }];
  assert.equal(withDirectory(patterns, { ...ONCE, employees: otherProfile }, [numbered], []), booked, 'only one side in the directory: by names');
  assert.equal(validate(patterns, { ...ONCE, employees }, [numbered], []), booked, 'without the directory module: by names');
});

test('with the employee directory core on the page, its profiles decide who is the same worker', () => {
  const page = corePage();
  const real = (...args) => {
    page.context.__args = JSON.parse(JSON.stringify(args));
    return plain(page.run('CareScheduleValidation.validate(...__args)'));
  };
  const employees = [
    { id: 'e1', name: '가은', phone: '010-1111-2222', sourceKeys: [] },
    { id: 'e2', name: '가은', phone: '010-3333-4444', workerNumber: '88', sourceKeys: [] },
    { id: 'e3', name: '이순자', phone: '', workerNumber: '55', sourceKeys: [] },
  ];
  // The other recipient's Monday 11:00-13:00, by a worker named without a phone.
  const other = (worker, workerNumber) => member('id:B', '박순자', { weeklyContract: contract([{ ...rule('r', worker, '11:00', '13:00', [1]), workerNumber }]) });
  const proposed = (worker, workerPhone, workerNumber) => [{ ...visit(['2026-03-02'], '11:00', '12:00', worker, workerPhone), ...(workerNumber ? { workerNumber } : {}) }];
  const cases = [
    // Names alone would call these one worker; the number links the other side to e2.
    ['one name, two profiles of their own phones', proposed('가은', '010-1111-2222'), other('가은', '88'), ''],
    ['one name, one profile', proposed('가은', '010-3333-4444'), other('가은', '88'), BOOKED('2026-03-02', '가은', '박순자', '11:00', '13:00')],
    // Names alone would call these two workers; the number makes them one.
    ['one number, two spellings of the name', proposed('이순자', '', '55'), other('이순지', '55'), BOOKED('2026-03-02', '이순자', '박순자', '11:00', '13:00')],
  ];
  for (const [name, patterns, who, expected] of cases) {
    assert.equal(real(patterns, { ...ONCE, employees }, [who], []), expected, name);
  }
  // Without profiles the same cases fall back to telephones and names.
  assert.deepEqual(cases.map(([, patterns, who]) => real(patterns, { ...ONCE, employees: [] }, [who], [])), [
    BOOKED('2026-03-02', '가은', '박순자', '11:00', '13:00'), BOOKED('2026-03-02', '가은', '박순자', '11:00', '13:00'), '',
  ]);
});
