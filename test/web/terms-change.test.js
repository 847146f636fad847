'use strict';
// The standard terms change statement's pure parts: weekday marks read from any days text,
// the institution's signature line, spaced names, the fields a member and a permanent change
// give, and the printed page's table (spans add up to the five columns on every row).
const test = require('node:test');
const assert = require('node:assert/strict');
const { corePage } = require('./helpers/page');

const cores = corePage();
const call = (name, ...args) => cores.call(`CareTermsChange.${name}`, ...args);
const checkedDays = (days) => call('weekdayMarks', days).filter((mark) => mark.checked).map((mark) => mark.day).join('');

test('weekday marks: every day, ranges, written marks and letters', () => {
  const cases = [
    ['매일', '월화수목금토일'],
    ['월~일', '월화수목금토일'],
    ['월~금', '월화수목금'],
    ['금-월', '월금토일'],
    ['토 ~ 일', '토일'],
    ['■월 □화 ■수 □목 ☑금 ☐토 □일', '월수금'],
    ['□월 □화 □수', ''],
    ['월·수·금', '월수금'],
    ['월요일, 수요일', '월수'],
    ['화, 목 오후', '화목'],
    ['', ''],
  ];
  for (const [days, expected] of cases) assert.equal(checkedDays(days), expected, days);
  assert.equal(call('marksText', '화·토'), '□월 ■화 □수 □목 □금 ■토 □일');
});

test('the manager line names the head as the institution calls itself', () => {
  const cases = [
    ['금잔화재가장기요양기관', '박센터', '금잔화재가장기요양기관장 : 박 센 터  (인/서명)'],
    ['햇살센터', '이담', '햇살센터장 : 이 담  (인/서명)'],
    ['금잔화 원장', '최관리자님', '금잔화 원장 : 최관리자님  (인/서명)'],
    ['금잔화(센터)', '김미', '금잔화(센터) 기관장 : 김 미  (인/서명)'],
    ['', '', '기관장 :   (인/서명)'],
  ];
  for (const [institution, manager, expected] of cases) assert.equal(call('managerLine', institution, manager), expected, institution);
});

test('names of two to four syllables are spaced, others print as given', () => {
  const cases = [['김영희', '김 영 희'], ['남궁민수', '남 궁 민 수'], ['이담', '이 담'], ['김', '김'], ['제갈공명님', '제갈공명님'],
    ['Kim Lee', 'Kim Lee'], ['<img src=x onerror=alert(1)>', '<img src=x onerror=alert(1)>'], [' 박하나 ', '박 하 나']];
  for (const [name, expected] of cases) assert.equal(call('spacedName', name), expected, name);
});

test('dates print with dots, and the declaration date leaves blanks without one', () => {
  assert.equal(call('printDates', '2026-01-01 ~ 2027-12-31'), '2026.01.01 ~ 2027.12.31');
  assert.equal(call('dateLine', '2027-03-05'), '2027년 3월 5일');
  assert.match(call('dateLine', ''), /^\s+년\s+월\s+일$/);
});

const rule = (id, start, end, weekdays, worker = '가은') => ({ id, worker, workerPhone: '', start, end, visit: 0, weekdays });
const member = {
  id: 'id:L1', name: '김영희', personId: 'L1', birthDate: '1940-02-03', careGrade: '3등급', address: '서울 중구 1',
  recognitionStart: '2026-01-01', recognitionEnd: '2027-12-31', managerName: '박관리', status: 'active',
  contractStart: '2026-01-01', contractEnd: '2026-12-31',
  eligibilityMonths: { '2026-03': { qualification: '감경 9%' } },
  weeklyContract: { effectiveFrom: '2026-01-01', rules: [rule('a', '09:00', '11:00', [1, 3]), rule('b', '14:00', '15:30', [5])], source: 'weekly-contract', ignoredChangeIds: [], ignoredSingleIds: [], ignoredRestorationIds: [] },
};

test('a recipient and a permanent change fill the statement', () => {
  const chosen = call('recipientFields', member, { today: '2026-03-10', institution: '' });
  assert.deepEqual([chosen.name, chosen.validity, chosen.qualification, chosen.institution, chosen.signer, chosen.manager, chosen.documentDate],
    ['김영희', '2026-01-01 ~ 2027-12-31', '감경 9%', '금잔화재가장기요양기관', '김영희', '박관리', '2026-03-10']);
  assert.equal(chosen.beforeTime, '09:00 ~ 11:00 (120분) · 월·수\n14:00 ~ 15:30 (90분) · 금');
  assert.equal(chosen.beforeDays, '월·수·금');
  assert.deepEqual([chosen.afterTime, chosen.afterDays, chosen.reason, chosen.beforeBenefit], ['', '', '', '방문요양']);
  assert.throws(() => call('recipientFields', member, {}), /today/);

  const change = { effectiveFrom: '2026-04-06', beforeRules: member.weeklyContract.rules, rules: [rule('n', '10:00', '12:00', [2, 4])] };
  const filled = call('changeFields', member, change, { institution: '햇살센터' });
  assert.deepEqual([filled.afterTime, filled.afterDays, filled.documentDate, filled.qualification, filled.institution],
    ['10:00 ~ 12:00 (120분)', '화·목', '2026-04-06', '', '햇살센터']);
  assert.equal(filled.beforeDays, '월·수·금');
});

test('the printed page: five columns, every row filled to the width, values as the fields say', () => {
  const fields = {
    ...call('empty'), name: '김영희', birthDate: '1940-02-03', validity: '2026-01-01 ~ 2027-12-31', reason: '병원 진료',
    beforeTime: '09:00 ~ 11:00 (120분)', beforeDays: '월·수', afterTime: '10:00 ~ 12:00 (120분)', afterDays: '매일',
    documentDate: '2026-04-06', signer: '김영희', institution: '햇살센터', manager: '박관리',
  };
  const page = call('layout', fields);
  assert.deepEqual(page.columns, [9239, 5560, 8207, 12635, 6692]);
  assert.equal(page.width, 42333);
  // Columns covered per row, counting cells spanned from the rows above.
  const carried = [];
  page.rows.forEach((row, index) => {
    const width = row.cells.reduce((sum, cell) => sum + cell.span, 0) + (carried[index] || 0);
    assert.equal(width, 5, `row ${index + 1}: ${row.cells.map((cell) => cell.lines.join('/')).join(' | ')}`);
    for (const cell of row.cells) for (let next = 1; next < cell.rows; next += 1) carried[index + next] = (carried[index + next] || 0) + cell.span;
  });
  const texts = page.rows.map((row) => row.cells.map((cell) => cell.lines.join('\n')));
  assert.deepEqual(texts[0], ['표준약관 변경사유서']);
  assert.deepEqual(texts[2], ['성    명', '김 영 희', '생 년 월 일', '1940.02.03']);
  assert.deepEqual(texts[4].slice(0, 2), ['유 효 기 간', '2026.01.01 ~ 2027.12.31']);
  const before = texts.findIndex((cells) => cells[0] === '변경 전');
  assert.deepEqual(texts[before + 1], ['이용일', '■월 □화 ■수 □목 □금 □토 □일']);
  assert.deepEqual(texts[before + 3], ['이용일', '■월 ■화 ■수 ■목 ■금 ■토 ■일']);
  assert.deepEqual(page.rows.map((row) => row.height).filter((height) => height !== 3125), [4482, 2882, 2882, 2882, 2882, 17443]);
  assert.deepEqual(page.rows.at(-1).cells[0].lines, [
    '위 내용과 같이 개인별장기요양이용계획서 급여제공 내용을 변경함.', '2026년 4월 6일',
    '수급자(보호자) : 김 영 희  (인/서명)', '햇살센터장 : 박 관 리  (인/서명)',
  ]);
});

test('weekday check boxes and the days text agree', () => {
  assert.equal(call('daysFromChecks', [0, 1, 3]), '월·수·일');
  assert.deepEqual(call('checksFromDays', '월·수·일'), [1, 3, 0]);
  assert.deepEqual(call('checksFromDays', '월~금'), [1, 2, 3, 4, 5]);
});
