'use strict';
// The contract editor as the office uses it: a weekly schedule painted in the setup of a new
// recipient and handed back to the setup; a one-time change of an existing recipient stored
// and resolving; and the refusals shown in the editor with nothing stored.
// March 2027 starts on a Monday: Mondays 1, 8, 15, 22, 29; Fridays 5, 12, 19, 26.
const test = require('node:test');
const assert = require('node:assert/strict');
const { storedState, sessionAt, dragBetween } = require('./harness');

let session;
let page;
test.before(async () => {
  ({ session, page } = await sessionAt('2027-03-15T10:00:00+09:00'));
});
test.after(async () => { await session.close(); });

const area = (visit) => `#contractDialog .contract-area[data-visit="${visit}"]`;
const line = (number) => page.locator('#contractDialog .contract-grid tbody tr').nth(number - 1);
const day = (number, date) => line(number).locator(`.contract-day[data-day="${date}"]`);
const errorText = () => page.textContent('#contractError');
const ticked = (number) => line(number).evaluate((row) => [...row.querySelectorAll('.contract-day[aria-pressed="true"]')].map((node) => node.dataset.day));

async function typeTime(number, field, value) {
  const input = line(number).locator(`input[data-field="${field}"]`);
  await input.fill(value);
  await input.dispatchEvent('change');
}

/** Drags with the primary button from one day cell of a row to another. */
const drag = (number, from, to) => dragBetween(page, day(number, from), day(number, to));

/** Closes the "불가합니다" dialog, answering the reason it showed. */
async function dismissBlock() {
  await page.waitForSelector('#contractBlockDialog[open]');
  const reason = await page.textContent('#contractBlockText');
  await page.click('#contractBlockOk');
  await page.waitForFunction(() => !document.getElementById('contractBlockDialog').open);
  return reason;
}

/** Answers the page's question; answers its title and text. */
async function answer(yes = true) {
  await page.waitForSelector('#memberConfirmDialog[open]');
  const asked = [await page.textContent('#memberConfirmTitle'), await page.textContent('#memberConfirmText')];
  await page.click(yes ? '#memberConfirmYes' : '#memberConfirmNo');
  await page.waitForFunction(() => !document.getElementById('memberConfirmDialog').open);
  return asked;
}

test('a weekly schedule painted in the new-member setup comes back as the entry\'s scopes', async () => {
  const records = [
    { person: '정다운', personId: 'L2000000001', date: '2027-03-02', worker: '가은', workerPhone: '010-1111-2222', start: '09:00', end: '11:00' },
    { person: '정다운', personId: 'L2000000001', date: '2027-03-03', worker: '가은', workerPhone: '010-1111-2222', start: '09:00', end: '11:00' },
  ];
  const result = page.evaluate((given) => prepareMemberImport(given).then((value) => value || null), records);
  await page.waitForSelector('#memberSetupDialog[open]');
  await page.click('#memberSetupList button:has-text("계약기간 설정")');
  await page.fill('#memberPeriodForm [name="start"]', '2027-03-01');
  await page.fill('#memberPeriodForm [name="end"]', '2027-12-31');
  await page.click('#memberPeriodSave');
  await page.click('#memberSetupList button:has-text("계약일정 설정")');
  await page.waitForSelector('#contractDialog[open]');
  assert.equal(await page.textContent('#contractTitle'), '계약 일정 입력');
  assert.equal(await page.textContent('#contractPerson'), '정다운 (요원: 가은)');
  assert.equal(await page.textContent('#contractNote'), '계약기간 2027-03-01 ~ 2027-12-31 · 엑셀 계약·RFID 원본은 바꾸지 않습니다.');
  assert.equal(await page.isHidden('#contractModes'), true);
  assert.equal(await page.inputValue('#contractYear'), '2027');

  await page.click(`${area(0)} button:has-text("+ 시간대 추가")`);
  assert.equal(await line(1).locator('select').first().inputValue(), '가은');
  assert.deepEqual(await line(1).locator('select').first().evaluate((select) => [...select.options].map((option) => option.textContent)), ['요양요원 선택', '가은 (010-1111-2222)']);
  await typeTime(1, 'start', '25:00');
  assert.equal(await errorText(), '24시간 HH:mm 형식으로 입력하세요. 예: 14:00');
  assert.equal(await line(1).locator('input[data-field="start"]').getAttribute('aria-invalid'), 'true');
  await typeTime(1, 'start', '0900');
  assert.equal(await line(1).locator('input[data-field="start"]').inputValue(), '09:00');
  await line(1).locator('select').nth(1).selectOption('120');
  assert.equal(await line(1).locator('input[data-field="end"]').inputValue(), '11:00');

  // A drag over Tuesday to Thursday, the Friday button, and a key on Wednesday the 10th.
  await drag(1, '2027-03-02', '2027-03-04');
  assert.deepEqual(await ticked(1), ['2027-03-02', '2027-03-03', '2027-03-04']);
  await page.click('#contractDialog .contract-tools button[data-weekday="5"]');
  await day(1, '2027-03-10').focus();
  await page.keyboard.press('Space');
  assert.deepEqual(await ticked(1), ['2027-03-02', '2027-03-03', '2027-03-04', '2027-03-05', '2027-03-10', '2027-03-12', '2027-03-19', '2027-03-26']);
  assert.equal(await page.textContent(`${area(0)} .contract-count`), '시간대 1개 · 이달 8회 · 전체 8회 선택');

  // A second visit overlapping the first is refused at once, in the line and in the dialog.
  await page.click(`${area(1)} button:has-text("+ 시간대 추가")`);
  await line(2).locator('select').first().selectOption('가은');
  await typeTime(2, 'start', '10:00');
  await line(2).locator('select').nth(1).selectOption('60');
  await day(2, '2027-03-03').click();
  assert.equal(await dismissBlock(), '두 방문시간 겹침: 2027-03-03의 1번째 방문 09:00~11:00과 2번째 방문 10:00~11:00이 겹칩니다.');
  assert.equal(await errorText(), '불가합니다 — 두 방문시간 겹침: 2027-03-03의 1번째 방문 09:00~11:00과 2번째 방문 10:00~11:00이 겹칩니다.');
  await day(2, '2027-03-03').click();
  assert.equal(await errorText(), '');
  await line(2).locator('button:has-text("삭제")').click();

  // A day before the contract, in the month before.
  await page.click('#contractDialog .contract-month button[data-month="2"]');
  await day(1, '2027-02-26').click();
  await page.click('#contractConfirm');
  assert.equal(await errorText(), '2027-02-26: 등록 계약기간 안에서 날짜를 선택하세요.');
  await day(1, '2027-02-26').click();
  await page.click('#contractDialog .contract-month button[data-month="3"]');

  await page.click('#contractConfirm');
  assert.deepEqual(await answer(), ['이대로 진행하시겠습니까?', '정다운 · 시간대 1개 · 전체 8회']);
  await page.waitForFunction(() => !document.getElementById('contractDialog').open);
  assert.equal(await page.textContent('#memberSetupStatus'), '개인 기준 일정을 임시 설정했습니다. 엑셀 원본은 그대로이며 마지막 저장 후 비교에 사용합니다.');
  assert.match(await page.textContent('#memberSetupList'), /개인 기준 8회 · 최종 저장 전/);
  await page.click('#memberSetupApply');
  const composed = await result;
  const added = composed.members.find((member) => member.personId === 'L2000000001');
  const scopes = added.personalSchedules.map((scope) => [scope.month, scope.worker, scope.workerPhone,
    scope.entries.map((entry) => [entry.start, entry.end, entry.visit, entry.dates])]);
  assert.deepEqual(scopes, [
    ['2027-03', '가은', '010-1111-2222', [['09:00', '11:00', 0, ['2027-03-02', '2027-03-03', '2027-03-04', '2027-03-05', '2027-03-10', '2027-03-12', '2027-03-19', '2027-03-26']]]],
  ]);
  // The setup commits nothing itself.
  const stored = await storedState(page);
  assert.equal(stored === null || !stored.data.members.some((member) => member.personId === 'L2000000001'), true);
});

const scope = (month, worker, entries) => ({ month, workerKey: `name:${worker}`, worker, workerPhone: '', benefit: '방문요양', entries });
const MEMBERS = [
  {
    id: 'id:L1', name: '김영희', personId: 'L1', status: 'active', contractStart: '2027-03-01', contractEnd: '2027-12-31', lastInputDate: '2027-03-01',
    independentSchedules: true,
    personalSchedules: [scope('2027-03', '가은', [{ id: 'mon', start: '09:00', end: '11:00', visit: 0, dates: ['2027-03-08', '2027-03-15', '2027-03-22'] }])],
  },
  {
    id: 'id:L2', name: '박철수', personId: 'L2', status: 'active', contractStart: '2027-03-01', contractEnd: '2027-12-31', lastInputDate: '2027-03-01',
    independentSchedules: true,
    personalSchedules: [scope('2027-03', '가은', [{ id: 'b', start: '13:30', end: '15:00', visit: 0, dates: ['2027-03-15'] }])],
  },
];
const RECORD = { person: '김영희', personId: 'L1', worker: '가은', workerPhone: '', date: '2027-03-15', start: '09:00', end: '11:00', benefit: '방문요양' };

async function storedSingles() {
  const state = await storedState(page);
  return state.data.members.find((member) => member.id === 'id:L1').singleScheduleChanges || [];
}

test('a one-time change: refusals in place with nothing stored, then stored and resolving', async () => {
  assert.equal(await page.evaluate(async (members) => { centerMembers = members; return save(); }, MEMBERS), true);
  await page.evaluate((record) => openContract(record), RECORD);
  await page.waitForSelector('#contractDialog[open]');
  assert.equal(await page.textContent('#contractTitle'), '계약일정 변경');
  assert.equal(await page.isChecked('#contractModes input[value="once"]'), true);
  assert.equal(await page.inputValue('#contractEffective'), '2027-03-15');
  assert.equal(await page.textContent('#contractHelp'), '선택한 1개 날짜만 일괄 변경하고 정상으로 처리합니다. 요양요원과 시간을 수정할 수 있으며 다른 날짜는 유지됩니다.');
  assert.deepEqual(await ticked(1), ['2027-03-15']);
  assert.deepEqual(await line(1).evaluate((row) => [...row.querySelectorAll('.contract-day:not(:disabled)')].map((node) => node.dataset.day)), ['2027-03-15']);
  assert.equal(await page.isDisabled('#contractDialog .contract-tools button[data-weekday="1"]'), true);

  // Overlapping visits: at once while painting, again on confirming.
  await page.click(`${area(1)} button:has-text("+ 시간대 추가")`);
  await line(2).locator('select').first().selectOption('가은');
  await typeTime(2, 'start', '1000');
  await line(2).locator('select').nth(1).selectOption('120');
  await day(2, '2027-03-15').click();
  assert.equal(await dismissBlock(), '두 방문시간 겹침: 2027-03-15의 1번째 방문 09:00~11:00과 2번째 방문 10:00~12:00이 겹칩니다.');
  await page.click('#contractConfirm');
  assert.equal(await dismissBlock(), '두 방문시간 겹침: 2027-03-15의 1번째 방문 09:00~11:00과 2번째 방문 10:00~12:00이 겹칩니다.');
  assert.equal(await errorText(), '불가합니다 — 두 방문시간 겹침: 2027-03-15의 1번째 방문 09:00~11:00과 2번째 방문 10:00~12:00이 겹칩니다.');

  // Three visits a day.
  await typeTime(2, 'start', '13:00');
  await line(2).locator('select').nth(1).selectOption('60');
  await page.click(`${area(0)} button:has-text("+ 시간대 추가")`);
  await typeTime(2, 'start', '07:00');
  await line(2).locator('select').nth(1).selectOption('60');
  await day(2, '2027-03-15').click();
  await page.click('#contractConfirm');
  assert.equal(await errorText(), '불가합니다 — 일일 서비스는 최대 2회까지 입력할 수 있습니다.');
  await line(2).locator('button:has-text("삭제")').click();

  // The care worker serves 박철수 from 13:30.
  await page.click('#contractConfirm');
  assert.equal(await dismissBlock(), '요양선생님 동시간 근무: 2027-03-15 가은 요원이 박철수 수급자의 13:30~15:00 일정과 겹칩니다.');
  assert.equal(await errorText(), '불가합니다 — 요양선생님 동시간 근무: 2027-03-15 가은 요원이 박철수 수급자의 13:30~15:00 일정과 겹칩니다.');

  // Times ending the next day are refused where they are typed or chosen.
  await typeTime(2, 'start', '23:00');
  assert.equal(await errorText(), '종료 시간이 다음 날이 됩니다. 시작 시간이나 제공시간을 조정하세요.');
  assert.equal(await line(2).locator('input[data-field="start"]').inputValue(), '13:00');
  await typeTime(2, 'start', '22:30');
  assert.equal(await line(2).locator('input[data-field="end"]').inputValue(), '23:30');
  await line(2).locator('select').nth(1).selectOption('120');
  assert.equal(await errorText(), '종료 시간이 다음 날이 됩니다. 시작 시간이나 제공시간을 조정하세요.');
  assert.equal(await line(2).locator('input[data-field="end"]').inputValue(), '23:30');

  // An effective date outside the contract.
  await page.fill('#contractEffective', '2028-01-10');
  assert.equal(await errorText(), '계약기간 안의 적용일을 확인해 주세요.');
  assert.equal(await page.inputValue('#contractEffective'), '2027-03-15');
  assert.deepEqual(await storedSingles(), []);

  await typeTime(2, 'start', '15:00');
  await line(2).locator('select').nth(1).selectOption('60');
  await page.click('#contractConfirm');
  assert.deepEqual(await answer(), ['이대로 진행하시겠습니까?', '김영희 · 1회 변경 · 2027-03-15 · 시간대 2개 · 전체 2회']);
  await page.waitForFunction(() => !document.getElementById('contractDialog').open && !centerSaving);
  assert.equal(await page.textContent('#message'), '계약일정 변경을 저장했습니다. 이전 시간표와 엑셀·RFID 원본은 유지됩니다.');
  const singles = await storedSingles();
  assert.deepEqual(singles.map((change) => [change.date, change.wholeMember, change.entries.map((entry) => [entry.start, entry.end, entry.visit])]), [
    ['2027-03-15', true, [['09:00', '11:00', 0], ['15:00', '16:00', 1]]],
  ]);
  const visits = await page.evaluate(async () => {
    const state = await CareStorage.load();
    const stored = state.members.find((member) => member.id === 'id:L1');
    const days = {};
    for (const item of CareMembers.monthScopes(stored, '2027-03')) {
      for (const entry of item.entries) for (const date of entry.dates) (days[date] = days[date] || []).push(`${entry.start}-${entry.end}`);
    }
    return Object.fromEntries(Object.entries(days).sort().map(([date, times]) => [date, times.sort()]));
  });
  // The base's Mondays go on through its derived weekly contract; only the 15th changed.
  assert.deepEqual(visits, {
    '2027-03-01': ['09:00-11:00'], '2027-03-08': ['09:00-11:00'], '2027-03-15': ['09:00-11:00', '15:00-16:00'],
    '2027-03-22': ['09:00-11:00'], '2027-03-29': ['09:00-11:00'],
  });
});

test('cancelling asks first; Escape asks the same', async () => {
  await page.evaluate((record) => openContract({ ...record, date: '2027-03-22' }), RECORD);
  await page.waitForSelector('#contractDialog[open]');
  await page.keyboard.press('Escape');
  assert.deepEqual(await answer(false), ['취소하시겠습니까?', '입력 중인 변경 내용을 저장하지 않고 닫습니다.']);
  assert.equal(await page.evaluate(() => document.getElementById('contractDialog').open), true);
  await page.click('#contractCancel');
  await answer(true);
  await page.waitForFunction(() => !document.getElementById('contractDialog').open);
  assert.equal((await storedSingles()).length, 1);
});
