'use strict';
// Resolution of the schedule layers into the visits of a month: weekly contract or base,
// timetable changes, one-time changes, restorations, monthly plans and permanent changes.
// March 2026 starts on a Sunday: Mondays 2, 9, 16, 23, 30; April 1 is a Wednesday.
const test = require('node:test');
const assert = require('node:assert/strict');
const { corePage } = require('./helpers/page');

const page = corePage();
const resolve = (member, months = []) => page.call('CareMembers.resolvedScopes', member, months);

/** date → sorted "worker start-end id" of every visit of the scopes (in `month` when given). */
function visits(scopes, month) {
  const days = {};
  for (const scope of scopes) {
    if (month && scope.month !== month) continue;
    for (const entry of scope.entries) {
      for (const date of entry.dates) {
        assert.equal(date.slice(0, 7), scope.month, `visit ${date} outside its scope's month`);
        (days[date] = days[date] || []).push(`${scope.worker} ${entry.start}-${entry.end} ${entry.id}`);
      }
    }
  }
  return Object.fromEntries(Object.keys(days).sort().map((date) => [date, days[date].sort()]));
}

const rule = (id, worker, start, end, weekdays, extra = {}) => ({ id, worker, workerPhone: '', start, end, visit: 0, weekdays, ...extra });
const contract = (rules, extra = {}) => ({ effectiveFrom: '2026-01-01', rules, source: 'weekly-contract', ignoredChangeIds: [], ignoredSingleIds: [], ignoredRestorationIds: [], ...extra });
const scope = (month, worker, entries, extra = {}) => ({ month, workerKey: `name:${worker}`, worker, workerPhone: '', benefit: '방문요양', entries, ...extra });

// Two workers on Mondays, then every later layer on top.
const layered = {
  id: 'id:L1', name: '김영희', personId: 'L1', contractStart: '2026-01-01',
  weeklyContract: contract([rule('a', 'A', '09:00', '11:00', [1]), rule('b', 'B', '13:00', '15:00', [1])]),
  singleScheduleChanges: [
    { id: 's1', workerKey: 'name:A', worker: 'A', workerPhone: '', date: '2026-03-09', wholeMember: false, entries: [{ id: 'x', start: '10:00', end: '12:00' }] },
    { id: 's2', workerKey: 'name:C', worker: 'C', workerPhone: '', date: '2026-03-16', wholeMember: true, entries: [{ start: '08:00', end: '09:00' }] },
    { id: 's3', workerKey: 'name:D', worker: 'D', workerPhone: '', date: '2026-03-16', wholeMember: true, entries: [{ id: 'y', start: '07:00', end: '08:00' }] },
    { id: 's4', workerKey: 'name:C', worker: 'C', workerPhone: '', date: '2026-03-02', wholeMember: true, entries: [{ start: '08:00', end: '09:00' }] },
  ],
  scheduleChanges: [{
    id: 'c1', workerKey: 'name:A', worker: 'A', workerPhone: '', benefit: '방문요양', effectiveFrom: '2026-03-20',
    rules: [rule('t', '', '14:00', '16:00', [1]), rule('u', 'E', '17:00', '18:00', [3])],
  }],
};

test('layers in order of strength: contract, timetable change, one-time changes', () => {
  const march = visits(resolve(layered), '2026-03');
  assert.deepEqual(march, {
    '2026-03-02': ['C 08:00-09:00 single:s4:0'],
    '2026-03-09': ['A 10:00-12:00 single:s1:x', 'B 13:00-15:00 weekly:b'],  // only A's visit replaced
    '2026-03-16': ['D 07:00-08:00 single:s3:y'],                          // the later whole-member change
    '2026-03-23': ['A 14:00-16:00 change:c1:t'],                          // B's visit ends with the change too
    '2026-03-25': ['E 17:00-18:00 change:c1:u'],
    '2026-03-30': ['A 14:00-16:00 change:c1:t'],
  });
  const handed = resolve(layered).find((item) => item.worker === 'E');
  assert.deepEqual([handed.workerKey, handed.sourceWorkerKey], ['name:E', 'name:A']);
  // The change's month and the one-time changes' months are resolved without being asked for.
  assert.deepEqual([...new Set(resolve(layered).map((item) => item.month))], ['2026-03']);
  assert.deepEqual(visits(resolve(layered, ['2026-02']), '2026-02')['2026-02-23'], ['A 09:00-11:00 weekly:a', 'B 13:00-15:00 weekly:b']);
});

test('a weekly contract ignores the changes it lists; an older contract holds before the newer one starts', () => {
  const ignoring = {
    ...layered,
    weeklyContract: { ...layered.weeklyContract, effectiveFrom: '2026-03-15', ignoredChangeIds: ['c1'], ignoredSingleIds: ['s3'] },
    weeklyContractHistory: [contract([rule('old', 'W', '10:00', '12:00', [2])], { effectiveFrom: '2025-06-01', replacedAt: '2026-03-14' })],
  };
  const march = visits(resolve(ignoring), '2026-03');
  assert.deepEqual(march['2026-03-03'], ['W 10:00-12:00 weekly:old']);      // the older contract's Tuesday
  assert.equal(march['2026-03-17'], undefined);                             // no Tuesday in the newer one
  assert.deepEqual(march['2026-03-16'], ['C 08:00-09:00 single:s2:0']);     // s3 ignored: s2 is the last one left
  assert.deepEqual(march['2026-03-23'], ['A 09:00-11:00 weekly:a', 'B 13:00-15:00 weekly:b']);
  assert.equal(march['2026-03-25'], undefined);
});

test('a restoration gives back its visits until a change it did not know', () => {
  const member = {
    ...layered,
    scheduleRestorations: [{
      id: 'r1', start: '2026-03-09', end: '2026-03-27', changeId: 'c0', knownChangeIds: [], knownSingleIds: ['s2', 's3'],
      scopes: [scope('2026-03', 'B', [{ id: 'kept', start: '18:00', end: '19:00', dates: ['2026-03-09', '2026-03-10', '2026-03-16', '2026-03-20', '2026-03-23'] }], { sourceWorkerKey: 'name:Z' })],
    }],
  };
  const march = visits(resolve(member), '2026-03');
  assert.deepEqual(march['2026-03-09'], ['A 10:00-12:00 single:s1:x', 'B 13:00-15:00 weekly:b']);  // s1 came after it
  assert.deepEqual(march['2026-03-10'], ['B 18:00-19:00 kept']);
  assert.deepEqual(march['2026-03-16'], ['B 18:00-19:00 kept']);           // it knew s2 and s3
  assert.equal(march['2026-03-20'], undefined);                             // c1 from the 20th ends it
  assert.deepEqual(march['2026-03-23'], ['A 14:00-16:00 change:c1:t']);
  assert.equal(resolve(member).find((item) => item.entries.some((entry) => entry.id === 'kept')).sourceWorkerKey, 'name:Z');
  assert.equal(page.call('CareMembers.scheduleRestorationAt', member, '2026-03-10').id, 'r1');
  assert.equal(page.call('CareMembers.scheduleRestorationAt', member, '2026-03-09'), null);
  // Ignored by the contract, or a contract-time restoration where a contract applies: no effect.
  const ignored = { ...member, weeklyContract: { ...member.weeklyContract, ignoredRestorationIds: ['r1'] } };
  assert.deepEqual(visits(resolve(ignored), '2026-03')['2026-03-10'], undefined);
  const contractTime = { ...member, scheduleRestorations: [{ ...member.scheduleRestorations[0], source: 'contract-time-input' }] };
  assert.deepEqual(visits(resolve(contractTime), '2026-03')['2026-03-16'], ['D 07:00-08:00 single:s3:y']);
});

test('the base schedule continues its latest month until a weekly contract starts', () => {
  const member = {
    id: 'id:L2', name: '박', personId: 'L2',
    weeklyContract: contract([rule('w', 'K', '10:00', '11:00', [5])], { effectiveFrom: '2026-06-01' }),
    personalSchedules: [
      scope('2026-03', 'A', [{ id: 'e1', start: '09:00', end: '12:00', dates: ['2026-03-02', '2026-03-09'] }]),
      scope('2026-03', 'B', []),
    ],
  };
  const scopes = resolve(member, ['2026-04', '2026-06']);
  assert.deepEqual(visits(scopes, '2026-03'), { '2026-03-02': ['A 09:00-12:00 e1'], '2026-03-09': ['A 09:00-12:00 e1'] });
  assert.deepEqual(Object.keys(visits(scopes, '2026-04')), ['2026-04-06', '2026-04-13', '2026-04-20', '2026-04-27']);
  assert.deepEqual(Object.keys(visits(scopes, '2026-06')), ['2026-06-05', '2026-06-12', '2026-06-19', '2026-06-26']);
  // The base worker without visits keeps an empty scope of its own.
  assert.deepEqual(scopes.filter((item) => item.worker === 'B').map((item) => [item.month, item.entries.length, item.sourceWorkerKey]), [['2026-03', 0, 'name:B']]);
  // Once a weekly contract was saved, the base no longer continues.
  assert.deepEqual(visits(resolve({ ...member, independentSchedules: true }, ['2026-04']), '2026-04'), {});
});

test('the base before a timetable change is the one stored with the change', () => {
  const member = {
    personalSchedules: [scope('2026-03', 'A', [{ id: 'now', start: '15:00', end: '16:00', dates: ['2026-03-03'] }])],
    scheduleChanges: [{ id: 'c', workerKey: 'name:A', worker: 'A', effectiveFrom: '2026-05-01', rules: [],
      beforeScopes: [scope('2026-03', 'A', [{ id: 'before', start: '09:00', end: '10:00', dates: ['2026-03-02'] }])] }],
  };
  assert.deepEqual(page.call('CareMembers.baseSchedules', member).map((item) => item.entries[0].id), ['before']);
  const bare = { ...member, scheduleChanges: [{ ...member.scheduleChanges[0], beforeScopes: undefined }, { id: 'd', workerKey: 'name:A', effectiveFrom: '2026-06-01' }] };
  const protectedOnce = page.call('CareMembers.protectScheduleBaselines', bare);
  assert.deepEqual(protectedOnce.scheduleChanges[0].beforeScopes, member.personalSchedules);
  assert.equal(protectedOnce.scheduleChanges[1].beforeScopes, undefined);  // only the first change of a worker
});

test('a base schedule alone is a legacy weekly contract: its weekdays fill every allowed day', () => {
  const member = { personalSchedules: [scope('2026-03', 'A', [{ id: 'e1', start: '09:00', end: '12:00', dates: ['2026-03-02', '2026-03-09'] }])] };
  const march = visits(resolve(member), '2026-03');
  assert.deepEqual(Object.keys(march), ['2026-03-02', '2026-03-09', '2026-03-16', '2026-03-23', '2026-03-30']);
  assert.deepEqual(march['2026-03-30'], ['A 09:00-12:00 weekly:e1']);
  assert.equal(page.call('CareWeeklyContract.contract', member).source, 'legacy-personal-weekdays');
});

test('a monthly plan is the whole month; a permanent change outranks it from its date', () => {
  const member = {
    ...layered,
    singleScheduleChanges: [{ id: 's9', workerKey: 'name:A', worker: 'A', date: '2026-04-06', wholeMember: true, entries: [{ id: 'z', start: '06:00', end: '07:00' }] }],
    scheduleChanges: [],
    monthlySchedules: {
      '2026-04': { id: 'p4', month: '2026-04', fileName: '4월.xlsx', edits: [], scopes: [
        scope('2026-04', 'P', [{ id: 'monthly:x', start: '10:00', end: '11:00', visit: 0, dates: ['2026-04-02', '2026-04-21', '2026-04-28'] }]),
      ] },
    },
    permanentScheduleChanges: [
      { id: 'pc0', effectiveFrom: '2026-04-25', type: 'time', rules: [rule('q0', 'Q', '08:00', '09:00', [2])] },
      { id: 'pc1', effectiveFrom: '2026-04-20', type: 'worker', rules: [rule('q', 'Q', '15:00', '16:00', [2])] },
    ],
  };
  const scopes = resolve(member, ['2026-05']);
  const april = visits(scopes, '2026-04');
  assert.deepEqual(Object.keys(april), ['2026-04-02', '2026-04-21', '2026-04-28']);
  assert.deepEqual(april['2026-04-02'], ['P 10:00-11:00 monthly:x']);
  assert.equal(april['2026-04-21'].length, 1);
  assert.match(april['2026-04-21'][0], /^Q 15:00-16:00 permanent:monthly:/);
  assert.match(april['2026-04-28'][0], /^Q 08:00-09:00 permanent:monthly:/);   // the later effective date wins
  assert.deepEqual(Object.keys(visits(scopes, '2026-05')), ['2026-05-05', '2026-05-12', '2026-05-19', '2026-05-26']);
  // Plans and permanent changes stay within the contract period.
  const ended = visits(resolve({ ...member, contractEnd: '2026-04-21' }, ['2026-05']));
  assert.deepEqual(Object.keys(ended), ['2026-04-02', '2026-04-21']);
});

test('changes that start or end mid-month, and months of 28 to 31 days', () => {
  const daily = { contractStart: '2024-01-01', weeklyContract: contract([rule('d', 'A', '09:00', '10:00', [0, 1, 2, 3, 4, 5, 6])], { effectiveFrom: '2024-01-01' }) };
  const counts = Object.fromEntries(['2026-02', '2024-02', '2026-04', '2026-03'].map((month) => [month, Object.keys(visits(resolve(daily, [month]), month)).length]));
  assert.deepEqual(counts, { '2026-02': 28, '2024-02': 29, '2026-04': 30, '2026-03': 31 });
  const bounded = { ...daily, contractStart: '2026-03-11', contractEnd: '2026-03-20' };
  assert.deepEqual(Object.keys(visits(resolve(bounded, ['2026-03']))), Array.from({ length: 10 }, (_, i) => `2026-03-${String(11 + i)}`));
  const renewed = { ...bounded, contractPeriodHistory: [{ start: '2026-03-01', end: '2026-03-05' }] };
  assert.equal(Object.keys(visits(resolve(renewed, ['2026-03']))).length, 15);
});

test('a visit that crosses midnight stays one visit on its start day', () => {
  const night = { weeklyContract: contract([rule('n', 'A', '23:00', '01:00', [1])]) };
  const scopes = resolve(night, ['2026-03']);
  assert.deepEqual(scopes.map((item) => item.entries.map((entry) => [entry.start, entry.end, entry.dates.length])), [[['23:00', '01:00', 5]]]);
  assert.deepEqual(visits(scopes)['2026-03-02'], ['A 23:00-01:00 weekly:n']);
  assert.equal(visits(scopes)['2026-03-03'], undefined);
});

test('monthly plan records: grouping, flattening and the marks of a row', () => {
  const records = [
    { date: '2026-04-02', start: '10:00', end: '11:00', worker: 'P', workerNumber: '7', benefit: '방문요양', feeName: '가' },
    { date: '2026-04-09', start: '10:00', end: '11:00', worker: 'P', workerNumber: '7', benefit: '방문요양', feeName: '가' },
    { date: '2026-04-09', start: '10:00', end: '11:00', worker: 'P', workerNumber: '7', benefit: '방문요양', feeName: '나' },
    { date: '2026-04-03', start: '10:00', end: '11:00', visit: 1, worker: 'P', workerNumber: '7', benefit: '방문요양' },
    { date: '2026-05-01', start: '10:00', end: '11:00', worker: 'P' },
  ];
  const scopes = page.call('CareMonthly.scopesFromRecords', records, '2026-04');
  assert.deepEqual(scopes.map((item) => [item.feeName, item.entries[0].visit, item.entries[0].dates]), [
    ['가', 0, ['2026-04-02', '2026-04-09']], ['나', 0, ['2026-04-09']], ['', 1, ['2026-04-03']],
  ]);
  assert.equal(scopes[0].entries[0].id, `monthly:${encodeURIComponent('name:P|7|10:00|11:00|0|방문요양')}`);
  assert.equal(scopes[0].entries[0].id, scopes[1].entries[0].id);
  const flat = page.call('CareMonthly.flatten', scopes);
  assert.equal(flat.length, 4);
  assert.deepEqual(page.call('CareMonthly.scopesFromRecords', flat, '2026-04').map((item) => item.entries[0].dates), scopes.map((item) => item.entries[0].dates));
  const plan = { month: '2026-04', fileName: '4월.xlsx', edits: [
    { id: 'e1', mode: 'timetable', effectiveFrom: '2026-04-09', dates: ['2026-04-09', '2026-04-10'], restoredDates: [] },
    { id: 'e2', mode: 'once', effectiveFrom: '2026-04-10', dates: ['2026-04-10'], restoredDates: ['2026-04-10'] },
  ] };
  const marks = (date) => {
    const row = page.call('CareMonthly.annotate', { id: 'r', date }, plan);
    return [row.monthlyPlanMonth, row.monthlyPlanFile, row.singleScheduleAccepted, row.scheduleChangeMarker, row.scheduleLatestChange];
  };
  assert.deepEqual(marks('2026-04-09'), ['2026-04', '4월.xlsx', false, true, '2026-04-09']);
  assert.deepEqual(marks('2026-04-10'), ['2026-04', '4월.xlsx', false, false, '2026-04-09']);  // e2 was given back
  assert.deepEqual(marks('2026-04-11'), ['2026-04', '4월.xlsx', false, false, '']);
});

test('weekly contract in force and its labels', () => {
  const member = {
    contractStart: '2026-02-01', contractEnd: '2026-12-31',
    weeklyContract: contract([rule('a', 'A', '09:00', '10:00', [1])], { effectiveFrom: '2026-03-01', ignoredChangeIds: ['c9'] }),
    weeklyContractHistory: [
      contract([], { effectiveFrom: '', replacedAt: '1' }),
      contract([], { effectiveFrom: '2026-02-10', replacedAt: '2', ignoredChangeIds: ['c9'] }),
    ],
  };
  const W = (name, ...args) => page.call(`CareWeeklyContract.${name}`, ...args);
  assert.equal(W('contractAt', member, '2026-03-01').effectiveFrom, '2026-03-01');
  assert.equal(W('contractAt', member, '2026-02-15').replacedAt, '2');
  assert.equal(W('contractAt', member, '2026-02-05').replacedAt, '1');   // no start: the contract period's
  assert.equal(W('contractAt', member, '2026-01-05'), null);
  assert.equal(W('effectiveFrom', member), '2026-03-01');
  assert.equal(W('effectiveFrom', { ...member, contractStart: '2026-04-01' }), '2026-04-01');
  assert.deepEqual([W('applies', member, '2026-03-05'), W('applies', member, '2027-01-01'), W('applies', member, '2026-01-05')], [true, false, false]);
  assert.deepEqual([W('ignores', member, 'c9', 'ignoredChangeIds', '2026-02-15'), W('ignores', member, 'c9', 'ignoredChangeIds', '2026-02-05'), W('ignores', member, 'c9', 'ignoredChangeIds')], [true, false, true]);
  assert.deepEqual(W('rules', {}), []);
  assert.equal(W('label', [0, 1, 3]), '월·수·일');
  assert.equal(W('label', [6, 2, 2]), '화·토');
});
