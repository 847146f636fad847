'use strict';
// The seven visit rules on single visits: each threshold just met and just missed, the
// due times of the day, the explanations, and the colour classes of the calendar.
const test = require('node:test');
const assert = require('node:assert/strict');
const { corePage, plain } = require('./helpers/page');

const page = corePage().load('excel-core.js', 'rfid-rules.js');
const analyze = (row, context = { today: '2026-03-05' }) => page.call('CareRfid.analyze', row, context);
const brief = (issues) => issues.map((issue) => [issue.id, issue.label, issue.color]);

const DAY = '2026-03-05';
const at = (time, date = DAY) => `${date}T${time.length === 5 ? `${time}:00` : time}`;
// A contracted visit 09:00-10:00 of 김하나, tagged as given ('' leaves a tag out).
function visit(tagStart = '09:00', tagEnd = '10:00', fields = {}) {
  return {
    id: 'row-1', date: DAY, person: '이순자', personId: 'L1', worker: '김하나', workerPhone: '01011112222', benefit: '방문요양',
    start: '09:00', end: '10:00', startAt: at('09:00'), endAt: at('10:00'),
    actualStart: tagStart.slice(0, 5), actualStartAt: tagStart ? at(tagStart) : '',
    actualEnd: tagEnd.slice(0, 5), actualEndAt: tagEnd ? at(tagEnd) : '',
    transmission: 'RFID', source: 'excel', ...fields,
  };
}

test('the rule table carries the labels and colours the calendar paints', () => {
  const rules = plain(page.run('CareRfid.rules'));
  assert.deepEqual(rules.map((rule) => [rule.id, rule.label, rule.color, rule.background, rule.text, rule.className]), [
    [1, '태그찍지 않음', 'red', '#ff969b', '#111', 'rfid-red'],
    [2, '종료태그없음', 'red', '#ff969b', '#111', 'rfid-red'],
    [3, '직접입력', 'red', '#ff969b', '#111', 'rfid-red'],
    [4, '계약·태그 시각 차이 합계 60분 초과', 'yellow', '#fff177', '#111', 'rfid-yellow'],
    [5, '인정시간 30분 이상 차이', 'yellow', '#fff177', '#111', 'rfid-yellow'],
    [6, '급여제공자 다름', 'orange', '#ffbc75', '#111', 'rfid-orange'],
    [7, '계약에 없는 태그', 'blue', '#9bcaff', '#111', 'rfid-blue'],
  ]);
  assert.deepEqual(plain(page.run('CareRfid.COLORS.pending')), { background: '#edf0ee', text: '#59675f' });
  assert.deepEqual(analyze(visit()), []);
});

test('rules 1 and 2: a missing tag counts once its time is due, midnight visits on the next day', () => {
  const noTags = visit('', '');
  const startOnly = visit('09:00', '');
  const overnight = (fields) => visit('23:00', '', { start: '23:00', end: '01:00', startAt: at('23:00'), endAt: at('01:00', '2026-03-06'), ...fields });
  const cases = [
    ['start still ahead', noTags, 539, []],
    ['start due', noTags, 540, [[1, ['start', 'end']]]],
    ['end tag without start', visit('', '10:00'), 300, [[1, ['start']]]],
    ['end still ahead', startOnly, 599, []],
    ['end due', startOnly, 600, [[2, ['end']]]],
    ['overnight end with timestamp, late evening', overnight({}), 1440, []],
    ['overnight end without timestamps', overnight({ startAt: '', endAt: '', actualStartAt: '' }), 1440, []],
    ['no times at all: midnight of the day', visit('', '', { start: '', end: '', startAt: '', endAt: '' }), 0, [[1, ['start', 'end']]]],
  ];
  for (const [name, row, nowMinutes, expected] of cases) {
    const issues = analyze(row, { today: DAY, nowMinutes }).filter((issue) => issue.id <= 2);
    assert.deepEqual(issues.map((issue) => [issue.id, issue.fields]), expected, name);
    issues.forEach((issue) => assert.equal(issue.color, 'red', name));
  }
  // The overnight visit's end is due the next morning.
  assert.deepEqual(brief(analyze(overnight({}), { today: '2026-03-06', nowMinutes: 60 })), [[2, '종료태그없음', 'red']]);
  assert.deepEqual(analyze(noTags, { today: '2026-03-04' }), [], 'a visit dated tomorrow has no issues');
  assert.deepEqual(analyze({ ...noTags, singleScheduleAccepted: true }, { today: '2026-03-31' }), []);
});

test('rule 3: hand-entered visits whatever the spacing of the transmission text', () => {
  const cases = [['직접입력', true], ['직 접 입 력', true], ['수기입력', true], ['수동 입력', true], ['RFID', false], ['', false], ['직접', false]];
  for (const [transmission, flagged] of cases) {
    const issues = analyze(visit('09:00', '10:00', { transmission }));
    assert.deepEqual(brief(issues), flagged ? [[3, '직접입력', 'red']] : [], transmission);
    if (flagged) assert.deepEqual(issues[0].fields, ['source']);
  }
});

test('rule 4: start and end deviations together above 60 minutes', () => {
  const cases = [
    ['40 + 20 = 60 is no issue', visit('08:20', '10:20'), null],
    ['one more second', visit('08:20', '10:20:01'), ['시작 40분 + 종료 20분 초과 = 합계 60분 초과', ['start', 'end']]],
    ['under a minute at the start', visit('08:59:30', '11:00'), ['시작 1분 미만 + 종료 60분 = 합계 60분 초과', ['start', 'end']]],
    ['only the end deviates', visit('09:00', '11:01'), ['시작 0분 + 종료 61분 = 합계 61분', ['end']]],
    ['early end counts as much as a late one', visit('09:00', '07:59'), ['시작 0분 + 종료 121분 = 합계 121분', ['end']]],
    ['no end tag', visit('07:59', ''), ['시작 61분 + 종료 미확인 = 확인된 차이 합계 61분', ['start']]],
  ];
  for (const [name, row, expected] of cases) {
    const issue = analyze(row).find((item) => item.id === 4);
    if (!expected) {
      assert.equal(issue, undefined, name);
      continue;
    }
    assert.deepEqual([issue.label, issue.color, issue.detail, issue.fields], ['계약·태그 시각 차이 합계 60분 초과', 'yellow', ...expected], name);
  }
});

test('rule 5: recognised 30-minute steps against the planned ones', () => {
  const cases = [
    ['89 minutes: both steps 60', '10:29', null],
    ['90 minutes', '10:30', '계획 60분 · 인정 90분 · 실제 90분'],
    ['59 minutes and 59 seconds: one step short', '09:59:59', '계획 60분 · 인정 30분 · 실제 59분'],
    ['60 minutes', '10:00', null],
  ];
  for (const [name, end, detail] of cases) {
    const issue = analyze(visit('09:00', end)).find((item) => item.id === 5);
    assert.deepEqual(issue && [issue.label, issue.color, issue.fields, issue.detail], detail ? ['인정시간 30분 이상 차이', 'yellow', ['duration'], detail] : undefined, name);
  }
  // Measured against the planned visit, not the row's own contract.
  const planned = visit('09:00', '10:30', { personalPlan: { id: 'p', date: DAY, start: '09:00', end: '10:30', worker: '김하나', workerPhone: '01011112222' } });
  assert.equal(analyze(planned).length, 0);
  // Without a planned length the rule is skipped.
  assert.equal(analyze(visit('09:00', '12:00', { start: '', end: '', startAt: '', endAt: '', contractMissing: true, currentContract: { start: '09:00', end: '10:00' } })).some((item) => item.id === 5), false);
});

test('rule 6: a tag by another worker than the planned or expected one', () => {
  const plan = (worker, workerPhone = '') => ({ id: 'p', date: DAY, start: '09:00', end: '10:00', worker, workerPhone });
  const cases = [
    ['planned worker, other spacing', { personalPlan: plan('김 하나'), workerPhone: '' }, null],
    ['planned worker by phone', { personalPlan: plan('김하나(휴대폰)', '010-1111-2222') }, null],
    ['another planned worker', { personalPlan: plan('박두리') }, '계획 요원: 박두리'],
    ['one of two assigned workers', { expectedProvider: { worker: '박두리, 김하나' } }, null],
    ['not the assigned worker', { expectedProvider: { worker: '박두리' } }, '계획 요원: 박두리'],
    ['none of the expected providers', { expectedProviders: [{ worker: '박두리' }, { worker: '최세나' }] }, '계획 요원: 박두리, 최세나'],
    ['one of the expected providers', { expectedProviders: [{ worker: '박두리' }, { worker: '김하나', workerPhone: '01011112222' }] }, null],
    ['paired stand-in', { rfidProviderMismatch: true, rfidExpectedWorker: '최세나', personalPlan: plan('박두리') }, '계획 요원: 최세나'],
    ['mismatch without a known worker', { rfidProviderMismatch: true }, '계획 요원: 미확인'],
  ];
  for (const [name, fields, detail] of cases) {
    const issue = analyze(visit('09:00', '10:00', fields)).find((item) => item.id === 6);
    assert.deepEqual(issue && [issue.label, issue.color, issue.fields, issue.detail], detail ? ['급여제공자 다름', 'orange', ['worker'], detail] : undefined, name);
  }
  assert.equal(analyze(visit('', '', { personalPlan: plan('박두리') }), { today: DAY, nowMinutes: 0 }).length, 0, 'no tag, no worker to compare');
});

test('rule 7: a tag without any planned or contracted visit', () => {
  const monthly = { start: '', end: '', startAt: '', endAt: '', contractMissing: true };
  const cases = [
    ['unexpected', visit('09:00', '10:00', { personalUnexpected: true }), true],
    ['monthly row alone', visit('09:00', '10:00', monthly), true],
    ['monthly row with a latest contract', visit('09:00', '10:00', { ...monthly, currentContract: { start: '09:00', end: '10:00' } }), false],
    ['monthly row with a plan', visit('09:00', '10:00', { ...monthly, personalPlan: { id: 'p', start: '09:00', end: '10:00', worker: '김하나', workerPhone: '01011112222' } }), false],
    ['paired stand-in', visit('09:00', '10:00', { uncontractedProviderTag: true }), true],
  ];
  for (const [name, row, flagged] of cases) {
    const issue = analyze(row).find((item) => item.id === 7);
    assert.deepEqual(issue && [issue.label, issue.color, issue.fields], flagged ? ['계약에 없는 태그', 'blue', ['person']] : undefined, name);
  }
  // An unplanned tag is no missing tag and is not measured against a contract.
  assert.deepEqual(analyze(visit('06:00', '', { personalUnexpected: true })).map((issue) => issue.id), [7]);
});

test('colour classes: the name shows the most urgent colour, a field the lowest rule that concerns it', () => {
  const of = (...ids) => plain(page.run('CareRfid.rules')).filter((rule) => ids.includes(rule.id)).map((rule) => ({ id: rule.id, color: rule.color, fields: { 1: ['start', 'end'], 2: ['end'], 4: ['start', 'end'], 5: ['duration'], 6: ['worker'], 7: ['person'] }[rule.id] || [] }));
  const cases = [[[4, 6], 'rfid-orange'], [[4, 7], 'rfid-blue'], [[6, 7, 2], 'rfid-red'], [[5], 'rfid-yellow'], [[], '']];
  for (const [ids, expected] of cases) assert.equal(page.call('CareRfid.nameClass', of(...ids)), expected, ids.join());
  assert.equal(page.call('CareRfid.fieldClass', of(2, 4), 'end'), 'rfid-red');
  assert.equal(page.call('CareRfid.fieldClass', of(2, 4), 'start'), 'rfid-yellow');
  assert.equal(page.call('CareRfid.fieldClass', of(2, 4), 'worker'), '');
  // A recipient with a yellow and an orange issue, from the rules themselves.
  const issues = analyze(visit('09:00', '10:30', { personalPlan: { id: 'p', start: '09:00', end: '10:00', worker: '박두리' } }));
  assert.deepEqual(issues.map((issue) => issue.id), [5, 6]);
  assert.equal(page.call('CareRfid.nameClass', issues), 'rfid-orange');
});
