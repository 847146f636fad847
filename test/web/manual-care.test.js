'use strict';
// Hand records of untagged visits, their pure parts: minutes between two times, weeks of the
// month, family care, the work items' starting values, chunks of seven visits per recipient
// and month, the hand records handed to the review, and the print document with every value
// escaped.
const test = require('node:test');
const assert = require('node:assert/strict');
const { corePage } = require('./helpers/page');

const cores = corePage();
const call = (name, ...args) => cores.call(`CareManualCare.${name}`, ...args);

const MEMBER_A = { id: 'id:L1000000001', name: '가나다', personId: 'L1000000001', birthDate: '1940-05-06', careGrade: '3등급', status: 'active' };
const MEMBER_B = { id: 'id:L1000000002', name: '마바사', personId: 'L1000000002', birthDate: '1936-01-02', careGrade: '4등급', status: 'active' };
const MEMBERS = [MEMBER_A, MEMBER_B];

const visit = (member, date, extra = {}) => ({
  id: `${member.personId}-${date}-${extra.start || '09:00'}`, date, person: member.name, personId: member.personId, worker: '김요원',
  start: '09:00', end: '11:00', personalPlan: { start: '09:00', end: '11:00', feeName: '방문요양', worker: '김요원' }, ...extra,
});
const items = (visits, members = MEMBERS) => call('workItems', visits, members);
const marchDays = (count, from = 1) => Array.from({ length: count }, (_, index) => `2027-03-${String(from + index * 3).padStart(2, '0')}`);

test('minutes between two times count only valid 24-hour times with the end after the start', () => {
  const cases = [
    ['09:00', '11:30', 150],
    ['00:00', '23:59', 1439],
    ['08:15:30', '09:00', 45],
    ['09:00', '09:00', null],
    ['11:00', '09:00', null],
    ['24:00', '24:30', null],
    ['09:60', '10:00', null],
    ['9:00', '10:00', null],
    ['', '10:00', null],
    ['09:00', '', null],
  ];
  for (const [start, end, expected] of cases) assert.equal(call('minutesBetween', start, end), expected, `${start}-${end}`);
});

test('days of the month fall into weeks of seven, and the week lines join their distinct days', () => {
  const weeks = [[1, 1], [7, 1], [8, 2], [14, 2], [15, 3], [21, 3], [22, 4], [28, 4], [29, 5], [31, 5]];
  for (const [day, week] of weeks) assert.equal(call('weekOfMonth', `2027-03-${String(day).padStart(2, '0')}`), week, String(day));
  const lines = [
    [['2027-03-07', '2027-03-08', '2027-03-29', '2027-03-02', '2027-03-08'], ['3월 2·7일', '3월 8일', '', '', '3월 29일']],
    [['2027-11-15'], ['', '', '11월 15일', '', '']],
    [[], ['', '', '', '', '']],
  ];
  for (const [dates, expected] of lines) assert.deepEqual(call('weekLines', dates), expected, dates.join());
});

test('family care is read from the plan, the visit and the monthly plan of its date', () => {
  const planned = { scopes: [{ month: '2027-03', worker: '김요원', feeName: '', entries: [{ start: '09:00', end: '11:00', feeName: '방문요양(가족)', dates: ['2027-03-02'] }] }] };
  const withPlan = { ...MEMBER_A, monthlySchedules: { '2027-03': planned } };
  const cases = [
    ['plan fee', visit(MEMBER_A, '2027-03-02', { personalPlan: { start: '09:00', end: '10:00', feeName: '가족인정 방문요양' } }), MEMBER_A, true],
    ['own fee', visit(MEMBER_A, '2027-03-02', { personalPlan: null, feeName: '방문요양(가족)' }), MEMBER_A, true],
    ['monthly plan of the date', visit(MEMBER_A, '2027-03-02'), withPlan, true],
    ['monthly plan of another date', visit(MEMBER_A, '2027-03-03'), withPlan, false],
    ['no family fee anywhere', visit(MEMBER_A, '2027-03-02'), MEMBER_A, false],
  ];
  for (const [name, one, member, expected] of cases) assert.equal(call('familyCare', one, member), expected, name);
});

test('a work item starts from the earlier hand record, else the tags, else the planned times', () => {
  const cases = [
    ['earlier hand record', { review: { manualCare: { start: '08:40', end: '10:10', note: '병원 동행' } }, actualStart: '09:01:00' }, ['08:40', '10:10', '병원 동행']],
    ['tagged times', { actualStart: '9:05:12', actualEnd: '10:58:00' }, ['09:05', '10:58', '']],
    ['tag stamps only', { actualStartAt: '2027-03-02T09:07:00', actualEndAt: '2027-03-02T11:02:00' }, ['09:07', '11:02', '']],
    ['start tag, planned end', { actualStart: '09:03' }, ['09:03', '11:00', '']],
    ['planned visit', { start: '13:00', end: '14:00', personalPlan: { start: '10:00', end: '12:30', feeName: '방문요양' } }, ['10:00', '12:30', '']],
    ['own contract', { start: '13:00', end: '14:30', personalPlan: null }, ['13:00', '14:30', '']],
  ];
  for (const [name, extra, expected] of cases) {
    const [item] = items([visit(MEMBER_A, '2027-03-02', extra)]);
    assert.deepEqual([item.start, item.end, item.note], expected, name);
    assert.equal(item.member.id, MEMBER_A.id, name);
  }
  const [stranger] = items([{ id: 'x', date: '2027-03-02', person: '모르는분', worker: '김요원', start: '09:00', end: '10:00' }]);
  assert.deepEqual([stranger.member, stranger.key, stranger.family], [null, 'name:모르는분', false]);
  assert.equal(call('itemTitle', items([visit(MEMBER_A, '2027-03-02', { feeName: '가족요양' })])[0]), '2027-03-02 · 가나다 · 김요원 · 가족요양');
});

test('pages: visits other than family care, per recipient and month, by date, in chunks of seven', () => {
  const family = { personalPlan: { start: '09:00', end: '11:00', feeName: '방문요양(가족)' } };
  const cases = [
    ['eight of one month', marchDays(8).map((date) => visit(MEMBER_A, date)), [['가나다', '2027-03', 7], ['가나다', '2027-03', 1]]],
    ['seven of one month', marchDays(7).map((date) => visit(MEMBER_A, date)), [['가나다', '2027-03', 7]]],
    ['two months', [visit(MEMBER_A, '2027-04-01'), visit(MEMBER_A, '2027-03-30'), visit(MEMBER_A, '2027-03-02')], [['가나다', '2027-03', 2], ['가나다', '2027-04', 1]]],
    ['two recipients', [visit(MEMBER_B, '2027-03-02'), visit(MEMBER_A, '2027-03-03'), visit(MEMBER_B, '2027-03-04')], [['가나다', '2027-03', 1], ['마바사', '2027-03', 2]]],
    ['family care left out', [visit(MEMBER_A, '2027-03-02', family), visit(MEMBER_A, '2027-03-03')], [['가나다', '2027-03', 1]]],
    ['family care only', [visit(MEMBER_A, '2027-03-02', family)], []],
  ];
  for (const [name, visits, expected] of cases) {
    const pages = call('pages', items(visits));
    assert.deepEqual(pages.map((page) => [page.items[0].visit.person, page.month, page.items.length]), expected, name);
  }
  const shuffled = call('pages', items(['2027-03-20', '2027-03-02', '2027-03-11'].map((date) => visit(MEMBER_A, date))));
  assert.deepEqual(shuffled[0].items.map((item) => item.date), ['2027-03-02', '2027-03-11', '2027-03-20']);
  const morningAndAfternoon = call('pages', items([visit(MEMBER_A, '2027-03-02', { id: 'pm', start: '14:00', personalPlan: { start: '14:00', end: '15:00' } }), visit(MEMBER_A, '2027-03-02', { id: 'am' })]));
  assert.deepEqual(morningAndAfternoon[0].items.map((item) => item.id), ['am', 'pm']);
});

test('printing needs valid times for every visit other than family care; hand records carry the time of saving', () => {
  const family = visit(MEMBER_B, '2027-03-05', { personalPlan: { start: '', end: '', feeName: '가족요양' } });
  const ok = visit(MEMBER_A, '2027-03-02');
  const cases = [
    ['all valid', [ok, family], ''],
    ['end before start', [ok, visit(MEMBER_A, '2027-03-03', { review: { manualCare: { start: '11:00', end: '10:00' } } })], '가나다 2027-03-03: 실제 시작·종료시간을 확인하세요.'],
    ['no times at all', [visit(MEMBER_B, '2027-03-04', { personalPlan: { start: '', end: '' }, start: '', end: '' })], '마바사 2027-03-04: 실제 시작·종료시간을 확인하세요.'],
  ];
  for (const [name, visits, expected] of cases) assert.equal(call('timesProblem', items(visits)), expected, name);

  const records = call('handRecords', items([ok, family]).map((item) => (item.family ? item : { ...item, note: '외출 동행' })), '2027-03-06T01:00:00.000Z');
  assert.deepEqual(records, {
    [ok.id]: { start: '09:00', end: '11:00', note: '외출 동행', printedAt: '2027-03-06T01:00:00.000Z', family: false },
    [family.id]: { start: '', end: '', note: '', printedAt: '', family: true },
  });
  assert.throws(() => cores.run('CareManualCare.handRecords([], undefined)'), (error) => error.constructor.name === 'TypeError');
});

// The tag names of a markup; anything a value smuggled in would show up here.
const tagsOf = (markup) => new Set([...markup.matchAll(/<\/?([a-zA-Z][\w-]*)/g)].map((match) => match[1].toLowerCase()));
const FORM_TAGS = ['html', 'head', 'meta', 'title', 'style', 'body', 'section', 'p', 'h1', 'h2', 'table', 'colgroup', 'col', 'tbody', 'tr', 'th', 'td', 'br', 'ul', 'li'];

test('the print document: a record and a confirmation page per chunk, every value escaped', () => {
  const hostile = '<img src=x onerror=alert(1)>';
  const visits = marchDays(8).map((date, index) => visit(MEMBER_A, date, index === 0
    ? { person: '가나다"><script>alert(2)</script>', review: { manualCare: { start: '09:00', end: '11:30', note: hostile } } } : {}));
  const markup = call('printDocument', items(visits), { centerName: '햇살&<센터>' });
  assert.match(markup, /^<!doctype html><html lang="ko">/);
  assert.equal(markup.split('class="sheet record"').length - 1, 2);
  assert.equal(markup.split('class="sheet confirmation"').length - 1, 2);
  assert.ok(markup.includes('<td>150분</td>'), 'the total of 09:00 to 11:30');
  assert.ok(markup.includes(`<td class="note">${'&lt;img src=x onerror=alert(1)&gt;'}</td>`));
  assert.ok(markup.includes('가나다&quot;&gt;&lt;script&gt;alert(2)&lt;/script&gt;'));
  assert.ok(markup.includes('햇살&amp;&lt;센터&gt;'));
  for (const tag of tagsOf(markup)) assert.ok(FORM_TAGS.includes(tag), `unexpected tag <${tag}>`);
  assert.ok(markup.includes('<h2>2027년 3월</h2>'));
  // Eight visits on the 1st, 4th, ... 22nd: the first chunk's weeks, the second chunk's one day.
  assert.ok(markup.includes('<td>3월 1·4·7일</td>') && markup.includes('<td>3월 10·13일</td>') && markup.includes('<td>3월 22일</td>'));

  const empty = call('printDocument', items([visit(MEMBER_A, '2027-03-02', { feeName: '가족요양' })]));
  assert.ok(empty.includes('가족요양은 인쇄할 서류가 없습니다.'));
  assert.equal(empty.includes('class="sheet'), false);
  assert.ok(call('printDocument', items([visit(MEMBER_A, '2027-03-02')])).includes('금잔화재가장기요양기관'), 'the default center name');
});

test('the record page has nine columns on every row, sections spanning their rows', () => {
  const markup = call('printDocument', items(marchDays(3).map((date) => visit(MEMBER_A, date))));
  const record = markup.slice(markup.indexOf('class="sheet record"'), markup.indexOf('class="sheet confirmation"'));
  const rows = [...record.matchAll(/<tr>([\s\S]*?)<\/tr>/g)].map((match) => match[1]);
  assert.equal(rows.length, 2 + 4 + 18 + 1 + 2);
  // Every row's own cells plus the cells that sections of rows above still cover add up to nine.
  const spans = [];   // [first row, last row] of every rowspan
  rows.forEach((cells, index) => {
    let width = 0;
    for (const [, attributes] of cells.matchAll(/<t[dh]((?:\s[^>]*)?)>/g)) {
      const col = /colspan="(\d+)"/.exec(attributes);
      const row = /rowspan="(\d+)"/.exec(attributes);
      if (row) spans.push([index, index + Number(row[1]) - 1]);
      width += col ? Number(col[1]) : 1;
    }
    const fromAbove = spans.filter(([first, last]) => first < index && index <= last).length;
    assert.equal(width + fromAbove, 9, `row ${index + 1}`);
  });
  assert.deepEqual(spans.map(([first, last]) => last - first + 1), [3, 7, 2, 3, 4, 2]);   // 제공 시간, 신체활동, 인지활동, 가사, 변화 상태, 서명
  // Three visit columns carry their marks, the other four stay empty.
  const hygiene = rows.find((cells) => cells.includes('개인위생'));
  assert.equal(hygiene.split('<td>□</td>').length - 1, 3);
  assert.equal(hygiene.split('<td></td>').length - 1, 4);
});
