'use strict';
// Serial 60, the 1900-02-29 that spreadsheets count and the calendar never had: refused, and
// the serials around it read as a spreadsheet shows them, never as the day next to it.
const test = require('node:test');
const assert = require('node:assert/strict');
const XLSX = require('xlsx');
const { corePage, plain } = require('./helpers/page');
const { recipientWorkbook, dailyTransmission, centerMonth } = require('../fixtures/workbooks');

const page = corePage({ clock: '2026-03-05T03:00:00.000Z', globals: { XLSX } }).load('member-workbook-core.js');

test('a recipient workbook\'s date serials read as a spreadsheet shows them; serial 60 is refused', () => {
  const birthOf = (serial) => {
    const book = XLSX.read(recipientWorkbook({ members: [{ 인정번호: 'L1', 수급자명: '김하나', 계약시작일: '2026-01-01', 계약종료일: '2026-12-31', 생년월일: serial }] }));
    try {
      return plain(page.run('(book) => CareMemberWorkbook.read(XLSX, book)')(book)).members[0].birthDate;
    } catch (error) {
      return error.message;
    }
  };
  const cases = [[1, '1900-01-01'], [59, '1900-02-28'], [60, '잘못된 엑셀 날짜입니다.'], [60.5, '잘못된 엑셀 날짜입니다.'], [61, '1900-03-01'], [25569, '1970-01-01']];
  for (const [serial, expected] of cases) {
    assert.equal(birthOf(serial), expected, String(serial));
    if (!expected.startsWith('잘못')) assert.equal(birthOf(serial), XLSX.SSF.format('yyyy-mm-dd', serial), `${serial} as a spreadsheet shows it`);
  }
});

test('an attendance row whose time is serial 60 is a row error, not the day before', () => {
  const [visit] = centerMonth({ month: '2026-03', recipients: 1 });
  const bytes = dailyTransmission([{ ...visit, cells: { 6: 60.375, 7: 60.5 } }]);
  const sheet = XLSX.read(bytes).Sheets['전송내용'];
  const parsed = plain(page.run('(rows) => CareExcel.parseMatrix(rows)')(XLSX.utils.sheet_to_json(sheet, { header: 1, raw: true, defval: '' })));
  assert.equal(parsed.records.length, 0);
  assert.equal(parsed.errors.length, 1);
  assert.doesNotMatch(JSON.stringify(parsed), /1900-02-28/);
});
