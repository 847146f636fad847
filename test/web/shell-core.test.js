'use strict';
// The shell's pure rules, loaded from web/shell-core.js into a page context.
const test = require('node:test');
const assert = require('node:assert/strict');
const { createPage, plain } = require('./helpers/page');

const page = createPage().load('dates-core.js', 'shell-core.js');
const call = (name, ...args) => {
  page.context.__args = JSON.parse(JSON.stringify(args));
  return plain(page.run(`CareShell.${name}(...__args)`));
};
const throws = (name, ...args) => {
  try {
    call(name, ...args);
  } catch (error) {
    return error.message;
  }
  return null;
};

test('period keys: the day, the Monday of the week, the month', () => {
  const cases = [
    ['daily', '2026-12-14', '2026-12-14'],
    ['weekly', '2026-12-14', '2026-12-14'],   // a Monday is its own week
    ['weekly', '2026-12-20', '2026-12-14'],   // Sunday belongs to the week that began on Monday
    ['weekly', '2027-01-01', '2026-12-28'],   // across a year
    ['weekly', '2028-03-01', '2028-02-28'],   // across a leap day
    ['monthly', '2026-12-31', '2026-12'],
  ];
  for (const [frequency, date, key] of cases) assert.equal(call('periodKey', frequency, date), key, `${frequency} ${date}`);
  assert.match(throws('periodKey', 'weekly', '2026-02-30'), /날짜/);
  assert.equal(throws('periodKey', 'yearly', '2026-02-03'), '반복 주기를 선택해 주세요.');
});

test('object particle follows the final consonant of the last syllable', () => {
  const cases = [
    ['서류 점검', '을'],     // 검: final consonant
    ['일정표 작성하기', '를'], // 기: none
    ['보고서', '를'],
    ['가', '를'],            // the first syllable block
    ['힣', '을'],            // the last syllable block has a final consonant
    ['계획서 ', '를'],       // trailing space does not count
    ['PDF', '을'],           // not Hangul
    ['', '을'],
  ];
  for (const [word, particle] of cases) assert.equal(call('objectParticle', word), particle, word);
});

test('open task notices: text, period line, and completion per period', () => {
  const officeTasks = {
    tasks: [
      { id: 't1', title: '서류 점검', frequency: 'daily', memberId: '', destination: '' },
      { id: 't2', title: '계획서', frequency: 'weekly', memberId: 'id:L1', destination: 'plan' },
      { id: 't3', title: '청구', frequency: 'monthly', memberId: 'id:gone', destination: '' },
    ],
    completions: { 't1|2026-12-15': '2026-12-15T01:00:00.000Z', 't2|2026-12-14': 'x', 't3|2026-11': 'x' },
  };
  const members = [{ id: 'id:L1', name: '김영희' }];
  const on = (today) => call('openTaskNotices', officeTasks, members, today).map((n) => [n.key, n.text, n.detail]);
  assert.deepEqual(on('2026-12-14'), [
    ['t1|2026-12-14', '서류 점검을 해야 합니다.', '매일 · 2026-12-14'],
    ['t3|2026-12', '청구를 해야 합니다.', '매월 · 2026-12'],
  ]);
  // Done today; the weekly task stays done all week; the monthly one was done only last month.
  assert.deepEqual(on('2026-12-15').map(([key]) => key), ['t3|2026-12']);
  assert.deepEqual(on('2026-12-21').map(([key]) => key), ['t1|2026-12-21', 't2|2026-12-21', 't3|2026-12']);
  assert.equal(on('2026-12-21')[1][1], '김영희 · 계획서를 해야 합니다.');
});

test('self-diagnosis is due on days 1 to 7 until confirmed for that month', () => {
  const done = { completions: { 'system:self-diagnosis|2026-12': '2026-12-02T00:00:00.000Z' } };
  const cases = [
    [{}, '2026-12-01', true],
    [{}, '2026-12-07', true],
    [{}, '2026-12-08', false],
    [done, '2026-12-03', false],
    [done, '2027-01-01', true],
  ];
  for (const [tasks, today, due] of cases) assert.equal(call('selfDiagnosisDue', tasks, today), due, today);
  assert.equal(call('selfDiagnosisKey', '2027-01-05'), 'system:self-diagnosis|2027-01');
});

test('notice order: self-diagnosis, data notices, office tasks, record notices', () => {
  const ordered = call('orderNotices', { records: ['r'], tasks: ['t1', 't2'], system: ['s'], selfDiagnosis: ['d'] });
  assert.deepEqual(ordered, ['d', 's', 't1', 't2', 'r']);
});

test('task changes copy the record and keep keys of other modules', () => {
  const start = { tasks: [], completions: {}, mcpCaseBindings: { c: 1 } };
  const added = call('addTask', start, { title: '  서류 점검 ', frequency: 'weekly', memberId: '', destination: 'rfid' }, 'u1');
  assert.deepEqual(added.tasks, [{ id: 'u1', title: '서류 점검', frequency: 'weekly', memberId: '', destination: 'rfid' }]);
  assert.deepEqual(added.mcpCaseBindings, { c: 1 });
  const done = call('withCompletion', added, 'u1|2026-12-14', 'stamp');
  assert.deepEqual(done.completions, { 'u1|2026-12-14': 'stamp' });
  assert.deepEqual(call('withCompletion', done, 'u1|2026-12-14', null).completions, {});
  const moved = call('updateTask', done, 'u1', { memberId: 'id:L1', destination: 'needs' });
  assert.deepEqual([moved.tasks[0].memberId, moved.tasks[0].destination], ['id:L1', 'needs']);
  const removed = call('removeTask', { ...moved, completions: { ...moved.completions, 'u2|2026-12': 'keep' } }, 'u1');
  assert.deepEqual(removed, { tasks: [], completions: { 'u2|2026-12': 'keep' }, mcpCaseBindings: { c: 1 } });
  // Older documents may lack both lists.
  assert.equal(call('addTask', {}, { title: 'a', frequency: 'daily' }, 'u3').tasks.length, 1);
});

test('task input that cannot be a task is refused with its message', () => {
  const cases = [
    [{ title: '   ', frequency: 'daily' }, '해야 할 일을 입력해 주세요.'],
    [{ title: '가'.repeat(121), frequency: 'daily' }, '해야 할 일은 120자 이내로 입력해 주세요.'],
    [{ title: 'a', frequency: 'hourly' }, '반복 주기를 선택해 주세요.'],
    [{ title: 'a', frequency: 'daily', destination: 'elsewhere' }, '공지 클릭 시 이동할 화면을 다시 선택해 주세요.'],
  ];
  for (const [input, message] of cases) assert.equal(throws('addTask', {}, input, 'u'), message);
  assert.equal(call('addTask', {}, { title: '가'.repeat(120), frequency: 'daily' }, 'u').tasks[0].title.length, 120);
  assert.equal(throws('updateTask', { tasks: [] }, 'nope', {}), '할 일을 찾지 못했습니다. 공지를 새로 열어 주세요.');
});

test('location line of each screen and its sub-view', () => {
  const cases = [
    ['assistHome', {}, ''],
    ['rfidModule', { visible: ['attendanceView'] }, 'RFID › 출퇴근 확인'],
    ['rfidModule', {}, 'RFID'],
    ['masterModule', {}, '수급자 관리 › 수급자 정보'],
    ['careFormModule', { careTab: 'needs' }, '수급자 관리 › 수급자 케어 › 욕구사정'],
    ['careFormModule', { careTab: 'plan' }, '수급자 관리 › 수급자 케어 › 상담일지'],
    ['provisionPlanModule', {}, '수급자 관리 › 급여제공 › 급여제공계획서'],
    ['conditionModule', {}, ''],
    ['staffModule', { visible: ['staffJournal'] }, '기타 › 직원관리 › 직원변경 상담일지'],
    ['relatedDocumentsModule', { visible: ['termsChangeEditor'] }, '기타 › 관련서류 › 표준약관변경사유서'],
    ['unknown', {}, ''],
  ];
  for (const [screen, view, text] of cases) assert.equal(call('locationText', screen, view), text, screen);
});

test('back step targets', () => {
  const cases = [
    ['assistHome', {}, { kind: 'stay' }],
    ['rfidModule', {}, { kind: 'show', screen: 'assistHome' }],
    ['recipientHome', {}, { kind: 'show', screen: 'assistHome' }],
    ['masterModule', {}, { kind: 'show', screen: 'recipientHome' }],
    ['recipientCareHome', {}, { kind: 'show', screen: 'recipientHome' }],
    ['provisionHome', {}, { kind: 'show', screen: 'recipientHome' }],
    ['careFormModule', {}, { kind: 'careForm' }],
    ['provisionPlanModule', {}, { kind: 'planTab' }],
    ['conditionModule', {}, { kind: 'conditionBack' }],
    ['miscModule', {}, { kind: 'show', screen: 'assistHome' }],
    ['staffModule', { visible: ['staffDirectory'] }, { kind: 'staffMenu' }],
    ['staffModule', {}, { kind: 'show', screen: 'miscModule' }],
    ['relatedDocumentsModule', { visible: ['termsChangeEditor'] }, { kind: 'closeTerms' }],
    ['relatedDocumentsModule', {}, { kind: 'show', screen: 'miscModule' }],
  ];
  for (const [screen, view, step] of cases) assert.deepEqual(call('backStep', screen, view), step, screen);
  // Every screen that shows a location can be stepped back from, except home.
  const screens = plain(page.run('Object.keys(CareShell.SCREENS)'));
  for (const screen of screens.filter((id) => id !== 'assistHome')) assert.notEqual(call('backStep', screen, {}).kind, 'stay', screen);
});

test('Backspace and Space belong to every control, not only to text fields', () => {
  const owned = [
    { tagName: 'INPUT' }, { tagName: 'textarea' }, { tagName: 'SELECT' }, { tagName: 'DIV', editable: true },
    { tagName: 'BUTTON' }, { tagName: 'A', href: true }, { tagName: 'SUMMARY' },
    ...['textbox', 'button', 'link', 'checkbox', 'radio', 'tab', 'menuitem', 'menuitemcheckbox', 'switch']
      .map((role) => ({ tagName: 'DIV', role })),
    { tagName: 'SPAN', role: 'presentation Button' },
    { tagName: 'A', role: 'button' },
  ];
  const free = [{ tagName: 'BODY' }, { tagName: 'DIV' }, { tagName: 'A' }, { tagName: 'SECTION', role: 'region' },
    { tagName: 'DIALOG', role: 'dialog' }, { tagName: 'P', role: 'status' }, null];
  for (const target of owned) assert.equal(call('ownsKey', target), true, JSON.stringify(target));
  for (const target of free) assert.equal(call('ownsKey', target), false, JSON.stringify(target));
});
