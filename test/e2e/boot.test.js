'use strict';
// Boot of the real page from the host's built-in files.
const test = require('node:test');
const assert = require('node:assert/strict');
const { startSession, openApp, storedState, visibleScreen, addOfficeTask } = require('./harness');

const KEY = '0123456789abcdef'.repeat(4);
let session;
test.before(async () => { session = await startSession(); });
test.after(async () => { await session.close(); });

test('the page boots to the home screen with the main area usable', async () => {
  const page = await session.newPage();
  assert.equal(await openApp(page), 'ready');
  assert.equal(await page.title(), '금잔화 어시스트');
  assert.equal(await visibleScreen(page), 'assistHome');
  assert.equal(await page.isHidden('#appLoading'), true);
  assert.equal(await page.$eval('#appMain', (main) => main.inert), false);
  assert.equal(await page.textContent('#assistBrandHome .brand-name'), '☀ 금잔화 어시스트');
  assert.deepEqual(await page.$$eval('#assistTiles .menu-card-title', (nodes) => nodes.map((node) => node.textContent)),
    ['RFID ↗', '수급자 관리', '준비 중', '기타']);
  assert.equal(await page.isDisabled('#assistTile03'), true);
  // The host's shell script sits in the page too.
  assert.equal(await page.locator('header button', { hasText: '프로그램 종료' }).count(), 1);
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('the launch key leaves the address; a good key stays for this window only', async () => {
  const page = await session.newPage();
  await openApp(page, `/?view=1#marigold-local=${KEY}&tab=2`);
  const seen = await page.evaluate(() => ({
    href: location.href, stored: sessionStorage.getItem('marigold-claude-bridge'), key: CARE_DESKTOP_LAUNCH_KEY
  }));
  assert.equal(seen.href, 'http://127.0.0.1:43176/?view=1#tab=2');
  assert.equal(seen.stored, KEY);
  assert.equal(seen.key, KEY);
  await page.close();

  for (const bad of [KEY.toUpperCase(), KEY.slice(1)]) {
    const other = await session.newPage();
    await openApp(other, `/#other=x&marigold-local=${bad}`);
    const after = await other.evaluate(() => ({
      href: location.href, stored: sessionStorage.getItem('marigold-claude-bridge'), key: CARE_DESKTOP_LAUNCH_KEY,
    }));
    assert.deepEqual(after, { href: 'http://127.0.0.1:43176/#other=x', stored: null, key: null }, bad);
    await other.close();
  }
});

test('a module that fails to load stops the boot with the banner, and stored data stay as they were', async () => {
  const seed = await session.newPage();
  await openApp(seed);
  assert.equal(await addOfficeTask(seed, { title: '서류 점검' }), '저장완료');
  const before = await storedState(seed);
  await seed.close();

  const page = await session.newPage();
  await page.route(/\/theme\.js\?v=/, (route) => route.abort());
  assert.equal(await openApp(page), 'failed');
  assert.equal(await page.textContent('#appLoading'),
    '자료를 열지 못했습니다: 화면 파일을 불러오지 못했습니다. 새로고침해 주세요. 기존 저장 자료는 그대로 유지됩니다.');
  assert.equal(await page.$eval('#appMain', (main) => main.inert), true);
  // Nothing after the missing module ran.
  assert.equal(await page.evaluate(() => typeof appPreviousStep), 'undefined');
  assert.deepEqual(await storedState(page), before);
  await page.close();
});

test('a module that throws while it runs also stops the boot', async () => {
  const page = await session.newPage();
  await page.route(/\/theme\.js\?v=/, (route) => route.fulfill({ contentType: 'text/javascript', body: 'throw new Error("broken");' }));
  assert.equal(await openApp(page), 'failed');
  assert.equal(await page.textContent('#appLoading'),
    '자료를 열지 못했습니다: 화면 파일을 불러오지 못했습니다. 새로고침해 주세요. (theme.js) 기존 저장 자료는 그대로 유지됩니다.');
  assert.equal(await page.$eval('#appMain', (main) => main.inert), true);
  await page.close();
});

// Runs `fill` right after the boot list's last module, as a module of its own would fill the
// boot's slots; the repairs run only after that.
async function afterLastModule(page, fill) {
  await page.route(/\/workflow-navigation\.js\?v=/, async (route) => {
    const original = await route.fetch();
    await route.fulfill({ response: original, body: `${await original.text()}\n;(${fill})();\n` });
  });
}

test('start-up repairs run in their order; one that throws ends the boot with its message', async () => {
  const page = await session.newPage();
  // The condition records' and the needs policy's repairs come with modules of their own; the
  // profile and contract snapshot repairs are the page's, recorded on their turn and still run.
  // The slots are filled in the reverse of their turn: the order is the boot's own.
  await afterLastModule(page, () => {
    window.__repairs = [];
    const slots = CARE_BOOT_REPAIRS;
    const record = (name, run) => async () => {
      window.__repairs.push(name);
      if (run) await run();
    };
    slots.restoreLatestContractSnapshots = record('restoreLatestContractSnapshots', slots.restoreLatestContractSnapshots);
    slots.syncCurrentProvisionProfiles = record('syncCurrentProvisionProfiles', slots.syncCurrentProvisionProfiles);
    slots.purgeNeedsWithoutPlans = record('purgeNeedsWithoutPlans');
    slots.compactConditionMonthlyRecords = record('compactConditionMonthlyRecords');
  });
  assert.equal(await openApp(page), 'ready');
  assert.deepEqual(await page.evaluate(() => window.__repairs),
    ['compactConditionMonthlyRecords', 'purgeNeedsWithoutPlans', 'syncCurrentProvisionProfiles', 'restoreLatestContractSnapshots']);
  await page.close();

  const failing = await session.newPage();
  await afterLastModule(failing, () => {
    window.__repairs = [];
    CARE_BOOT_REPAIRS.migrateReportContents = async () => { throw new Error('보고서 내용을 정리하지 못했습니다.'); };
    CARE_BOOT_REPAIRS.syncCurrentProvisionProfiles = async () => { window.__repairs.push('sync'); };
  });
  assert.equal(await openApp(failing), 'failed');
  assert.equal(await failing.textContent('#appLoading'),
    '자료를 열지 못했습니다: 보고서 내용을 정리하지 못했습니다. 기존 저장 자료는 그대로 유지됩니다.');
  assert.deepEqual(await failing.evaluate(() => window.__repairs), []);
  await failing.close();
});

test('storage that cannot open shows its reason in the banner', async () => {
  const page = await session.newPage();
  await page.addInitScript(() => { Object.defineProperty(window, 'indexedDB', { value: undefined }); });
  assert.equal(await openApp(page), 'failed');
  assert.equal(await page.textContent('#appLoading'),
    '자료를 열지 못했습니다: 이 브라우저에서 기록 저장소를 열 수 없습니다. 일반 크롬·엣지 창에서 다시 열어 주세요. 기존 저장 자료는 그대로 유지됩니다.');
  await page.close();
});

test('a window opened for the folder watch shows the attendance view', async () => {
  const page = await session.newPage();
  await openApp(page, '/?connectFolder=1');
  assert.equal(await visibleScreen(page), 'rfidModule');
  assert.equal(await page.isVisible('#attendanceView'), true);
  assert.equal(await page.isVisible('#dataMode'), true);
  assert.equal(await page.textContent('#workflowLocation'), 'RFID › 출퇴근 확인');
  await page.close();
});
