'use strict';
// The owner of the center state (center-state.js): one commit path that swaps in what a
// screen changed, stores it as one revision or puts every field back, and then tells its
// subscribers; the document's global names as accessors onto it.
const test = require('node:test');
const assert = require('node:assert/strict');
const { createPage, readDatabase, plain } = require('./helpers/page');

const STALE = '다른 창에서 자료가 변경됐습니다. 새로고침한 뒤 다시 시도해 주세요.';
const FAILED = '저장하지 못했습니다. 기존 자료는 유지했습니다.';
const QUOTA = '브라우저의 저장 공간이 부족합니다. 기존 자료는 유지했습니다. 브라우저 설정에서 저장 공간을 확보한 뒤 다시 시도해 주세요.';
const { IDBObjectStore } = require('fake-indexeddb');
const FIELDS = ['rows', 'members', 'history', 'reports', 'staffReports', 'employees', 'officeTasks', 'centerProfile'];
const INITIAL = {
  schema: 2, rows: [{ id: 'r1' }], members: [{ id: 'm1', name: '김하나' }, { id: 'm2', name: '이둘' }], history: [{ id: 'h1' }],
  reports: [{ id: 'rep1' }], staffReports: [{ id: 's1' }], employees: [{ id: 'e1' }],
  officeTasks: { tasks: [], completions: {} }, centerProfile: { name: '센터', institutionCode: '1' },
};
// A changed value of every field.
const CHANGED = {
  rows: [{ id: 'r2' }], members: [{ id: 'm1', name: '김하나' }], history: [], reports: [{ id: 'rep2' }], staffReports: [],
  employees: [{ id: 'e2' }], officeTasks: { tasks: [{ id: 't' }], completions: {} }, centerProfile: { name: '새 센터', institutionCode: '2' },
};

async function bootedPage(initial = INITIAL) {
  const page = createPage({ document: true });
  const main = page.document.createElement('main');
  main.id = 'appMain';
  const message = page.document.createElement('p');
  message.id = 'message';
  main.append(message);
  page.document.body.append(main);
  if (initial) {
    const seed = createPage({ indexedDB: page.indexedDB }).load('storage.js');
    seed.context.initial = initial;
    await seed.run('CareStorage.load()');
    await seed.run('CareStorage.commit(initial)');
  }
  await page.boot({ through: 'center-state.js' });
  page.run('var notices = [], ended = []; CareCenter.onCommitted((n) => notices.push({ changed: [...n.changed].sort(), imports: n.imports })); CareCenter.onSaveEnded((ok, m) => ended.push([ok, m]));');
  return page;
}

const live = (page) => plain(page.run('CareCenter.snapshot()'));

async function otherWindowSaves(page) {
  const other = createPage({ indexedDB: page.indexedDB }).load('storage.js');
  await other.run('CareStorage.load()');
  await other.run('CareStorage.commit({schema: 2, rows: [], members: []})');
}

test('a commit stores every changed field as one revision and tells what changed', async () => {
  const page = await bootedPage();
  // The directory's step derives a new list at every save; here only the given fields change.
  page.run('CARE_SAVE_STEPS.employeeDirectory = null;');
  page.context.changes = CHANGED;
  const result = await page.run('CareCenter.commit(changes)');
  assert.deepEqual(plain(result), { ok: true, message: '' });
  const { main } = await readDatabase(page.indexedDB);
  assert.equal(main.revision, 2);
  assert.deepEqual(plain(main.data), { schema: 2, ...CHANGED });
  assert.deepEqual(live(page), CHANGED);
  // members lost m2: its import entries are scrubbed, so the list of imports changed too.
  assert.deepEqual(plain(page.context.notices), [{ changed: [...FIELDS].sort(), imports: true }]);
  assert.deepEqual(plain(page.context.ended), [[true, '']]);

  // Only the fields that are other values count as changed; an entry changes the imports.
  page.context.entry = { id: 'imp', importedAt: '2027-01-05T00:00:00.000Z', memberIds: [] };
  await page.run(`CareCenter.commit({ rows: [...rows, { id: 'r3' }] }, { entry })`);
  await page.run(`CareCenter.commit({ centerProfile: { ...centerProfile, name: '또 센터' } })`);
  assert.deepEqual(plain(page.context.notices).slice(1), [{ changed: ['rows'], imports: true }, { changed: ['centerProfile'], imports: false }]);
  assert.equal((await readDatabase(page.indexedDB)).imports.length, 1);
});

test('a failed commit puts back every field it was given, says why once, and tells no subscriber of a commit', async (t) => {
  const cases = [
    ['another window committed first', otherWindowSaves, STALE],
    ['a save step threw', (page) => page.run(`CARE_SAVE_STEPS.needsPlanPolicy = () => { throw new Error('정리 실패'); };`), '정리 실패'],
    // The browser's own text of an exception (English) never reaches the office.
    ['the store could not copy the document', (page) => { page.context.changes = { ...CHANGED, rows: [{ id: 'r9', print() {} }] }; }, FAILED],
    ['a save step broke', (page) => page.run(`CARE_SAVE_STEPS.needsPlanPolicy = () => { null.x; };`), FAILED],
    ['the disk is full', (page, t) => {
      const put = IDBObjectStore.prototype.put;
      IDBObjectStore.prototype.put = () => { throw new DOMException('The quota has been exceeded.', 'QuotaExceededError'); };
      t.after(() => { IDBObjectStore.prototype.put = put; });
    }, QUOTA],
  ];
  for (const [name, prepare, message] of cases) {
    await t.test(name, async () => {
      const page = await bootedPage();
      page.context.changes = CHANGED;
      await prepare(page, t);
      const before = live(page);
      const stored = await readDatabase(page.indexedDB);
      page.run('var FIELDS_BEFORE = CareCenter.FIELDS.map((field) => CareCenter.get(field));');
      const result = plain(await page.run('CareCenter.commit(changes)'));
      assert.equal(result.ok, false);
      if (typeof message === 'string') assert.equal(result.message, message);
      else assert.match(result.message, message);
      assert.deepEqual(live(page), before);
      assert.equal(page.run('CareCenter.FIELDS.every((field, i) => CareCenter.get(field) === FIELDS_BEFORE[i])'), true, 'the same objects, not copies');
      assert.deepEqual(await readDatabase(page.indexedDB), stored);
      assert.equal(page.document.getElementById('message').textContent, result.message);
      assert.deepEqual(plain(page.context.notices), []);
      assert.deepEqual(plain(page.context.ended), [[false, result.message]]);
      assert.equal(page.run('lastSaveFailure'), result.message);
      assert.equal(page.run('centerSaving'), false);
    });
  }
});

test('a screen\'s failure line says each thing once', async () => {
  const page = await bootedPage();
  const text = (lead, message) => page.run('CareCenter.failureText')(lead, message);
  const cases = [
    ['저장하지 못했습니다.', FAILED, '저장하지 못했습니다.'],
    ['저장하지 못했습니다. 기존 센터정보는 유지됩니다.', FAILED, '저장하지 못했습니다. 기존 센터정보는 유지됩니다.'],
    ['저장하지 못했습니다.', QUOTA, `저장하지 못했습니다. ${QUOTA}`],
    ['저장하지 못했습니다.', STALE, `저장하지 못했습니다. ${STALE}`],
    ['복원하지 못했습니다.', '', '복원하지 못했습니다.'],
  ];
  for (const [lead, message, expected] of cases) assert.equal(text(lead, message), expected, message);
  assert.equal(text('저장하지 못했습니다.', undefined), '저장하지 못했습니다.', 'no failure yet');
});

test('persistCenter and save commit through the same path; a save during a save is refused untouched', async () => {
  const page = await bootedPage();
  page.run(`var first = persistCenter([{ id: 'm9' }], rows, centerHistory, { officeTasks: { tasks: [{ id: 'x' }], completions: {} }, reports: undefined });`);
  assert.equal(page.run('centerSaving'), true);
  const busy = plain(await page.run(`CareCenter.commit({ rows: [] })`));
  assert.deepEqual(busy, { ok: false, message: '저장 중입니다. 잠시 후 다시 시도해 주세요.' });
  assert.equal(await page.run('first'), true);
  const { main } = await readDatabase(page.indexedDB);
  assert.deepEqual(plain(main.data.members), [{ id: 'm9' }]);
  assert.deepEqual(plain(main.data.rows), INITIAL.rows, 'the refused commit changed nothing');
  assert.deepEqual(plain(main.data.reports), INITIAL.reports, 'a field handed over as undefined is not handed over');
  assert.deepEqual(plain(main.data.officeTasks), { tasks: [{ id: 'x' }], completions: {} });

  // A global name assigned by an older module changes the live copy; save stores it.
  page.run(`staffReports = [{ id: 's9' }];`);
  assert.deepEqual(plain(page.run('CareCenter.get("staffReports")')), [{ id: 's9' }]);
  assert.equal(await page.run('save()'), true);
  assert.deepEqual(plain((await readDatabase(page.indexedDB)).main.data.staffReports), [{ id: 's9' }]);
});

test('the owner refuses what is no field, and its flags cannot be set from outside', async () => {
  const page = await bootedPage(null);
  await assert.rejects(page.run(`CareCenter.commit({ member: [] })`), /no field "member"/);
  assert.throws(() => page.run(`CareCenter.adopt({ rowz: [] })`), /no field "rowz"/);
  try { page.run(`centerSaving = true;`); } catch (error) { /* a browser refuses the assignment outright */ }
  assert.equal(page.run('centerSaving'), false);
  assert.throws(() => page.run(`let rows = [];`), { name: 'SyntaxError' }, 'no second declaration can split the live copy');
  assert.deepEqual(live(page), {
    rows: [], members: [], history: [], reports: [], staffReports: [], employees: [],
    officeTasks: { tasks: [], completions: {} }, centerProfile: { name: '금잔화재가장기요양(센터)', institutionCode: '' },
  });
  // A subscriber that throws does not turn a durable commit into a failure.
  page.run(`CareCenter.onCommitted(() => { throw new Error('그리기 실패'); }); console.error = () => {};`);
  assert.equal(plain(await page.run(`CareCenter.commit({ rows: [{ id: 'r' }] })`)).ok, true);
  assert.equal((await readDatabase(page.indexedDB)).main.revision, 1);
});
