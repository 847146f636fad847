'use strict';
// The employee list import: reading a workbook into records, and composing the records into
// the directory. Workbooks are written by the fixture script with SheetJS and read back from
// their bytes, so the core sees them as a read file looks (date cells as serial numbers).
const test = require('node:test');
const assert = require('node:assert/strict');
const XLSX = require('xlsx');
const { corePage, plain } = require('./helpers/page');
const { employeeList } = require('../fixtures/workbooks');

const page = corePage({ globals: { XLSX } });
const SOURCE = Object.freeze({ fileName: '직원명단.xlsx', at: '2026-03-05T01:02:03.000Z', today: '2026-03-05' });
/** A workbook of sheets `{name, rows, origin?, dateColumns?}` as reading its file gives it. */
const workbook = (...sheets) => XLSX.read(employeeList(sheets));

// Runs `code` in the page with the workbook as `__book` and the plain arguments as `__args`;
// answers plain data, or {error} with the message of what it threw.
function inPage(code, book, args = [], target = page) {
  target.context.__book = book;
  target.context.__args = JSON.parse(JSON.stringify(args));
  try {
    return plain(target.run(code));
  } catch (error) {
    return { error: error.message };
  }
}
const parse = (book) => inPage('CareEmployeeImport.parse(XLSX, __book)', book);

// compose on deep-frozen inputs: a change in place throws in the page (strict mode), and the
// inputs are compared afterwards as well.
function compose(employees, records, source = SOURCE, target = page) {
  return inPage(`(() => {
    const freeze = (value) => { if (value && typeof value === 'object') { Object.values(value).forEach(freeze); Object.freeze(value); } return value; };
    const before = JSON.stringify(__args);
    const result = CareEmployeeImport.compose(...freeze(__args));
    if (JSON.stringify(__args) !== before) throw new Error('inputs changed');
    return result;
  })()`, null, [employees, records, source], target);
}

const HEADER = ['성명', '생년월일', '성별', '보유자격증', '근무기간', '전화번호', '요양보호사번호'];
const record = (name, birthDate, extra = {}) => ({
  name, birthDate, gender: '', qualification: '', phone: '', workerNumber: '', workStart: '', workEnd: '', ...extra,
});
const FAILED = '직원정보 엑셀 불러오기 실패: ';
const NO_SHEET = '성명·생년월일 열이 있는 직원정보 시트를 찾지 못했습니다.';

// 1970-05-06 and 2020-03-01 as spreadsheet serials.
const SERIAL_1970_05_06 = 25694;
const SERIAL_2020_03_01 = 43891;

test('parse reads only the sheets with a name and birth-date header, from the row below it', () => {
  const book = workbook(
    { name: '안내', rows: [['직원 명단 안내'], ['성명', '비고'], ['김하나', '생년월일 없음']] },
    {
      name: '직원',
      rows: [
        ['2026년 직원 명단'],
        [],
        ['연락처', ' 직원 성명 ', '생 년 월 일', '자격증', '근무 기간', '직원번호', '성별', '담당'],
        [' 010-1111-2222 ', ' 김하나 ', SERIAL_1970_05_06, '요양보호사 1급', '2020.03.01 ~ 2023.12.31', 12345, '여', '무시'],
        [],
        ['', '이두리', '1980. 1. 2.', '', '', '', '', ''],
      ],
    },
    { name: '추가', rows: [['요양보호사명', '생년월일', '휴대전화'], ['박세나', '1990년 7월 8일', '010 3333 4444']] },
  );
  assert.deepEqual(parse(book), [
    record('김하나', '1970-05-06', {
      gender: '여', qualification: '요양보호사 1급', phone: '010-1111-2222', workerNumber: '12345', workStart: '2020-03-01', workEnd: '2023-12-31',
    }),
    record('이두리', '1980-01-02'),
    record('박세나', '1990-07-08', { phone: '010 3333 4444' }),
  ]);
});

test('parse reads a birth date as a serial or as text with spaced separators; other days are refused', () => {
  const cases = [
    ['a serial number', SERIAL_1970_05_06, '1970-05-06'],
    ['dots', '1970.05.06', '1970-05-06'],
    ['hyphens without leading zeros', '1970-5-6', '1970-05-06'],
    ['slashes', '1970/05/06', '1970-05-06'],
    ['Korean units with spaces', '1970년 5월 6일', '1970-05-06'],
    ['Korean units without spaces', '1970년05월06일', '1970-05-06'],
    ['spaced dots with a trailing dot', '1970. 5. 6.', '1970-05-06'],
    ['spaced dots with zeros', '1970. 05. 06', '1970-05-06'],
    ['spaces on both sides', ' 1970 - 05 - 06 ', '1970-05-06'],
    ['a time after the day', '1970-05-06 00:00:00', '1970-05-06'],
    ['a day that is not on the calendar', '2026-02-30', null],
    ['a month 13', '1970.13.01', null],
    ['a two-digit year', '70.5.6', null],
    ['a day running on into more digits', '1970-05-061', null],
    ['digits without separators', '19700506', null],
    ['the serial of the leap day 1900 never had', 60, null],
    ['a negative serial', -5, null],
    ['empty', '', null],
  ];
  for (const [name, value, expected] of cases) {
    const answer = parse(workbook({ name: '직원', rows: [['성명', '생년월일'], ['김하나', value]] }));
    assert.deepEqual(answer, expected ? [record('김하나', expected)] : { error: `${FAILED}직원 2행: 성명·생년월일을 확인하세요.` }, name);
  }
});

test('parse takes the first two dates of the work period; an unreadable or reversed period is refused', () => {
  const cases = [
    ['start and end', '2020.01.01 ~ 2023.12.31', '2020-01-01', '2023-12-31'],
    ['spaced with trailing dots', '2020. 1. 1. ~ 2023. 12. 31.', '2020-01-01', '2023-12-31'],
    ['hyphens and slashes', '2020-03-01 - 2021/02/28', '2020-03-01', '2021-02-28'],
    ['only the first two of three', '2020.01.01~2021.01.01, 2022.01.01', '2020-01-01', '2021-01-01'],
    ['a start only', '2020-03-01 ~', '2020-03-01', ''],
    ['the same day twice', '2020.03.01 ~ 2020.03.01', '2020-03-01', '2020-03-01'],
    ['a serial date', SERIAL_2020_03_01, '2020-03-01', ''],
    ['empty', '', '', ''],
    ['the end before the start', '2023.12.31 ~ 2020.01.01', null],
    ['a day that is not on the calendar', '2026.02.30 ~ 2026.03.31', null],
    ['an end that is not on the calendar', '2026.01.01 ~ 2026.02.30', null],
    ['no date at all', '현재 근무', null],
    ['Korean units are no period dates', '2020년 1월 1일 ~', null],
  ];
  for (const [name, value, start, end] of cases) {
    const answer = parse(workbook({ name: '직원', rows: [['성명', '생년월일', '근무기간'], ['김하나', '1970-05-06', value]] }));
    const expected = start === null
      ? { error: `${FAILED}직원 2행: 근무기간을 확인하세요.` }
      : [record('김하나', '1970-05-06', { workStart: start, workEnd: end })];
    assert.deepEqual(answer, expected, name);
  }
});

test('parse names every faulty row by sheet and row number, one per line, and reads nothing then', () => {
  const cases = [
    ['no name', [['', '1970-05-06', '']], ['직원 4행: 성명·생년월일을 확인하세요.']],
    ['a name of white space only', [['   ', '1970-05-06', '']], ['직원 4행: 성명·생년월일을 확인하세요.']],
    ['no birth date', [['김하나', '', '']], ['직원 4행: 성명·생년월일을 확인하세요.']],
    ['an unreadable birth date', [['김하나', '생일 모름', '']], ['직원 4행: 성명·생년월일을 확인하세요.']],
    ['a reversed period', [['김하나', '1970-05-06', '2023.01.01~2020.01.01']], ['직원 4행: 근무기간을 확인하세요.']],
    ['both faults of one row', [['', '', '2023.01.01~2020.01.01']], ['직원 4행: 성명·생년월일을 확인하세요.', '직원 4행: 근무기간을 확인하세요.']],
    [
      'faults of several rows, blank rows counted',
      [['김하나', '1970-05-06', ''], ['', '1970-05-06', ''], [], ['이두리', '1970-02-30', '']],
      ['직원 5행: 성명·생년월일을 확인하세요.', '직원 7행: 성명·생년월일을 확인하세요.'],
    ],
  ];
  for (const [name, rows, lines] of cases) {
    const book = workbook({ name: '직원', rows: [['명단'], [], ['성명', '생년월일', '근무기간'], ...rows] });
    assert.deepEqual(parse(book), { error: FAILED + lines.join('\n') }, name);
  }
  // Rows of two sheets, each under its own sheet's name.
  const book = workbook(
    { name: '1팀', rows: [['성명', '생년월일'], ['김하나', '']] },
    { name: '2팀', rows: [['직원성명', '생년월일'], ['이두리', '1980-01-01'], ['', '1980-01-01']] },
  );
  assert.deepEqual(parse(book), { error: `${FAILED}1팀 2행: 성명·생년월일을 확인하세요.\n2팀 3행: 성명·생년월일을 확인하세요.` });
  // A list that begins lower on its sheet still counts the sheet's rows.
  const lower = workbook({ name: '직원', origin: 'B4', rows: [['성명', '생년월일'], ['김하나', SERIAL_1970_05_06], ['이두리', '']] });
  assert.equal(lower.Sheets['직원']['!ref'], 'B4:C6');
  assert.deepEqual(parse(lower), { error: `${FAILED}직원 6행: 성명·생년월일을 확인하세요.` });
});

test('parse without any employee sheet or record says so', () => {
  const cases = [
    ['no header row', workbook({ name: '메모', rows: [['이름', '생일'], ['김하나', '1970-05-06']] })],
    ['a name header without a birth-date header', workbook({ name: '직원', rows: [['성명', '전화번호'], ['김하나', '010']] })],
    ['the two headers in different rows', workbook({ name: '직원', rows: [['성명'], ['생년월일'], ['김하나']] })],
    ['a header and no rows below it', workbook({ name: '직원', rows: [['성명', '생년월일'], [], ['', '']] })],
    ['an empty sheet', workbook({ name: '빈 시트', rows: [] })],
  ];
  for (const [name, book] of cases) assert.deepEqual(parse(book), { error: NO_SHEET }, name);
});

// ---- compose --------------------------------------------------------------------------

const profile = (id, name, extra = {}) => ({ id, name, phone: '', note: '', sourceKeys: [`name:${name}`], createdAt: '2026-01-01', ...extra });
const IMPORTED = { updatedAt: SOURCE.at, importSource: { fileName: SOURCE.fileName, at: SOURCE.at } };
const history = (values) => ({ at: SOURCE.at, values, fileName: SOURCE.fileName });

test('compose: a worker repeated with other contents stops the import; an identical repeat counts once', () => {
  const hana = record('김하나', '1970-05-06', { phone: '010-1111-2222' });
  assert.deepEqual(compose([], [hana, { ...hana, phone: '010-9999-9999' }]), { error: '김하나: 같은 직원의 서로 다른 내용이 포함되어 있습니다.' });
  assert.deepEqual(compose([], [hana, { ...hana, name: '김 하나', qualification: '1급' }]), { error: '김 하나: 같은 직원의 서로 다른 내용이 포함되어 있습니다.' });
  const once = compose([], [hana, { ...hana }, record('김하나', '1971-01-01')]);
  assert.deepEqual([once.added, once.updated, once.unchanged, once.employees.length], [2, 0, 0, 2]);
});

test('compose adds a new worker as a profile of its own', () => {
  const answer = compose([profile('e1', '이두리')], [record('김하나', '1970-05-06', { phone: '010-1111-2222', workerNumber: '77', workStart: '2020-03-01' })]);
  assert.deepEqual([answer.added, answer.updated, answer.unchanged], [1, 0, 0]);
  const [kept, added] = answer.employees;
  assert.deepEqual(kept, profile('e1', '이두리'));
  assert.match(added.id, /^employee:[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
  assert.deepEqual({ ...added, id: 'x' }, {
    id: 'x', name: '김하나', phone: '010-1111-2222', note: '', sourceKeys: ['name:김하나', 'phone:010-1111-2222'], createdAt: SOURCE.today,
    birthDate: '1970-05-06', workerNumber: '77', workStart: '2020-03-01', ...IMPORTED,
  });
  const two = compose([], [record('가', '1970-01-01'), record('나', '1970-01-01')]);
  assert.notEqual(two.employees[0].id, two.employees[1].id);
});

test('compose finds the profile by worker number, then name and birth date, then name with phones that agree', () => {
  const cases = [
    ['the worker number, whatever the name', [profile('e1', '김하나', { workerNumber: ' 77 ' }), profile('e2', '김하나', { birthDate: '1970-05-06' })], record('김하나 ', '1970-05-06', { workerNumber: '77' }), 'e1'],
    ['a number nobody has: name and birth date', [profile('e1', '김하나', { workerNumber: '11' }), profile('e2', '김 하나', { birthDate: '1970-05-06' })], record('김하나', '1970-05-06', { workerNumber: '77' }), 'e2'],
    ['name and birth date over a profile without birth date', [profile('e1', '김하나'), profile('e2', '김하나', { birthDate: '1970-05-06' })], record('김하나', '1970-05-06'), 'e2'],
    ['the name on a profile without birth date and the same phone digits', [profile('e1', '김하나', { phone: '010-3333-4444' }), profile('e2', '김하나', { phone: '010-1111-2222' })], record('김하나', '1970-05-06', { phone: '01011112222' }), 'e2'],
    ['the name on a profile without birth date or phone', [profile('e1', '김하나')], record('김하나', '1970-05-06', { phone: '010-1111-2222' }), 'e1'],
    ['the name, the record without phone', [profile('e1', '김하나', { phone: '010-1111-2222' })], record('김하나', '1970-05-06'), 'e1'],
    ['the name with another phone: a new worker', [profile('e1', '김하나', { phone: '010-3333-4444' })], record('김하나', '1970-05-06', { phone: '010-1111-2222' }), null],
    ['the name with another birth date: a new worker', [profile('e1', '김하나', { birthDate: '1971-01-01' })], record('김하나', '1970-05-06'), null],
    ['another name: a new worker', [profile('e1', '이두리')], record('김하나', '1970-05-06'), null],
  ];
  for (const [name, employees, imported, expected] of cases) {
    // A value no profile has yet, so the profile found is the one changed.
    const answer = compose(employees, [{ ...imported, qualification: '요양보호사 1급' }]);
    const touched = answer.employees.find((one) => one.birthDate === '1970-05-06' && one.importSource);
    assert.ok(touched, name);
    if (expected) {
      assert.equal(touched.id, expected, name);
      assert.deepEqual([answer.added, answer.updated, answer.employees.length], [0, 1, employees.length], name);
    } else {
      assert.equal(employees.some((one) => one.id === touched.id), false, name);
      assert.deepEqual([answer.added, answer.updated, answer.employees.length], [1, 0, employees.length + 1], name);
    }
  }
});

test('compose refuses a list that names several profiles or contradicts a birth date', () => {
  const several = '김하나: 기존 직원이 여러 명입니다. 직원정보에서 생년월일을 입력한 뒤 다시 불러오세요.';
  const conflict = '김하나: 직원번호와 생년월일이 충돌합니다.';
  const cases = [
    ['two profiles of the number', [profile('e1', '김하나', { workerNumber: '77' }), profile('e2', '이두리', { workerNumber: '77' })], [record('김하나', '1970-05-06', { workerNumber: '77' })], several],
    ['two profiles of the name and birth date', [profile('e1', '김하나', { birthDate: '1970-05-06' }), profile('e2', '김 하나', { birthDate: '1970-05-06' })], [record('김하나', '1970-05-06')], several],
    ['two profiles of the name without birth date or phone', [profile('e1', '김하나'), profile('e2', '김하나', { phone: '010-1111-2222' })], [record('김하나', '1970-05-06')], several],
    ['the number of a profile with another birth date', [profile('e1', '김하나', { workerNumber: '77', birthDate: '1971-01-01' })], [record('김하나', '1970-05-06', { workerNumber: '77' })], conflict],
    ['two workers of the list with one number', [], [record('이두리', '1980-01-01', { workerNumber: '77' }), record('김하나', '1970-05-06', { workerNumber: '77' })], conflict],
  ];
  for (const [name, employees, records, message] of cases) assert.deepEqual(compose(employees, records), { error: message }, name);
});

test('compose changes only what the list says, keeps the old values in the history, and never erases', () => {
  const before = profile('e1', '김하나', {
    phone: '010-1111-2222', note: '주말 불가', workerNumber: '77', gender: '여', phoneEdited: true, lastSeenDate: '2026-02-01',
    sourceKeys: ['phone:010-1111-2222'], profileHistory: [{ at: '2026-01-01T00:00:00.000Z', values: { gender: '' }, fileName: '첫 명단.xlsx' }],
  });
  const answer = compose([before], [record('김하나', '1970-05-06', { workerNumber: '77', qualification: '요양보호사 1급', workEnd: '2026-12-31', gender: '여' })]);
  assert.deepEqual([answer.added, answer.updated, answer.unchanged], [0, 1, 0]);
  assert.deepEqual(answer.employees, [{
    ...before,
    birthDate: '1970-05-06', qualification: '요양보호사 1급', workEnd: '2026-12-31',
    sourceKeys: ['phone:010-1111-2222', 'name:김하나'],
    profileHistory: [...before.profileHistory, history({ birthDate: '', qualification: '', workEnd: '' })],
    ...IMPORTED,
  }]);

  // A new phone replaces the old one, which the history keeps; both stay source keys.
  const phoned = compose(answer.employees, [record('김하나', '1970-05-06', { phone: '010-5555-6666' })]);
  const [after] = phoned.employees;
  assert.deepEqual([after.phone, after.note, after.workerNumber, after.qualification], ['010-5555-6666', '주말 불가', '77', '요양보호사 1급']);
  assert.deepEqual(after.sourceKeys, ['phone:010-1111-2222', 'name:김하나', 'phone:010-5555-6666']);
  assert.deepEqual(after.profileHistory.at(-1), history({ phone: '010-1111-2222' }));
  assert.equal(after.profileHistory.length, 3);
});

test('compose counts added, updated and unchanged workers; the same file again changes nothing', () => {
  const employees = [
    profile('e1', '김하나', { birthDate: '1970-05-06', phone: '010-1111-2222' }),
    profile('e2', '이두리', { birthDate: '1980-01-01', workerNumber: '88' }),
  ];
  const records = [
    record('김하나', '1970-05-06', { phone: '010-1111-2222' }),      // what the profile says already
    record('이두리', '1980-01-01', { gender: '남' }),                 // one more value
    record('박세나', '1990-07-08', { phone: '010-3333-4444' }),      // a new worker
    record('박세나', '1990-07-08', { phone: '010-3333-4444' }),
  ];
  const first = compose(employees, records);
  assert.deepEqual([first.added, first.updated, first.unchanged], [1, 1, 1]);
  assert.deepEqual(first.employees[0], employees[0]);
  assert.deepEqual(first.employees.map((one) => one.name), ['김하나', '이두리', '박세나']);
  const again = compose(first.employees, records, { ...SOURCE, fileName: '다시.xlsx', at: '2026-03-06T00:00:00.000Z', today: '2026-03-06' });
  assert.deepEqual([again.added, again.updated, again.unchanged], [0, 0, 3]);
  assert.deepEqual(again.employees, first.employees);
});

test('compose takes the time and the day of the import from its caller, else from the clock, and never guesses them', () => {
  const bare = corePage({ without: ['seoul-clock.js'], globals: { XLSX } });
  const cases = [
    ['no time, no clock', { fileName: 'a.xlsx', today: '2026-03-05' }, bare],
    ['no day, no clock', { fileName: 'a.xlsx', at: SOURCE.at }, bare],
    ['an unreadable time', { fileName: 'a.xlsx', at: '어제', today: '2026-03-05' }, page],
    ['an unreadable day', { fileName: 'a.xlsx', at: SOURCE.at, today: '2026-3-5' }, page],
  ];
  for (const [name, source, target] of cases) {
    assert.match(compose([], [record('김하나', '1970-05-06')], source, target).error, /CareEmployeeImport\.compose/, name);
  }
  // 10:00 on 2026-03-06 in Seoul.
  const fixed = corePage({ clock: '2026-03-06T01:00:00.000Z', globals: { XLSX } });
  const added = compose([], [record('김하나', '1970-05-06')], { fileName: 'a.xlsx' }, fixed).employees[0];
  assert.deepEqual([added.createdAt, added.updatedAt, added.importSource], ['2026-03-06', '2026-03-06T01:00:00.000Z', { fileName: 'a.xlsx', at: '2026-03-06T01:00:00.000Z' }]);
});

test('a read list composes into the directory', () => {
  const book = workbook({
    name: '직원',
    rows: [HEADER, ['김하나', SERIAL_1970_05_06, '여', '요양보호사 1급', '2020. 3. 1. ~', '010-1111-2222', '77'], ['이두리', '1980. 01. 02', '', '', '', '', '']],
  });
  const records = parse(book);
  const answer = compose([profile('e1', '김하나', { phone: '010-1111-2222', note: '메모' })], records);
  assert.deepEqual([answer.added, answer.updated, answer.unchanged], [1, 1, 0]);
  assert.deepEqual(answer.employees[0], {
    ...profile('e1', '김하나', { phone: '010-1111-2222', note: '메모' }),
    birthDate: '1970-05-06', gender: '여', qualification: '요양보호사 1급', workStart: '2020-03-01', workerNumber: '77',
    sourceKeys: ['name:김하나', 'phone:010-1111-2222'],
    profileHistory: [history({ birthDate: '', gender: '', qualification: '', workStart: '', workerNumber: '' })],
    ...IMPORTED,
  });
});
