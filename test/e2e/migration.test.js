'use strict';
// Data of the older single-page layout, present before the first boot, move into the stored document.
const test = require('node:test');
const assert = require('node:assert/strict');
const { ORIGIN, startSession, openApp, storedState } = require('./harness');

let session;
test.before(async () => { session = await startSession(); });
test.after(async () => { await session.close(); });

test('older localStorage rows end up in the stored document and the old keys are gone', async () => {
  const rows = [
    { id: 'r1', date: '2026-11-03', person: '김영희', personId: 'L100', worker: '박요양', start: '09:00', end: '11:00' },
    { id: 'r2', date: '2026-11-04', person: '이철수', personId: '', worker: '최요양', start: '13:00', end: '15:00' },
  ];
  const history = [{ id: 'h1', date: '2026-10-02', person: '김영희', personId: 'L100' }];
  const page = await session.newPage();
  // Any page of the origin reaches its storage; the health probe loads no app code.
  await page.goto(`${ORIGIN}/__health`);
  await page.evaluate(([rowsText, historyText]) => {
    localStorage.setItem('care-check-prototype-v1', rowsText);
    localStorage.setItem('care-check-prototype-v1-rfid-history', historyText);
    localStorage.setItem('marigold-unrelated', 'stays');
  }, [JSON.stringify(rows), JSON.stringify(history)]);

  assert.equal(await openApp(page), 'ready');
  const stored = await storedState(page);
  assert.equal(stored.revision, 1);
  assert.equal(stored.data.schema, 2);
  assert.deepEqual(stored.data.rows, rows);
  assert.deepEqual(stored.data.history, history);
  assert.deepEqual(stored.data.members.map((member) => member.id).sort(), ['id:L100', 'name:이철수']);
  const left = await page.evaluate(() => Object.keys(localStorage).sort());
  assert.deepEqual(left, ['marigold-unrelated']);
  // The live copy is what was stored.
  assert.equal(await page.evaluate(() => rows.length), 2);
  await page.close();
});
