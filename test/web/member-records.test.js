'use strict';
// Member records: keys, dates, creation from attendance rows, contract periods, the
// one-month check and the retention actions, registration and identity matching.
const test = require('node:test');
const assert = require('node:assert/strict');
const { corePage } = require('./helpers/page');

const page = corePage();
const M = (name, ...args) => page.call(`CareMembers.${name}`, ...args);

test('date helpers', () => {
  const cases = [
    ['dateValid', ['2026-02-28'], true],
    ['dateValid', ['2026-02-29'], false],
    ['dateValid', ['2024-02-29'], true],
    ['dateValid', ['2026-02-30'], false],
    ['dateValid', ['2026-2-3'], false],
    ['dateValid', [20260203], false],
    ['dateValid', ['2026-12-31'], true],
    ['dateValid', ['2026-13-01'], false],
    ['dateValid', ['2026-00-10'], false],
    ['dateValid', ['2026-01-00'], false],
    ['dateValid', ['2026-0a-10'], false],
    ['dateValid', ['+026-01-10'], false],
    ['dateValid', ['2026-01-10 '], false],
    ['dateValid', ['2026/01/10'], false],
    ['dateValid', ['1900-02-29'], false],
    ['dateValid', ['2000-02-29'], true],
    ['addMonth', ['2024-01-31'], '2024-02-29'],
    ['addMonth', ['2026-01-31'], '2026-02-28'],
    ['addMonth', ['2026-03-31'], '2026-04-30'],
    ['addMonth', ['2026-12-15'], '2027-01-15'],
    ['addDays', ['2026-03-01', -1], '2026-02-28'],
    ['addDays', ['2024-12-31', 1], '2025-01-01'],
    ['seconds', ['09:30'], 34200],
    ['seconds', ['23:59:59'], 86399],
    ['seconds', [''], null],
    ['seconds', [null], null],
    ['seconds', [' 9:05 '], 32700],              // one hour digit, white space around
    ['seconds', ['\u300007:00:30\t'], 25230],     // any white space of a pattern's \s
    ['seconds', ['24:00'], 86400],               // read, not judged: the schedule's own text
    ['seconds', ['9:5'], null],
    ['seconds', ['123:45'], null],
    ['seconds', ['09:30:0'], null],
    ['seconds', ['09:30 :00'], null],
    ['seconds', ['09-30'], null],
    ['seconds', ['０9:30'], null],                // digits of ASCII only
  ];
  for (const [name, args, expected] of cases) assert.deepEqual(M(name, ...args), expected, `${name}(${args})`);
});

test('member key: number, the one member of that name, else the name', () => {
  const members = [
    { id: 'id:L100', name: '김영희', personId: 'L100' },
    { id: 'name:박철수', name: '박철수', personId: '' },
    { id: 'id:L200', name: '이순자', personId: 'L200' },
    { id: 'id:L201', name: '이순자', personId: 'L201' },
  ];
  const cases = [
    [{ person: '아무개', personId: '  L300 ' }, [], 'id:L300'],
    [{ person: '김영희', personId: '' }, members, 'id:L100'],       // the one member of that name
    [{ person: '김영희 ', personId: '' }, members, 'name:김영희'],   // exact name only
    [{ person: '이순자', personId: '' }, members, 'name:이순자'],    // two of that name: neither
    [{ person: '박철수' }, members, 'name:박철수'],
    [{ person: ' 새사람 ' }, members, 'name:새사람'],
    [{ person: '김영희', personId: 'L999' }, members, 'id:L999'],   // the number wins over the name
    [{ person: '김영희', personId: ' l100' }, members, 'id:L100'],  // same number in another case
    [{ person: '김영희', personId: 'L 100' }, members, 'id:L100'],
  ];
  for (const [record, list, expected] of cases) assert.equal(M('keyFor', record, list), expected, JSON.stringify(record));
});

test('worker key and provider identity', () => {
  assert.equal(M('workerKey', { worker: '홍길동', workerPhone: '010-1234-5678' }), 'phone:010-1234-5678');
  assert.equal(M('workerKey', { worker: '홍길동', workerPhone: '' }), 'name:홍길동');
  const cases = [
    [{ worker: '홍길동', workerPhone: '010-1234-5678' }, { worker: '다른이름', workerPhone: '01012345678' }, true],
    [{ worker: '홍길동', workerPhone: '010-1234-5678' }, { worker: '홍길동', workerPhone: '010-9999-0000' }, false],
    [{ worker: '홍 길동', workerPhone: '010-1' }, { worker: '홍길동' }, true],
    [{ worker: '홍길동' }, { worker: '홍길순' }, false],
    // Digits alone decide between telephones, white space of any kind alone between names.
    [{ worker: 'a', workerPhone: '(010) 1234 5678' }, { worker: 'b', workerPhone: '010.1234.5678' }, true],
    [{ worker: 'a', workerPhone: '010-1234-567' }, { worker: 'b', workerPhone: '010-1234-5678' }, false],
    [{ worker: 'a', workerPhone: '010-1234-5678' }, { worker: 'b', workerPhone: '9010-1234-5678' }, false],
    [{ worker: '홍\u3000길동\t' }, { worker: '\u00a0홍길\n동' }, true],
    [{ worker: '홍길' }, { worker: '홍길동' }, false],
    [{ worker: '홍길동' }, { worker: '홍길' }, false],
    [{ worker: ' ' }, { worker: '' }, true],
    [{ worker: '홍-길동' }, { worker: '홍길동' }, false],
  ];
  for (const [a, b, expected] of cases) assert.equal(M('sameProvider', a, b), expected, `${a.worker}/${b.worker}`);
});

test('members from attendance rows: one per recipient, samples and unused rows skipped', () => {
  const existing = [
    { id: 'id:L1', name: '김영희', personId: 'L1', status: 'archived', archivedAt: '2026-01-02' },
    { id: 'name:박철수', name: '박철수', personId: '', status: 'active', note: '메모', extra: { kept: true } },
  ];
  const rows = [
    { id: 'r1', person: '김영희', personId: 'L1' },             // archived member: no second member
    { id: 'r2', person: '박철수', personId: '' },               // found by name
    { id: 'r3', person: '최민수', personId: ' L3 ' },
    { id: 'r4', person: '최민수', personId: 'l3' },             // the same number in another case
    { id: 'r5', person: '정미영', personId: '' },
    { id: 'r6', person: '정미영', personId: '' },
    { id: '2026-03-05b', person: '홍○○', personId: 'L9' },      // built-in sample
    { id: 'r7', person: '사용안함', personId: 'L8', usage: '미사용' },
    { id: '2026-03-05b', person: '진짜사람', personId: 'L7' },  // not a sample: no ○
  ];
  const result = M('syncMembers', existing, rows, '2026-03-10');
  assert.deepEqual(result.map((member) => member.id), ['id:L1', 'name:박철수', 'id:L3', 'name:정미영', 'id:L7']);
  assert.equal(result[0].status, 'archived');
  assert.deepEqual(result[1].extra, { kept: true });
  assert.equal(result[1].note, '메모');
  assert.deepEqual(result[2], {
    id: 'id:L3', name: '최민수', personId: 'L3', status: 'active', contractStart: '', contractEnd: '',
    guardianName: '', guardianPhone: '', address: '', note: '', createdAt: '2026-03-10', lastInputDate: '2026-03-10',
  });
  // A second run over the same rows creates nothing.
  assert.deepEqual(M('syncMembers', result, rows, '2026-03-11').map((member) => member.id), result.map((member) => member.id));
});

test('syncMembers leaves its input untouched', () => {
  page.context.before = [{ id: 'id:L1', name: 'A', personId: 'L1', scheduleChanges: [{ id: 'c1', workerKey: 'name:가', effectiveFrom: '2026-03-01', rules: [] }] }];
  const snapshot = JSON.stringify(page.context.before);
  page.run("CareMembers.syncMembers(before, [{ person: 'B', personId: 'L2' }], '2026-03-10')");
  assert.equal(JSON.stringify(page.context.before), snapshot);
});

test('active rows: hidden only when their member is archived', () => {
  const members = [{ id: 'id:L1', name: 'A', personId: 'L1', status: 'archived' }, { id: 'id:L2', name: 'B', personId: 'L2', status: 'active' }];
  assert.equal(M('activeRecord', { person: 'A', personId: 'L1' }, members), false);
  assert.equal(M('activeRecord', { person: 'B', personId: 'L2' }, members), true);
  assert.equal(M('activeRecord', { person: 'C', personId: 'L3' }, members), true);
});

test('contract periods: current, earlier and provision plan periods', () => {
  const member = {
    contractStart: '2026-01-01',
    contractEnd: '2026-12-31',
    contractPeriodHistory: [
      { start: '2025-01-01', end: '2025-06-30' },
      { start: '2024-12-31', end: '2024-01-01' },  // reversed: counts for nothing
      { start: '2023-01-01', end: '' },            // open: counts for nothing
    ],
    careProvisionPlans: [{ contractStart: '2025-09-01', contractEnd: '2025-09-30' }],
  };
  const cases = [
    ['2026-05-05', true], ['2027-01-01', false], ['2025-03-01', true], ['2025-08-01', false],
    ['2025-09-15', true], ['2024-06-01', false], ['2023-06-01', false],
  ];
  for (const [date, expected] of cases) assert.equal(M('contractAllows', member, date), expected, date);
  assert.equal(M('contractAllows', {}, '1999-01-01'), true);
  assert.equal(M('contractAllows', { contractEnd: '2026-03-15' }, '2026-03-16'), false);
});

test('one-month check, postponing and every retention action', () => {
  const members = [
    { id: 'a', name: 'A', status: 'active', lastInputDate: '2026-01-31' },
    { id: 'b', name: 'B', status: 'active', lastInputDate: '2026-01-31', remindAfter: '2026-03-01' },
    { id: 'c', name: 'C', status: 'archived', lastInputDate: '2025-01-01', archivedAt: '2025-06-01' },
    { id: 'd', name: 'D', status: 'active', lastInputDate: 'unknown' },
    { id: 'e', name: 'E', status: 'active', lastInputDate: '2026-02-01' },
  ];
  const due = (list, date) => M('dueMembers', list, date).map((member) => member.id);
  assert.deepEqual(due(members, '2026-02-27'), []);
  assert.deepEqual(due(members, '2026-02-28'), ['a']);
  assert.deepEqual(due(members, '2026-03-01'), ['a', 'b', 'e']);

  const rows = [{ id: 'r1', person: 'A' }, { id: 'r2', person: 'E' }, { id: 'r3', person: '남' }];
  const history = [{ id: 'h1', person: 'A' }, { id: 'h2', person: 'C' }];
  const actions = { a: 'delete', b: 'later', c: 'restore', e: 'archive', d: 'unknown action' };
  const result = M('applyActions', members, rows, history, actions, '2026-02-28');
  assert.deepEqual(result.members.map((member) => member.id), ['b', 'c', 'd', 'e']);
  assert.deepEqual(result.rows.map((row) => row.id), ['r2', 'r3']);
  assert.deepEqual(result.history.map((row) => row.id), ['h2']);
  const [b, c, d, e] = result.members;
  assert.equal(b.remindAfter, '2026-03-01');
  assert.deepEqual(c, { id: 'c', name: 'C', status: 'active', lastInputDate: '2026-02-28' });
  assert.deepEqual(d, members[3]);
  assert.equal(e.status, 'archived');
  assert.equal(e.archivedAt, '2026-02-28');
  // "later" on the day it became due: due again from the next day.
  const later = M('applyActions', members.slice(0, 1), [], [], { a: 'later' }, '2026-02-28').members;
  assert.deepEqual(due(later, '2026-02-28'), []);
  assert.deepEqual(due(later, '2026-03-01'), ['a']);
  // Any input cancels the postponement.
  assert.deepEqual(M('touch', { id: 'x', remindAfter: '2026-04-01', lastInputDate: '2026-01-01' }, '2026-03-03'), { id: 'x', lastInputDate: '2026-03-03' });
});

test('registration refuses a number already used, whatever its spaces and case', () => {
  const members = [{ id: 'id:L123', name: '김', personId: 'L123' }, { id: 'id:ab 1', name: '이', personId: '' }];
  for (const number of ['L123', ' l123', 'l 1 2 3', 'AB1']) {
    assert.throws(() => page.run(`CareMembers.register(${JSON.stringify(members)}, { name: '새', personId: ${JSON.stringify(number)} }, '2026-03-01')`),
      { message: '이미 등록된 인정번호입니다. 기존 회원을 수정해 주세요.' }, number);
  }
  assert.throws(() => page.run("CareMembers.register([], { name: ' ', personId: 'L1' }, '2026-03-01')"), { message: '수급자 이름을 입력하세요.' });
  const { members: next, member } = M('register', members, { name: ' 새사람 ', personId: ' L900 ' }, '2026-03-01');
  assert.equal(next.length, 3);
  assert.deepEqual([member.id, member.name, member.personId, member.createdAt, member.lastInputDate], ['id:L900', '새사람', 'L900', '2026-03-01', '2026-03-01']);
});

test('identity matching by number, name and birth date', () => {
  const members = [
    { id: 'id:L1', name: '김영희', personId: 'L1', birthDate: '1940-01-01' },
    { id: 'id:L2', name: '박철수', personId: 'L2' },
    { id: 'id:L3a', name: '이', personId: 'L3' },
    { id: 'id:L3b', name: '이', personId: 'l3' },
    { id: 'id:L4', name: '최', personId: 'L4', status: 'archived' },
  ];
  const cases = [
    [{ personId: '', name: '김영희' }, false, 'incomplete', '인정번호가 없습니다.'],
    [{ personId: 'L9', name: '김영희' }, false, 'missing', '해당 인정번호의 수급자를 먼저 등록하세요.'],
    [{ personId: 'L4', name: '최' }, false, 'missing', '해당 인정번호의 수급자를 먼저 등록하세요.'],
    [{ personId: 'L3', name: '이' }, false, 'ambiguous', '동일 인정번호의 수급자가 여러 명입니다.'],
    [{ personId: 'L1', name: '김영수' }, false, 'conflict', '인정번호는 같지만 성명이 다릅니다.'],
    [{ personId: 'L1', name: '김영희', birthDate: '1941-01-01' }, false, 'conflict', '인정번호는 같지만 생년월일이 다릅니다.'],
    [{ personId: 'L2', name: '박철수', birthDate: '1950-01-01' }, true, 'incomplete', '이름·인정번호·생년월일을 모두 확인해야 합니다. 수급자 정보의 생년월일을 확인하세요.'],
    [{ personId: ' l1 ', name: '김 영희 (3등급)' }, false, 'matched', 'id:L1'],
    [{ code: 'L1', person: '김영희（인지지원등급）', birthDate: '1940-01-01' }, true, 'matched', 'id:L1'],
    [{ personId: 'L2' }, false, 'matched', 'id:L2'],
  ];
  for (const [identity, strict, status, detail] of cases) {
    const result = page.call('CareRecipientIdentity.match', members, identity, strict);
    assert.equal(result.status, status, JSON.stringify(identity));
    assert.equal(status === 'matched' ? result.member.id : result.message, detail, JSON.stringify(identity));
  }
  assert.equal(page.call('CareRecipientIdentity.cleanName', '홍길동 ( 5 등급 )'), '홍길동');
  assert.equal(page.call('CareRecipientIdentity.cleanName', '홍길동(6등급)'), '홍길동(6등급)');
});
