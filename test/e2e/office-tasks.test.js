'use strict';
// Office tasks come back each new day, week or month, in Seoul time whatever the
// computer's zone; the self-diagnosis stands on top during the first week of a month.
const test = require('node:test');
const assert = require('node:assert/strict');
const { startSession, openApp, storedState, addOfficeTask, noticeTexts } = require('./harness');

const SELF = /자가진단을 확인해야 합니다\.$/;
// With no recipient registered the month's eligibility update stands before the tasks.
const UPDATE = (month) => `${month} 수급자 자격을 최신화해야 합니다.`;
const HOUR = 60 * 60 * 1000;
let session;
let page;
test.before(async () => {
  // New York: on the 8th at 10:00 in Seoul it is still the 7th there.
  session = await startSession({ timezoneId: 'America/New_York' });
  page = await session.newPage();
  await page.clock.install({ time: new Date('2026-12-08T10:00:00+09:00') });
  assert.equal(await openApp(page), 'ready');
});
test.after(async () => { await session.close(); });

/** Moves the page clock on and lets the minute timer redraw the notices. */
async function advance(ms) {
  await page.clock.fastForward(ms);
  await page.clock.runFor(60 * 1000);
}

async function complete(text) {
  const item = page.locator('#officeNoticeList .notice-item', { hasText: text });
  await item.locator('button', { hasText: '완료' }).click();
  await page.waitForFunction((wanted) => ![...document.querySelectorAll('#officeNoticeList .notice-text')]
    .some((node) => node.textContent.startsWith(wanted)), text);
}

test('daily, weekly and monthly tasks come back with their next period', async () => {
  assert.equal(await page.textContent('#officeNoticeDate'), '2026-12-08 · 미완료 업무');
  assert.equal((await noticeTexts(page)).some((text) => SELF.test(text)), false);   // the 8th: no self-diagnosis
  for (const [title, frequency] of [['서류 점검', 'daily'], ['주간 회의록', 'weekly'], ['청구 자료', 'monthly']]) {
    assert.equal(await addOfficeTask(page, { title, frequency }), '저장완료');
  }
  await page.keyboard.press('Escape');
  assert.deepEqual(await noticeTexts(page), [UPDATE('2026-12'), '서류 점검을 해야 합니다.', '주간 회의록을 해야 합니다.', '청구 자료를 해야 합니다.']);
  assert.deepEqual(await page.$$eval('#officeNoticeList .notice-detail', (nodes) => nodes.map((node) => node.textContent)),
    ['본인부담률 업데이트', '매일 · 2026-12-08', '매주 · 2026-12-07', '매월 · 2026-12']);
  for (const title of ['서류 점검', '주간 회의록', '청구 자료']) await complete(title);
  assert.deepEqual(await noticeTexts(page), [UPDATE('2026-12')]);

  const stored = await storedState(page);
  const ids = Object.fromEntries(stored.data.officeTasks.tasks.map((task) => [task.title, task.id]));
  assert.deepEqual(Object.keys(stored.data.officeTasks.completions).sort(),
    [`${ids['서류 점검']}|2026-12-08`, `${ids['주간 회의록']}|2026-12-07`, `${ids['청구 자료']}|2026-12`].sort());

  await advance(24 * HOUR);   // Wednesday the 9th
  assert.deepEqual(await noticeTexts(page), [UPDATE('2026-12'), '서류 점검을 해야 합니다.']);
  await complete('서류 점검');
  await advance(5 * 24 * HOUR);   // Monday the 14th: a new week
  assert.deepEqual(await noticeTexts(page), [UPDATE('2026-12'), '서류 점검을 해야 합니다.', '주간 회의록을 해야 합니다.']);
});

test('the self-diagnosis is back on the 1st of the next month, on top, until confirmed', async () => {
  // 2027-01-01 00:30 in Seoul is still New Year's Eve in New York.
  await page.clock.setSystemTime(new Date('2027-01-01T00:30:00+09:00'));
  await page.clock.runFor(60 * 1000);
  const texts = await noticeTexts(page);
  assert.equal(texts[0], '2027년 1월 자가진단을 확인해야 합니다.');
  assert.deepEqual(texts.slice(1), [UPDATE('2027-01'), '서류 점검을 해야 합니다.', '주간 회의록을 해야 합니다.', '청구 자료를 해야 합니다.']);
  assert.equal(await page.isVisible('#officeNoticeList .is-required .notice-badge'), true);

  await page.click('#officeNoticeList button:has-text("자가진단 확인")');
  await page.waitForFunction(() => !document.querySelector('#officeNoticeList .is-required'));
  const stored = await storedState(page);
  assert.ok(stored.data.officeTasks.completions['system:self-diagnosis|2027-01']);
});

test('a failed confirmation keeps the notice and its button usable', async () => {
  await page.clock.setSystemTime(new Date('2027-02-02T09:00:00+09:00'));
  await page.clock.runFor(60 * 1000);
  // Another window commits first, so this window's save is refused.
  const other = await session.newPage();
  await openApp(other);
  assert.equal(await addOfficeTask(other, { title: '다른 창' }), '저장완료');
  await other.close();

  const stored = await storedState(page);
  const tasksBefore = await page.evaluate(() => JSON.stringify(officeTasks));
  const button = page.locator('#officeNoticeList button:has-text("자가진단 확인")');
  await button.click();
  await page.waitForFunction(() => document.getElementById('officeNoticeStatus').textContent !== '');
  assert.equal(await page.textContent('#officeNoticeStatus'),
    '자가진단 확인을 저장하지 못했습니다. 다시 눌러 주세요. 다른 창에서 자료가 변경됐습니다. 새로고침한 뒤 다시 시도해 주세요.');
  assert.equal(await button.isEnabled(), true);
  assert.equal(await page.evaluate(() => Boolean(officeTasks.completions['system:self-diagnosis|2027-02'])), false);
  assert.equal(await page.evaluate(() => JSON.stringify(officeTasks)), tasksBefore);
  assert.deepEqual(await storedState(page), stored);
  assert.equal((await noticeTexts(page))[0], '2027년 2월 자가진단을 확인해야 합니다.');
});

test('task titles and member names reach the notices as text', async () => {
  await openApp(page);
  const title = '<b id="inject">굵게</b>';
  assert.equal(await addOfficeTask(page, { title }), '저장완료');
  await page.keyboard.press('Escape');
  assert.ok((await noticeTexts(page)).includes(`${title}을 해야 합니다.`));
  assert.equal(await page.locator('#inject').count(), 0);
});

test('the save toast hides five seconds after the last save', async () => {
  assert.equal(await addOfficeTask(page, { title: '첫 저장' }), '저장완료');
  await page.clock.runFor(4000);
  assert.equal(await addOfficeTask(page, { title: '둘째 저장' }), '저장완료');
  await page.clock.runFor(4000);
  assert.equal(await page.isVisible('#saveToast'), true);   // counted from the second save
  await page.clock.runFor(1100);
  assert.equal(await page.isVisible('#saveToast'), false);
  await page.keyboard.press('Escape');
});

test('the settings dialog changes, marks and deletes a task; a destination makes the notice a link', async () => {
  await page.click('#officeTaskSettings');
  const row = page.locator('#officeTaskList .task-row', { hasText: '첫 저장' });
  await row.locator('select[aria-label="공지 클릭 시 이동"]').selectOption('members');
  await page.evaluate(() => { document.getElementById('officeTaskStatus').textContent = ''; });
  await row.locator('button', { hasText: '이동 설정 저장' }).click();
  // The status is written once the save has answered, after the live copy changed.
  await page.waitForFunction(() => document.getElementById('officeTaskStatus').textContent !== '');
  assert.equal(await page.textContent('#officeTaskStatus'), '저장완료');
  assert.ok(await page.evaluate(() => officeTasks.tasks.some((task) => task.title === '첫 저장' && task.destination === 'members')));

  await row.locator('button', { hasText: '완료 표시' }).click();
  await row.locator('button', { hasText: '완료 취소' }).waitFor();
  assert.equal((await noticeTexts(page)).includes('첫 저장을 해야 합니다.'), false);
  await row.locator('button', { hasText: '완료 취소' }).click();
  await row.locator('button', { hasText: '완료 표시' }).waitFor();

  page.once('dialog', (dialog) => dialog.accept());
  await page.locator('#officeTaskList .task-row', { hasText: '둘째 저장' }).locator('button', { hasText: '삭제' }).click();
  await page.waitForFunction(() => !officeTasks.tasks.some((task) => task.title === '둘째 저장'));
  await page.keyboard.press('Escape');

  await page.click('#officeNoticeList a.notice-text:has-text("첫 저장을 해야 합니다.")');
  assert.equal(await page.evaluate(() => [...document.querySelectorAll('#appMain > .screen')].find((s) => !s.hidden).id), 'masterModule');
});
