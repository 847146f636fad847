'use strict';
// Who serves a recipient on a date, the assigned worker kept on the record, contract
// notifications, pending worker profiles, the source worker of a visit and change markers.
const test = require('node:test');
const assert = require('node:assert/strict');
const { corePage, createPage, staticCores, plain } = require('./helpers/page');

const page = corePage();
const M = (name, ...args) => page.call(`CareMembers.${name}`, ...args);
const A = (name, ...args) => page.call(`CareAssignments.${name}`, ...args);
const names = (assignment) => assignment && [assignment.effectiveFrom, assignment.providers.map((provider) => provider.worker)];

const rule = (id, worker, weekdays, extra = {}) => ({ id, worker, workerPhone: '', start: '09:00', end: '10:00', visit: 0, weekdays, ...extra });

// Timetable changes hand the recipient from 가 to 나 on 2026-03-10 (a Tuesday).
const changing = {
  id: 'id:L1', name: '김영희', personId: 'L1', assignedWorker: '가',
  scheduleChanges: [
    { id: 'c1', workerKey: 'name:가', worker: '가', effectiveFrom: '2026-03-01', rules: [rule('r', '', [1])] },
    { id: 'c2', workerKey: 'name:가', worker: '가', effectiveFrom: '2026-03-10', rules: [rule('r', '나', [2]), rule('s', '나', [4], { workerPhone: '' })] },
    { id: 'c3', workerKey: 'name:가', worker: '가', effectiveFrom: '2026-03-20', rules: [] },
  ],
  singleScheduleChanges: [{ id: 's1', workerKey: 'name:다', worker: '다', date: '2026-03-12', wholeMember: true, entries: [{ start: '08:00', end: '09:00' }, { start: '10:00', end: '11:00', worker: '라' }] }],
};

test('the worker on a date follows timetable changes, one-time changes and contracts', () => {
  const cases = [
    ['2026-02-28', true, null],
    ['2026-03-05', true, ['2026-03-01', ['가']]],
    ['2026-03-10', true, ['2026-03-10', ['나']]],
    ['2026-03-12', true, ['2026-03-12', ['다', '라']]],
    ['2026-03-12', false, ['2026-03-10', ['나']]],
    ['2026-03-25', true, ['2026-03-10', ['나']]],   // a change without rules hands over nobody
  ];
  for (const [date, once, expected] of cases) assert.deepEqual(names(M('workerAssignmentAt', changing, date, once)), expected, `${date} ${once}`);
  assert.equal(M('assignedWorkerAt', changing, '2026-03-12'), '나');
  assert.equal(M('assignedWorkerAt', changing, '2026-02-01'), '가');
  const refreshed = M('refreshAssignedWorker', changing, '2026-03-15');
  assert.deepEqual([refreshed.assignedWorker, refreshed.assignedWorkerBaseline], ['나', '가']);
  // The first change hands a slot to another worker: the baseline is the change's own worker.
  const handing = { ...changing, assignedWorker: '', scheduleChanges: [{ ...changing.scheduleChanges[1], effectiveFrom: '2026-02-01' }] };
  assert.equal(M('refreshAssignedWorker', handing, '2026-01-15').assignedWorkerBaseline, '가');
  assert.equal(M('refreshAssignedWorker', handing, '2026-01-15').assignedWorker, '가');
  assert.equal(M('refreshAssignedWorker', { ...changing, assignedWorkerBaseline: '' }, '2026-03-15').assignedWorkerBaseline, '');
  // Loaded before the weekly contract core (as in the storage migration): left as it is.
  const early = createPage().load(...staticCores());
  early.context.member = changing;
  assert.deepEqual(plain(early.run("CareMembers.refreshAssignedWorker(member, '2026-03-15')")), changing);

  const contracted = { ...changing, contractStart: '2026-03-01', weeklyContract: { effectiveFrom: '2026-03-01', rules: [rule('w', '하', [1]), rule('v', '마', [3])], ignoredChangeIds: ['c1', 'c2', 'c3'] } };
  assert.deepEqual(names(M('workerAssignmentAt', contracted, '2026-03-04')), ['2026-03-01', ['마']]);
  assert.equal(M('refreshAssignedWorker', contracted, '2026-03-04').assignedWorker, '마, 하');

  const planned = { ...changing, monthlySchedules: { '2026-03': { month: '2026-03', scopes: [
    { month: '2026-03', workerKey: 'name:바', worker: '바', workerPhone: '', entries: [{ id: 'm', start: '09:00', end: '10:00', dates: ['2026-03-10'] }] },
  ] } } };
  assert.deepEqual(names(M('workerAssignmentAt', planned, '2026-03-10')), ['2026-03-01', ['바']]);
  assert.equal(M('assignedWorkerAt', planned, '2026-03-10'), '나');       // plans aside
});

test('contract providers, providers and the notification when a contract hands over', () => {
  const member = { id: 'id:L1', name: '김영희', assignedWorker: '가, 나', weeklyContract: { rules: [rule('a', '나', [1]), rule('b', '가 ', [2]), rule('c', '', [3])] } };
  assert.deepEqual(A('contractProviders', member, '2026-03-02').map((provider) => provider.worker), ['나', '가', '']);
  assert.deepEqual(A('providers', member, '2026-03-02').map((provider) => provider.worker), ['나', '가']);
  // The same workers in another order: no notification.
  const same = A('updateFromContract', member, '2026-03-02', member, { at: '2026-03-02T00:00:00.000Z', id: 'n1' });
  assert.deepEqual([same.assignedWorker, same.contractAssignment, same.assignmentNotifications], ['가, 나', { date: '2026-03-02', worker: '가, 나' }, undefined]);
  const handed = { ...member, weeklyContract: { rules: [rule('a', '다', [1])] } };
  const next = A('updateFromContract', handed, '2026-03-02', member, { at: '2026-03-02T00:00:00.000Z', id: 'n2' });
  assert.deepEqual(next.assignmentNotifications, [{ id: 'n2', before: '가, 나', after: '다', date: '2026-03-02', at: '2026-03-02T00:00:00.000Z' }]);
  assert.equal(next.assignedWorker, '다');
  const generated = A('updateFromContract', handed, '2026-03-02', member, { at: '2026-03-02T00:00:00.000Z' }).assignmentNotifications[0].id;
  assert.match(generated, /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
  // Without a time of its own the change is stamped by the page's clock; without a clock, or
  // with a time that cannot be read, it is refused rather than stamped with a guess.
  const fixed = corePage({ clock: '2026-03-02T03:00:00.000Z' });
  assert.equal(fixed.call('CareAssignments.updateFromContract', handed, '2026-03-02', member).assignmentNotifications[0].at, '2026-03-02T03:00:00.000Z');
  const bare = corePage({ without: ['seoul-clock.js'] });
  assert.throws(() => bare.call('CareAssignments.updateFromContract', handed, '2026-03-02', member), /time stamp .* no clock is registered/);
  assert.throws(() => A('updateFromContract', handed, '2026-03-02', member, { at: 'soon' }), /time stamp/);
  // Nothing to note needs no time, but a time handed in must still be readable.
  assert.equal(bare.call('CareAssignments.updateFromContract', member, '2026-03-02', member).assignedWorker, '가, 나');
  assert.throws(() => A('updateFromContract', member, '2026-03-02', member, { at: 'soon' }), /time stamp/);
  // Without workers in the contract the member stays as it is.
  const empty = { ...member, weeklyContract: { rules: [] }, personalSchedules: [] };
  assert.deepEqual(A('updateFromContract', empty, '2026-03-02', empty, { at: '2026-03-02T00:00:00.000Z' }), empty);

  // Without a contract: the resolved month's reference day, else the older plans, else the names.
  const scheduled = { id: 'x', scheduleChanges: [{ id: 'c', workerKey: 'name:가', worker: '가', effectiveFrom: '2026-03-10', rules: [rule('r', '나', [2])] }] };
  assert.deepEqual(A('providers', scheduled, '2026-03-11').map((provider) => provider.worker), ['나']);
  const older = { id: 'y', assignedWorker: '사，아 , 사', longtermSchedules: { '2026-03': { scopes: [{ worker: '자', entries: [{ dates: ['2026-03-31'] }] }] } } };
  assert.deepEqual(A('providers', older, '2026-03-02').map((provider) => provider.worker), ['자']);
  assert.deepEqual(A('providers', { ...older, longtermSchedules: {} }, '2026-03-02').map((provider) => provider.worker), ['사', '아']);
});

test('pending profiles: every worker without a profile, and members without any worker', () => {
  const members = [
    { id: 'a', name: '가', assignedWorker: '홍길동, 김철수' },
    { id: 'b', name: '나' },
    { id: 'c', name: '다', status: 'archived', assignedWorker: '박' },
  ];
  const pairs = (list) => list.map((pair) => [pair.member.id, pair.provider && pair.provider.worker]);
  // Without the employee directory nobody has a profile yet.
  assert.deepEqual(pairs(A('pending', members, [], '2026-03-02')), [['a', '홍길동'], ['a', '김철수'], ['b', null]]);
  const linked = corePage({ without: ['employees-core.js'] });
  linked.context.__directory = { findProfile: (employees, provider) => employees.find((profile) => profile.name === provider.worker) || null };
  linked.run("careDefine('CareEmployees', __directory)");
  assert.deepEqual(pairs(linked.call('CareAssignments.pending', members, [{ name: '홍길동' }], '2026-03-02')), [['a', '김철수'], ['b', null]]);
});

test('the source worker of a record', () => {
  const member = {
    personalSchedules: [{ month: '2026-03', workerKey: 'name:가', worker: '가', entries: [] }],
    scheduleChanges: [{ id: 'c', workerKey: 'name:가', worker: '가', effectiveFrom: '2026-03-01', beforeScopes: [{ month: '2026-03', workerKey: 'name:가', worker: '가', entries: [] }], rules: [rule('r', '나', [1])] }],
  };
  assert.equal(M('scheduleSourceKey', member, { worker: '다', personalPlan: { sourceWorkerKey: 'name:라' } }), 'name:라');
  assert.equal(M('scheduleSourceKey', member, { worker: '가', date: '2026-03-02' }), 'name:가');
  assert.equal(M('scheduleSourceKey', member, { worker: '나', date: '2026-03-02' }), 'name:가');
  assert.equal(M('scheduleSourceKey', member, { worker: '나', date: '2026-03-03' }), 'name:나');
});

test('change markers name each recipient once per changed date', () => {
  const members = [
    { id: 'a', name: '가', scheduleChanges: [{ id: 'c1', workerKey: 'name:x', effectiveFrom: '2026-03-10', rules: [] }, { id: 'c2', workerKey: 'name:y', effectiveFrom: '2026-03-10', rules: [] }, { id: 'c3', workerKey: 'name:x', effectiveFrom: '2026-04-02', rules: [] }],
      monthlySchedules: { '2026-04': { month: '2026-04', scopes: [], edits: [
        { id: 'e1', mode: 'once', dates: ['2026-04-07', '2026-04-08'], restoredDates: ['2026-04-08'] },
        { id: 'e2', mode: 'timetable', effectiveFrom: '2026-04-15', dates: ['2026-04-15', '2026-04-16'] },
      ] } },
      permanentScheduleChanges: [{ id: 'p', effectiveFrom: '2026-05-01', rules: [] }] },
    { id: 'b', name: '나', contractStart: '2026-01-01', weeklyContract: { effectiveFrom: '2026-01-01', rules: [], ignoredChangeIds: ['c9'] },
      scheduleChanges: [{ id: 'c9', workerKey: 'name:x', effectiveFrom: '2026-03-10', rules: [] }, { id: 'c8', workerKey: 'name:x', effectiveFrom: '2026-03-11', rules: [] }],
      scheduleRestorations: [{ id: 'r', start: '2026-03-11', end: '2026-03-11', knownChangeIds: ['c8', 'c9'], knownSingleIds: [], scopes: [] }] },
    { id: 'c', name: '다', status: 'archived', scheduleChanges: [{ id: 'c1', workerKey: 'name:x', effectiveFrom: '2026-03-10', rules: [] }] },
  ];
  assert.deepEqual(M('changeMarkers', members), {
    '2026-03-10': ['가'],
    '2026-04-07': ['가'],
    '2026-04-15': ['가'],
    '2026-05-01': ['가'],
  });
});

test('pending profiles with the employee directory core: its lookup decides who has a profile', () => {
  const contracted = (id, rules) => ({ id, name: id, contractStart: '2026-03-01', weeklyContract: { effectiveFrom: '2026-03-01', rules } });
  const members = [
    { id: 'a', name: '가', assignedWorker: '홍길동, 김철수' },
    contracted('b', [rule('r1', '가은', [1], { workerPhone: '010-1111-2222' }), rule('r2', '가은', [2], { workerPhone: '010-9999-0000', workerNumber: '66' })]),
    contracted('c', [rule('r3', '이순지', [3], { workerNumber: '55' })]),
  ];
  const employees = [
    { id: 'e1', name: '홍 길동', phone: '', sourceKeys: [] },
    { id: 'e2', name: '가은', phone: '01011112222', sourceKeys: [] },
    { id: 'e3', name: '이순자', phone: '', workerNumber: '55', sourceKeys: [] },
  ];
  const pairs = (list) => list.map((pair) => [pair.member.id, pair.provider && pair.provider.worker, pair.provider && pair.provider.workerPhone]);
  // Names without white space, phone digits and the worker number link; another phone of
  // the same name is another worker, still without a profile.
  assert.deepEqual(pairs(A('pending', members, employees, '2026-03-02')), [['a', '김철수', ''], ['b', '가은', '010-9999-0000']]);
});
