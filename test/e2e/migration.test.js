'use strict';
// Data of the older single-page layout, present before the first boot, move into the stored
// document; windows of another database version never write beside this one.
const fs = require('node:fs');
const path = require('node:path');
const test = require('node:test');
const assert = require('node:assert/strict');
const { ORIGIN, startSession, openApp, storedState, addOfficeTask } = require('./harness');

const NO_DATABASE = '이 브라우저에서 기록 저장소를 열 수 없습니다. 일반 크롬·엣지 창에서 다시 열어 주세요.';
const NEWER = '저장소가 이 화면보다 새 버전입니다. 이 창에서는 저장하지 않습니다. 새로고침해 주세요.';
const CLOSED = '다른 창에서 저장소를 새 버전으로 열어 이 창의 연결을 닫았습니다. 새로고침해 주세요.';
// What a window opened before the revision record runs (database version 1).
const VERSION_1_STORAGE = fs.readFileSync(path.join(__dirname, '..', 'web', 'fixtures', 'storage-version-1.js'), 'utf8');

let session;
test.before(async () => { session = await startSession(); });
test.after(async () => { await session.close(); });

test('older localStorage rows end up in the stored document and the old keys are gone', async () => {
  const rows = [
    { id: 'r1', date: '2026-11-03', person: '김영희', personId: 'L100', worker: '박요양', start: '09:00', end: '11:00' },
    { id: 'r2', date: '2026-11-04', person: '이철수', personId: '', worker: '최요양', start: '13:00', end: '15:00' },
  ];
  const history = [{ id: 'h1', date: '2026-10-02', person: '김영희', personId: 'L100' }];
  const page = await session.newPage();
  // Any page of the origin reaches its storage; the health probe loads no app code.
  await page.goto(`${ORIGIN}/__health`);
  await page.evaluate(([rowsText, historyText]) => {
    localStorage.setItem('care-check-prototype-v1', rowsText);
    localStorage.setItem('care-check-prototype-v1-rfid-history', historyText);
    localStorage.setItem('marigold-unrelated', 'stays');
  }, [JSON.stringify(rows), JSON.stringify(history)]);

  assert.equal(await openApp(page), 'ready');
  const stored = await storedState(page);
  assert.equal(stored.revision, 1);
  assert.equal(stored.data.schema, 2);
  assert.deepEqual(stored.data.rows, rows);
  assert.deepEqual(stored.data.history, history);
  assert.deepEqual(stored.data.members.map((member) => member.id).sort(), ['id:L100', 'name:이철수']);
  const left = await page.evaluate(() => Object.keys(localStorage).sort());
  assert.deepEqual(left, ['marigold-unrelated']);
  // The live copy is what was stored.
  assert.equal(await page.evaluate(() => rows.length), 2);
  await page.close();
});

// A page of the origin without the app (the health probe loads no app code), on an empty
// storage: the tests below each start from a database of their own making.
async function bareOriginPage() {
  const page = await session.newPage();
  await page.goto(`${ORIGIN}/__health`);
  const deleted = await page.evaluate(() => new Promise((resolve) => {
    const request = indexedDB.deleteDatabase('tally-vale-records');
    request.onsuccess = () => resolve('deleted');
    request.onblocked = () => resolve('blocked');
    request.onerror = () => resolve('error');
  }));
  assert.equal(deleted, 'deleted');
  return page;
}

test('a window of database version 1 left open is closed by the app\'s upgrade and writes nothing afterwards', async () => {
  const older = await bareOriginPage();
  await older.addScriptTag({ content: VERSION_1_STORAGE });
  await older.evaluate(async () => {
    await CareStorage.load();
    const document = { schema: 2, rows: [], members: [{ id: 'id:L100', name: '김영희', personId: 'L100' }], history: [], reports: [] };
    await CareStorage.commit(document);
    await CareStorage.commit(document);
  });
  const before = await storedState(older);
  assert.equal(before.revision, 2);

  const page = await session.newPage();
  assert.equal(await openApp(page), 'ready', 'the upgrade is not blocked by the older window');
  assert.deepEqual(await page.evaluate(() => centerMembers.map((member) => member.name)), ['김영희']);
  const refused = await older.evaluate(() => CareStorage.commit({ schema: 2, rows: [], members: [], history: [], reports: [] })
    .then(() => 'stored', (error) => error.message));
  assert.equal(refused, NO_DATABASE);
  assert.deepEqual(await storedState(page), before);

  // The app goes on from the revision the older window wrote.
  assert.equal(await addOfficeTask(page, { title: '서류 점검' }), '저장완료');
  const after = await storedState(page);
  assert.equal(after.revision, 3);
  assert.deepEqual(after.data.members.map((member) => member.name), ['김영희']);
  await older.close();
  await page.close();
});

test('a newer database version: an open window is told to reload and refuses to save, a window opened later never boots', async () => {
  const other = await bareOriginPage();
  // The database an earlier test removed is a first start here, not a center to offer back.
  session.forgetHostCopies();
  const page = await session.newPage();
  assert.equal(await openApp(page), 'ready');
  assert.equal(await addOfficeTask(page, { title: '서류 점검' }), '저장완료');
  const before = await storedState(page);

  const opened = await other.evaluate(() => new Promise((resolve) => {
    const request = indexedDB.open('tally-vale-records', 3);
    request.onblocked = () => resolve('blocked');
    request.onsuccess = () => { request.result.close(); resolve('opened'); };
    request.onerror = () => resolve('error');
  }));
  assert.equal(opened, 'opened', 'the newer version does not wait for the open window');
  await page.waitForFunction(() => !document.getElementById('appLoading').hidden);
  assert.equal(await page.textContent('#appLoading'), CLOSED);
  assert.equal(await page.getAttribute('#appLoading', 'role'), 'alert');

  const status = await addOfficeTask(page, { title: '둘째 업무' });
  assert.equal(status, `저장하지 못했습니다. 기존 할 일은 유지됩니다. ${CLOSED}`);
  assert.equal(await page.textContent('#message'), CLOSED);
  assert.deepEqual(await storedState(other), before);

  const later = await session.newPage();
  assert.equal(await openApp(later), 'failed');
  const banner = await later.textContent('#appLoading');
  assert.ok(banner.includes(NEWER), banner);
  assert.deepEqual(await storedState(other), before);
  await later.close();
  await page.close();
  await other.close();
});
