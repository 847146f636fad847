'use strict';
// Every workbook import of the page reads its file in the workbook worker: the employee list,
// the qualification list, the recipient workbook, the schedule plan, the needs workbook of a
// plan and the needs workbooks of the batch. The page's own spreadsheet library never reads a
// file while a worker can start; a worker that runs out of time or breaks fails the import with
// its message, and nothing is stored.
const test = require('node:test');
const assert = require('node:assert/strict');
const { XLSX_TYPE, storedState, sessionAt, registerRecipients, countPageReads } = require('./harness');
const {
  employeeList, qualificationList, recipientWorkbook, sampleRecipients, schedulePlanWorkbook, planNeedsList, serial,
} = require('../fixtures/workbooks');

const TIMEOUT = '엑셀 파일을 읽는 데 시간이 너무 오래 걸려 중단했습니다. 파일을 확인해 주세요.';
const UNREADABLE = '엑셀 파일을 읽지 못했습니다. 파일이 손상되지 않았는지 확인해 주세요.';

const NEEDS = [{ id: 'A01', area: '신체활동지원', need: '입을 옷 준비하기', selected: true }, { id: 'L50', area: '일상생활지원,환경관리', need: '취사', selected: true }];
const planInfo = (name, personId, number) => ({
  수급자명: name, 인정번호: personId, 계획서번호: number, 작성일: '2027-03-02', 적용시작: '2027-04-01', 적용종료: '2028-03-31',
  계약시작일: '2027-04-01', 계약종료일: '2028-03-31',
});
const file = (name, buffer) => ({ name, mimeType: XLSX_TYPE, buffer });
const text = (page, selector) => page.evaluate((at) => document.querySelector(at).textContent, selector);
const isOpen = (page, selector) => page.evaluate((at) => Boolean(document.querySelector(at) && document.querySelector(at).open), selector);

/**
 * The six imports: the field a file is chosen in, the files, how the finished read shows
 * (a dialog), how that dialog is left without storing, and where a failure is told.
 */
const IMPORTS = [
  {
    name: 'employee list',
    field: '#employeeImportFile',
    files: [file('직원.xlsx', employeeList([{ name: '명단', rows: [['성명', '생년월일', '성별'], ['김하나', serial('1970-05-06'), '여']] }]))],
    dialog: '#employeeImportDialog',
    leave: (page) => page.click('#employeeImportCancel'),
    status: '#employeeStatus',
  },
  {
    name: 'qualification list',
    field: '#eligibilityFile',
    files: [file('자격.xlsx', qualificationList([{ name: '이력', rows: [['수급자명', '인정관리번호', '자격', '적용일자', '종료일자'], ['김하나', 'L1000000001', '일반', serial('2026-01-01'), '9999-12-31']] }]))],
    dialog: '#eligibilityDialog',
    leave: (page) => page.click('#eligibilityCancel'),
    status: '#eligibilityStatus',
  },
  {
    name: 'recipient workbook',
    field: '#memberExcelFile',
    files: [file('수급자.xlsx', recipientWorkbook({ members: sampleRecipients(2, { start: '2027-01-01', end: '2027-12-31' }) }))],
    dialog: '#memberConfirmDialog',
    leave: (page) => page.click('#memberConfirmNo'),
    status: '#memberFileStatus',
  },
  {
    name: 'schedule plan',
    field: '#monthlyPlanFile',
    files: [file('일정계획.xlsx', schedulePlanWorkbook([{ 일자: '2027-03-04', 시작시간: '09:00', 종료시간: '12:00', 수급자명: '김하나', 수급자인정번호: 'L1000000001', 요양보호사명: '가은' }]))],
    dialog: '#monthlyPlanDialog',
    leave: (page) => page.click('#monthlyPlanCancel'),
    status: '#monthlyPlanStatus',
  },
  {
    name: 'needs workbook of the open plan',
    field: '#planNeedsFile',
    files: [file('김하나.xlsx', planNeedsList({ needs: NEEDS }))],
    dialog: '#memberConfirmDialog',
    leave: (page) => page.click('#memberConfirmNo'),
    status: '#planStatus',
  },
  {
    name: 'needs workbooks of the batch',
    field: '#planBulkFile',
    files: [
      file('이두리.xlsx', planNeedsList({ needs: NEEDS, info: planInfo('이두리', 'L1000000002', 'B-1') })),
      file('박세나.xlsx', planNeedsList({ needs: NEEDS, info: planInfo('박세나', 'L1000000003', '') })),
    ],
    dialog: '#planBulkDialog',
    leave: (page) => page.click('#planBulkCancel'),
    status: '#planBulkPreview',
  },
];

let session;
let page;
test.before(async () => {
  ({ session, page } = await sessionAt('2027-03-03T10:00:00+09:00'));
  await registerRecipients(page, [['김하나', 'L1000000001'], ['이두리', 'L1000000002'], ['박세나', 'L1000000003']], '2027-03-03',
    { contractStart: '2026-04-01', contractEnd: '2027-03-31', careGrade: '3등급' });
  // The page's own reads of a workbook are counted, and the workers it starts with their address.
  await countPageReads(page);
  await page.evaluate(() => {
    const Real = Worker;
    window.BrowserWorker = Real;
    window.workerAddresses = [];
    window.CountedWorker = class extends Real {
      constructor(address, options) {
        super(address, options);
        window.workerAddresses.push(String(address));
      }
    };
    window.Worker = window.CountedWorker;
  });
  // The needs workbook goes into the open plan: a new one, from its notice.
  await page.click('#officeNoticeList a:has-text("김하나 급여제공계획서 입력")');
  await page.waitForSelector('#planNeedsTable');
});
test.after(async () => { await session.close(); });

/** Chooses the import's files and waits until its dialog opens or `until` holds. */
async function choose(entry, until = null) {
  await page.setInputFiles(entry.field, entry.files);
  await page.waitForFunction(({ dialog, status, wanted }) => {
    const box = document.querySelector(dialog);
    if (!wanted) return Boolean(box && box.open);
    const line = document.querySelector(status);
    return Boolean(line && line.textContent.includes(wanted));
  }, { dialog: entry.dialog, status: entry.status, wanted: until });
}

test('each import reads its workbooks in a worker of the running release, never with the page\'s library', async () => {
  const revision = (await storedState(page)).revision;
  for (const entry of IMPORTS) {
    const before = await page.evaluate(() => window.workerAddresses.length);
    await choose(entry);
    await entry.leave(page);
    await page.waitForFunction((dialog) => !document.querySelector(dialog).open, entry.dialog);
    const addresses = await page.evaluate((from) => window.workerAddresses.slice(from), before);
    assert.equal(addresses.length, entry.files.length, entry.name);
    for (const address of addresses) assert.match(address, /\/excel-worker\.js\?v=reader-\d+$/, entry.name);
    assert.equal(await page.evaluate(() => window.pageReads), 0, `${entry.name}: read on the page`);
  }
  assert.equal((await storedState(page)).revision, revision, 'nothing stored');
  assert.deepEqual(page.problems, []);
});

test('a worker that runs out of time or breaks fails each import with its message, and nothing is stored', async () => {
  const revision = (await storedState(page)).revision;
  // A worker that says its scripts are in, then either never answers or reports an error event.
  await page.evaluate(() => {
    const jobs = {
      silent: () => {},
      breaks: (fake) => Promise.resolve().then(() => fake.onerror({ preventDefault() {} })),
    };
    window.fakeWorker = (kind) => function Fake() {
      const fake = { terminated: false, terminate() { fake.terminated = true; } };
      fake.postMessage = () => { window.fakesAsked += 1; jobs[kind](fake); };
      window.fakes.push(fake);
      Promise.resolve().then(() => fake.onmessage && fake.onmessage({ data: { ready: true } }));
      return fake;
    };
  });
  const kinds = [['time limit', 'silent', TIMEOUT], ['error event', 'breaks', UNREADABLE]];
  for (const [kind, behaviour, message] of kinds) {
    for (const entry of IMPORTS) {
      const name = `${entry.name}: ${kind}`;
      await page.evaluate((chosen) => {
        window.fakes = [];
        window.fakesAsked = 0;
        window.Worker = window.fakeWorker(chosen);
      }, behaviour);
      await page.evaluate((status) => { document.querySelector(status).textContent = '-'; }, entry.status);
      await page.setInputFiles(entry.field, entry.files);
      if (kind === 'time limit') {
        // Every file's worker is waiting for its job before the page's clock runs ahead.
        await page.waitForFunction((count) => window.fakesAsked === count, entry.files.length);
        await page.clock.runFor(10_001);
      }
      await page.waitForFunction(({ status, wanted }) => document.querySelector(status).textContent.includes(wanted), { status: entry.status, wanted: message });
      if (await isOpen(page, entry.dialog)) {
        // The batch lists the file as left out; its dialog offers nothing to store.
        assert.equal(entry.field, '#planBulkFile', name);
        assert.equal(await page.isDisabled('#planBulkSave'), true, name);
        await entry.leave(page);
      }
      assert.equal(await page.evaluate(() => window.fakes.every((fake) => fake.terminated)), true, `${name}: a worker still runs`);
      assert.equal(await page.evaluate(() => window.pageReads), 0, `${name}: read on the page`);
      assert.ok((await text(page, entry.status)).includes(message), name);
    }
  }
  assert.equal((await storedState(page)).revision, revision, 'nothing stored');
  await page.evaluate(() => { window.Worker = window.CountedWorker; });
});

test('without any worker the page reads the workbook itself', async () => {
  await page.evaluate(() => { window.Worker = undefined; });
  const entry = IMPORTS.find((candidate) => candidate.field === '#eligibilityFile');
  await choose(entry);
  await entry.leave(page);
  assert.equal(await page.evaluate(() => window.pageReads), 1);
  await page.evaluate(() => { window.Worker = window.CountedWorker; });
});

test('a compression bomb, declared honestly or with a lying size, is refused by each import at once; the tab lives on', async () => {
  const { sheetBomb } = require('../fixtures/hostile-workbooks');
  const TOO_LARGE = '압축을 푼 크기가 너무 큰 엑셀 파일입니다.';
  const bombs = [['2 GiB declared', sheetBomb({ mebibytes: 2048 })], ['1 GiB declared as 4 KiB', sheetBomb({ mebibytes: 1024, declared: 4096 })]];
  const attendance = { name: 'attendance import', field: '#excelDailyFile', status: '#excelStatus', dialog: '#memberSetupDialog', drop: '#excelImportPanel' };
  const plan = IMPORTS.find((entry) => entry.field === '#monthlyPlanFile');
  const targets = [...IMPORTS, attendance, { ...plan, name: 'schedule plan dropped', drop: '#monthlyPlanDrop' }, { ...attendance, name: 'attendance import dropped' }];
  const revision = (await storedState(page)).revision;
  const pageReads = await page.evaluate(() => window.pageReads);
  let started = 0;
  for (const [kind, bomb] of bombs) {
    for (const entry of targets) {
      const name = `${entry.name}: ${kind}`;
      await page.evaluate((status) => { document.querySelector(status).textContent = '-'; }, entry.status);
      const files = entry.files ? entry.files.map((one) => file(one.name, bomb)) : [file('전송내용_0303.xlsx', bomb)];
      if (entry.drop && entry.name.endsWith('dropped')) {
        const transfer = await page.evaluateHandle(({ data, label }) => {
          const dropped = new DataTransfer();
          dropped.items.add(new File([new Uint8Array(data)], label));
          return dropped;
        }, { data: [...bomb], label: files[0].name });
        started = Date.now();
        await page.dispatchEvent(entry.drop, 'drop', { dataTransfer: transfer });
      } else {
        started = Date.now();
        await page.setInputFiles(entry.field, files);
      }
      // While the file is read the tab answers: a click reaches its listener within a second.
      const clicked = Date.now();
      await page.evaluate((status) => new Promise((resolve) => {
        const line = document.querySelector(status);
        line.addEventListener('click', resolve, { once: true });
        line.dispatchEvent(new MouseEvent('click'));
      }), entry.status);
      assert.ok(Date.now() - clicked < 1000, `${name}: a click took ${Date.now() - clicked} ms`);
      await page.waitForFunction(({ status, wanted }) => document.querySelector(status).textContent.includes(wanted), { status: entry.status, wanted: TOO_LARGE });
      assert.ok(Date.now() - started < 5000, `${name}: answered in ${Date.now() - started} ms`);
      if (await isOpen(page, entry.dialog)) {
        assert.equal(entry.field, '#planBulkFile', name);
        assert.equal(await page.isDisabled('#planBulkSave'), true, name);
        await entry.leave(page);
      }
    }
  }
  assert.equal((await storedState(page)).revision, revision, 'nothing stored');
  assert.equal(await page.evaluate(() => window.pageReads), pageReads, 'read on the page');
  assert.deepEqual(page.problems, []);
});
