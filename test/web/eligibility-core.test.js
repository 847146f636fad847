'use strict';
// Eligibility: the qualification workbook read into records, a month composed into the
// members, the month's column and the pending members, and the provision plan status behind
// the office notices. Workbooks are written here with SheetJS and read back from their
// bytes, so the core sees them as a read file looks (date cells as serial numbers).
const test = require('node:test');
const assert = require('node:assert/strict');
const XLSX = require('xlsx');
const { corePage, plain } = require('./helpers/page');

// The core is loaded by name as well, so the tests run whether or not the page lists it yet.
const page = corePage({ globals: { XLSX } });

const HEADER = ['수급자명', '인정관리번호', '자격', '적용일자', '종료일자'];
const SENTINEL = '9999-12-31';
// Spreadsheet serials of some days.
const SERIAL = Object.freeze({ '2026-03-01': 46082, '2026-03-10': 46091, [SENTINEL]: 2958465 });
const MSG = Object.freeze({
  sheetTooLarge: '자격 시트는 100,000행·100열 이내로 올려 주세요.',
  columns: '수급자명·인정관리번호·자격·적용일자·종료일자가 필요합니다.',
  date: '적용일자·종료일자를 확인하세요.',
  required: '수급자명·인정번호·자격은 필수입니다.',
  order: '종료일자가 적용일자보다 빠릅니다.',
  noHeader: '수급자구분변경이력의 자격 열을 찾지 못했습니다.',
  noRecords: '자격 내역이 없습니다.',
  month: '자격 기준 월을 확인하세요.',
  readingFailed: '자격 엑셀 오류를 수정해 주세요.',
  sameStart: '같은 적용일에 서로 다른 자격이 있습니다.',
});

/**
 * A workbook of sheets `{name, rows, origin, ref}` as a file read back gives it; `ref`
 * stretches the used range beyond the rows written, `readOptions` are SheetJS's.
 */
function workbook(sheets, readOptions = {}) {
  const book = XLSX.utils.book_new();
  for (const { name, rows, origin, ref } of sheets) {
    const sheet = XLSX.utils.aoa_to_sheet(rows, origin ? { origin } : {});
    // A table written lower on its sheet has a used range that starts there, as a saved file's does.
    if (origin) sheet['!ref'] = XLSX.utils.encode_range({ s: XLSX.utils.decode_cell(origin), e: XLSX.utils.decode_range(sheet['!ref']).e });
    if (ref) sheet['!ref'] = ref;
    XLSX.utils.book_append_sheet(book, sheet, name);
  }
  return XLSX.read(XLSX.write(book, { type: 'buffer', bookType: 'xlsx' }), { type: 'buffer', ...readOptions });
}
const sheet = (rows, extra = {}) => workbook([{ name: '이력', rows, ...extra }]);

// Runs `code` in the page (or `target`) with the workbook as `__book` and plain copies of
// `args` as `__args`; answers plain data, or {error, type} for what it threw.
function inPage(code, book, args = [], target = page) {
  target.context.__book = book;
  target.context.__args = JSON.parse(JSON.stringify(args));
  try {
    return plain(target.run(code));
  } catch (error) {
    return { error: error.message, type: error.constructor.name };
  }
}
const parse = (book) => inPage('CareEligibility.parseWorkbook(XLSX, __book)', book);
const call = (name, ...args) => inPage(`CareEligibility.${name}(...__args)`, null, args);

// compose on deep-frozen inputs: a change in place throws in the page (strict mode), and the
// inputs are compared afterwards as well.
function compose(members, parsed, month, source, target = page) {
  return inPage(`(() => {
    const freeze = (value) => { if (value && typeof value === 'object') { Object.values(value).forEach(freeze); Object.freeze(value); } return value; };
    const before = JSON.stringify(__args);
    const result = CareEligibility.compose(...freeze(__args));
    if (JSON.stringify(__args) !== before) throw new Error('inputs changed');
    return result;
  })()`, null, [members, parsed, month, source], target);
}

const record = (person, personId, qualification, start, end = SENTINEL) => ({ person, personId, qualification, start, end });
const parsed = (...records) => ({ records, errors: [] });
const source = (today, extra = {}) => ({ fileName: '수급자구분변경이력_202603.xlsx', at: `${today}T01:00:00.000Z`, today, ...extra });
const member = (id, name, personId, extra = {}) => ({ id, name, personId, status: 'active', ...extra });
const entry = (qualification) => ({ qualification });

// ---- reading ----------------------------------------------------------------------------

test('the header is the first row within the first 20 with a class and a number cell, on any sheet', () => {
  const data = ['김하나', 'L100', '일반', '2026-03-01', SENTINEL];
  const read = [record('김하나', 'L100', '일반', '2026-03-01')];
  const titled = (blank) => [...Array.from({ length: blank }, (_, at) => [at ? '' : '수급자구분변경이력']), HEADER, data];
  const cases = [
    ['on row 1', sheet([HEADER, data]), { records: read, errors: [] }],
    ['on row 18 below a title', sheet(titled(17)), { records: read, errors: [] }],
    ['on row 20', sheet(titled(19)), { records: read, errors: [] }],
    ['on row 21', sheet(titled(20)), { error: MSG.noHeader }],
    ['on row 21 of a table that starts on row 15', sheet([...Array(6).fill(['메모']), HEADER, data], { origin: 'A15' }), { error: MSG.noHeader }],
    ['with spaced titles and other aliases', sheet([[' 성 명 ', '장기요양 관리번호', ' 자 격 ', '적용일', '종료일'], data]), { records: read, errors: [] }],
    ['on the second sheet only', workbook([{ name: '안내', rows: [['자격 변경 안내'], ['인정번호', '비고']] }, { name: '이력', rows: [HEADER, data] }]),
      { records: read, errors: [] }],
    // "수급자자격" names the class column but does not mark a header.
    ['marked only by 수급자자격', sheet([['수급자명', '인정번호', '수급자자격', '적용일자', '종료일자'], data]), { error: MSG.noHeader }],
    ['with a class and no number', sheet([['수급자명', '번호', '자격', '적용일자', '종료일자'], data]), { error: MSG.noHeader }],
    ['an empty workbook sheet', sheet([]), { error: MSG.noHeader }],
  ];
  for (const [name, book, expected] of cases) assert.deepEqual(parse(book), 'error' in expected ? { ...expected, type: 'Error' } : expected, name);
});

test('a header without one of the five columns stops the reading; a header with nothing below it has no records', () => {
  const data = ['김하나', 'L100', '일반', '2026-03-01', SENTINEL];
  for (const missing of [0, 3, 4]) {
    const header = HEADER.map((title, at) => (at === missing ? '비고' : title));
    assert.deepEqual(parse(sheet([header, data])), { error: MSG.columns, type: 'Error' }, HEADER[missing]);
  }
  assert.deepEqual(parse(sheet([HEADER, [], ['', ' ', '']])), { error: MSG.noRecords, type: 'Error' });
});

test('a sheet beyond 100,001 rows or 101 columns stops the reading, also when the reader kept fewer rows', () => {
  const rows = [HEADER, ['김하나', 'L100', '일반', '2026-03-01', SENTINEL]];
  const cases = [
    ['100,001 rows', { ref: 'A1:E100001' }, {}, true],
    ['101 columns', { ref: 'A1:CW2' }, {}, true],
    ['100,002 rows', { ref: 'A1:E100002' }, {}, false],
    ['102 columns', { ref: 'A1:CX2' }, {}, false],
    ['200,000 rows read as 100,003', { ref: 'A1:E200000' }, { sheetRows: 100003 }, false],
  ];
  for (const [name, extra, options, fits] of cases) {
    const book = workbook([{ name: '메모', rows: [['메모']], ...extra }, { name: '이력', rows }], options);
    const answer = parse(book);
    if (fits) assert.equal(answer.records.length, 1, name);
    else assert.deepEqual(answer, { error: MSG.sheetTooLarge, type: 'Error' }, name);
  }
});

test('dates are serials or texts with dots, slashes or hyphens; 9999-12-31 stands for no end', () => {
  const cases = [
    ['serials', SERIAL['2026-03-01'], SERIAL[SENTINEL], '2026-03-01', SENTINEL],
    ['a serial with a time of day', SERIAL['2026-03-01'] + 0.75, SERIAL['2026-03-10'], '2026-03-01', '2026-03-10'],
    ['hyphens', '2026-03-01', '9999-12-31', '2026-03-01', SENTINEL],
    ['dots', '2026.03.01', '9999.12.31', '2026-03-01', SENTINEL],
    ['slashes without zeros', '2026/3/1', '2026/3/10', '2026-03-01', '2026-03-10'],
    ['spaced dots with a trailing dot', ' 2026. 3. 1. ', '2026. 03. 10', '2026-03-01', '2026-03-10'],
    ['the same day twice', '2026-03-01', SERIAL['2026-03-01'], '2026-03-01', '2026-03-01'],
    ['a day not on the calendar', '2026-02-30', SENTINEL, null],
    ['digits without separators', '20260301', SENTINEL, null],
    ['day first', '01.03.2026', SENTINEL, null],
    ['Korean units', '2026년 3월 1일', SENTINEL, null],
    ['the leap day 1900 never had', 60, SENTINEL, null],
    ['the last serial with a time of day', '2026-03-01', SERIAL[SENTINEL] + 0.5, '2026-03-01', SENTINEL],
    ['a serial past 9999-12-31', '2026-03-01', SERIAL[SENTINEL] + 1, null],
    ['no end', '2026-03-01', '', null],
  ];
  for (const [name, start, end, wantStart, wantEnd] of cases) {
    const answer = parse(sheet([['제목'], HEADER, ['김하나', 'L100', '일반', start, end]]));
    const expected = wantStart === null
      ? { records: [], errors: [{ sheet: '이력', row: 3, message: MSG.date }] }
      : { records: [record('김하나', 'L100', '일반', wantStart, wantEnd)], errors: [] };
    assert.deepEqual(answer, expected, name);
  }
});

test('faulty rows are collected by sheet and row and give no record; identical records are read once', () => {
  const book = workbook([
    {
      name: '1월',
      origin: 'B3',
      rows: [
        HEADER,
        [' 김하나 ', ' l 100 ', ' 감경 대상자  60% ', '2026-01-01', '2026-02-28'],
        ['', 'L200', '일반', '2026-01-01', SENTINEL],
        [],
        ['이두리', '', '', 'x', SENTINEL],
        ['박세나', 'L300', '일반', '2026-03-01', '2026-02-01'],
        ['김하나', 'L100', '감경 대상자  60%', '2026-01-01', '2026-02-28'],
      ],
    },
    {
      name: '2월',
      rows: [
        ['성명', '인정번호', '자격', '적용일', '종료일'],
        ['김하나', 'L100', '감경 대상자  60%', SERIAL['2026-03-01'] - 59, SERIAL['2026-03-01'] - 1],
        ['김하나', 'L100', '일반', '2026-03-01', SENTINEL],
      ],
    },
  ]);
  assert.deepEqual(parse(book), {
    records: [
      record('김하나', 'L100', '감경 대상자  60%', '2026-01-01', '2026-02-28'),
      record('김하나', 'L100', '일반', '2026-03-01'),
    ],
    errors: [
      { sheet: '1월', row: 5, message: MSG.required },
      { sheet: '1월', row: 7, message: MSG.date },
      { sheet: '1월', row: 7, message: MSG.required },
      { sheet: '1월', row: 8, message: MSG.order },
    ],
  });
});

test('reading problems are listed ten at most, each with its sheet and row', () => {
  const errors = Array.from({ length: 12 }, (_, at) => ({ sheet: '이력', row: at + 2, message: MSG.date }));
  const lines = call('errorLines', errors);
  assert.equal(lines.length, 10);
  assert.equal(lines[0], `이력 2행: ${MSG.date}`);
  assert.equal(lines[9], `이력 11행: ${MSG.date}`);
});

// ---- the file and its month -------------------------------------------------------------

test('the month comes from a year and month in the file name, else from the chosen month', () => {
  const cases = [
    ['수급자구분변경이력_2026_03.xlsx', '2026-03'],
    ['수급자구분변경이력(2026-11).xlsx', '2026-11'],
    ['자격202612.xlsx.crdownload', '2026-12'],
    ['2027_01_자격.xlsx', '2027-01'],
    ['수급자구분변경이력.xlsx', '2026-05'],
    ['자격_2026_13.xlsx', '2026-05'],       // no month 13
    ['자격_20260315.xlsx', '2026-05'],      // a whole date is no month
    ['자격_12026_03.xlsx', '2026-05'],      // digits before the year
    ['자격_1999_03.xlsx', '2026-05'],       // only years 20YY
  ];
  for (const [fileName, month] of cases) assert.equal(call('fileMonth', fileName, '2026-05'), month, fileName);
});

test('only .xlsx files (also unfinished downloads) of at most 10 MB are read', () => {
  const refused = '10MB 이하의 자격 .xlsx 파일을 선택하세요.';
  const cases = [
    ['자격.xlsx', 1000, ''],
    ['자격.XLSX', 10 * 1024 * 1024, ''],
    ['자격.xlsx.crdownload', 5, ''],
    ['자격.xlsx', 10 * 1024 * 1024 + 1, refused],
    ['자격.xls', 1000, refused],
    ['자격.crdownload', 1000, refused],
    ['자격.xlsx.txt', 1000, refused],
  ];
  for (const [name, size, expected] of cases) assert.equal(call('fileProblem', name, size), expected, name);
});

test('months: valid only from 01 to 12; the month before crosses the year', () => {
  const cases = [['2026-03', true, '2026-02'], ['2026-01', true, '2025-12'], ['2026-12', true, '2026-11'], ['2026-13', false, ''], ['2026-00', false, ''], ['2026-3', false, ''], ['', false, '']];
  for (const [month, valid, previous] of cases) {
    assert.equal(call('validMonth', month), valid, month);
    assert.equal(call('previousMonth', month), previous, month);
  }
});

// ---- composing a month ------------------------------------------------------------------

test('the reference date is today within the month, else its last day; the record in force with the latest start applies', () => {
  const tenth = record('김하나', 'L100', '감경 60%', '2026-02-01', '2026-03-10');
  const after = record('김하나', 'L100', '일반', '2026-03-11');
  const longer = record('김하나', 'L100', '일반', '2026-01-01');
  const cases = [
    ['ending on the 10th, imported on the 20th', [tenth], '2026-03', '2026-03-20', null, '2026-03-20'],
    ['ending on the 10th, imported on the 10th', [tenth], '2026-03', '2026-03-10', tenth, '2026-03-10'],
    ['ending on the 10th, imported before the month', [tenth], '2026-03', '2026-02-25', null, '2026-03-31'],
    ['the next class from the 11th', [tenth, after], '2026-03', '2026-03-20', after, '2026-03-20'],
    ['a past month at its last day', [tenth, after], '2026-03', '2026-05-02', after, '2026-03-31'],
    ['the latest start among those in force', [longer, tenth], '2026-03', '2026-03-05', tenth, '2026-03-05'],
  ];
  for (const [name, records, month, today, applies, asOf] of cases) {
    const answer = compose([member('id:L100', '김하나', 'L100')], parsed(...records), month, source(today));
    if (!applies) {
      assert.deepEqual(answer.stats, { matched: 0, created: 0, archived: 0, noApplicable: 1 }, name);
      assert.deepEqual(answer.members, [member('id:L100', '김하나', 'L100')], name);
      continue;
    }
    assert.deepEqual(answer.stats, { matched: 1, created: 0, archived: 0, noApplicable: 0 }, name);
    const stored = answer.members[0].eligibilityMonths[month];
    assert.deepEqual([stored.qualification, stored.effectiveFrom, stored.effectiveTo, stored.asOf],
      [applies.qualification, applies.start, applies.end, asOf], name);
    assert.deepEqual(stored.records, records, name);
  }
});

test('conflicting records stop the whole import; differences only in spaces are none', () => {
  const hana = record('김하나', 'L100', '일반', '2026-03-01');
  const others = [record('이두리', 'L200', '일반', '2026-01-01')];
  const cases = [
    ['two names for one number', [hana, record('김하늘', 'L100', '일반', '2026-01-01')], 'L100: 같은 인정번호의 이름이 다릅니다.'],
    ['two names, one record out of force', [hana, record('김하늘', 'L100', '일반', '2025-01-01', '2025-12-31')], 'L100: 같은 인정번호의 이름이 다릅니다.'],
    ['two classes on the applying start', [hana, record('김하나', 'L100', '감경 60%', '2026-03-01', '2026-06-30')], MSG.sameStart],
    ['names differing in spaces', [hana, record('김 하나', 'L100', '일반', '2025-01-01', '2025-12-31')], null],
    ['classes on one start differing in spaces', [hana, record('김하나', 'L100', ' 일 반', '2026-03-01', '2026-04-30')], null],
    ['two classes on a start that does not apply', [hana, record('김하나', 'L100', '감경', '2026-01-01', '2026-02-28'), record('김하나', 'L100', '의료', '2026-01-01', '2026-02-28')], null],
  ];
  const members = [member('id:L100', '김하나', 'L100'), member('id:L200', '이두리', 'L200')];
  for (const [name, records, message] of cases) {
    const answer = compose(members, parsed(...others, ...records), '2026-03', source('2026-03-20'));
    if (message) assert.deepEqual(answer, { error: message, type: 'Error' }, name);
    else assert.equal(answer.stats.matched, 2, name);
  }
  // Of two agreeing records on one start, the one that runs longer is the entry's period.
  const spaced = compose(members, parsed(record('김하나', 'L100', '일반', '2026-03-01', '2026-04-30'), hana), '2026-03', source('2026-03-20'));
  assert.deepEqual([spaced.members[0].eligibilityMonths['2026-03'].effectiveTo], [SENTINEL]);
});

test('the month, the reading and the caller are checked before anything is composed', () => {
  const good = parsed(record('김하나', 'L100', '일반', '2026-03-01'));
  const cases = [
    ['an invalid month', good, '2026-13', source('2026-03-20'), { error: MSG.month, type: 'Error' }],
    ['reading problems', { records: good.records, errors: [{ sheet: '이력', row: 3, message: MSG.date }] }, '2026-03', source('2026-03-20'),
      { error: MSG.readingFailed, type: 'Error' }],
    ['no today', good, '2026-03', source('2026-03-20', { today: '' }), { error: 'CareEligibility.compose: today is missing', type: 'TypeError' }],
    ['an unreadable time of the import', good, '2026-03', source('2026-03-20', { at: '어제' }), { type: 'TypeError' }],
  ];
  for (const [name, reading, month, from, expected] of cases) {
    const answer = compose([], reading, month, from);
    assert.equal(answer.type, expected.type, name);
    if (expected.error) assert.equal(answer.error, expected.error, name);
  }
});

test('without the time and the day of the import the clock gives them; without a clock nothing is composed', () => {
  const good = parsed(record('김하나', 'L100', '일반', '2026-03-01', '2026-03-15'));
  // 09:00 on the 10th in Seoul: the record in force that day applies, and is stamped then.
  const fixed = corePage({ clock: '2026-03-10T00:00:00.000Z', globals: { XLSX } });
  const answer = compose([], good, '2026-03', { fileName: '자격.xlsx' }, fixed);
  const entry = answer.members[0].eligibilityMonths['2026-03'];
  assert.deepEqual([entry.checkedAt, entry.asOf, answer.members[0].lastInputDate], ['2026-03-10T00:00:00.000Z', '2026-03-10', '2026-03-10']);
  const bare = corePage({ without: ['seoul-clock.js'], globals: { XLSX } });
  for (const missing of [{ at: undefined }, { today: undefined }]) {
    const refused = compose([], good, '2026-03', source('2026-03-20', missing), bare);
    assert.equal(refused.type, 'TypeError', JSON.stringify(missing));
    assert.match(refused.error, /^CareEligibility\.compose: .* no clock is registered$/);
  }
});

test('members are found by number with the identity check; unknown numbers create members, archived ones are left alone', () => {
  const members = [
    member('id:L100', '김하나', 'L100', { careGrade: '3', remindAfter: '2026-04-01', lastInputDate: '2026-01-02' }),
    member('id:L200', '이두리', ' l200 ', { status: 'archived' }),
    member('name:박세나', '박세나', ''),
  ];
  const answer = compose(members, parsed(
    record('김하나 (3등급)', 'L100', '감경 60%', '2026-03-01'),
    record('이두리', 'L200', '일반', '2026-01-01'),
    record('최한결', 'L300', '기초', '2026-02-01'),
    record('정다운', 'L400', '일반', '2025-01-01', '2025-12-31'),
  ), '2026-03', source('2026-03-20'));
  assert.deepEqual(answer.stats, { matched: 2, created: 1, archived: 1, noApplicable: 1 });
  const [hana, duri, sena, hangyeol] = answer.members;
  assert.equal(answer.members.length, 4);
  assert.deepEqual(hana.eligibilityMonths, {
    '2026-03': {
      qualification: '감경 60%', careGrade: '3', effectiveFrom: '2026-03-01', effectiveTo: SENTINEL,
      checkedAt: '2026-03-20T01:00:00.000Z', asOf: '2026-03-20', fileName: '수급자구분변경이력_202603.xlsx',
      records: [record('김하나 (3등급)', 'L100', '감경 60%', '2026-03-01')],
    },
  });
  assert.equal(hana.lastInputDate, '2026-03-20');
  assert.equal('remindAfter' in hana, false);
  assert.deepEqual(duri, members[1]);
  assert.deepEqual(sena, members[2]);
  assert.deepEqual([hangyeol.id, hangyeol.name, hangyeol.personId, hangyeol.status, hangyeol.createdAt, hangyeol.lastInputDate],
    ['id:L300', '최한결', 'L300', 'active', '2026-03-20', '2026-03-20']);
  assert.equal(hangyeol.eligibilityMonths['2026-03'].qualification, '기초');
  assert.deepEqual(answer.stored.map((row) => [row.id, row.previous, row.qualification, row.changed]),
    [['id:L100', '', '감경 60%', false], ['id:L300', '', '기초', false]]);

  const refused = [
    ['another name under the number', [member('id:L100', '김하늘', 'L100')], '인정번호는 같지만 성명이 다릅니다.'],
    ['two active members of the number', [member('id:L100', '김하나', 'L100'), member('id:x', '김하나', 'l 100')], '동일 인정번호의 수급자가 여러 명입니다.'],
  ];
  for (const [name, list, message] of refused) {
    assert.deepEqual(compose(list, parsed(record('김하나', 'L100', '일반', '2026-03-01')), '2026-03', source('2026-03-20')), { error: message, type: 'Error' }, name);
  }
});

test('a month imported again keeps the earlier entry in the history and shows the new one', () => {
  const first = compose([member('id:L100', '김하나', 'L100', { eligibilityMonths: { '2026-02': entry('일반') } })],
    parsed(record('김하나', 'L100', '일반', '2026-01-01')), '2026-03', source('2026-03-05', { fileName: '첫번째.xlsx' }));
  const second = compose(first.members, parsed(record('김하나', 'L100', '감경 60%', '2026-03-15')), '2026-03',
    source('2026-03-20', { fileName: '두번째.xlsx' }));
  const [hana] = second.members;
  assert.deepEqual(hana.eligibilityImportHistory, [{ ...first.members[0].eligibilityMonths['2026-03'], month: '2026-03', replacedAt: '2026-03-20T01:00:00.000Z' }]);
  assert.equal(hana.eligibilityImportHistory[0].fileName, '첫번째.xlsx');
  assert.deepEqual([hana.eligibilityMonths['2026-03'].qualification, hana.eligibilityMonths['2026-03'].fileName], ['감경 60%', '두번째.xlsx']);
  assert.deepEqual(hana.eligibilityMonths['2026-02'], entry('일반'));
  assert.deepEqual(second.stored, [{ id: 'id:L100', name: '김하나', personId: 'L100', previous: '일반', qualification: '감경 60%', changed: true }]);
});

test('a workbook read, composed and shown: the whole path from a file', () => {
  const book = sheet([['수급자구분변경이력'], HEADER,
    ['김하나', 'L100', '감경 60%', SERIAL['2026-03-01'] - 28, SERIAL['2026-03-10']],
    ['김하나', 'L100', '일반', '2026.03.11', '9999.12.31'],
    ['김하나', 'L100', '일반', '2026.03.11', '9999.12.31']]);
  const reading = parse(book);
  const members = [member('id:L100', '김하나', 'L100', { eligibilityMonths: { '2026-02': entry('감경 60%') } })];
  const cases = [['2026-03-10', '감경 60%', false], ['2026-03-20', '일반', true]];
  for (const [today, shown, changed] of cases) {
    const { members: next } = compose(members, reading, '2026-03', source(today));
    assert.deepEqual([next[0].eligibilityMonths['2026-03'].records.length, call('display', next[0], '2026-03').text, call('display', next[0], '2026-03').changed],
      [2, shown, changed], today);
  }
});

// ---- the month's column and pending members ---------------------------------------------

test('display: the month\'s class, the comparison with the month before, and its hint', () => {
  const months = (march, february) => ({
    eligibilityMonths: { ...(march === undefined ? {} : { '2026-03': march }), ...(february === undefined ? {} : { '2026-02': february }) },
  });
  const cases = [
    ['changed', months(entry('감경 60%'), entry('일반')), { text: '감경 60%', current: '감경 60%', previous: '일반', changed: true, hint: '전달 일반 → 2026-03 감경 60%' }],
    ['the same', months(entry('일반'), entry('일반')), { text: '일반', current: '일반', previous: '일반', changed: false, hint: '전달과 동일' }],
    ['differing only in spaces', months(entry('감경 60%'), entry(' 감경60% ')), { text: '감경 60%', current: '감경 60%', previous: ' 감경60% ', changed: false, hint: '전달과 동일' }],
    ['no month before', months(entry('일반')), { text: '일반', current: '일반', previous: '', changed: false, hint: '전달 자료가 없어 비교하지 않았습니다.' }],
    ['no entry for the month', months(undefined, entry('일반')), { text: '미등록', current: '', previous: '일반', changed: false, hint: '선택한 달의 자격 자료를 가져오세요.' }],
    ['an entry without a class', months({ qualification: ' ' }, entry('일반')), { text: '미등록', current: '', previous: '일반', changed: false, hint: '선택한 달의 자격 자료를 가져오세요.' }],
    ['no months at all', {}, { text: '미등록', current: '', previous: '', changed: false, hint: '선택한 달의 자격 자료를 가져오세요.' }],
  ];
  for (const [name, fields, expected] of cases) assert.deepEqual(call('display', { id: 'id:L1', ...fields }, '2026-03'), expected, name);
  // The month before January is December of the year before.
  assert.equal(call('display', { eligibilityMonths: { '2026-01': entry('일반'), '2025-12': entry('감경') } }, '2026-01').changed, true);
});

test('pending members: active, a contract touching the month or none, and no entry for the month', () => {
  const cases = [
    ['no contract', {}, true],
    ['a contract around the month', { contractStart: '2025-01-01', contractEnd: '2026-12-31' }, true],
    ['a contract ending on the month\'s first day', { contractEnd: '2026-03-01' }, true],
    ['a contract starting on its last day', { contractStart: '2026-03-31' }, true],
    ['a contract ended before the month', { contractStart: '2025-01-01', contractEnd: '2026-02-28' }, false],
    ['a contract starting after the month', { contractStart: '2026-04-01' }, false],
    ['an unreadable end', { contractEnd: '2026-02-30' }, true],
    ['archived', { status: 'archived' }, false],
    ['holding the month', { eligibilityMonths: { '2026-03': entry('일반') } }, false],
    ['holding only the month before', { eligibilityMonths: { '2026-02': entry('일반') } }, true],
  ];
  const members = cases.map(([name, fields]) => member(`id:${name}`, name, '', fields));
  const pending = call('pendingMembers', members, '2026-03').map((item) => item.name);
  assert.deepEqual(pending, cases.filter(([, , expected]) => expected).map(([name]) => name));
  assert.deepEqual(call('pendingMembers', members, '2026-3'), []);
});

test('period keys of the office tasks: the day, the Monday of the week, the month', () => {
  const cases = [['daily', '2026-03-18', '2026-03-18'], ['weekly', '2026-03-22', '2026-03-16'], ['weekly', '2027-01-01', '2026-12-28'], ['monthly', '2026-03-18', '2026-03']];
  for (const [frequency, date, key] of cases) assert.equal(call('periodKey', frequency, date), key, `${frequency} ${date}`);
  assert.equal(call('periodKey', 'monthly', '').type, 'TypeError');
  assert.equal(call('periodKey', 'yearly', '2026-03-18').error, '반복 주기를 선택해 주세요.');
});

test('a status text loses the mark of an earlier save', () => {
  const cases = [['저장완료 · 2026-03 본인부담률 3명 갱신', '2026-03 본인부담률 3명 갱신'], ['저장완료: 다음', '다음'], ['저장완료 ：다음', '다음'], ['저장완료', '저장완료'], ['자격 저장완료 · 끝', '자격 저장완료 · 끝']];
  for (const [given, shown] of cases) assert.equal(call('statusText', given), shown, given);
});

// ---- provision plans --------------------------------------------------------------------

const item = (id, area, selected = true, extra = {}) => ({ id, area, need: id, selected, ...extra });
const plan = (id, fields = {}) => ({ id, number: `L100-${id}`, writtenDate: '2026-01-05', start: '2026-01-01', end: '2026-12-31', items: [], goals: {}, ...fields });
const goal = (text, frequency) => ({ goal: text, frequency, minutes: '60', worker: '' });
const group = (id, itemIds, fields = {}) => ({ id, itemIds, goal: '청결 유지', period: '주', count: 3, minutes: '60', ...fields });
const reportPlan = (groups, items, fields = {}) => plan('r', { reportContentVersion: 1, reportSource: { version: 1 }, reportMetadata: { number: 'L100-r' }, items, reportGoalGroups: groups, ...fields });

test('a plan is complete when each area, or each goal group of a report, of its chosen needs is filled in', () => {
  const two = [item('A01', '신체활동지원'), item('L05', '정서지원'), item('M01', '개인활동지원', false)];
  const cases = [
    ['both areas with goal and frequency', plan('1', { items: two, goals: { 신체활동지원: goal('청결', '주 3회'), 정서지원: goal('안정', '주 1회') } }), true],
    ['one area without a frequency', plan('1', { items: two, goals: { 신체활동지원: goal('청결', '주 3회'), 정서지원: goal('안정', ' ') } }), false],
    ['one area missing', plan('1', { items: two, goals: { 신체활동지원: goal('청결', '주 3회') } }), false],
    ['an unchosen area needs nothing', plan('1', { items: two.slice(0, 1).concat(two[2]), goals: { 신체활동지원: goal('청결', '주 3회') } }), true],
    ['no chosen need', plan('1', { items: [two[2]], goals: { 개인활동지원: goal('동행', '월 1회') } }), false],
    ['a report group per need, filled in', reportPlan([group('g1', ['A01', 'A02'])], [item('A01', 'a', true, { goalGroup: 'g1' }), item('A02', 'a')]), true],
    ['a report group by its need list alone', reportPlan([group('g1', ['A01'])], [item('A01', 'a')]), true],
    ['a report group without minutes', reportPlan([group('g1', ['A01'], { minutes: '' })], [item('A01', 'a')]), false],
    ['a weekly report group without a count', reportPlan([group('g1', ['A01'], { count: '' })], [item('A01', 'a')]), false],
    ['a report group as needed needs no count', reportPlan([group('g1', ['A01'], { period: '필요시', count: '' })], [item('A01', 'a')]), true],
    ['a report group with only the frequency text', reportPlan([group('g1', ['A01'], { period: '', frequency: '수시', count: '' })], [item('A01', 'a')]), true],
    ['a report group without a goal', reportPlan([group('g1', ['A01'], { goal: ' ' })], [item('A01', 'a')]), false],
    ['a report need without a group', reportPlan([group('g1', ['A01'])], [item('A01', 'a'), item('B01', 'b')]), false],
    // A report plan is judged by its groups, not by the area goals of a plan made on screen.
    ['a report plan with area goals only', reportPlan([], [item('A01', 'a')], { goals: { a: goal('청결', '주 3회') } }), false],
  ];
  for (const [name, given, complete] of cases) assert.equal(call('provisionPlanComplete', given), complete, name);
});

test('plan versions: copies of one version count once, and the newest written version is the current plan', () => {
  const chosen = (count) => Array.from({ length: count }, (_, at) => item(`A0${at}`, '신체활동지원'));
  const cases = [
    ['copies of one number and period: the one with the most needs', [
      plan('a', { number: 'L100-001', items: chosen(1), updatedAt: '2026-01-09' }),
      plan('b', { number: ' L100-001 ', items: chosen(3), updatedAt: '2026-01-06' }),
      plan('c', { number: 'L100-001', items: chosen(3), updatedAt: '2026-01-05' }),
    ], ['b'], 'b'],
    ['one number written on two dates: two versions', [
      plan('late', { number: 'L100-001', writtenDate: '2026-06-01' }),
      plan('early', { number: 'L100-001', writtenDate: '2026-01-05' }),
    ], ['early', 'late'], 'late'],
    ['plans without a number are versions of their own', [
      plan('x', { number: '', writtenDate: '2026-02-01' }), plan('y', { number: '', writtenDate: '2026-02-01', createdAt: '2026-02-01T09:00:00Z' }),
    ], ['x', 'y'], 'y'],
    ['no written date: the start decides', [
      plan('a', { number: '1', writtenDate: '', start: '2026-05-01' }), plan('b', { number: '2', writtenDate: '2026-03-01', start: '2026-01-01' }),
    ], ['b', 'a'], 'a'],
    // A missing revision counts 0.
    ['equal dates: the higher report revision, then the later position', [
      plan('r2', { number: 'R', reportRevision: 2, reportSource: { p: 2 }, reportMetadata: { n: 2 } }),
      plan('r1', { number: 'R', reportRevision: 1, reportSource: { p: 1 }, reportMetadata: { n: 1 } }),
      plan('z1', { number: 'Z' }), plan('z2', { number: 'Y' }),
    ], ['z1', 'z2', 'r1', 'r2'], 'r2'],
    ['one report stored twice: the copy changed last', [
      plan('old', { number: 'R', reportSource: { p: 1 }, reportMetadata: { n: 1 }, updatedAt: '2026-01-06' }),
      plan('new', { number: 'R', reportSource: { p: 1 }, reportMetadata: { n: 1 }, updatedAt: '2026-02-01', items: [] }),
    ], ['new'], 'new'],
    ['no plan', [], [], null],
  ];
  for (const [name, plans, history, current] of cases) {
    const holder = member('id:L100', '김하나', 'L100', { careProvisionPlans: plans });
    assert.deepEqual(call('provisionHistoryPlans', holder).map((entry) => entry.id), history, name);
    const latest = call('latestProvisionPlan', holder);
    assert.equal(latest ? latest.id : null, current, name);
  }
});

test('the plan status names the stage of the current plan', () => {
  const done = { items: [item('A01', '신체활동지원')], goals: { 신체활동지원: goal('청결', '주 3회') } };
  const cases = [
    ['no plan', [], 'missing', '급여제공계획서 입력', '저장된 계획서가 없습니다.'],
    ['no chosen need', [plan('1', { items: [item('A01', '신체활동지원', false)] })], 'needs', '필요내용 작성 필요', '기본정보는 저장되어 있습니다. 선택된 필요내용을 확인하세요.'],
    ['no goal', [plan('1', { items: done.items })], 'goals', '목표·주기 확인 필요', '필요내용은 저장되어 있습니다. 세부목표·주기·횟수·시간 중 빈 항목을 확인하세요.'],
    ['complete', [plan('1', done)], 'complete', '작성 완료', ''],
    // Only the newest version counts: a complete older plan does not finish a newer draft.
    ['an older complete plan', [plan('old', { ...done, number: 'A' }), plan('new', { number: 'B', writtenDate: '2026-06-01' })], 'needs', '필요내용 작성 필요',
      '기본정보는 저장되어 있습니다. 선택된 필요내용을 확인하세요.'],
  ];
  for (const [name, plans, stage, label, detail] of cases) {
    const status = call('provisionStatus', member('id:L100', '김하나', 'L100', { careProvisionPlans: plans }));
    assert.deepEqual([status.stage, status.label, status.detail], [stage, label, detail], name);
    assert.equal(status.plan ? status.plan.id : null, plans.length ? plans.at(-1).id : null, name);
  }
});

test('renewals and unfinished plans of the notices: active members only, in their order', () => {
  const complete = [plan('1', { items: [item('A01', '신체활동지원')], goals: { 신체활동지원: goal('청결', '주 3회') } })];
  const draft = [plan('1', { items: [item('A01', '신체활동지원')] })];
  const members = [
    member('id:1', '하윤', 'L1', { contractEnd: '2026-03-31', careProvisionPlans: complete }),
    member('id:2', '가람', 'L2', { contractEnd: '2026-03-31', careProvisionPlans: complete }),
    member('id:3', '나래', 'L3', { contractEnd: '2026-03-05', careProvisionPlans: complete }),
    member('id:4', '타온', 'L4', { contractEnd: '2026-03-20', careProvisionPlans: draft }),
    member('id:5', '라온', 'L5', { contractEnd: '2026-04-01', careProvisionPlans: complete }),
    member('id:6', '마루', 'L6', { contractEnd: '2026-03-10', careProvisionPlans: complete, status: 'archived' }),
    member('id:8', '바다', 'L8', {}),
    member('id:7', '바다', 'L7', { careProvisionPlans: draft }),
    member('id:9', '사랑', 'L9', { status: 'archived' }),
  ];
  assert.deepEqual(call('renewalMembers', members, '2026-03').map((item) => item.id), ['id:3', 'id:2', 'id:1']);
  assert.deepEqual(call('renewalMembers', members, '2026-04').map((item) => item.id), ['id:5']);
  assert.deepEqual(call('renewalMembers', members, 'x'), []);
  assert.deepEqual(call('missingProvisionMembers', members).map((item) => item.id), ['id:7', 'id:8', 'id:4']);
});

test('plan status reads the members without changing them', () => {
  const members = [member('id:1', '하윤', 'L1', { contractEnd: '2026-03-31', careProvisionPlans: [plan('b', { number: 'X' }), plan('a', { number: 'X', items: [item('A01', 'a')] })] })];
  const answer = inPage(`(() => {
    const freeze = (value) => { if (value && typeof value === 'object') { Object.values(value).forEach(freeze); Object.freeze(value); } return value; };
    const members = freeze(__args[0]);
    const before = JSON.stringify(members);
    const result = [CareEligibility.renewalMembers(members, '2026-03'), CareEligibility.missingProvisionMembers(members),
      CareEligibility.provisionHistoryPlans(members[0]).map((plan) => plan.id), CareEligibility.pendingMembers(members, '2026-03').length];
    if (JSON.stringify(members) !== before) throw new Error('inputs changed');
    return result;
  })()`, null, [members]);
  assert.deepEqual(answer[2], ['a']);
  assert.equal(answer[1].length, 1);
  assert.equal(answer[3], 1);
});

test('the office notices of the data: eligibility, renewals, plans, assignment changes, workers, in that order', () => {
  const complete = [plan('1', { items: [item('A01', '신체활동지원')], goals: { 신체활동지원: goal('청결', '주 3회') } })];
  const draft = [plan('1', { items: [item('A01', '신체활동지원')] })];
  const entry = { qualification: '일반', effectiveFrom: '2026-01-01', effectiveTo: SENTINEL };
  const employees = [{ id: 'e1', name: '가은', phone: '', sourceKeys: [] }];
  const members = [
    member('id:1', '하윤', 'L1', {
      contractEnd: '2026-03-31', careProvisionPlans: complete, assignedWorker: '가은',
      assignmentNotifications: [
        { id: 'n1', before: '나래', after: '가은', date: '2026-03-02', at: '2026-03-01T00:00:00Z' },
        { id: 'n0', before: '다솜', after: '나래', date: '2026-02-02', at: '2026-02-01T00:00:00Z', acknowledgedAt: '2026-02-01T01:00:00Z' },
      ],
    }),
    member('id:2', '가람', 'L2', { careProvisionPlans: draft, eligibilityMonths: { '2026-03': entry } }),
    member('id:3', '마루', 'L3', { status: 'archived', assignmentNotifications: [{ id: 'n3', before: 'a', after: 'b', date: '2026-03-02' }] }),
  ];
  const notices = call('officeNotices', members, employees, '2026-03-12');
  assert.deepEqual(notices.map(({ kind, text, detail }) => [kind, text, detail]), [
    ['eligibility', '2026-03 수급자 자격을 최신화해야 합니다. 미갱신 1명', '본인부담률 업데이트'],
    ['renewal', '하윤님 재계약으로 인한 갱신필요', '계약 종료일: 2026-03-31'],
    ['plan', '가람 목표·주기 확인 필요', '필요내용은 저장되어 있습니다. 세부목표·주기·횟수·시간 중 빈 항목을 확인하세요.'],
    ['assignment', '수급자(하윤) 담당요원 변경', '이전: 나래 · 변경: 가은 · 계약일정 기준 2026-03-02'],
    ['worker', '가람의 요양요원(미등록)을 최신화 하세요', undefined],
  ]);
  assert.equal(new Set(notices.map((notice) => notice.id)).size, notices.length);
  assert.equal(notices[3].notificationId, 'n1');

  // Nobody registered yet: the month's update is still due, without a count.
  assert.deepEqual(call('officeNotices', [], [], '2026-03-12').map((notice) => notice.text), ['2026-03 수급자 자격을 최신화해야 합니다.']);
  // Every recipient updated: no eligibility notice.
  const updated = members.map((one) => ({ ...one, eligibilityMonths: { '2026-03': entry } }));
  assert.equal(call('officeNotices', updated, employees, '2026-03-12').some((notice) => notice.kind === 'eligibility'), false);
  assert.equal(call('officeNotices', members, employees, 'x').type, 'TypeError');

  // Confirming the change takes the notice away and touches nothing else.
  const confirmed = call('acknowledgeAssignment', members, 'id:1', 'n1', '2026-03-12T01:00:00Z');
  assert.equal(confirmed[0].assignmentNotifications[0].acknowledgedAt, '2026-03-12T01:00:00Z');
  assert.deepEqual(confirmed[0].assignmentNotifications[1], members[0].assignmentNotifications[1]);
  assert.deepEqual(confirmed.slice(1), members.slice(1));
  assert.equal(call('officeNotices', confirmed, employees, '2026-03-12').some((notice) => notice.kind === 'assignment'), false);
});
