'use strict';
// The visit view: stored attendance rows joined with each recipient's planned visits,
// planned visits without a row, stand-in workers paired with the visit they replaced,
// and a whole day of a small center through the rules.
const test = require('node:test');
const assert = require('node:assert/strict');
const { corePage, plain } = require('./helpers/page');

const page = corePage().load('excel-core.js', 'rfid-rules.js');
const view = (rows, members, options = { months: ['2026-03'] }, snapshots = true) => page.call('CareRfid.view', rows, members, options, snapshots);
const analyze = (row, today = '2026-03-31', nowMinutes = 1440) => page.call('CareRfid.analyze', row, { today, nowMinutes });

const { KIM, PARK, CHOI, recipient, daily, monthly } = require('./helpers/visits');

const byDate = (rows, date) => rows.filter((row) => row.date === date);
const ids = (rows) => rows.map((row) => analyze(row).map((issue) => issue.id));

test('rows find their planned visits; planned visits without a row appear; withdrawn rows never do', () => {
  // Monday and Wednesday mornings, Monday afternoon: two visits of one day by one worker.
  const lee = recipient('L1', '이순자', [[[1, 3], '09:00', '10:00', KIM], [[1], '14:00', '15:00', KIM]]);
  const rows = [
    daily(lee, '2026-03-02', KIM, '09:00', '10:00', '09:01', '10:01', { sourceRawId: 'T1' }),
    daily(lee, '2026-03-02', KIM, '14:00', '15:00', '13:58', '15:02', { sourceRawId: 'T1' }),
    daily(lee, '2026-03-04', KIM, '09:00', '10:00', '09:00', '10:00', { usage: '미사용' }),
  ];
  const result = view(rows, [lee]);
  const monday = byDate(result, '2026-03-02');
  assert.deepEqual(monday.map((row) => [row.id, row.personalPlan.start, row.personalPlan.id]), [
    [rows[0].id, '09:00', 'weekly:r1'], [rows[1].id, '14:00', 'weekly:r2'],
  ]);
  assert.deepEqual(ids(monday), [[], []]);
  // The withdrawn Wednesday visit is replaced by its planned visit, still untagged.
  const wednesday = byDate(result, '2026-03-04');
  assert.equal(wednesday.length, 1);
  assert.equal(wednesday[0].personalSynthetic, true);
  assert.equal(wednesday[0].id, 'personal|id:L1|phone:01011112222|2026-03-04|weekly:r1');
  assert.deepEqual(ids(wednesday), [[1]]);
  assert.equal(result.some((row) => row.usage === '미사용'), false);
  // Every Monday has two visits and every Wednesday one in March 2026 (5 + 4 + 5 = 14).
  assert.equal(result.length, 14);
  // Stored rows are left as they were.
  assert.equal(rows[0].personalPlan, undefined);
});

test('a row is measured against the closest planned visit of its day, a monthly row by its tags', () => {
  const lee = recipient('L1', '이순자', [[[1], '09:00', '10:00', KIM], [[1], '14:00', '15:00', KIM]]);
  const day = (morning) => byDate(view([monthly(lee, '2026-03-02', KIM, '14:10', '15:10'), monthly(lee, '2026-03-02', KIM, ...morning)], [lee]), '2026-03-02');
  const result = day(['08:30', '09:30']);
  assert.deepEqual(result.map((row) => row.personalPlan.start), ['14:00', '09:00']);
  assert.deepEqual(ids(result), [[], []]);
  // Ten minutes further off and the morning visit is over the limit.
  assert.deepEqual(analyze(day(['08:20', '09:20'])[1]).map((issue) => [issue.id, issue.detail]), [[4, '시작 40분 + 종료 40분 = 합계 80분']]);
});

test('monthly rows of a recipient without schedule: tags without contract', () => {
  const han = { id: 'id:H1', name: '한봄', personId: 'H1', status: 'active', assignedWorker: '김하나' };
  const rows = [
    monthly(han, '2026-03-03', KIM, '09:00', '10:00'),
    monthly(han, '2026-03-04', PARK, '09:00', '10:00'),
    monthly(han, '2026-03-05', KIM, '09:00', '10:00', { id: 'with-snapshot' }),
  ];
  han.latestContracts = { 'with-snapshot': { start: '09:00', end: '10:00', date: '2026-03-05', syncedAt: '2026-03-05T03:00:00.000Z', fileName: 'a.xlsx' } };
  const result = view(rows, [han]);
  assert.equal(result.length, 3);
  assert.deepEqual(result.map((row) => [row.personalUnexpected, row.expectedProvider]), [
    [undefined, { worker: '김하나' }], [undefined, { worker: '김하나' }], [undefined, { worker: '김하나' }],
  ]);
  assert.deepEqual(result.map((row) => analyze(row).map((issue) => [issue.id, issue.detail])), [
    [[7, '']],
    [[6, '계획 요원: 김하나'], [7, '']],
    [],
  ]);
  // The import preview reads without snapshots: the visit has no contract again.
  assert.deepEqual(ids(view(rows, [han], {}, false)), [[7], [6, 7], [7]]);
  // A row of an archived recipient is not in view; a row without any member is analysed alone.
  assert.deepEqual(view(rows, [{ ...han, status: 'archived' }]), []);
  assert.deepEqual(ids(view(rows.slice(0, 1), [])), [[7]]);
});

test('a stand-in worker takes the planned visit it replaced', () => {
  const lee = recipient('L1', '이순자', [[[2], '09:00', '10:00', KIM]]);
  // Tuesday 3rd: the daily layout names the stand-in with the contracted times.
  // Tuesday 10th: only the monthly layout, tags that overlap the plan.
  const rows = [
    daily(lee, '2026-03-03', PARK, '09:00', '10:00', '09:02', '10:03'),
    monthly(lee, '2026-03-10', CHOI, '09:10', '10:10'),
  ];
  const result = view(rows, [lee]);
  for (const date of ['2026-03-03', '2026-03-10']) {
    const day = byDate(result, date);
    assert.equal(day.length, 1, `${date}: the planned visit left the view`);
    const [row] = day;
    assert.equal(row.personalPlan.worker, '김하나');
    assert.deepEqual([row.rfidProviderMismatch, row.uncontractedProviderTag, row.rfidExpectedWorker, Boolean(row.personalUnexpected)], [true, true, '김하나', false]);
    assert.deepEqual(analyze(row).map((issue) => [issue.id, issue.label, issue.color, issue.detail]), [
      [6, '급여제공자 다름', 'orange', '계획 요원: 김하나'], [7, '계약에 없는 태그', 'blue', ''],
    ]);
  }
  assert.equal(byDate(result, '2026-03-10')[0].matchedPlanRecordId, 'personal|id:L1|phone:01011112222|2026-03-10|weekly:r1');
  // The planned visit's review goes with the pairing.
  const reviewed = { ...lee, personalReviews: { 'personal|id:L1|phone:01011112222|2026-03-10|weekly:r1': { reason: '대체 근무', memo: '확인' } } };
  assert.deepEqual(byDate(view(rows, [reviewed]), '2026-03-10')[0].review, { reason: '대체 근무', memo: '확인' });
});

test('stand-ins are paired only where equal times or a single overlap single them out', () => {
  const lee = recipient('L1', '이순자', [[[2], '09:00', '10:00', KIM], [[2], '10:30', '11:30', KIM]]);
  const day = '2026-03-03';
  const pairs = (rows) => byDate(view(rows, [lee]), day).map((row) => [row.worker, row.actualStart, row.personalPlan ? row.personalPlan.start : null]);
  // Each tag overlaps one plan only.
  assert.deepEqual(pairs([monthly(lee, day, CHOI, '09:05', '09:55'), monthly(lee, day, CHOI, '10:35', '11:25')]), [
    ['최세나', '09:05', '09:00'], ['최세나', '10:35', '10:30'],
  ]);
  // Each tag overlaps both plans and no times are equal: nothing is paired.
  const both = [monthly(lee, day, CHOI, '09:10', '11:00'), monthly(lee, day, CHOI, '09:40', '11:20')];
  const unpaired = byDate(view(both, [lee]), day);
  assert.deepEqual(unpaired.map((row) => [row.worker, row.actualStart, ...analyze(row, day, 1440).map((issue) => issue.label)]), [
    ['최세나', '09:10', '급여제공자 다름', '계약에 없는 태그'], ['최세나', '09:40', '급여제공자 다름', '계약에 없는 태그'],
    ['김하나', '', '태그찍지 않음'], ['김하나', '', '태그찍지 않음'],
  ]);
  // The same two tags, the first with the first plan's latest contract: that one is paired
  // by its times, and the other then has a single plan left.
  const snapshot = { ...lee, latestContracts: { [both[0].id]: { start: '09:00', end: '10:00', date: day, syncedAt: '2026-03-03T05:00:00.000Z', fileName: 'd.xlsx' } } };
  assert.deepEqual(byDate(view(both, [snapshot]), day).map((row) => [row.actualStart, row.personalPlan && row.personalPlan.start]), [['09:10', '09:00'], ['09:40', '10:30']]);
  // The view pairs member by member; pairing the month's rows at once agrees, also with a
  // second recipient and a row of nobody in between.
  const kang = recipient('L2', '강민수', [[[2], '09:00', '10:00', PARK]]);
  const mixed = [both[0], monthly(kang, day, CHOI, '09:05', '09:55'), { ...both[1], id: 'x', personId: 'L9', person: '모르는이' }, both[1]];
  const members = [snapshot, kang];
  const whole = page.call('CareRfid.enrich', page.call('CareMembers.viewRows', mixed, members, { months: ['2026-03'], view: true }));
  assert.deepEqual(view(mixed, members), whole);
  assert.ok(whole.some((row) => row.matchedPlanRecordId && row.personId === 'L2'));
});

test('a field the view gives none keeps the stored value, and a row\'s own review wins', () => {
  const lee = recipient('L1', '이순자', [[[1, 3], '09:00', '10:00', KIM]], {
    personalReviews: { 'personal|id:L1|phone:01011112222|2026-03-02|weekly:r1': { reason: '기타', memo: '계획의 검토' } },
  });
  const stored = { reason: '대체 근무', memo: '행의 검토' };
  const rows = [
    daily(lee, '2026-03-02', KIM, '09:00', '10:00', '09:01', '10:01', { review: stored }),
    monthly(lee, '2026-03-03', CHOI, '11:00', '12:00', { expectedProvider: { worker: '저장된 요원' } }),
  ];
  const result = view(rows, [lee]);
  // The row's own review wins over the member's review of the planned visit.
  assert.deepEqual(byDate(result, '2026-03-02')[0].review, stored);
  // An unplanned tag: no assigned worker for the view to name, so the stored one stays.
  const tag = byDate(result, '2026-03-03')[0];
  assert.equal(tag.personalUnexpected, true);
  assert.deepEqual(tag.expectedProvider, { worker: '저장된 요원' });
});

test('a visit across midnight is measured on the next day', () => {
  const night = recipient('N1', '정밤', [[[4], '23:00', '01:00', KIM]]);
  const rows = [
    daily(night, '2026-03-05', KIM, '23:00', '01:00', '23:02', '01:03'),
    monthly(night, '2026-03-12', KIM, '23:05', '01:10'),
  ];
  const result = view(rows, [night]);
  const thursday = (date) => byDate(result, date)[0];
  assert.deepEqual(ids([thursday('2026-03-05'), thursday('2026-03-12')]), [[], []]);
  assert.deepEqual(page.call('CareRfid.visitTimes', thursday('2026-03-12')), { startDifference: 5, endDifference: 10, actualMinutes: 125, plannedMinutes: 120 });
  // A planned night visit without a row: its end timestamp is on the next day, due only then.
  const synthetic = thursday('2026-03-19');
  assert.deepEqual([synthetic.startAt, synthetic.endAt], ['2026-03-19T23:00:00', '2026-03-20T01:00:00']);
  const started = { ...synthetic, actualStart: '23:01', actualStartAt: '2026-03-19T23:01:00' };
  assert.deepEqual(page.call('CareRfid.analyze', started, { today: '2026-03-19' }).map((issue) => issue.id), []);
  assert.deepEqual(page.call('CareRfid.analyze', started, { today: '2026-03-20', nowMinutes: 60 }).map((issue) => issue.id), [2]);
});

test('schedule changes: a one-time change clears the day of its worker, a handed-over contract leaves the view', () => {
  const lee = recipient('L1', '이순자', [[[2], '09:00', '10:00', KIM], [[2], '14:00', '15:00', PARK]], {
    // On the 3rd the morning visit goes to 최세나 for that day.
    singleScheduleChanges: [{ id: 's1', workerKey: 'phone:01011112222', ...KIM, benefit: '방문요양', date: '2026-03-03', wholeMember: false, createdAt: '2026-03-01', entries: [{ id: 'e1', start: '09:00', end: '10:00', ...CHOI }] }],
  });
  const rows = [
    daily(lee, '2026-03-03', KIM, '09:00', '10:00', '', ''),
    daily(lee, '2026-03-03', CHOI, '09:00', '10:00', '11:40', '12:10'),
    daily(lee, '2026-03-03', PARK, '14:00', '15:00', '', ''),
  ];
  const day = byDate(view(rows, [lee]), '2026-03-03');
  // 김하나's untagged contract was handed to 최세나 and disappears; 최세나's visit is accepted.
  assert.deepEqual(day.map((row) => [row.worker, Boolean(row.singleScheduleAccepted), analyze(row).map((issue) => issue.id)]), [
    ['최세나', true, []], ['박두리', false, [1]],
  ]);
  assert.equal(page.call('CareMembers.temporalAccepted', day[0]), true);
  assert.equal(page.call('CareMembers.retiredEmptyContract', rows[0], lee), true);
  assert.equal(page.call('CareMembers.retiredEmptyContract', { ...rows[0], actualStart: '09:00' }, lee), false);
});

test('the comparison signature follows what a review judged', () => {
  const lee = recipient('L1', '이순자', [[[2], '09:00', '10:00', KIM]]);
  const row = byDate(view([daily(lee, '2026-03-03', KIM, '09:00', '10:00', '09:00', '10:00')], [lee]), '2026-03-03')[0];
  const signature = (changes) => page.call('CareMembers.comparisonSignature', { ...row, ...changes });
  const base = signature({});
  assert.equal(base, JSON.stringify(['2026-03-03', '09:00', '10:00', '09:00', '10:00', '2026-03-03T09:00:00', '2026-03-03T10:00:00', false]));
  assert.equal(signature({ review: { reason: 'x' }, excelRow: 9 }), base);
  for (const changes of [{ actualEndAt: '2026-03-03T10:05:00' }, { personalUnexpected: true }, { transmission: '직접입력' },
    { currentContract: { start: '09:30', end: '10:30' } }, { rfidProviderMismatch: true, rfidExpectedWorker: '박두리' }, { expectedProvider: { worker: '박두리' } }]) {
    assert.notEqual(signature(changes), base, JSON.stringify(changes));
  }
  assert.equal(signature({ currentContract: { start: '09:00:00', end: '10:00' } }), base);
});

test('a day of a small center, checked as a whole', () => {
  const DAY = '2026-03-04';  // a Wednesday; the office looks at 16:00
  const lee = recipient('L1', '이순자', [[[3], '09:00', '11:00', KIM], [[3], '15:00', '17:00', KIM]]);
  const moon = recipient('M2', '문가을', [[[3], '10:00', '13:00', PARK]]);
  const seo = recipient('S3', '서겨울', [[[3], '13:00', '14:00', CHOI], [[3], '18:00', '19:00', CHOI]]);
  const yoon = recipient('Y4', '윤여름', [[[3], '08:00', '09:00', PARK]]);
  const han = { id: 'id:H5', name: '한봄', personId: 'H5', status: 'active', assignedWorker: '최세나' };
  const rows = [
    daily(lee, DAY, KIM, '09:00', '11:00', '09:03', '11:04'),                          // normal
    daily(lee, DAY, KIM, '15:00', '17:00', '15:01', ''),                               // end not due yet
    daily(moon, DAY, PARK, '10:00', '13:00', '10:40', '13:30'),                        // late and long: 40 + 30
    daily(seo, DAY, CHOI, '13:00', '14:00', '13:00', '14:00', { transmission: '직접 입력' }),
    daily(yoon, DAY, KIM, '08:00', '09:00', '08:00', '09:00'),                        // stand-in with the contract
    monthly(han, DAY, PARK, '11:00', '12:00'),                                         // no schedule at all
    daily(moon, DAY, PARK, '10:00', '13:00', '10:00', '13:00', { usage: '미사용', id: 'withdrawn' }),
  ];
  const result = view(rows, [lee, moon, seo, yoon, han]).filter((row) => row.date === DAY);
  const summary = result.map((row) => [row.person, row.worker, row.personalPlan ? row.personalPlan.start : '-',
    page.call('CareRfid.analyze', row, { today: DAY, nowMinutes: 16 * 60 }).map((issue) => `${issue.id}:${issue.detail}`),
  ]);
  assert.deepEqual(summary, [
    ['이순자', '김하나', '09:00', []],
    ['이순자', '김하나', '15:00', []],
    ['문가을', '박두리', '10:00', ['4:시작 40분 + 종료 30분 = 합계 70분', '5:계획 180분 · 인정 150분 · 실제 170분']],
    ['서겨울', '최세나', '13:00', ['3:']],
    ['윤여름', '김하나', '08:00', ['6:계획 요원: 박두리', '7:']],
    ['한봄', '박두리', '-', ['6:계획 요원: 최세나', '7:']],
    ['서겨울', '최세나', '18:00', []],
  ]);
  // By the end of the day the open visits are due.
  const late = result.map((row) => page.call('CareRfid.analyze', row, { today: DAY, nowMinutes: 1440 }).map((issue) => issue.id));
  assert.deepEqual(late, [[], [2], [4, 5], [3], [6, 7], [6, 7], [1]]);
  assert.deepEqual(late.map((issues, i) => page.call('CareRfid.nameClass', page.call('CareRfid.analyze', result[i], { today: DAY }))),
    ['', 'rfid-red', 'rfid-yellow', 'rfid-red', 'rfid-orange', 'rfid-orange', 'rfid-red']);
});

test('after a timetable change, the former worker\'s contract rows leave but a tag of theirs stays as evidence of a visit', () => {
  const member = {
    id: 'id:L9', name: '최말순', personId: 'L9', status: 'active', contractStart: '2026-03-01', assignedWorker: KIM.worker,
    scheduleChanges: [
      { id: 'c1', workerKey: `phone:${KIM.workerPhone}`, ...KIM, effectiveFrom: '2026-03-01', rules: [{ id: 'r1', ...KIM, start: '09:00', end: '10:00', weekdays: [2] }] },
      { id: 'c2', workerKey: `phone:${KIM.workerPhone}`, ...KIM, effectiveFrom: '2026-03-10', rules: [{ id: 'r2', ...PARK, start: '09:00', end: '10:00', weekdays: [2] }] },
    ],
  };
  const rows = [
    daily(member, '2026-03-17', KIM, '09:00', '10:00', '09:00', '10:00'),
    daily(member, '2026-03-24', KIM, '09:00', '10:00', '', ''),
  ];
  const result = view(rows, [member]);
  const tuesday = byDate(result, '2026-03-17');
  // The tag takes the visit planned for the new worker and is flagged for the office.
  assert.deepEqual(tuesday.map((row) => [row.id, row.worker, row.personalPlan.worker]), [[rows[0].id, KIM.worker, PARK.worker]]);
  assert.deepEqual(ids(tuesday), [[6, 7]]);
  // The untagged contract row of the former worker is gone; the new worker's visit is planned.
  assert.deepEqual(byDate(result, '2026-03-24').map((row) => [row.worker, Boolean(row.personalSynthetic)]), [[PARK.worker, true]]);
});
