'use strict';
// Attendance workbooks read in Chromium through `CareWorkbook.attendance`: in the real worker
// served by the host, with the caller's bytes left whole; on the page only when no worker can
// start; a file of another kind refused as a file problem, the worker's text shown; and a
// worker that breaks or runs out of time failing the read instead of handing it to the page.
const test = require('node:test');
const assert = require('node:assert/strict');
const { startSession, openApp, countPageReads } = require('./harness');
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

    // A page whose worker cannot start, or that has none, reads the same file itself, with the same result.
    await tab.evaluate(() => { window.Worker = function Blocked() { throw new Error('blocked'); }; });
    const onPage = await readInPage(tab, bytes);
    assert.deepEqual(onPage.seen, []);
    assert.deepEqual({ ...onPage, seen: undefined }, { ...inWorker, seen: undefined });
    await tab.evaluate(() => { window.Worker = undefined; });
    const without = await readInPage(tab, bytes);
    assert.deepEqual({ ...without, seen: undefined }, { ...inWorker, seen: undefined });
    const broken = await readInPage(tab, Buffer.from('PK\u0003\u0004 a damaged workbook'));
    assert.deepEqual([broken.error, broken.fileParse], ['엑셀 파일을 읽지 못했습니다. 파일이 손상되지 않았는지 확인해 주세요.', true]);
    assert.deepEqual(tab.problems, []);
  } finally {
    await session.close();
  }
});

test('a worker that breaks on the file or passes its time limit fails the read, and the page never reads the file', async () => {
  const session = await startSession();
  try {
    const tab = await session.newPage();
    assert.equal(await openApp(tab), 'ready');
    const bytes = dailyTransmission(centerMonth({ month: '2026-03', recipients: 1 }));
    await countPageReads(tab);
    await tab.evaluate(() => {
      window.browserWorker = Worker;
      // A worker whose scripts are in (it says so) and that then does `then` with the job.
      window.fakeWorker = (then) => function Fake() {
        const fake = { terminated: false, terminate() { fake.terminated = true; } };
        fake.postMessage = () => then(fake);
        window.lastFake = fake;
        Promise.resolve().then(() => fake.onmessage && fake.onmessage({ data: { ready: true } }));
        return fake;
      };
    });
    // A worker whose script cannot load: the tool failed, not the file.
    await tab.evaluate(() => {
      window.Worker = function Missing() { return new window.browserWorker('no-such-worker.js'); };
    });
    const missing = await readInPage(tab, bytes);
    assert.deepEqual([missing.seen, missing.error, missing.fileParse], [['worker', null], '엑셀 도구를 불러오지 못했습니다.', false]);

    // A worker that reports an error event while it reads.
    await tab.evaluate(() => {
      window.Worker = window.fakeWorker((fake) => Promise.resolve().then(() => fake.onerror({ preventDefault() {} })));
    });
    const broken = await readInPage(tab, bytes);
    assert.deepEqual([broken.seen, broken.error, broken.fileParse], [['object', null], '엑셀 파일을 읽지 못했습니다. 파일이 손상되지 않았는지 확인해 주세요.', true]);
    assert.equal(await tab.evaluate(() => window.lastFake.terminated), true);

    // A worker that stays silent is ended at the time limit (the page's clock runs ahead).
    await tab.clock.install();
    await tab.evaluate(() => { window.Worker = window.fakeWorker(() => {}); });
    // The read has made its worker before the clock is moved: the page runs it up to its first wait.
    const pending = readInPage(tab, bytes);
    await tab.clock.runFor(10_001);
    const silent = await pending;
    assert.deepEqual([silent.seen, silent.error, silent.fileParse, silent.keptBytes],
      [['object', null], '엑셀 파일을 읽는 데 시간이 너무 오래 걸려 중단했습니다. 파일을 확인해 주세요.', true, bytes.length]);
    assert.equal(await tab.evaluate(() => window.lastFake.terminated), true);
    assert.equal(await tab.evaluate(() => window.pageReads), 0);
    assert.deepEqual(tab.problems, []);
  } finally {
    await session.close();
  }
});
