'use strict';
// The counseling log as a social worker writes it: a month with nothing before it, a
// January log that copies December's needs only, a draft saved and finalized, the final
// edited into a new version beside it, the transcript's history, a refused commit that
// keeps everything typed, the text copy, and the program's quit button asking first.
const test = require('node:test');
const assert = require('node:assert/strict');
const { startSession, openApp, storedState, ORIGIN } = require('./harness');

let session;
let page;

const MEMBERS = [
  { id: 'id:L2000000001', name: '김하나', personId: 'L2000000001', status: 'active', careGrade: '2등급', managerName: '박센터장',
    assignedWorker: '이요양', contractStart: '2026-01-01', contractEnd: '2027-12-31', guardianName: '', createdAt: '2026-01-01', lastInputDate: '2027-01-10' },
  { id: 'id:L2000000002', name: '가나다', personId: 'L2000000002', status: 'active', careGrade: '4등급', managerName: '박센터장',
    assignedWorker: '최요양', contractStart: '2026-01-01', contractEnd: '2027-12-31', guardianName: '가보호', createdAt: '2026-01-01', lastInputDate: '2027-01-10' },
];
// December's log of 김하나: needs to be copied into January, and a judgement that must not be.
const DECEMBER = {
  id: 'dec-log', memberId: 'id:L2000000001', month: '2026-12', day: '2026-12-18', status: 'final',
  createdAt: '2026-12-18T01:00:00.000Z', updatedAt: '2026-12-18T01:00:00.000Z',
  fields: {
    needs: { disease: ['있음'], neuro: ['치매'] }, needNotes: { neuro: '12월 메모' }, needDetails: {},
    changes: { nutrition: { state: '악화', text: '12월 판단' } },
    services: { physical: { need: '', provided: '제공', content: '12월 내용', reason: '' } },
    programs: {}, plan: { consultation: '12월 상담', serviceChange: false, mentalChange: false, noChange: true, planMode: '', notes: '' },
  },
};

test.before(async () => {
  session = await startSession();
  await session.context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: ORIGIN });
  page = await session.newPage();
  await page.clock.install({ time: new Date('2027-01-20T10:00:00+09:00') });
  assert.equal(await openApp(page), 'ready');
  await page.evaluate(async ({ members, december }) => {
    centerMembers = members;
    careReports = [december];
    if (!(await save())) throw new Error('not saved');
  }, { members: MEMBERS, december: DECEMBER });
  assert.equal(await openApp(page, '/?module=counsel'), 'ready');
  await page.waitForSelector('#careFormModule:not([hidden])');
});
test.after(async () => { await session.close(); });

const statusText = () => page.textContent('#careStatus');
const stored = async () => (await storedState(page)).data.reports;

async function confirm(title, yes = true) {
  await page.waitForSelector('#memberConfirmDialog[open]');
  assert.equal(await page.textContent('#memberConfirmTitle'), title);
  await page.click(yes ? '#memberConfirmYes' : '#memberConfirmNo');
  await page.waitForFunction(() => !document.getElementById('memberConfirmDialog').open);
}

async function waitSaved() {
  await page.waitForFunction(() => !centerSaving && !document.getElementById('careStatus').textContent.startsWith('저장하지 않은'));
}

test('a month with nothing before it opens editable, every state unknown', async () => {
  assert.equal(await page.textContent('#careFormTitle'), '수급자 상담일지');
  assert.equal(await page.textContent('#workflowLocation'), '수급자 관리 › 수급자 케어 › 상담일지');
  assert.equal(await page.textContent('#careBody'), '수급자와 상담 월을 선택하고 일지를 열어 주세요.');
  assert.equal(await statusText(), '', 'said once, in the body');
  assert.deepEqual(await page.$$eval('#careMember option', (nodes) => nodes.map((node) => node.textContent)),
    ['수급자 선택', '가나다 · L2000000002', '김하나 · L2000000001']);
  await page.selectOption('#careMember', 'id:L2000000002');
  await page.waitForSelector('#careBody .care-changes');
  assert.equal(await statusText(), '새 일지입니다. 선택하지 않은 상태는 미확인으로 둡니다.');
  assert.equal(await page.textContent('#careLockMessage'), '수정 가능 · 입력 후 저장해 주세요.');
  assert.equal(await page.isDisabled('#careSaveDraft'), false);
  assert.equal(await page.$$eval('#careBody input[type="checkbox"]:checked', (nodes) => nodes.length), 0);
  // The current month: the consultation date shows today.
  assert.equal(await page.inputValue('#careConsultDate'), '2027-01-20');
  assert.equal(await page.isVisible('#careWorker'), false);
});

test('a January log copies December\'s needs only and opens read-only', async () => {
  await page.selectOption('#careMember', 'id:L2000000001');
  await page.waitForFunction(() => careReport && careReport.memberId === 'id:L2000000001');
  assert.equal(await statusText(), '2026-12 욕구조사를 자동으로 불러왔습니다. 이번 달 저장 전 [수정]을 눌러 확인해 주세요.');
  const log = await page.evaluate(() => careReport);
  assert.deepEqual([log.month, log.day, log.needsSource], ['2027-01', '2027-01-01', { reportId: 'dec-log', month: '2026-12' }]);
  assert.deepEqual([log.fields.needs, log.fields.needNotes], [DECEMBER.fields.needs, DECEMBER.fields.needNotes]);
  assert.deepEqual([log.fields.changes.nutrition.state, log.fields.plan.consultation, log.fields.plan.noChange], ['', '', false]);
  assert.equal(await page.textContent('#careLockMessage'), '읽기 전용 · 수정하려면 [수정]을 누르세요.');
  assert.equal(await page.isDisabled('#careBody textarea >> nth=0'), true);
  assert.equal(await page.isDisabled('#careSaveDraft'), true);
  assert.equal(await page.evaluate(() => careSave(false)), false);
  assert.equal(await statusText(), '읽기 전용입니다. [수정]을 누른 뒤 저장해 주세요.');
  assert.equal((await stored()).length, 1);
});

test('a draft is saved, finalized, and an edited final is saved as a new version', async () => {
  await page.click('#careEdit');
  assert.equal(await statusText(), '수정 모드입니다. 변경 후 저장해 주세요.');
  await page.check('#careBody tr[data-change="nutrition"] input[data-state="유지"]');
  await page.check('#careBody tr[data-change="nutrition"] input[data-state="호전"]');
  assert.deepEqual(await page.$$eval('#careBody tr[data-change="nutrition"] input:checked', (nodes) => nodes.map((node) => node.dataset.state)), ['호전']);
  await page.fill('#careBody tr[data-change="nutrition"] textarea', '식사량이 늘었음 <b>굵게</b>');
  assert.equal(await statusText(), '저장하지 않은 변경이 있습니다.');
  assert.equal(await page.evaluate(() => window.careUnsaved), true);
  await page.click('#careSaveDraft');
  await waitSaved();
  assert.equal(await statusText(), '저장완료 · 2027-01-01 · 욕구조사를 포함한 일지를 저장했습니다.');
  assert.deepEqual([await page.textContent('#careSaveDraft'), await page.textContent('#careSaveFinal')], ['저장완료', '확정본 저장']);
  let reports = await stored();
  const draft = reports.find((one) => one.month === '2027-01');
  assert.deepEqual([draft.status, draft.fields.changes.nutrition, draft.headerSnapshot.name, draft.headerSnapshot.worker],
    ['draft', { state: '호전', text: '식사량이 늘었음 <b>굵게</b>' }, '김하나', '이요양']);
  assert.equal(await page.textContent('#careLockMessage'), '읽기 전용 · 수정하려면 [수정]을 누르세요.');

  await page.click('#careEdit');
  await page.click('#careTab-plan');
  await page.fill('#careBody .care-plan > textarea', '보호자와 방문 상담');
  await page.selectOption('#careNeedsCheck', 'both');
  await page.click('#careSaveFinal');
  await confirm('작성 내용을 검토하고 확정본으로 저장하시겠습니까?');
  await waitSaved();
  assert.equal(await statusText(), '저장완료 · 확정본을 저장했습니다. 이전 확정본은 보존됩니다.');
  assert.deepEqual([await page.textContent('#careSaveDraft'), await page.textContent('#careSaveFinal')], ['일지 저장', '저장완료']);
  reports = await stored();
  const final = reports.find((one) => one.id === draft.id);
  assert.deepEqual([final.status, final.fields.plan.serviceChange, final.fields.plan.mentalChange], ['final', true, true]);

  await page.click('#careEdit');
  await page.fill('#careBody .care-plan > textarea', '수정한 상담 내용');
  await page.click('#careSaveDraft');
  await waitSaved();
  reports = await stored();
  const january = reports.filter((one) => one.month === '2027-01');
  assert.equal(january.length, 2);
  const kept = january.find((one) => one.id === draft.id);
  const revised = january.find((one) => one.id !== draft.id);
  assert.deepEqual([kept.status, kept.fields.plan.consultation], ['final', '보호자와 방문 상담']);
  assert.deepEqual([revised.status, revised.parentId, revised.fields.plan.consultation], ['draft', draft.id, '수정한 상담 내용']);

  await page.click('#careHistory');
  assert.equal(await page.textContent('#careHistoryTitle'), '김하나 · 저장한 상담일지');
  assert.deepEqual(await page.$$eval('#careHistoryDialog .care-history-item', (nodes) => nodes.map((node) => node.textContent)),
    ['2027-01 · 작성 중', '2027-01 · 확정본', '2026-12 · 확정본']);
  await page.click(`#careHistoryDialog [data-report-id="${draft.id}"]`);
  assert.equal(await statusText(), '저장된 확정본입니다. 수정 후 저장하면 새 초안으로 보존됩니다.');
  assert.equal(await page.inputValue('#careBody .care-plan > textarea'), '보호자와 방문 상담');
});

test('a replaced transcript is kept once, and a refused commit keeps everything typed', async () => {
  await page.click('#careTab-changes');
  await page.click('#careOpen');
  await page.waitForFunction(() => careReport && careReport.status === 'draft');
  await page.fill('#careTranscript', '첫 번째 녹취');
  await page.click('#careSaveDraft');
  await waitSaved();
  await page.fill('#careTranscript', '두 번째');
  await page.type('#careTranscript', ' 녹취 이어서');
  await page.fill('#careTranscript', '');
  await page.type('#careTranscript', '세 번째 녹취');
  let log = await page.evaluate(() => careReport);
  assert.deepEqual(log.transcriptHistory.map((entry) => [entry.text, entry.consultationDate]), [['첫 번째 녹취', '2027-01-20']]);
  assert.deepEqual([log.transcript, log.consultationDate, log.day, log.transcriptReceivedDate], ['세 번째 녹취', '2027-01-20', '2027-01-20', '2027-01-20']);
  assert.equal(await page.textContent('#careTranscriptReceived'), '전사문 입력일: 2027-01-20');
  await page.fill('#careBody tr[data-change="walking"] textarea', '보행 관찰 내용');

  // Another window saves first: this one's commit is refused.
  const other = await session.newPage();
  await openApp(other);
  await other.evaluate(async () => { officeTasks = { ...officeTasks, tasks: [] }; if (!(await save())) throw new Error('not saved'); });
  await other.close();
  const before = await storedState(page);
  await page.click('#careSaveDraft');
  await page.waitForFunction(() => !centerSaving && document.getElementById('careStatus').textContent.startsWith('저장하지 못했습니다'));
  assert.equal(await statusText(), '저장하지 못했습니다: 다른 창에서 자료가 변경됐습니다. 새로고침한 뒤 다시 시도해 주세요.');
  assert.equal((await storedState(page)).revision, before.revision);
  assert.equal(await page.evaluate(() => careReports.some((one) => one.transcript === '세 번째 녹취')), false);
  assert.equal(await page.inputValue('#careBody tr[data-change="walking"] textarea'), '보행 관찰 내용');
  assert.equal(await page.inputValue('#careTranscript'), '세 번째 녹취');
  assert.deepEqual(await page.evaluate(() => [careDirty, careLocked, careFormHasUnsavedChanges()]), [true, false, true]);
  log = await page.evaluate(() => careReport);
  assert.equal(log.transcriptHistory.length, 1);
});

test('leaving or quitting with unsaved input asks first', async () => {
  // A month switch refused: the date field goes back and the log stays.
  await page.fill('#careConsultDate', '2027-02-05');
  await confirm('저장하지 않은 변경을 버리고 다른 월로 이동할까요?', false);
  await page.waitForFunction(() => document.getElementById('careConsultDate').value === '2027-01-20');
  assert.equal(await page.evaluate(() => careReport.month), '2027-01');
  // The desktop host's quit button: no keeps the page and the host running.
  await page.click('header button:has-text("프로그램 종료")');
  await confirm('저장하지 않은 내용이 있습니다. 저장하지 않고 프로그램을 종료할까요?', false);
  assert.equal(await page.isVisible('#careFormModule'), true);
  assert.equal((await fetch(`${ORIGIN}/__health`)).ok, true);
  // The screen's back step asks with the browser's question; no stays.
  page.once('dialog', (dialog) => dialog.dismiss());
  await page.click('#workflowBack');
  assert.equal(await page.isVisible('#careFormModule'), true);
});

test('the whole text goes to the clipboard', async () => {
  await page.click('#careCopy');
  await page.waitForFunction(() => document.getElementById('careStatus').textContent === '전체 텍스트를 복사했습니다.');
  const copied = await page.evaluate(() => navigator.clipboard.readText());
  const lines = copied.split('\n');
  assert.equal(lines[0], '가정방문형 급여(통합재가서비스 포함) 급여관리 업무수행일지');
  assert.equal(lines[1], '수급자: 김하나 / 인정번호: L2000000001 / 등급: 2등급');
  assert.equal(lines[2], '방문(상담)일자: 2027-01-20');
  assert.ok(lines.includes('보유질환: 있음'));
  assert.ok(lines.includes('신체상태 · 보행 [미확인]: 보행 관찰 내용'));
  assert.ok(lines.includes('식사 및 영양상태 [호전]: 식사량이 늘었음 <b>굵게</b>'));
  assert.deepEqual(page.problems, []);
});
