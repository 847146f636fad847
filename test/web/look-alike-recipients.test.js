'use strict';
// Names and recognition numbers that look like others': a number of anything but letters
// and digits is refused with the row's message wherever it comes from; a name loses its
// control and format characters on import, by hand and in an edit, and numbers compare
// without regard to case everywhere.
const test = require('node:test');
const assert = require('node:assert/strict');
const XLSX = require('xlsx');
const { corePage, plain } = require('./helpers/page');
const { recipientWorkbook, dailyTransmission, monthlyRfid, centerMonth } = require('../fixtures/workbooks');
const { INVISIBLE, lookAlikeRows } = require('../fixtures/hostile-workbooks');

const page = corePage({ clock: '2026-03-05T03:00:00.000Z', globals: { XLSX } }).load('member-workbook-core.js');
const run = (code, ...args) => {
  try {
    return plain(page.run(code)(...args));
  } catch (error) {
    return { error: error.message };
  }
};
const period = { 계약시작일: '2026-01-01', 계약종료일: '2026-12-31' };
const readBook = (members) => run('(book) => CareMemberWorkbook.read(XLSX, book)', XLSX.read(recipientWorkbook({ members: members.map((row) => ({ ...period, ...row })) })));

test('a recipient workbook row whose number holds anything but letters and digits is refused with the row\'s message', () => {
  const cases = [
    ...Object.entries(INVISIBLE).map(([name, character]) => [name, `L00000${character}00006`]),
    ['a hyphen', 'L00000-00006'],
    ['a full-width letter', 'Ｌ0000000006'],
    ['a Cyrillic letter that looks Latin', '\u04250000000006'],
  ];
  for (const [name, number] of cases) {
    assert.deepEqual(readBook([{ 인정번호: number, 수급자명: '넷이' }]), { error: '넷이: 인정번호는 영문자와 숫자로만 입력해 주세요.' }, name);
  }
  // White space inside a number is no character of it; lower case is the same number.
  const spaced = readBook([{ 인정번호: 'l 0000000006', 수급자명: '넷이' }]);
  assert.equal(spaced.members[0].personId, 'l 0000000006');
  assert.match(readBook(lookAlikeRows()).error, /^넷이: 인정번호는 영문자와 숫자로만/);
});

test('names lose their control and format characters on import, and the row says so', () => {
  for (const [name, character] of Object.entries(INVISIBLE)) {
    const parsed = readBook([{ 인정번호: 'L0000000006', 수급자명: `넷${character}이`, 보호자명: `보호${character}자`, 메모: `첫 줄\n${character}둘째 줄` }]);
    assert.equal(parsed.members[0].name, '넷이', name);
    assert.equal(parsed.members[0].nameCleaned, true, name);
    assert.equal(parsed.members[0].fields.guardianName, '보호자', name);
    assert.equal(parsed.members[0].fields.note, '첫 줄\n둘째 줄', name);
  }
  assert.equal(readBook([{ 인정번호: 'L0000000006', 수급자명: '넷이' }]).members[0].nameCleaned, undefined);
  // Both look-alike rows, once the number is written plainly, are one recipient twice.
  const [first, second] = lookAlikeRows();
  assert.match(readBook([{ ...first, 인정번호: 'l0000000006' }, second]).error, /^넷이: /);
});

test('by hand and in the edit dialog: the number is checked and the name cleaned', () => {
  const register = (name, personId) => run('(name, personId) => CareMembers.register([], { name, personId }, "2026-03-05")', name, personId);
  assert.deepEqual(register('넷이', `L00000${INVISIBLE.zeroWidthSpace}00006`), { error: '인정번호는 영문자와 숫자로만 입력해 주세요.' });
  const added = register(`${INVISIBLE.rightToLeftOverride}넷이${INVISIBLE.nul}`, 'L0000000006');
  assert.equal(added.member.name, '넷이');
  assert.equal(register('넷이', 'l0000000006').error, undefined);
  const taken = run('(members) => CareMembers.register(members, { name: "넷이", personId: "l000000 0006" }, "2026-03-05")', [added.member]);
  assert.deepEqual(taken, { error: '이미 등록된 인정번호입니다. 기존 회원을 수정해 주세요.' });
  const member = { ...added.member, contractStart: '2026-01-01', contractEnd: '2026-12-31' };
  const edited = run('(member, values) => CareMemberList.edited(member, values, "2026-03-05")', member, {
    name: `넷${INVISIBLE.leftToRightIsolate}이`, guardianName: `보호${INVISIBLE.zeroWidthSpace}자`, note: `한 줄\n${INVISIBLE.byteOrderMark}다음 줄`, contractStart: '2026-01-01', contractEnd: '2026-12-31',
  });
  assert.deepEqual([edited.name, edited.guardianName, edited.note], ['넷이', '보호자', '한 줄\n다음 줄']);
});

test('the attendance lists refuse a row whose number holds other characters, and clean the names', () => {
  const excel = corePage({ clock: '2026-03-05T03:00:00.000Z' });
  const parse = (bytes) => plain(excel.run('(rows) => CareExcel.parseMatrix(rows)')(XLSX.utils.sheet_to_json(XLSX.read(bytes).Sheets[XLSX.read(bytes).SheetNames[0]], { header: 1, raw: true, defval: '' })));
  const [visit] = centerMonth({ month: '2026-03', recipients: 1 });
  for (const [layout, write] of [['daily', dailyTransmission], ['monthly', monthlyRfid]]) {
    const bad = parse(write([{ ...visit, personId: `L00000${INVISIBLE.zeroWidthSpace}00001` }]));
    assert.equal(bad.records.length, 0, layout);
    assert.match(JSON.stringify(bad.errors), /인정번호는 영문자와 숫자로만 입력해 주세요/, layout);
    const renamed = parse(write([{ ...visit, person: `${INVISIBLE.rightToLeftOverride}${visit.person}` }]));
    assert.equal(renamed.records[0].person, visit.person, layout);
  }
});
