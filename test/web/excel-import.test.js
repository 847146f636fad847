'use strict';
// The attendance import around its reading and merge: the file checks, the preview's texts
// and counts per rule, the identity check, the latest contract snapshots and their start-up
// repair, the import entry, the report, and the differences the history shows.
const test = require('node:test');
const assert = require('node:assert/strict');
const { corePage } = require('./helpers/page');

const page = corePage();
const I = (name, ...args) => page.call(`CareExcelImport.${name}`, ...args);
const MSG = page.call('(() => CareExcelImport.MESSAGES)');

const member = (id, name, more = {}) => ({ id: `id:${id}`, name, personId: id, status: 'active', contractStart: '2026-01-01', contractEnd: '2026-12-31', ...more });

test('a file is refused while busy, unless it is a .xlsx of at most 10 MB', () => {
  const MB = 1024 * 1024;
  const cases = [
    [{ name: 'a.xlsx', size: 100 }, true, MSG.busy],
    [{ name: 'a.XLSX', size: 10 * MB }, false, ''],
    [{ name: 'a.xlsx', size: 10 * MB + 1 }, false, MSG.size],
    [{ name: 'a.xls', size: 100 }, false, MSG.name],
    [{ name: 'a.xlsx.csv', size: 100 }, false, MSG.name],
    [{ name: 'a.xlsx' }, false, MSG.size],
    [null, false, MSG.name],
  ];
  for (const [file, busy, expected] of cases) assert.equal(I('fileProblem', file, busy), expected, JSON.stringify(file));
});

test('the preview: summary, dates and counts per rule, errors, samples and what follows', () => {
  const rules = [{ id: 1, label: '태그찍지 않음' }, { id: 2, label: '종료태그없음' }, { id: 7, label: '계약에 없는 태그' }];
  // A visit with two issues counts once per rule; an issue listed twice counts once.
  const counts = I('ruleCounts', [[{ id: 1 }, { id: 7 }], [{ id: 1 }, { id: 1 }], [], [{ id: 9 }]], rules);
  assert.deepEqual(counts.map((rule) => rule.count), [2, 0, 1]);
  const records = [
    { date: '2026-03-05', person: '김하나', worker: '이요양', start: '09:00', end: '10:00', actualStart: '09:02', actualEnd: '' },
    { date: '2026-03-02', person: '박두리', worker: '최요양', start: '', end: '', actualStart: '14:00', actualEnd: '15:00' },
  ];
  const parsed = {
    sourceFormat: 'daily-transmission', sourceRows: 5, records, inactiveRecords: [{}], inactive: 1, duplicates: 1,
    staffRecords: [], errors: [{ row: 7, message: '계약 시간 확인 필요' }],
  };
  assert.equal(I('summaryLine', parsed), '매일 확인 전송내용 · 전체 5행 · 가져올 기록 2건 · 미사용 제외 1건 · 동일행 중복 제외 1건 · 사회복지사 구분 0건 · 읽기 오류 1건');
  assert.equal(I('rulesLine', records, counts), '2026-03-02 ~ 2026-03-05 / 태그찍지 않음 2건 · 종료태그없음 0건 · 계약에 없는 태그 1건 (항목 간 중복 가능)');
  const many = Array.from({ length: 25 }, (_, at) => ({ row: at + 3, message: 'x' }));
  assert.deepEqual(I('errorLines', many).length, 20);
  assert.equal(I('errorLines', parsed.errors)[0], '엑셀 7행: 계약 시간 확인 필요');
  assert.deepEqual(I('sampleRows', records), [
    ['2026-03-05', '김하나', '이요양', '09:00~10:00', '09:02~미확인'],
    ['2026-03-02', '박두리', '최요양', '미확인~미확인', '14:00~15:00'],
  ]);
  assert.equal(I('sampleRows', Array.from({ length: 8 }, () => records[0])).length, 5);
  const outcomes = [
    [parsed, { status: MSG.rowErrors, apply: false }],
    [{ ...parsed, errors: [], records: [] }, { status: MSG.noRecords, apply: false }],
    [{ ...parsed, errors: [] }, { status: MSG.read, apply: true }],
  ];
  for (const [input, expected] of outcomes) assert.deepEqual(I('outcome', input), expected);
});

test('identity: a number of an active member must come with its name', () => {
  const members = [member('L1', '김하나'), member('L2', '박두리', { status: 'archived' }), member('L3', '최셋')];
  const cases = [
    ['same name with a grade', [{ personId: 'L1', person: '김하나', sourcePersonName: '김하나(3등급)', excelRow: 4 }], ''],
    ['spaces and case in the number', [{ personId: ' l1', person: '김 하나', excelRow: 4 }], ''],
    ['an archived member is not checked', [{ personId: 'L2', person: '다른이', excelRow: 4 }], ''],
    ['a new number is not checked', [{ personId: 'L9', person: '새사람', excelRow: 4 }], ''],
    ['another name', [{ personId: 'L1', person: '김하나' }, { personId: 'L3', person: '최넷', sourcePersonName: '최넷(2등급)', excelRow: 9 }],
      '엑셀 9행 · 최넷(2등급) / 등록된 이름 최셋 / 인정번호 L3: 인정번호는 같지만 성명이 다릅니다.'],
  ];
  for (const [name, records, expected] of cases) assert.equal(I('identityProblem', members, records), expected, name);
});

test('latest contracts: per row id, a later stored snapshot stays, members change only by copy', () => {
  page.run(`globalThis.__members = ${JSON.stringify([member('L1', '김하나'), member('L3', '최셋', { latestContracts: { r9: { start: '08:00', end: '09:00', date: '2026-03-01', syncedAt: '2026-03-20T00:00:00.000Z', fileName: 'later.xlsx' } } })])}`);
  const updates = [
    { id: 'r1', personId: 'L1', person: '김하나', date: '2026-03-02', start: '09:00', end: '10:00' },
    { id: 'r2', personId: 'L1', person: '김하나', date: '2026-03-03', start: '', end: '' },
    { id: 'r9', personId: 'L3', person: '최셋', date: '2026-03-01', start: '10:00', end: '11:00' },
    { id: 'r5', personId: 'L404', person: '없음', date: '2026-03-01', start: '10:00', end: '11:00' },
  ];
  page.context.__updates = updates;
  const result = JSON.parse(page.run(`JSON.stringify((() => {
    const before = JSON.stringify(__members);
    const next = CareExcelImport.updateLatestContracts(__members, __updates, '2026-03-10T01:00:00.000Z', '전송내용.xlsx');
    return { next, same: next[1] === __members[1], untouched: JSON.stringify(__members) === before };
  })())`));
  assert.deepEqual(result.next[0].latestContracts, { r1: { start: '09:00', end: '10:00', date: '2026-03-02', syncedAt: '2026-03-10T01:00:00.000Z', fileName: '전송내용.xlsx' } });
  assert.equal(result.next[1].latestContracts.r9.fileName, 'later.xlsx');
  assert.equal(result.same, true);
  assert.equal(result.untouched, true);
  assert.equal(result.next.length, 2);
});

test('the start-up repair applies kept-past conflicts of existing rows, oldest import first', () => {
  const members = [member('L1', '김하나')];
  const conflict = (rowId, start, reason = '과거 기록 유지') => ({
    existing: { id: rowId, personId: 'L1', person: '김하나' }, incoming: { personId: 'L1', person: '김하나', date: '2026-03-02', start, end: '12:00' }, reason,
  });
  const entries = [
    { importedAt: '2026-03-12T00:00:00.000Z', fileName: 'new.xlsx', conflicts: [conflict('r1', '11:00')] },
    { importedAt: '2026-03-11T00:00:00.000Z', fileName: 'old.xlsx', conflicts: [conflict('r1', '10:00'), conflict('gone', '10:00'), conflict('r2', '10:30', '기존 방문과 구분 필요')] },
  ];
  const rows = [{ id: 'r1' }, { id: 'r2' }];
  const repaired = I('restoreSnapshots', members, entries, rows);
  assert.equal(repaired.changed, true);
  assert.deepEqual(repaired.members[0].latestContracts, { r1: { start: '11:00', end: '12:00', date: '2026-03-02', syncedAt: '2026-03-12T00:00:00.000Z', fileName: 'new.xlsx' } });
  // Run again over its own result: nothing left to change, so nothing to save.
  assert.equal(I('restoreSnapshots', repaired.members, entries, rows).changed, false);
  assert.equal(I('restoreSnapshots', members, [], rows).changed, false);
});

test('the import entry keeps the counts, the revisions, the conflicts with their member and every member of the file', () => {
  const members = [member('L1', '김하나'), { id: 'name:박두리', name: '박두리', personId: '', status: 'active' }];
  const parsed = {
    sourceFormat: 'monthly-rfid', sourceRows: 4, staffRecords: [{}],
    records: [{ personId: 'L1', person: '김하나' }, { personId: 'L7', person: '새사람' }], inactiveRecords: [{ personId: '', person: '박두리' }],
  };
  const merged = {
    added: 1, updated: 1, keptPast: 1, unchanged: 3, retired: 0,
    revisions: [{ existing: { id: 'r1', date: '2026-03-02', usage: '사용' }, incoming: { id: 'r1', date: '2026-03-02', usage: '미사용' } }],
    conflicts: [{ existing: { id: 'r2', personId: 'L1', person: '김하나' }, incoming: { personId: 'L1', person: '김하나' }, reason: '기존 방문과 구분 필요' }],
  };
  const made = I('entry', {
    id: 'u1', fileName: 'RFID.xlsx', fileData: null, parsed, merged, members, recordCount: 2, importedAt: '2026-03-12T01:02:03.000Z', today: '2026-03-12',
  });
  assert.deepEqual({ ...made, revisions: undefined, conflicts: undefined }, {
    id: 'u1', fileName: 'RFID.xlsx', fileData: null, fileRemoved: false, sourceFormat: 'monthly-rfid', staffRecordCount: 1,
    importedAt: '2026-03-12T01:02:03.000Z', computerToday: '2026-03-12', sourceRows: 4, recordCount: 2,
    added: 1, updated: 1, keptPast: 1, memberIds: ['id:L1', 'id:L7', 'name:박두리'], revisions: undefined, conflicts: undefined,
  });
  assert.deepEqual(made.revisions[0], { ...merged.revisions[0], applied: true, reason: '기록 갱신 · 수정 전 내용 이력 보관' });
  assert.equal(made.conflicts[0].memberId, 'id:L1');
  assert.equal(made.conflicts[0].reason, '기존 방문과 구분 필요');
  assert.throws(() => page.run('CareExcelImport.entry({ importedAt: "x" })'), { name: 'TypeError', message: /today/ });
});

test('the report and the day shown after an import', () => {
  assert.equal(I('reportText', '전송내용.xlsx', { added: 3, updated: 1, keptPast: 0, unchanged: 7, retired: 2 }, 1),
    '전송내용.xlsx: 추가 3건 · 갱신·자료 보완 1건 · 방문 구분 확인 0건 · 동일 7건 · 미사용 전환 2건 · 보관 유지 1건. 회원·달력에 저장했습니다.');
  const members = [member('L1', '김하나'), member('L2', '박두리', { status: 'archived' })];
  const records = [
    { personId: 'L1', person: '김하나', date: '2026-03-05' }, { personId: 'L1', person: '김하나', date: '2026-03-20' },
    { personId: 'L2', person: '박두리', date: '2026-03-09' }, { personId: 'L1', person: '김하나', date: '2026-03-03' },
  ];
  const cases = [
    [records, '2026-03-10', '2026-03-05'],
    [records, '2026-03-31', '2026-03-20'],
    [records, '2026-03-01', '2026-03-01'],
    [[], '2026-03-12', '2026-03-12'],
  ];
  for (const [list, today, expected] of cases) assert.equal(I('focusDate', list, members, today), expected, today);
});

test('the differences of an entry: one card per revision, then per conflict', () => {
  const shown = I('differences', {
    fileName: '전송내용.xlsx', computerToday: '2026-03-12', added: 2, updated: 1, keptPast: 1,
    revisions: [{
      existing: { date: '2026-03-02', person: '김하나', worker: '이요양', start: '09:00', end: '10:00', actualStart: '', actualEnd: '', reportedMinutes: '', usage: '사용' },
      incoming: { date: '2026-03-02', person: '김하나', worker: '이요양', start: '09:00', end: '10:00', actualStart: '09:01', actualEnd: '10:02', reportedMinutes: '60', usage: '사용' },
      reason: '기록 갱신 · 수정 전 내용 이력 보관',
    }],
    conflicts: [{ existing: { date: '2026-03-03', person: '김하나', worker: '이요양', start: '09:00', end: '10:00' }, incoming: { date: '2026-03-03', person: '김하나', worker: '이요양', start: '09:30', end: '10:30' }, reason: '' }],
  }, '2026-03-12');
  assert.equal(shown.dates, '가져온 날짜 2026-03-12 · 당시 PC 오늘 2026-03-12');
  assert.equal(shown.counts, '추가 2건 / 갱신 1건 / 구분 확인 1건');
  assert.equal(shown.empty, '');
  assert.deepEqual(shown.cards, [
    {
      title: '2026-03-02 · 김하나 / 이요양', before: '수정 전: 계약 09:00~10:00 / RFID -~-', after: '적용 후: 계약 09:00~10:00 / RFID 09:01~10:02',
      detail: '총시간 - → 60 · 사용여부 사용 → 사용', reason: '기록 갱신 · 수정 전 내용 이력 보관',
    },
    {
      title: '2026-03-03 · 김하나 / 이요양', before: '기존 유지: 계약 09:00~10:00 / RFID -~-', after: '새 엑셀: 계약 09:30~10:30 / RFID -~-',
      detail: '총시간 - → - · 사용여부 - → -', reason: '과거 기록 유지',
    },
  ]);
  assert.equal(I('differences', { fileName: 'a.xlsx' }, '').empty, '변경된 내용이 없습니다.');
});
