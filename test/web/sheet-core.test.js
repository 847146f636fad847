'use strict';
// The workbook reading the imports share: serials and text as calendar days, the sheets of a
// workbook walked into rows with the size check and the header search.
const test = require('node:test');
const assert = require('node:assert/strict');
const XLSX = require('xlsx');
const { corePage, plain } = require('./helpers/page');

const page = corePage({ globals: { XLSX } });
const call = (expression) => plain(page.run(expression));

// A workbook as a file read back gives it (date cells as serials), with `options` of the reader.
function bookOf(sheets, options = {}, date1904 = false) {
  const book = XLSX.utils.book_new();
  for (const { name, rows, origin } of sheets) {
    const sheet = XLSX.utils.aoa_to_sheet(rows, origin ? { origin } : {});
    // A table written lower on its sheet has a used range that starts there, as a saved file's does.
    if (origin) sheet['!ref'] = XLSX.utils.encode_range({ s: XLSX.utils.decode_cell(origin), e: XLSX.utils.decode_range(sheet['!ref']).e });
    XLSX.utils.book_append_sheet(book, sheet, name);
  }
  if (date1904) book.Workbook = { WBProps: { date1904: true } };
  const bytes = XLSX.write(book, { type: 'buffer', bookType: 'xlsx' });
  return XLSX.read(bytes, { type: 'buffer', ...options });
}

test('a serial names its calendar day in either date system; a time of day is dropped', () => {
  const cases = [
    [1, false, '1900-01-01'],
    [59, false, '1900-02-28'],
    [60, false, ''],                        // 1900-02-29 never was
    [61, false, '1900-03-01'],
    [46082.9999999999, false, '2026-03-01'], // a moment before midnight stays on its day
    [2958465, false, '9999-12-31'],
    [2958466, false, ''],
    [0, false, ''],
    [Number.NaN, false, ''],
    [0, true, ''],
    [1, true, '1904-01-02'],
    [60, true, '1904-03-01'],
    [44620, true, '2026-03-01'],
  ];
  for (const [serial, date1904, day] of cases) {
    assert.equal(call(`CareSheets.serialDay(XLSX, ${serial}, ${date1904})`), day, `${serial} ${date1904}`);
  }
});

test('a date cell reads a serial or the text its pattern matches, and only real days', () => {
  const pattern = '/^(\\d{4})[./-](\\d{1,2})[./-](\\d{1,2})$/';
  const cases = [
    [46082, '2026-03-01'],
    ['"  2026.3.1 "', '2026-03-01'],
    ['"2026-02-29"', ''],
    ['"2028/02/29"', '2028-02-29'],
    ['"2026-03-01 10:00"', ''],
    ['""', ''],
  ];
  for (const [value, day] of cases) {
    assert.equal(call(`CareSheets.cellDay(XLSX, ${value}, ${pattern})`), day, String(value));
  }
  assert.equal(call(`CareSheets.cellDay(XLSX, 44620, ${pattern}, true)`), '2026-03-01');
});

test('the sheets with a header come one by one, missing and empty sheets passed over', () => {
  const isHeader = '(row) => row.includes("성명")';
  page.context.book = bookOf([
    { name: '안내', rows: [['작성 안내'], ['성명']] },
    { name: '명단', rows: [['성명', '생년월일'], ['김하나', 1]], origin: 'B3' },
    { name: '빈칸', rows: [] },
    { name: '늦은머리', rows: [...Array.from({ length: 5 }, () => ['']), ['성명']] },
  ]);
  page.run('book.SheetNames.push("없는시트"); delete book.Sheets["빈칸"]["!ref"];');
  const tables = call(`[...CareSheets.sheetTables(XLSX, book, { isHeader: ${isHeader}, headerRows: 5 })]`);
  // "안내" holds its header on row 2; "명단" on row 3, its rows read from there; the header of
  // "늦은머리" stands on row 6, below the first five.
  assert.deepEqual(tables.map(({ name, first, header }) => [name, first, header]), [['안내', 0, 1], ['명단', 2, 0]]);
  assert.deepEqual(tables[1].rows[1], ['김하나', 1]);
  const unlimited = call(`[...CareSheets.sheetTables(XLSX, book, { isHeader: ${isHeader} })].map((table) => table.name)`);
  assert.deepEqual(unlimited, ['안내', '명단', '늦은머리']);
});

test('a sheet larger than the limits stops the reading, its real extent counted when the reader read less', () => {
  const rows = Array.from({ length: 30 }, (_, at) => [at ? `행${at}` : '성명', 'x', 'y']);
  const options = (limits) => `{ isHeader: (row) => row.includes("성명"), tooLarge: "너무 큽니다.", ${limits} }`;
  page.context.book = bookOf([{ name: '명단', rows }], { sheetRows: 5 });
  assert.notEqual(page.run('book.Sheets["명단"]["!fullref"]'), page.run('book.Sheets["명단"]["!ref"]'));
  assert.throws(() => page.run(`[...CareSheets.sheetTables(XLSX, book, ${options('maxRows: 29')})]`), /너무 큽니다/);
  assert.throws(() => page.run(`[...CareSheets.sheetTables(XLSX, book, ${options('maxColumns: 2')})]`), /너무 큽니다/);
  assert.equal(call(`[...CareSheets.sheetTables(XLSX, book, ${options('maxRows: 30, maxColumns: 3')})].length`), 1);
  // The size of a later sheet is checked only when the caller asks for it.
  page.context.book = bookOf([{ name: '앞', rows: [['성명']] }, { name: '뒤', rows }]);
  assert.equal(call(`CareSheets.sheetTables(XLSX, book, ${options('maxRows: 10')}).next().value.name`), '앞');
});

test('the rows of a sheet may be cut to a number of columns; the header is looked for among the first rows, its columns by name', () => {
  page.context.book = bookOf([{ name: 'A', rows: [['a', 'b', 'c'], ['d', 'e', 'f']], origin: 'C4' }]);
  assert.deepEqual(call('CareSheets.sheetRows(XLSX, book.Sheets.A, 2)'), { rows: [['a', 'b'], ['d', 'e']], first: 3 });
  assert.deepEqual(call('CareSheets.sheetRows(XLSX, {})'), { rows: [], first: 0 });
  const rows = JSON.stringify([['x'], ['머리'], ['머리']]);
  const isHeader = '(row) => row[0] === "머리"';
  assert.equal(call(`CareSheets.headerIndex(${rows}, 0, 2, ${isHeader})`), 1);
  assert.equal(call(`CareSheets.headerIndex(${rows}, 1, 2, ${isHeader})`), -1);
  // Each field takes the first cell that is one of its names, white space aside.
  const header = JSON.stringify(['번호', '성 명', '이름', '성명']);
  const names = JSON.stringify({ name: ['이름', '성명'], number: ['번호'], phone: ['전화'] });
  assert.deepEqual(call(`CareSheets.fieldColumns(${header}, ${names})`), { name: 1, number: 0, phone: -1 });
});

test('reading problems become lines with sheet and row, and a chosen file fits its ending and size', () => {
  const errors = JSON.stringify([{ sheet: '명단', row: 3, message: '성명을 확인하세요.' }, { sheet: '명단', row: 7, message: '날짜' }]);
  assert.deepEqual(call(`CareSheets.errorLines(${errors}, 1)`), ['명단 3행: 성명을 확인하세요.']);
  assert.deepEqual(call(`CareSheets.errorLines(${errors}, 5)`), ['명단 3행: 성명을 확인하세요.', '명단 7행: 날짜']);
  const cases = [['" a.XLSX "', 10, true], ['"a.xls"', 10, false], ['"a.xlsx"', 11, false], ['"a.xlsx"', -1, false], ['"a.xlsx"', '"x"', false]];
  for (const [name, size, fits] of cases) assert.equal(call(`CareSheets.fileFits(${name}, ${size}, /\\.xlsx$/i, 10)`), fits, `${name} ${size}`);
});
