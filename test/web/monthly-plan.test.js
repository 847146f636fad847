'use strict';
// The schedule-plan workbook: read into visits with their row problems and duplicates, and
// composed into the recipients' monthly plans, with re-imports that keep the office's edits
// when the visits are the same and replace the month (keeping the old plan) when they are
// not. Workbooks are written by the fixture script and read back through the app's reader.
const test = require('node:test');
const assert = require('node:assert/strict');
const XLSX = require('xlsx');
const { corePage, plain } = require('./helpers/page');
const { schedulePlanWorkbook, sheetsWorkbook, SCHEDULE_PLAN_COLUMNS } = require('../fixtures/workbooks');

const page = corePage({ globals: { XLSX } }).load('excel-reader.js');

const MSG = Object.freeze({
  sheetTooLarge: '일정계획 시트는 100,000행·100열 이내로 올려 주세요.',
  columns: '일자·시작시간·종료시간·수급자명·수급자 인정번호·요양보호사명이 필요합니다.',
  date: '일자를 확인하세요.',
  times: '같은 날의 시작·종료시간을 확인하세요.',
  required: '수급자명·인정번호·요양보호사명은 필수입니다.',
  benefit: '방문요양 일정만 지원합니다.',
  personName: '같은 인정번호에 수급자명이 다릅니다.',
  workerName: '같은 요양보호사 번호에 이름이 다릅니다.',
  noHeader: '일정계획 양식을 찾지 못했습니다. 전송내용이 아닌 일정계획 엑셀을 선택하세요.',
  noVisits: '가져올 월간 일정이 없습니다.',
  readingFailed: '읽기 오류를 수정한 뒤 다시 올려 주세요.',
  file: '10MB 이하의 일정계획 .xlsx 파일을 선택하세요.',
});

// Runs `code` with plain copies of `args` as `__args` (the bytes of a workbook as `__bytes`);
// answers plain data, or {error, type} for what it threw.
function inPage(code, args = [], bytes = null, target = page) {
  target.context.__args = JSON.parse(JSON.stringify(args));
  target.context.__bytes = bytes;
  try {
    return plain(target.run(code));
  } catch (error) {
    return { error: error.message, type: error.constructor.name };
  }
}
const parse = (bytes) => inPage('CareMonthly.parseWorkbook(XLSX, CareWorkbook.book(XLSX, __bytes))', [], bytes);
const call = (name, ...args) => inPage(`${name}(...__args)`, args);

// compose on deep-frozen inputs: a change in place throws in the page (strict mode).
function compose(members, parsed, source, target = page) {
  return inPage(`(() => {
    const freeze = (value) => { if (value && typeof value === 'object') { Object.values(value).forEach(freeze); Object.freeze(value); } return value; };
    const before = JSON.stringify(__args);
    const result = CareMonthly.compose(...freeze(__args));
    if (JSON.stringify(__args) !== before) throw new Error('inputs changed');
    return result;
  })()`, [members, parsed, source], null, target);
}

const source = (today, fileName = '일정계획_202603.xlsx') => ({ fileName, at: `${today}T01:00:00.000Z`, today });
const member = (id, name, personId, extra = {}) => ({ id, name, personId, status: 'active', contractStart: '2026-01-01', contractEnd: '2026-12-31', ...extra });

// One row of the workbook; `extra` overrides or adds columns.
const row = (date, start, end, person, personId, worker, extra = {}) => ({
  일자: date, 시작시간: start, 종료시간: end, 수급자명: person, 수급자인정번호: personId, 요양보호사명: worker, 서비스구분: '방문요양', ...extra,
});

// ---- reading ----------------------------------------------------------------------------

test('every column is read from its header, wherever the header stands, in either of its names', () => {
  const book = schedulePlanWorkbook([
    row('2026-03-02', '09:00', '12:00', '김하나', 'l 1000000001', ' 가은 ', {
      요양보호사번호: 'W-7', 생년월일: '1970-05-06', 종사자구분: '요양보호사', 수가코드: 'A01', 수가명: '방문요양 180분',
    }),
    // Text dates and times as some exports hold them: anything after a space is not read.
    row('2026.03.02 (월)', '13:00:00', '14:30', '김하나', 'L1000000001', '나래'),
    row('2026/3/31', '8:05', '9:05', '이두리', 'L1000000002', '가은', { 서비스구분: '' }),
  ], {
    sheets: [
      { name: '안내', rows: [['조회 조건'], ['기간', '2026-03']] },
      {
        name: '4월',
        rows: [
          ['일정일자', '시작시간', '종료시간', '수급자명', '장기요양관리번호', '요양요원명'],
          ['2026-04-01', '10:00', '11:00', '이두리', 'L1000000002', '다솜'],
        ],
      },
    ],
  });
  const parsed = parse(book);
  const visit = (fields) => ({
    workerNumber: '', workerBirthDate: '', staffRole: '', benefit: '방문요양', feeCode: '', feeName: '', ...fields,
  });
  assert.deepEqual(parsed, {
    records: [
      visit({
        date: '2026-03-02', start: '09:00', end: '12:00', person: '김하나', personId: 'L1000000001', worker: '가은',
        workerNumber: 'W-7', workerBirthDate: '1970-05-06', staffRole: '요양보호사', feeCode: 'A01', feeName: '방문요양 180분',
        sheet: '일정계획', sourceRow: 4, visit: 0,
      }),
      visit({ date: '2026-03-02', start: '13:00', end: '14:30', person: '김하나', personId: 'L1000000001', worker: '나래', sheet: '일정계획', sourceRow: 5, visit: 1 }),
      visit({ date: '2026-03-31', start: '08:05', end: '09:05', person: '이두리', personId: 'L1000000002', worker: '가은', benefit: '', sheet: '일정계획', sourceRow: 6, visit: 0 }),
      visit({ date: '2026-04-01', start: '10:00', end: '11:00', person: '이두리', personId: 'L1000000002', worker: '다솜', benefit: '', sheet: '4월', sourceRow: 2, visit: 0 }),
    ],
    staffRecords: [],
    errors: [],
    duplicates: 0,
    months: ['2026-03', '2026-04'],
  });
});

test('staff schedules are kept apart, repeated headers and blank rows skipped, and a duplicate merged with both fee names', () => {
  const parsed = parse(schedulePlanWorkbook([
    row('2026-03-03', '09:00', '12:00', '김하나', 'L1000000001', '가은', { 요양보호사번호: '11', 수가명: '방문요양 180분' }),
    {},
    Object.fromEntries(SCHEDULE_PLAN_COLUMNS.map((title) => [title, title])),
    row('2026-03-03', '09:00', '12:00', '김하나', 'L1000000001', '가은', { 요양보호사번호: '11', 수가명: '방문요양 180분(가산)' }),
    row('2026-03-03', '09:00', '12:00', '김하나', 'L1000000001', '가은', { 요양보호사번호: '11', 수가명: '방문요양 180분' }),
    row('2026-03-03', '13:00', '14:00', '김하나', 'L1000000001', '박사복', { 종사자구분: '사회복지사', 요양보호사번호: '90' }),
  ]));
  assert.equal(parsed.duplicates, 2);
  assert.deepEqual(parsed.records.map((record) => [record.sourceRow, record.feeName, record.visit]), [[4, '방문요양 180분 / 방문요양 180분(가산)', 0]]);
  assert.deepEqual(parsed.staffRecords.map((record) => [record.sourceRow, record.worker, record.staffRole, record.workerNumber]), [[9, '박사복', '사회복지사', '90']]);
  assert.deepEqual(parsed.errors, []);
});

test('row problems are listed with sheet and row, in the order of the file, and do not stop the reading', () => {
  const parsed = parse(schedulePlanWorkbook([
    row('2026-03-02', '09:00', '12:00', '김하나', 'L1000000001', '가은', { 요양보호사번호: '11' }),
    row('2026.02.30', '09:00', '12:00', '김하나', 'L1000000001', '가은'),
    row('2026-03-03', '12:00', '12:00', '김하나', 'L1000000001', '가은'),
    row('2026-03-04', '24:00', '25:00', '김하나', 'L1000000001', '가은'),
    row('2026-03-05', '09:00', '', '김하나', 'L1000000001', '가은'),
    row('2026-03-06', '09:00', '10:00', '', 'L1000000001', '가은'),
    row('2026-03-06', '09:00', '10:00', '김하나', 'L1000000001', ''),
    row('2026-03-07', '09:00', '10:00', '김하나', 'L1000000001', '가은', { 서비스구분: '방문목욕' }),
    row('2026-03-08', '09:00', '10:00', '김 하나', 'L1000000001', '가은'),
    row('2026-03-08', '11:00', '12:00', '김두나', 'L1000000001', '가은'),
    row('2026-03-09', '09:00', '10:00', '이두리', 'L1000000002', '나래', { 요양보호사번호: '11' }),
    // Three visits of one day, the second one overlapping the first.
    row('2026-03-10', '14:00', '15:00', '이두리', 'L1000000002', '다솜'),
    row('2026-03-10', '09:00', '11:00', '이두리', 'L1000000002', '다솜'),
    row('2026-03-10', '10:30', '12:00', '이두리', 'L1000000002', '라온'),
    row('bad', '', '', '', '', '', { 서비스구분: '' }),
  ]));
  const at = (rowNumber, message) => ({ sheet: '일정계획', row: rowNumber, message });
  assert.deepEqual(parsed.errors, [
    at(5, MSG.date),
    at(6, MSG.times),
    at(7, MSG.times),
    at(8, MSG.times),
    at(9, MSG.required),
    at(10, MSG.required),
    at(11, MSG.benefit),
    at(13, MSG.personName),
    at(14, MSG.workerName),
    at(15, '이두리 2026-03-10: 하루 두 방문을 초과합니다.'),
    at(17, '이두리 2026-03-10: 두 방문시간이 겹칩니다.'),
    at(18, MSG.date),
    at(18, MSG.times),
    at(18, MSG.required),
  ]);
  // The readable rows are still read, and the day's visits numbered by start.
  assert.deepEqual(parsed.records.map((record) => [record.sourceRow, record.visit]), [[4, 0], [12, 0], [15, 2], [16, 0], [17, 1]]);
});

test('a sheet too large, a header without a required column, no header at all and an empty plan stop the reading', () => {
  const header = ['일자', '시작시간', '종료시간', '수급자명', '인정번호', '요양보호사명'];
  const stretched = (ref) => {
    const book = XLSX.read(sheetsWorkbook([{ name: '일정계획', rows: [header, ['2026-03-02', '09:00', '10:00', '김하나', 'L1', '가은']] }]), { type: 'buffer' });
    book.Sheets['일정계획']['!ref'] = ref;
    return XLSX.write(book, { type: 'buffer', bookType: 'xlsx' });
  };
  const lowHeader = sheetsWorkbook([{ name: '일정계획', rows: [...Array.from({ length: 20 }, () => ['']), header, ['2026-03-02', '09:00', '10:00', '김하나', 'L1', '가은']] }]);
  const cases = [
    [stretched('A1:F100002'), MSG.sheetTooLarge],
    [stretched('A1:CX2'), MSG.sheetTooLarge],
    [sheetsWorkbook([{ name: '일정계획', rows: [header.filter((title) => title !== '종료시간')] }]), MSG.columns],
    [sheetsWorkbook([{ name: '일정계획', rows: [['일자', '시작시간', '종료시간', '수급자명', '요양보호사명']] }]), MSG.columns],
    [sheetsWorkbook([{ name: '전송내용', rows: [['수급자 성명', '인정관리번호', '요양요원 성명', '급여계약통보']] }]), MSG.noHeader],
    [lowHeader, MSG.noHeader],
    [sheetsWorkbook([{ name: '일정계획', rows: [header, [], header] }]), MSG.noVisits],
  ];
  for (const [bytes, message] of cases) assert.deepEqual(parse(bytes), { error: message, type: 'Error' }, message);
  // The largest sheet allowed is read.
  for (const ref of ['A1:F100001', 'A1:CW2']) assert.equal(parse(stretched(ref)).records.length, 1, ref);
});

test('files are refused by their ending and size; problem lines stop at ten', () => {
  const cases = [
    ['일정계획.xlsx', 1024, ''],
    ['일정계획.XLSX', 10 * 1024 * 1024, ''],
    ['일정계획.xlsx', 10 * 1024 * 1024 + 1, MSG.file],
    ['일정계획.xls', 10, MSG.file],
    ['일정계획.csv', 10, MSG.file],
  ];
  for (const [name, size, expected] of cases) assert.equal(call('CareMonthly.fileProblem', name, size), expected, name);
  const errors = Array.from({ length: 12 }, (_, index) => ({ sheet: '일정계획', row: index + 2, message: MSG.date }));
  const lines = call('CareMonthly.errorLines', errors);
  assert.equal(lines.length, 11);
  assert.equal(lines[0], '일정계획 2행: 일자를 확인하세요.');
  assert.equal(lines[9], '일정계획 11행: 일자를 확인하세요.');
  assert.equal(lines[10], '외 2건');
  assert.deepEqual(call('CareMonthly.errorLines', errors.slice(0, 10)).length, 10);
});

// ---- composing --------------------------------------------------------------------------

const MARCH = [
  row('2026-03-02', '09:00', '12:00', '김하나', 'L1000000001', '가은', { 요양보호사번호: '11', 생년월일: '1970-05-06', 수가명: '방문요양 180분' }),
  row('2026-03-04', '09:00', '12:00', '김하나', 'L1000000001', '가은', { 요양보호사번호: '11', 생년월일: '1970-05-06', 수가명: '방문요양 180분' }),
  row('2026-03-04', '14:00', '15:00', '김하나', 'L1000000001', '나래', { 수가명: '방문요양 60분' }),
];
const visitsOf = (members, id, month) => {
  const found = members.find((one) => one.id === id);
  return call('CareMonthly.flatten', found.monthlySchedules[month].scopes)
    .map((visit) => `${visit.date} ${visit.start}-${visit.end} ${visit.worker} ${visit.visit} ${visit.feeName}`).sort();
};

test('a first import makes the month\'s plan, and the month resolves to exactly its visits', () => {
  const kim = member('m-kim', '김하나 (3등급)', 'L1000000001', {
    weeklyContract: { rules: [{ id: 'r1', start: '10:00', end: '11:00', visit: 0, weekdays: [1, 2, 3, 4, 5], worker: '가은' }], source: 'weekly-contract' },
  });
  const result = compose([kim], parse(schedulePlanWorkbook(MARCH)), source('2026-03-01'));
  assert.deepEqual(result.stats, { newMembers: 0, members: 1, replaced: 0, unchanged: 0, missingPeriod: 0, outsidePeriod: 0, archived: 0 });
  const [stored] = result.members;
  const plan = stored.monthlySchedules['2026-03'];
  assert.equal(plan.month, '2026-03');
  assert.equal(plan.fileName, '일정계획_202603.xlsx');
  assert.equal(plan.importedAt, '2026-03-01T01:00:00.000Z');
  assert.deepEqual(plan.edits, []);
  assert.match(plan.id, /^[0-9a-f-]{36}$/);
  assert.equal(plan.importSignature, JSON.stringify(plan.scopes));
  assert.equal(stored.lastInputDate, '2026-03-01');
  const gaeun = plan.scopes.find((scope) => scope.worker === '가은');
  assert.deepEqual([gaeun.workerNumber, gaeun.workerBirthDate, gaeun.benefit, gaeun.feeName], ['11', '1970-05-06', '방문요양', '방문요양 180분']);
  // The weekly contract's weekdays give way: the month has the plan's visits only.
  const resolved = call('CareSchedules.monthScopes', stored, '2026-03').flatMap((scope) => scope.entries.flatMap((entry) => entry.dates.map((date) => `${date} ${entry.start} ${scope.worker}`))).sort();
  assert.deepEqual(resolved, ['2026-03-02 09:00 가은', '2026-03-04 09:00 가은', '2026-03-04 14:00 나래']);
});

test('new numbers become members without a period, archived ones are skipped, and visits outside the contract are counted', () => {
  const book = schedulePlanWorkbook([
    ...MARCH,
    row('2026-03-05', '09:00', '10:00', '박세나', 'L1000000003', '가은'),
    row('2026-04-06', '09:00', '10:00', '박세나', 'L1000000003', '가은'),
    row('2026-03-05', '09:00', '10:00', '최가온', 'L1000000004', '나래'),
    row('2026-03-31', '11:00', '12:00', '이두리', 'L1000000002', '다솜'),
  ]);
  const members = [
    member('m-kim', '김하나', 'L1000000001', { contractStart: '2026-03-03' }),
    member('m-lee', '이두리', 'L1000000002', { contractEnd: '' }),
    member('m-choi', '최가온', 'L1000000004', { status: 'archived' }),
    // A stored id that a new member would otherwise take.
    { id: 'id:L1000000003', name: '다른 사람', personId: '', status: 'active' },
  ];
  const result = compose(members, parse(book), source('2026-03-01'));
  assert.deepEqual(result.stats, { newMembers: 1, members: 3, replaced: 0, unchanged: 0, missingPeriod: 3, outsidePeriod: 1, archived: 1 });
  const created = result.members[4];
  assert.deepEqual([created.id, created.name, created.personId, created.contractStart, created.contractEnd, created.createdAt],
    ['id:L1000000003#2', '박세나', 'L1000000003', '', '', '2026-03-01']);
  assert.deepEqual(Object.keys(created.monthlySchedules), ['2026-03', '2026-04']);
  assert.deepEqual(result.members[2], members[2]);
  // A visit outside the contract is stored with the plan and only resolution leaves it out.
  assert.equal(visitsOf(result.members, 'm-kim', '2026-03').length, 3);
});

test('a name that does not match the number, or reading problems, stop composing', () => {
  const parsed = parse(schedulePlanWorkbook(MARCH));
  const cases = [
    [[member('m-kim', '김두나', 'L1000000001')], parsed, '인정번호는 같지만 성명이 다릅니다.'],
    [[member('a', '김하나', 'L1000000001'), member('b', '김하나', 'l1000000001 ')], parsed, '동일 인정번호의 수급자가 여러 명입니다.'],
    [[], { ...parsed, errors: [{ sheet: '일정계획', row: 4, message: MSG.date }] }, MSG.readingFailed],
  ];
  for (const [members, reading, message] of cases) assert.deepEqual(compose(members, reading, source('2026-03-01')), { error: message, type: 'Error' });
  // A time or day handed in that cannot be read is refused; one not handed in comes from the
  // clock, and without a clock composing is refused as well.
  assert.equal(compose([], parsed, { fileName: 'x.xlsx', at: '2026-03-01T00:00:00Z', today: '2026-3-1' }).type, 'TypeError');
  assert.equal(compose([], parsed, { fileName: 'x.xlsx', at: '곧', today: '2026-03-01' }).type, 'TypeError');
  const bare = corePage({ without: ['seoul-clock.js'], globals: { XLSX } }).load('excel-reader.js');
  assert.equal(compose([], parsed, { fileName: 'x.xlsx', at: '2026-03-01T00:00:00Z' }, bare).type, 'TypeError');
  assert.equal(compose([], parsed, { fileName: 'x.xlsx', today: '2026-03-01' }, bare).type, 'TypeError');
  const fixed = corePage({ clock: '2026-03-02T01:00:00.000Z', globals: { XLSX } }).load('excel-reader.js');
  const created = compose([], parsed, { fileName: 'x.xlsx' }, fixed).members[0];
  assert.deepEqual([created.createdAt, created.monthlySchedules['2026-03'].importedAt], ['2026-03-02', '2026-03-02T01:00:00.000Z']);
});

test('re-imports: the same file keeps the plan and its edits, new fee names are taken over, moved visits replace the month', () => {
  const kim = member('m-kim', '김하나', 'L1000000001', { lastInputDate: '2026-02-01' });
  const first = compose([kim], parse(schedulePlanWorkbook(MARCH)), source('2026-03-01')).members;
  const plan = first[0].monthlySchedules['2026-03'];
  // The office moves the 2nd's visit to the afternoon inside the plan.
  const edited = call('CareMonthly.applyChange', first[0], { worker: '가은', benefit: '방문요양' },
    [{ id: 'p1', start: '15:00', end: '18:00', visit: 0, worker: '가은', dates: ['2026-03-02'] }], 'once', '2026-03-02', { at: '2026-03-02T01:00:00.000Z' });
  const members = [{ ...edited, lastInputDate: '2026-03-02' }];
  const editedVisits = visitsOf(members, 'm-kim', '2026-03');
  assert.ok(editedVisits.includes('2026-03-02 15:00-18:00 가은 0 방문요양 180분'));

  // Unchanged: the same file, and the same visits in another row order.
  for (const rows of [MARCH, [MARCH[2], MARCH[0], MARCH[1]]]) {
    const again = compose(members, parse(schedulePlanWorkbook(rows)), source('2026-03-10'));
    assert.deepEqual(again.stats, { newMembers: 0, members: 1, replaced: 0, unchanged: 1, missingPeriod: 0, outsidePeriod: 0, archived: 0 });
    const kept = again.members[0].monthlySchedules['2026-03'];
    assert.equal(kept.id, plan.id);
    assert.equal(kept.edits.length, 1);
    assert.deepEqual(visitsOf(again.members, 'm-kim', '2026-03'), editedVisits);
    assert.equal(again.members[0].lastInputDate, '2026-03-02');
    assert.deepEqual(again.members[0].monthlyScheduleHistory || [], []);
  }

  // Fee names only: the plan and its edit stay, its visits take the new names, the signature is the new file's.
  const renamed = MARCH.map((visit) => ({ ...visit, 수가명: `${visit.수가명}(변경)` }));
  const fees = compose(members, parse(schedulePlanWorkbook(renamed)), source('2026-03-10'));
  assert.equal(fees.stats.unchanged, 1);
  assert.equal(fees.stats.replaced, 0);
  const feePlan = fees.members[0].monthlySchedules['2026-03'];
  assert.equal(feePlan.id, plan.id);
  assert.equal(feePlan.edits.length, 1);
  assert.notEqual(feePlan.importSignature, plan.importSignature);
  assert.deepEqual(visitsOf(fees.members, 'm-kim', '2026-03'), [
    '2026-03-02 15:00-18:00 가은 0 방문요양 180분(변경)',
    '2026-03-04 09:00-12:00 가은 0 방문요양 180분(변경)',
    '2026-03-04 14:00-15:00 나래 1 방문요양 60분(변경)',
  ]);
  // That file once more is the same text again: nothing to do.
  assert.deepEqual(compose(fees.members, parse(schedulePlanWorkbook(renamed)), source('2026-03-11')).members, fees.members);

  // One visit moved: a new plan without edits, the old one (with its edit) in the history.
  const moved = [{ ...MARCH[0], 일자: '2026-03-03' }, MARCH[1], MARCH[2]];
  const replaced = compose(members, parse(schedulePlanWorkbook(moved, {})), source('2026-03-12', '일정계획_수정.xlsx'));
  assert.deepEqual(replaced.stats, { newMembers: 0, members: 1, replaced: 1, unchanged: 0, missingPeriod: 0, outsidePeriod: 0, archived: 0 });
  const next = replaced.members[0];
  const newPlan = next.monthlySchedules['2026-03'];
  assert.notEqual(newPlan.id, plan.id);
  assert.deepEqual(newPlan.edits, []);
  assert.equal(newPlan.fileName, '일정계획_수정.xlsx');
  assert.deepEqual(visitsOf(replaced.members, 'm-kim', '2026-03'), [
    '2026-03-03 09:00-12:00 가은 0 방문요양 180분',
    '2026-03-04 09:00-12:00 가은 0 방문요양 180분',
    '2026-03-04 14:00-15:00 나래 1 방문요양 60분',
  ]);
  assert.equal(next.monthlyScheduleHistory.length, 1);
  assert.equal(next.monthlyScheduleHistory[0].id, plan.id);
  assert.equal(next.monthlyScheduleHistory[0].edits.length, 1);
  assert.equal(next.monthlyScheduleHistory[0].replacedAt, '2026-03-12T01:00:00.000Z');
  assert.equal(next.lastInputDate, '2026-03-12');
});

test('a plan kept under the older name is compared like one under the new name and written only under the new one', () => {
  const first = compose([member('m-kim', '김하나', 'L1000000001')], parse(schedulePlanWorkbook(MARCH)), source('2026-03-01')).members[0];
  const older = { ...first, longtermSchedules: first.monthlySchedules, monthlySchedules: {} };
  const same = compose([older], parse(schedulePlanWorkbook(MARCH)), source('2026-03-05'));
  assert.equal(same.stats.unchanged, 1);
  const moved = compose([older], parse(schedulePlanWorkbook([MARCH[0], MARCH[1]])), source('2026-03-05'));
  assert.equal(moved.stats.replaced, 1);
  assert.deepEqual(moved.members[0].longtermSchedules, older.longtermSchedules);
  assert.equal(moved.members[0].monthlyScheduleHistory[0].id, first.monthlySchedules['2026-03'].id);
  assert.equal(visitsOf(moved.members, 'm-kim', '2026-03').length, 2);
});

test('the preview\'s figures and the list of stored months', () => {
  const parsed = parse(schedulePlanWorkbook([
    ...MARCH,
    MARCH[0],
    row('2026-04-01', '09:00', '10:00', '가나다', 'L1000000009', '가은', { 요양보호사번호: '11' }),
    row('2026-03-05', '13:00', '14:00', '김하나', 'L1000000001', '박사복', { 종사자구분: '사회복지사' }),
  ]));
  assert.deepEqual(call('CareMonthly.summary', parsed), {
    months: ['2026-03', '2026-04'],
    recipients: 2,
    visits: 4,
    duplicates: 1,
    staff: 1,
    rows: [
      { month: '2026-04', person: '가나다', personId: 'L1000000009', visits: 1, workers: ['가은 (11)'] },
      { month: '2026-03', person: '김하나', personId: 'L1000000001', visits: 3, workers: ['가은 (11)', '나래'] },
    ],
  });
  const composed = compose([member('m-kim', '김하나', 'L1000000001'), member('m-old', '옛사람', 'L1000000010', { status: 'archived', monthlySchedules: { '2026-05': { scopes: [] } } })], parsed, source('2026-03-01'));
  assert.deepEqual(call('CareMonthly.savedMonths', composed.members), [
    { month: '2026-04', people: 1, visits: 1 },
    { month: '2026-03', people: 1, visits: 3 },
  ]);
  assert.deepEqual(call('CareMonthly.savedMonths', []), []);
});
