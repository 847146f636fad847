'use strict';
// Hostile files on the recipient screen, in Chromium against the real host: look-alike
// recipients, backups that reach another recipient, serial 60, and a commit refused by a full
// disk. Each is refused with its Korean message or made sound, and the stored document stays
// as it was where nothing may be stored. (Compression bombs: workbook-imports.test.js.)
const test = require('node:test');
const assert = require('node:assert/strict');
const { XLSX_TYPE, startSession, openApp, storedState } = require('./harness');
const { recipientWorkbook } = require('../fixtures/workbooks');
const { INVISIBLE, lookAlikeRows, hostileBackups } = require('../fixtures/hostile-workbooks');

const PERIOD = { 계약시작일: '2026-01-01', 계약종료일: '2026-12-31' };
const KIM = { id: 'id:L0000000001', name: '김하나', personId: 'L0000000001', status: 'active', contractStart: '2026-01-01', contractEnd: '2026-12-31' };
const LEE = { id: 'id:L0000000002', name: '이두리', personId: 'L0000000002', status: 'active', contractStart: '2026-01-01', contractEnd: '2026-12-31' };

let session;
let tab;
test.before(async () => {
  session = await startSession();
  tab = await session.newPage();
  await tab.clock.install({ time: new Date('2026-03-15T10:00:00+09:00') });
  assert.equal(await openApp(tab), 'ready');
  await tab.evaluate(async ({ kim, lee }) => {
    if (!(await CareCenter.commit({ members: [kim, lee], reports: [{ id: 'rep-lee', memberId: lee.id, month: '2026-03', transcript: '이두리 상담' }] })).ok) throw new Error('not saved');
    showMaster();
  }, { kim: KIM, lee: LEE });
});
test.after(async () => { await session.close(); });

const status = () => tab.textContent('#memberFileStatus');
async function choose(name, buffer) {
  await tab.evaluate(() => { document.getElementById('memberFileStatus').textContent = '-'; });
  await tab.setInputFiles('#memberExcelFile', { name, mimeType: XLSX_TYPE, buffer });
  await tab.waitForFunction(() => {
    const text = document.getElementById('memberFileStatus').textContent;
    return document.getElementById('memberConfirmDialog').open || (text !== '-' && !/확인하는 중/.test(text));
  });
}
async function answerYes() {
  await tab.click('#memberConfirmYes');
  await tab.waitForFunction(() => !document.getElementById('memberConfirmDialog').open && !centerSaving
    && !/확인하는 중/.test(document.getElementById('memberFileStatus').textContent));
}

test('look-alike recipients: a number with an invisible character is refused, a name is cleaned and the office told', async () => {
  const before = await storedState(tab);
  await choose('수급자.xlsx', recipientWorkbook({ members: lookAlikeRows().map((row) => ({ ...row, ...PERIOD })) }));
  assert.match(await status(), /넷이: 인정번호는 영문자와 숫자로만 입력해 주세요\./);
  assert.deepEqual(await storedState(tab), before, 'nothing stored');

  await choose('수급자.xlsx', recipientWorkbook({ members: [{ 인정번호: 'L0000000006', 수급자명: `${INVISIBLE.rightToLeftOverride}넷${INVISIBLE.nul}이`, ...PERIOD }] }));
  assert.match(await tab.textContent('#memberConfirmText'), /보이지 않는 문자를 지운 이름: 넷이/);
  await answerYes();
  assert.match(await status(), /보이지 않는 문자를 지운 이름: 넷이\.$/);
  const stored = (await storedState(tab)).data.members.find((member) => member.personId === 'L0000000006');
  assert.equal(stored.name, '넷이');
  // The same number in lower case is that recipient, not a second one.
  await choose('수급자.xlsx', recipientWorkbook({ members: [{ 인정번호: 'l0000000006', 수급자명: '넷이', ...PERIOD }] }));
  if (await tab.evaluate(() => document.getElementById('memberConfirmDialog').open)) await answerYes();
  assert.equal((await storedState(tab)).data.members.filter((member) => /^넷이$/.test(member.name)).length, 1);
});

test('a backup that files a report under another recipient, or holds one recipient twice, is refused; the documents stay', async () => {
  const backups = hostileBackups();
  const before = await storedState(tab);
  await choose('김하나_전체백업_2026-03-15.xlsx', backups.reportOfAnother.bytes);
  if (await tab.evaluate(() => document.getElementById('memberConfirmDialog').open)) await answerYes();
  assert.equal(await status(), '복원하지 못했습니다: 백업의 수급자 정보가 일치하지 않습니다.');
  await choose('모든수급자_전체백업_2026-03-15.xlsx', backups.sameRecipientTwice.bytes);
  assert.equal(await status(), '복원하지 못했습니다: 중복된 수급자 백업입니다.');
  assert.deepEqual(await storedState(tab), before, 'nothing stored');
  assert.deepEqual((await storedState(tab)).data.reports.map((report) => report.id), ['rep-lee']);

  // A member with a field no record has and 100,000 characters in it keeps the record's fields only.
  await choose('김하나_전체백업_2026-03-15.xlsx', backups.unknownFields.bytes);
  await answerYes();
  assert.equal(await status(), '김하나님의 백업을 복원했습니다.');
  const kim = (await storedState(tab)).data.members.find((member) => member.id === KIM.id);
  assert.equal('injected' in kim, false);
  assert.equal(kim.note, '메모');
});

test('serial 60 in a recipient workbook is refused as an invalid date', async () => {
  const before = await storedState(tab);
  await choose('수급자.xlsx', recipientWorkbook({ members: [{ 인정번호: 'L0000000007', 수급자명: '칠순', ...PERIOD, 생년월일: 60 }] }));
  assert.match(await status(), /잘못된 엑셀 날짜입니다\./);
  assert.deepEqual(await storedState(tab), before);
});

test('a commit refused by a full disk says so in Korean, once', async () => {
  await tab.evaluate(() => {
    window.realPut = IDBObjectStore.prototype.put;
    IDBObjectStore.prototype.put = function put() { throw new DOMException('The quota has been exceeded.', 'QuotaExceededError'); };
    openMemberEdit('id:L0000000002');
  });
  await tab.fill('#memberEditForm [name="name"]', '이두리 바꿈');
  await tab.click('#memberEditSave');
  await tab.waitForFunction(() => document.getElementById('memberEditStatus').textContent !== '' && !centerSaving);
  const said = await tab.textContent('#memberEditStatus');
  await tab.evaluate(() => { IDBObjectStore.prototype.put = window.realPut; });
  assert.equal(said, '저장하지 못했습니다. 브라우저의 저장 공간이 부족합니다. 기존 자료는 유지했습니다. 브라우저 설정에서 저장 공간을 확보한 뒤 다시 시도해 주세요.');
  assert.doesNotMatch(said, /[A-Za-z]/);
  assert.equal((await storedState(tab)).data.members.find((member) => member.id === LEE.id).name, '이두리');
});
