'use strict';
// The center survives its browser data being cleared: a save hands the day's copy to the
// real host, the site's storage is cleared through the browser itself, and after a reload
// one question brings every recipient and visit back; declined, nothing changes.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startSession, openApp, storedState } = require('./harness');

const ORIGIN = 'http://127.0.0.1:43176';
const CLOCK = '2027-01-05T18:02:00+09:00';
let session;
test.before(async () => { session = await startSession(); });
test.after(async () => { await session.close(); });

async function newPage() {
  const page = await session.newPage();
  await page.clock.install({ time: new Date(CLOCK) });
  return page;
}

const listCopies = (page) => page.evaluate(async () => (await (await fetch('/api/care-backups')).json()).backups);

async function clearSiteData(page) {
  const cdp = await session.context.newCDPSession(page);
  await cdp.send('Storage.clearDataForOrigin', { origin: ORIGIN, storageTypes: 'all' });
  await cdp.detach();
}

// What a restore must bring back: the recipients and visits, in full.
const centerOf = (stored) => ({ members: stored.data.members, rows: stored.data.rows });

test('a saved center is copied to the host and comes back after its browser data were cleared', async () => {
  const page = await newPage();
  assert.equal(await openApp(page), 'ready');
  // Recipients and visits in the day's first save: that save is what is handed over (later
  // saves of the day go with the hand-over at quit).
  const visits = [
    { id: 'v1', person: '김하나', personId: 'L1000000001', date: '2027-01-04', start: '09:00', end: '10:00', worker: '가은' },
    { id: 'v2', person: '이두리', personId: 'L1000000002', date: '2027-01-05', start: '13:00', end: '14:30', worker: '나래' },
  ];
  const people = [['김하나', 'L1000000001'], ['이두리', 'L1000000002'], ['박세나', 'L1000000003']];
  assert.equal(await page.evaluate(async ({ people, visits }) => {
    let members = centerMembers;
    for (const [name, personId] of people) members = CareMembers.register(members, { name, personId }, '2027-01-05').members;
    return (await CareCenter.commit({ members, rows: visits })).ok;
  }, { people, visits }), true);
  const saved = await storedState(page);
  assert.equal(saved.data.members.length, 3);
  assert.equal(saved.data.rows.length, 2);

  // The first save of the day handed the document over; the copy is in the data folder.
  await page.waitForFunction(async () => (await (await fetch('/api/care-backups')).json()).backups.length > 0);
  const copies = await listCopies(page);
  assert.equal(copies.length, 1, 'one copy per day');
  const files = fs.readdirSync(path.join(session.host.dataDir, 'backups')).sort();
  assert.deepEqual(files, [`${copies[0].id}.gz`, `${copies[0].id}.json`]);
  assert.equal(fs.statSync(path.join(session.host.dataDir, 'backups', files[0])).mode & 0o777, 0o600);
  const copied = await page.evaluate(async (id) => (await fetch(`/api/care-backups/${id}`)).json(), copies[0].id);
  assert.ok(copied.data.members.length >= 3, 'the copy holds the recipients');

  await clearSiteData(page);
  await page.reload();
  // The offer waits for the user, with the copy's date and counts.
  await page.waitForSelector('#memberConfirmDialog[open]');
  const title = await page.textContent('#memberConfirmTitle');
  assert.match(title, /2027-01-05 18:02 · 수급자 3명 · 방문 2건/);
  assert.equal(await storedState(page), null, 'nothing is restored before the user agrees');
  await page.click('#memberConfirmYes');
  await page.waitForFunction(() => centerMembers.length === 3);
  const restored = await storedState(page);
  assert.equal(restored.revision, 1, 'stored as a new revision of this browser');
  assert.deepEqual(centerOf(restored), centerOf(saved));
  assert.deepEqual(await page.evaluate(() => rows.map((row) => row.id)), ['v1', 'v2']);
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('a declined offer changes nothing, and the recipient screen lists the copies with their restore', async () => {
  const page = await newPage();
  assert.equal(await openApp(page), 'ready');
  const before = await listCopies(page);
  assert.ok(before.length >= 1);
  await clearSiteData(page);
  await page.reload();
  await page.waitForSelector('#memberConfirmDialog[open]');
  await page.click('#memberConfirmNo');
  await page.waitForFunction(() => document.documentElement.dataset.boot === 'ready');
  assert.equal(await storedState(page), null);
  assert.equal(await page.evaluate(() => centerMembers.length), 0);
  assert.deepEqual(await listCopies(page), before, 'the host\'s copies stay as they were');

  // The same restore from the recipient screen's backup panel.
  await page.evaluate(() => { document.getElementById('masterModule').hidden = false; });
  await page.evaluate(() => HostBackup.refreshList());
  const buttons = await page.$$('#hostBackupList button[data-host-backup-id]');
  assert.equal(buttons.length, before.length);
  await buttons[0].click();
  await page.waitForSelector('#memberConfirmDialog[open]');
  await page.click('#memberConfirmNo');
  assert.equal(await storedState(page), null, 'declined in the panel: still nothing');
  await buttons[0].click();
  await page.waitForSelector('#memberConfirmDialog[open]');
  await page.click('#memberConfirmYes');
  await page.waitForFunction(() => centerMembers.length === 3);
  assert.equal((await storedState(page)).data.rows.length, 2);
  assert.deepEqual(page.problems, []);
  await page.close();
});
