'use strict';
// Attendance workbooks of both layouts, written by our fixture script, read back through the
// page's reader (`CareWorkbook.book` and `parseAttendance`) and merged into stored rows.
const test = require('node:test');
const assert = require('node:assert/strict');
const XLSX = require('xlsx');
const { corePage, plain } = require('./helpers/page');
const { centerMonth, dailyTransmission, monthlyRfid, sheetsWorkbook } = require('../fixtures/workbooks');

const page = corePage().load('excel-reader.js');
page.context.__X = XLSX;
const call = (name, ...args) => {
  page.context.__args = args;
  return plain(page.run(`${name}(...__args)`));
};
const failure = (name, ...args) => {
  try {
    call(name, ...args);
  } catch (error) {
    return error.message;
  }
  return null;
};

/** The parse of a workbook's bytes as the page reads them. */
function parse(bytes) {
  page.context.__bytes = new Uint8Array(bytes);
  return plain(page.run('CareWorkbook.parseAttendance(CareWorkbook.book(__X, __bytes), __X)'));
}
const parseFailure = (bytes) => {
  try {
    parse(bytes);
  } catch (error) {
    return error.message;
  }
  return null;
};

let ids = 0;
page.context.__newId = () => `row-${(ids += 1)}`;
const NOW = '2026-03-20T10:00:00.000+09:00';
function merge(current, incoming, inactive = [], now = NOW) {
  page.context.__args = [current, incoming, inactive];
  page.context.__now = now;
  return plain(page.run('CareExcel.mergeHistoricalRecords(...__args, { now: __now, newId: __newId })'));
}

const visit = (overrides = {}) => ({
  person: '김순자', personId: 'L1000000001', worker: '박요원', phone: '010-1111-2222', benefit: '방문요양',
  start: '2026-03-02 09:00', end: '2026-03-02 12:00', tagStart: '2026-03-02 09:02:10', tagEnd: '2026-03-02 12:01:00', rawId: 'T1',
  minutes: '180', ...overrides,
});

test('parseDateTime: serials by our own arithmetic, texts of the download, and every refusal', () => {
  const cases = [
    ['a serial at noon', 45292.5, false, { date: '2024-01-01', time: '12:00', timestamp: '2024-01-01T12:00:00' }],
    ['a serial at midnight stays on its day', 46083, false, { date: '2026-03-02', time: '00:00', timestamp: '2026-03-02T00:00:00' }],
    ['a serial with seconds', 46083 + (9 * 3600 + 5 * 60 + 7) / 86400, false, { date: '2026-03-02', time: '09:05:07', timestamp: '2026-03-02T09:05:07' }],
    ['text with a blank', '2026-03-02 09:05', false, { date: '2026-03-02', time: '09:05', timestamp: '2026-03-02T09:05:00' }],
    ['dots, short parts, seconds', ' 2026.3.2 9:05:30 ', false, { date: '2026-03-02', time: '09:05:30', timestamp: '2026-03-02T09:05:30' }],
    ['slashes and T', '2026/03/02T23:59', false, { date: '2026-03-02', time: '23:59', timestamp: '2026-03-02T23:59:00' }],
    ['empty', '', false, null],
    ['blank', '   ', false, null],
    ['a dash', '-', false, null],
    ['an en dash', '–', false, null],
    ['an em dash', ' — ', false, null],
    ['not read as a tag', '미확인', true, null],
    ['not sent', '미전송', true, null],
    ['none', '없음', true, null],
    ['a tag cell with a date alone', '2026-03-02', true, null],
  ];
  for (const [name, value, service, expected] of cases) {
    const found = call('CareExcel.parseDateTime', value, service);
    if (expected === null) assert.equal(found, null, name);
    else assert.deepEqual({ date: found.date, time: found.time, timestamp: found.timestamp }, expected, name);
  }
  assert.equal(call('CareExcel.parseDateTime', 45292.5).instant, Date.UTC(2024, 0, 1, 12));

  const refusals = [
    ['an infinite serial', Infinity, false, '잘못된 날짜 숫자'],
    ['no number', NaN, false, '잘못된 날짜 숫자'],
    ['a serial before 1900', 1, false, '유효하지 않은 날짜·시간'],
    ['a date alone in a contract cell', '2026-03-02', false, '날짜·시간 형식을 읽을 수 없음'],
    ['"미확인" in a contract cell', '미확인', false, '날짜·시간 형식을 읽을 수 없음'],
    ['a time alone', '09:00', true, '날짜·시간 형식을 읽을 수 없음'],
    ['minutes of one digit', '2026-03-02 9:5', false, '날짜·시간 형식을 읽을 수 없음'],
    ['words', '오전 9시', true, '날짜·시간 형식을 읽을 수 없음'],
    ['no such day', '2026-02-30 09:00', false, '유효하지 않은 날짜·시간'],
    ['no such day in a tag cell', '2026-02-29', true, '유효하지 않은 날짜·시간'],
    ['hour 24', '2026-03-02 24:00', false, '유효하지 않은 날짜·시간'],
    ['second 60', '2026-03-02 10:00:60', false, '유효하지 않은 날짜·시간'],
    ['year 2201', '2201-01-01 10:00', false, '유효하지 않은 날짜·시간'],
  ];
  for (const [name, value, service, message] of refusals) assert.equal(failure('CareExcel.parseDateTime', value, service), message, name);
});

test('names: the "(Y)" mark and the grade annotation leave the name; the grade is kept apart', () => {
  const cases = [
    ['김순자', '김순자', ''],
    [' 김  순자 (3등급) ', '김 순자', '3등급'],
    ['김순자（5등급）', '김순자', '5등급'],
    ['김순자(3급)', '김순자', '3등급'],
    ['김순자(인지지원등급)(Y)', '김순자', '인지지원등급'],
    ['김순자 (인지 지원 등급)', '김순자', '인지지원등급'],
    ['김순자(2등급) ( n )', '김순자', '2등급'],
    ['김순자(6등급)', '김순자(6등급)', ''],
    ['김순자(3등급)님', '김순자(3등급)님', ''],
  ];
  for (const [cell, name, grade] of cases) {
    assert.equal(call('CareExcel.cleanName', cell), name, cell);
    assert.equal(call('CareExcel.gradeAnnotation', cell), grade, cell);
  }
});

test('a month of a small center reads alike from both lists, the sheet and its rows numbered as in the file', () => {
  const visits = centerMonth({ month: '2026-03', recipients: 4 });
  const daily = parse(dailyTransmission(visits));
  const monthly = parse(monthlyRfid(visits, { serialTags: true }));
  assert.equal(visits.length, 22 * 6);
  for (const result of [daily, monthly]) {
    assert.equal(result.records.length, visits.length);
    assert.deepEqual([result.errors, result.inactive, result.duplicates, result.staffRecords.length, result.sourceRows], [[], 0, 0, 0, visits.length]);
  }
  assert.equal(daily.sheetName, '전송내용');
  assert.equal(monthly.sheetName, 'RFID전송내용');
  // Morning and afternoon of recipient 2 on 2 March, rows 5 and 6 below the two-row header.
  const [morning, afternoon] = daily.records.filter((record) => record.personId === 'L0000000002' && record.date === '2026-03-02');
  assert.deepEqual(morning, {
    date: '2026-03-02', person: '수급자02', personId: 'L0000000002', worker: '요양요원2', workerPhone: '01020000002', benefit: '방문요양',
    start: '09:00', end: '11:00', startAt: '2026-03-02T09:00:00', endAt: '2026-03-02T11:00:00',
    actualStart: '09:00:13', actualEnd: '11:03:03', actualStartAt: '2026-03-02T09:00:13', actualEndAt: '2026-03-02T11:03:03',
    reportedMinutes: '120', transmission: 'RFID', usage: '사용', contractMissing: false,
    excelGroup: '2026-03-02|L0000000002|01020000002|방문요양', sourceRawId: '2026030202', excelRow: 5,
    sourcePersonName: '수급자02(2등급)', sourceCareGrade: '2등급', source: 'excel', sourceFormat: 'daily-transmission',
  });
  assert.equal(afternoon.sourceRawId, morning.sourceRawId);
  assert.equal(afternoon.excelRow, 6);
  const monthlyMorning = monthly.records.find((record) => record.actualStartAt === morning.actualStartAt);
  assert.deepEqual(
    { ...monthlyMorning, monthlyDetails: undefined },
    {
      ...morning, workerPhone: '', start: '', end: '', startAt: '', endAt: '', contractMissing: true,
      excelGroup: '2026-03-02|L0000000002|요양요원2|방문요양', sourceRawId: '', excelRow: 4, sourceFormat: 'monthly-rfid', monthlyDetails: undefined,
    },
  );
  assert.equal(monthlyMorning.monthlyDetails.처리상태, '정상');
  assert.equal(monthlyMorning.monthlyDetails.수급자명, '수급자02(2등급)');
});

test('the sheet read: "전송내용" with blanks between its letters beside another, else the first; refusals of the sheet', () => {
  const visits = [visit()];
  const beside = dailyTransmission(visits, { sheetName: '전 송 내 용', before: [{ name: '안내', rows: [['이 파일은 전송내용입니다']] }] });
  assert.equal(parse(beside).sheetName, '전 송 내 용');
  assert.equal(parse(beside).records.length, 1);
  const first = monthlyRfid(visits, { sheetName: 'Sheet1' });
  assert.equal(parse(first).sheetName, 'Sheet1');

  const low = sheetsWorkbook([{ name: '전송내용', rows: [...Array.from({ length: 12 }, (_, i) => [`안내 ${i + 1}`]), ['수급자명', '시작일시', '종료일시', '요양보호사명']] }]);
  const secondRow = sheetsWorkbook([{ name: '전송내용', rows: [
    ['수급자 성명', '요양요원 성명', '급여계약통보', '', '서비스제공', ''],
    ['', '', '시작', '종료', '종료', '시작'],
  ] }]);
  // A sheet whose extent passes the row or column limit, whatever its cells.
  const wide = (ref) => {
    const sheet = XLSX.utils.aoa_to_sheet([['수급자명', '시작일시', '종료일시', '요양보호사명']]);
    sheet['!ref'] = ref;
    const book = XLSX.utils.book_new();
    XLSX.utils.book_append_sheet(book, sheet, '전송내용');
    return XLSX.write(book, { type: 'buffer', bookType: 'xlsx' });
  };
  const cases = [
    ['header in row 13', low, '전송내용 시트의 계약·서비스 시간 열을 찾지 못했습니다. 다른 형식의 파일은 가져오지 않았습니다.'],
    ['a sheet of another kind', sheetsWorkbook([{ name: '명단', rows: [['이름', '전화'], ['김', '010']] }]), '전송내용 시트의 계약·서비스 시간 열을 찾지 못했습니다. 다른 형식의 파일은 가져오지 않았습니다.'],
    ['an empty sheet', sheetsWorkbook([{ name: '전송내용', rows: [] }]), '전송내용 시트의 계약·서비스 시간 열을 찾지 못했습니다. 다른 형식의 파일은 가져오지 않았습니다.'],
    ['service columns swapped', secondRow, '계약·서비스 시작/종료 열 구성이 샘플과 다릅니다.'],
    ['row index 100,001', wide('A1:D100002'), '시트 크기가 지원 범위를 초과합니다.'],
    ['column index 101', wide('A1:CX1'), '시트 크기가 지원 범위를 초과합니다.'],
    ['not a workbook', Buffer.from('PK\u0003\u0004 this is no workbook at all'), '엑셀 파일을 읽지 못했습니다. 파일이 손상되지 않았는지 확인해 주세요.'],
  ];
  for (const [name, bytes, message] of cases) assert.equal(parseFailure(bytes), message, name);
  // The last row and column index allowed; an extent without cells costs nothing to read.
  assert.equal(parseFailure(wide('A1:D100001')), null);
  assert.equal(parseFailure(wide('A1:CW1')), null);
  page.context.__empty = { SheetNames: [], Sheets: {} };
  assert.throws(() => page.run('CareWorkbook.parseAttendance(__empty, __X)'), { message: '빈 엑셀 파일입니다.' });
});

test('daily rows: withdrawn, duplicates, and every row error with its sheet row', () => {
  const rows = [
    ['ok', visit(), null],
    ['withdrawn: its tags are not read', visit({ usage: '미사용', tagStart: 'x', start: '2026-03-02 14:00', end: '2026-03-02 15:00' }), 'inactive'],
    ['a repeat of the first row', visit(), 'duplicate'],
    ['no recipient', visit({ person: ' ' }), '수급자 또는 요양요원 이름 없음'],
    ['no worker', visit({ worker: '' }), '수급자 또는 요양요원 이름 없음'],
    ['no contract end', visit({ end: '' }), '계약 시간 확인 필요'],
    ['contract end at its start', visit({ end: '2026-03-02 09:00' }), '계약 시간 확인 필요'],
    ['contract over 24 hours', visit({ end: '2026-03-03 09:01' }), '계약 시간 확인 필요'],
    ['an unreadable contract cell', visit({ cells: { 6: '3월 2일 9시' } }), '날짜·시간 형식을 읽을 수 없음'],
    ['end tag before the start tag', visit({ tagEnd: '2026-03-02 09:00' }), '서비스 종료 날짜·시간 확인 필요'],
    ['tags over 24 hours apart', visit({ tagEnd: '2026-03-03 09:03' }), '서비스 종료 날짜·시간 확인 필요'],
    ['no recognition number', visit({ personId: '' }), '수급자 인정번호가 없습니다. 이름만으로 연결하지 않습니다.'],
    ['untagged, later the same day', visit({ start: '2026-03-02 13:00', end: '2026-03-02 14:00', tagStart: '미확인', tagEnd: '-' }), null],
  ];
  const result = parse(dailyTransmission(rows.map(([, row]) => row), { rows: [['', '', ''], ['']] }));
  const expectedErrors = rows.map(([, , outcome], index) => ({ row: index + 4, outcome }))
    .filter(({ outcome }) => outcome && outcome !== 'inactive' && outcome !== 'duplicate')
    .map(({ row, outcome }) => ({ row, message: outcome }));
  assert.deepEqual(result.errors, expectedErrors);
  assert.deepEqual([result.records.length, result.inactive, result.duplicates, result.sourceRows], [2, 1, 1, rows.length]);
  assert.deepEqual(result.inactiveRecords.map((record) => [record.excelRow, record.usage, record.actualStartAt, record.start]), [[5, '미사용', '', '14:00']]);
  assert.deepEqual(result.records[1].actualStartAt + result.records[1].actualEndAt, '');
});

test('monthly rows: "N" and "미사용" withdrawn, social workers set aside, direct input, duplicates and errors', () => {
  const rows = [
    ['ok', visit(), null],
    ['"N"', visit({ usage: 'N', tagStart: '2026-03-03 09:00', tagEnd: '2026-03-03 10:00' }), 'inactive'],
    ['"미사용"', visit({ usage: '미사용', tagStart: '2026-03-04 09:00', tagEnd: '2026-03-04 10:00' }), 'inactive'],
    ['a social worker, even with a bad cell', visit({ kind: '사회복지사', personId: '', tagStart: '어제' }), 'staff'],
    ['entered by hand', visit({ transmission: '수기입력', tagStart: '2026-03-05 09:00', tagEnd: '2026-03-05 10:00' }), null],
    ['same number, worker, benefit and tags as the first', visit({ person: '김순자(3등급)' }), 'duplicate'],
    ['no tags at all', visit({ tagStart: '', tagEnd: '미확인' }), '수급자·요양요원·인정번호·시작일시를 확인하세요.'],
    ['no number', visit({ personId: '', tagStart: '2026-03-06 09:00' }), '수급자·요양요원·인정번호·시작일시를 확인하세요.'],
    ['end before start', visit({ tagStart: '2026-03-07 10:00', tagEnd: '2026-03-07 09:59' }), '서비스 종료 날짜·시간 확인 필요'],
    ['an end tag alone', visit({ tagStart: '', tagEnd: '2026-03-08 12:00' }), null],
  ];
  const result = parse(monthlyRfid(rows.map(([, row]) => row)));
  const errors = rows.map(([, , outcome], index) => ({ row: index + 3, message: outcome }))
    .filter(({ message }) => message && !['inactive', 'duplicate', 'staff'].includes(message));
  assert.deepEqual(result.errors, errors);
  assert.deepEqual([result.records.length, result.inactive, result.duplicates, result.staffRecords.length], [3, 2, 1, 1]);
  assert.deepEqual(result.inactiveRecords.map((record) => record.usage), ['미사용', '미사용']);
  assert.deepEqual(result.records.map((record) => [record.date, record.transmission]), [['2026-03-02', 'RFID'], ['2026-03-05', '직접입력'], ['2026-03-08', 'RFID']]);
  assert.equal(result.staffRecords[0].excelRow, 6);
});

// ---- merging ----------------------------------------------------------------------------

const dailyOf = (visits) => parse(dailyTransmission(visits)).records;
const monthlyOf = (visits) => parse(monthlyRfid(visits)).records;
const review = { reason: '정상 확인', memo: '보호자 통화', at: '2026-03-03T09:00:00.000Z', comparisonSignature: '[]' };

test('the same visit from the monthly list, then the daily list, is one row with both', () => {
  const first = merge([], monthlyOf([visit()]));
  assert.deepEqual([first.added, first.updated, first.rows.length], [1, 0, 1]);
  const stored = [{ ...first.rows[0], review }];
  const second = merge(stored, dailyOf([visit({ tagStart: '' })]));
  assert.deepEqual([second.added, second.updated, second.rows.length], [0, 1, 1]);
  const [row] = second.rows;
  assert.equal(row.id, stored[0].id);
  assert.deepEqual([row.start, row.end, row.actualStartAt, row.actualEndAt], ['09:00', '12:00', '2026-03-02T09:02:10', '2026-03-02T12:01:00']);
  assert.deepEqual([row.sourceFormat, row.contractMissing, row.workerPhone, row.sourceRawId], ['daily-transmission', false, '01011112222', 'T1']);
  assert.deepEqual(row.attendanceSources, ['monthly-rfid', 'daily-transmission']);
  assert.equal(row.monthlyDetails.전송구분, 'RFID');
  // The contract is data the review did not see: kept, marked invalid, and in the history.
  assert.deepEqual([row.review, row.reviewHistory], [{ ...review, invalidatedAt: NOW }, [review]]);
  assert.deepEqual(row.attendanceHistory.map((entry) => entry.changedFields), [['startAt', 'endAt', 'start', 'end', 'workerPhone']]);
  assert.deepEqual(second.matched.map((record) => [record.id, record.start, record.end]), [[stored[0].id, '09:00', '12:00']]);
  // And back: the monthly list again finds the combined row by its tag and keeps the contract.
  const third = merge(second.rows, monthlyOf([visit()]));
  assert.deepEqual([third.added, third.updated, third.unchanged], [0, 0, 1]);
  assert.equal(third.rows[0], third.rows[0]);
  assert.deepEqual(third.rows, second.rows);
});

test('history: an empty service cell keeps the tag, a changed tag invalidates the review and keeps the old one', () => {
  const first = merge([], dailyOf([visit()]));
  const stored = [{ ...first.rows[0], review }];
  const blank = merge(stored, dailyOf([visit({ tagStart: '', tagEnd: '미전송' })]));
  assert.deepEqual([blank.updated, blank.unchanged], [0, 1]);
  assert.deepEqual(blank.rows, stored);

  const later = merge(stored, dailyOf([visit({ tagEnd: '2026-03-02 12:40' })]), [], '2026-03-21T08:00:00.000+09:00');
  assert.equal(later.updated, 1);
  const [row] = later.rows;
  assert.deepEqual([row.actualEnd, row.actualStart], ['12:40', '09:02:10']);
  assert.deepEqual(row.review, { ...review, invalidatedAt: '2026-03-21T08:00:00.000+09:00' });
  assert.deepEqual(row.reviewHistory, [review]);
  assert.deepEqual(row.sourceTagHistory, [{
    at: '2026-03-21T08:00:00.000+09:00', sourceFormat: 'daily-transmission',
    actualStart: '09:02:10', actualEnd: '12:01', actualStartAt: '2026-03-02T09:02:10', actualEndAt: '2026-03-02T12:01:00',
  }]);
  assert.deepEqual(row.attendanceHistory[0].changedFields, ['actualEndAt', 'actualEnd']);
  assert.equal(row.attendanceHistory[0].before.actualEnd, '12:01');
  assert.deepEqual(later.revisions, [{
    existing: { id: row.id, date: '2026-03-02', ...row.attendanceHistory[0].before },
    incoming: { id: row.id, date: '2026-03-02', ...row.attendanceHistory[0].after },
    applied: true, reason: '기록 갱신 · 수정 전 내용 이력 보관',
  }]);
  // Only a field the review judged invalidates it: the total time alone does not.
  const minutesOnly = merge(stored, dailyOf([visit({ minutes: '181' })]));
  assert.deepEqual([minutesOnly.updated, minutesOnly.rows[0].review, minutesOnly.rows[0].reviewHistory], [1, review, undefined]);
  assert.throws(() => merge(stored, [], [], ''), { name: 'TypeError' });
});

test('a shared transmission id: separate visits both import, an overlapping new one is held back', () => {
  const morning = visit();
  const afternoon = visit({ start: '2026-03-02 14:00', end: '2026-03-02 16:00', tagStart: '2026-03-02 14:01', tagEnd: '2026-03-02 16:00' });
  const both = merge([], dailyOf([morning, afternoon]));
  assert.deepEqual([both.added, both.keptPast, both.rows.length], [2, 0, 2]);
  const separate = merge([both.rows[0]], dailyOf([afternoon]));
  assert.deepEqual([separate.added, separate.keptPast, separate.updated], [1, 0, 0]);
  assert.equal(separate.rows[0], separate.rows[0]);
  assert.deepEqual(separate.rows[0], both.rows[0], 'the morning row is not rewritten by the afternoon');

  // Same id, overlapping contract, but neither the same contract nor the same start tag.
  const overlapping = visit({ start: '2026-03-02 11:00', end: '2026-03-02 13:00', tagStart: '2026-03-02 11:05', tagEnd: '' });
  const held = merge(both.rows, dailyOf([overlapping]));
  assert.deepEqual([held.added, held.keptPast, held.rows.length], [0, 1, 2]);
  assert.deepEqual(held.conflicts.map((conflict) => [conflict.reason, conflict.memberId, conflict.existing.id, conflict.incoming.start, 'id' in conflict.incoming]),
    [['기존 방문과 구분 필요', 'id:L1000000001', both.rows[0].id, '11:00', false]]);
});

test('the lone-row rule pairs a record with its group\'s only row only when their times may be one visit', () => {
  const stored = merge([], dailyOf([visit()])).rows;
  const cases = [
    // The national system moved the contract: the one visit of the day, paired and revised.
    ['contract moved by half an hour', visit({ start: '2026-03-02 09:30', end: '2026-03-02 12:30', tagStart: '', tagEnd: '', rawId: 'T2' }), { added: 0, updated: 1 }],
    ['contract shortened, same start tag', visit({ end: '2026-03-02 11:00', rawId: 'T2' }), { added: 0, updated: 1 }],
    // A file of the day's second visit alone: a visit of its own, the first row untouched.
    ['the afternoon visit alone', visit({ start: '2026-03-02 13:00', end: '2026-03-02 15:00', tagStart: '2026-03-02 13:00', tagEnd: '2026-03-02 15:00', rawId: 'T2' }), { added: 1, updated: 0 }],
    ['touching the first visit\'s end', visit({ start: '2026-03-02 12:00', end: '2026-03-02 13:00', tagStart: '', tagEnd: '', rawId: 'T2' }), { added: 1, updated: 0 }],
  ];
  for (const [name, record, expected] of cases) {
    const result = merge(stored, dailyOf([record]));
    assert.deepEqual({ added: result.added, updated: result.updated }, expected, name);
    if (expected.updated) assert.equal(result.rows[0].id, stored[0].id, name);
    else assert.deepEqual(result.rows[0], stored[0], name);
  }
  // Two stored rows of the group: a record whose contract names neither pairs with the row
  // that no other record of the file names.
  const two = merge([], dailyOf([visit(), visit({ start: '2026-03-02 14:00', end: '2026-03-02 16:00', tagStart: '', tagEnd: '' })])).rows;
  const moved = merge(two, dailyOf([visit(), visit({ start: '2026-03-02 14:30', end: '2026-03-02 16:30', tagStart: '', tagEnd: '' })]));
  assert.deepEqual([moved.added, moved.updated, moved.rows[1].id, moved.rows[1].start], [0, 1, two[1].id, '14:30']);
});

test('mergeRecords: which stored row each record finds', () => {
  const hand = { id: 'hand-1', date: '2026-03-02', person: '김순자', personId: 'L1000000001', worker: '박 요원', start: '09:00', end: '12:00', source: 'manual' };
  const demo = { id: '2026-03-02a', date: '2026-03-02', person: '김○○', personId: 'L1000000001', worker: '박요원', start: '09:00', end: '12:00', source: 'excel', sourceFormat: 'daily-transmission', excelGroup: '2026-03-02|L1000000001|01011112222|방문요양', startAt: '2026-03-02T09:00:00', endAt: '2026-03-02T12:00:00' };
  const monthlyStored = merge([], monthlyOf([visit({ tagStart: '2026-03-02 09:10', tagEnd: '2026-03-02 11:50' })])).rows[0];
  const otherPerson = merge([], monthlyOf([visit({ personId: 'L2000000002', person: '이영희' })])).rows[0];
  const cases = [
    ['a hand-entered visit of the same times', [hand], dailyOf([visit()]), 'hand-1'],
    ['a demo row is never a match', [demo], dailyOf([visit()]), null],
    ['the other layout by overlap, one on each side', [monthlyStored], dailyOf([visit()]), monthlyStored.id],
    ['overlap of two records with the one row: no pair', [monthlyStored], dailyOf([visit(), visit({ start: '2026-03-02 11:00', end: '2026-03-02 13:00', tagStart: '', tagEnd: '', rawId: 'T9' })]), null],
    ['another recipient is no match', [otherPerson], dailyOf([visit()]), null],
  ];
  for (const [name, current, incoming, expected] of cases) {
    page.context.__args = [current, incoming, []];
    const plan = plain(page.run('CareExcel.mergeRecords(...__args, { newId: __newId })'));
    const found = plan.pairs.find((pair) => pair.record.excelRow === incoming[0].excelRow);
    assert.equal(found ? found.stored.id : null, expected, name);
    assert.equal(plan.rows.length, current.length + plan.added.length, name);
  }
});

test('a withdrawn record retires its stored visit, unless the file has the visit in use too', () => {
  const morning = visit();
  const afternoon = visit({ start: '2026-03-02 14:00', end: '2026-03-02 16:00', tagStart: '', tagEnd: '' });
  const stored = merge([], dailyOf([morning, afternoon])).rows;
  const file = parse(dailyTransmission([{ ...afternoon, usage: '미사용', rawId: 'T7' }, morning]));
  const result = merge(stored, file.records, file.inactiveRecords);
  assert.deepEqual([result.updated, result.retired, result.unchanged], [1, 1, 1]);
  assert.deepEqual([result.rows[1].usage, result.rows[1].sourceRawId, result.rows[1].excelRow], ['미사용', 'T7', 4]);
  assert.deepEqual(result.rows[1].attendanceHistory[0].changedFields, ['usage']);
  assert.equal(result.rows[0].usage, '사용');
  const again = merge(result.rows, file.records, file.inactiveRecords);
  assert.deepEqual([again.updated, again.retired], [0, 0], 'a withdrawn row is withdrawn once');
  const inUse = parse(dailyTransmission([{ ...morning, usage: '미사용' }, morning]));
  assert.deepEqual(merge(stored, inUse.records, inUse.inactiveRecords).retired, 0);
  // The monthly list's "N" retires the row of the same tag.
  const monthlyStored = merge([], monthlyOf([morning])).rows;
  const monthly = parse(monthlyRfid([{ ...morning, usage: 'N' }]));
  assert.deepEqual(merge(monthlyStored, monthly.records, monthly.inactiveRecords).rows[0].usage, '미사용');
});
