'use strict';
// Backups that reach past their recipient: each is refused whole, or restores only what a
// member record holds, within the limits of the rest of the app.
const test = require('node:test');
const assert = require('node:assert/strict');
const XLSX = require('xlsx');
const { corePage, plain } = require('./helpers/page');
const { hostileBackups } = require('../fixtures/hostile-workbooks');

const page = corePage({ globals: { XLSX } }).load('member-backup-core.js');
const Backup = page.run('CareMemberBackup');
const MSG = plain(Backup.MESSAGES);
const KIM = { id: 'id:L0000000001', name: '김하나', personId: 'L0000000001', status: 'active', contractStart: '2026-01-01', contractEnd: '2026-12-31' };
const LEE = { id: 'id:L0000000002', name: '이두리', personId: 'L0000000002', status: 'active', contractStart: '2026-01-01', contractEnd: '2026-12-31' };
const center = () => ({ members: [KIM, LEE], rows: [], history: [], reports: [{ id: 'rep-lee', memberId: LEE.id, month: '2026-03' }], staffReports: [] });
const BACKUPS = hostileBackups();

function restored(name, state = center()) {
  try {
    return { value: plain(Backup.restore(state, Backup.read(XLSX, XLSX.read(BACKUPS[name].bytes)))) };
  } catch (error) {
    return { error: error.message };
  }
}

test('a backup that files a document under another recipient or another number is refused whole', () => {
  for (const name of ['reportOfAnother', 'staffReportOfAnother', 'reportOfAnotherNumber']) {
    assert.deepEqual(restored(name), { error: '백업의 수급자 정보가 일치하지 않습니다.' }, name);
  }
  // The same report under a stale id that names nobody is the backed-up recipient's, found by its number.
  const state = { ...center(), members: [KIM] };
  const alone = restored('reportOfAnother', state);
  assert.deepEqual(alone.value.reports.map((report) => report.id), ['rep-lee', 'rep-x']);
});

test('an all-recipients backup that holds one recipient twice, the numbers differing in case, is refused', () => {
  assert.deepEqual(restored('sameRecipientTwice'), { error: MSG.duplicate });
});

test('a restored member keeps the fields of a member record only, within their limits, its name cleaned', () => {
  const kept = restored('unknownFields').value.members.at(-1);
  assert.deepEqual(kept, { ...KIM, note: '메모' });
  assert.deepEqual(restored('noteTooLong'), { error: MSG.tooLong });
  assert.equal(restored('noteAtItsLimit').value.members.at(-1).note.length, 32767);
  assert.deepEqual(restored('invisibleNumber'), { error: MSG.numberChars });
  assert.equal(restored('invisibleName').value.members.at(-1).name, '김하나');
});

test('the backup says when it cleaned a name', () => {
  const [backup] = plain(Backup.read(XLSX, XLSX.read(BACKUPS.invisibleName.bytes)));
  assert.equal(backup.nameCleaned, true);
  assert.equal(plain(Backup.read(XLSX, XLSX.read(BACKUPS.unknownFields.bytes)))[0].nameCleaned, undefined);
});
