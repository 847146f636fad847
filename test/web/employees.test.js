'use strict';
// The employee directory core: which profile a worker is, the linking of every worker that
// rows and schedules name, and a worker's visits of a month.
// March 2026 starts on a Sunday: Mondays 2, 9, 16, 23, 30; Wednesdays 4, 11, ...
const test = require('node:test');
const assert = require('node:assert/strict');
const { corePage, plain } = require('./helpers/page');

const page = corePage();
const DATE = '2026-03-05';

// Runs a directory function in the page on deep-frozen inputs: a change in place throws
// there (the cores run in strict mode), and the inputs are compared afterwards as well.
function frozenCall(name, ...args) {
  page.context.__args = JSON.parse(JSON.stringify(args));
  return plain(page.run(`(() => {
    const freeze = (value) => { if (value && typeof value === 'object') { Object.values(value).forEach(freeze); Object.freeze(value); } return value; };
    const before = JSON.stringify(__args);
    const result = CareEmployees.${name}(...freeze(__args));
    if (JSON.stringify(__args) !== before) throw new Error('inputs changed');
    return result;
  })()`));
}
const sync = (employees, members, rows, date = DATE) => frozenCall('sync', employees, members, rows, date);
const findProfile = (employees, provider) => frozenCall('findProfile', employees, provider);

const profile = (id, name, extra = {}) => ({ id, name, phone: '', note: '', sourceKeys: [], createdAt: '2026-01-01', lastSeenDate: '2026-01-01', ...extra });
let rowCount = 0;
const row = (worker, workerPhone = '', extra = {}) => ({
  id: `row-${(rowCount += 1)}`, date: '2026-03-02', person: '김영희', personId: 'L1', worker, workerPhone,
  start: '09:00', end: '10:00', usage: '사용', source: 'excel', ...extra,
});
const created = (id, name, phone, sourceKeys, extra = {}) => ({ id, name, phone, note: '', sourceKeys, createdAt: DATE, lastSeenDate: DATE, ...extra });

test('findProfile: by worker number, else by phone digits, else by a name the phones do not contradict', () => {
  const gaeun = profile('e1', '가은', { phone: '010-1111-2222', workerNumber: '77' });
  const gaeun2 = profile('e2', '가은', { phone: '010-3333-4444' });
  const narae = profile('e3', '나래', { phone: '', sourceKeys: ['phone:010 5555 6666'] });
  const dasom = profile('e4', '다 솜', { phone: '' });
  const twins = [profile('t1', '라온', { phone: '010-7777-8888' }), profile('t2', '마루', { phone: '01077778888' })];
  const cases = [
    ['the number decides over the phone', [gaeun, gaeun2], { worker: '가은', workerPhone: '010-3333-4444', workerNumber: ' 77 ' }, 'e1'],
    ['a number no profile has leaves only the profiles without one', [gaeun, gaeun2], { worker: '가은', workerPhone: '010-1111-2222', workerNumber: '99' }, null],
    ['... among which the phone still finds one', [gaeun, gaeun2], { worker: '가은', workerPhone: '01033334444', workerNumber: '99' }, 'e2'],
    ['a number two profiles share decides nothing', [gaeun, { ...gaeun2, workerNumber: '77' }, narae], { worker: '나래', workerNumber: '77' }, 'e3'],
    ['phone digits whatever the format', [gaeun, gaeun2], { worker: '가은', workerPhone: '(010) 3333-4444' }, 'e2'],
    ['a phone known from a source key', [gaeun, narae], { worker: '누구', workerPhone: '010-5555-6666' }, 'e3'],
    ['a phone of two profiles falls back to the name', twins, { worker: '마루', workerPhone: '010-7777-8888' }, 't2'],
    ['the same name, another phone: another worker', [gaeun2], { worker: '가은', workerPhone: '010-9999-0000' }, null],
    ['a name without phone joins the profile of that name', [gaeun2], { worker: '가은' }, 'e2'],
    ['a phone joins a profile of that name without phone', [dasom], { worker: '다솜', workerPhone: '010-1234-5678' }, 'e4'],
    ['names compare without white space', [dasom], { worker: ' 다솜 ' }, 'e4'],
    ['two profiles of the name: neither', [gaeun, gaeun2], { worker: '가은' }, null],
    ['no name, no phone, no number: nobody', [dasom, profile('x', '')], { worker: '' }, null],
    ['an empty directory', [], { worker: '가은' }, null],
  ];
  for (const [name, employees, provider, expected] of cases) {
    const found = findProfile(employees, provider);
    assert.equal(found ? found.id : null, expected, name);
  }
});

test('sync links every worker of the rows and schedules to one profile', () => {
  const cases = [
    {
      name: 'the same name with two phones gives two profiles',
      rows: [row('가은', '010-1111-2222'), row('가은', '010-3333-4444'), row('가은', '01011112222')],
      expected: [
        created('employee:phone:010-1111-2222', '가은', '010-1111-2222', ['phone:010-1111-2222', 'phone:01011112222']),
        created('employee:phone:010-3333-4444', '가은', '010-3333-4444', ['phone:010-3333-4444']),
      ],
    },
    {
      name: 'a worker seen only by name joins the existing profile of that name',
      employees: [profile('e1', '가은', { phone: '010-1111-2222', sourceKeys: ['phone:010-1111-2222'] })],
      rows: [row(' 가은', '')],
      expected: [profile('e1', '가은', { phone: '010-1111-2222', sourceKeys: ['phone:010-1111-2222', 'name: 가은'], lastSeenDate: DATE })],
    },
    {
      name: 'a bare name that two profiles have adds nothing and changes neither',
      employees: [profile('e1', '가은', { phone: '010-1' }), profile('e2', '가은', { phone: '010-2' })],
      rows: [row('가은')],
      expected: [profile('e1', '가은', { phone: '010-1' }), profile('e2', '가은', { phone: '010-2' })],
    },
    {
      name: 'a phone saved by hand is kept whatever phone a schedule names',
      employees: [profile('e1', '가은', { phoneEdited: true }), profile('e2', '나래', { phone: '010-5555-6666', phoneEdited: true })],
      rows: [row('가은', '010-1111-2222'), row('나래', '010-9999-0000')],
      expected: [
        profile('e1', '가은', { phoneEdited: true, sourceKeys: ['phone:010-1111-2222'], lastSeenDate: DATE }),
        profile('e2', '나래', { phone: '010-5555-6666', phoneEdited: true }),
        created('employee:phone:010-9999-0000', '나래', '010-9999-0000', ['phone:010-9999-0000']),
      ],
    },
    {
      name: 'an empty phone never edited by hand takes the first phone seen',
      employees: [profile('e1', '가은')],
      rows: [row('가은', '010-1111-2222'), row('가은', '010-3333-4444')],
      expected: [
        profile('e1', '가은', { phone: '010-1111-2222', sourceKeys: ['phone:010-1111-2222'], lastSeenDate: DATE }),
        created('employee:phone:010-3333-4444', '가은', '010-3333-4444', ['phone:010-3333-4444']),
      ],
    },
    {
      name: 'the worker number wins, and brings its birth date to a profile without one',
      employees: [profile('e1', '가은', { phone: '010-1', workerNumber: '77' }), profile('e2', '가은', { phone: '010-2' })],
      members: [{
        id: 'id:L1', name: '김영희',
        monthlySchedules: { '2026-03': { month: '2026-03', scopes: [{ month: '2026-03', worker: '가은', workerPhone: '010-2', workerNumber: 77, workerBirthDate: '1970-01-02', entries: [] }] } },
      }],
      expected: [
        profile('e1', '가은', { phone: '010-1', workerNumber: '77', birthDate: '1970-01-02', sourceKeys: ['phone:010-2'], lastSeenDate: DATE }),
        profile('e2', '가은', { phone: '010-2' }),
      ],
    },
    {
      name: 'sample rows, withdrawn rows and rows that are no import name nobody',
      rows: [
        row('가은', '010-1', { id: '2026-03-05b', person: '김○○' }),
        row('나래', '010-2', { usage: '미사용' }),
        row('다솜', '010-3', { source: 'personal-plan' }),
        row('  ', '010-4'),
      ],
      expected: [],
    },
    {
      name: 'an id that is taken gets the directory length appended',
      employees: [
        profile('employee:name:다솜', '다솜이'),
        profile('employee:phone:010-7', '마루', { phone: '010-8', phoneEdited: true, sourceKeys: ['phone:010-8'] }),
      ],
      rows: [row('다솜'), row('라온', '010-7'), row('라온', '010-7')],
      expected: [
        profile('employee:name:다솜', '다솜이'),
        profile('employee:phone:010-7', '마루', { phone: '010-8', phoneEdited: true, sourceKeys: ['phone:010-8'] }),
        created('employee:name:다솜:2', '다솜', '', ['name:다솜']),
        created('employee:phone:010-7:3', '라온', '010-7', ['phone:010-7']),
      ],
    },
    {
      // Once a profile of another number shares the phone, the phone alone names no one.
      name: 'each worker is looked up in the directory as it stands at its turn',
      members: [
        { worker: '가은', workerPhone: '010-1' },
        { worker: '가은', workerPhone: '010-1', workerNumber: '77' },
        { worker: '가은', workerPhone: '010-1', workerNumber: '88' },
        { worker: '가은', workerPhone: '010-1' },
      ].map((who, index) => ({ id: `m${index}`, name: `수급자${index}`, personalSchedules: [{ month: '2026-03', ...who, entries: [] }] })),
      expected: [
        created('employee:phone:010-1', '가은', '010-1', ['phone:010-1'], { workerNumber: '77' }),
        created('employee:phone:010-1:1', '가은', '010-1', ['phone:010-1'], { workerNumber: '88' }),
        created('employee:phone:010-1:2', '가은', '010-1', ['phone:010-1']),
      ],
    },
    {
      name: 'profiles are never removed, and found ones keep their creation date',
      employees: [profile('e1', '옛 직원', { phone: '010-0' }), profile('e2', '가은', { lastSeenDate: '2026-02-01' })],
      rows: [row('가은')],
      expected: [profile('e1', '옛 직원', { phone: '010-0' }), profile('e2', '가은', { sourceKeys: ['name:가은'], lastSeenDate: DATE })],
    },
    {
      name: 'the schedule layers in order, and the assigned worker of a member without schedules',
      members: [
        {
          id: 'a', name: '가',
          weeklyContract: { effectiveFrom: '2026-03-01', rules: [{ id: 'w', worker: '나래', workerPhone: '010-2', start: '09:00', end: '10:00', weekdays: [1] }] },
          personalSchedules: [{ month: '2026-03', workerKey: 'name:다솜', worker: '다솜', workerPhone: '', entries: [] }],
          longtermSchedules: { '2026-02': { scopes: [{ month: '2026-02', worker: '바다', workerPhone: '', entries: [] }] } },
          scheduleChanges: [{ id: 'c', worker: '라온', workerPhone: '', effectiveFrom: '2026-03-10', rules: [{ id: 'r', worker: '', weekdays: [1] }, { id: 's', worker: '마루', workerPhone: '010-5', weekdays: [2] }] }],
          singleScheduleChanges: [{ id: 'o', date: '2026-03-11', worker: '', entries: [{ id: 'x', worker: '사랑', workerPhone: '' }] }],
          assignedWorker: '아름',
        },
        { id: 'b', name: '나', assignedWorker: '자운' },
        { id: 'c', name: '다', assignedWorker: '차돌, 카라' },
        { id: 'd', name: '라', assignedWorker: '타미', scheduleChanges: [{ id: 'c2', worker: '', effectiveFrom: '2026-03-10', rules: [] }] },
      ],
      rows: [row('가은', '010-1')],
      expected: [
        created('employee:phone:010-1', '가은', '010-1', ['phone:010-1']),
        created('employee:phone:010-2', '나래', '010-2', ['phone:010-2']),
        created('employee:name:다솜', '다솜', '', ['name:다솜']),
        created('employee:name:바다', '바다', '', ['name:바다']),
        created('employee:name:라온', '라온', '', ['name:라온']),
        created('employee:phone:010-5', '마루', '010-5', ['phone:010-5']),
        created('employee:name:사랑', '사랑', '', ['name:사랑']),
        created('employee:name:자운', '자운', '', ['name:자운']),
      ],
    },
  ];
  for (const c of cases) {
    assert.deepEqual(sync(c.employees || [], c.members || [], c.rows || []), c.expected, c.name);
  }
});

test('sync answers new objects for changed profiles and the same ones for the rest; a second run changes nothing', () => {
  page.context.__employees = [profile('e1', '가은', { sourceKeys: ['name:가은'], lastSeenDate: DATE }), profile('e2', '나래')];
  page.context.__rows = [row('가은'), row('나래', '010-2'), row('다솜')];
  const same = plain(page.run(`(() => {
    const first = CareEmployees.sync(__employees, [], __rows, '${DATE}');
    const second = CareEmployees.sync(first, [], __rows, '${DATE}');
    return {
      list: first !== __employees, unchanged: first[0] === __employees[0], changed: first[1] !== __employees[1],
      again: second.length === first.length && second.every((item, index) => item === first[index]),
    };
  })()`));
  assert.deepEqual(same, { list: true, unchanged: true, changed: true, again: true });
});

// ---- a worker's month --------------------------------------------------------------------

const P = '010-1111-2222';
const employees = [profile('e1', '가은', { phone: P }), profile('e2', '나래')];
const entry = (id, start, end, dates, visit = 0) => ({ id, start, end, visit, dates });
const scope = (worker, workerPhone, entries, month = '2026-03') => ({ month, workerKey: workerPhone ? `phone:${workerPhone}` : `name:${worker}`, worker, workerPhone, benefit: '방문요양', entries });
const members = [
  {
    // Two base entries of the same visit: listed once. The base schedule repeats its
    // weekdays until the contract ends.
    id: 'id:L1', name: '김영희', personId: 'L1', status: 'active', contractEnd: '2026-03-08',
    personalSchedules: [
      scope('가은', P, [entry('a1', '09:00', '10:00', ['2026-03-02', '2026-03-09']), entry('a2', '09:00', '10:00', ['2026-03-02'])]),
      scope('나래', '', [entry('n1', '13:00', '14:00', ['2026-03-02'])]),
    ],
  },
  {
    // The monthly plan outranks the base schedule of its month.
    id: 'id:L2', name: '박순자', personId: 'L2', status: 'active',
    personalSchedules: [scope('가은', P, [entry('b1', '15:00', '16:00', ['2026-03-03'])])],
    monthlySchedules: { '2026-03': { month: '2026-03', scopes: [scope('가은', '01011112222', [entry('m1', '08:00', '09:00', ['2026-03-09', '2026-03-10'], 1)])] } },
  },
  {
    // No schedule: the attendance rows with both contract times.
    id: 'id:L3', name: '이철수', personId: 'L3', status: 'active',
  },
  {
    id: 'id:L4', name: '정보관', personId: 'L4', status: 'archived',
    personalSchedules: [scope('가은', P, [entry('d1', '09:00', '10:00', ['2026-03-02'])])],
  },
  {
    // Same day and time as 김영희: sorted by name in Korean collation.
    id: 'id:L5', name: '가나다', personId: 'L5', status: 'active',
    weeklyContract: { effectiveFrom: '2026-03-01', rules: [{ id: 'w', worker: '가은', workerPhone: P, start: '09:00', end: '10:00', visit: 0, weekdays: [1] }] },
    contractStart: '2026-03-01', contractEnd: '2026-03-03',
  },
];
const attendance = [
  row('가은', P, { person: '이철수', personId: 'L3', date: '2026-03-04', start: '11:00', end: '12:00' }),
  row('가은', P, { person: '이철수', personId: 'L3', date: '2026-03-04', start: '11:00', end: '12:00', id: 'again' }),
  row('가은', P, { person: '이철수', personId: 'L3', date: '2026-03-05', start: '11:00', end: '12:00', usage: '미사용' }),
  row('가은', P, { person: '이철수', personId: 'L3', date: '2026-03-06', start: '', end: '' }),
  row('가은', P, { person: '이철수', personId: 'L3', date: '2026-04-01', start: '11:00', end: '12:00' }),
  row('나래', '', { person: '이철수', personId: 'L3', date: '2026-03-04', start: '13:00', end: '14:00' }),
  // A recipient with a schedule: its rows are not its visits.
  row('가은', P, { person: '김영희', personId: 'L1', date: '2026-03-20', start: '17:00', end: '18:00' }),
];

test('serviceRows: the month\'s visits of one worker from plans, timetables or rows, archived recipients left out', () => {
  const service = (who, month = '2026-03') => frozenCall('serviceRows', who, members, attendance, month, employees);
  const visit = (memberId, person, personId, date, start, end, visit, worker, source) => ({ memberId, person, personId, date, start, end, visit, worker, source });
  const PLAN = '월간 일정계획';
  const OWN = '수급자 정보 개인시간표';
  const ROWS = '엑셀 계약 · 개인시간표 미설정';
  const cases = [
    ['가은, March', employees[0], '2026-03', [
      visit('id:L5', '가나다', 'L5', '2026-03-02', '09:00', '10:00', 0, '가은', OWN),
      visit('id:L1', '김영희', 'L1', '2026-03-02', '09:00', '10:00', 0, '가은', OWN),
      visit('id:L3', '이철수', 'L3', '2026-03-04', '11:00', '12:00', null, '가은', ROWS),
      visit('id:L2', '박순자', 'L2', '2026-03-09', '08:00', '09:00', 1, '가은', PLAN),
      visit('id:L2', '박순자', 'L2', '2026-03-10', '08:00', '09:00', 1, '가은', PLAN),
    ]],
    ['나래, March', employees[1], '2026-03', [
      visit('id:L1', '김영희', 'L1', '2026-03-02', '13:00', '14:00', 0, '나래', OWN),
      visit('id:L3', '이철수', 'L3', '2026-03-04', '13:00', '14:00', null, '나래', ROWS),
    ]],
    // Without a plan in April, 박순자's own timetable (its Tuesdays) serves again.
    ['가은, April', employees[0], '2026-04', [
      visit('id:L3', '이철수', 'L3', '2026-04-01', '11:00', '12:00', null, '가은', ROWS),
      ...['2026-04-07', '2026-04-14', '2026-04-21', '2026-04-28'].map((date) => visit('id:L2', '박순자', 'L2', date, '15:00', '16:00', 0, '가은', OWN)),
    ]],
    ['a profile no visit links to', profile('e9', '다솜'), '2026-03', []],
    ['no month', employees[0], '2026-3', []],
  ];
  for (const [name, who, month, expected] of cases) assert.deepEqual(service(who, month), expected, name);
});

test('serviceMonth gives every profile the visits serviceRows gives it, from one resolution', () => {
  const month = frozenCall('serviceMonth', members, attendance, '2026-03', employees);
  // A Map does not cross into plain data: read it as entries inside the page.
  page.context.__args = JSON.parse(JSON.stringify([members, attendance, employees]));
  const entries = plain(page.run('[...CareEmployees.serviceMonth(__args[0], __args[1], "2026-03", __args[2]).entries()]'));
  assert.equal(typeof month, 'object');
  assert.ok(entries.length >= 2);
  for (const who of employees) {
    const found = entries.find(([id]) => id === who.id);
    assert.deepEqual(found ? found[1] : [], frozenCall('serviceRows', who, members, attendance, '2026-03', employees), who.name);
  }
});

test('matches: name, phone or worker number hold the text, or the phone digits hold its digits', () => {
  const who = profile('e1', '김가은', { phone: '010-1234-5678', workerNumber: 'R-2024-17' });
  const cases = [
    ['', true], ['  ', true], ['가은', true], ['김 가은', false], ['1234-56', true], ['01012345678', true],
    ['1234 5678', true], ['R-2024', true], ['2024-17', true], ['나래', false], ['9999', false], ['R-2025', false],
  ];
  for (const [search, expected] of cases) assert.equal(page.call('CareEmployees.matches', who, search), expected, search);
});

test('editProfile: the checks in order, a new profile with its id and keys, a hand-edited phone', () => {
  const AT = '2026-03-05T01:02:03.000Z';
  const context = { today: DATE, at: AT, newId: 'uuid-1' };
  const directory = [profile('e1', '가은', { phone: '010-1111-2222', sourceKeys: ['name:가은'] }), profile('e2', '나래', { phone: '' })];
  const edit = (id, values) => frozenCall('editProfile', directory, id, values, context);
  const refused = (id, values) => {
    try {
      edit(id, values);
    } catch (error) {
      return error.message;
    }
    return null;
  };
  const cases = [
    // every check fails here: the period is told first
    ['', { name: '', phone: 'x', workStart: '2026-03-02', workEnd: '2026-03-01' }, '근무 종료일이 시작일보다 빠릅니다.'],
    ['', { name: '  ', phone: 'x' }, '직원 성명을 입력해 주세요.'],
    ['', { name: '다솜', phone: '010x1234' }, '전화번호를 확인해 주세요.'],
    ['', { name: '다솜', phone: '1234' }, '전화번호를 확인해 주세요.'],
    ['', { name: '다솜', phone: '1'.repeat(31) }, null],   // the field holds 30: the rest never arrives
    ['', { name: '가 은', phone: '(010) 1111 2222' }, '같은 이름과 전화번호의 직원이 등록되어 있습니다.'],
    ['', { name: '나래', phone: '' }, '같은 이름과 전화번호의 직원이 등록되어 있습니다.'],
    ['', { name: '가은', phone: '010-9999-0000' }, null],
    ['e1', { name: '가은', phone: '+82 (10) 1111-2222' }, null],
  ];
  for (const [id, values, expected] of cases) assert.equal(refused(id, values), expected, JSON.stringify(values));

  const added = edit('', { name: ' 다솜 ', phone: ' 010-3333-4444 ', workerNumber: '55', birthDate: '1970-05-06', note: '야간 불가' });
  assert.equal(added.employees.length, 3);
  assert.deepEqual(added.profile, {
    id: 'employee:uuid-1', name: '다솜', phone: '010-3333-4444', note: '야간 불가', createdAt: DATE,
    sourceKeys: ['name:다솜', 'phone:010-3333-4444'], workerNumber: '55', birthDate: '1970-05-06',
    gender: '', qualification: '', workStart: '', workEnd: '', phoneEdited: true, updatedAt: AT,
  });

  // An existing profile keeps its name and id; both its old and new phone stay its keys.
  const changed = edit('e1', { name: '다른 이름', phone: '010-5555-6666', gender: '여' });
  assert.deepEqual(changed.employees.map((one) => one.id), ['e1', 'e2']);
  assert.equal(changed.profile.name, '가은');
  assert.equal(changed.profile.phone, '010-5555-6666');
  assert.deepEqual(changed.profile.sourceKeys, ['name:가은', 'phone:010-1111-2222', 'phone:010-5555-6666']);
  assert.equal(changed.profile.phoneEdited, true);
  // ... and linking never gives it a schedule's phone again.
  const relinked = sync(changed.employees, [], [row('가은', '010-5555-6666')]);
  assert.equal(relinked.find((one) => one.id === 'e1').phone, '010-5555-6666');
  const cleared = edit('e1', { name: '가은', phone: '' });
  assert.equal(sync(cleared.employees, [], [row('가은', '010-7777-8888')]).find((one) => one.id === 'e1').phone, '');
});
