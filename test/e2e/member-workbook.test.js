'use strict';
// The recipient workbook and the backups in Chromium: an attendance workbook refused with its
// pointer, a generated workbook of 30 recipients imported after the question, one recipient
// backed up, downloaded and restored while every other recipient stays as it is.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const XLSX = require('xlsx');
const { startSession, openApp, storedState } = require('./harness');
const { recipientWorkbook, sampleRecipients, attendanceWorkbook } = require('../fixtures/workbooks');
test('a workbook of 30 recipients is imported, and one recipient backed up and restored alone', async () => {
  const fresh = await startSession();
  try {
    const tab = await fresh.newPage();
    await tab.clock.install({ time: new Date('2026-03-15T10:00:00+09:00') });
    assert.equal(await openApp(tab), 'ready');
    await tab.evaluate(() => showMaster());
    const choose = async (name, buffer) => {
      await tab.evaluate(() => { document.getElementById('memberFileStatus').textContent = '-'; });
      await tab.setInputFiles('#memberExcelFile', { name, mimeType: 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet', buffer });
      await tab.waitForFunction(() => {
        const text = document.getElementById('memberFileStatus').textContent;
        return document.getElementById('memberConfirmDialog').open || (text !== '-' && text !== '회원 엑셀을 확인하는 중입니다…');
      });
    };
    const answer = async (title) => {
      assert.equal(await tab.textContent('#memberConfirmTitle'), title);
      await tab.click('#memberConfirmYes');
      await tab.waitForFunction(() => !document.getElementById('memberConfirmDialog').open && !centerSaving
        && !/확인하는 중/.test(document.getElementById('memberFileStatus').textContent));
    };

    // An attendance workbook is sent to the attendance import, and nothing is stored.
    await choose('전송내용.xlsx', attendanceWorkbook('daily-transmission', [
      { person: '수급자01', personId: 'L0000000001', worker: '요양요원1', phone: '010-1', start: '2026-03-02 09:00', end: '2026-03-02 10:00' },
    ]));
    assert.match(await tab.textContent('#memberFileStatus'), /RFID 화면의 ‘출퇴근 엑셀 가져오기’/);
    assert.equal(await storedState(tab), null);

    const members = sampleRecipients(30);
    members[0] = { ...members[0], 메모: '=HYPERLINK("x")' };
    await choose('수급자.xlsx', recipientWorkbook({
      members,
      schedules: [
        { 인정번호: 'L0000000001', 구분: '기본', 요양요원: '요양요원1', 시작시간: '09:00', 종료시간: '12:00', 일정날짜: '2026-03-02' },
        { 인정번호: 'L0000000002', 구분: '1회변경', 적용일: '2026-03-10', 요양요원: '요양요원2', 시작시간: '10:00', 종료시간: '11:00' },
      ],
    }));
    await answer('회원 엑셀을 적용하시겠습니까?');
    assert.equal(await tab.textContent('#memberFileStatus'), '회원 30명 · 개인시간표 2명을 저장했습니다.');
    assert.equal(await tab.$$eval('#membersView tr[data-member-id]', (lines) => lines.length), 30);
    const before = (await storedState(tab)).data;
    assert.equal(before.members.length, 30);
    assert.equal(before.members[0].note, '=HYPERLINK("x")');

    // One recipient's backup, downloaded as the office does.
    await tab.selectOption('#memberBackupChoice', 'id:L0000000001');
    const [download] = await Promise.all([tab.waitForEvent('download'), tab.click('#memberBackupOne')]);
    assert.match(download.suggestedFilename(), /^수급자01_전체백업_2026-03-15\.xlsx$/);
    const backup = fs.readFileSync(await download.path());
    // The memo written as a formula stays text in the backup.
    const sheet = XLSX.read(backup).Sheets['회원정보'];
    const memoCell = Object.entries(sheet).find(([, cell]) => cell && cell.v === '=HYPERLINK("x")');
    assert.ok(memoCell && memoCell[1].t === 's' && !memoCell[1].f);

    // The recipient changes; the others change too; the restore puts back only the first.
    await tab.evaluate(async () => {
      const changed = centerMembers.map((member) => ({ ...member, note: `바뀐 메모 ${member.name}` }));
      if (!(await persistCenter(changed))) throw new Error('not saved');
    });
    await choose('수급자01_전체백업_2026-03-15.xlsx', backup);
    await answer('수급자01님의 백업을 복원할까요?');
    assert.equal(await tab.textContent('#memberFileStatus'), '수급자01님의 백업을 복원했습니다.');
    const after = (await storedState(tab)).data.members;
    const restored = after.find((member) => member.id === 'id:L0000000001');
    assert.equal(restored.note, '=HYPERLINK("x")');
    assert.equal(after.at(-1).id, 'id:L0000000001');
    assert.ok(after.filter((member) => member.id !== 'id:L0000000001').every((member) => member.note === `바뀐 메모 ${member.name}`));
  } finally {
    await fresh.close();
  }
});
