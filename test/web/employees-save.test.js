'use strict';
// The employee directory inside the real `save` of app.js: the boot links the workers of the
// stored document, every save links those named since, and a failed commit leaves the
// directory as it was before the save.
const test = require('node:test');
const assert = require('node:assert/strict');
const { createPage, readDatabase, plain } = require('./helpers/page');

const row = (id, worker, workerPhone) => ({
  id, date: '2026-03-02', person: '김영희', personId: 'L1', worker, workerPhone, start: '09:00', end: '10:00', usage: '사용', source: 'excel',
});
const member = { id: 'id:L1', name: '김영희', personId: 'L1', status: 'active', contractStart: '2026-01-01', contractEnd: '', lastInputDate: '2026-01-10' };
const handProfile = { id: 'employee:hand', name: '나래', phone: '010-5555-6666', phoneEdited: true, note: '', sourceKeys: ['name:나래'], createdAt: '2026-01-01', lastSeenDate: '2026-01-01' };

// A page booted on a stored document, with the member change capture after app.js as on the
// real page, so that the directory step runs behind it.
async function savePage() {
  const page = createPage({ document: true });
  const line = page.document.createElement('p');
  line.id = 'message';
  page.document.body.append(line);
  const seed = createPage({ indexedDB: page.indexedDB }).load('storage.js');
  seed.context.initial = { schema: 2, rows: [row('r1', '가은', '010-1111-2222')], members: [member], employees: [handProfile] };
  await seed.run('CareStorage.load()');
  await seed.run('CareStorage.commit(initial)');
  await page.boot({ through: 'app.js', cores: true });
  page.load('member-changes-core.js', 'member-toolbar-layout.js');
  return page;
}

const ids = (employees) => employees.map((profile) => profile.id);

test('the boot and every save link the workers they find; the stored directory is the live one', async () => {
  const page = await savePage();
  const today = page.run('attendanceToday()');
  assert.deepEqual(ids(plain(page.run('employeeDirectory'))), ['employee:hand', 'employee:phone:010-1111-2222'], 'linked at boot, in memory');
  assert.equal((await readDatabase(page.indexedDB)).main.data.employees.length, 1, 'not stored before a save');

  // A weekly contract names a worker nobody has seen, and 나래 with another phone.
  page.run(`centerMembers = centerMembers.map((m) => ({ ...m, careGrade: '3', weeklyContract: { effectiveFrom: '2026-03-01', rules: [
    { id: 'w1', worker: '다솜', workerPhone: '', start: '13:00', end: '14:00', visit: 0, weekdays: [3] },
    { id: 'w2', worker: '나래', workerPhone: '010-7777-8888', start: '15:00', end: '16:00', visit: 0, weekdays: [4] },
  ] } }))`);
  assert.equal(await page.run('save()'), true);
  const { main } = await readDatabase(page.indexedDB);
  assert.deepEqual(ids(main.data.employees), ['employee:hand', 'employee:phone:010-1111-2222', 'employee:name:다솜', 'employee:phone:010-7777-8888']);
  assert.deepEqual(plain(main.data.employees), plain(page.run('employeeDirectory')));
  assert.deepEqual(main.data.employees[0], handProfile, 'a phone saved by hand is kept; the other phone is another 나래');
  assert.deepEqual(main.data.employees.slice(1).map((profile) => [profile.createdAt, profile.lastSeenDate]), [[today, today], [today, today], [today, today]]);
});

test('a failed commit leaves the directory deep-equal to what it was before the save', async () => {
  const page = await savePage();
  page.run("centerMembers = centerMembers.map((m) => ({ ...m, assignedWorker: '라온' }))");
  page.run('directoryBefore = employeeDirectory; directoryCopy = JSON.stringify(employeeDirectory)');
  page.run("careRealCommit = CareStorage.commit.bind(CareStorage); CareStorage.commit = async () => { throw new Error('디스크 오류'); }");
  assert.equal(await page.run('save()'), false);
  assert.equal(page.run('JSON.stringify(employeeDirectory) === directoryCopy'), true);
  assert.equal(page.run('employeeDirectory === directoryBefore'), true);
  assert.equal(page.document.getElementById('message').textContent, '디스크 오류');
  // The same change saved once the commit works again links the worker.
  page.run('CareStorage.commit = careRealCommit');
  assert.equal(await page.run('save()'), true);
  assert.deepEqual(ids((await readDatabase(page.indexedDB)).main.data.employees), ['employee:hand', 'employee:phone:010-1111-2222', 'employee:name:라온']);
});
