'use strict';
// The attendance calendar's judgement: the view kept recipient by recipient (a changed
// recipient is computed again, an unchanged one is not, and the answer is the whole view's),
// the status of a visit around the present minute, when a review counts, the recipient
// groups of a day, the month's open issues and hand-recorded visits, the review records a
// save writes, and the rows of the old built-in demonstration.
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadCores } = require('./helpers/page');
const { KIM, PARK, recipient, daily, monthly } = require('./helpers/visits');
const { attendanceMonth } = require('../fixtures/attendance-month');

const cores = loadCores();
const Attendance = cores('CareAttendance');
const CareRfid = cores('CareRfid');
const CareMembers = cores('CareMembers');
const CareVisitRows = cores('CareVisitRows');

// A view as a sorted list of JSON texts: the same rows whatever their order.
const texts = (rows) => rows.map((row) => JSON.stringify(row)).sort();

test('the kept view answers the whole view, and computes again only the recipients whose records or rows changed', () => {
  const month = attendanceMonth({ recipients: 12, rows: 500, monthScopes: (member, at) => CareMembers.monthScopes(member, at) });
  let { rows, members } = month;
  // A row of nobody on file passes through as it is.
  rows = [...rows, { id: 'stray', date: '2026-03-05', person: '미등록', worker: '누구', actualStart: '09:00', source: 'excel' }];
  const cache = Attendance.createViewCache();
  const whole = () => texts(CareRfid.view(rows, members, { months: ['2026-03'] }));
  assert.deepEqual(texts(cache.view(rows, members, ['2026-03'])), whole());
  assert.deepEqual(cache.counts(), { computed: members.length + 1, reused: 0 });

  const same = cache.view(rows, members, ['2026-03']);
  assert.deepEqual(cache.counts(), { computed: 0, reused: members.length + 1 });
  assert.ok(same.every((row) => cache.memberOf(row) === null || members.includes(cache.memberOf(row))));

  // A review of one stored row: a new row object for one recipient.
  const at = rows.findIndex((row) => row.personId === members[3].personId);
  rows = rows.map((row, index) => (index === at ? { ...row, review: { reason: '기타', memo: '전화 확인', at: '2026-03-20T01:00:00.000Z' } } : row));
  assert.deepEqual(texts(cache.view(rows, members, ['2026-03'])), whole());
  assert.deepEqual(cache.counts(), { computed: 1, reused: members.length });

  // A changed member record (a personal review, say): that member alone.
  members = members.map((member, index) => (index === 7 ? { ...member, personalReviews: { x: { reason: '기타' } } } : member));
  cache.view(rows, members, ['2026-03']);
  assert.deepEqual(cache.counts(), { computed: 1, reused: members.length });

  // The stray row's recipient registered: the row now belongs to that member.
  members = [...members, { id: 'name:미등록', name: '미등록', status: 'active' }];
  const joined = cache.view(rows, members, ['2026-03']);
  assert.deepEqual(texts(joined), whole());
  assert.equal(cache.memberOf(joined.find((row) => row.id === 'stray')), members.at(-1));

  // Another shown month: every recipient.
  assert.deepEqual(texts(cache.view(rows, members, ['2026-04'])), texts(CareRfid.view(rows, members, { months: ['2026-04'] })));
  assert.equal(cache.counts().reused, 0);
});

test('status and need of a visit around the present minute, and the upcoming-visit review', () => {
  const lee = recipient('L1', '이순자', [[[5], '14:00', '15:00', KIM]]);
  const [planned] = CareRfid.view([], [lee], { months: ['2026-03'] }).filter((row) => row.date === '2026-03-20');
  const reviewed = (row, reason) => ({ ...row, review: { reason, memo: '', at: '2026-03-20T03:00:00.000Z', comparisonSignature: CareVisitRows.comparisonSignature(row) } });
  const started = CareRfid.view([daily(lee, '2026-03-20', KIM, '14:00', '15:00', '13:58', '')], [lee], { months: ['2026-03'] })[0];
  const judge = (row, minutes) => {
    const answer = Attendance.judge(row, { today: '2026-03-20', nowMinutes: minutes });
    return [answer.status, answer.complete, answer.needs];
  };
  const cases = [
    ['before its start, no tag', planned, 13 * 60, ['근무 예정', false, true]],
    ['confirmed as upcoming, before its start', reviewed(planned, '근무예정·배정 확인'), 13 * 60, ['근무 예정', true, false]],
    ['confirmed as upcoming, after its start', reviewed(planned, '근무예정·배정 확인'), 14 * 60 + 1, ['태그찍지 않음', false, true]],
    ['any other review still counts after its start', reviewed(planned, '기타'), 14 * 60 + 1, ['태그찍지 않음', true, false]],
    ['started, before its end', started, 14 * 60 + 30, ['근무 진행 중', false, false]],
    ['started, after its end', started, 15 * 60 + 1, ['종료태그없음', false, true]],
  ];
  for (const [name, row, minutes, expected] of cases) assert.deepEqual(judge(row, minutes), expected, name);
  assert.equal(Attendance.status(planned, [], { today: '2026-03-19', nowMinutes: 0 }), '근무 예정', 'a later day');
  assert.throws(() => Attendance.judge(planned, {}), TypeError);

  // The remembered answer follows the minute of today's visits.
  const judged = Attendance.createJudge();
  assert.equal(judged(planned, { today: '2026-03-20', nowMinutes: 13 * 60 }).status, '근무 예정');
  assert.equal(judged(planned, { today: '2026-03-20', nowMinutes: 14 * 60 + 5 }).status, '태그찍지 않음');
});

test('a review counts only while the visit it judged is the same', () => {
  const lee = recipient('L1', '이순자', [[[2], '09:00', '10:00', KIM]]);
  const row = CareRfid.view([daily(lee, '2026-03-03', KIM, '09:00', '10:00', '09:40', '10:00')], [lee], { months: ['2026-03'] })[0];
  const signature = CareVisitRows.comparisonSignature(row);
  const base = { reason: '요양요원 출퇴근 시간차이', memo: '', at: '2026-03-03T02:00:00.000Z' };
  const unplanned = CareRfid.view([monthly(lee, '2026-03-05', PARK, '09:00', '10:00')], [], { months: ['2026-03'] })[0];
  const cases = [
    ['with its signature', row, { ...base, comparisonSignature: signature }, true],
    ['the tags changed since', { ...row, actualEnd: '10:30', actualEndAt: '2026-03-03T10:30:00' }, { ...base, comparisonSignature: signature }, false],
    ['invalidated by an import', row, { ...base, comparisonSignature: signature, invalidatedAt: '2026-03-04T00:00:00.000Z' }, false],
    ['no time of saving', row, { ...base, at: '', comparisonSignature: signature }, false],
    ['no reason', row, { ...base, reason: '', comparisonSignature: signature }, false],
    ['without signature, on a planned visit', row, base, false],
    ['without signature, on a row of nobody planned', unplanned, base, true],
    ['a one-time change takes the visit', { ...row, singleScheduleAccepted: true }, { ...base, comparisonSignature: signature }, false],
  ];
  for (const [name, visit, review, expected] of cases) {
    assert.equal(Attendance.reviewComplete({ ...visit, review }, '정상'), expected, name);
  }
});

test('reasons stored under older names', () => {
  const cases = [
    [{ reason: '태그누락(수기)' }, { choice: '태그누락(수기)', legacy: '' }, true],
    [{ reason: ' 태그누락 (수기) ' }, { choice: '태그누락(수기)', legacy: '' }, true],
    [{ reason: '태그누락' }, { choice: '', legacy: '이전 저장 항목: 태그누락' }, true],
    [{ reason: '직접 입력', otherReason: '보호자 요청' }, { choice: '', legacy: '이전 저장 항목: 직접 입력 · 보호자 요청' }, false],
    [null, { choice: '', legacy: '' }, false],
  ];
  for (const [review, expected, manual] of cases) {
    assert.deepEqual(Attendance.reviewReason(review), expected, JSON.stringify(review));
    assert.equal(Attendance.manualReview(review), manual, JSON.stringify(review));
  }
  assert.equal(Attendance.reasonLabel({ reason: '직접 입력', otherReason: '보호자 요청' }), '보호자 요청');
});

test('times, lengths and deviations as the calendar writes them', () => {
  const cases = [
    [Attendance.formatTime('09:05:00'), '09:05'], [Attendance.formatTime(''), '미확인'], [Attendance.formatTime('', '없음'), '없음'],
    [Attendance.formatMinutes(89.99999999999), '90분'], [Attendance.formatMinutes(null), '미확인'], [Attendance.formatMinutes(59.5), '59분'],
    [Attendance.deviationText(-0.5), '1분 미만 빠름'], [Attendance.deviationText(12), '12분 늦음'], [Attendance.deviationText(0), '0분 차이'],
    [Attendance.deviationText(0.001), '0분 차이'], [Attendance.deviationText(null), '기록 없음'], [Attendance.deviationText(-61.5), '61분 빠름'],
  ];
  for (const [actual, expected] of cases) assert.equal(actual, expected);
  const half = (fields) => Attendance.halfOfDay({ date: '2026-03-03', ...fields });
  assert.deepEqual([half({ start: '11:59' }), half({ start: '12:00' }), half({ start: '', actualStart: '08:05' }), half({})], ['오전', '오후', '오전', '오후']);
});

test('a day\'s recipients: by number, a name joins the one number its rows carry, else stays apart', () => {
  const visit = (person, personId, start) => ({ row: { person, personId, start, date: '2026-03-03' }, key: personId ? `id:${personId}` : `name:${person}` });
  const ordered = Attendance.orderVisits([
    visit('홍길동', 'L2', '14:00'), visit('가나다', '', '09:00'), visit('홍길동', '', '09:00'), visit('홍길동', 'L2', '09:00'),
    visit('박철수', 'L3', '10:00'), visit('박철수', 'L4', '11:00'), visit('박철수', '', '12:00'),
  ]);
  assert.deepEqual(ordered.map(({ row }) => `${row.person}${row.personId}${row.start}`),
    ['가나다09:00', '박철수L310:00', '박철수L411:00', '박철수12:00', '홍길동L209:00', '홍길동L214:00', '홍길동09:00']);
  const groups = Attendance.recipientGroups(ordered);
  assert.deepEqual(groups.map((group) => [group.id, group.visits.length]), [
    ['p:가나다', 1], ['n:L3', 1], ['n:L4', 1], ['p:박철수', 1], ['n:L2', 3],
  ]);
});

test('the month\'s open issues by day and recipient, and its hand-recorded visits', () => {
  const issue = (id, color) => ({ id, color, label: `rule ${id}` });
  const visit = (date, person, key, issues, needs, review = null, start = '09:00') => ({
    row: { date, person, start, end: '10:00', review }, key, judged: { issues, needs },
  });
  const visits = [
    visit('2026-03-04', '하나', 'a', [issue(5, 'yellow'), issue(6, 'orange')], true),
    visit('2026-03-04', '하나', 'a', [issue(1, 'red'), issue(5, 'yellow')], true),
    visit('2026-03-04', '가람', 'b', [issue(7, 'blue')], true),
    visit('2026-03-02', '하나', 'a', [issue(2, 'red')], false),
    visit('2026-03-03', '다솜', 'c', [], true),
  ];
  assert.deepEqual(Attendance.issueGroups(visits).map((group) => [group.date, group.name, group.issues.map((item) => item.id)]), [
    ['2026-03-03', '다솜', []], ['2026-03-04', '가람', [7]], ['2026-03-04', '하나', [1, 6, 5]],
  ]);
  const manual = { reason: '태그누락(수기)' };
  const count = Attendance.manualCount([
    visit('2026-03-04', '하나', 'a', [], false, manual, '09:00'),
    visit('2026-03-04', '하나', 'a', [], false, { reason: '태그누락' }, '10:30'),
    visit('2026-03-04', '하나', 'a', [], false, manual, '14:00'),
    visit('2026-03-04', '가람', 'b', [], false, manual, '09:00'),
    visit('2026-03-05', '하나', 'a', [], false, { reason: '기타' }, '09:00'),
  ]);
  assert.equal(count, 3, 'one morning and one afternoon of 하나, one morning of 가람');
});

test('a review save: stored rows take the review, planned visits go to their member, only changed records are new', () => {
  const lee = recipient('L1', '이순자', [[[2, 4], '09:00', '10:00', KIM]], { lastInputDate: '2026-02-01' });
  const other = recipient('L2', '박영희', [[[2], '11:00', '12:00', PARK]]);
  const stored = [daily(lee, '2026-03-03', KIM, '09:00', '10:00', '09:10', ''), daily(other, '2026-03-03', PARK, '11:00', '12:00', '11:00', '12:00')];
  stored[0].review = { reason: '직접 입력', otherReason: '예전 사유', memo: '', at: '2026-03-03T00:00:00.000Z' };
  const members = [lee, other];
  const viewed = CareRfid.view(stored, members, { months: ['2026-03'] });
  const tagged = viewed.find((row) => row.id === stored[0].id);
  const planned = viewed.find((row) => row.personalSynthetic && row.date === '2026-03-05');
  const context = { at: '2026-03-20T01:00:00.000Z', today: '2026-03-20' };
  const hand = { start: '09:00', end: '10:00', note: '', printedAt: '2026-03-20T01:00:00.000Z', family: false };

  const single = Attendance.applyReviews(stored, members, [{ row: tagged, member: lee }], { reason: '태그누락(수기)', memo: '보호자 확인' }, { ...context, manualCare: { [tagged.id]: hand } });
  assert.equal(single.count, 1);
  assert.deepEqual(single.rows[0].review, {
    reason: '태그누락(수기)', memo: '보호자 확인', otherReason: '', manualCare: hand, legacyReason: '직접 입력', at: context.at,
    comparisonSignature: CareVisitRows.comparisonSignature(tagged),
  });
  assert.equal(single.rows[1], stored[1], 'the other row is the same object');
  assert.equal(stored[0].review.reason, '직접 입력', 'the stored row is untouched');
  assert.equal(single.members[0].lastInputDate, '2026-03-20');
  assert.equal(single.members[1], other);

  const batch = Attendance.applyReviews(stored, members, [{ row: tagged, member: lee }, { row: planned, member: lee }], { reason: '기타', memo: '일괄' }, { ...context, batch: true });
  assert.equal(batch.count, 2);
  assert.equal(batch.rows[0].review.manualCare, null, 'a hand record only with the tag-missing reason');
  assert.equal('legacyReason' in batch.rows[0].review, false);
  assert.deepEqual(Object.keys(batch.members[0].personalReviews), [planned.id]);
  assert.equal(batch.members[0].personalReviews[planned.id].memo, '일괄');
  assert.equal(lee.personalReviews, undefined, 'the member record is untouched');

  // The same reason and memo again, one visit: nothing to date the member for.
  const again = Attendance.applyReviews(single.rows, single.members, [{ row: { ...tagged, review: single.rows[0].review }, member: single.members[0] }],
    { reason: '태그누락(수기)', memo: '보호자 확인' }, { at: '2026-03-21T01:00:00.000Z', today: '2026-03-21' });
  assert.equal(again.members[0], single.members[0]);
  assert.deepEqual(again.rows[0].review.manualCare, hand, 'the stored hand record stays');
  assert.throws(() => Attendance.applyReviews(stored, members, [], { reason: '기타' }, {}), TypeError);
});

test('rows of the old built-in demonstration are recognised exactly', () => {
  const demo = { id: '2026-03-02c', date: '2026-03-02', person: '정○○', worker: '윤○○', start: '15:00', end: '16:30', actualStart: '15:01', actualEnd: '' };
  const cases = [
    ['the fixture of "c"', demo, true],
    ['with a recognition number', { ...demo, personId: 'L1' }, false],
    ['imported', { ...demo, source: 'excel' }, false],
    ['another tagged end', { ...demo, actualEnd: '16:31' }, false],
    ['the fixture of another letter', { ...demo, id: '2026-03-02a' }, false],
    ['an id of another date', { ...demo, id: '2026-03-03c' }, false],
  ];
  for (const [name, row, expected] of cases) assert.equal(Attendance.legacyDemoRow(row), expected, name);
});
