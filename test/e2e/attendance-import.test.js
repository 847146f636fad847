'use strict';
// The attendance import in Chromium with the real workbook worker: a daily list with a new
// recipient set up on the way, then the monthly list of the same visits (one row, both
// sources, the review invalidated by the new tags), a file with a row error that stores
// nothing, and the history: its list, the differences, the download of the stored file and
// the re-application.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { XLSX_TYPE, startSession, openApp, storedState } = require('./harness');
const { attendanceWorkbook } = require('../fixtures/workbooks');

const KIM = { person: '김하나', personId: 'L0000000001', worker: '이요양', phone: '010-1111-2222' };
const PARK = { person: '박두리', personId: 'L0000000002', worker: '최요양', phone: '010-3333-4444' };

test('daily then monthly list of the same visits, a refused file, and the history with download and re-apply', async () => {
  const session = await startSession();
  try {
    const tab = await session.newPage();
    // Counts the workbook workers the page starts, so the test knows the reads ran there.
    await tab.addInitScript(() => {
      const Real = window.Worker;
      window.__workers = 0;
      window.Worker = class extends Real {
        constructor(address, options) {
          super(address, options);
          if (String(address).includes('excel-worker.js')) window.__workers += 1;
        }
      };
    });
    await tab.clock.install({ time: new Date('2026-03-15T10:00:00+09:00') });
    assert.equal(await openApp(tab), 'ready');
    await tab.evaluate(async () => {
      const ok = await persistCenter([{ id: 'id:L0000000001', name: '김하나', personId: 'L0000000001', status: 'active', contractStart: '2026-01-01', contractEnd: '2026-12-31' }]);
      if (!ok) throw new Error('not saved');
      selectCenterView('attendance');
    });
    const imports = () => tab.evaluate(() => CareStorage.listImports());
    const status = () => tab.textContent('#excelStatus');
    // A file is done when the status line says anything but the reading line, and neither
    // a read nor an apply runs (the apply may wait in the set-up dialog).
    const choose = async (field, name, buffer) => {
      await tab.evaluate(() => { document.getElementById('excelStatus').textContent = '-'; });
      await tab.setInputFiles(field, { name, mimeType: XLSX_TYPE, buffer });
      await tab.waitForFunction(() => document.getElementById('memberSetupDialog').open
        || (!excelBusy && !excelCommitInFlight && !['-', '엑셀을 이 브라우저에서 읽는 중입니다…'].includes(document.getElementById('excelStatus').textContent)));
    };
    const settled = () => tab.waitForFunction(() => !excelBusy && !excelCommitInFlight && !centerSaving);

    // Refused before anything is read.
    await choose('#excelFile', '전송내용.csv', Buffer.from('a,b'));
    assert.equal(await status(), '.xlsx 형식의 전송내용 파일을 선택해 주세요.');

    // The daily list: the second recipient is new and gets its period in the set-up dialog.
    const daily = attendanceWorkbook('daily-transmission', [
      { ...KIM, start: '2026-03-02 09:00', end: '2026-03-02 10:00' },
      { ...PARK, start: '2026-03-03 14:00', end: '2026-03-03 15:00' },
    ]);
    await choose('#excelDailyFile', '전송내용_0303.xlsx', daily);
    assert.equal(await tab.evaluate(() => document.getElementById('memberSetupDialog').open), true);
    assert.match(await tab.textContent('#memberSetupIntro'), /1명입니다/);
    await tab.click('#memberSetupCommonPeriod');
    await tab.fill('#memberPeriodForm [name="start"]', '2026-03-01');
    await tab.fill('#memberPeriodForm [name="end"]', '2026-12-31');
    await tab.click('#memberPeriodSave');
    await tab.click('#memberSetupApply');
    await settled();
    assert.equal(await status(), '전송내용_0303.xlsx: 추가 2건 · 갱신·자료 보완 0건 · 방문 구분 확인 0건 · 동일 0건 · 미사용 전환 0건 · 보관 유지 0건. 회원·달력에 저장했습니다.');
    assert.equal(await tab.textContent('#dataMode'), '엑셀 자료 · 롱텀 직접 연결 없음');
    let data = (await storedState(tab)).data;
    assert.equal(data.rows.length, 2);
    assert.deepEqual(data.members.map((member) => [member.id, member.contractStart]), [['id:L0000000001', '2026-01-01'], ['id:L0000000002', '2026-03-01']]);
    const kimRow = data.rows.find((row) => row.personId === KIM.personId);
    assert.equal(kimRow.sourceFormat, 'daily-transmission');
    assert.equal(data.members[0].latestContracts, undefined, 'a new row is its own latest contract');

    // The office reviews the first visit.
    await tab.evaluate(async (id) => {
      rows = rows.map((row) => (row.id === id ? { ...row, review: { reason: '정상 확인', memo: '전화 확인', at: '2026-03-15T01:00:00.000Z' } } : row));
      if (!(await save())) throw new Error('not saved');
    }, kimRow.id);

    // The monthly list of the same visits: later tags for the first visit.
    const monthly = attendanceWorkbook('monthly-rfid', [
      { ...KIM, start: '2026-03-02 09:05', end: '2026-03-02 10:10' },
      { ...PARK, start: '2026-03-03 14:00', end: '2026-03-03 15:00' },
    ]);
    await choose('#excelFile', 'RFID_3월.xlsx', monthly);
    await settled();
    assert.match(await status(), /^RFID_3월\.xlsx: 추가 0건 · 갱신·자료 보완 \d건 /);
    data = (await storedState(tab)).data;
    assert.equal(data.rows.length, 2);
    const kim = data.rows.find((row) => row.personId === KIM.personId);
    assert.equal(kim.id, kimRow.id);
    assert.deepEqual([kim.start, kim.end, kim.actualStart, kim.actualEnd], ['09:00', '10:00', '09:05', '10:10']);
    assert.deepEqual([...kim.attendanceSources].sort(), ['daily-transmission', 'monthly-rfid']);
    assert.equal(kim.review.memo, '전화 확인');
    assert.ok(kim.review.invalidatedAt, 'the review no longer counts');
    assert.equal(kim.reviewHistory.length, 1);
    assert.equal(kim.attendanceHistory.length, 1);
    assert.deepEqual([kim.sourceTagHistory[0].actualStart, kim.sourceTagHistory[0].actualEnd], ['09:00', '10:00']);

    // A row without its recognition number stops the file: nothing stored, no entry.
    const revision = (await storedState(tab)).revision;
    await choose('#excelDailyFile', '전송내용_오류.xlsx', attendanceWorkbook('daily-transmission', [
      { ...KIM, start: '2026-03-04 09:00', end: '2026-03-04 10:00' },
      { ...PARK, personId: '', start: '2026-03-04 14:00', end: '2026-03-04 15:00' },
    ]));
    assert.equal(await status(), '읽기 오류가 있어 가져오기를 중단했습니다. 위 오류 행을 확인해 주세요.');
    assert.match(await tab.textContent('#excelPreview'), /엑셀 5행: 수급자 인정번호가 없습니다\. 이름만으로 연결하지 않습니다\./);
    assert.equal(await tab.isVisible('#excelRetry'), false);
    assert.equal((await storedState(tab)).revision, revision);
    assert.equal((await imports()).length, 2);

    // The history: newest first, the differences of the monthly list, the daily file as it was.
    await tab.click('#importHistoryToggle');
    await tab.waitForFunction(() => document.querySelectorAll('#importHistoryList tr[data-import-id]').length === 2);
    assert.equal(await tab.textContent('#importHistoryToggle'), '가져오기 이력 (2)');
    const lines = await tab.$$eval('#importHistoryList tr[data-import-id]', (rows) => rows.map((row) => [...row.cells].slice(1, 5).map((cell) => cell.textContent)));
    assert.deepEqual(lines[1], ['전송내용_0303.xlsx', '2', '0', '0']);
    assert.equal(lines[0][0], 'RFID_3월.xlsx');
    const [monthlyId, dailyId] = (await imports()).map((entry) => entry.id);

    await tab.click(`#importHistoryList tr[data-import-id="${monthlyId}"] button:text("차이 보기")`);
    await tab.waitForFunction(() => document.getElementById('importDiffDialog').open);
    assert.equal(await tab.textContent('#importDiffTitle'), 'RFID_3월.xlsx');
    const cards = await tab.$$eval('#importDiffBody .import-diff-card', (nodes) => nodes.map((node) => node.textContent));
    assert.ok(cards.some((text) => text.includes('2026-03-02 · 김하나 / 이요양') && text.includes('수정 전: 계약 09:00~10:00 / RFID 09:00~10:00')
      && text.includes('적용 후: 계약 09:00~10:00 / RFID 09:05~10:10')), cards.join('\n'));
    await tab.click('#importDiffClose');

    const [download] = await Promise.all([
      tab.waitForEvent('download'),
      tab.click(`#importHistoryList tr[data-import-id="${dailyId}"] button:text("당시 원본 엑셀")`),
    ]);
    assert.equal(download.suggestedFilename(), '전송내용_0303.xlsx');
    assert.ok(fs.readFileSync(await download.path()).equals(daily), 'the stored bytes are the file');

    // Re-applying the monthly list changes nothing more and is one more entry.
    const reapply = async (id, name) => {
      await tab.evaluate(() => { document.getElementById('importHistoryStatus').textContent = ''; });
      await tab.click(`#importHistoryList tr[data-import-id="${id}"] button:text("다시 적용")`);
      await tab.waitForFunction(() => document.getElementById('importHistoryStatus').textContent !== '');
      await settled();
      assert.equal(await tab.textContent('#importHistoryStatus'), await status(), name);
      return status();
    };
    assert.equal(await reapply(monthlyId, 'monthly'), 'RFID_3월.xlsx: 추가 0건 · 갱신·자료 보완 0건 · 방문 구분 확인 0건 · 동일 2건 · 미사용 전환 0건 · 보관 유지 0건. 회원·달력에 저장했습니다.');
    assert.equal((await storedState(tab)).data.rows.length, 2);
    await tab.waitForFunction(() => document.querySelectorAll('#importHistoryList tr[data-import-id]').length === 3);

    // The daily list again: its visits find their rows, whose latest contract it becomes.
    assert.match(await reapply(dailyId, 'daily'), /^전송내용_0303\.xlsx: 추가 0건 · /);
    data = (await storedState(tab)).data;
    assert.equal(data.rows.length, 2);
    const snapshot = data.members[0].latestContracts[kimRow.id];
    assert.deepEqual({ ...snapshot, syncedAt: undefined }, { start: '09:00', end: '10:00', date: '2026-03-02', syncedAt: undefined, fileName: '전송내용_0303.xlsx' });
    const lastEntry = (await imports())[0];
    assert.equal(snapshot.syncedAt, lastEntry.importedAt);
    assert.equal(lastEntry.hasFile, true);
    // Every file that was read (the refused one never was) was read in the worker.
    assert.equal(await tab.evaluate(() => window.__workers), 5);
    assert.equal(await tab.evaluate(() => typeof XLSX), 'undefined', 'the page never fell back to reading itself');
    assert.deepEqual(tab.problems, []);
  } finally {
    await session.close();
  }
});

test('a workbook dropped anywhere on the import panel is read, even with the fields folded away', async () => {
  const session = await startSession();
  try {
    const tab = await session.newPage();
    assert.equal(await openApp(tab), 'ready');
    await tab.click('#assistTile01');
    assert.equal(await tab.$eval('#excelManual', (details) => details.open), false);
    const bytes = [...attendanceWorkbook('daily-transmission', [{ ...KIM, start: '2026-03-02 09:00', end: '2026-03-02 10:00' }])];
    const transfer = await tab.evaluateHandle((data) => {
      const dropped = new DataTransfer();
      dropped.items.add(new File([new Uint8Array(data)], '전송내용_0302.xlsx'));
      return dropped;
    }, bytes);
    await tab.dispatchEvent('#excelImportPanel', 'drop', { dataTransfer: transfer });
    // A new recipient: the setup asks for its contract before anything is stored; the
    // status line stays in sight outside the folded fields.
    await tab.waitForSelector('#memberSetupDialog[open]');
    await tab.click('#memberSetupCancel');
    await tab.waitForFunction(() => !document.getElementById('memberSetupDialog').open && !excelBusy);
    assert.equal(await tab.isVisible('#excelStatus'), true);
    assert.equal(await storedState(tab), null);
  } finally {
    await session.close();
  }
});
