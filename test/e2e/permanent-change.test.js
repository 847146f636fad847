'use strict';
// A permanent timetable change the way the office makes it: the contract editor opened on a
// visit, switched to "시간표 영구변경", the new weekly days painted from an effective date,
// the statement checked in its preview and printed, and the change stored with the statement
// so that the months from that date resolve to the new timetable and the months before keep
// the old one.
// April 2027 starts on a Thursday: Mondays 5, 12, 19, 26; Tuesdays 6, 13, 20, 27; Thursdays 1,
// 8, 15, 22, 29.
const test = require('node:test');
const assert = require('node:assert/strict');
const { storedState, sessionAt, dragBetween } = require('./harness');

const MEMBER = {
  id: 'id:L3000000001', name: '한봄날', personId: 'L3000000001', status: 'active', contractStart: '2027-03-01', contractEnd: '2027-12-31',
  lastInputDate: '2027-03-01', birthDate: '1938-02-03', careGrade: '3등급', address: '서울 마포구 1', managerName: '이담당',
  recognitionStart: '2026-09-01', recognitionEnd: '2028-08-31', assignedWorker: '가은',
};
const OLD_RULE = { id: 'old', worker: '가은', workerPhone: '010-1111-2222', start: '09:00', end: '11:00', visit: 0, weekdays: [1, 3], benefit: '방문요양' };
const RECORD = { person: '한봄날', personId: 'L3000000001', worker: '가은', workerPhone: '010-1111-2222', date: '2027-04-05', start: '09:00', end: '11:00', benefit: '방문요양' };

let session;
let page;
test.before(async () => {
  ({ session, page } = await sessionAt('2027-03-15T10:00:00+09:00'));
  const seeded = await page.evaluate(({ member, rule }) => {
    centerProfile = { ...centerProfile, name: '햇살센터' };
    return persistCenter([CareWeeklyContract.save(member, [rule], '2027-03-01T09:00:00.000+09:00')]);
  }, { member: MEMBER, rule: OLD_RULE });
  assert.equal(seeded, true);
});
test.after(async () => { await session.close(); });

const line = (number) => page.locator('#contractDialog .contract-grid tbody tr').nth(number - 1);
const day = (number, date) => line(number).locator(`.contract-day[data-day="${date}"]`);
const ticked = (number) => line(number).evaluate((row) => [...row.querySelectorAll('.contract-day[aria-pressed="true"]')].map((node) => node.dataset.day));
const field = (name) => page.inputValue(`#termsChangeForm [name="${name}"]`);
const previewText = () => page.evaluate(() => document.getElementById('permanentChangePreview').contentDocument.body.innerText);

async function typeTime(number, name, value) {
  const input = line(number).locator(`input[data-field="${name}"]`);
  await input.fill(value);
  await input.dispatchEvent('change');
}

/** Drags with the primary button from one day cell of a row to another. */
const drag = (number, from, to) => dragBetween(page, day(number, from), day(number, to));

/** The visits of a month of a member as resolved by the page: date → ["HH:MM-HH:MM worker"]. */
function visitsOf(member, month) {
  return page.evaluate(({ member: one, month: wanted }) => {
    const days = {};
    for (const scope of CareMembers.monthScopes(one, wanted)) {
      for (const entry of scope.entries) {
        for (const date of entry.dates) (days[date] = days[date] || []).push(`${entry.start}-${entry.end} ${entry.worker || scope.worker}`);
      }
    }
    return Object.fromEntries(Object.entries(days).sort().map(([date, times]) => [date, times.sort()]));
  }, { member, month });
}

test('a timetable painted in the contract editor is printed with its statement and resolves from its date', async () => {
  await page.evaluate((record) => openContract(record), RECORD);
  await page.waitForSelector('#contractDialog[open]');
  assert.equal(await page.textContent('#contractTitle'), '계약일정 변경');
  await page.check('#contractModes input[value="timetable"]');
  assert.equal(await page.textContent('#contractHelp'),
    '적용일부터 매주 반복되는 시간표와 수급자 정보의 기본 계약시간을 함께 변경합니다. 서류 확인창에서 [인쇄]를 눌러야 확정되며, [취소]하면 변경하지 않습니다.');
  assert.equal(await page.locator('#contractDialog .contract-grid tbody tr').count(), 0);
  assert.equal(await page.isDisabled('#contractDialog .contract-tools button[data-weekday="2"]'), false);

  // An effective date outside the contract is refused; one inside it holds.
  await page.fill('#contractEffective', '2028-01-03');
  assert.equal(await page.textContent('#contractError'), '계약기간 안의 적용일을 확인해 주세요.');
  assert.equal(await page.inputValue('#contractEffective'), '2027-04-05');
  await page.fill('#contractEffective', '2027-04-12');
  assert.equal(await page.textContent('#contractError'), '');

  await page.click('#contractDialog .contract-area[data-visit="0"] button:has-text("+ 시간대 추가")');
  assert.equal(await line(1).locator('select').first().inputValue(), '가은');
  await typeTime(1, 'start', '1000');
  await line(1).locator('select').nth(1).selectOption('120');
  assert.equal(await line(1).locator('input[data-field="end"]').inputValue(), '12:00');
  // Days before the effective date stay closed; Tuesdays come from the button, Thursdays are
  // painted (a drag over Thursday to Saturday, then Friday and Saturday cleared by a second).
  assert.deepEqual([await day(1, '2027-04-08').isDisabled(), await day(1, '2027-04-11').isDisabled(), await day(1, '2027-04-12').isDisabled()], [true, true, false]);
  await page.click('#contractDialog .contract-tools button[data-weekday="2"]');
  await drag(1, '2027-04-15', '2027-04-17');
  await drag(1, '2027-04-16', '2027-04-17');
  await day(1, '2027-04-22').click();
  await day(1, '2027-04-29').click();
  assert.deepEqual(await ticked(1), ['2027-04-13', '2027-04-15', '2027-04-20', '2027-04-22', '2027-04-27', '2027-04-29']);
  assert.equal(await page.textContent('#contractDialog .contract-area[data-visit="0"] .contract-count'), '시간대 1개 · 이달 6회 · 전체 6회 선택');

  await page.click('#contractConfirm');
  await page.waitForSelector('#permanentChangeDialog[open]');
  assert.equal(await page.textContent('#permanentChangeSummary'), '한봄날 · 2027-04-12부터 매주 반복 · 아직 저장되지 않았습니다.');
  assert.deepEqual([await field('beforeTime'), await field('beforeDays'), await field('afterTime'), await field('afterDays')],
    ['09:00 ~ 11:00 (120분)', '월·수', '10:00 ~ 12:00 (120분)', '화·목']);
  assert.deepEqual([await field('name'), await field('validity'), await field('documentDate'), await field('signer'), await field('institution')],
    ['한봄날', '2026-09-01 ~ 2028-08-31', '2027-04-12', '한봄날', '햇살센터']);
  const shown = await previewText();
  for (const expected of ['09:00 ~ 11:00 (120분)', '10:00 ~ 12:00 (120분)', '■월 □화 ■수 □목 □금 □토 □일', '□월 ■화 □수 ■목 □금 □토 □일', '2027년 4월 12일']) {
    assert.ok(shown.includes(expected), expected);
  }

  // Cancelling goes back to the editor with the painted rows, storing nothing.
  const revision = (await storedState(page)).revision;
  await page.click('#permanentChangeCancel');
  await page.waitForFunction(() => !document.getElementById('permanentChangeDialog').open);
  assert.equal(await page.textContent('#contractError'), '영구변경을 취소했습니다. RFID·수급자 정보는 변경하지 않았습니다.');
  assert.equal(await page.evaluate(() => document.getElementById('contractDialog').open), true);
  assert.deepEqual(await ticked(1), ['2027-04-13', '2027-04-15', '2027-04-20', '2027-04-22', '2027-04-27', '2027-04-29']);
  assert.equal((await storedState(page)).revision, revision);

  await page.click('#contractConfirm');
  await page.waitForSelector('#permanentChangeDialog[open]');
  await page.fill('#termsChangeForm [name="reason"]', '병원 진료 시간 변경');
  await page.waitForFunction(() => document.getElementById('permanentChangePreview').contentDocument.body.innerText.includes('병원 진료 시간 변경'));
  await page.evaluate(() => {
    const frame = TermsChangePrint.frame();
    window.printed = [];
    frame.contentWindow.print = () => { window.printed.push(frame.contentDocument.body.innerText); };
  });
  await page.click('#permanentChangePrint');
  await page.waitForFunction(() => window.printed.length === 1);
  const printed = await page.evaluate(() => window.printed[0]);
  for (const expected of ['표준약관 변경사유서', '병원 진료 시간 변경', '10:00 ~ 12:00 (120분)', '□월 ■화 □수 ■목 □금 □토 □일', '햇살센터장 : 이 담 당  (인/서명)']) {
    assert.ok(printed.includes(expected), expected);
  }
  assert.equal(await page.evaluate(() => document.getElementById('permanentChangeDialog').open || document.getElementById('contractDialog').open), false);
  assert.equal(await page.textContent('#message'),
    '영구변경 저장완료 · RFID와 수급자 정보에 적용하고 서류를 보관했습니다. 인쇄 설정은 A4·배율 100%·머리글/바닥글 해제입니다.');

  const state = (await storedState(page)).data;
  const stored = state.members.find((one) => one.id === MEMBER.id);
  const [change] = stored.permanentScheduleChanges;
  assert.deepEqual([change.effectiveFrom, change.type], ['2027-04-12', 'time']);
  assert.deepEqual(change.rules.map((rule) => [rule.worker, rule.start, rule.end, rule.visit, rule.weekdays]), [['가은', '10:00', '12:00', 0, [2, 4]]]);
  assert.deepEqual(change.beforeRules.map((rule) => [rule.start, rule.end, rule.weekdays]), [['09:00', '11:00', [1, 3]]]);
  assert.deepEqual([stored.weeklyContract.effectiveFrom, stored.weeklyContract.rules.map((rule) => rule.weekdays)], ['2027-04-12', [[2, 4]]]);
  assert.deepEqual(stored.weeklyContractHistory.map((entry) => entry.rules.map((rule) => [rule.start, rule.weekdays])), [[['09:00', [1, 3]]]]);
  const entries = state.officeTasks.relatedDocuments;
  assert.equal(entries.length, 1);
  const [entry] = entries;
  assert.deepEqual([entry.id, entry.kind, entry.memberId, entry.transactionId, entry.effectiveFrom],
    [change.documentId, 'standard-terms-change', MEMBER.id, change.id, '2027-04-12']);
  assert.deepEqual([entry.fields.reason, entry.fields.beforeDays, entry.fields.afterDays, entry.fields.afterTime],
    ['병원 진료 시간 변경', '월·수', '화·목', '10:00 ~ 12:00 (120분)']);

  // From the stored member: March keeps Mondays and Wednesdays at 09:00, April changes on the
  // 12th, May has only the new Tuesdays and Thursdays at 10:00.
  const old = '09:00-11:00 가은';
  const next = '10:00-12:00 가은';
  assert.deepEqual(await visitsOf(stored, '2027-03'), Object.fromEntries(
    ['01', '03', '08', '10', '15', '17', '22', '24', '29', '31'].map((number) => [`2027-03-${number}`, [old]])));
  assert.deepEqual(await visitsOf(stored, '2027-04'), {
    '2027-04-05': [old], '2027-04-07': [old],
    '2027-04-13': [next], '2027-04-15': [next], '2027-04-20': [next], '2027-04-22': [next], '2027-04-27': [next], '2027-04-29': [next],
  });
  assert.deepEqual(await visitsOf(stored, '2027-05'), Object.fromEntries(
    ['04', '06', '11', '13', '18', '20', '25', '27'].map((number) => [`2027-05-${number}`, [next]])));
  assert.deepEqual(page.problems, []);
});
