'use strict';
// What a new user meets first: the home screen without a failed request, the desktop
// package link only where the package is, tiles that say they are not ready, and the
// host's own pages (AI settings, pairing, the quit notice) in the app's look. Screenshots
// of these pages at two window sizes are kept for a person to look at; nothing compares
// them by pixels.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { ORIGIN, startSession, openApp, visibleScreen } = require('./harness');

const SHOTS = process.env.CARE_SCREENSHOT_DIR || path.resolve(__dirname, '..', '..', 'test-results', 'first-run');
const SIZES = [{ width: 1440, height: 900 }, { width: 1280, height: 720 }];
const PACKAGE = '/downloads/tally-vale-windows-prototype.zip';
const SHELL_TAG = '<script src="/desktop-shell.js"></script>';
// The theme's colours as the browser reports them.
const DANGER = 'rgb(179, 38, 30)';
const SUCCESS = 'rgb(46, 125, 79)';
const MUTED = 'rgb(91, 103, 108)';
const BACKGROUND = 'rgb(244, 245, 242)';

let session;
test.before(async () => {
  fs.mkdirSync(SHOTS, { recursive: true });
  session = await startSession();
});
test.after(async () => {
  await session.close();
  console.log(`first-run screenshots: ${SHOTS}`);
});

/** A page that records every answer of 400 or more, failed request and console error. */
async function watchedPage() {
  const page = await session.newPage();
  page.failures = [];
  page.on('response', (answer) => { if (answer.status() >= 400) page.failures.push(`${answer.status()} ${answer.url()}`); });
  page.on('requestfailed', (request) => page.failures.push(`failed ${request.url()}`));
  page.on('console', (message) => {
    if (message.type() === 'error') page.failures.push(`console ${message.text()} ${message.location().url}`);
  });
  return page;
}

// The browser fetches icons outside the page's own requests: give it a moment to do so
// (a missing one shows as a console error) before the failures are read.
async function settle(page) {
  await page.waitForLoadState('networkidle');
  await page.waitForTimeout(500);
}

async function screenshots(page, name, t) {
  for (const size of SIZES) {
    await page.setViewportSize(size);
    const file = path.join(SHOTS, `${name}-${size.width}x${size.height}.png`);
    await page.screenshot({ path: file, fullPage: true });
    t.diagnostic(`screenshot: ${file}`);
  }
}

const computed = (page, selector, property) =>
  page.$eval(selector, (node, name) => getComputedStyle(node).getPropertyValue(name), property);

/** Vertical gap from the bottom of `above` to the top of `below`, and whether they overlap sideways. */
async function gapBelow(page, above, below) {
  const a = await page.locator(above).boundingBox();
  const b = await page.locator(below).boundingBox();
  return { gap: b.y - (a.y + a.height), sideBySide: b.x < a.x + a.width && a.x < b.x + b.width };
}

async function expectAppLook(page) {
  assert.equal(await computed(page, 'body', 'word-break'), 'keep-all');
  assert.equal(await computed(page, 'body', 'background-color'), BACKGROUND);
  assert.match(await computed(page, 'body', 'font-family'), /^"Malgun Gothic"/);
}

test('the home screen makes no failed request, and its icons are there', async (t) => {
  const page = await watchedPage();
  assert.equal(await openApp(page), 'ready');
  await page.waitForSelector('#desktopPackageLink[data-package="none"]', { state: 'attached' });
  await settle(page);
  assert.deepEqual(page.failures, []);
  assert.deepEqual(page.problems, []);

  const icons = await page.$$eval('link[rel="icon"]', (links) => links.map((link) => link.href));
  assert.deepEqual(icons, [`${ORIGIN}/favicon.svg`, `${ORIGIN}/favicon.ico`]);
  // The address every browser asks without being told, and the ones the page names.
  for (const address of [...icons, `${ORIGIN}/favicon.ico`]) {
    const answer = await page.request.get(address);
    assert.equal(answer.status(), 200, address);
    assert.match(answer.headers()['content-type'], /^image\//, address);
  }
  await screenshots(page, 'home', t);
  await page.close();
});

test('the desktop package link shows only where the package is published beside the page', async () => {
  // The desktop host's own copy: that host is the package, so nothing is asked at all.
  const own = await watchedPage();
  let asked = 0;
  await own.route(`**${PACKAGE}`, (route) => {
    asked += 1;
    return route.fulfill({ status: 200, contentType: 'application/zip', body: '' });
  });
  await openApp(own);
  await own.waitForSelector('#desktopPackageLink[data-package="none"]', { state: 'attached' });
  assert.equal(await own.isHidden('#desktopPackageLink'), true);
  assert.equal(asked, 0);
  await own.close();

  // The same files published on a site (the start page without the host's shell script),
  // with each answer the site may give for the package.
  const cases = [
    { name: 'package published', status: 200, type: 'application/zip', shown: true },
    { name: 'no package', status: 404, type: 'text/plain', shown: false },
    { name: "the site's own page in its place", status: 200, type: 'text/html; charset=utf-8', shown: false },
  ];
  for (const c of cases) {
    const page = await session.newPage();
    await page.route(`${ORIGIN}/`, async (route) => {
      const original = await route.fetch();
      const body = (await original.text()).replace(SHELL_TAG, '');
      await route.fulfill({ response: original, body });
    });
    const methods = [];
    await page.route(`**${PACKAGE}`, (route) => {
      methods.push(route.request().method());
      return route.fulfill({ status: c.status, contentType: c.type, body: '' });
    });
    assert.equal(await openApp(page), 'ready', c.name);
    const state = c.shown ? 'published' : 'none';
    await page.waitForSelector(`#desktopPackageLink[data-package="${state}"]`, { state: 'attached' });
    assert.deepEqual(methods, ['HEAD'], `${c.name}: asked once, without fetching the package`);
    assert.equal(await page.isVisible('#desktopPackageLink'), c.shown, c.name);
    if (c.shown) {
      assert.equal(await page.textContent('#desktopPackageLink'), '금잔화 통합 PC 앱 다운로드');
      assert.equal(await page.$eval('#desktopPackageLink', (link) => link.href), ORIGIN + PACKAGE);
    }
    await page.close();
  }
});

test('tiles and rail items without a task do nothing, say they are disabled and look it', async () => {
  const page = await watchedPage();
  await openApp(page);
  const notReady = page.getByRole('button', { name: /준비 중/ });
  // On home: tile 03 and the rail's third item, both announced as disabled.
  assert.equal(await notReady.count(), 2);
  assert.equal(await page.getByRole('button', { name: /준비 중/, disabled: true }).count(), 2);
  assert.equal(await page.getByRole('button', { name: /준비 중/, disabled: false }).count(), 0);
  for (const selector of ['#assistTile03', '.rail-button:has-text("3. 준비 중")']) {
    assert.equal(await page.getAttribute(selector, 'aria-disabled'), 'true', selector);
  }

  const enabledTitle = await computed(page, '#assistTile02 .menu-card-title', 'color');
  const card = '#assistTile03';
  const before = {
    shadow: await computed(page, card, 'box-shadow'),
    border: await computed(page, card, 'border-color'),
  };
  assert.equal(before.shadow, 'none');
  assert.equal(await computed(page, card, 'border-top-style'), 'dashed');
  assert.equal(await computed(page, card, 'cursor'), 'not-allowed');
  assert.equal(await computed(page, `${card} .menu-card-title`, 'color'), MUTED);
  assert.equal(await computed(page, `${card} .menu-card-number`, 'color'), MUTED);
  assert.notEqual(enabledTitle, MUTED);

  // Under the pointer it stays flat, and a click changes nothing.
  await page.hover(card, { force: true });
  assert.deepEqual({ shadow: await computed(page, card, 'box-shadow'), border: await computed(page, card, 'border-color') }, before);
  await page.hover('#assistTile02');
  assert.notEqual(await computed(page, '#assistTile02', 'box-shadow'), 'none', 'an enabled tile does lift');
  await page.click(card, { force: true });
  await page.click('.rail-button:has-text("3. 준비 중")', { force: true });
  assert.equal(await visibleScreen(page), 'assistHome');
  await page.focus(card);
  assert.notEqual(await page.evaluate(() => document.activeElement && document.activeElement.id), 'assistTile03');

  // The menus further in, with the same kind of tile.
  await page.click('#assistTile02');
  assert.equal(await page.getAttribute('#recipientHomeCard04', 'aria-disabled'), 'true');
  await page.click('#recipientHomeCard04', { force: true });
  assert.equal(await visibleScreen(page), 'recipientHome');
  await page.click('#recipientHomeCard03');
  // The plan screen's tile is open for work; the other menus keep their disabled tiles.
  assert.equal(await page.getAttribute('#provisionHomeCard01', 'aria-disabled'), null);
  await page.click('.rail-button:has-text("4. 기타")');
  await page.click('#miscCard02');
  const documents = await page.$$eval('#relatedDocumentsList .menu-card', (cards) =>
    cards.map((node) => [node.querySelector('.menu-card-title').textContent, node.disabled, node.getAttribute('aria-disabled')]));
  for (const [title, disabled, aria] of documents) {
    assert.equal(disabled, aria === 'true', title);
    if (title === '준비 중') assert.equal(aria, 'true', title);
  }
  assert.deepEqual(page.failures, []);
  await page.close();
});

test('screens still being prepared keep their title and location line', async () => {
  const page = await watchedPage();
  await openApp(page);
  const screens = [
    ['#recipientCareCard01', '욕구사정', '수급자 관리 › 수급자 케어 › 욕구사정'],
    ['#recipientCareCard02', '수급자 상담일지', '수급자 관리 › 수급자 케어 › 상담일지'],
  ];
  for (const [card, title, location] of screens) {
    await page.evaluate(() => showRecipientCareHome());
    await page.click(card);
    assert.equal(await visibleScreen(page), 'careFormModule');
    const heading = page.locator('#careFormModule > h1');
    assert.equal(await heading.count(), 1, 'one title, also after the second visit');
    assert.equal(await heading.textContent(), title);
    assert.equal(await heading.isVisible(), true);
    // The care form is built now: its form sheet stands where the placeholder was.
    assert.equal(await page.isVisible('#careFormModule .screen-placeholder'), false);
    assert.equal(await page.isVisible('#careFormModule .care-sheet'), true);
    assert.equal(await page.textContent('#workflowLocation'), location);
    assert.equal(await page.isVisible('#workflowLocation'), true);
    assert.equal(await page.getByRole('region', { name: title }).count(), 1, 'the screen is named by its title');
  }
  await page.close();
});

test('the settings page wears the app look and answers next to each button', async (t) => {
  const page = await watchedPage();
  await page.goto(`${ORIGIN}/__api/settings`);
  await expectAppLook(page);
  assert.equal(await page.title(), '금잔화 API 설정');
  assert.equal(await page.textContent('h1'), '이 PC의 Claude API 설정');
  assert.equal(await page.textContent('.eyebrow'), 'AI 모델 사용 설정');
  assert.equal(await page.isVisible('#limit-hint'), true);
  assert.equal(await computed(page, '#apply-limit', 'background-color'), 'rgb(47, 100, 97)', 'the primary colour');
  await screenshots(page, 'settings', t);
  await page.setViewportSize(SIZES[0]);

  // A refused limit: the host's message under its button, in the error colour.
  await page.fill('#limit', '99999');
  await page.click('#apply-limit');
  await page.waitForFunction(() => document.getElementById('limit-note').textContent !== '다음 작성부터 적용됩니다. 변경 후 작성 미리보기를 다시 여세요.');
  assert.equal(await page.textContent('#limit-note'), '1,024~16,384 사이의 정수를 입력하세요');
  assert.equal(await computed(page, '#limit-note', 'color'), DANGER);
  let place = await gapBelow(page, '#apply-limit', '#limit-note');
  assert.ok(place.gap >= 0 && place.gap <= 24 && place.sideBySide, JSON.stringify(place));

  // An accepted one: the same place, the success colour.
  await page.fill('#limit', '2048');
  await page.click('#apply-limit');
  await page.waitForFunction(() => document.getElementById('limit-note').textContent.startsWith('적용 완료'));
  assert.equal(await page.textContent('#limit-note'), '적용 완료 · 출력 상한 2048토큰. 작성 미리보기를 다시 열어 확인하세요.');
  assert.equal(await computed(page, '#limit-note', 'color'), SUCCESS);

  // A key the host refuses before any call: the error under the lookup button.
  await page.fill('#key', 'short');
  await page.click('#lookup');
  await page.waitForFunction(() => document.getElementById('lookup-status').textContent === 'API 키 입력을 확인하세요');
  assert.equal(await computed(page, '#lookup-status', 'color'), DANGER);
  place = await gapBelow(page, '#lookup', '#lookup-status');
  assert.ok(place.gap >= 0 && place.gap <= 24 && place.sideBySide, JSON.stringify(place));
  assert.equal(await page.inputValue('#key'), '');
  assert.equal(await page.isDisabled('#save'), true);
  assert.equal(await page.isEnabled('#lookup'), true);
  await page.screenshot({ path: path.join(SHOTS, 'settings-errors-1440x900.png'), fullPage: true });
  await settle(page);
  assert.deepEqual(page.failures.filter((line) => !line.includes('/__api/')), [], 'only the refused posts failed');

  // The link back leads to the app.
  assert.equal(await page.getAttribute('a.back', 'href'), `${ORIGIN}/`);
  await page.click('a.back');
  await page.waitForFunction(() => document.documentElement.dataset.boot === 'ready');
  assert.equal(await visibleScreen(page), 'assistHome');
  await page.close();
});

test('the pairing page wears the app look, loads nothing and links to the app', async (t) => {
  const page = await watchedPage();
  await page.goto(`${ORIGIN}/__pair`);
  await expectAppLook(page);
  assert.equal(await page.textContent('h1'), '금잔화 클로드 연결 보조 프로그램');
  const open = page.getByRole('link', { name: '금잔화 웹앱 열기' });
  assert.equal(await open.getAttribute('href'), `${ORIGIN}/`);
  assert.equal(await computed(page, '.open-app a', 'background-color'), 'rgb(47, 100, 97)');
  await page.click('summary');
  assert.equal(await page.isVisible('#bridge-key'), true);
  assert.match(await computed(page, '#bridge-key', 'font-family'), /monospace/);
  await settle(page);
  // Its policy refuses anything loaded; a page that tried would show it here.
  assert.deepEqual(page.failures, []);
  await screenshots(page, 'pairing', t);
  await page.close();
});

// Last: the host is gone afterwards.
test('the quit notice keeps the app colours and offers no link into the stopped host', async (t) => {
  const page = await watchedPage();
  await openApp(page);
  await page.setViewportSize(SIZES[0]);
  await page.click('header button:has-text("프로그램 종료")');
  await page.waitForSelector('text=프로그램을 종료했습니다.');
  assert.equal(await page.textContent('body p'), '저장한 자료는 이 PC에 남아 있습니다. 창을 닫아 주세요.');
  assert.equal(await computed(page, 'body > div', 'font-size'), '20px');
  assert.equal(await computed(page, 'body > div', 'padding-top'), '50px');
  assert.equal(await computed(page, 'body > div', 'color'), 'rgb(31, 42, 46)');
  assert.equal(await computed(page, 'body p', 'color'), MUTED);
  assert.equal(await computed(page, 'body', 'word-break'), 'keep-all');
  assert.equal(await page.locator('a').count(), 0);
  const file = path.join(SHOTS, 'quit-1440x900.png');
  await page.screenshot({ path: file });
  t.diagnostic(`screenshot: ${file}`);
  await page.close();
});
