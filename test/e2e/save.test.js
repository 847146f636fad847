'use strict';
// Saving through the page: the toast, a second window's refused save, recipient registration.
const test = require('node:test');
const assert = require('node:assert/strict');
const { startSession, openApp, storedState, addOfficeTask, noticeTexts } = require('./harness');

const STALE = '다른 창에서 자료가 변경됐습니다. 새로고침한 뒤 다시 시도해 주세요.';
let session;
test.before(async () => { session = await startSession(); });

// Mid-month, so that the self-diagnosis of a month's first week stands in no list.
async function newPage() {
  const page = await session.newPage();
  await page.clock.install({ time: new Date('2026-12-15T10:00:00+09:00') });
  return page;
}
test.after(async () => { await session.close(); });

test('an office task is saved: "저장완료" in the dialog and the toast, the notice listed', async () => {
  const page = await newPage();
  await openApp(page);
  assert.equal(await storedState(page), null);
  assert.equal(await addOfficeTask(page, { title: '서류 점검', frequency: 'weekly' }), '저장완료');
  assert.equal(await page.isVisible('#saveToast'), true);
  assert.equal(await page.textContent('#saveToast'), '저장완료');
  const stored = await storedState(page);
  assert.equal(stored.revision, 1);
  assert.deepEqual(stored.data.officeTasks.tasks.map(({ title, frequency, memberId, destination }) => ({ title, frequency, memberId, destination })),
    [{ title: '서류 점검', frequency: 'weekly', memberId: '', destination: '' }]);
  assert.match(stored.data.officeTasks.tasks[0].id, /^[0-9a-f-]{36}$/);
  await page.keyboard.press('Escape');
  assert.deepEqual(await noticeTexts(page), ['2026-12 수급자 자격을 최신화해야 합니다.', '서류 점검을 해야 합니다.']);
  await page.close();
});

test('a second window cannot overwrite the first; its live copy is put back', async () => {
  const first = await newPage();
  const second = await newPage();
  await openApp(first);
  await openApp(second);
  assert.equal(await addOfficeTask(first, { title: '첫 창 업무' }), '저장완료');
  const afterFirst = await storedState(first);

  const status = await addOfficeTask(second, { title: '둘째 창 업무' });
  assert.equal(status, `저장하지 못했습니다. 기존 할 일은 유지됩니다. ${STALE}`);
  assert.equal(await second.textContent('#saveToast .save-toast-reason'), STALE);
  assert.match(await second.textContent('#saveToast'), /^저장 실패 · 화면의 안내를 확인해 주세요\./);
  assert.equal(await second.textContent('#message'), STALE);
  const live = await second.evaluate(() => officeTasks.tasks.map((task) => task.title));
  assert.deepEqual(live, ['서류 점검']);
  assert.equal(await second.locator('#officeTaskList', { hasText: '둘째 창 업무' }).count(), 0);
  assert.deepEqual(await storedState(second), afterFirst);

  // It keeps failing until the window is reloaded; after that the first window's work shows.
  assert.match(await addOfficeTask(second, { title: '다시 시도' }), /^저장하지 못했습니다/);
  await openApp(second);
  assert.deepEqual(await noticeTexts(second), ['2026-12 수급자 자격을 최신화해야 합니다.', '서류 점검을 해야 합니다.', '첫 창 업무를 해야 합니다.']);
  await first.close();
  await second.close();
});

test('"+ 수급자 등록" asks for name and number and refuses a number in use', async () => {
  const page = await newPage();
  await openApp(page);
  await page.click('#assistTile02');
  await page.click('#recipientHomeCard01');
  const answers = [];
  const seen = [];
  page.on('dialog', async (dialog) => {
    seen.push([dialog.type(), dialog.message()]);
    if (dialog.type() === 'prompt') await dialog.accept(answers.shift());
    else await dialog.accept();
  });
  const register = async (...values) => {
    answers.push(...values);
    seen.length = 0;
    await page.click('#memberAdd');
    await page.waitForFunction(() => !centerSaving);
  };

  await register('김영희', 'L1234');
  assert.deepEqual(seen, [['prompt', '수급자 이름을 입력하세요.'], ['prompt', '인정번호를 입력하세요. (동명이인 구분에 사용)']]);
  await page.waitForSelector('#membersView tr:has-text("김영희")');
  // The new recipient's edit dialog opens for the rest of its data.
  assert.equal(await page.textContent('#memberEditTitle'), '김영희 회원 정보');
  await page.click('#memberEditClose');
  const stored = await storedState(page);
  const member = stored.data.members.find((item) => item.name === '김영희');
  assert.equal(member.id, 'id:L1234');
  assert.equal(member.personId, 'L1234');

  await register('김영희2', 'L1234');
  assert.deepEqual(seen.at(-1), ['alert', '이미 등록된 인정번호입니다. 기존 회원을 수정해 주세요.']);
  await register('');      // an empty name ends without a word
  assert.deepEqual(seen, [['prompt', '수급자 이름을 입력하세요.']]);
  assert.deepEqual((await storedState(page)).revision, stored.revision);

  // Names reach the page as text, never as markup.
  await register('<img src=x onerror="window.__owned=1">', 'L9');
  await page.waitForSelector('#membersView tr:has-text("<img src=x")');
  assert.equal(await page.evaluate(() => document.querySelectorAll('#membersView img').length), 0);
  assert.equal(await page.evaluate(() => window.__owned), undefined);
  await page.close();
});
