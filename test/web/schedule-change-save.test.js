'use strict';
// A schedule change committed by a page through the real `save` of app.js: one new revision
// with the changed member, or, when the commit fails, the member list as it was.
const test = require('node:test');
const assert = require('node:assert/strict');
const { createPage, readDatabase, plain } = require('./helpers/page');

const STALE = '다른 창에서 자료가 변경됐습니다. 새로고침한 뒤 다시 시도해 주세요.';
const AT = '2026-03-05T01:00:00.000Z';

const rule = (id, worker, start, end, weekdays) => ({ id, worker, workerPhone: '', start, end, visit: 0, weekdays });
const member = {
  id: 'id:L1', name: '김영희', personId: 'L1', status: 'active', contractStart: '2026-01-01', contractEnd: '2026-12-31', lastInputDate: '2026-01-10',
  weeklyContract: { effectiveFrom: '2026-01-01', rules: [rule('r', '가은', '09:00', '11:00', [1])], savedAt: AT, source: 'weekly-contract', ignoredChangeIds: [], ignoredSingleIds: [], ignoredRestorationIds: [] },
  scheduleChanges: [{ id: 'c1', workerKey: 'name:가은', worker: '가은', workerPhone: '', benefit: '방문요양', effectiveFrom: '2026-03-16', beforeScopes: [], rules: [rule('t', '가은', '13:00', '14:00', [1])] }],
};
const record = { date: '2026-03-09', worker: '가은', workerPhone: '', benefit: '방문요양' };

// Each change as the page's editors will call it: the member in, the changed member out.
const CHANGES = {
  'one-time change': `CareMembers.applyScheduleChange(m, record, [{ id: 'p', start: '15:00', end: '16:00', dates: ['2026-03-09'] }], 'once', '2026-03-09', '2026-03-05', { wholeMember: true, at })`,
  'restoration': `CareMembers.restoreScheduleRange(m, 'c1', '2026-03-16', '2026-03-31', at)`,
  'weekly contract': `CareWeeklyContract.save(m, [{ id: 'w', worker: '나래', workerPhone: '', start: '10:00', end: '12:00', visit: 0, weekdays: [2] }], at)`,
  'permanent change': `CarePermanentChange.prepare(m, { effectiveFrom: '2026-03-10', record, patterns: [{ id: 'p', start: '08:00', end: '09:00', dates: ['2026-03-10'] }] }, at, 'pc1').candidate`,
};

async function seededPage(indexedDB) {
  const page = createPage({ document: true, ...(indexedDB ? { indexedDB } : {}) });
  const line = page.document.createElement('p');
  line.id = 'message';
  page.document.body.append(line);
  const seed = createPage({ indexedDB: page.indexedDB }).load('storage.js');
  seed.context.initial = { schema: 2, rows: [], members: [member] };
  await seed.run('CareStorage.load()');
  await seed.run('CareStorage.commit(initial)');
  await page.boot({ through: 'member-assignment-core.js', cores: true });
  Object.assign(page.context, { record, at: AT });
  return page;
}

// Applies one change to the member and saves; on a false answer the caller's own list goes back.
function applyAndSave(page, change) {
  return page.run(`(async () => {
    const before = centerMembers;
    centerMembers = centerMembers.map((m) => (m.id === 'id:L1' ? ${change} : m));
    const changed = centerMembers;
    const saved = await save();
    if (!saved) centerMembers = before;
    return { saved, changed, before };
  })()`);
}

test('each change kind applied by a page is stored by save as one revision', async (t) => {
  for (const [kind, change] of Object.entries(CHANGES)) {
    await t.test(kind, async () => {
      const page = await seededPage();
      const { saved, changed } = plain(await applyAndSave(page, change));
      assert.equal(saved, true);
      const { main } = await readDatabase(page.indexedDB);
      assert.equal(main.revision, 2);
      const stored = main.data.members.find((item) => item.id === 'id:L1');
      assert.deepEqual(plain(stored), changed.find((item) => item.id === 'id:L1'));
      assert.notDeepEqual(plain(stored), member);
      assert.equal(stored.lastInputDate, '2026-03-05', 'touched');
    });
  }
});

test('a failed save leaves the stored member and the live list as they were', async () => {
  const page = await seededPage();
  // Another window commits first: this page's revision is stale.
  const other = createPage({ indexedDB: page.indexedDB }).load('storage.js');
  await other.run('CareStorage.load()');
  other.context.data = { schema: 2, rows: [], members: [member] };
  await other.run('CareStorage.commit(data)');
  const { saved, before } = plain(await applyAndSave(page, CHANGES['one-time change']));
  assert.equal(saved, false);
  assert.deepEqual(plain(page.run('centerMembers')), before);
  assert.equal(plain(page.run('centerMembers'))[0].singleScheduleChanges, undefined);
  const { main } = await readDatabase(page.indexedDB);
  assert.equal(main.revision, 2);
  assert.deepEqual(plain(main.data.members), [member]);
  assert.equal(page.document.getElementById('message').textContent, STALE, 'the user is told why');
});
