'use strict';
// The shared storage of port 43177 (local-storage.js) against a stand-in of the local
// application: which pages use it, the one-time merge of the browser's own storage and
// its retry, Base64 import files, and the failure texts.
const test = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const { createPage, plain, MemoryStorage, IDBFactory } = require('./helpers/page');
const { createCenterServer } = require('./helpers/center-server');

const PAGE = 'http://127.0.0.1:43177/';
const UNREACHABLE = '공통 수급자 저장소에 연결하지 못했습니다.';
const EMPTY = { schema: 2, rows: [], members: [], history: [], reports: [] };

async function withServer(initial, body) {
  const server = await createCenterServer(initial).listen();
  try {
    await body(server);
  } finally {
    await server.close();
  }
}

function sharedPage(server, options = {}) {
  const url = options.url || PAGE;
  return createPage({ url, fetch: server.fetchFor(new URL(url).origin), ...options }).load('storage.js', 'local-storage.js');
}

// What this browser kept on its own before the shared storage: a document and two imports.
async function browserWithOwnData(localStorage = new MemoryStorage()) {
  const indexedDB = new IDBFactory();
  const own = createPage({ indexedDB, localStorage }).load('storage.js');
  const bytes = crypto.randomBytes(100_000);  // several Base64 slices, not a multiple of 3
  own.context.fixture = {
    document: {
      schema: 2,
      rows: [{ id: 'own-row' }],
      members: [{ id: 'm1', personId: 'P1' }, { id: 'm2', personId: 'P2' }, { id: 'm3', personId: '' }],
      history: [{ id: 'own-history' }],
      reports: [{ id: 'r1' }, { id: 'r2' }],
      employees: [{ id: 'e1' }],
      staffReports: [{ id: 's1' }],
    },
    entries: [
      { id: 'old', importedAt: '2026-01-01T00:00:00.000Z', fileName: 'old.xlsx', fileData: null, fileRemoved: true, memberIds: [] },
      { id: 'new', importedAt: '2026-02-01T00:00:00.000Z', fileName: 'new.xlsx', fileData: new Uint8Array(bytes), memberIds: ['m1'] },
    ],
  };
  await own.run('CareStorage.load()');
  await own.run('CareStorage.commit(fixture.document)');
  await own.run('CareStorage.commit(fixture.document, fixture.entries[0])');
  await own.run('CareStorage.commit(fixture.document, fixture.entries[1])');
  return { indexedDB, localStorage, bytes };
}

const SHARED = {
  revision: 7,
  document: {
    schema: 2,
    rows: [{ id: 'shared-row' }],
    members: [{ id: 'm1', name: 'shared' }, { id: 'x', personId: 'P2' }],
    history: [],
    reports: [{ id: 'r1', shared: true }],
    officeTasks: { tasks: [{ id: 't' }], completions: {} },
  },
};

test('only a page of 127.0.0.1 or localhost on port 43177 uses the shared storage', async (t) => {
  const cases = [
    ['http://127.0.0.1:43177/', true],
    ['http://localhost:43177/index.html', true],
    ['http://127.0.0.1:43176/', false],
    ['http://example.test:43177/', false],
  ];
  for (const [url, shared] of cases) {
    await t.test(url, async () => {
      await withServer({}, async (server) => {
        const page = sharedPage(server, { url, localStorage: { 'marigold-shared-migrated': '1' } });
        const loaded = plain(await page.run('CareStorage.load()'));
        assert.equal(server.requests.length > 0, shared);
        assert.deepEqual(loaded, shared ? EMPTY : null);
      });
    });
  }
});

test('a null shared document is replaced by an empty one; every request carries the local headers', async () => {
  await withServer({}, async (server) => {
    const page = sharedPage(server);
    assert.deepEqual(plain(await page.run('CareStorage.load()')), EMPTY);
    assert.deepEqual(server.state.document, EMPTY);
    assert.equal(server.state.revision, 1);
    assert.equal(page.localStorage.getItem('marigold-shared-migrated'), '1');
    for (const request of server.requests) {
      assert.equal(request.headers['x-assist-local'], '1');
      assert.equal(request.headers['content-type'], 'application/json');
    }
    // Commits send the revision of the last answer.
    page.context.next = { ...EMPTY, members: [{ id: 'm' }] };
    await page.run('CareStorage.commit(next)');
    await page.run('CareStorage.commit(next, null, {clearImports: true})');
    const puts = server.requests.filter((r) => r.method === 'PUT').map((r) => [r.body.revision, r.body.options]);
    assert.deepEqual(puts, [[null, {}], [1, {}], [2, { clearImports: true }]]);
  });
});

test('the first load merges what this browser kept and sends its imports with their bytes', async () => {
  const own = await browserWithOwnData();
  await withServer(structuredClone(SHARED), async (server) => {
    const page = sharedPage(server, { indexedDB: own.indexedDB, localStorage: own.localStorage });
    const loaded = plain(await page.run('CareStorage.load()'));
    const expected = {
      ...SHARED.document,
      members: [{ id: 'm1', name: 'shared' }, { id: 'x', personId: 'P2' }, { id: 'm3', personId: '' }],
      rows: [{ id: 'shared-row' }],
      history: [{ id: 'own-history' }],
      reports: [{ id: 'r1', shared: true }, { id: 'r2' }],
      employees: [{ id: 'e1' }],
      staffReports: [{ id: 's1' }],
    };
    assert.deepEqual(loaded, expected);
    assert.deepEqual(server.state.document, expected);
    assert.equal(server.state.revision, 10, 'the merged document, then one commit per import');
    assert.equal(page.localStorage.getItem('marigold-shared-migrated'), '1');

    const sent = server.state.imports.get('new');
    assert.equal(typeof sent.fileData, 'string');
    assert.deepEqual(Buffer.from(sent.fileData, 'base64'), own.bytes);
    assert.equal(server.state.imports.get('old').fileData, null);

    const list = plain(await page.run('CareStorage.listImports()'));
    assert.deepEqual(list.map((e) => [e.id, e.hasFile, 'fileData' in e]), [['new', true, false], ['old', false, false]]);
    const whole = await page.run('CareStorage.getImport("new")');
    assert.deepEqual(Buffer.from(whole.fileData), own.bytes);

    // Later loads do not merge again.
    const puts = server.requests.filter((r) => r.method === 'PUT').length;
    await sharedPage(server, { indexedDB: own.indexedDB, localStorage: own.localStorage }).run('CareStorage.load()');
    assert.equal(server.requests.filter((r) => r.method === 'PUT').length, puts);
  });
});

test('a merge that fails half-way is not marked done and completes at the next load without repeats', async () => {
  const own = await browserWithOwnData();
  await withServer(structuredClone(SHARED), async (server) => {
    server.failNext('PUT', (path, body) => body.entry && body.entry.id === 'new', 507, { detail: '공통 저장 공간이 부족합니다.' });
    const first = sharedPage(server, { indexedDB: own.indexedDB, localStorage: own.localStorage });
    await assert.rejects(first.run('CareStorage.load()'), { message: '공통 저장 공간이 부족합니다.' });
    assert.equal(own.localStorage.getItem('marigold-shared-migrated'), null);
    assert.deepEqual([...server.state.imports.keys()], ['old']);
    const merged = structuredClone(server.state.document);

    const second = sharedPage(server, { indexedDB: own.indexedDB, localStorage: own.localStorage });
    assert.deepEqual(plain(await second.run('CareStorage.load()')), merged);
    assert.deepEqual([...server.state.imports.keys()].sort(), ['new', 'old']);
    assert.deepEqual(Buffer.from(server.state.imports.get('new').fileData, 'base64'), own.bytes);
    assert.equal(own.localStorage.getItem('marigold-shared-migrated'), '1');
  });
});

test('refusals of the local application reach the user as its detail or the fixed text', async (t) => {
  const cases = [
    ['a detail text', 500, { detail: '공통 자료를 저장하지 못했습니다.' }, '공통 자료를 저장하지 못했습니다.'],
    ['no detail', 503, { error: 'x' }, UNREACHABLE],
    ['a detail that is no text', 422, { detail: [{ msg: 'field required' }] }, UNREACHABLE],
    ['an answer that is no JSON', 502, 'not json', UNREACHABLE],
  ];
  for (const [name, status, body, expected] of cases) {
    await t.test(name, async () => {
      await withServer({}, async (server) => {
        const page = sharedPage(server, { localStorage: { 'marigold-shared-migrated': '1' } });
        await page.run('CareStorage.load()');
        server.failNext('PUT', () => true, status, body);
        await assert.rejects(page.run('CareStorage.commit({schema: 2, rows: [], members: []})'), { message: expected });
      });
    });
  }
  await t.test('nobody listening', async () => {
    const page = createPage({ url: PAGE, fetch: () => Promise.reject(new TypeError('fetch failed')) }).load('storage.js', 'local-storage.js');
    await assert.rejects(page.run('CareStorage.load()'), { message: UNREACHABLE });
  });
});

test('a second window\'s commit is refused by the application after the first one\'s', async () => {
  await withServer({}, async (server) => {
    const marked = { 'marigold-shared-migrated': '1' };
    const first = sharedPage(server, { localStorage: marked });
    const second = sharedPage(server, { localStorage: marked });
    await first.run('CareStorage.load()');
    await second.run('CareStorage.load()');
    await first.run('CareStorage.commit({schema: 2, rows: [], members: [{id: "a"}]})');
    await assert.rejects(second.run('CareStorage.commit({schema: 2, rows: [], members: [{id: "b"}]})'), { message: '다른 창에서 공통 자료가 변경됐습니다.' });
    assert.deepEqual(server.state.document.members, [{ id: 'a' }]);
  });
});

test('getImport asks for the URL-encoded id', async () => {
  await withServer({ imports: [{ id: 'a/b c', fileName: 'x.xlsx', fileData: Buffer.from([7, 8, 9]).toString('base64') }] }, async (server) => {
    const page = sharedPage(server, { localStorage: { 'marigold-shared-migrated': '1' } });
    const entry = await page.run('CareStorage.getImport("a/b c")');
    assert.deepEqual([...entry.fileData], [7, 8, 9]);
    assert.equal(server.requests.at(-1).path, '/api/center/imports/a%2Fb%20c');
  });
});

test('the application gets the document as it was at the commit: the caller may change it meanwhile', async () => {
  await withServer({}, async (server) => {
    const page = sharedPage(server, { localStorage: { 'marigold-shared-migrated': '1' } });
    await page.run('CareStorage.load()');
    await page.run(`
      given = { schema: 2, rows: [{ id: 'r1', worker: '박요양' }], members: [{ id: 'm1' }] };
      pending = CareStorage.commit(given);
      given.rows[0].worker = '바뀜';
      given.members = [];
      pending;
    `);
    assert.deepEqual(server.state.document, { schema: 2, rows: [{ id: 'r1', worker: '박요양' }], members: [{ id: 'm1' }] });
  });
});
