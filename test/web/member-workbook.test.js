'use strict';
// The recipient workbook: reading its member and "개인일정" sheets, composing them into the
// members, and the screen's flow around it. Workbooks are written by the fixture script and
// read back from their bytes, so the core sees them as a chosen file looks (date cells as
// serial numbers).
const test = require('node:test');
const assert = require('node:assert/strict');
const XLSX = require('xlsx');
const { corePage, createPage, coreModules, plain } = require('./helpers/page');
const { recipientWorkbook, sampleRecipients, attendanceWorkbook, serial, SCHEDULE_COLUMNS } = require('../fixtures/workbooks');

const page = corePage({ globals: { XLSX } }).load('member-workbook-core.js');
const TODAY = '2026-03-05';
const MESSAGES = plain(page.run('CareMemberWorkbook.MESSAGES'));

const bookOf = (options) => XLSX.read(recipientWorkbook(options));

// Runs `code` with the plain arguments as `__args` (deep-frozen: a change in place throws in
// strict mode, and the arguments are compared afterwards too); answers plain data, or
// {error} with the message of what it threw.
function inPage(code, args = [], book = null) {
  page.context.__book = book;
  page.context.__args = JSON.parse(JSON.stringify(args));
  try {
    return plain(page.run(`(() => {
      const freeze = (value) => { if (value && typeof value === 'object') { Object.values(value).forEach(freeze); Object.freeze(value); } return value; };
      const before = JSON.stringify(__args);
      const result = (${code})(...freeze(__args));
      if (JSON.stringify(__args) !== before) throw new Error('inputs changed');
      return result;
    })()`));
  } catch (error) {
    return { error: error.message };
  }
}
const read = (options) => inPage('() => CareMemberWorkbook.read(XLSX, __book)', [], bookOf(options));
const compose = (members, parsed, today = TODAY) => inPage('CareMemberWorkbook.compose', [members, parsed, today]);
/** The file read and composed against `members`; {error} for the first problem of either. */
function importInto(members, options, today = TODAY) {
  const parsed = read(options);
  return parsed.error ? parsed : compose(members, parsed, today);
}
const memberOf = (result, personId) => result.members.find((member) => member.personId === personId);

const person = (number, name, extra = {}) => ({ 인정번호: number, 수급자명: name, 계약시작일: '2026-01-01', 계약종료일: '2026-12-31', ...extra });
const stored = (number, name, extra = {}) => ({
  id: `id:${number}`, name, personId: number, status: 'active', contractStart: '2025-01-01', contractEnd: '2026-12-31',
  guardianName: '', guardianPhone: '', address: '', note: '', createdAt: '2025-01-01', lastInputDate: '2025-06-01', ...extra,
});
const visit = (number, kind, extra = {}) => ({ 인정번호: number, 구분: kind, 요양요원: '김하나', 시작시간: '09:00', 종료시간: '12:00', ...extra });

test('the member sheet is found by its header aliases, under any sheet name, within the first 20 rows', () => {
  const cases = [
    ['a sheet "Sheet1" with 성명 and 장기요양관리번호', {
      memberSheet: 'Sheet1', memberColumns: ['장기요양관리번호', '성명'], members: [{ 장기요양관리번호: 'L100', 성명: '김하나' }],
    }, { personId: 'L100', name: '김하나' }],
    ['spaced and bracketed titles with aliases, below a title row', {
      memberSheet: '수급자', above: [['2026년 수급자 명단'], []],
      memberColumns: ['인정관리번호', '수급자 성명', '계약시작일자', '계약종료일자', '보호자 이름', '보호자전화번호', '시설장(관리책임자)명', '이름 (참고)'],
      members: [{
        인정관리번호: ' L200 ', '수급자 성명': ' 이두리 ', 계약시작일자: serial('2026-02-01'), 계약종료일자: '2026.12.31',
        '보호자 이름': '이보호', 보호자전화번호: '010-2222-3333', '시설장(관리책임자)명': '박센터', '이름 (참고)': '무시',
      }],
    }, {
      personId: 'L200', name: '이두리', contractStart: '2026-02-01', contractEnd: '2026-12-31',
      fields: { guardianName: '이보호', guardianPhone: '010-2222-3333', managerName: '박센터' },
    }],
    ['"회원정보" before an earlier sheet with the same header', {
      memberSheet: '참고', members: [person('L300', '다른사람')],
      sheets: [{ name: '회원정보', rows: [['인정번호', '수급자명'], ['L301', '박세나']] }],
    }, { personId: 'L301', name: '박세나' }],
  ];
  for (const [label, options, expected] of cases) {
    const parsed = read(options);
    assert.equal(parsed.error, undefined, label);
    const { contractStart = '', contractEnd = '', birthDate = '', fields = {}, ...rest } = expected;
    assert.deepEqual(parsed.members, [{ contractStart, contractEnd, birthDate, fields, ...rest }], label);
    assert.deepEqual(parsed.schedules, [], label);
  }
});

test('a workbook without a member header names what is missing', () => {
  const header = ['인정번호', '수급자명'];
  const cases = [
    ['the header in row 21 of "회원정보"', { above: Array.from({ length: 20 }, () => ['']) }, MESSAGES.noMemberRows],
    ['the header in row 21 of another sheet', { memberSheet: '명단', above: Array.from({ length: 20 }, () => ['']) }, MESSAGES.noMemberSheet],
    ['only "작성안내" and "개인일정" hold the header', {
      memberSheet: '작성안내', schedules: [],
    }, MESSAGES.noMemberSheet],
    ['a header with 급여계약통보 is no member header', { memberSheet: '명단', memberColumns: [...header, '급여계약통보'] }, MESSAGES.noMemberSheet],
    ['a header without rows', { members: [] }, MESSAGES.none],
  ];
  for (const [label, options, message] of cases) {
    assert.deepEqual(read({ members: [person('L1', '김하나')], ...options }), { error: message }, label);
  }
});

test('member rows need a number and a name once each, and at most 5,000 of them', () => {
  const cases = [
    ['no number', [person('', '김하나')], MESSAGES.required],
    ['no name', [person('L1', '  ')], MESSAGES.required],
    ['a number twice', [person('L1', '김하나'), person('L2', '이두리'), person('L1', '박세나')], '박세나: 회원정보의 인정번호가 중복됩니다.'],
    ['a number twice apart from spaces and case', [person('L1', '김하나'), person(' l1', '박세나')], '박세나: 회원정보의 인정번호가 중복됩니다.'],
    ['5,001 members', sampleRecipients(5001), MESSAGES.tooMany],
  ];
  for (const [label, members, message] of cases) assert.deepEqual(read({ members }), { error: message }, label);
  assert.equal(read({ members: sampleRecipients(5000) }).members.length, 5000);
});

test('date cells: serials and text with an optional midnight; every other value is refused with its text', () => {
  const cases = [
    [serial('2026-03-01'), '2026-03-01'],
    [serial('2026-03-01') + 0.5, '2026-03-01'],
    ['2026.3.1', '2026-03-01'],
    ['2026/03/01 00:00', '2026-03-01'],
    ['2026-3-1 00:00:00', '2026-03-01'],
    ['2026-03-01T00:00', '2026-03-01'],
    ['', ''],
    ['2026-02-30', { error: `${MESSAGES.date}2026-02-30` }],
    ['2026-03-01 09:00', { error: `${MESSAGES.date}2026-03-01 09:00` }],
    ['20260301', { error: `${MESSAGES.date}20260301` }],
    ['3/1/2026', { error: `${MESSAGES.date}3/1/2026` }],
    [0, { error: MESSAGES.serial }],
    [-5, { error: MESSAGES.serial }],
    [3000000, { error: MESSAGES.serial }],
  ];
  for (const [cell, expected] of cases) assert.deepEqual(inPage('CareMemberWorkbook.cellDate', [cell]), expected, String(cell));
  // The same refusal through a whole workbook, from the member and the schedule sheet.
  assert.deepEqual(read({ members: [person('L1', '김하나', { 계약종료일: '2026-13-01' })] }), { error: `${MESSAGES.date}2026-13-01` });
  assert.deepEqual(read({ members: [person('L1', '김하나')], schedules: [visit('L1', '기본', { 일정날짜: '2026/3/32' })] }), { error: `${MESSAGES.date}2026/3/32` });
});

test('time cells: day fractions to the minute and text H:MM or H:MM:SS; others are refused', () => {
  const cases = [
    [0.375, '09:00'],
    [(9 * 60 + 30.4) / 1440, '09:30'],
    [(23 * 60 + 59.6) / 1440, { error: MESSAGES.timeRange }],
    [1, { error: MESSAGES.timeRange }],
    [-0.1, { error: MESSAGES.timeRange }],
    ['9:05', '09:05'],
    ['09:05:59', '09:05'],
    ['24:00', { error: MESSAGES.timeRange }],
    ['09:60', { error: MESSAGES.timeRange }],
    ['9시', { error: `${MESSAGES.time}9시` }],
    ['0900', { error: `${MESSAGES.time}0900` }],
    ['', ''],
  ];
  for (const [cell, expected] of cases) assert.deepEqual(inPage('CareMemberWorkbook.cellTime', [cell]), expected, String(cell));
  const book = { members: [person('L1', '김하나')], schedules: [visit('L1', '기본', { 일정날짜: '2026-03-02', 종료시간: '12시' })] };
  assert.deepEqual(read(book), { error: `${MESSAGES.time}12시` });
});

// The schedule layers of a member with the new ids replaced by their order of appearance,
// so that two imports compare equal.
function layersOf(member) {
  const ids = new Map();
  const named = (id) => (ids.has(id) ? ids.get(id) : ids.set(id, `#${ids.size}`).get(id));
  const uuid = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;
  const walk = (value) => {
    if (Array.isArray(value)) return value.map(walk);
    if (!value || typeof value !== 'object') return value;
    return Object.fromEntries(Object.entries(value).map(([key, field]) => [key, key === 'id' && uuid.test(field) ? named(field) : walk(field)]));
  };
  return walk({ personalSchedules: member.personalSchedules, singleScheduleChanges: member.singleScheduleChanges, scheduleChanges: member.scheduleChanges });
}

test('the three schedule kinds become base scopes, one-time changes and timetable changes', () => {
  const result = importInto([], {
    members: [person('L1', '김하나')],
    schedules: [
      visit('L1', '기본', { 일정날짜: serial('2026-03-02'), 요원전화: '010-1', 방문순서: 1 }),
      visit('L1', '', { 일정날짜: '2026-03-04', 요원전화: '010-1', 방문순서: '1' }),
      visit('L1', '기본', { 일정날짜: '2026-03-04', 요원전화: '010-1', 시작시간: 0.625, 종료시간: '17:00', 변경후요양요원: '이두리' }),
      visit('L1', '기본', { 일정날짜: '2026-04-01', 요원전화: '010-1', 방문순서: 1 }),
      visit('L1', '1회변경', { 변경ID: 'once-1', 적용일: '2026-03-10', 일정날짜: '2026-03-10', 전체일정변경: '예' }),
      visit('L1', '1회변경', { 변경ID: 'once-1', 적용일: '2026-03-10', 시작시간: '14:00', 종료시간: '15:00', 변경후요양요원: '박세나', 변경후요원전화: '010-3' }),
      visit('L1', '1회변경', { 일정날짜: '2026-03-11' }),
      visit('L1', '시간표변경', { 변경ID: 'tt-1', 적용일: '2026-03-16', 요일: '월, 수·금', 방문순서: 2 }),
      visit('L1', '시간표변경', { 변경ID: 'tt-1', 적용일: '2026-03-16', 요일: '화/목', 시작시간: '13:00', 종료시간: '14:30', 변경후요양요원: '이두리' }),
    ],
  });
  assert.equal(result.error, undefined);
  assert.equal(result.withSchedules, 1);
  const owner = { workerKey: 'phone:010-1', worker: '김하나', workerPhone: '010-1', benefit: '' };
  const marchScope = {
    month: '2026-03', ...owner, entries: [
      { id: '#0', start: '09:00', end: '12:00', visit: 0, dates: ['2026-03-02', '2026-03-04'] },
      { id: '#1', start: '15:00', end: '17:00', worker: '이두리', workerPhone: '', dates: ['2026-03-04'] },
    ],
  };
  const nameOwner = { workerKey: 'name:김하나', worker: '김하나', workerPhone: '', benefit: '' };
  assert.deepEqual(layersOf(memberOf(result, 'L1')), {
    personalSchedules: [
      marchScope,
      { month: '2026-04', ...owner, entries: [{ id: '#2', start: '09:00', end: '12:00', visit: 0, dates: ['2026-04-01'] }] },
    ],
    singleScheduleChanges: [
      {
        id: 'once-1', ...nameOwner, createdAt: TODAY, date: '2026-03-10', wholeMember: true, entries: [
          { id: '#3', start: '09:00', end: '12:00' },
          { id: '#4', start: '14:00', end: '15:00', worker: '박세나', workerPhone: '010-3' },
        ],
      },
      { id: '#5', ...nameOwner, createdAt: TODAY, date: '2026-03-11', wholeMember: false, entries: [{ id: '#6', start: '09:00', end: '12:00' }] },
    ],
    scheduleChanges: [{
      id: 'tt-1', ...nameOwner, createdAt: TODAY, effectiveFrom: '2026-03-16',
      rules: [
        { id: '#7', start: '09:00', end: '12:00', visit: 1, weekdays: [1, 3, 5] },
        { id: '#8', start: '13:00', end: '14:30', visit: 0, weekdays: [2, 4], worker: '이두리', workerPhone: '' },
      ],
      // The baseline of the change's worker: that worker's base scopes before the change.
      beforeScopes: [],
    }],
  });
});

test('the timetable baseline keeps the base scopes of the change\'s worker', () => {
  const result = importInto([], {
    members: [person('L1', '김하나')],
    schedules: [
      visit('L1', '기본', { 일정날짜: '2026-03-02' }),
      visit('L1', '시간표변경', { 적용일: '2026-03-16', 요일: '화', 요양요원: '김하나' }),
    ],
  });
  const member = memberOf(result, 'L1');
  assert.deepEqual(member.scheduleChanges[0].beforeScopes, member.personalSchedules);
  assert.equal(member.scheduleChanges[0].beforeScopes.length, 1);
});

test('schedule rows are refused with the first problem, prefixed by the member\'s name', () => {
  const members = [person('L1', '김하나', { 계약시작일: '2026-03-01', 계약종료일: '2026-03-31' }), person('L2', '이두리')];
  const base = (extra) => visit('L1', '기본', { 일정날짜: '2026-03-02', ...extra });
  const cases = [
    ['a member missing from the member sheet', [visit('L9', '기본', { 일정날짜: '2026-03-02' })], '개인일정의 회원을 회원정보 시트에도 입력해 주세요: L9'],
    ['another kind', [visit('L1', '정기', { 일정날짜: '2026-03-02' })], MESSAGES.kind],
    ['no worker', [base({ 요양요원: '' })], '김하나: 요양요원 및 시작·종료시간을 확인해 주세요.'],
    ['no end', [base({ 종료시간: '' })], '김하나: 요양요원 및 시작·종료시간을 확인해 주세요.'],
    ['an end before the start', [base({ 시작시간: '12:00', 종료시간: '09:00' })], '김하나: 요양요원 및 시작·종료시간을 확인해 주세요.'],
    ['a day outside the period', [base({ 일정날짜: '2026-04-01' })], '김하나: 일정이 계약기간을 벗어납니다.'],
    ['a change outside the period', [visit('L1', '시간표변경', { 적용일: '2026-02-27', 요일: '월' })], '김하나: 일정이 계약기간을 벗어납니다.'],
    ['visit order 3', [base({ 방문순서: 3 })], '김하나: 방문순서는 1 또는 2입니다.'],
    ['one 변경ID on two days', [
      visit('L1', '1회변경', { 변경ID: 'x', 적용일: '2026-03-10' }), visit('L1', '1회변경', { 변경ID: 'x', 적용일: '2026-03-11', 시작시간: '13:00', 종료시간: '14:00' }),
    ], '김하나: 같은 변경ID의 적용일은 같아야 합니다.'],
    ['a weekday word', [visit('L1', '시간표변경', { 적용일: '2026-03-10', 요일: '월요일' })], '김하나: 요일은 월,수,금처럼 입력해 주세요.'],
    ['no weekdays', [visit('L1', '시간표변경', { 적용일: '2026-03-10', 요일: ' , ' })], '김하나: 요일은 월,수,금처럼 입력해 주세요.'],
    ['overlapping base visits of one worker', [base({}), base({ 시작시간: '11:00', 종료시간: '13:00', 방문순서: 2 })], '김하나: 같은 날짜에 겹치는 개인일정이 있습니다.'],
    ['overlapping rules on a shared weekday', [
      visit('L1', '시간표변경', { 적용일: '2026-03-10', 요일: '월,수' }), visit('L1', '시간표변경', { 적용일: '2026-03-10', 요일: '수', 시작시간: '11:30', 종료시간: '13:00' }),
    ], '김하나: 시간표변경의 시간이 겹칩니다.'],
    ['overlapping entries of a one-time change', [
      visit('L1', '1회변경', { 적용일: '2026-03-10' }), visit('L1', '1회변경', { 적용일: '2026-03-10', 시작시간: '10:00', 종료시간: '11:00' }),
    ], '김하나: 1회변경 시간이 겹칩니다.'],
  ];
  for (const [label, schedules, message] of cases) assert.deepEqual(importInto([], { members, schedules }), { error: message }, label);

  // What touches without overlapping is no overlap: back-to-back visits, other workers on one
  // day, rules of different weekdays.
  const fine = importInto([], {
    members,
    schedules: [
      base({}), base({ 시작시간: '12:00', 종료시간: '13:00' }), base({ 요양요원: '이두리', 시작시간: '10:00', 종료시간: '11:00' }),
      visit('L1', '시간표변경', { 적용일: '2026-03-10', 요일: '월' }), visit('L1', '시간표변경', { 적용일: '2026-03-10', 요일: '화', 시작시간: '10:00' }),
    ],
  });
  assert.equal(fine.error, undefined);
  assert.equal(fine.withSchedules, 1);
});

test('a "개인일정" sheet with rows but no header is refused rather than skipped', () => {
  const result = read({
    members: [person('L1', '김하나')], schedules: [visit('L1', '기본', { 일정날짜: '2026-03-02' })],
    scheduleColumns: SCHEDULE_COLUMNS.map((title) => (title === '인정번호' ? '번호' : title)),
  });
  assert.deepEqual(result, { error: '개인일정 시트에서 인정번호·수급자명 열을 찾지 못했습니다.' });
});

test('an existing member is updated in its place, a new number appends a member, and both are touched', () => {
  const members = [
    stored('L1', '김하나', { remindAfter: '2026-03-01', careGrade: '3', custom: { kept: true }, address: '서울' }),
    stored('L2', '이두리'),
  ];
  const result = importInto(members, {
    members: [
      person('L3', '박세나', { 계약시작일: '', 계약종료일: '', 등급: 2, 생년월일: serial('1940-05-06') }),
      person('L1', '김하나 (3등급)', { 계약시작일: '', 계약종료일: '2027-02-28', 등급: '4' }),
    ],
    memberColumns: ['인정번호', '수급자명', '계약시작일', '계약종료일', '등급', '생년월일'],
  });
  assert.deepEqual(result.changed, ['id:L3', 'id:L1']);
  assert.deepEqual(result.members.map((member) => member.id), ['id:L1', 'id:L2', 'id:L3']);
  const { remindAfter, ...kept } = members[0];
  assert.equal(remindAfter, '2026-03-01');
  assert.deepEqual(result.members[0], {
    ...kept, name: '김하나 (3등급)', careGrade: '4', contractStart: '2025-01-01', contractEnd: '2027-02-28', lastInputDate: TODAY,
  });
  assert.deepEqual(result.members[1], members[1]);
  assert.deepEqual(result.members[2], {
    id: 'id:L3', name: '박세나', personId: 'L3', status: 'active', contractStart: '', contractEnd: '', guardianName: '', guardianPhone: '',
    address: '', note: '', createdAt: TODAY, lastInputDate: TODAY, careGrade: '2', birthDate: '1940-05-06',
  });
  assert.deepEqual(result.needSetup, ['id:L3']);
  assert.equal(result.withSchedules, 0);
});

test('members the file may not change are refused with the reason', () => {
  const members = [
    stored('L1', '김하나', { birthDate: '1940-01-01' }),
    stored('L2', '이두리', { status: 'archived', archivedAt: '2026-01-01' }),
    stored('L3', '박세나'),
  ];
  const cases = [
    ['another name for a known number', person('L1', '김하늘'), '김하늘: 인정번호는 같지만 성명이 다릅니다.'],
    ['another birth date for a known number', person('L1', '김하나', { 생년월일: '1941-01-01' }), '김하나: 인정번호는 같지만 생년월일이 다릅니다.'],
    ['an archived member', person('L2', '이두리'), '이두리: 보관된 회원은 먼저 복원해 주세요.'],
    ['an end before the start', person('L3', '박세나', { 계약시작일: '2026-05-01', 계약종료일: '2026-04-30' }), '박세나: 계약 종료일을 확인해 주세요.'],
    ['an end before the stored start', person('L3', '박세나', { 계약시작일: '', 계약종료일: '2024-12-31' }), '박세나: 계약 종료일을 확인해 주세요.'],
    ['a number differing from a known one in case only', person('l3', '박세나'), '박세나: 인정번호가 다른 회원과 띄어쓰기·대소문자만 다릅니다. 기존 회원의 인정번호와 같게 입력해 주세요.'],
  ];
  for (const [label, row, message] of cases) {
    assert.deepEqual(importInto(members, { members: [person('L9', '새회원'), row] }), { error: message }, label);
  }
});

test('an optional column empties its field when its cell is empty, and a missing column keeps it', () => {
  const members = [stored('L1', '김하나', { note: '오전 선호', address: '서울', guardianName: '김보호' })];
  const cases = [
    ['an empty 메모 cell', ['인정번호', '수급자명', '메모', '주소'], { 메모: '', 주소: ' 부산 ' }, { note: '', address: '부산', guardianName: '김보호' }],
    ['no 메모 column', ['인정번호', '수급자명', '주소'], { 주소: '' }, { note: '오전 선호', address: '', guardianName: '김보호' }],
  ];
  for (const [label, memberColumns, cells, expected] of cases) {
    const member = memberOf(importInto(members, { memberColumns, members: [{ 인정번호: 'L1', 수급자명: '김하나', ...cells }] }), 'L1');
    assert.deepEqual({ note: member.note, address: member.address, guardianName: member.guardianName }, expected, label);
  }
});

test('members with schedule rows lose their old changes; members without keep theirs', () => {
  const old = {
    personalSchedules: [{ month: '2026-02', workerKey: 'name:최옛날', worker: '최옛날', workerPhone: '', benefit: '', entries: [] }],
    singleScheduleChanges: [{ id: 'old-once', workerKey: 'name:최옛날', date: '2026-02-10', entries: [] }],
    scheduleChanges: [{ id: 'old-tt', workerKey: 'name:최옛날', effectiveFrom: '2026-02-01', rules: [], beforeScopes: [] }],
    weeklyContract: { rules: [{ id: 'w1', start: '09:00', end: '10:00', weekdays: [1] }] },
  };
  const members = [stored('L1', '김하나', old), stored('L2', '이두리', old)];
  const result = importInto(members, {
    members: [person('L1', '김하나'), person('L2', '이두리')],
    schedules: [visit('L1', '기본', { 일정날짜: '2026-03-02' })],
  });
  assert.equal(result.withSchedules, 1);
  const [first, second] = result.members;
  assert.deepEqual(first.singleScheduleChanges, []);
  assert.deepEqual(first.scheduleChanges, []);
  assert.deepEqual(first.personalSchedules.map((scope) => scope.month), ['2026-03']);
  assert.deepEqual(first.weeklyContract, old.weeklyContract);
  for (const field of Object.keys(old)) assert.deepEqual(second[field], old[field], field);
});

test('both attendance layouts are recognised before the member sheet and pointed to the attendance import', () => {
  const visits = [
    { person: '김하나', personId: 'L1', worker: '이두리', start: '2026-03-02 09:00', end: '2026-03-02 12:00' },
    { person: '김하나', personId: 'L1', worker: '이두리', start: '2026-03-03 09:00', end: '2026-03-03 12:00' },
  ];
  for (const layout of ['monthly-rfid', 'daily-transmission']) {
    const book = XLSX.read(attendanceWorkbook(layout, visits));
    const rows = XLSX.utils.sheet_to_json(book.Sheets[book.SheetNames[0]], { header: 1, raw: true, defval: '' });
    assert.equal(inPage('CareExcel.layoutOf', [rows]), layout);
    const result = inPage('() => CareMemberWorkbook.read(XLSX, __book)', [], book);
    assert.deepEqual(result, { error: MESSAGES.layout[layout] }, layout);
    assert.match(result.error, /RFID 화면의 ‘출퇴근 엑셀 가져오기’/);
  }
});

test('layoutOf reads the header of the first 12 rows only, with white space ignored', () => {
  const monthly = ['수급자 명', '인정번호', '요양보호사명', '시작일시', '종료 일시'];
  const daily = ['수급자 성명', '요양요원 성명', '급여계약통보', '', '서비스제공', ''];
  const blank = (count) => Array.from({ length: count }, () => []);
  const cases = [
    ['the monthly header', [monthly], 'monthly-rfid'],
    ['the daily header below a title', [['전송내용'], daily], 'daily-transmission'],
    ['the monthly header in row 12', [...blank(11), monthly], 'monthly-rfid'],
    ['the daily header in row 13', [...blank(12), daily], ''],
    ['a daily header without 서비스제공', [daily.slice(0, 3)], ''],
    ['a monthly header without 요양보호사명', [monthly.filter((cell) => cell !== '요양보호사명')], ''],
    ['a recipient sheet', [['인정번호', '수급자명', '계약시작일']], ''],
    ['no rows', [], ''],
  ];
  for (const [label, rows, expected] of cases) assert.equal(inPage('CareExcel.layoutOf', [rows]), expected, label);
  assert.equal(inPage('CareExcel.attendanceSheet', [['안내', '전 송 내 용', '전송내용']]), '전 송 내 용');
  assert.equal(inPage('CareExcel.attendanceSheet', [['Sheet1', '명단']]), 'Sheet1');
});

test('members still without a period take the setup\'s period and schedule; a file schedule outside it is refused', () => {
  const members = [stored('L1', '김하나', { contractStart: '', contractEnd: '' })];
  const parsedOf = (schedules) => read({
    members: [person('L1', '김하나', { 계약시작일: '', 계약종료일: '' }), person('L2', '이두리', { 계약시작일: '', 계약종료일: '' })],
    schedules,
  });
  const composed = compose(members, parsedOf([visit('L2', '기본', { 일정날짜: '2026-03-02' })]));
  assert.deepEqual(composed.needSetup, ['id:L1', 'id:L2']);
  assert.deepEqual(inPage('CareMemberWorkbook.setupRecords', [composed, TODAY]), [
    { person: '김하나', personId: 'L1', worker: '미설정', date: TODAY, start: '', end: '' },
    { person: '이두리', personId: 'L2', worker: '미설정', date: TODAY, start: '', end: '' },
  ]);
  const scopes = [{ month: '2026-03', workerKey: 'name:최설정', worker: '최설정', workerPhone: '', benefit: '', entries: [{ id: 's1', start: '09:00', end: '10:00', dates: ['2026-03-03'] }] }];
  const setup = (start, end) => [
    { id: 'id:L1', contractStart: start, contractEnd: end, personalSchedules: scopes },
    { id: 'id:L2', contractStart: start, contractEnd: end, personalSchedules: scopes },
  ];
  const adopted = inPage('CareMemberWorkbook.adopt', [composed, setup('2026-03-01', '2026-12-31'), TODAY]);
  assert.deepEqual(adopted.needSetup, []);
  const [first, second] = adopted.members;
  assert.deepEqual([first.contractStart, first.contractEnd, second.contractStart, second.contractEnd], ['2026-03-01', '2026-12-31', '2026-03-01', '2026-12-31']);
  assert.deepEqual(first.personalSchedules, scopes);
  assert.deepEqual(second.personalSchedules.map((scope) => scope.worker), ['김하나'], 'the file\'s schedule stays');

  const cases = [
    ['a period after the file\'s visit', setup('2026-03-03', '2026-12-31'), '이두리: 일정이 계약기간을 벗어납니다.'],
    ['a reversed period', setup('2026-12-31', '2026-03-01'), '김하나: 계약 시작일·종료일을 확인해 주세요.'],
    ['no answer for a member', [], '김하나: 계약 시작일·종료일을 확인해 주세요.'],
  ];
  for (const [label, answer, message] of cases) assert.deepEqual(inPage('CareMemberWorkbook.adopt', [composed, answer, TODAY]), { error: message }, label);
});

test('composing without today throws a TypeError', () => {
  const parsed = read({ members: [person('L1', '김하나')] });
  page.context.__parsed = parsed;
  for (const today of [undefined, '', '2026-02-30']) {
    page.context.__today = today;
    assert.equal(page.run('(() => { try { CareMemberWorkbook.compose([], __parsed, __today); return ""; } catch (error) { return error.name; } })()'), 'TypeError', String(today));
  }
});

// ---- the screen ------------------------------------------------------------------------

// The screen on a page of its own: the file field and its status line, the cores, and fakes
// of what member-excel.js calls (the workbook reader opens the bytes a fake file carries,
// the dialogs answer as told, persistCenter records what it was given).
test('the screen flow: refusals, the setup, the question and the commit', async () => {
  const calls = [];
  const make = (options) => {
    const screen = createPage({ document: true, globals: { XLSX }, clock: '2026-03-05T01:00:00.000Z' });
    for (const [tag, id] of [['input', 'memberExcelFile'], ['p', 'memberFileStatus']]) {
      const element = screen.document.createElement(tag);
      element.id = id;
      screen.document.body.append(element);
    }
    screen.load(...coreModules(), 'member-workbook-core.js');
    screen.context.__options = options;
    screen.context.__calls = calls;
    screen.run(`
      var centerMembers = ${JSON.stringify(options.members || [])};
      var lastSaveFailure = '';
      var excelBusy = false, excelCommitInFlight = false;
      var memberToday = () => '${TODAY}';
      var CareWorkbook = { open: async (file) => ({ X: XLSX, workbook: XLSX.read(file.bytes) }) };
      var careConfirm = (title, text) => {
        __calls.push(['confirm', title, text]);
        return __options.confirm === 'hold' ? new Promise((resolve) => { globalThis.__answer = resolve; }) : Promise.resolve(__options.confirm !== false);
      };
      var persistCenter = async (members) => {
        __calls.push(['commit', members.length]);
        if (__options.commit === false) { lastSaveFailure = '저장소가 거부했습니다.'; return false; }
        centerMembers = members;
        return true;
      };
      var prepareMemberImport = async (records) => {
        __calls.push(['setup', records.length]);
        if (__options.setup === 'cancel') return undefined;
        if (__options.setup === 'no members') return { records };
        return { members: records.map((record) => ({ id: 'id:' + record.personId, contractStart: '2026-03-01', contractEnd: '2026-12-31' })), records };
      };
    `);
    screen.load('member-excel.js');
    // The backups' module comes later and fills the import's slot, as member-backup.js does.
    if (options.restore) screen.run("CARE_MEMBER_IMPORT_HOOKS.restoreBackup = async (X, workbook, file) => { __calls.push(['restore', file.name]); return true; };");
    return screen;
  };
  const fileOf = (bytes, name = '수급자.xlsx', size = bytes.length) => ({ name, size, bytes });
  const run = async (screen, file) => {
    calls.length = 0;
    screen.context.__file = file;
    const ok = await screen.run('importMemberExcel(__file)');
    return { ok, status: screen.document.getElementById('memberFileStatus').textContent, calls: plain(calls), members: plain(screen.run('centerMembers')) };
  };
  const workbook = recipientWorkbook({
    members: [...sampleRecipients(29), person('L0000000099', '기간없음', { 계약시작일: '', 계약종료일: '' })],
    schedules: [visit('L0000000001', '기본', { 일정날짜: '2026-03-02' }), visit('L0000000002', '기본', { 일정날짜: '2026-03-03' })],
  });
  const backup = XLSX.write({ SheetNames: ['회원정보', '복원데이터'], Sheets: { 회원정보: XLSX.utils.aoa_to_sheet([['인정번호']]), 복원데이터: XLSX.utils.aoa_to_sheet([['복원순서']]) } }, { type: 'buffer', bookType: 'xlsx' });

  const cases = [
    ['a committed import', {}, fileOf(workbook), {
      ok: true, status: '회원 30명 · 개인시간표 2명을 저장했습니다.', calls: [
        ['setup', 1],
        ['confirm', '회원 엑셀을 적용하시겠습니까?', '30명의 계약기간·회원정보를 저장합니다. 개인일정이 있는 2명의 시간표와 변경 이력은 이 파일 내용으로 교체합니다. 출퇴근 원본은 유지됩니다.'],
        ['commit', 30],
      ],
    }],
    ['another file kind', {}, fileOf(workbook, '수급자.xls'), { ok: false, status: '20MB 이하의 .xlsx 파일을 선택해 주세요.', calls: [] }],
    ['over 20 MB', {}, fileOf(workbook, '수급자.xlsx', 20 * 1024 * 1024 + 1), { ok: false, status: '20MB 이하의 .xlsx 파일을 선택해 주세요.', calls: [] }],
    ['a recipient workbook over 10 MB', {}, fileOf(workbook, '수급자.xlsx', 10 * 1024 * 1024 + 1), { ok: false, status: '일반 수급자 엑셀은 10MB 이하로 선택해 주세요.', calls: [] }],
    ['a backup goes to the restore', { restore: true }, fileOf(backup, '백업.xlsx', 15 * 1024 * 1024), { ok: true, status: '회원 엑셀을 확인하는 중입니다…', calls: [['restore', '백업.xlsx']] }],
    ['a backup without the restore on the page', {}, fileOf(backup), { ok: false, status: '수급자별 엑셀 백업 파일을 복원할 수 없습니다.', calls: [] }],
    ['the setup cancelled', { setup: 'cancel' }, fileOf(workbook), { ok: false, status: '계약기간 입력을 취소했습니다. 기존 정보는 유지됩니다.', calls: [['setup', 1]] }],
    ['a setup that answers no members', { setup: 'no members' }, fileOf(workbook), { ok: false, status: '계약기간 입력을 취소했습니다. 기존 정보는 유지됩니다.', calls: [['setup', 1]] }],
    ['the question answered no', { confirm: false }, fileOf(workbook), { ok: false, status: '가져오기를 취소했습니다.', calls: [['setup', 1], ['confirm']] }],
    ['a failed commit', { commit: false }, fileOf(workbook), { ok: false, status: '가져오지 못했습니다: 저장소가 거부했습니다.', calls: [['setup', 1], ['confirm'], ['commit', 30]] }],
    ['an attendance workbook', {}, fileOf(attendanceWorkbook('monthly-rfid', [{ person: '김하나', personId: 'L1', worker: '이두리', start: '2026-03-02 09:00', end: '2026-03-02 12:00' }])), {
      ok: false, status: `가져오지 못했습니다: ${MESSAGES.layout['monthly-rfid']}`, calls: [],
    }],
  ];
  for (const [label, options, file, expected] of cases) {
    const screen = make({ setup: 'answer', ...options });
    const result = await run(screen, file);
    assert.equal(result.ok, expected.ok, label);
    assert.equal(result.status, expected.status, label);
    assert.deepEqual(result.calls.map((call, index) => call.slice(0, (expected.calls[index] || call).length)), expected.calls, label);
    assert.equal(result.members.length, expected.ok && !options.restore ? 30 : 0, label);
    assert.equal(screen.document.getElementById('memberExcelFile').value, '', `${label}: the field is cleared`);
  }

  // A second file while the first waits for its question is refused, and the first goes on.
  const screen = make({ setup: 'answer', confirm: 'hold' });
  screen.context.__file = fileOf(workbook);
  const first = screen.run('importMemberExcel(__file)');
  while (!screen.context.__answer) await new Promise((resolve) => setImmediate(resolve));
  const second = await run(screen, fileOf(workbook));
  assert.deepEqual([second.ok, second.status, second.calls], [false, '다른 파일을 처리 중입니다. 완료 후 다시 선택해 주세요.', []]);
  screen.context.__answer(true);
  assert.equal(await first, true);
  assert.equal(screen.document.getElementById('memberFileStatus').textContent, '회원 30명 · 개인시간표 2명을 저장했습니다.');
});
