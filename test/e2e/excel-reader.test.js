'use strict';
// Attendance workbooks read in Chromium through `CareWorkbook.attendance`: in the real worker
// served by the host, with the caller's bytes left whole; on the page when no worker can
// start; and a file of another kind refused as a file problem, the worker's text shown.
const test = require('node:test');
const assert = require('node:assert/strict');
const { startSession, openApp } = require('./harness');
const { centerMonth, dailyTransmission, sheetsWorkbook } = require('../fixtures/workbooks');

// Reads `bytes` in the page; answers what the read gave and what `onWorker` saw.
function readInPage(tab, bytes) {
  return tab.evaluate(async (list) => {
    const bytes = new Uint8Array(list);
    const seen = [];
    // The browser's own Worker, kept before a test puts another in its place.
    window.browserWorker = window.browserWorker || Worker;
    try {
      const result = await CareWorkbook.attendance(bytes, (worker) => seen.push(worker === null ? null : worker instanceof window.browserWorker ? 'worker' : typeof worker));
      return {
        seen, sheetName: result.sheetName, sourceFormat: result.sourceFormat, count: result.records.length,
        first: result.records[0], errors: result.errors, keptBytes: bytes.byteLength,
      };
    } catch (error) {
      return { seen, error: error.message, fileParse: error.fileParse === true, keptBytes: bytes.byteLength };
    }
  }, [...bytes]);
}

test('attendance workbooks are read in the worker, and on the page when no worker starts', async () => {
  const session = await startSession();
  try {
    const tab = await session.newPage();
    assert.equal(await openApp(tab), 'ready');
    const visits = centerMonth({ month: '2026-03', recipients: 3 });
    const bytes = dailyTransmission(visits, { sheetName: '전 송 내 용', before: [{ name: '안내', rows: [['안내']] }] });

    const inWorker = await readInPage(tab, bytes);
    assert.deepEqual(inWorker.seen, ['worker', null]);
    assert.deepEqual([inWorker.sheetName, inWorker.sourceFormat, inWorker.count, inWorker.errors, inWorker.keptBytes],
      ['전 송 내 용', 'daily-transmission', visits.length, [], bytes.length]);
    assert.deepEqual([inWorker.first.startAt, inWorker.first.actualStartAt, inWorker.first.excelRow], ['2026-03-02T09:00:00', '2026-03-02T08:59:12', 4]);

    const refused = await readInPage(tab, sheetsWorkbook([{ name: '명단', rows: [['이름'], ['김']] }]));
    assert.deepEqual(refused, {
      seen: ['worker', null], error: '전송내용 시트의 계약·서비스 시간 열을 찾지 못했습니다. 다른 형식의 파일은 가져오지 않았습니다.', fileParse: true, keptBytes: refused.keptBytes,
    });

    // A page whose worker cannot start reads the same file itself, with the same result.
    await tab.evaluate(() => { window.Worker = function Blocked() { throw new Error('blocked'); }; });
    const onPage = await readInPage(tab, bytes);
    assert.deepEqual(onPage.seen, []);
    assert.deepEqual({ ...onPage, seen: undefined }, { ...inWorker, seen: undefined });
    const broken = await readInPage(tab, Buffer.from('PK\u0003\u0004 a damaged workbook'));
    assert.deepEqual([broken.error, broken.fileParse], ['엑셀 파일을 읽지 못했습니다. 파일이 손상되지 않았는지 확인해 주세요.', true]);
    assert.deepEqual(tab.problems, []);
  } finally {
    await session.close();
  }
});

test('a worker that breaks or never answers is ended, and the page reads the file', async () => {
  const session = await startSession();
  try {
    const tab = await session.newPage();
    assert.equal(await openApp(tab), 'ready');
    const bytes = dailyTransmission(centerMonth({ month: '2026-03', recipients: 1 }));
    // A worker whose script is missing reports an error event.
    await tab.evaluate(() => {
      const Real = Worker;
      window.browserWorker = Real;
      window.Worker = function Missing() { return new Real('no-such-worker.js'); };
    });
    const afterError = await readInPage(tab, bytes);
    assert.deepEqual([afterError.seen, afterError.count], [['worker', null], 22]);
    // A worker that stays silent is ended at the time limit (the page's clock runs ahead).
    await tab.clock.install();
    await tab.evaluate(() => {
      window.Worker = function Silent() {
        const silent = { terminated: false, postMessage() {}, terminate() { silent.terminated = true; } };
        window.silentWorker = silent;
        return silent;
      };
    });
    // The read has made its worker before the clock is moved: the page runs it up to its first wait.
    const pending = readInPage(tab, bytes);
    await tab.clock.runFor(10_001);
    const afterSilence = await pending;
    assert.deepEqual([afterSilence.seen, afterSilence.count], [['object', null], 22]);
    assert.equal(await tab.evaluate(() => window.silentWorker.terminated), true);
  } finally {
    await session.close();
  }
});
