'use strict';
// The recipient screen's rules: the list's columns, the archive, the edit dialog's check,
// the center code from the records, the picker; and the new-member contract setup.
const test = require('node:test');
const assert = require('node:assert/strict');
const { corePage, plain } = require('./helpers/page');

const page = corePage();
const TODAY = '2026-03-15';

// Calls a core function on deep-frozen copies: a change in place throws (strict mode).
function frozen(name, ...args) {
  page.context.__args = JSON.parse(JSON.stringify(args));
  try {
    return plain(page.run(`(() => {
      const freeze = (value) => { if (value && typeof value === 'object') { Object.values(value).forEach(freeze); Object.freeze(value); } return value; };
      return ${name}(...freeze(__args));
    })()`));
  } catch (error) {
    return { error: error.message, type: error.constructor.name };
  }
}

const member = (id, name, personId, extra = {}) => ({
  id, name, personId, status: 'active', contractStart: '2026-01-01', contractEnd: '2026-12-31', lastInputDate: '2026-03-01', ...extra,
});
const row = (personId, person, date, extra = {}) => ({ id: `${personId}-${date}`, personId, person, date, worker: '가은', start: '09:00', end: '10:00', usage: '사용', source: 'excel', ...extra });
const rule = (weekdays, start, end, worker = '가은') => ({ id: `${weekdays.join('')}-${start}`, weekdays, start, end, worker, workerPhone: '' });

test('list rows: active members the search finds, by name, with their columns', () => {
  const members = [
    member('id:L3', '하윤', 'L3', { contractEnd: '2026-03-10', lastInputDate: '' }),
    member('id:L1', '가람', 'L1', {
      assignedWorker: '나래',
      weeklyContract: { effectiveFrom: '2026-01-01', rules: [rule([3, 1], '14:00', '15:00:00'), rule([5], '09:00', '10:00'), rule([1], '09:00', '10:00')] },
    }),
    member('id:L2', '나무', 'L2', { status: 'archived' }),
    member('id:L4', '다온', 'L4', { contractStart: '', contractEnd: '' }),
  ];
  const attendance = [row('L3', '하윤', '2026-03-02', { benefit: '방문요양(가족)' }), row('L3', '하윤', '2026-02-02', { benefit: '가족요양' })];
  const listed = frozen('CareMemberList.listRows', members, attendance, { month: '2026-03', today: TODAY });
  assert.deepEqual(listed.map((line) => line.member.name), ['가람', '다온', '하윤']);
  const [garam, daon, hayun] = listed;
  assert.deepEqual(garam.times, [
    { start: '09:00', end: '10:00', days: '월·금' },
    { start: '14:00', end: '15:00', days: '월·수' },
  ]);
  assert.equal(garam.hasRules, true);
  assert.deepEqual([garam.period, garam.ended, garam.lastInput, garam.checkDate], ['2026-01-01 ~ 2026-12-31', false, '2026-03-01', '2026-04-01']);
  assert.deepEqual([daon.period, daon.hasRules, daon.times], ['계약기간 미설정', false, []]);
  assert.deepEqual([hayun.ended, hayun.family, hayun.lastInput, hayun.checkDate], [true, true, '미등록', '미등록']);
  assert.equal(garam.family, false);
  // The February row of family care does not mark March.
  assert.equal(frozen('CareMemberList.listRows', members, attendance.slice(1), { month: '2026-03', today: TODAY }).find((line) => line.member.name === '하윤').family, false);

  for (const [search, names] of [['가', ['가람']], ['L4', ['다온']], [' 하윤 ', ['하윤']], ['나무', []]]) {
    assert.deepEqual(frozen('CareMemberList.listRows', members, [], { month: '2026-03', today: TODAY, search }).map((line) => line.member.name), names, search);
  }
  assert.equal(frozen('CareMemberList.listRows', members, [], { month: '2026-03' }).type, 'TypeError');
});

test('the archive counts each archived member\'s rows and history rows', () => {
  const members = [member('id:L1', '가람', 'L1', { status: 'archived', archivedAt: '2026-02-01' }), member('id:L2', '나무', 'L2'), member('id:L0', '가온', 'L0', { status: 'archived' })];
  const archived = frozen('CareMemberList.archiveRows', members, [row('L1', '가람', '2026-01-02'), row('L2', '나무', '2026-01-02')], [row('L1', '가람', '2025-12-01')]);
  assert.deepEqual(archived.map(({ member: one, archivedAt, count }) => [one.name, archivedAt, count]), [['가람', '2026-02-01', 2], ['가온', '', 0]]);
});

test('the edit dialog: both dates in order, nothing changed closes, a change touches the member', () => {
  const before = member('id:L1', '가람', 'L1', { note: '', unknownField: { kept: true } });
  const values = (extra) => ({ name: '가람', contractStart: '2026-01-01', contractEnd: '2026-12-31', ...extra });
  const cases = [
    [values({ contractEnd: '' }), '계약 시작일과 종료일을 확인해 주세요.'],
    [values({ contractStart: '2026-13-01' }), '계약 시작일과 종료일을 확인해 주세요.'],
    [values({ contractEnd: '2025-12-31' }), '계약 시작일과 종료일을 확인해 주세요.'],
    [values({ name: '  ' }), '수급자명을 입력해 주세요.'],
  ];
  for (const [given, message] of cases) assert.equal(frozen('CareMemberList.edited', before, given, TODAY).error, message, JSON.stringify(given));
  assert.equal(frozen('CareMemberList.edited', before, values({ note: ' ' }), TODAY), null);
  const changed = frozen('CareMemberList.edited', before, values({ note: ' 야간 방문 불가 ', guardianPhone: '010', address: 'x'.repeat(300) }), TODAY);
  assert.equal(changed.note, '야간 방문 불가');
  assert.equal(changed.address.length, 250);
  assert.equal(changed.lastInputDate, TODAY);
  assert.deepEqual(changed.unknownField, { kept: true });
  assert.equal(changed.personId, 'L1');
});

test('the center code: the one code of the center\'s own institution in the records', () => {
  const cases = [
    [[member('a', 'a', '1', { institutionName: '금잔화재가', institutionCode: ' 123 ' }), member('b', 'b', '2', { institutionName: '금잔화', institutionCode: '123' })], '123'],
    [[member('a', 'a', '1', { institutionName: '금잔화', institutionCode: '123' }), member('b', 'b', '2', { institutionName: '금잔화', institutionCode: '456' })], ''],
    [[member('a', 'a', '1', { institutionName: '다른 센터', institutionCode: '999' })], ''],
    [[], ''],
  ];
  for (const [members, code] of cases) assert.equal(frozen('CareMemberList.centerCode', members, '금잔화'), code);
});

test('the picker: members and the recipients of rows without one, told apart by number', () => {
  const members = [member('id:L2', '김하나', 'L2'), member('id:L1', '김하나', 'L1'), member('id:L9', '보관', 'L9', { status: 'archived' })];
  const items = frozen('CareMemberList.pickerItems', members, [row('L1', '김하나', '2026-03-02'), row('', '이두리', '2026-03-02'), row('L7', '박세나', '2026-03-03')]);
  assert.deepEqual(items.map((item) => [item.id, item.label]), [
    ['id:L1', '김하나 (L1)'], ['id:L2', '김하나 (L2)'], ['id:L7', '박세나 (L7)'], ['name:이두리', '이두리'],
  ]);
  for (const [typed, ids] of [['김하나', ['id:L1', 'id:L2']], ['L7', ['id:L7']], ['김하나 (L2)', ['id:L2']], ['없음', []], ['', items.map((item) => item.id)]]) {
    assert.deepEqual(frozen('CareMemberList.pickerMatches', items, typed).map((item) => item.id), ids, typed);
  }
});

// ---- the new-member contract setup --------------------------------------------------------

let ids = 0;
const setup = (members, records) => {
  page.context.__args = JSON.parse(JSON.stringify([members, records]));
  return plain(page.run('CareMemberSetup.entries(__args[0], __args[1], () => `uuid-${++globalThis.__ids}`)'));
};
page.context.__ids = ids;

test('setup entries: new, period-less and archived recipients; set-up members need nothing', () => {
  const members = [
    member('id:L1', '가람', 'L1'),
    member('id:L2', '나무', 'L2', { contractStart: '' }),
    member('id:L3', '다온', 'L3', { status: 'archived', personalSchedules: [{ month: '2026-03', worker: '가은', entries: [] }] }),
  ];
  const records = [row('L1', '가람', '2026-03-02'), row('L2', '나무', '2026-03-02'), row('L3', '다온', '2026-03-02'),
    row('L4', '라온', '2026-03-02', { id: '', workerPhone: '010-1' }), row('L4', '라온', '2026-03-03', { id: '', worker: '마루' })];
  const entries = setup(members, records);
  assert.deepEqual(entries.map((entry) => [entry.key, entry.existing, entry.archived, entry.keepArchived, entry.records.length, entry.scopes.length]), [
    ['id:L2', true, false, false, 1, 0], ['id:L3', true, true, true, 1, 1], ['id:L4', false, false, false, 2, 0],
  ]);
  assert.ok(entries[2].records.every((record) => /^uuid-\d+$/.test(record.id)));
  assert.deepEqual(page.call('CareMemberSetup.workersOf', entries[2]), [{ worker: '가은', workerPhone: '010-1' }, { worker: '마루', workerPhone: '' }]);
});

test('setup compose: periods checked, archived members kept out or restored, every record renamed and touched', () => {
  const members = [
    member('id:L1', '가람', 'L1', { lastInputDate: '2026-01-01' }),
    member('id:L3', '다온', 'L3', { status: 'archived', archivedAt: '2026-02-01' }),
  ];
  const records = [row('L1', '가람 ', '2026-03-02'), row('L3', '다온', '2026-03-02'), row('L4', '라온', '2026-03-02')];
  const entries = setup(members, records);
  const compose = (changed) => frozen('CareMemberSetup.compose', members, records, changed, TODAY);
  const withPeriod = entries.map((entry) => ({ ...entry, start: '2026-03-01', end: '2026-12-31' }));

  assert.equal(compose(entries).error, '라온: 계약 시작일·종료일을 확인해 주세요.');
  const outside = withPeriod.map((entry) => (entry.key === 'id:L4'
    ? { ...entry, configured: true, scopes: [{ month: '2026-02', worker: '가은', entries: [{ start: '09:00', end: '10:00', dates: ['2026-02-27'] }] }] } : entry));
  assert.equal(compose(outside).error, '라온: 설정한 계약일정이 계약기간을 벗어납니다. 계약기간 또는 일정을 수정해 주세요.');

  const kept = compose(withPeriod);
  assert.deepEqual(kept.members.map((one) => [one.id, one.name, one.status, one.lastInputDate]), [
    ['id:L1', '가람', 'active', TODAY], ['id:L3', '다온', 'archived', '2026-03-01'], ['id:L4', '라온', 'active', TODAY],
  ]);
  assert.deepEqual(kept.records.map((record) => record.personId), ['L1', 'L4']);
  assert.equal(kept.members[2].contractStart, '2026-03-01');

  const restored = compose(withPeriod.map((entry) => (entry.key === 'id:L3' ? { ...entry, keepArchived: false } : entry)));
  const daon = restored.members.find((one) => one.id === 'id:L3');
  assert.deepEqual([daon.status, daon.archivedAt, daon.contractEnd, daon.lastInputDate], ['active', undefined, '2026-12-31', TODAY]);
  assert.deepEqual(restored.records.map((record) => record.personId), ['L1', 'L3', 'L4']);
  assert.equal(frozen('CareMemberSetup.compose', members, records, [], '').type, 'TypeError');
});
