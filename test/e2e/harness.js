'use strict';
// Browser tests run the real host binary with its built-in app files and drive
// Debian's Chromium through playwright-core. Each test file gets its own host with
// a temporary data folder and its own fresh browser profile; `close()` ends both
// and removes the folders even when a test failed half-way.

const { spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { chromium } = require('playwright-core');

const ORIGIN = 'http://127.0.0.1:43176';
const MARKER = 'marigold-session03-desktop-v4';
const REPO = path.resolve(__dirname, '..', '..');
const PORT_WAIT_MS = 60_000;      // another engineer's or job's host may hold the fixed port for a while
const START_WAIT_MS = 15_000;
const STOP_WAIT_MS = 5_000;

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function hostBinary() {
  const binary = process.env.CARE_HOST_BINARY || path.join(REPO, 'build', 'host', 'marigold-host');
  if (!fs.existsSync(binary)) throw new Error(`host binary not found: ${binary} (build the marigold-host target first)`);
  return binary;
}

function chromiumBinary() {
  if (process.env.CHROMIUM_PATH) return process.env.CHROMIUM_PATH;
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const candidate = path.join(dir, name);
      if (fs.existsSync(candidate)) return candidate;
    }
  }
  throw new Error('chromium not found on PATH');
}

async function health() {
  try {
    const answer = await fetch(`${ORIGIN}/__health`, { signal: AbortSignal.timeout(1000) });
    return answer.ok ? await answer.text() : 'other';
  } catch (_) {
    return null;
  }
}

function exited(child) {
  return child.exitCode !== null || child.signalCode !== null;
}

function waitForExit(child, ms) {
  if (exited(child)) return Promise.resolve(true);
  return Promise.race([
    new Promise((resolve) => child.once('exit', () => resolve(true))),
    sleep(ms).then(() => exited(child)),
  ]);
}

/**
 * Starts a host on the fixed port. A running host would be asked to hand over, so
 * while anything answers on the port this waits instead of taking it away.
 */
async function startHost() {
  const dataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'care-e2e-data-'));
  const binary = hostBinary();
  const deadline = Date.now() + PORT_WAIT_MS;
  for (;;) {
    if ((await health()) === null) {
      const child = spawn(binary, [], {
        env: { ...process.env, CARE_DESKTOP_TEST: '1', MARIGOLD_MCP_DATA_DIR: dataDir },
        stdio: ['ignore', 'ignore', 'pipe'],
      });
      let stderr = '';
      child.stderr.on('data', (chunk) => { stderr += chunk; });
      const startBy = Date.now() + START_WAIT_MS;
      while (!exited(child) && Date.now() < startBy) {
        if ((await health()) === MARKER) return { child, dataDir };
        await sleep(100);
      }
      child.kill('SIGKILL');
      await waitForExit(child, STOP_WAIT_MS);
      if (Date.now() > deadline) {
        fs.rmSync(dataDir, { recursive: true, force: true });
        throw new Error(`host did not start: ${stderr.trim()}`);
      }
    }
    if (Date.now() > deadline) {
      fs.rmSync(dataDir, { recursive: true, force: true });
      throw new Error('port 43176 stayed busy');
    }
    await sleep(500);
  }
}

async function stopHost(host) {
  if (!host) return;
  try {
    if (!exited(host.child)) {
      await fetch(`${ORIGIN}/__quit`, { method: 'POST', headers: { Origin: ORIGIN }, signal: AbortSignal.timeout(2000) }).catch(() => {});
      if (!(await waitForExit(host.child, STOP_WAIT_MS))) {
        host.child.kill('SIGKILL');
        await waitForExit(host.child, STOP_WAIT_MS);
      }
    }
  } finally {
    fs.rmSync(host.dataDir, { recursive: true, force: true });
  }
}

async function startBrowser({ timezoneId = 'Asia/Seoul' } = {}) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'care-e2e-profile-'));
  try {
    const context = await chromium.launchPersistentContext(profile, {
      executablePath: chromiumBinary(),
      headless: true,
      locale: 'ko-KR',
      timezoneId,
      viewport: { width: 1280, height: 860 },
      args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
        '--disable-component-update', '--disable-sync'],
    });
    return { context, profile };
  } catch (error) {
    fs.rmSync(profile, { recursive: true, force: true });
    throw error;
  }
}

// A persistent context hands out no process; its processes are the ones started
// with this test's own, unique profile folder.
function killProfileProcesses(profile) {
  if (!fs.existsSync('/proc')) return;
  for (const pid of fs.readdirSync('/proc').filter((name) => /^\d+$/.test(name))) {
    try {
      const command = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8');
      if (command.includes(profile)) process.kill(Number(pid), 'SIGKILL');
    } catch (_) {
      // The process ended meanwhile, or is not ours to read.
    }
  }
}

async function stopBrowser(browser) {
  if (!browser) return;
  try {
    const closed = await Promise.race([browser.context.close().then(() => true, () => false), sleep(STOP_WAIT_MS).then(() => false)]);
    if (!closed) killProfileProcesses(browser.profile);
  } finally {
    fs.rmSync(browser.profile, { recursive: true, force: true });
  }
}

/**
 * One host and one browser for a test file.
 * @param {{timezoneId?: string}} [options] the computer's zone as the page sees it
 * @returns {Promise<{context: import('playwright-core').BrowserContext, newPage: Function, close: Function}>}
 */
async function startSession(options = {}) {
  const host = await startHost();
  let browser;
  try {
    browser = await startBrowser(options);
  } catch (error) {
    await stopHost(host);
    throw error;
  }
  const { context } = browser;
  return {
    context,
    host,
    /** A new page; its console errors and page errors are collected in `page.problems`. */
    async newPage() {
      const page = await context.newPage();
      page.problems = [];
      page.on('pageerror', (error) => page.problems.push(String(error)));
      return page;
    },
    /**
     * Removes the host's copies of the center, for a test that starts a browser without
     * data and means a first start, not a center to be offered back.
     */
    forgetHostCopies() {
      const folder = path.join(host.dataDir, 'backups');
      for (const name of fs.existsSync(folder) ? fs.readdirSync(folder) : []) fs.rmSync(path.join(folder, name), { force: true });
    },
    async close() {
      try {
        await stopBrowser(browser);
      } finally {
        await stopHost(host);
      }
    },
  };
}

/** Opens the app and waits until the boot finished (either way). */
async function openApp(page, address = '/') {
  await page.goto(ORIGIN + address);
  await page.waitForFunction(() => document.documentElement.dataset.boot === 'ready' || document.documentElement.dataset.boot === 'failed');
  return page.evaluate(() => document.documentElement.dataset.boot);
}

/**
 * A session with one page whose clock stands at `time` (ISO, e.g. "2027-03-15T10:00:00+09:00")
 * and the app booted; the boot must succeed.
 * @returns {Promise<{session: object, page: object}>}
 */
async function sessionAt(time) {
  const session = await startSession();
  try {
    const page = await session.newPage();
    await page.clock.install({ time: new Date(time) });
    const boot = await openApp(page);
    if (boot !== 'ready') throw new Error(`the app did not boot: ${boot}`);
    return { session, page };
  } catch (error) {
    await session.close();
    throw error;
  }
}

/** The stored state record (`{revision, data}`) read straight from IndexedDB, or null. */
function storedState(page) {
  return page.evaluate(() => new Promise((resolve, reject) => {
    const open = indexedDB.open('tally-vale-records');
    open.onerror = () => reject(open.error);
    open.onsuccess = () => {
      const db = open.result;
      if (!db.objectStoreNames.contains('state')) {
        db.close();
        resolve(null);
        return;
      }
      const request = db.transaction('state').objectStore('state').get('main');
      request.onsuccess = () => { db.close(); resolve(request.result || null); };
      request.onerror = () => { db.close(); reject(request.error); };
    };
  }));
}

/** The id of the one visible screen of the main area. */
function visibleScreen(page) {
  return page.evaluate(() => [...document.querySelectorAll('#appMain > .screen')].filter((s) => !s.hidden).map((s) => s.id).join(','));
}

/** Adds an office task through the settings dialog and answers the dialog's status text. */
async function addOfficeTask(page, { title, frequency = 'daily', destination = '' }) {
  if (!(await page.locator('#officeTaskDialog').evaluate((dialog) => dialog.open))) await page.click('#officeTaskSettings');
  await page.fill('#officeTaskInput', title);
  await page.selectOption('#officeTaskFrequency', frequency);
  await page.selectOption('#officeTaskDestination', destination);
  await page.evaluate(() => { document.getElementById('officeTaskStatus').textContent = ''; });
  await page.click('#officeTaskForm button[type="submit"]');
  await page.waitForFunction(() => document.getElementById('officeTaskStatus').textContent !== '');
  return page.textContent('#officeTaskStatus');
}

/** The MIME type of the workbooks the tests hand to the page's file inputs. */
const XLSX_TYPE = 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet';

/**
 * Drags with the primary button from the element `from` to the element `to` (playwright
 * locators, both scrolled into view first).
 */
async function dragBetween(page, from, to) {
  await to.scrollIntoViewIfNeeded();
  await from.scrollIntoViewIfNeeded();
  const start = await from.boundingBox();
  const end = await to.boundingBox();
  await page.mouse.move(start.x + start.width / 2, start.y + start.height / 2);
  await page.mouse.down();
  await page.mouse.move(end.x + end.width / 2, end.y + end.height / 2, { steps: 8 });
  await page.mouse.up();
}

/** Texts of the office notices as listed. */
function noticeTexts(page) {
  return page.$$eval('#officeNoticeList .notice-text, #officeNoticeList .notice-empty', (nodes) => nodes.map((node) => node.textContent));
}

/**
 * Registers recipients on the booted page and saves them as one commit: `people` are
 * [name, recognition number, fields of that recipient?], `shared` fields every one gets.
 */
async function registerRecipients(page, people, date, shared = {}) {
  await page.evaluate(async ({ people, date, shared }) => {
    let members = centerMembers;
    for (const [name, personId] of people) members = CareMembers.register(members, { name, personId }, date).members;
    const own = new Map(people.map(([name, , fields]) => [name, fields || {}]));
    const ok = await persistCenter(members.map((member) => ({ ...member, ...shared, ...(own.get(member.name) || {}) })));
    if (!ok) throw new Error('recipients not saved');
    renderOfficeNotices();
  }, { people, date, shared });
}

/**
 * Counts from now on, in `window.pageReads`, every read of a workbook by the page's own copy
 * of the spreadsheet library: none may happen while a worker can start.
 */
async function countPageReads(page) {
  await page.evaluate(async () => {
    const X = await CareWorkbook.load();
    const read = X.read;
    window.pageReads = 0;
    X.read = function countedRead(...args) {
      window.pageReads += 1;
      return read.apply(this, args);
    };
  });
}

module.exports = {
  registerRecipients, countPageReads,
  ORIGIN, XLSX_TYPE, startSession, sessionAt, openApp, storedState, visibleScreen, addOfficeTask, noticeTexts, dragBetween, sleep, chromiumBinary,
};
