'use strict';
// Every operation of the pure cores that the screens and imports call by name, called exactly
// in the form the screens' writers know it: the same arguments, the defaults left out where
// they have one, and no time stamp or today that the form does not carry. The page's one
// clock stands still, so that a time the clock gave can be told from any other: where an
// operation records when it happened, the clock's moment is what it recorded; where it asks
// which day it is, the clock's day (in Seoul, one day after the clock's UTC date) decides.
// January 2027: Mondays 4, 11, 18, 25; Tuesdays 5, 12, 19, 26; Wednesdays 6, 13, 20, 27.
const test = require('node:test');
const assert = require('node:assert/strict');
const XLSX = require('xlsx');
const { corePage, plain } = require('./helpers/page');
const { dailyTransmission, employeeList, qualificationList, schedulePlanWorkbook } = require('../fixtures/workbooks');

const NOW = '2027-01-05T15:30:00.000Z';   // 00:30 in Seoul on Wednesday 2027-01-06
const TODAY = '2027-01-06';
const GIVEN = '2027-01-04T01:00:00.000Z'; // a time some callers hand in themselves (10:00 in Seoul on the 4th)

const clocked = () => corePage({ clock: NOW, globals: { XLSX } }).load('excel-reader.js');
const page = clocked();

// ---- fixtures ---------------------------------------------------------------------------

const GAEUN = { worker: '가은', workerPhone: '010-1111-2222' };
const NARAE = { worker: '나래', workerPhone: '' };
const DASOM = { worker: '다솜', workerPhone: '010-3333-4444' };
const rule = (id, who, start, end, weekdays) => ({ id, ...who, start, end, visit: 0, weekdays, benefit: '방문요양' });
const scope = (month, who, entries) => ({ month, workerKey: who.workerPhone ? `phone:${who.workerPhone}` : `name:${who.worker}`, ...who, benefit: '방문요양', entries });
const contract = (rules, extra = {}) => ({
  effectiveFrom: '2026-12-01', source: 'weekly-contract', rules, ignoredChangeIds: [], ignoredSingleIds: [], ignoredRestorationIds: [], ...extra,
});
const member = (number, name, extra = {}) => ({
  id: `id:${number}`, name, personId: number, status: 'active', contractStart: '2026-12-01', contractEnd: '2027-11-30', lastInputDate: '2026-12-01', ...extra,
});

// 김영희: a weekly contract, 가은 on Mondays 09–10 and Wednesdays 14–15.
const KIM = member('L1', '김영희', {
  assignedWorker: '가은',
  weeklyContract: contract([rule('mon', GAEUN, '09:00', '10:00', [1]), rule('wed', GAEUN, '14:00', '15:00', [3])]),
});
// 이순자: a personal timetable of 나래 on Tuesdays 10–11, moved to 13–14 from the 12th.
const LEE = member('L2', '이순자', {
  assignedWorker: '나래',
  personalSchedules: [scope('2027-01', NARAE, [{ id: 'tue', start: '10:00', end: '11:00', visit: 0, dates: ['2027-01-05', '2027-01-12', '2027-01-19', '2027-01-26'] }])],
  scheduleChanges: [{
    id: 'c1', workerKey: 'name:나래', ...NARAE, benefit: '방문요양', effectiveFrom: '2027-01-12',
    rules: [{ id: 'r1', start: '13:00', end: '14:00', visit: 0, weekdays: [2] }],
  }],
});
// 박철수: January is the imported monthly plan, 다솜 on the 4th and the 11th 09–11.
const PLAN_VISITS = ['2027-01-04', '2027-01-11'].map((date) => ({ date, start: '09:00', end: '11:00', visit: 0, ...DASOM, benefit: '방문요양', feeName: '방문요양 120분' }));
const planScopes = plain(page.run(`CareMonthly.scopesFromRecords(${JSON.stringify(PLAN_VISITS)}, '2027-01')`));
const PLAN = { month: '2027-01', fileName: '일정계획_202701.xlsx', scopes: planScopes, edits: [] };
const PARK = member('L3', '박철수', { monthlySchedules: { '2027-01': PLAN } });
// 최민지: no weekly contract, only a timetable change: 나래 on Tuesdays 13–14 from the 12th.
const CHOI = member('L4', '최민지', {
  scheduleChanges: [{
    id: 'c2', workerKey: 'name:나래', ...NARAE, benefit: '방문요양', effectiveFrom: '2027-01-12',
    rules: [{ id: 'r2', start: '13:00', end: '14:00', visit: 0, weekdays: [2] }],
  }],
});
// ... and on the 19th a one-time change of the whole day to 다솜.
const CHOI_ONCE = { ...CHOI, singleScheduleChanges: [{ id: 's1', workerKey: 'name:나래', ...NARAE, date: '2027-01-19', wholeMember: true, entries: [{ id: 'e', start: '15:00', end: '16:00', visit: 0, ...DASOM }] }] };
const MEMBERS = [KIM, LEE, PARK];

// Provision plans: last year's, finished, and this year's, whose goals are still open.
const provisionPlan = (id, seq, writtenDate, goals) => ({
  id, seq, number: `L1-${seq}`, writtenDate, start: writtenDate, end: '2027-11-30', benefit: '방문요양',
  items: [{ id: 'bath', area: '신체활동지원', selected: true }, { id: 'walk', area: '신체활동지원', selected: false }], goals,
});
const FINISHED = provisionPlan('plan-1', '001', '2026-01-02', { 신체활동지원: { goal: '청결 유지', frequency: '주 2회', minutes: '60' } });
const OPEN = provisionPlan('plan-2', '002', '2027-01-02', {});
const PLANNED_KIM = { ...KIM, careProvisionPlans: [OPEN, FINISHED] };
const RENEWING_LEE = { ...LEE, contractEnd: '2027-01-31', careProvisionPlans: [FINISHED] };

const stamp = (date, time) => `${date}T${time}:00`;
// An attendance row of the daily layout: contract and tags of one visit.
const row = (who, person, date, start, end, tagStart, tagEnd, extra = {}) => ({
  id: `${person.personId}-${date}-${start}`, date, person: person.name, personId: person.personId, ...who, benefit: '방문요양',
  start, end, startAt: stamp(date, start), endAt: stamp(date, end),
  actualStart: tagStart, actualEnd: tagEnd, actualStartAt: tagStart ? stamp(date, tagStart) : '', actualEndAt: tagEnd ? stamp(date, tagEnd) : '',
  transmission: 'RFID', usage: '사용', source: 'excel', sourceFormat: 'daily-transmission', ...extra,
});
// 김영희's Monday visit, tagged three minutes late; her Wednesday visit of today, not tagged yet.
const MONDAY = row(GAEUN, KIM, '2027-01-04', '09:00', '10:00', '09:03', '10:00');
const TODAYS = row(GAEUN, KIM, TODAY, '14:00', '15:00', '', '');
const ROWS = [MONDAY, TODAYS];
// A planned visit of the visit view, as the editors are opened from it.
const planned = (date, start, end, who = GAEUN, person = KIM) => ({
  date, person: person.name, personId: person.personId, ...who, benefit: '방문요양', start, end,
  personalPlan: { id: 'p', date, start, end, ...who, benefit: '방문요양', sourceWorkerKey: `phone:${who.workerPhone}` },
});

// The editor's patterns hold their days as a Set; `{ set: [...] }` becomes one in the page.
const days = (...list) => ({ set: list });
const pattern = (id, start, end, dates, who = {}) => ({ id, start, end, visit: 0, dates, ...who });

// Workbooks come from the fixture script and are read as the page reads them.
const book = (bytes) => ({ book: [...bytes] });
const dailyBook = dailyTransmission([{
  person: KIM.name, personId: KIM.personId, ...GAEUN, phone: GAEUN.workerPhone,
  start: '2027-01-04 09:00', end: '2027-01-04 10:00', tagStart: '2027-01-04 09:03:00', tagEnd: '2027-01-04 10:00:00', rawId: 'T1', minutes: '60',
}]);
const matrixOf = (bytes) => {
  const workbook = XLSX.read(bytes);
  return XLSX.utils.sheet_to_json(workbook.Sheets[workbook.SheetNames[0]], { header: 1, raw: true, defval: '' });
};
const planBook = schedulePlanWorkbook(['2027-01-04', '2027-01-11'].map((date) => ({
  일자: date, 시작시간: '09:00', 종료시간: '11:00', 수급자명: PARK.name, 수급자인정번호: PARK.personId, 요양보호사명: DASOM.worker, 서비스구분: '방문요양',
})));
const QUALIFICATION_HEADER = ['수급자명', '인정번호', '자격', '적용일자', '종료일자'];
const qualificationBook = qualificationList([{ name: '이력', rows: [QUALIFICATION_HEADER, [KIM.name, KIM.personId, '감경 60%', '2027-01-01', '2027-12-31']] }]);
const staffBook = employeeList([{ name: '직원', rows: [['성명', '생년월일', '전화번호'], [DASOM.worker, '1980-02-03', DASOM.workerPhone]] }]);

// ---- the table --------------------------------------------------------------------------
// Each row: the call as its writers know it, the core function, its arguments, and what the
// answer must show. `clock` marks the operations that took a time or a day from the clock
// because the form carries none; `given` where a time the caller handed in must win instead.

const byId = (list, id) => list.find((item) => item.id === id);
const only = (list) => {
  assert.equal(list.length, 1, JSON.stringify(list));
  return list[0];
};

const ROWS_OF_TABLE = [
  // -- visit rules and the visit view
  {
    form: 'view(records, members, options = {}, useSnapshots = true)', call: 'CareRfid.view', args: [ROWS, MEMBERS],
    expect: (rows) => {
      const monday = byId(rows, MONDAY.id);
      assert.equal(monday.person, KIM.name);
      assert.equal(monday.personalPlan.start, '09:00');
      assert.ok(rows.some((item) => item.personalSynthetic && item.date === '2027-01-11'), 'the planned visits of the month appear');
    },
  },
  {
    form: 'enrich(viewRows)', call: 'CareRfid.enrich',
    args: [[{ ...row(DASOM, KIM, '2027-01-04', '09:00', '10:00', '09:00', '10:00'), personalUnexpected: true }, { ...planned('2027-01-04', '09:00', '10:00'), id: 'plan', actualStart: '', actualEnd: '' }]],
    expect: (rows) => {
      const paired = only(rows);
      assert.equal(paired.matchedPlanRecordId, 'plan');
      assert.equal(paired.rfidExpectedWorker, GAEUN.worker);
    },
  },
  {
    form: 'analyze(row, context = {})', call: 'CareRfid.analyze', args: [{ ...TODAYS, personalPlan: planned(TODAY, '14:00', '15:00').personalPlan }], clock: true,
    // The clock's today, at the end of the day: the visit was due and has no tag.
    expect: (issues) => assert.deepEqual(issues.map((issue) => issue.id), [1]),
  },
  {
    form: 'analyze(row, context = {}) — a visit of the clock\'s tomorrow', call: 'CareRfid.analyze', args: [{ ...TODAYS, date: '2027-01-07', personalPlan: planned('2027-01-07', '14:00', '15:00').personalPlan }], clock: true,
    expect: (issues) => assert.deepEqual(issues, []),
  },
  {
    form: 'analyze(row, context)', call: 'CareRfid.analyze', args: [{ ...TODAYS, personalPlan: planned(TODAY, '14:00', '15:00').personalPlan }, { today: TODAY, nowMinutes: 13 * 60 }],
    // Before the start of the visit nothing is due yet.
    expect: (issues) => assert.deepEqual(issues, []),
  },
  {
    form: 'visitTimes(row)', call: 'CareRfid.visitTimes', args: [{ ...MONDAY, personalPlan: planned('2027-01-04', '09:00', '10:00').personalPlan }],
    expect: (times) => assert.deepEqual([times.startDifference, times.endDifference, times.plannedMinutes], [3, 0, 60]),
  },
  {
    form: 'nameClass(issues)', call: 'CareRfid.nameClass', args: [[{ id: 2, color: 'yellow', fields: ['end'] }, { id: 4, color: 'orange', fields: ['start'] }]],
    expect: (name) => assert.equal(name, 'rfid-orange'),
  },
  { form: 'fieldClass(issues, field)', call: 'CareRfid.fieldClass', args: [[{ id: 1, color: 'red', fields: ['start', 'end'] }], 'start'], expect: (name) => assert.equal(name, 'rfid-red') },
  {
    form: 'viewRows(rawRows, members, options = {})', call: 'CareMembers.viewRows', args: [ROWS, MEMBERS],
    expect: (rows) => {
      assert.equal(byId(rows, MONDAY.id).personalPlan.worker, GAEUN.worker);
      // Planned visits of the months of a member's rows; 박철수 has none, and no months were asked for.
      assert.ok(rows.some((item) => item.personalSynthetic && item.personId === KIM.personId && item.date === '2027-01-11'));
      assert.equal(rows.some((item) => item.personId === PARK.personId), false);
    },
  },
  { form: 'assignmentAllows(member, row)', call: 'CareMembers.assignmentAllows', args: [KIM, MONDAY], expect: (allowed) => assert.equal(allowed, true) },
  { form: 'retiredEmptyContract(row, member)', call: 'CareMembers.retiredEmptyContract', args: [TODAYS, KIM], expect: (retired) => assert.equal(retired, false) },
  {
    form: 'annotateChanges(row, member)', call: 'CareMembers.annotateChanges', args: [row(NARAE, LEE, '2027-01-12', '13:00', '14:00', '', ''), LEE],
    expect: (annotated) => assert.deepEqual([annotated.scheduleChangeMarker, annotated.scheduleLatestChange], [true, '2027-01-12']),
  },
  {
    form: 'referenceRecord(row)', call: 'CareMembers.referenceRecord', args: [{ ...MONDAY, personalPlan: { start: '09:30', end: '10:30' } }],
    expect: (reference) => assert.deepEqual([reference.start, reference.startAt], ['09:30', '2027-01-04T09:30:00']),
  },
  { form: 'temporalAccepted(row)', call: 'CareMembers.temporalAccepted', args: [{ singleScheduleAccepted: true }], expect: (accepted) => assert.equal(accepted, true) },
  {
    form: 'comparisonSignature(row)', call: 'CareMembers.comparisonSignature', args: [MONDAY],
    expect: (signature) => assert.equal(typeof signature === 'string' && signature.includes('09:03'), true, signature),
  },
  { form: 'minutes(record, actual = false)', call: 'CareExcel.minutes', args: [MONDAY], expect: (minutes) => assert.equal(minutes, 60) },
  { form: 'difference(record, ending = false)', call: 'CareExcel.difference', args: [MONDAY], expect: (minutes) => assert.equal(minutes, 3) },

  // -- the attendance workbook
  {
    form: 'parseMatrix(rows)', call: 'CareExcel.parseMatrix', args: [matrixOf(dailyBook)],
    expect: (parsed) => {
      const record = only(parsed.records);
      assert.deepEqual([record.personId, record.startAt, record.actualStartAt], [KIM.personId, '2027-01-04T09:00:00', '2027-01-04T09:03:00']);
    },
  },
  {
    form: 'mergeRecords(current, incoming, inactive)', call: 'CareExcel.mergeRecords', args: [[MONDAY], [{ ...MONDAY, id: undefined, actualEnd: '10:05', actualEndAt: '2027-01-04T10:05:00' }], []],
    expect: (merged) => {
      assert.equal(only(merged.rows).id, MONDAY.id);
      assert.equal(merged.rows[0].actualEndAt, '2027-01-04T10:05:00');
    },
  },
  {
    form: 'mergeHistoricalRecords(current, incoming, inactive)', call: 'CareExcel.mergeHistoricalRecords',
    args: [[{ ...MONDAY, review: { reason: '확인', at: GIVEN } }], [{ ...MONDAY, id: undefined, actualEnd: '10:05', actualEndAt: '2027-01-04T10:05:00' }], []], clock: true,
    expect: (merged) => {
      const changed = only(merged.rows);
      assert.equal(merged.updated, 1);
      assert.equal(only(changed.attendanceHistory).at, NOW);
      assert.equal(changed.review.invalidatedAt, NOW);
    },
  },
  {
    form: 'updateLatestContracts(members, updates, syncedAt, fileName)', call: 'CareExcelImport.updateLatestContracts',
    args: [[KIM], [{ ...MONDAY, start: '09:30', end: '10:30' }], GIVEN, '전송내용.xlsx'],
    expect: (members) => assert.deepEqual(only(members).latestContracts[MONDAY.id], { start: '09:30', end: '10:30', date: '2027-01-04', syncedAt: GIVEN, fileName: '전송내용.xlsx' }),
  },

  // -- recipient records
  { form: 'dateValid(value)', call: 'CareMembers.dateValid', args: ['2027-02-29'], expect: (valid) => assert.equal(valid, false) },
  { form: 'addMonth(date)', call: 'CareMembers.addMonth', args: ['2027-01-31'], expect: (date) => assert.equal(date, '2027-02-28') },
  { form: 'addDays(date, n)', call: 'CareMembers.addDays', args: ['2027-01-01', -1], expect: (date) => assert.equal(date, '2026-12-31') },
  { form: 'seconds(time)', call: 'CareMembers.seconds', args: ['09:03:05'], expect: (seconds) => assert.equal(seconds, 9 * 3600 + 3 * 60 + 5) },
  { form: 'keyFor(record)', call: 'CareMembers.keyFor', args: [{ person: '김영희', personId: ' L1 ' }], expect: (key) => assert.equal(key, 'id:L1') },
  { form: 'keyFor(record, members)', call: 'CareMembers.keyFor', args: [{ person: '이순자' }, MEMBERS], expect: (key) => assert.equal(key, LEE.id) },
  { form: 'workerKey(row)', call: 'CareMembers.workerKey', args: [MONDAY], expect: (key) => assert.equal(key, 'phone:010-1111-2222') },
  { form: 'sameProvider(a, b)', call: 'CareMembers.sameProvider', args: [GAEUN, { worker: '가 은', workerPhone: '01011112222' }], expect: (same) => assert.equal(same, true) },
  { form: 'isDemo(row)', call: 'CareMembers.isDemo', args: [{ id: '2027-01-04b', person: '김○○' }], expect: (demo) => assert.equal(demo, true) },
  {
    form: 'newMember(record, date)', call: 'CareMembers.newMember', args: [{ person: '최민수', personId: 'L9' }, '2027-01-04'],
    expect: (created) => assert.deepEqual([created.id, created.status, created.createdAt, created.lastInputDate], ['id:L9', 'active', '2027-01-04', '2027-01-04']),
  },
  {
    form: 'newMember(row, date)', call: 'CareMembers.newMember', args: [{ ...MONDAY, person: '최민수', personId: '' }, '2027-01-04'],
    expect: (created) => assert.deepEqual([created.id, created.name, created.personId], ['name:최민수', '최민수', '']),
  },
  {
    form: 'syncMembers(members, rows, date)', call: 'CareMembers.syncMembers', args: [[KIM], [MONDAY, { ...MONDAY, person: '최민수', personId: 'L9' }], '2027-01-04'],
    expect: (members) => assert.deepEqual(members.map((item) => [item.id, item.lastInputDate]), [[KIM.id, KIM.lastInputDate], ['id:L9', '2027-01-04']]),
  },
  { form: 'activeRecord(row, members)', call: 'CareMembers.activeRecord', args: [MONDAY, [{ ...KIM, status: 'archived' }]], expect: (active) => assert.equal(active, false) },
  { form: 'dueMembers(members, date)', call: 'CareMembers.dueMembers', args: [MEMBERS, '2027-01-01'], expect: (due) => assert.deepEqual(due.map((item) => item.id), [KIM.id, LEE.id, PARK.id]) },
  {
    form: 'touch(member, date)', call: 'CareMembers.touch', args: [{ ...KIM, remindAfter: '2027-01-10' }, '2027-01-04'],
    expect: (touched) => assert.deepEqual([touched.lastInputDate, 'remindAfter' in touched], ['2027-01-04', false]),
  },
  {
    form: 'applyActions(members, rows, history, actions, date)', call: 'CareMembers.applyActions', args: [MEMBERS, ROWS, [], { [KIM.id]: 'delete', [LEE.id]: 'later' }, '2027-01-04'],
    expect: (result) => {
      assert.deepEqual(result.members.map((item) => item.id), [LEE.id, PARK.id]);
      assert.equal(result.members[0].remindAfter, '2027-01-05');
      assert.deepEqual(result.rows, []);
    },
  },
  { form: 'contractAllows(member, date)', call: 'CareMembers.contractAllows', args: [KIM, '2027-12-01'], expect: (allowed) => assert.equal(allowed, false) },
  { form: 'cleanName(text)', call: 'CareRecipientIdentity.cleanName', args: ['김영희(3등급)'], expect: (name) => assert.equal(name, '김영희') },
  {
    form: 'match(members, identity, strict = false)', call: 'CareRecipientIdentity.match', args: [MEMBERS, { personId: 'L1', name: '김영희' }],
    expect: (result) => assert.deepEqual([result.status, result.member.id], ['matched', KIM.id]),
  },
  {
    form: 'capture(previous, next, at)', call: 'CareMemberChanges.capture', args: [[KIM], [{ ...KIM, assignedWorker: '나래' }], '2027-01-04T10:00:00.000+09:00'], given: true,
    expect: (members) => {
      const change = only(only(members).memberInfoChanges);
      assert.deepEqual([change.at, change.before, change.after], ['2027-01-04T10:00:00.000+09:00', { assignedWorker: '가은' }, { assignedWorker: '나래' }]);
    },
  },
  {
    form: 'monthly(members, month)', call: 'CareMemberChanges.monthly',
    args: [[{ ...KIM, memberInfoChanges: [{ at: '2027-01-04T10:00:00.000+09:00', before: { assignedWorker: '가은' }, after: { assignedWorker: '나래' } }] }], '2027-01'],
    expect: (items) => assert.deepEqual(items.map((item) => [item.kind, item.before, item.after]), [['assignedWorker', '가은', '나래']]),
  },

  // -- schedules and their resolution
  { form: 'baseSchedules(member)', call: 'CareMembers.baseSchedules', args: [LEE], expect: (scopes) => assert.deepEqual(scopes.map((item) => item.entries[0].id), ['tue']) },
  {
    form: 'protectScheduleBaselines(member)', call: 'CareMembers.protectScheduleBaselines', args: [LEE],
    expect: (protectedMember) => assert.deepEqual(only(protectedMember.scheduleChanges).beforeScopes, LEE.personalSchedules),
  },
  {
    form: 'resolvedScopes(member, extraMonths = [])', call: 'CareMembers.resolvedScopes', args: [LEE],
    expect: (scopes) => assert.deepEqual(scopes.flatMap((item) => item.entries.map((entry) => [entry.start, entry.dates])), [['10:00', ['2027-01-05']], ['13:00', ['2027-01-12', '2027-01-19', '2027-01-26']]]),
  },
  {
    form: 'resolvedScopes(member, extraMonths)', call: 'CareMembers.resolvedScopes', args: [KIM, ['2027-02']],
    expect: (scopes) => assert.deepEqual([...new Set(scopes.map((item) => item.month))], ['2027-02']),
  },
  { form: 'scheduleSourceKey(member, record)', call: 'CareMembers.scheduleSourceKey', args: [LEE, { ...NARAE, date: '2027-01-19' }], expect: (key) => assert.equal(key, 'name:나래') },
  {
    form: 'scheduleRestorationAt(member, date)', call: 'CareMembers.scheduleRestorationAt',
    args: [{ ...LEE, scheduleRestorations: [{ id: 'back', start: '2027-01-19', end: '2027-01-19', changeId: 'c1', knownChangeIds: ['c1'], knownSingleIds: [], scopes: [] }] }, '2027-01-19'],
    expect: (restoration) => assert.equal(restoration.id, 'back'),
  },
  {
    form: 'workerAssignmentAt(member, date, includeOnce = true)', call: 'CareMembers.workerAssignmentAt', args: [CHOI_ONCE, '2027-01-19'],
    expect: (assignment) => assert.deepEqual([assignment.effectiveFrom, assignment.providers.map((provider) => provider.worker)], ['2027-01-19', [DASOM.worker]]),
  },
  {
    form: 'workerAssignmentAt(member, date, includeOnce)', call: 'CareMembers.workerAssignmentAt', args: [CHOI_ONCE, '2027-01-19', false],
    expect: (assignment) => assert.deepEqual([assignment.effectiveFrom, assignment.providers.map((provider) => provider.worker)], ['2027-01-12', [NARAE.worker]]),
  },
  { form: 'assignedWorkerAt(member, date)', call: 'CareMembers.assignedWorkerAt', args: [LEE, '2027-01-19'], expect: (names) => assert.equal(names, NARAE.worker) },
  {
    form: 'refreshAssignedWorker(member, date)', call: 'CareMembers.refreshAssignedWorker', args: [{ ...KIM, assignedWorker: '' }, '2027-01-04'],
    expect: (refreshed) => assert.equal(refreshed.assignedWorker, GAEUN.worker),
  },
  {
    form: 'changeMarkers(members)', call: 'CareMembers.changeMarkers', args: [MEMBERS],
    expect: (markers) => assert.deepEqual(markers['2027-01-12'], [LEE.name]),
  },
  { form: 'contract(member)', call: 'CareWeeklyContract.contract', args: [KIM], expect: (found) => assert.deepEqual(found.rules.map((item) => item.id), ['mon', 'wed']) },
  { form: 'contractAt(member, date)', call: 'CareWeeklyContract.contractAt', args: [KIM, '2026-11-30'], expect: (found) => assert.equal(found, null) },
  { form: 'rules(member)', call: 'CareWeeklyContract.rules', args: [KIM], expect: (rules) => assert.deepEqual(rules.map((item) => item.weekdays), [[1], [3]]) },
  { form: 'label(weekdays)', call: 'CareWeeklyContract.label', args: [[0, 3, 1]], expect: (label) => assert.equal(label, '월·수·일') },
  {
    form: 'effectiveFrom(member)', call: 'CareWeeklyContract.effectiveFrom', args: [{ ...KIM, contractStart: '2026-12-15' }],
    expect: (date) => assert.equal(date, '2026-12-15'),
  },
  { form: 'applies(member, date)', call: 'CareWeeklyContract.applies', args: [KIM, '2027-12-01'], expect: (applies) => assert.equal(applies, false) },
  {
    form: 'ignores(member, id, kind, date)', call: 'CareWeeklyContract.ignores',
    args: [{ ...KIM, weeklyContract: contract(KIM.weeklyContract.rules, { ignoredChangeIds: ['old'] }) }, 'old', 'ignoredChangeIds', '2027-01-04'],
    expect: (ignored) => assert.equal(ignored, true),
  },
  {
    form: 'CarePermanentChange.resolve(member, scopes, months)', call: 'CarePermanentChange.resolve',
    args: [{ ...KIM, permanentScheduleChanges: [{ id: 'pc', effectiveFrom: '2027-01-18', rules: [rule('tue', GAEUN, '11:00', '12:00', [2])] }] }, [], ['2027-01']],
    expect: (scopes) => assert.deepEqual(scopes.flatMap((item) => item.entries.flatMap((entry) => entry.dates)), ['2027-01-19', '2027-01-26']),
  },
  { form: 'planAt(member, date)', call: 'CareMonthly.planAt', args: [PARK, '2027-01-20'], expect: (plan) => assert.equal(plan.fileName, PLAN.fileName) },
  { form: 'scopesFor(plan)', call: 'CareMonthly.scopesFor', args: [PLAN], expect: (scopes) => assert.deepEqual(scopes, planScopes) },
  {
    form: 'scopesFromRecords(records, month)', call: 'CareMonthly.scopesFromRecords', args: [PLAN_VISITS, '2027-01'],
    expect: (scopes) => assert.deepEqual(only(scopes).entries[0].dates, ['2027-01-04', '2027-01-11']),
  },
  { form: 'flatten(scopes)', call: 'CareMonthly.flatten', args: [planScopes], expect: (records) => assert.deepEqual(records.map((item) => [item.date, item.worker]), [['2027-01-04', '다솜'], ['2027-01-11', '다솜']]) },
  {
    form: 'resolve(member, scopes, months)', call: 'CareMonthly.resolve', args: [PARK, [scope('2027-01', GAEUN, [])], ['2027-01']],
    expect: (scopes) => assert.deepEqual(scopes.map((item) => item.worker), [DASOM.worker]),
  },
  {
    form: 'annotate(row, plan)', call: 'CareMonthly.annotate', args: [{ date: '2027-01-04' }, PLAN],
    expect: (annotated) => assert.deepEqual([annotated.monthlyPlanMonth, annotated.monthlyPlanFile], ['2027-01', PLAN.fileName]),
  },
  { form: 'providers(member, date)', call: 'CareAssignments.providers', args: [PARK, '2027-01-04'], expect: (found) => assert.deepEqual(found.map((item) => item.worker), [DASOM.worker]) },
  { form: 'contractProviders(member, date)', call: 'CareAssignments.contractProviders', args: [KIM, '2027-01-04'], expect: (found) => assert.deepEqual(found.map((item) => item.worker), [GAEUN.worker, GAEUN.worker]) },
  {
    // Nothing to note: the contract's workers are those the member had.
    form: 'updateFromContract(member, date, previous = member)', call: 'CareAssignments.updateFromContract', args: [KIM, '2027-01-04'],
    expect: (updated) => assert.deepEqual([updated.assignedWorker, updated.contractAssignment, 'assignmentNotifications' in updated], [GAEUN.worker, { date: '2027-01-04', worker: GAEUN.worker }, false]),
  },
  {
    form: 'updateFromContract(member, date, previous)', call: 'CareAssignments.updateFromContract',
    args: [{ ...KIM, weeklyContract: contract([rule('mon', NARAE, '09:00', '10:00', [1])]) }, '2027-01-04', KIM], clock: true,
    expect: (updated) => {
      const note = only(updated.assignmentNotifications);
      assert.deepEqual([note.before, note.after, note.date, note.at], [GAEUN.worker, NARAE.worker, '2027-01-04', NOW]);
      assert.match(note.id, /^[0-9a-f-]{36}$/);
    },
  },
  {
    form: 'pending(members, employees, date)', call: 'CareAssignments.pending', args: [[KIM], [], '2027-01-04'],
    expect: (pairs) => assert.deepEqual(pairs.map((pair) => [pair.member.id, pair.provider.worker]), [[KIM.id, GAEUN.worker]]),
  },

  // -- schedule editors, validation and changes
  {
    form: 'replaceScopes(existing, scopes)', call: 'CareMembers.replaceScopes', args: [LEE.personalSchedules, [scope('2027-01', NARAE, []), scope('2027-02', NARAE, [])]],
    expect: (scopes) => assert.deepEqual(scopes.map((item) => [item.month, item.entries.length]), [['2027-01', 0], ['2027-02', 0]]),
  },
  {
    form: 'serializeDraft(draft)', call: 'CareMembers.serializeDraft',
    args: [{ record: { ...NARAE, date: '2027-01-05', benefit: '방문요양' }, patterns: [pattern('p', '10:00', '11:00', days('2027-01-05', '2027-02-02'))] }],
    expect: (scopes) => assert.deepEqual(scopes.map((item) => [item.month, item.worker, item.entries[0].dates]), [['2027-01', '나래', ['2027-01-05']], ['2027-02', '나래', ['2027-02-02']]]),
  },
  {
    form: 'domains(patterns, options)', call: 'CareScheduleValidation.domains',
    args: [[pattern('p', '09:00', '10:00', days('2027-01-04', '2027-01-06'))], { mode: 'timetable', effectiveFrom: '2027-01-04', period: { end: '2027-11-30' } }],
    expect: (domains) => assert.deepEqual(domains.map((domain) => [domain.from, domain.to, domain.weekdays]), [['2027-01-04', '2027-11-30', [1, 3]]]),
  },
  {
    form: 'validate(patterns, options)', call: 'CareScheduleValidation.validate',
    args: [[pattern('a', '09:00', '10:00', days('2027-01-04'), GAEUN), pattern('b', '09:30', '10:30', days('2027-01-04'), GAEUN)], { mode: 'once', memberId: KIM.id }],
    expect: (message) => assert.match(message, /겹/),
  },
  {
    // 가은 is with 김영희 on Mondays 09–10: the same hour for 이순자 double-books her.
    form: 'validate(patterns, options, members, rows)', call: 'CareScheduleValidation.validate',
    args: [[pattern('a', '09:30', '10:30', days('2027-01-18'), GAEUN)], { mode: 'once', memberId: LEE.id }, MEMBERS, ROWS],
    expect: (message) => assert.match(message, /동시간/),
  },
  {
    form: 'applyScheduleChange(member, record, rows, "once", effectiveFrom, today, {dates, wholeMember: true})', call: 'CareMembers.applyScheduleChange',
    args: [KIM, planned('2027-01-11', '09:00', '10:00'), [pattern('p', '11:00', '12:00', days('2027-01-11', '2027-01-13'))], 'once', '2027-01-11', '2027-01-04', { dates: ['2027-01-11', '2027-01-13'], wholeMember: true }],
    clock: true,
    expect: (changed) => {
      assert.deepEqual(changed.singleScheduleChanges.map((change) => [change.date, change.createdAt, change.wholeMember]), [['2027-01-11', NOW, true], ['2027-01-13', NOW, true]]);
      assert.equal(changed.lastInputDate, '2027-01-04');
    },
  },
  {
    form: 'applyScheduleChange(member, record, patterns, "once", effectiveFrom, today, options) — in a monthly plan\'s month', call: 'CareMembers.applyScheduleChange',
    args: [PARK, planned('2027-01-11', '09:00', '11:00', DASOM, PARK), [pattern('p', '13:00', '15:00', days('2027-01-11'))], 'once', '2027-01-11', '2027-01-04', { dates: ['2027-01-11'] }],
    clock: true,
    expect: (changed) => {
      const edit = only(changed.monthlySchedules['2027-01'].edits);
      assert.deepEqual([edit.mode, edit.dates, edit.createdAt], ['once', ['2027-01-11'], NOW]);
      assert.equal(changed.lastInputDate, '2027-01-04');
    },
  },
  {
    form: 'CareMonthly.applyChange(member, record, patterns, "once", effectiveFrom, options)', call: 'CareMonthly.applyChange',
    args: [PARK, planned('2027-01-11', '09:00', '11:00', DASOM, PARK), [pattern('p', '13:00', '15:00', days('2027-01-11'))], 'once', '2027-01-11', { dates: ['2027-01-11'] }],
    clock: true,
    expect: (changed) => {
      const plan = changed.monthlySchedules['2027-01'];
      assert.equal(only(plan.edits).createdAt, NOW);
      assert.deepEqual(plan.scopes.flatMap((item) => item.entries.map((entry) => [entry.start, entry.dates])), [['09:00', ['2027-01-04']], ['13:00', ['2027-01-11']]]);
      // Touched on the clock's day in Seoul.
      assert.equal(changed.lastInputDate, TODAY);
    },
  },
  {
    form: 'CareMonthly.restoreRange(member, editId, start, end)', call: 'CareMonthly.restoreRange',
    args: [{ ...PARK, monthlySchedules: { '2027-01': { ...PLAN, scopes: [], edits: [{ id: 'e1', mode: 'once', effectiveFrom: '2027-01-11', end: '2027-01-11', dates: ['2027-01-11'], beforeScopes: planScopes, restoredDates: [] }] } } }, 'e1', '2027-01-11', '2027-01-11'],
    clock: true,
    expect: (restored) => {
      const plan = restored.monthlySchedules['2027-01'];
      assert.deepEqual(plan.restorations, [{ start: '2027-01-11', end: '2027-01-11', editId: 'e1', at: NOW }]);
      assert.deepEqual(plan.scopes.flatMap((item) => item.entries.flatMap((entry) => entry.dates)), ['2027-01-11']);
      assert.equal(restored.lastInputDate, TODAY);
    },
  },
  {
    form: 'restoreScheduleRange(member, changeId, start, end, at)', call: 'CareMembers.restoreScheduleRange', args: [LEE, 'c1', '2027-01-19', '2027-01-19', GIVEN], given: true,
    expect: (restored) => {
      const restoration = only(restored.scheduleRestorations);
      assert.deepEqual([restoration.createdAt, restoration.knownChangeIds], [GIVEN, ['c1']]);
      assert.deepEqual(restoration.scopes.flatMap((item) => item.entries.map((entry) => [entry.start, entry.dates])), [['10:00', ['2027-01-19']]]);
      assert.equal(restored.lastInputDate, '2027-01-04');
    },
  },
  {
    form: 'save(member, rules, at)', call: 'CareWeeklyContract.save', args: [KIM, [rule('fri', GAEUN, '09:00', '10:00', [5])], GIVEN], given: true,
    expect: (saved) => {
      assert.deepEqual([saved.weeklyContract.savedAt, saved.weeklyContract.rules.map((item) => item.id)], [GIVEN, ['fri']]);
      assert.equal(only(saved.weeklyContractHistory).replacedAt, GIVEN);
    },
  },
  {
    form: 'validate(rules, member, members, employees, rawRows)', call: 'CareWeeklyContract.validate',
    args: [[rule('mon', GAEUN, '09:30', '10:30', [1])], LEE, MEMBERS, [], ROWS],
    expect: (message) => assert.match(message, /동시간/),
  },
  {
    form: 'beforeRules(member, date)', call: 'CarePermanentChange.beforeRules', args: [KIM, '2027-01-04'],
    expect: (rules) => assert.deepEqual(rules.map((item) => [item.id, item.start, item.weekdays]), [['mon', '09:00', [1]], ['wed', '14:00', [3]]]),
  },
  {
    form: 'beforeRules(member, effectiveFrom) — without a weekly contract', call: 'CarePermanentChange.beforeRules', args: [CHOI, '2027-01-19'],
    expect: (rules) => assert.deepEqual(rules.map((item) => [item.start, item.weekdays]), [['13:00', [2]]]),
  },
  {
    form: 'prepare(member, draft, at, id)', call: 'CarePermanentChange.prepare',
    args: [KIM, { effectiveFrom: '2027-01-18', record: planned('2027-01-18', '09:00', '10:00'), patterns: [pattern('mon', '10:00', '11:00', days('2027-01-18'), GAEUN), pattern('wed', '14:00', '15:00', days('2027-01-20'), GAEUN)] }, GIVEN, 'change-1'],
    given: true,
    expect: (prepared) => {
      assert.deepEqual([prepared.type, prepared.change.id, prepared.change.createdAt], ['time', 'change-1', GIVEN]);
      assert.equal(prepared.candidate.weeklyContract.effectiveFrom, '2027-01-18');
    },
  },
  {
    form: 'CareMonthly.compose(members, parsed, source)', call: 'CareMonthly.compose',
    args: [[PARK], { parsedFrom: book(planBook) }, { fileName: '일정계획_202701.xlsx', at: GIVEN, today: '2027-01-04' }], given: true,
    expect: (composed) => {
      const plan = only(composed.members).monthlySchedules['2027-01'];
      assert.deepEqual([plan.importedAt, plan.fileName], [GIVEN, '일정계획_202701.xlsx']);
    },
  },
  {
    form: 'CareMonthly.parseWorkbook(X, book)', call: 'CareMonthly.parseWorkbook', args: ['X', book(planBook)],
    expect: (parsed) => assert.deepEqual(parsed.records.map((record) => [record.date, record.worker]), [['2027-01-04', '다솜'], ['2027-01-11', '다솜']]),
  },

  // -- eligibility and plans
  { form: 'validMonth(month)', call: 'CareEligibility.validMonth', args: ['2027-13'], expect: (valid) => assert.equal(valid, false) },
  { form: 'previousMonth(month)', call: 'CareEligibility.previousMonth', args: ['2027-01'], expect: (month) => assert.equal(month, '2026-12') },
  {
    form: 'parseWorkbook(X, book)', call: 'CareEligibility.parseWorkbook', args: ['X', book(qualificationBook)],
    expect: (parsed) => assert.deepEqual(parsed.records.map((record) => [record.personId, record.qualification]), [['L1', '감경 60%']]),
  },
  {
    // The file's records are in force on the reference day, today (the clock's) in January.
    form: 'compose(members, parsed, month, source)', call: 'CareEligibility.compose',
    args: [[KIM], { records: [{ person: KIM.name, personId: KIM.personId, qualification: '감경 60%', start: '2027-01-06', end: '2027-12-31' }], errors: [] }, '2027-01', { fileName: '수급자구분변경이력_202701.xlsx' }],
    clock: true,
    expect: (composed) => {
      const updated = only(composed.members);
      const entry = updated.eligibilityMonths['2027-01'];
      assert.deepEqual([entry.qualification, entry.checkedAt, entry.asOf, updated.lastInputDate], ['감경 60%', NOW, TODAY, TODAY]);
    },
  },
  {
    form: 'display(member, month)', call: 'CareEligibility.display',
    args: [{ ...KIM, eligibilityMonths: { '2026-12': { qualification: '일반' }, '2027-01': { qualification: '감경 60%' } } }, '2027-01'],
    expect: (shown) => assert.deepEqual([shown.text, shown.changed], ['감경 60%', true]),
  },
  { form: 'pendingMembers(members, month)', call: 'CareEligibility.pendingMembers', args: [MEMBERS, '2027-01'], expect: (pending) => assert.deepEqual(pending.map((item) => item.id), [KIM.id, LEE.id, PARK.id]) },
  { form: 'periodKey(frequency, date)', call: 'CareEligibility.periodKey', args: ['weekly', TODAY], expect: (key) => assert.equal(key, '2027-01-04') },
  { form: 'provisionHistoryPlans(member)', call: 'CareEligibility.provisionHistoryPlans', args: [PLANNED_KIM], expect: (plans) => assert.deepEqual(plans.map((plan) => plan.id), ['plan-1', 'plan-2']) },
  { form: 'latestProvisionPlan(member)', call: 'CareEligibility.latestProvisionPlan', args: [PLANNED_KIM], expect: (plan) => assert.equal(plan.id, 'plan-2') },
  { form: 'provisionPlanComplete(plan)', call: 'CareEligibility.provisionPlanComplete', args: [FINISHED], expect: (complete) => assert.equal(complete, true) },
  { form: 'provisionStatus(member)', call: 'CareEligibility.provisionStatus', args: [PLANNED_KIM], expect: (status) => assert.deepEqual([status.stage, status.plan.id], ['goals', 'plan-2']) },
  { form: 'renewalMembers(members, month)', call: 'CareEligibility.renewalMembers', args: [[PLANNED_KIM, RENEWING_LEE], '2027-01'], expect: (members) => assert.deepEqual(members.map((item) => item.id), [LEE.id]) },
  {
    form: 'missingProvisionMembers(members)', call: 'CareEligibility.missingProvisionMembers', args: [[RENEWING_LEE, PARK, PLANNED_KIM]],
    expect: (members) => assert.deepEqual(members.map((item) => item.id), [KIM.id, PARK.id]),
  },

  // -- the counseling log's vocabulary
  {
    form: 'CareFormCore.blank()', call: 'CareFormCore.blank', args: [],
    expect: (fields) => assert.deepEqual([fields.plan.consultation, fields.plan.noChange, Object.keys(fields.changes).length], ['', false, 10]),
  },
  {
    form: 'header(member, day, scopes)', call: 'CareFormCore.header', args: [KIM, '2027-01-04', plain(page.run(`CareMembers.resolvedScopes(${JSON.stringify(KIM)}, ['2027-01'])`))],
    expect: (header) => assert.deepEqual([header.name, header.worker, header.schedules], [KIM.name, GAEUN.worker, '가은 09:00~10:00']),
  },
  {
    form: 'text(report, header)', call: 'CareFormCore.text',
    args: [{ day: '2027-01-04', fields: plain(page.run('CareFormCore.blank()')) }, { name: KIM.name, personId: KIM.personId, day: '2027-01-04', worker: GAEUN.worker }],
    expect: (text) => assert.equal(text.split('\n')[0], '가정방문형 급여(통합재가서비스 포함) 급여관리 업무수행일지'),
  },

  // -- the employee directory
  { form: 'findProfile(employees, provider)', call: 'CareEmployees.findProfile', args: [[{ id: 'e1', name: '다솜', phone: '010-3333-4444', sourceKeys: [] }], DASOM], expect: (profile) => assert.equal(profile.id, 'e1') },
  {
    form: 'sync(employees, members, rows, date)', call: 'CareEmployees.sync', args: [[], [KIM], ROWS, '2027-01-04'],
    expect: (employees) => assert.deepEqual(employees.map((profile) => [profile.name, profile.lastSeenDate]), [[GAEUN.worker, '2027-01-04']]),
  },
  {
    form: 'serviceRows(profile, members, rows, month, employees)', call: 'CareEmployees.serviceRows',
    args: [{ id: 'e1', name: '다솜', phone: '010-3333-4444', sourceKeys: ['phone:010-3333-4444'] }, [PARK], [], '2027-01', [{ id: 'e1', name: '다솜', phone: '010-3333-4444', sourceKeys: ['phone:010-3333-4444'] }]],
    expect: (rows) => assert.deepEqual(rows.map((item) => [item.date, item.source]), [['2027-01-04', '월간 일정계획'], ['2027-01-11', '월간 일정계획']]),
  },
  {
    form: 'parse(X, book)', call: 'CareEmployeeImport.parse', args: ['X', book(staffBook)],
    expect: (records) => assert.deepEqual(records.map((record) => [record.name, record.birthDate]), [['다솜', '1980-02-03']]),
  },
  {
    // The source is the file's name; the time now and today's date are the clock's.
    form: 'compose(employees, records, source)', call: 'CareEmployeeImport.compose',
    args: [[{ id: 'e1', name: '나래', phone: '', note: '', sourceKeys: [] }], [{ name: '다솜', birthDate: '1980-02-03', phone: '010-3333-4444' }, { name: '나래', birthDate: '1975-04-05' }], { fileName: '직원.xlsx' }],
    clock: true,
    expect: (composed) => {
      const [known, added] = composed.employees;
      assert.deepEqual([composed.added, composed.updated], [1, 1]);
      assert.deepEqual([added.name, added.createdAt, added.updatedAt], ['다솜', TODAY, NOW]);
      assert.deepEqual(known.profileHistory, [{ at: NOW, values: { birthDate: '' }, fileName: '직원.xlsx' }]);
    },
  },
];

// ---- running a call as written ----------------------------------------------------------

// Arguments go in as plain copies; `{ set }` becomes a Set of the page, `{ book }` a workbook
// read by the page's reader, `{ parsedFrom }` the monthly plan workbook's reading, "X" the
// spreadsheet library.
function callInPage(target, name, args) {
  target.context.__args = JSON.parse(JSON.stringify(args));
  target.context.__bytes = (list) => new Uint8Array(list);
  return plain(target.run(`(() => {
    const revive = (value) => {
      if (value === 'X') return XLSX;
      if (Array.isArray(value)) return value.map(revive);
      if (value && typeof value === 'object') {
        if (Array.isArray(value.set)) return new Set(value.set);
        if (Array.isArray(value.book)) return CareWorkbook.book(XLSX, __bytes(value.book));
        if (value.parsedFrom) return CareMonthly.parseWorkbook(XLSX, revive(value.parsedFrom));
        return Object.fromEntries(Object.entries(value).map(([key, field]) => [key, revive(field)]));
      }
      return value;
    };
    return ${name}(...__args.map(revive));
  })()`));
}

test('every named operation of the cores answers when called as its callers write it', async (t) => {
  for (const { form, call, args, expect } of ROWS_OF_TABLE) {
    await t.test(form, () => {
      const before = JSON.stringify(args);
      expect(callInPage(page, call, args));
      assert.equal(JSON.stringify(args), before, 'the arguments stay as they were');
    });
  }
});

test('where a form carries no time, the time comes from the clock, and without a clock the call fails clearly', async (t) => {
  const bare = corePage({ without: ['seoul-clock.js'], globals: { XLSX } }).load('excel-reader.js');
  for (const { form, call, args } of ROWS_OF_TABLE.filter((row) => row.clock)) {
    await t.test(form, () => {
      assert.throws(() => callInPage(bare, call, args), (error) => error.name === 'TypeError' && /no clock is registered/.test(error.message));
    });
  }
  // The forms that carry their own time need no clock: they answer as with one.
  for (const { form, call, args, expect } of ROWS_OF_TABLE.filter((row) => row.given)) {
    await t.test(`${form} (its own time)`, () => expect(callInPage(bare, call, args)));
  }
});

test('a time handed in wins over the clock, and a malformed one is refused', async (t) => {
  const cases = [
    ['applyScheduleChange', 'CareMembers.applyScheduleChange', (at) => [KIM, planned('2027-01-11', '09:00', '10:00'), [pattern('p', '11:00', '12:00', days('2027-01-11'))], 'once', '2027-01-11', '2027-01-04', { dates: ['2027-01-11'], wholeMember: true, at }],
      (changed) => only(changed.singleScheduleChanges).createdAt],
    ['CareMonthly.applyChange', 'CareMonthly.applyChange', (at) => [PARK, planned('2027-01-11', '09:00', '11:00', DASOM, PARK), [pattern('p', '13:00', '15:00', days('2027-01-11'))], 'once', '2027-01-11', { dates: ['2027-01-11'], at }],
      (changed) => only(changed.monthlySchedules['2027-01'].edits).createdAt],
    ['CareMonthly.restoreRange', 'CareMonthly.restoreRange', (at) => [{ ...PARK, monthlySchedules: { '2027-01': { ...PLAN, edits: [{ id: 'e1', mode: 'once', dates: ['2027-01-11'], beforeScopes: planScopes, restoredDates: [] }] } } }, 'e1', '2027-01-11', '2027-01-11', at],
      (restored) => only(restored.monthlySchedules['2027-01'].restorations).at],
    ['updateFromContract', 'CareAssignments.updateFromContract', (at) => [{ ...KIM, weeklyContract: contract([rule('mon', NARAE, '09:00', '10:00', [1])]) }, '2027-01-04', KIM, { at }],
      (updated) => only(updated.assignmentNotifications).at],
    ['mergeHistoricalRecords', 'CareExcel.mergeHistoricalRecords', (now) => [[MONDAY], [{ ...MONDAY, id: undefined, actualEndAt: '2027-01-04T10:05:00' }], [], { now }],
      (merged) => only(merged.rows[0].attendanceHistory).at],
    ['CareEligibility.compose', 'CareEligibility.compose', (at) => [[KIM], { records: [{ person: KIM.name, personId: KIM.personId, qualification: '일반', start: '2027-01-01', end: '2027-12-31' }], errors: [] }, '2027-01', { fileName: 'a.xlsx', at, today: '2027-01-04' }],
      (composed) => only(composed.members).eligibilityMonths['2027-01'].checkedAt],
  ];
  for (const [label, call, argsAt, recorded] of cases) {
    await t.test(label, () => {
      assert.equal(recorded(callInPage(page, call, argsAt(GIVEN))), GIVEN);
      for (const malformed of ['', 'soon', '2027-13-45T99:00:00Z']) {
        assert.throws(() => callInPage(page, call, argsAt(malformed)), { name: 'TypeError', message: /time stamp/ }, JSON.stringify(malformed));
      }
    });
  }
  // A day handed in wins as well, and a malformed one is refused.
  const due = { ...TODAYS, date: '2027-01-05', personalPlan: planned('2027-01-05', '14:00', '15:00').personalPlan };
  assert.deepEqual(callInPage(page, 'CareRfid.analyze', [due, { today: '2027-01-04' }]), []);
  assert.throws(() => callInPage(page, 'CareRfid.analyze', [due, { today: '2027-1-4' }]), { name: 'TypeError', message: /context\.today/ });
});
