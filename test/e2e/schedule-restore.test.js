'use strict';
// The schedule restoration of the contract editor: a recipient whose timetable changed on
// 12 April gets the old timetable back for two weeks through "시간표 복원", and the stored
// member resolves the old visits inside the range and the new ones after it. A recipient
// without any change is told so in the editor; a failed commit changes nothing.
// April 2027 starts on a Thursday: Mondays 5, 12, 19, 26; Tuesdays 6, 13, 20, 27.
const test = require('node:test');
const assert = require('node:assert/strict');
const { storedState, sessionAt } = require('./harness');

// The name is shown in the preview: it must stay text.
const NAME = '<img src=x onerror="window.pwned=1">한봄날';
const scope = (worker, start, end, dates) => ({
  month: '2027-03', workerKey: `name:${worker}`, worker, workerPhone: '010-1111-2222', benefit: '방문요양',
  entries: [{ id: `${worker}-${start}`, start, end, visit: 0, dates }],
});
const MONDAYS = ['2027-03-01', '2027-03-08', '2027-03-15', '2027-03-22', '2027-03-29'];
const CHANGED = {
  id: 'id:L3000000001', name: NAME, personId: 'L3000000001', status: 'active', contractStart: '2027-03-01', contractEnd: '2027-12-31',
  lastInputDate: '2027-03-01', assignedWorker: '가은',
  personalSchedules: [scope('가은', '09:00', '11:00', MONDAYS)],
  // From 12 April: Tuesdays 13–15 instead of Mondays 09–11.
  scheduleChanges: [{
    id: 'change-0412', workerKey: 'name:가은', worker: '가은', workerPhone: '010-1111-2222', benefit: '방문요양', createdAt: '2027-03-10T01:00:00.000Z',
    effectiveFrom: '2027-04-12', rules: [{ id: 'tue', start: '13:00', end: '15:00', visit: 0, weekdays: [2] }],
  }],
};
const PLAIN = {
  id: 'id:L3000000002', name: '김하나', personId: 'L3000000002', status: 'active', contractStart: '2027-03-01', contractEnd: '2027-12-31',
  lastInputDate: '2027-03-01', assignedWorker: '나래', personalSchedules: [scope('나래', '14:00', '16:00', MONDAYS)],
};
const visitOf = (member, date, start, end, worker) => ({
  person: member.name, personId: member.personId, worker, workerPhone: '010-1111-2222', date, start, end, benefit: '방문요양',
});

let session;
let page;
test.before(async () => {
  ({ session, page } = await sessionAt('2027-03-15T10:00:00+09:00'));
  assert.equal(await page.evaluate((members) => persistCenter(members), [CHANGED, PLAIN]), true);
});
test.after(async () => { await session.close(); });

const isOpen = (id) => page.evaluate((name) => document.getElementById(name).open, id);
const storedMember = async (id) => (await storedState(page)).data.members.find((member) => member.id === id);

/** The visits of a month of a member as resolved by the page: date → ["HH:MM-HH:MM worker"]. */
function visitsOf(member, month) {
  return page.evaluate(({ member: one, month: wanted }) => {
    const days = {};
    for (const item of CareMembers.monthScopes(one, wanted)) {
      for (const entry of item.entries) {
        for (const date of entry.dates) (days[date] = days[date] || []).push(`${entry.start}-${entry.end} ${item.worker}`);
      }
    }
    return Object.fromEntries(Object.entries(days).sort().map(([date, times]) => [date, times.sort()]));
  }, { member, month });
}

async function openEditor(record) {
  await page.evaluate((visit) => openContract(visit), record);
  await page.waitForSelector('#contractDialog[open]');
}

async function setDate(id, value) {
  await page.fill(`#${id}`, value);
  await page.dispatchEvent(`#${id}`, 'change');
}

test('a recipient without any timetable change is told so in the editor', async () => {
  await openEditor(visitOf(PLAIN, '2027-04-05', '14:00', '16:00', '나래'));
  assert.equal(await page.isVisible('#contractRestore'), true);
  await page.click('#contractRestore');
  assert.equal(await page.textContent('#contractError'), '복원할 시간표 변경 이력이 없습니다.');
  assert.equal(await isOpen('scheduleRestoreDialog'), false);
  await page.evaluate(() => closeContractEditor());
});

test('a failed commit keeps the timetable and the live copy as they were', async () => {
  await openEditor(visitOf(CHANGED, '2027-04-13', '13:00', '15:00', '가은'));
  await page.click('#contractRestore');
  await page.waitForSelector('#scheduleRestoreDialog[open]');
  assert.deepEqual(await page.$$eval('#scheduleRestoreDialog input[type="date"]', (inputs) => inputs.map((input) => [input.value, input.min, input.max])),
    [['2027-04-13', '2027-03-01', '2027-12-31'], ['2027-04-13', '2027-03-01', '2027-12-31']]);
  assert.equal(await page.textContent('#scheduleRestorePreview'), `${NAME} · 2027-04-13 ~ 2027-04-13 · 이전 기준: 선택 기간에 이전 일정 없음(서비스 없는 날)`);

  // Before the change there is nothing to undo; the dialog says so and offers no preview.
  await setDate('scheduleRestoreStart', '2027-04-05');
  assert.equal(await page.textContent('#scheduleRestoreError'), '복원 시작일에 적용된 시간표 변경 이력이 없습니다. 시작일을 확인하세요.');
  assert.equal(await page.textContent('#scheduleRestorePreview'), '');
  await setDate('scheduleRestoreStart', '2027-04-12');
  assert.equal(await page.textContent('#scheduleRestoreError'), '');
  assert.equal(await page.textContent('#scheduleRestorePreview'), `${NAME} · 2027-04-12 ~ 2027-04-13 · 이전 기준: 가은 09:00 ~ 11:00`);

  const before = await storedState(page);
  const live = await page.evaluate(() => JSON.stringify(centerMembers));
  await page.evaluate(() => {
    const commit = CareStorage.commit;
    CareStorage.commit = () => {
      CareStorage.commit = commit;
      return Promise.reject(new Error('저장 공간이 부족합니다.'));
    };
  });
  await page.click('#scheduleRestoreConfirm');
  await page.waitForSelector('#memberConfirmDialog[open]');
  await page.click('#memberConfirmYes');
  await page.waitForFunction(() => document.getElementById('scheduleRestoreError').textContent !== '');
  assert.equal(await page.textContent('#scheduleRestoreError'), '저장하지 못했습니다. 기존 시간표는 유지됩니다.');
  assert.equal(await page.evaluate(() => JSON.stringify(centerMembers)), live);
  assert.deepEqual(await storedState(page), before);
  assert.deepEqual([await isOpen('scheduleRestoreDialog'), await isOpen('contractDialog')], [true, true]);
  await page.click('#scheduleRestoreCancel');
  await page.evaluate(() => closeContractEditor());
});

test('a restored range resolves the old timetable, and the new one after it', async () => {
  await openEditor(visitOf(CHANGED, '2027-04-13', '13:00', '15:00', '가은'));
  await page.click('#contractRestore');
  await page.waitForSelector('#scheduleRestoreDialog[open]');
  await setDate('scheduleRestoreStart', '2027-04-12');
  await setDate('scheduleRestoreEnd', '2027-04-25');
  const preview = `${NAME} · 2027-04-12 ~ 2027-04-25 · 이전 기준: 가은 09:00 ~ 11:00`;
  assert.equal(await page.textContent('#scheduleRestorePreview'), preview);
  assert.equal(await page.$$eval('#scheduleRestoreDialog img', (images) => images.length), 0);

  // Saying no stores nothing and keeps the dialog.
  const revision = (await storedState(page)).revision;
  await page.click('#scheduleRestoreConfirm');
  await page.waitForSelector('#memberConfirmDialog[open]');
  assert.deepEqual([await page.textContent('#memberConfirmTitle'), await page.textContent('#memberConfirmText')], ['지정 기간의 시간표를 복원할까요?', preview]);
  await page.click('#memberConfirmNo');
  await page.waitForFunction(() => !document.getElementById('memberConfirmDialog').open);
  assert.equal((await storedState(page)).revision, revision);
  assert.equal(await isOpen('scheduleRestoreDialog'), true);

  await page.click('#scheduleRestoreConfirm');
  await page.waitForSelector('#memberConfirmDialog[open]');
  await page.click('#memberConfirmYes');
  await page.waitForFunction(() => !document.getElementById('scheduleRestoreDialog').open);
  assert.equal(await isOpen('contractDialog'), false);
  assert.equal(await page.textContent('#message'), '저장완료 · 지정 기간의 이전 시간표·요양요원을 복원했습니다.');
  assert.equal(await page.evaluate(() => selected), '2027-04-12');

  const stored = await storedMember(CHANGED.id);
  assert.equal(stored.lastInputDate, '2027-03-15');
  assert.deepEqual(stored.scheduleChanges.map((change) => change.id), ['change-0412'], 'the change itself is kept');
  const [restoration] = stored.scheduleRestorations;
  assert.deepEqual([restoration.start, restoration.end, restoration.changeId], ['2027-04-12', '2027-04-25', 'change-0412']);
  const old = '09:00-11:00 가은';
  const next = '13:00-15:00 가은';
  assert.deepEqual(await visitsOf(stored, '2027-04'), {
    '2027-04-05': [old], '2027-04-12': [old], '2027-04-19': [old], '2027-04-27': [next],
  });
  assert.deepEqual(await visitsOf(stored, '2027-05'), Object.fromEntries(['04', '11', '18', '25'].map((day) => [`2027-05-${day}`, [next]])));
  assert.equal(await page.evaluate(() => window.pwned), undefined);
  assert.deepEqual(page.problems, []);
});
