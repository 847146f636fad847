'use strict';
// The weekly contract dialog of the recipient list, the permanent timetable change with its
// printed standard terms statement (stored with the change in one commit, refused when the
// member moved after "확인"), and the statement as a free form of the related documents.
const test = require('node:test');
const assert = require('node:assert/strict');
const { openApp, storedState, sessionAt } = require('./harness');

const HOSTILE = '<img src=x onerror=alert(1)>';
const rule = (id, start, end, weekdays) => ({ id, worker: '가은', workerPhone: '010-1111-2222', start, end, visit: 0, weekdays, benefit: '방문요양' });
const contract = (rules) => ({ effectiveFrom: '2027-03-01', rules, savedAt: '2027-03-01T09:00:00.000+09:00', source: 'weekly-contract', ignoredChangeIds: [], ignoredSingleIds: [], ignoredRestorationIds: [] });
const MEMBERS = [
  { id: 'id:L1000000001', name: '김영희', personId: 'L1000000001', status: 'active', contractStart: '2027-03-01', contractEnd: '2027-12-31', lastInputDate: '2027-03-01', assignedWorker: '가은' },
  {
    id: 'id:L1000000002', name: HOSTILE, personId: 'L1000000002', status: 'active', contractStart: '2027-03-01', contractEnd: '2027-12-31',
    lastInputDate: '2027-03-01', birthDate: '1941-05-06', careGrade: '4등급', address: '서울 중구 <b>1</b>', managerName: '박관리',
    recognitionStart: '2026-07-01', recognitionEnd: '2028-06-30', assignedWorker: '가은', independentSchedules: true,
    weeklyContract: contract([rule('r1', '09:00', '11:00', [1, 3])]),
  },
  { id: 'id:L1000000003', name: '최기간', personId: 'L1000000003', status: 'active', contractStart: '', contractEnd: '', lastInputDate: '2027-03-01' },
];

let session;
let page;
test.before(async () => {
  ({ session, page } = await sessionAt('2027-03-15T10:00:00+09:00'));
  const seeded = await page.evaluate((members) => {
    employeeDirectory = [{ id: 'employee:x', name: '나래', phone: '010-3333-4444', note: '', sourceKeys: [], createdAt: '2027-03-01', lastSeenDate: '2027-03-01' }];
    centerProfile = { ...centerProfile, name: '햇살센터' };
    return persistCenter(members);
  }, MEMBERS);
  assert.equal(seeded, true);
  await page.click('#assistTile02');
  await page.click('#recipientHomeCard01');
  await page.waitForSelector('#masterModule:not([hidden])');
});
test.after(async () => { await session.close(); });

const line = (id) => page.locator(`#membersView tr[data-member-id="${id}"]`);
const alertText = () => page.textContent('#weeklyContractAlert');
const member = async (id) => (await storedState(page)).data.members.find((one) => one.id === id);

test('a weekly contract entered in the dialog is checked, saved and shown in the list', async () => {
  await line('id:L1000000003').locator('button', { hasText: '계약시간 입력' }).click();
  await page.waitForSelector('#memberEditDialog[open]');
  assert.equal(await page.textContent('#memberEditStatus'), '계약기간을 먼저 설정해 주세요.');
  await page.click('#memberEditClose');

  await line('id:L1000000001').locator('button', { hasText: '계약시간 입력' }).click();
  await page.waitForSelector('#weeklyContractDialog[open]');
  assert.equal(await page.textContent('#weeklyContractPeriod'), '계약기간 2027-03-01 ~ 2027-12-31 · 주간 시간표 적용 시작: 2027-03-01');
  const row = page.locator('#weeklyContractRows .weekly-contract-row').first();
  assert.equal(await row.locator('select[name="worker"]').inputValue(), '가은');
  assert.deepEqual(await row.locator('select[name="worker"] option').allTextContents(), ['요양요원 선택', '가은', '나래']);

  await row.locator('input[name="start"]').fill('2230');
  await row.locator('input[name="start"]').press('Tab');
  await row.locator('select[name="minutes"]').selectOption('120');
  assert.equal(await alertText(), '종료 시간이 다음 날이 됩니다. 시작시간이나 서비스시간을 조정하세요.');
  await row.locator('input[name="start"]').fill('0900');
  await row.locator('input[name="start"]').press('Tab');
  assert.equal(await row.locator('input[name="start"]').inputValue(), '09:00');
  await row.locator('select[name="minutes"]').selectOption('120');
  assert.equal(await row.locator('input[name="end"]').inputValue(), '11:00');
  await page.click('#weeklyContractSave');
  assert.equal(await alertText(), '1행의 서비스 요일을 선택하세요.');
  await row.locator('button.weekday-toggle', { hasText: '월' }).click();
  await row.locator('button.weekday-toggle', { hasText: '수' }).click();
  // 가은 serves the other recipient on Mondays and Wednesdays at 09:00; that name stays text.
  await page.click('#weeklyContractSave');
  assert.equal(await alertText(), `불가합니다 — 요양선생님 동시간 근무: 2027-03-01 가은 요원이 ${HOSTILE} 수급자의 09:00~11:00 일정과 겹칩니다.`);
  await row.locator('input[name="start"]').fill('1300');
  await row.locator('input[name="start"]').press('Tab');
  await row.locator('select[name="minutes"]').selectOption('120');
  assert.equal(await row.locator('input[name="end"]').inputValue(), '15:00');

  // A second visit overlapping the first on Wednesday is refused by the contract check.
  await page.click('#weeklyContractAdd');
  const second = page.locator('#weeklyContractRows .weekly-contract-row').nth(1);
  assert.equal(await second.locator('select').first().inputValue(), '1');
  assert.equal(await second.locator('select[name="worker"]').inputValue(), '가은');
  await second.locator('select[name="worker"]').selectOption('나래');
  await second.locator('input[name="start"]').fill('14:00');
  await second.locator('input[name="end"]').fill('16:00');
  await second.locator('button.weekday-toggle', { hasText: '수' }).click();
  await page.click('#weeklyContractSave');
  assert.match(await alertText(), /^불가합니다 — 시간표 겹침: 2027-03-03/);
  assert.equal((await member('id:L1000000001')).weeklyContract, undefined);

  await second.locator('input[name="start"]').fill('16:00');
  await second.locator('input[name="end"]').fill('1730');
  await page.click('#weeklyContractSave');
  await page.waitForFunction(() => !document.getElementById('weeklyContractDialog').open || document.getElementById('weeklyContractAlert').textContent);
  assert.equal(await alertText(), '');
  assert.equal(await page.textContent('#memberStatus'), '계약시간 저장완료 · 매주 요일·시간을 계약기간 동안 적용합니다.');
  assert.deepEqual(await line('id:L1000000001').locator('.member-time').allTextContents(), ['13:00 ~ 15:00 월·수', '16:00 ~ 17:30 수']);
  assert.equal(await line('id:L1000000001').locator('button', { hasText: '계약시간 수정' }).count(), 1);
  const stored = await member('id:L1000000001');
  assert.deepEqual(stored.weeklyContract.rules.map((one) => [one.worker, one.start, one.end, one.visit, one.weekdays]),
    [['가은', '13:00', '15:00', 0, [1, 3]], ['나래', '16:00', '17:30', 1, [3]]]);
  assert.equal(stored.weeklyContract.source, 'weekly-contract');
  assert.equal(stored.independentSchedules, true);
  assert.equal(stored.assignedWorker, '가은, 나래');
  assert.deepEqual(stored.assignmentNotifications.map((one) => [one.before, one.after, one.date]), [['가은', '가은, 나래', '2027-03-15']]);
});

// The draft of the contract editor in its timetable mode: from 2027-04-05 on Tuesdays and
// Thursdays at 10:00 instead of Mondays and Wednesdays at 09:00, with the same worker.
const DRAFT = {
  record: { person: HOSTILE, personId: 'L1000000002', worker: '가은', workerPhone: '010-1111-2222', date: '2027-04-05', start: '09:00', end: '11:00', benefit: '방문요양' },
  patterns: [{ id: 'r1', start: '10:00', end: '12:00', visit: 0, worker: '가은', workerPhone: '010-1111-2222', dates: ['2027-04-06', '2027-04-08'], sourceIds: [] }],
  effectiveFrom: '2027-04-05', period: { start: '2027-03-01', end: '2027-12-31' }, isChange: true, changeMode: 'timetable',
  selectedDates: ['2027-04-05'], coveredMonths: ['2027-04'], activeId: 'r1', modeDrafts: {},
  memberId: 'id:L1000000002', choices: [{ worker: '가은', workerPhone: '010-1111-2222' }],
};

async function begin() {
  return page.evaluate((draft) => {
    window.editorMessages = [];
    const editor = { draft: { ...draft, editorMember: centerMembers.find((one) => one.id === 'id:L1000000002') }, showError: (text) => editorMessages.push(text), close: () => editorMessages.push('closed') };
    window.openDraft = editor.draft;
    return beginPermanentChange(editor);
  }, DRAFT);
}

test('a permanent change is refused at "인쇄" once its member changed, and nothing is stored', async () => {
  assert.equal(await begin(), true);
  await page.waitForSelector('#permanentChangeDialog[open]');
  assert.equal(await page.textContent('#permanentChangeSummary'), `${HOSTILE} · 2027-04-05부터 매주 반복 · 아직 저장되지 않았습니다.`);
  await page.fill('#termsChangeForm [name="reason"]', '병원 진료 시간 변경');
  await page.evaluate(() => persistCenter(centerMembers.map((one) => (one.id === 'id:L1000000002' ? { ...one, note: '다른 창에서 수정' } : one))));
  const revision = (await storedState(page)).revision;
  await page.click('#permanentChangePrint');
  assert.equal(await page.textContent('#permanentChangeAlert'), '원자료가 변경되었습니다. 취소 후 변경 내용을 다시 확인하세요.');
  await page.click('#permanentChangeCancel');
  await page.waitForFunction(() => !document.getElementById('permanentChangeDialog').open);
  assert.deepEqual(await page.evaluate(() => editorMessages), ['영구변경을 취소했습니다. RFID·수급자 정보는 변경하지 않았습니다.']);
  const state = await storedState(page);
  assert.equal(state.revision, revision);
  assert.equal(state.data.members.find((one) => one.id === 'id:L1000000002').permanentScheduleChanges, undefined);
  // The borrowed form went back to the related-documents screen.
  assert.equal(await page.locator('#termsChangeEditor #termsChangeForm').count(), 1);
});

test('a permanent change prints its statement with every value as text and is stored with it', async () => {
  assert.equal(await begin(), true);
  await page.waitForSelector('#permanentChangeDialog[open]');
  const field = (name) => page.inputValue(`#termsChangeForm [name="${name}"]`);
  assert.equal(await field('beforeTime'), '09:00 ~ 11:00 (120분)');
  assert.equal(await field('afterTime'), '10:00 ~ 12:00 (120분)');
  assert.deepEqual([await field('beforeDays'), await field('afterDays'), await field('institution'), await field('documentDate')], ['월·수', '화·목', '햇살센터', '2027-04-05']);
  assert.equal(await page.getAttribute('#termsChangeForm [name="afterTime"]', 'readonly'), '');
  assert.equal(await page.isVisible('#termsChangeSheet .terms-toolbar'), false);

  await page.click('#permanentChangePrint');
  assert.equal(await page.textContent('#permanentChangeAlert'), '변경 사유를 입력하세요.');
  await page.evaluate(() => {
    const frame = TermsChangePrint.frame();
    frame.contentWindow.print = () => {
      window.printed = { text: frame.contentDocument.body.innerText, images: frame.contentDocument.querySelectorAll('img').length, bold: frame.contentDocument.querySelectorAll('b').length };
    };
  });
  await page.fill('#termsChangeForm [name="reason"]', `보호자 요청 ${HOSTILE}`);
  // The draft moving after "확인" voids the candidate too.
  await page.evaluate(() => { openDraft.patterns[0].start = '10:30'; });
  await page.click('#permanentChangePrint');
  assert.equal(await page.textContent('#permanentChangeAlert'), '원자료가 변경되었습니다. 취소 후 변경 내용을 다시 확인하세요.');
  await page.evaluate(() => { openDraft.patterns[0].start = '10:00'; });

  await page.click('#permanentChangePrint');
  await page.waitForFunction(() => window.printed);
  const printed = await page.evaluate(() => window.printed);
  assert.equal(printed.images, 0);
  assert.equal(printed.bold, 0);
  for (const expected of ['표준약관 변경사유서', HOSTILE, '1941.05.06', '2026.07.01 ~ 2028.06.30', '서울 중구 <b>1</b>', `보호자 요청 ${HOSTILE}`,
    '■월 □화 ■수 □목 □금 □토 □일', '□월 ■화 □수 ■목 □금 □토 □일', '2027년 4월 5일', `수급자(보호자) : ${HOSTILE}  (인/서명)`, '햇살센터장 : 박 관 리  (인/서명)']) {
    assert.ok(printed.text.includes(expected), expected);
  }
  assert.equal(await page.evaluate(() => document.getElementById('message').textContent),
    '영구변경 저장완료 · RFID와 수급자 정보에 적용하고 서류를 보관했습니다. 인쇄 설정은 A4·배율 100%·머리글/바닥글 해제입니다.');
  assert.deepEqual(await page.evaluate(() => editorMessages), ['closed']);

  const state = (await storedState(page)).data;
  const stored = state.members.find((one) => one.id === 'id:L1000000002');
  const [change] = stored.permanentScheduleChanges;
  assert.deepEqual([change.effectiveFrom, change.type, change.rules[0].weekdays], ['2027-04-05', 'time', [2, 4]]);
  const [entry] = state.officeTasks.relatedDocuments;
  assert.deepEqual([entry.id, entry.kind, entry.memberId, entry.transactionId, entry.effectiveFrom], [change.documentId, 'standard-terms-change', stored.id, change.id, '2027-04-05']);
  assert.equal(entry.fields.reason, `보호자 요청 ${HOSTILE}`);
  assert.equal(stored.weeklyContract.effectiveFrom, '2027-04-05');
  assert.deepEqual(page.problems, []);
});

test('the free-form statement is filled from a recipient, saved, and loaded again after a reload', async () => {
  await page.evaluate(() => { showRelatedDocuments(); });
  await page.click('#relatedDocumentCard03');
  await page.waitForSelector('#termsChangeEditor:not([hidden])');
  await page.click('#termsChangeNew');
  assert.equal(await page.textContent('#termsChangeStatus'), '수급자 정보를 선택하고 변경 전·후 내용과 사유를 확인하세요.');
  assert.equal(await page.inputValue('#termsChangeForm [name="institution"]'), '햇살센터');
  await page.selectOption('#termsChangeMember', 'id:L1000000001');
  assert.equal(await page.textContent('#termsChangeStatus'), '등록된 수급자 정보와 기본 계약시간을 불러왔습니다. 변경 후 내용과 사유를 작성하세요.');
  assert.equal(await page.inputValue('#termsChangeForm [name="beforeTime"]'), '13:00 ~ 15:00 (120분) · 월·수\n16:00 ~ 17:30 (90분) · 수');
  assert.equal(await page.inputValue('#termsChangeForm [name="beforeDays"]'), '월·수');
  assert.equal(await page.inputValue('#termsChangeForm [name="documentDate"]'), '2027-03-15');
  await page.check('.terms-weekdays[data-side="after"] input[value="5"]');
  await page.check('.terms-weekdays[data-side="after"] input[value="2"]');
  assert.equal(await page.inputValue('#termsChangeForm [name="afterDays"]'), '화·금');
  await page.fill('#termsChangeForm [name="afterTime"]', '13:00 ~ 15:00 (120분)');
  await page.fill('#termsChangeForm [name="reason"]', '주간보호 이용');
  await page.click('#termsChangeSave');
  await page.waitForFunction(() => document.getElementById('termsChangeStatus').textContent === '문서 저장완료');

  assert.equal(await openApp(page), 'ready');
  await page.evaluate(() => openTermsChangeEditor());
  const saved = await page.$$eval('#termsChangeSaved option', (nodes) => nodes.map((node) => node.textContent));
  assert.deepEqual(saved.slice(1), ['2027-03-15 · 김영희', `2027-04-05 · ${HOSTILE}`]);
  const [newest] = await page.$$eval('#termsChangeSaved option', (nodes) => nodes.slice(1).map((node) => node.value));
  await page.selectOption('#termsChangeSaved', newest);
  assert.equal(await page.textContent('#termsChangeStatus'), '저장한 문서를 불러왔습니다.');
  assert.deepEqual(await page.$$eval('#termsChangeForm [name="afterDays"], #termsChangeForm [name="reason"], #termsChangeForm [name="afterTime"]', (nodes) => nodes.map((node) => node.value)),
    ['주간보호 이용', '13:00 ~ 15:00 (120분)', '화·금']);
  assert.equal(await page.isChecked('.terms-weekdays[data-side="after"] input[value="5"]'), true);
  const entries = (await storedState(page)).data.officeTasks.relatedDocuments;
  assert.equal(entries.length, 2);
  assert.equal(entries.find((one) => one.memberId === 'id:L1000000001').fields.afterDays, '화·금');
});
