'use strict';
// The monthly plan import of the RFID screen as the office uses it: faulty workbooks are
// refused beside the file field, a good one is previewed and applied with the workers'
// numbers, the same file again keeps the month, and a file with one visit moved replaces
// the month, which then resolves to the new visits. A failed commit changes nothing.
const test = require('node:test');
const assert = require('node:assert/strict');
const { XLSX_TYPE, storedState, sessionAt } = require('./harness');
const { schedulePlanWorkbook } = require('../fixtures/workbooks');

const HOSTILE = '<img src=x onerror="window.__hacked=1">';

const row = (date, start, end, person, personId, worker, extra = {}) => ({
  일자: date, 시작시간: start, 종료시간: end, 수급자명: person, 수급자인정번호: personId, 요양보호사명: worker, 서비스구분: '방문요양', ...extra,
});
const KIM = (date, start, end, extra = {}) => row(date, start, end, '김하나', 'L1000000001', '가은', { 요양보호사번호: 'R-11', 생년월일: '1971-02-03', 수가명: '방문요양 180분', ...extra });
const VISITS = [
  KIM('2027-03-02', '09:00', '12:00'),
  KIM('2027-03-04', '09:00', '12:00'),
  KIM('2027-03-04', '09:00', '12:00', { 수가명: '방문요양 180분(가산)' }),
  row('2027-03-05', '10:00', '11:00', HOSTILE, 'L1000000009', '나래'),
  row('2027-03-05', '13:00', '14:00', '김하나', 'L1000000001', '박사복', { 종사자구분: '사회복지사', 요양보호사번호: 'S-90' }),
];
const PLAN = schedulePlanWorkbook(VISITS);
// The 2nd's visit moved to the 3rd.
const MOVED = schedulePlanWorkbook([KIM('2027-03-03', '09:00', '12:00'), ...VISITS.slice(1)]);

let session;
let page;
test.before(async () => {
  ({ session, page } = await sessionAt('2027-03-03T10:00:00+09:00'));
  await page.evaluate(async () => {
    const { members } = CareMembers.register(centerMembers, { name: '김하나', personId: 'L1000000001' }, '2027-03-01');
    centerMembers = members.map((member) => ({
      ...member, contractStart: '2027-01-01', contractEnd: '2027-12-31',
      weeklyContract: { rules: [{ id: 'w1', start: '14:00', end: '15:00', visit: 0, weekdays: [1, 2, 3, 4, 5], worker: '가은' }], source: 'weekly-contract' },
    }));
    if (!(await save())) throw new Error('seed not saved');
    renderMemberViews();
    selectCenterView('attendance');
  });
});
test.after(async () => { await session.close(); });

async function chooseFile(name, buffer) {
  await page.evaluate(() => { document.getElementById('monthlyPlanStatus').textContent = '-'; });
  await page.setInputFiles('#monthlyPlanFile', { name, mimeType: XLSX_TYPE, buffer });
  await waitForPreview();
}

async function waitForPreview() {
  await page.waitForFunction(() => {
    const text = document.getElementById('monthlyPlanStatus').textContent;
    return document.getElementById('monthlyPlanDialog').open || (text !== '-' && text !== '일정계획을 읽는 중입니다…');
  });
}

async function applyPlan() {
  await page.click('#monthlyPlanApply');
  await page.waitForFunction(() => !document.getElementById('monthlyPlanDialog').open || document.getElementById('monthlyPlanAlert').textContent);
}

const planOf = async () => (await storedState(page)).data.members.find((member) => member.personId === 'L1000000001');
// The visits of March as resolution gives them to the calendar.
const resolvedMarch = () => page.evaluate(() => {
  const kim = centerMembers.find((member) => member.personId === 'L1000000001');
  return CareMembers.monthScopes(kim, '2027-03')
    .flatMap((scope) => scope.entries.flatMap((entry) => entry.dates.map((date) => `${date} ${entry.start}-${entry.end} ${scope.worker}`)))
    .sort();
});

test('the panel stands on the RFID screen with its empty list; faulty files are refused beside the field and nothing is stored', async () => {
  assert.equal(await page.isVisible('#attendanceView #monthlyPlanPanel'), true);
  assert.equal(await page.textContent('#monthlyPlanDrop span'), '일정계획 엑셀 선택');
  assert.deepEqual(await page.$$eval('#monthlyPlanSaved li', (items) => items.map((item) => item.textContent)), ['아직 저장된 월간 일정이 없습니다.']);
  const before = await storedState(page);
  const problems = schedulePlanWorkbook([
    ...VISITS,
    row('2027-03-06', '09:00', '10:00', '김하나', 'L1000000001', '가은', { 서비스구분: '방문목욕' }),
    row('2027-03-02', '11:00', '13:00', '김하나', 'L1000000001', '나래'),
  ]);
  const cases = [
    ['메모.txt', Buffer.from('x'), '10MB 이하의 일정계획 .xlsx 파일을 선택하세요.'],
    ['일정계획.xlsx', problems, '일정계획 9행: 방문요양 일정만 지원합니다.\n일정계획 10행: 김하나 2027-03-02: 두 방문시간이 겹칩니다.'],
    ['전송내용.xlsx', schedulePlanWorkbook([], { columns: ['수급자 성명', '인정관리번호', '요양요원 성명'] }),
      '가져오지 못했습니다: 일정계획 양식을 찾지 못했습니다. 전송내용이 아닌 일정계획 엑셀을 선택하세요.'],
    ['일정계획.xlsx', schedulePlanWorkbook([row('2027-03-02', '09:00', '10:00', '김두나', 'L1000000001', '가은')]),
      '가져오지 못했습니다: 인정번호는 같지만 성명이 다릅니다.'],
  ];
  for (const [name, buffer, message] of cases) {
    await chooseFile(name, buffer);
    assert.equal(await page.textContent('#monthlyPlanStatus'), message, name);
    assert.equal(await page.$eval('#monthlyPlanDialog', (dialog) => dialog.open), false, name);
  }
  assert.equal((await storedState(page)).revision, before.revision);
});

test('a preview shows the counts, warnings and visits with names as text; cancelling keeps everything', async () => {
  const before = await storedState(page);
  await chooseFile('일정계획_202703.xlsx', PLAN);
  assert.equal(await page.textContent('#monthlyPlanSummary'), '2027-03 · 2명 · 3방문 · 중복 제외 1건 · 요양방문 외 종사자 일정 1건 분리');
  assert.deepEqual(await page.$$eval('#monthlyPlanWarnings li', (items) => items.map((item) => item.textContent)), [
    '신규 1명은 인정번호로 등록합니다. 기본 계약기간은 추정하지 않습니다.',
    '계약기간 미설정 1개 수급자·월: 수급자 정보에서 확인하세요.',
  ]);
  assert.deepEqual(await page.$$eval('#monthlyPlanPreview tbody tr', (lines) => lines.map((line) => [...line.cells].map((cell) => cell.textContent))), [
    ['2027-03', `${HOSTILE} (L1000000009)`, '1건', '나래'],
    ['2027-03', '김하나 (L1000000001)', '2건', '가은 (R-11)'],
  ]);
  assert.equal(await page.$$eval('#monthlyPlanDialog img', (images) => images.length), 0);
  await page.click('#monthlyPlanCancel');
  assert.equal(await page.textContent('#monthlyPlanStatus'), '취소했습니다. 기존 일정은 유지됩니다.');
  assert.equal((await storedState(page)).revision, before.revision);
});

test('a failed commit puts the members and the directory back', async () => {
  await chooseFile('일정계획_202703.xlsx', PLAN);
  const before = await page.evaluate(() => JSON.stringify([centerMembers, employeeDirectory]));
  await page.evaluate(() => {
    const commit = CareStorage.commit;
    CareStorage.commit = () => {
      CareStorage.commit = commit;
      return Promise.reject(new Error('저장 공간이 부족합니다.'));
    };
  });
  await applyPlan();
  assert.equal(await page.textContent('#monthlyPlanStatus'), '저장하지 못했습니다. 기존 일정과 직원정보는 유지했습니다.');
  assert.equal(await page.textContent('#monthlyPlanAlert'), '저장 공간이 부족합니다.');
  assert.equal(await page.evaluate(() => JSON.stringify([centerMembers, employeeDirectory])), before);
  await page.click('#monthlyPlanCancel');
});

test('applying stores the month and the workers\' numbers; the same file again keeps the month and its edit', async () => {
  await chooseFile('일정계획_202703.xlsx', PLAN);
  await applyPlan();
  assert.equal(await page.$eval('#monthlyPlanDialog', (dialog) => dialog.open), false);
  assert.equal(await page.textContent('#monthlyPlanStatus'), '저장완료 · 2027-03 월간 일정을 적용하고 직원번호를 저장했습니다.');
  assert.equal(await page.textContent('#message'), '저장완료 · 월간 일정계획을 RFID 계약시간에 적용했습니다.');
  assert.deepEqual(await page.$$eval('#monthlyPlanSaved li', (items) => items.map((item) => item.textContent)), ['2027-03 · 2명 · 3건']);

  const stored = await storedState(page);
  const kim = stored.data.members.find((member) => member.personId === 'L1000000001');
  const created = stored.data.members.find((member) => member.personId === 'L1000000009');
  assert.equal(created.name, HOSTILE);
  assert.equal(created.contractStart, '');
  const plan = kim.monthlySchedules['2027-03'];
  assert.equal(plan.fileName, '일정계획_202703.xlsx');
  const gaeun = stored.data.employees.find((profile) => profile.name === '가은');
  assert.deepEqual([gaeun.workerNumber, gaeun.birthDate], ['R-11', '1971-02-03']);
  assert.equal(stored.data.employees.find((profile) => profile.name === '박사복').workerNumber, 'S-90');
  // The weekly contract's afternoons give way to the plan's visits.
  assert.deepEqual(await resolvedMarch(), ['2027-03-02 09:00-12:00 가은', '2027-03-04 09:00-12:00 가은']);

  // The office changes the 4th inside the plan, then imports the same file again, by dropping it.
  await page.evaluate(async () => {
    const kimNow = centerMembers.find((member) => member.personId === 'L1000000001');
    const edited = CareMonthly.applyChange(kimNow, { worker: '가은', benefit: '방문요양' },
      [{ id: 'p', start: '13:00', end: '16:00', visit: 0, worker: '가은', dates: ['2027-03-04'] }], 'once', '2027-03-04', { at: CareClock.now() });
    if (!(await persistCenter(centerMembers.map((member) => (member === kimNow ? edited : member))))) throw new Error('edit not saved');
  });
  await page.evaluate(() => { document.getElementById('monthlyPlanStatus').textContent = '-'; });
  const transfer = await page.evaluateHandle((bytes) => {
    const data = new DataTransfer();
    data.items.add(new File([new Uint8Array(bytes)], '일정계획_202703.xlsx', { type: 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet' }));
    return data;
  }, [...PLAN]);
  await page.dispatchEvent('#monthlyPlanDrop', 'drop', { dataTransfer: transfer });
  await waitForPreview();
  assert.deepEqual(await page.$$eval('#monthlyPlanWarnings li', (items) => items.map((item) => item.textContent)), [
    '계약기간 미설정 1개 수급자·월: 수급자 정보에서 확인하세요.',
    '동일 원본 2개 수급자·월은 기존 수정까지 유지합니다.',
  ]);
  await applyPlan();
  const again = (await planOf()).monthlySchedules['2027-03'];
  assert.equal(again.id, plan.id);
  assert.equal(again.edits.length, 1);
  assert.deepEqual(await resolvedMarch(), ['2027-03-02 09:00-12:00 가은', '2027-03-04 13:00-16:00 가은']);
});

test('a file with one visit moved replaces the month, keeps the old plan in the history, and the month resolves to the new visits', async () => {
  const before = (await planOf()).monthlySchedules['2027-03'];
  await chooseFile('일정계획_202703_수정.xlsx', MOVED);
  assert.deepEqual(await page.$$eval('#monthlyPlanWarnings li', (items) => items.map((item) => item.textContent)), [
    '계약기간 미설정 1개 수급자·월: 수급자 정보에서 확인하세요.',
    '기존 월간 일정 교체 1개 수급자·월',
    '동일 원본 1개 수급자·월은 기존 수정까지 유지합니다.',
  ]);
  await applyPlan();
  assert.equal(await page.textContent('#monthlyPlanStatus'), '저장완료 · 2027-03 월간 일정을 적용하고 직원번호를 저장했습니다.');
  const kim = await planOf();
  const plan = kim.monthlySchedules['2027-03'];
  assert.notEqual(plan.id, before.id);
  assert.deepEqual(plan.edits, []);
  assert.equal(plan.fileName, '일정계획_202703_수정.xlsx');
  assert.deepEqual(kim.monthlyScheduleHistory.map((old) => [old.id, old.edits.length, Boolean(old.replacedAt)]), [[before.id, 1, true]]);
  assert.deepEqual(await resolvedMarch(), ['2027-03-03 09:00-12:00 가은', '2027-03-04 09:00-12:00 가은']);
  assert.deepEqual(await page.$$eval('#monthlyPlanSaved li', (items) => items.map((item) => item.textContent)), ['2027-03 · 2명 · 3건']);
  assert.equal(await page.evaluate(() => window.__hacked), undefined);
  assert.deepEqual(page.problems, []);
});
