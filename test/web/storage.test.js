'use strict';
// CareStorage over IndexedDB: load and migration, revisions across windows, import
// entries and their scrubbing when members are deleted.
const fs = require('node:fs');
const path = require('node:path');
const test = require('node:test');
const assert = require('node:assert/strict');
const { createPage, readDatabase, plain, staticModules, IDBFactory } = require('./helpers/page');

const STALE = '다른 창에서 자료가 변경됐습니다. 새로고침한 뒤 다시 시도해 주세요.';
const MALFORMED = '기존 저장 자료 형식을 읽지 못했습니다. 원본은 유지했습니다.';
const NO_DATABASE = '이 브라우저에서 기록 저장소를 열 수 없습니다. 일반 크롬·엣지 창에서 다시 열어 주세요.';
const REMOVED = '회원 자료 삭제로 원본 제거';
const NEWER = '저장소가 이 화면보다 새 버전입니다. 이 창에서는 저장하지 않습니다. 새로고침해 주세요.';
const CLOSED = '다른 창에서 저장소를 새 버전으로 열어 이 창의 연결을 닫았습니다. 새로고침해 주세요.';
// What a window opened before the revision record runs (database version 1).
const VERSION_1_STORAGE = fs.readFileSync(path.join(__dirname, 'fixtures', 'storage-version-1.js'), 'utf8');
const LEGACY_KEYS = ['care-center-state-v2', 'care-check-prototype-v1', 'care-check-prototype-v1-rfid-history'];

// The storage on a page of its own. The member core (a static tag before the storage) is a
// fake that keeps the migrated members as they are: the layouts are the point here; the
// migration's members from the real core are tested below.
function storagePage(options = {}) {
  const members = { syncMembers: (list) => list };
  return createPage({ ...options, globals: { CareMembers: members, ...options.globals } }).load('seoul-clock.js', 'storage.js');
}

function row(id, person, personId) {
  return { id, date: '2026-03-05', person, personId, worker: '박요양', start: '09:00', end: '12:00', source: 'excel' };
}

function doc(members, extra = {}) {
  return { schema: 2, rows: [], members, history: [], reports: [], ...extra };
}

function entry(id, importedAt, memberIds, extra = {}) {
  return {
    id,
    fileName: `${id}.xlsx`,
    fileData: new Uint8Array([1, 2, 3, id.length]),
    fileRemoved: false,
    sourceFormat: 'daily-transmission',
    importedAt,
    added: 3,
    updated: 1,
    keptPast: 0,
    revisions: [{ existing: { id: 'r1' }, incoming: { id: 'r1' }, applied: true }],
    memberIds,
    conflicts: memberIds.map((memberId) => ({ memberId, reason: '기존 방문과 구분 필요' })),
    ...extra,
  };
}

test('an empty database without older keys loads as null and writes nothing', async () => {
  const page = storagePage();
  assert.equal(await page.run('CareStorage.load()'), null);
  const { main } = await readDatabase(page.indexedDB);
  assert.equal(main, undefined);
});

test('every operation fails with the Korean message when the browser has no IndexedDB', async () => {
  const page = createPage({ indexedDB: null }).load('storage.js');
  for (const call of ['load()', 'commit({schema: 2})', 'listImports()', 'getImport("x")']) {
    await assert.rejects(page.run(`CareStorage.${call}`), { message: NO_DATABASE }, call);
  }
});

test('one connection per page, opened at the first operation and reused', async () => {
  const factory = new IDBFactory();
  let opened = 0;
  const counting = { open: (...args) => { opened += 1; return factory.open(...args); } };
  const page = storagePage({ indexedDB: counting });
  await page.run('CareStorage.load()');
  await page.run('CareStorage.commit({schema: 2, rows: [], members: []}, {id: "e", importedAt: "2026-03-01T00:00:00.000Z"})');
  await page.run('CareStorage.listImports()');
  await page.run('CareStorage.getImport("e")');
  assert.equal(opened, 1);
});

test('migration of the older browser-storage layouts', async (t) => {
  const v2 = doc([{ id: 'id:L1', name: '김영희' }], { rows: [row('a', '김영희', 'L1')], reports: [{ id: 'rep' }] });
  const cases = [
    {
      name: 'a whole older document is taken as it is',
      keys: { 'care-center-state-v2': JSON.stringify(v2), 'care-check-prototype-v1': '[]' },
      expected: v2,
    },
    {
      name: 'attendance rows alone become a document with empty members and history',
      keys: { 'care-check-prototype-v1': JSON.stringify([row('a', '김영희', 'L1')]) },
      expected: { schema: 2, rows: [row('a', '김영희', 'L1')], members: [], history: [] },
    },
    {
      name: 'rows with the history key carry the history over',
      keys: {
        'care-check-prototype-v1': JSON.stringify([row('a', '김영희', 'L1')]),
        'care-check-prototype-v1-rfid-history': JSON.stringify([row('old', '이철수', 'L2')]),
      },
      expected: { schema: 2, rows: [row('a', '김영희', 'L1')], members: [], history: [row('old', '이철수', 'L2')] },
    },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const page = storagePage({ localStorage: c.keys });
      assert.deepEqual(plain(await page.run('CareStorage.load()')), c.expected);
      const { main } = await readDatabase(page.indexedDB);
      assert.equal(main.revision, 1);
      assert.deepEqual(plain(main.data), c.expected);
      for (const key of LEGACY_KEYS) assert.equal(page.localStorage.getItem(key), null, key);
      // The next load reads the stored revision: a commit on top of it is revision 2.
      const again = storagePage({ indexedDB: page.indexedDB, localStorage: page.localStorage });
      await again.run('CareStorage.load()');
      await again.run('CareStorage.commit({schema: 2, rows: [], members: []})');
      assert.equal((await readDatabase(page.indexedDB)).main.revision, 2);
    });
  }
});

test('an unreadable older layout fails the load, keeps every older key and writes nothing', async (t) => {
  const cases = [
    ['document that is no JSON', { 'care-center-state-v2': '{"schema":2,' }],
    ['document of another schema', { 'care-center-state-v2': JSON.stringify({ schema: 1, rows: [], members: [] }) }],
    ['document without rows', { 'care-center-state-v2': JSON.stringify({ schema: 2, members: [] }) }],
    ['document whose members are no list', { 'care-center-state-v2': JSON.stringify({ schema: 2, rows: [], members: {} }) }],
    ['rows that are no JSON', { 'care-check-prototype-v1': '[{' }],
    ['rows that are no list', { 'care-check-prototype-v1': '{"a":1}' }],
    ['history that is no JSON', { 'care-check-prototype-v1': '[]', 'care-check-prototype-v1-rfid-history': 'x' }],
  ];
  for (const [name, keys] of cases) {
    await t.test(name, async () => {
      const all = { 'care-check-prototype-v1-rfid-history': '[]', ...keys };
      const page = storagePage({ localStorage: all });
      await assert.rejects(page.run('CareStorage.load()'), { message: MALFORMED });
      assert.deepEqual(page.localStorage.toJSON(), all);
      assert.equal((await readDatabase(page.indexedDB)).main, undefined);
    });
  }
});

test('migrated rows get their members from the member synchronisation of the page', async () => {
  const rows = [
    { ...row('a', '김영희', 'L1'), usage: '사용' },
    { ...row('b', '이철수', ''), usage: '사용' },
    { ...row('c', '박철회', 'L3'), usage: '미사용' },
  ];
  // The static tags up to this storage, in page order (the member core comes before it).
  const statics = staticModules();
  const page = createPage({ localStorage: { 'care-check-prototype-v1': JSON.stringify(rows) } })
    .load(...statics.slice(0, statics.indexOf('storage.js') + 1));
  const loaded = plain(await page.run('CareStorage.load()'));
  assert.deepEqual(loaded.members.map((m) => [m.id, m.name]), [['id:L1', '김영희'], ['name:이철수', '이철수']]);
  assert.deepEqual(plain((await readDatabase(page.indexedDB)).main.data.members), loaded.members);
});

// Two pages over one database, both loaded before either commits.
async function twoWindows(indexedDB) {
  const pages = [storagePage({ indexedDB }), storagePage({ indexedDB })];
  for (const page of pages) await page.run('CareStorage.load()');
  return pages;
}

test('a second window fails after the first one committed, and keeps failing until reloaded', async () => {
  const indexedDB = new IDBFactory();
  const [first, second] = await twoWindows(indexedDB);

  await first.run('CareStorage.commit({schema: 2, rows: [], members: [{id: "first"}]})');
  await assert.rejects(second.run('CareStorage.commit({schema: 2, rows: [], members: [{id: "second"}]})'), { message: STALE });
  await assert.rejects(second.run('CareStorage.commit({schema: 2, rows: [], members: [{id: "second"}]})'), { message: STALE });
  await first.run('CareStorage.commit({schema: 2, rows: [], members: [{id: "first again"}]})');

  let { main } = await readDatabase(indexedDB);
  assert.equal(main.revision, 2);
  assert.deepEqual(plain(main.data.members), [{ id: 'first again' }]);

  const reloaded = storagePage({ indexedDB });
  assert.deepEqual(plain(await reloaded.run('CareStorage.load()')).members, [{ id: 'first again' }]);
  await reloaded.run('CareStorage.commit({schema: 2, rows: [], members: [{id: "reloaded"}]})');
  ({ main } = await readDatabase(indexedDB));
  assert.equal(main.revision, 3);
});

// A page whose store holds members m1 to m3 and three imports: e1 with m1 and m2, e2 with
// m1 alone, e3 with m3.
async function pageWithImports() {
  const page = storagePage();
  page.context.fixture = {
    document: doc([{ id: 'm1' }, { id: 'm2' }, { id: 'm3' }]),
    entries: [
      entry('e1', '2026-03-01T01:00:00.000Z', ['m1', 'm2']),
      entry('e2', '2026-03-02T01:00:00.000Z', ['m1']),
      entry('e3', '2026-03-03T01:00:00.000Z', ['m3']),
    ],
  };
  await page.run('CareStorage.load()');
  await page.run('CareStorage.commit(fixture.document)');
  for (let i = 0; i < 3; i += 1) await page.run(`CareStorage.commit(fixture.document, fixture.entries[${i}])`);
  return page;
}

function byId(entries) {
  return Object.fromEntries(entries.map((e) => [e.id, e]));
}

test('deleting a member strips the files and traces of every import that held it, and only those', async () => {
  const page = await pageWithImports();
  const before = byId((await readDatabase(page.indexedDB)).imports);
  await page.run('CareStorage.commit({schema: 2, rows: [], members: [{id: "m2"}, {id: "m3"}]})');
  const after = byId((await readDatabase(page.indexedDB)).imports);

  for (const [id, memberIds] of [['e1', ['m2']], ['e2', []]]) {
    const scrubbed = after[id];
    assert.equal(scrubbed.fileData, null, id);
    assert.equal(scrubbed.fileName, REMOVED, id);
    assert.equal(scrubbed.fileRemoved, true, id);
    assert.deepEqual(scrubbed.memberIds, memberIds, id);
    assert.deepEqual(scrubbed.conflicts.map((c) => c.memberId), memberIds, id);
    const { fileData, fileName, fileRemoved, memberIds: m, conflicts, ...rest } = before[id];
    const { fileData: f2, fileName: n2, fileRemoved: r2, memberIds: m2, conflicts: c2, ...restAfter } = scrubbed;
    assert.deepEqual(restAfter, rest, `${id}: counts and revisions stay`);
  }
  assert.deepEqual(after.e3, before.e3);
  assert.equal((await readDatabase(page.indexedDB)).main.revision, 5);
});

test('a failing commit leaves the document and the imports as they were, scrubbing included', async () => {
  const page = await pageWithImports();
  const before = await readDatabase(page.indexedDB);
  // m1 disappears, but the new entry reuses the id of e3: the whole transaction fails.
  await assert.rejects(page.run('CareStorage.commit({schema: 2, rows: [], members: [{id: "m2"}]}, fixture.entries[2])'), (error) => {
    assert.ok(error.message && error.message !== STALE, error.message);
    return true;
  });
  assert.deepEqual(await readDatabase(page.indexedDB), before);
  // The page's revision did not move: the next commit succeeds as revision 5.
  await page.run('CareStorage.commit(fixture.document)');
  assert.equal((await readDatabase(page.indexedDB)).main.revision, 5);
});

test('clearing the imports in a commit that also removes members leaves an empty history', async () => {
  const page = await pageWithImports();
  await page.run('CareStorage.commit({schema: 2, rows: [], members: [], history: []}, null, {clearImports: true})');
  const { main, imports } = await readDatabase(page.indexedDB);
  assert.deepEqual(imports, []);
  assert.deepEqual(plain(main.data.members), []);
  assert.deepEqual(plain(await page.run('CareStorage.listImports()')), []);
});

test('an entry committed together with clearing the imports is kept', async () => {
  const page = await pageWithImports();
  page.context.fresh = entry('e4', '2026-03-04T01:00:00.000Z', ['m1']);
  await page.run('CareStorage.commit(fixture.document, fresh, {clearImports: true})');
  const { imports } = await readDatabase(page.indexedDB);
  assert.deepEqual(imports.map((e) => e.id), ['e4']);
  assert.ok(imports[0].fileData, 'bytes of the new entry');
});

test('listImports answers newest first without bytes; getImport answers the whole entry', async () => {
  const page = await pageWithImports();
  // An older entry stored without its bytes.
  page.context.late = entry('e0', '2026-02-01T01:00:00.000Z', ['m2'], { fileData: null, fileRemoved: true });
  await page.run('CareStorage.commit(fixture.document, late)');

  const list = plain(await page.run('CareStorage.listImports()'));
  assert.deepEqual(list.map((e) => [e.id, e.hasFile]), [['e3', true], ['e2', true], ['e1', true], ['e0', false]]);
  for (const listed of list) assert.equal('fileData' in listed, false, listed.id);
  assert.deepEqual(list[0].memberIds, ['m3']);

  const whole = await page.run('CareStorage.getImport("e2")');
  assert.deepEqual([...whole.fileData], [1, 2, 3, 2]);
  assert.equal(whole.fileName, 'e2.xlsx');
  assert.equal(await page.run('CareStorage.getImport("nothing")'), undefined);
});

test('a store holding only the full record (no revision record yet) is checked and scrubbed the same way', async () => {
  // Written as a store of the same schema would be by an earlier page.
  const indexedDB = new IDBFactory();
  await new Promise((resolve, reject) => {
    const request = indexedDB.open('tally-vale-records', 1);
    request.onupgradeneeded = () => {
      const db = request.result;
      db.createObjectStore('state');
      db.createObjectStore('imports', { keyPath: 'id' }).createIndex('byImportedAt', 'importedAt', { unique: false });
    };
    request.onsuccess = () => {
      const db = request.result;
      const tx = db.transaction(['state', 'imports'], 'readwrite');
      tx.objectStore('state').put({ revision: 4, data: doc([{ id: 'm1' }, { id: 'm2' }]) }, 'main');
      tx.objectStore('imports').put(entry('e1', '2026-03-01T01:00:00.000Z', ['m1']));
      tx.oncomplete = () => { db.close(); resolve(); };
      tx.onabort = () => reject(tx.error);
    };
    request.onerror = () => reject(request.error);
  });
  const [first, second] = await twoWindows(indexedDB);
  await first.run('CareStorage.commit({schema: 2, rows: [], members: [{id: "m2"}]})');
  await assert.rejects(second.run('CareStorage.commit({schema: 2, rows: [], members: []})'), { message: STALE });
  const { main, imports } = await readDatabase(indexedDB);
  assert.equal(main.revision, 5);
  assert.equal(imports[0].fileName, REMOVED);
  assert.deepEqual(imports[0].memberIds, []);
});

// A page running the storage module of database version 1.
function version1Page(options = {}) {
  const page = createPage(options);
  page.run(VERSION_1_STORAGE);
  return page;
}

// Opens the database at `version` from a connection of the test's own; answers how the
// open ended ('opened' or 'blocked') after `upgrade(db, transaction)` ran, if any.
function openAt(indexedDB, version, upgrade = () => {}) {
  return new Promise((resolve, reject) => {
    const request = indexedDB.open('tally-vale-records', version);
    request.onupgradeneeded = () => upgrade(request.result, request.transaction);
    request.onblocked = () => resolve('blocked');
    request.onsuccess = () => { request.result.close(); resolve('opened'); };
    request.onerror = () => reject(request.error);
  });
}

test('a window of database version 1 still open is closed by the upgrade and never writes again', async () => {
  const indexedDB = new IDBFactory();
  const older = version1Page({ indexedDB });
  older.context.fixture = { document: doc([{ id: 'm1' }, { id: 'm2' }]), entry: entry('e1', '2026-03-01T01:00:00.000Z', ['m1']) };
  await older.run('CareStorage.load()');
  await older.run('CareStorage.commit(fixture.document)');
  await older.run('CareStorage.commit(fixture.document, fixture.entry)');

  // Its connection is open; the newer page's upgrade is not blocked by it.
  const page = storagePage({ indexedDB });
  assert.deepEqual(plain(await page.run('CareStorage.load()')), doc([{ id: 'm1' }, { id: 'm2' }]));
  const upgraded = await readDatabase(indexedDB);
  assert.equal(upgraded.main.revision, 2);
  assert.deepEqual(upgraded.revision, { revision: 2 }, 'the revision record starts where version 1 left off');

  // The older window cannot reopen version 1 (its own message), nor can one opened later.
  await assert.rejects(older.run('CareStorage.commit({schema: 2, rows: [], members: [{id: "older"}]})'), { message: NO_DATABASE });
  await assert.rejects(older.run('CareStorage.commit({schema: 2, rows: [], members: [{id: "older"}]})'), { message: NO_DATABASE });
  await assert.rejects(version1Page({ indexedDB }).run('CareStorage.load()'), { message: NO_DATABASE });
  assert.deepEqual(await readDatabase(indexedDB), upgraded);

  // The newer page goes on from revision 2 and scrubs by the members it loaded.
  await page.run('CareStorage.commit({schema: 2, rows: [], members: [{id: "m2"}]})');
  const after = await readDatabase(indexedDB);
  assert.deepEqual([after.main.revision, after.revision], [3, { revision: 3 }]);
  assert.deepEqual(plain(after.main.data.members), [{ id: 'm2' }]);
  assert.equal(after.imports[0].fileName, REMOVED);
});

test('a database of a newer version than this page knows: every operation says so and nothing is written', async () => {
  const indexedDB = new IDBFactory();
  assert.equal(await openAt(indexedDB, 3, (db) => {
    db.createObjectStore('state');
    db.createObjectStore('imports', { keyPath: 'id' }).createIndex('byImportedAt', 'importedAt', { unique: false });
  }), 'opened');
  const keys = { 'care-check-prototype-v1': JSON.stringify([row('a', '김영희', 'L1')]) };
  const page = storagePage({ indexedDB, localStorage: keys });
  for (const call of ['load()', 'commit({schema: 2, rows: [], members: []})', 'listImports()', 'getImport("x")']) {
    await assert.rejects(page.run(`CareStorage.${call}`), { message: NEWER }, call);
  }
  assert.deepEqual(page.localStorage.toJSON(), keys, 'the older layout is not migrated either');
  assert.deepEqual(await readDatabase(indexedDB), { main: undefined, revision: undefined, imports: [] });
});

test('a newer version opened in another window closes this page\'s connection for good and tells the page', async () => {
  const indexedDB = new IDBFactory();
  const events = [];
  const page = storagePage({ indexedDB, globals: { CustomEvent, dispatchEvent: (event) => events.push(event) } });
  await page.run('CareStorage.load()');
  await page.run('CareStorage.commit({schema: 2, rows: [], members: [{id: "m1"}]})');
  const before = await readDatabase(indexedDB);
  assert.deepEqual(events, []);

  assert.equal(await openAt(indexedDB, 3), 'opened', 'the newer version does not wait for this page');
  assert.deepEqual(events.map((event) => [event.type, event.detail.message]), [['care-storage-closed', CLOSED]]);
  for (const call of ['commit({schema: 2, rows: [], members: []})', 'load()', 'listImports()', 'getImport("x")']) {
    await assert.rejects(page.run(`CareStorage.${call}`), { message: CLOSED }, call);
  }
  assert.deepEqual(await readDatabase(indexedDB), before);
});

test('the stored document is the one given at the call: changes made to it afterwards are not stored', async () => {
  const page = storagePage();
  await page.run('CareStorage.load()');
  await page.run(`
    given = { schema: 2, rows: [{ id: 'r1', worker: '박요양' }], members: [{ id: 'm1', name: '김영희' }] };
    pending = CareStorage.commit(given);
    given.rows[0].worker = '바뀜';
    given.members.push({ id: 'm2' });
    given.schema = 3;
    pending;
  `);
  let { main } = await readDatabase(page.indexedDB);
  assert.deepEqual(plain(main.data), { schema: 2, rows: [{ id: 'r1', worker: '박요양' }], members: [{ id: 'm1', name: '김영희' }] });
  page.run('given.members[0].name = "다시 바뀜"');
  ({ main } = await readDatabase(page.indexedDB));
  assert.equal(main.data.members[0].name, '김영희');
});
