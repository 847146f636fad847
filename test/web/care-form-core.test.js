'use strict';
// The counseling log record: a blank content, the header of a day (active scopes, the
// assigned-worker fallback), the copied text with its labels and unknown states, and the
// record steps of opening a month, saving versions and replacing the transcript.
const test = require('node:test');
const assert = require('node:assert/strict');
const { corePage, plain } = require('./helpers/page');

const page = corePage();
const F = (name, ...args) => page.call(`CareFormCore.${name}`, ...args);
const NOW = '2027-03-15T01:00:00.000Z';
const LATER = '2027-03-16T02:00:00.000Z';

test('a blank log holds every change, service and programme empty and the plan unset', () => {
  const blank = F('blank');
  assert.deepEqual([blank.needs, blank.needNotes, blank.needDetails], [{}, {}, {}]);
  assert.deepEqual(Object.keys(blank.changes), ['nutrition', 'walking', 'body', 'elimination', 'hygiene', 'daily', 'cognitive', 'behavior', 'environment', 'overall']);
  assert.ok(Object.values(blank.changes).every((value) => value.state === '' && value.text === ''));
  assert.deepEqual(Object.keys(blank.services), ['physical', 'cognitiveCare', 'emotional', 'housework', 'cognitiveActivity', 'bath', 'health', 'nursing']);
  assert.ok(Object.values(blank.services).every((value) => JSON.stringify(value) === '{"need":"","provided":"","content":"","reason":""}'));
  assert.deepEqual(blank.programs, {
    stimulation: { plan: '', provided: '', content: '', reason: '', future: '' },
    together: { plan: '', provided: '', content: '', reason: '', future: '' },
  });
  assert.deepEqual(blank.plan, { consultation: '', serviceChange: false, mentalChange: false, noChange: false, planMode: '', notes: '' });
  // Two blanks share nothing: changing one leaves the next as new.
  page.run("CareFormCore.blank().changes.nutrition.state = '악화'");
  assert.equal(F('blank').changes.nutrition.state, '');
  assert.equal(page.run("CareFormCore.exclusive.has('walking') && !CareFormCore.exclusive.has('cognition')"), true);
});

// One recipient served by 가 on Mondays and by 나 on Mondays and Wednesdays in March 2027.
const scope = (worker, entries) => ({ month: '2027-03', workerKey: `name:${worker}`, worker, workerPhone: '', benefit: '방문요양', entries });
const SCOPES = [
  scope('가', [{ id: 'a', start: '09:00:00', end: '11:00', dates: ['2027-03-08', '2027-03-15'] }]),
  scope('나', [
    { id: 'b', start: '14:00', end: '15:30', dates: ['2027-03-15'] },
    { id: 'c', start: '18:00', end: '19:00', dates: ['2027-03-15', '2027-03-17'] },
  ]),
];
const MEMBER = {
  id: 'id:L1', name: '김하나', personId: 'L1', careGrade: '3등급', guardianName: '', managerName: '박센터',
  contractStart: '2027-01-01', contractEnd: '2027-12-31', assignedWorker: '다',
};

test('the header names the workers and visits of the day, else the assigned worker', () => {
  const cases = [
    ['two scopes', '2027-03-15', SCOPES, '가, 나', '가 09:00~11:00 / 나 14:00~15:30 / 나 18:00~19:00'],
    ['one scope', '2027-03-17', SCOPES, '나', '나 18:00~19:00'],
    ['no visit that day', '2027-03-16', SCOPES, '다', ''],
    ['no schedule at all', '2027-03-16', [], '다', ''],
  ];
  for (const [name, day, scopes, worker, schedules] of cases) {
    const h = F('header', MEMBER, day, scopes);
    assert.deepEqual([h.worker, h.schedules, h.day], [worker, schedules, day], name);
  }
  const h = F('header', MEMBER, '2027-03-15', SCOPES);
  assert.deepEqual(h, {
    name: '김하나', personId: 'L1', careGrade: '3등급', day: '2027-03-15', guardianName: '김하나', worker: '가, 나',
    managerName: '박센터', contractStart: '2027-01-01', contractEnd: '2027-12-31',
    schedules: '가 09:00~11:00 / 나 14:00~15:30 / 나 18:00~19:00',
  });
  assert.equal(F('header', { ...MEMBER, guardianName: '김보호' }, '2027-03-15', []).guardianName, '김보호');
  assert.equal(F('header', { ...MEMBER, assignedWorker: '' }, '2027-03-16', []).worker, '');
});

function filledLog() {
  const fields = F('blank');
  fields.needs = { disease: ['있음'], neuro: ['치매', '우울증'], walking: [], behaviorSymptoms: ['배회', '망상'] };
  fields.needNotes = { neuro: '약 복용 중', household: '주말 자녀 방문' };
  fields.needDetails = { otherDisease: { '암(진단명)': '위암', 알레르기: '' }, mystery: { 기타: ['하나', '둘'] } };
  fields.changes.nutrition = { state: '유지', text: '식사량 일정' };
  fields.changes.walking = { state: '', text: '' };
  fields.changes.overall = { state: '악화', text: '전반적 관찰 필요' };
  fields.services.physical = { need: '세면도움', provided: '일부 제공', content: '세면', reason: '' };
  fields.programs.together = { plan: '주 1회', provided: '', content: '', reason: '', future: '유지' };
  fields.plan = { consultation: '보호자와 통화', serviceChange: true, mentalChange: false, noChange: true, planMode: '급여제공계획 유지', notes: '낙상 주의' };
  return { id: 'r1', memberId: 'id:L1', month: '2027-03', day: '2027-03-15', status: 'draft', fields };
}

test('the text copy writes every section with unknown states and the needs that were chosen', () => {
  const h = F('header', MEMBER, '2027-03-15', SCOPES);
  const lines = F('text', filledLog(), h).split('\n');
  const expected = [
    [0, '가정방문형 급여(통합재가서비스 포함) 급여관리 업무수행일지'],
    [1, '수급자: 김하나 / 인정번호: L1 / 등급: 3등급'],
    [2, '방문(상담)일자: 2027-03-15'],
    [3, '수급자(보호자): 김하나 / 급여제공자: 가, 나 / 시설장: 박센터'],
    [4, ''],
    [5, '[욕구조사]'],
    [6, '보유질환: 있음'],
    [7, '뇌신경계: 치매, 우울증 / 약 복용 중'],
    [8, '동거인:  / 주말 자녀 방문'],
    [9, '기타 질환 · 암(진단명): 위암'],
    [10, 'mystery · 기타: 하나, 둘'],
    [11, '행동증상 세부: 배회, 망상'],
    [12, ''],
    [13, '[심신상태 및 환경변화]'],
    [14, '식사 및 영양상태 [유지]: 식사량 일정'],
    [15, '신체상태 · 보행 [미확인]: '],
    [16, '신체상태 · 신체기능 [미확인]: '],
    [23, '기타 및 종합의견: 전반적 관찰 필요'],
    [24, ''],
    [25, '[급여제공확인]'],
    [26, '방문요양 · 신체활동지원: 필요내용 세면도움 / 제공여부 일부 제공 / 확인내용 세면 / 미제공 사유 '],
    [27, '방문요양 · 인지관리지원: 필요내용  / 제공여부 미확인 / 확인내용  / 미제공 사유 '],
    [29, '방문요양 · 일상생활지원, 환경관리, 개인활동지원(가사 및 일상생활지원): 필요내용  / 제공여부 미확인 / 확인내용  / 미제공 사유 '],
    [34, '인지자극활동: 제공계획  / 제공여부 미확인 / 확인내용  / 미제공 사유  / 향후계획 '],
    [35, '일상생활 함께하기: 제공계획 주 1회 / 제공여부 미확인 / 확인내용  / 미제공 사유  / 향후계획 유지'],
    [36, ''],
    [37, '[수급자 상담 후 향후계획]'],
    [38, '상담내용: 보호자와 통화'],
    [39, '수급자 욕구 확인: 서비스 욕구 변화 있음, 변화 없음'],
    [40, '급여제공계획 재작성 여부: 급여제공계획 유지'],
    [41, '급여제공 관련 유의사항 및 세부계획: 낙상 주의'],
  ];
  for (const [at, line] of expected) assert.equal(lines[at], line, `line ${at}`);
  assert.equal(lines.length, 42);
  // Group labels: an item named like its group is written once; others as group · item.
  assert.deepEqual(lines.slice(14, 24).map((line) => line.split(/ \[|:/)[0]), [
    '식사 및 영양상태', '신체상태 · 보행', '신체상태 · 신체기능', '신체상태 · 배뇨·배변기능', '일상생활기능 · 위생관리',
    '일상생활기능 · 일상생활수행', '인지기능', '행동증상', '가족 및 생활환경', '기타 및 종합의견',
  ]);
  // A blank log of a recipient without needs: no needs lines at all, and no flag chosen.
  const blankLines = F('text', { day: '2027-03-01', fields: F('blank') }, F('header', MEMBER, '2027-03-01', [])).split('\n');
  assert.deepEqual(blankLines.slice(5, 8), ['[욕구조사]', '', '[심신상태 및 환경변화]']);
  assert.equal(blankLines.at(-3), '수급자 욕구 확인: ');
});

test('opening a month shows the log saved last, or a new one with only the needs of the month before', () => {
  const december = { ...filledLog(), id: 'dec', month: '2026-12', day: '2026-12-20', updatedAt: '2026-12-20T01:00:00.000Z' };
  const older = { ...december, id: 'dec-old', updatedAt: '2026-12-01T01:00:00.000Z' };
  const other = { ...december, id: 'other', memberId: 'id:L2', updatedAt: '2026-12-31T01:00:00.000Z' };
  const opened = F('openMonth', [december, older, other], 'id:L1', '2027-01', { id: 'new', now: NOW });
  assert.equal(opened.saved, false);
  assert.equal(opened.previousMonth, '2026-12');
  const { report } = opened;
  assert.deepEqual([report.id, report.memberId, report.month, report.day, report.status, report.createdAt], ['new', 'id:L1', '2027-01', '2027-01-01', 'draft', NOW]);
  assert.deepEqual(report.needsSource, { reportId: 'dec', month: '2026-12' });
  assert.deepEqual([report.fields.needs, report.fields.needNotes, report.fields.needDetails], [december.fields.needs, december.fields.needNotes, december.fields.needDetails]);
  assert.deepEqual([report.fields.changes, report.fields.services, report.fields.programs, report.fields.plan],
    [F('blank').changes, F('blank').services, F('blank').programs, F('blank').plan]);

  const nothing = F('openMonth', [other], 'id:L1', '2027-01', { id: 'n', now: NOW });
  assert.deepEqual([nothing.saved, nothing.previousMonth, nothing.report.needsSource], [false, '', undefined]);

  // The saved log of the month itself: the latest save; a record without a time sorts last.
  const draft = { ...filledLog(), id: 'd', updatedAt: '2027-03-02T00:00:00.000Z' };
  const newer = { ...filledLog(), id: 'n2', month: undefined, day: '2027-03-20', updatedAt: '2027-03-03T00:00:00.000Z' };
  const undated = { ...filledLog(), id: 'u' };
  const saved = F('openMonth', [undated, newer, draft], 'id:L1', '2027-03', { id: 'x', now: NOW });
  assert.deepEqual([saved.saved, saved.report.id], [true, 'n2']);
  assert.throws(() => page.run("CareFormCore.openMonth([], 'id:L1', '2027-03', { id: 'x' })"), { name: 'TypeError' });
  assert.throws(() => page.run("CareFormCore.openMonth([], 'id:L1', '2027-13', { id: 'x', now: 'x' })"), { name: 'TypeError' });
});

test('saving a final log again makes a new version; the history lists newest day first', () => {
  const h = { name: '김하나' };
  const draft = F('savedVersion', { ...filledLog(), day: '2027-04-02', month: '2027-03' }, { final: false, id: 'unused', now: NOW, header: h });
  assert.deepEqual([draft.id, draft.month, draft.status, draft.updatedAt, draft.parentId, draft.headerSnapshot], ['r1', '2027-04', 'draft', NOW, undefined, h]);
  const final = F('savedVersion', draft, { final: true, id: 'unused', now: NOW, header: h });
  assert.deepEqual([final.id, final.status, final.parentId], ['r1', 'final', undefined]);
  const revised = F('savedVersion', final, { final: false, id: 'r2', now: LATER, header: h });
  assert.deepEqual([revised.id, revised.parentId, revised.createdAt, revised.status], ['r2', 'r1', LATER, 'draft']);
  assert.throws(() => page.run("CareFormCore.savedVersion({ status: 'final', day: '2027-03-01' }, { final: true, now: '2027-03-01T00:00:00Z' })"), { name: 'TypeError' });

  const stored = F('withReport', F('withReport', [final], revised), { ...revised, updatedAt: 'z' });
  assert.deepEqual(stored.map((one) => [one.id, one.status]), [['r1', 'final'], ['r2', 'draft']]);
  const march = { ...filledLog(), id: 'm', day: '2027-03-15', updatedAt: '1' };
  assert.deepEqual(F('logsOf', [march, final, revised, { id: 'x', memberId: 'id:L9', day: '2027-09-01' }], 'id:L1').map((one) => one.id), ['r2', 'r1', 'm']);
});

test('a replaced transcript is kept once per baseline; emptying it keeps the dates', () => {
  const log = { ...filledLog(), transcript: '첫 녹취', transcriptReceivedAt: '2027-03-01T00:00:00.000Z', consultationDate: '2027-03-02' };
  const edit = (report, text, archived, now = NOW) => F('transcriptEdit', report, {
    text, baseline: '첫 녹취', archived, consultationDay: '2027-03-15', month: '2027-03', now, today: '2027-03-15',
  });
  const first = edit(log, '새 녹취', false);
  assert.equal(first.archived, true);
  assert.deepEqual(first.report.transcriptHistory, [{ text: '첫 녹취', consultationDate: '2027-03-02', receivedAt: '2027-03-01T00:00:00.000Z', replacedAt: NOW }]);
  assert.deepEqual([first.report.transcript, first.report.consultationDate, first.report.day, first.report.transcriptReceivedAt, first.report.transcriptReceivedDate],
    ['새 녹취', '2027-03-15', '2027-03-15', NOW, '2027-03-15']);
  const second = edit(first.report, '', first.archived, LATER);
  assert.equal(second.report.transcriptHistory.length, 1);
  assert.deepEqual([second.report.transcript, second.report.day, second.report.transcriptReceivedAt], ['', '2027-03-15', NOW]);
  // Typing the baseline back in archives nothing; a new baseline (after a save) archives again.
  assert.equal(edit(log, '첫 녹취', false).report.transcriptHistory, undefined);
  assert.equal(edit(second.report, '셋째', false).report.transcriptHistory.length, 2);
  assert.deepEqual(plain(page.run("CareFormCore.transcriptEdit({ day: '2027-03-01' }, { text: 'a', baseline: '', archived: false, consultationDay: '2027-03-01', month: '2027-03', now: '2027-03-01T00:00:00Z', today: '2027-03-01' }).report.transcriptHistory")), undefined);
  assert.throws(() => page.run("CareFormCore.transcriptEdit({}, { text: 'a', today: '2027-03-01' })"), { name: 'TypeError' });
});
