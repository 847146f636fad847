'use strict';
// The shared support of the front-end tests and benchmarks. It loads the real page
// scripts of web/ into a `vm` context, as the browser would run them on one page, with
// small fakes for what Node lacks: IndexedDB (fake-indexeddb), local and session storage,
// the page address, `fetch` and, when a test asks for it, a minimal document. The page's
// manifest is the one order: the static tags of web/index.html, then `CARE_BOOT_MODULES`
// of web/bootstrap.js, both read afresh each time. The base of the cores (care-core.js,
// the first static tag) is on every page.
//
//   const page = createPage({ document: true });
//   await page.boot({ through: 'app.js' });     // storage, CARE_INITIAL_STATE, boot modules
//   page.run('centerMembers = []'); await page.run('save()');
//
//   const cores = corePage();                   // every pure core, in manifest order
//   cores.call('CareMembers.keyFor', record);   // answers plain data
//
//   corePage({ clock: '2027-01-05T03:00:00.000Z' })  // the page's one clock stands still there

const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');
const { IDBFactory, IDBKeyRange } = require('fake-indexeddb');
const { FakeDocument } = require('./fake-document');

const WEB_DIR = path.join(__dirname, '..', '..', '..', 'web');
const BASE_MODULE = 'care-core.js';
const CLOCK_MODULE = 'seoul-clock.js';
const STORAGE_MODULES = [CLOCK_MODULE, 'storage.js', 'local-storage.js'];
const SEOUL_OFFSET_MS = 9 * 3600 * 1000;

/**
 * The source of a clock that stands still at the ISO moment `at`, registered as the page's
 * one clock in place of web/seoul-clock.js: the same three answers, each for that moment.
 */
function fixedClockSource(at) {
  const time = Date.parse(at);
  if (typeof at !== 'string' || Number.isNaN(time)) throw new TypeError(`a fixed clock needs an ISO moment, not ${at}`);
  const seoul = new Date(time + SEOUL_OFFSET_MS).toISOString();
  const answers = { today: seoul.slice(0, 10), now: new Date(time).toISOString(), seoulStamp: `${seoul.slice(0, 23)}+09:00` };
  return `const CareClock = Object.freeze({
    today: () => ${JSON.stringify(answers.today)},
    now: () => ${JSON.stringify(answers.now)},
    seoulStamp: () => ${JSON.stringify(answers.seoulStamp)},
  });
  careDefine('CareClock', CareClock);`;
}
// The boot module: its declarations (the boot list, the slots that later modules fill) are
// part of every booted page; its run is not, since the test page loads the modules itself.
const BOOT_MODULE = 'bootstrap.js';

class MemoryStorage {
  constructor(entries = {}) {
    this.map = new Map(Object.entries(entries).map(([key, value]) => [key, String(value)]));
  }
  get length() { return this.map.size; }
  key(index) { return [...this.map.keys()][index] ?? null; }
  getItem(key) { return this.map.has(String(key)) ? this.map.get(String(key)) : null; }
  setItem(key, value) { this.map.set(String(key), String(value)); }
  removeItem(key) { this.map.delete(String(key)); }
  clear() { this.map.clear(); }
  toJSON() { return Object.fromEntries(this.map); }
}

/** The boot list of web/bootstrap.js (of `webDir`), or null while that file does not exist. */
function bootModules(webDir = WEB_DIR) {
  const file = path.join(webDir, 'bootstrap.js');
  if (!fs.existsSync(file)) return null;
  // A bare context: without a document the boot module only defines its list.
  const context = vm.createContext({ module: { exports: {} }, console, URLSearchParams });
  vm.runInContext(fs.readFileSync(file, 'utf8'), context, { filename: file });
  const list = context.module.exports.CARE_BOOT_MODULES;
  if (!Array.isArray(list)) throw new Error('web/bootstrap.js exports no CARE_BOOT_MODULES list');
  return [...list];
}

/** File names of the static script tags of web/index.html (of `webDir`), in page order. */
function staticModules(webDir = WEB_DIR) {
  const html = fs.readFileSync(path.join(webDir, 'index.html'), 'utf8');
  return [...html.matchAll(/<script\b[^>]*\bsrc="([^"]+)"/g)]
    .map((match) => match[1].split('?')[0])
    .filter((src) => !src.startsWith('/') && !src.includes('//'));
}

/** The whole manifest: static tags, then the boot list. */
const manifest = (webDir = WEB_DIR) => [...staticModules(webDir), ...(bootModules(webDir) || [])];

// A pure core registers itself with the base; the base itself comes first.
const isCore = (name, webDir = WEB_DIR) => name === BASE_MODULE || /^careDefine\(/m.test(fs.readFileSync(path.join(webDir, name), 'utf8'));

/** The pure cores of the manifest, in its order (the base first). */
function coreModules(webDir = WEB_DIR) {
  return manifest(webDir).filter((name) => isCore(name, webDir));
}

/** The pure cores among the static tags, in page order. */
function staticCores(webDir = WEB_DIR) {
  return staticModules(webDir).filter((name) => isCore(name, webDir));
}

/**
 * A fresh page.
 * @param {object} [options]
 * @param {IDBFactory} [options.indexedDB] share one between pages to model two windows
 * @param {MemoryStorage|object} [options.localStorage] a MemoryStorage or its entries
 * @param {MemoryStorage|object} [options.sessionStorage]
 * @param {boolean|FakeDocument} [options.document] true for a fresh fake document
 * @param {string} [options.url] the page address (default the built-in copy's)
 * @param {Function} [options.fetch]
 * @param {object} [options.globals] more globals, defined before any script runs
 * @param {string} [options.clock] an ISO moment: the page's clock stands still there (a fixed
 *   `CareClock` is registered wherever web/seoul-clock.js would run)
 */
function createPage(options = {}) {
  const clock = options.clock === undefined ? null : fixedClockSource(options.clock);
  const storage = (value) => (value instanceof MemoryStorage ? value : new MemoryStorage(value || {}));
  const indexedDB = 'indexedDB' in options ? options.indexedDB : new IDBFactory();
  const localStorage = storage(options.localStorage);
  const sessionStorage = storage(options.sessionStorage);
  const document = options.document === true ? new FakeDocument() : options.document || null;
  const url = new URL(options.url || 'http://127.0.0.1:43176/');
  const location = {
    href: url.href, origin: url.origin, protocol: url.protocol, host: url.host,
    hostname: url.hostname, port: url.port, pathname: url.pathname, search: url.search, hash: url.hash,
  };
  const sandbox = {
    console, setTimeout, clearTimeout, setInterval, clearInterval, queueMicrotask, structuredClone,
    btoa, atob, TextEncoder, TextDecoder, URL, URLSearchParams, performance, ReadableStream, DecompressionStream,
    IDBKeyRange, localStorage, sessionStorage, location,
    ...(indexedDB ? { indexedDB } : {}),
    ...(options.fetch ? { fetch: options.fetch } : {}),
    ...(document ? { document } : {}),
    ...(options.globals || {}),
  };
  const context = vm.createContext(sandbox);
  context.window = vm.runInContext('globalThis', context);

  const loaded = new Set();
  const page = {
    context, indexedDB, localStorage, sessionStorage, document,

    /** Runs web files by name, in the given order; a file runs once per page. */
    load(...names) {
      for (const name of names) {
        if (loaded.has(name)) continue;
        loaded.add(name);
        const file = path.join(WEB_DIR, name);
        const text = name === CLOCK_MODULE && clock ? clock : fs.readFileSync(file, 'utf8');
        if (name !== BOOT_MODULE || !('document' in context)) {
          vm.runInContext(text, context, { filename: file });
          continue;
        }
        // Without a document the boot module only declares; the document comes back after.
        const { document: shown } = context;
        delete context.document;
        try {
          vm.runInContext(text, context, { filename: file });
        } finally {
          context.document = shown;
        }
      }
      return page;
    },

    /** Calls a function of the page by its name with plain copies of `args`; answers plain data. */
    call(name, ...args) {
      page.context.__args = JSON.parse(JSON.stringify(args));
      return plain(page.run(`${name}(...__args)`));
    },

    /** Evaluates code in the page (a script of its own: globals are visible by name). */
    run(code) {
      return vm.runInContext(code, context);
    },

    /**
     * The page's boot: the static tags (by default the clock, the storage modules and the
     * boot module's declarations, with `cores` the static cores before them, in index.html
     * order), then `CARE_INITIAL_STATE = await CareStorage.load()`, then the boot list up to
     * and including `through` (all of it without).
     */
    async boot({ through, cores = false, statics = [...(cores ? staticCores() : []), ...STORAGE_MODULES, BOOT_MODULE] } = {}) {
      const order = staticModules();
      const wanted = [...statics].sort((a, b) => rank(order, a) - rank(order, b));
      page.load(...wanted);
      page.context.CARE_INITIAL_STATE = await page.run('CareStorage.load()');
      const list = bootModules();
      let modules;
      if (list) {
        const end = through ? list.indexOf(through) : list.length - 1;
        if (end < 0) throw new Error(`${through} is not in CARE_BOOT_MODULES`);
        modules = list.slice(0, end + 1);
      } else {
        modules = through ? [through] : [];
      }
      page.load(...modules);
      return page;
    },
  };
  page.load(BASE_MODULE);
  return page;
}

/**
 * A page with every pure core of the manifest, in its order, the clock among them (a fixed
 * one with `options.clock`); `options.without` names core files to leave out (to model a
 * page before that core, or to register a fake of its own; without 'seoul-clock.js' the
 * cores have no clock at all).
 */
function corePage({ without = [], ...options } = {}) {
  return createPage(options).load(...coreModules().filter((name) => !without.includes(name)));
}

/**
 * The pure cores of `webDir` (web/ by default) run in this process's own context, in one
 * function scope of their own, for benchmarks: a `vm` context's global object slows every
 * global lookup down, and a scope of their own lets two versions of the cores run side by
 * side. `files` defaults to the cores of that tree's manifest. Answers a lookup of a core
 * by its global's name.
 * @returns {(name: string) => object|null}
 */
function loadCores(webDir = WEB_DIR, files = coreModules(webDir)) {
  const source = files.map((name) => fs.readFileSync(path.join(webDir, name), 'utf8')).join('\n;\n');
  const wrapped = `(function () {\n'use strict';\n${source}\n;return (name) => { try { return eval(name); } catch (error) { return null; } };\n})()`;
  return vm.runInThisContext(wrapped, { filename: path.join(webDir, 'cores.js') });
}

function rank(order, name) {
  const index = order.indexOf(name);
  return index < 0 ? order.length + STORAGE_MODULES.indexOf(name) : index;
}

/** A value of the page as plain data of this realm (for deepStrictEqual). */
function plain(value) {
  return value === undefined ? undefined : JSON.parse(JSON.stringify(value));
}

/**
 * Reads what the database holds (`main`, the revision record beside it, the import
 * entries), as a test's own connection (not through the page).
 */
async function readDatabase(indexedDB) {
  const db = await new Promise((resolve) => {
    const request = indexedDB.open('tally-vale-records');
    // Not created by the page yet: leave it to the page to create.
    request.onupgradeneeded = () => request.transaction.abort();
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => resolve(null);
  });
  if (!db) return { main: undefined, revision: undefined, imports: [] };
  try {
    const names = [...db.objectStoreNames];
    const tx = db.transaction(names, 'readonly');
    const get = (request) => new Promise((resolve, reject) => {
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => reject(request.error);
    });
    const [main, revision, imports] = await Promise.all([
      get(tx.objectStore('state').get('main')),
      get(tx.objectStore('state').get('revision')),
      get(tx.objectStore('imports').getAll()),
    ]);
    return { main, revision, imports };
  } finally {
    db.close();
  }
}

module.exports = {
  createPage, corePage, loadCores, coreModules, staticCores, MemoryStorage, FakeDocument, bootModules, staticModules, manifest,
  plain, readDatabase, IDBFactory, WEB_DIR,
};
