'use strict';
// The provision plan of a counseling month and how its needs fill the log's service rows.
const test = require('node:test');
const assert = require('node:assert/strict');
const { corePage } = require('./helpers/page');

// The screen file loads on a page with the cores; its drawing hook is a stand-in here.
const page = corePage({ globals: { careRender() {} } }).load('care-plan-services.js');
const planOf = (member, month) => {
  const plan = page.call('careServicePlan', member, month);
  return plan ? plan.id : null;
};
const item = (area, need, selected = true, benefit = '방문요양') => ({ area, need, selected, benefit });
const plan = (id, fields, items = [item('신체활동지원', '세면도움')]) => ({ id, number: `L1-${id}`, items, ...fields });

test('the plan of a month is the one in force then: latest start, then written, then saved', () => {
  const member = {
    id: 'id:L1',
    careProvisionPlans: [
      plan('p1', { start: '2026-01-01', end: '2026-12-31', writtenDate: '2025-12-20' }),
      plan('p2', { start: '2027-01-01', end: '2027-06-30', writtenDate: '2026-12-20' }),
      plan('p3', { start: '2027-07-15', end: '', writtenDate: '2027-07-01' }),
      plan('nostart', { start: '', end: '2030-12-31', writtenDate: '2027-01-01' }),
    ],
  };
  const cases = [
    ['2025-12', null],       // before every period
    ['2026-06', 'p1'],
    ['2027-01', 'p2'],
    ['2027-06', 'p2'],
    ['2027-07', 'p3'],       // p2 ends and p3 starts in July: the later start wins
    ['2031-01', 'p3'],       // a plan without an end stays in force
    ['', null],
  ];
  for (const [month, expected] of cases) assert.equal(planOf(member, month), expected, month);
  assert.equal(planOf({ id: 'id:L2' }, '2027-01'), null);

  const ties = (plans) => planOf({ id: 'id:L1', careProvisionPlans: plans }, '2027-03');
  assert.equal(ties([
    plan('late', { start: '2027-01-01', end: '2027-12-31', writtenDate: '2027-01-05' }),
    plan('early', { start: '2027-01-01', end: '2027-06-30', writtenDate: '2026-12-31' }),
  ]), 'late');
  assert.equal(ties([
    plan('saved-later', { start: '2027-01-01', end: '2027-12-31', writtenDate: '2027-01-01', updatedAt: '2027-02-01T00:00:00.000Z' }),
    plan('saved-earlier', { start: '2027-01-01', end: '2027-06-30', writtenDate: '2027-01-01', updatedAt: '2027-01-02T00:00:00.000Z' }),
  ]), 'saved-later');
  assert.equal(ties([
    plan('a', { start: '2027-01-01', end: '2027-12-31', writtenDate: '2027-01-01' }),
    plan('b', { start: '2027-02-01', end: '2027-12-31', writtenDate: '2026-01-01' }),
  ]), 'b');
});

const blankLog = (status = 'draft') => ({ id: 'r', status, fields: page.call('CareFormCore.blank') });
const HOUSEHOLD_PLAN = plan('h', { start: '2027-01-01', end: '2027-12-31' }, [
  item('일상생활지원,환경관리', '취사'),
  item('일상생활지원,환경관리', '세탁'),
  item('개인활동지원', '병원동행'),
  item('일상생활지원, 환경관리', '취 사'),        // the same need again, spaced otherwise
  item('일상생활지원,환경관리', '장보기', false),   // not chosen
  item('신체활동지원', '세면도움'),
  item('신체활동지원', '목욕', true, '방문목욕'),   // another benefit kind
  item('지역자원연계', '자원 연계'),
]);

test('plan needs fill the service rows by area, the household row from both of its areas', () => {
  const { report, changed } = page.call('CarePlanServices.fill', blankLog(), HOUSEHOLD_PLAN);
  assert.equal(changed, true);
  const services = report.fields.services;
  assert.deepEqual([services.housework.need, services.housework.content], ['취사, 세탁, 병원동행', '취사, 세탁, 병원동행']);
  assert.deepEqual([services.physical.need, services.physical.content], ['세면도움', '세면도움']);
  assert.deepEqual([services.bath.need, services.emotional.need], ['', '']);
  assert.deepEqual(report.servicePlanSource, { planId: 'h', number: 'L1-h', start: '2027-01-01', end: '2027-12-31' });
  assert.deepEqual(page.call('CarePlanServices.fill', report, HOUSEHOLD_PLAN).changed, false);
  const none = page.call('CarePlanServices.fill', blankLog(), null);
  assert.deepEqual([none.changed, none.report.servicePlanSource], [false, undefined]);
});

test('what the worker confirmed stays; a final log keeps its needs', () => {
  const withRow = (status, row) => {
    const log = blankLog(status);
    log.fields.services.physical = row;
    return log;
  };
  const filled = (status, row) => page.call('CarePlanServices.fill', withRow(status, row), HOUSEHOLD_PLAN).report.fields.services.physical;
  const cases = [
    ['draft, old default follows', 'draft', { need: '옷갈아입기', provided: '제공', content: '옷갈아입기', reason: '' }, { need: '세면도움', content: '세면도움' }],
    ['draft, own content stays', 'draft', { need: '옷갈아입기', provided: '제공', content: '직접 확인함', reason: '' }, { need: '세면도움', content: '직접 확인함' }],
    ['not provided stays empty', 'draft', { need: '', provided: '미제공', content: '', reason: '' }, { need: '세면도움', content: '' }],
    ['a reason keeps it empty', 'draft', { need: '', provided: '', content: '', reason: '입원' }, { need: '세면도움', content: '' }],
    ['final keeps its need', 'final', { need: '옷갈아입기', provided: '제공', content: '옷갈아입기', reason: '' }, { need: '옷갈아입기', content: '옷갈아입기' }],
    ['final fills an empty need', 'final', { need: '', provided: '', content: '', reason: '' }, { need: '세면도움', content: '세면도움' }],
  ];
  for (const [name, status, row, expected] of cases) {
    const result = filled(status, row);
    assert.deepEqual({ need: result.need, content: result.content }, expected, name);
  }
  // A log from before a row existed gets the row added, empty when the plan has nothing for it.
  const old = blankLog();
  delete old.fields.services.nursing;
  assert.deepEqual(page.call('CarePlanServices.fill', old, null).report.fields.services.nursing, { need: '', provided: '', content: '', reason: '' });
});
