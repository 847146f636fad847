'use strict';
// Recipient backups: payloads, the workbook's sheets, reading a backup back and the replace
// step of a restore. Workbooks are written with SheetJS to bytes and read back through the
// app's own reader, so every check sees a backup as a chosen file gives it.
const test = require('node:test');
const assert = require('node:assert/strict');
const XLSX = require('xlsx');
const { corePage, plain } = require('./helpers/page');
const { sheetsWorkbook } = require('../fixtures/workbooks');

const page = corePage({ globals: { XLSX } }).load('excel-reader.js', 'member-backup-core.js');
const Backup = page.run('CareMemberBackup');
const MSG = plain(Backup.MESSAGES);
const AT = '2026-03-05T10:00:00.000+09:00';

const deepFreeze = (value) => {
  if (value && typeof value === 'object') { Object.values(value).forEach(deepFreeze); Object.freeze(value); }
  return value;
};
/** The workbook's bytes read back as a chosen file is read. */
const reread = (book) => page.run('CareWorkbook').book(XLSX, XLSX.write(book, { type: 'buffer', bookType: 'xlsx' }));
const backupBook = (payload) => reread(Backup.workbook(XLSX, payload));
/** The message of what `run` throws, or null. */
const refusal = (run) => {
  try {
    run();
    return null;
  } catch (error) {
    return error.message;
  }
};
/** A workbook whose restore sheet holds `cells` below its header. */
const dataBook = (cells, extra = []) => XLSX.read(sheetsWorkbook([
  ...extra, { name: '복원데이터', rows: [['복원순서', '백업데이터_수정금지'], ...cells] },
]));
const readJson = (value) => refusal(() => Backup.read(XLSX, dataBook([[0, typeof value === 'string' ? value : JSON.stringify(value)]])));
const rowsOf = (book, name) => XLSX.utils.sheet_to_json(book.Sheets[name], { header: 1, raw: true, defval: '' });

// ---- a center ----------------------------------------------------------------------------

const scope = (month, worker, entries) => ({ month, workerKey: `name:${worker}`, worker, workerPhone: '', benefit: '방문요양', entries });
const kim = {
  id: 'id:L100', name: '김영희', personId: 'L100', status: 'active', contractStart: '2026-01-01', contractEnd: '2026-12-31',
  guardianName: '김보호', guardianPhone: '010-1111-2222', address: '서울', note: '메모', careGrade: '3', assignedWorker: '가은',
  managerName: '원장', futureField: { nested: [1, { deep: true }] },
  // The timetable change of 가은 keeps the base scopes from before it; the backup lists those.
  personalSchedules: [scope('2026-03', '가은', [{ id: 'e-now', start: '13:00', end: '14:00', visit: 0, dates: ['2026-03-03'] }])],
  scheduleChanges: [{
    id: 'tc1', workerKey: 'name:가은', worker: '가은', workerPhone: '010-3333-4444', effectiveFrom: '2026-03-10', wholeMember: true,
    rules: [{ id: 'r1', start: '9:00', end: '10:00:00', visit: 1, weekdays: [1, 3, 5], worker: '나래', workerPhone: '010-5555' }],
    beforeScopes: [scope('2026-03', '가은', [{ id: 'e-old', start: '09:00', end: '11:00', visit: 0, dates: ['2026-03-02', '2026-03-04'] }])],
  }],
  singleScheduleChanges: [{
    id: 'once1', workerKey: 'name:가은', worker: '가은', workerPhone: '', date: '2026-03-07', wholeMember: false,
    entries: [{ id: 'o1', start: '15:00', end: '16:00' }],
  }],
  conditionRecords: [{ id: 'c1', date: '2026-03-02', originalText: 'x'.repeat(30001), authorName: '가은', authorEmployeeId: 'emp1', parentId: '', reviewNote: '확인' }],
};
const lee = { id: 'id:L200', name: '이철수', personId: 'L200', status: 'archived' };
const park = { id: 'name:박옛날', name: '박새날', personId: '', status: 'active' };
const attendance = (id, person, personId, extra = {}) => ({ id, date: '2026-03-02', person, personId, worker: '가은', start: '09:00', end: '10:00', ...extra });
const center = () => ({
  members: [kim, lee, park],
  rows: [
    attendance('a1', '김영희', 'L100', { actualStart: '09:01', actualEnd: '10:02', review: { reason: '확인', memo: '전화 확인' }, extra: { kept: 1 } }),
    attendance('a2', '이철수', 'L200'),
    attendance('a3', '박옛날', ''),
    attendance('a4', '김영희', ' L100 '),
  ],
  history: [attendance('h1', '김영희', 'L100'), attendance('h2', '이철수', 'L200')],
  reports: [
    { id: 'rep1', memberId: 'id:L100', month: '2026-03', day: '2026-03-01', consultationDate: '2026-03-04', transcript: '가'.repeat(65000), transcriptReceivedAt: '2026-03-04T01:00:00.000Z' },
    { id: 'rep2', memberId: 'old-id', personId: 'L100', month: '2026-02', day: '2026-02-01', transcript: '' },
    { id: 'rep3', memberId: 'id:L200', month: '2026-03' },
  ],
  staffReports: [{ id: 'st1', memberId: 'id:L100' }, { id: 'st2', memberId: 'id:L200' }],
});

// ---- payloads and sheets -----------------------------------------------------------------

test('one recipient\'s payload holds the member and everything keyed to it, copied', () => {
  const state = deepFreeze(center());
  const payload = plain(Backup.memberPayload(state, 'id:L100', AT));
  assert.deepEqual({ ...payload, rows: payload.rows.map((row) => row.id), history: payload.history.map((row) => row.id),
    reports: payload.reports.map((report) => report.id), staffReports: payload.staffReports.map((report) => report.id) }, {
    format: 'marigold-member-backup', version: 1, exportedAt: AT, member: kim,
    rows: ['a1', 'a4'], history: ['h1'], reports: ['rep1', 'rep2'], staffReports: ['st1'],
  });
  assert.equal(Backup.memberPayload(state, 'id:nobody', AT), null);
  const all = plain(Backup.allPayload(state, AT));
  assert.deepEqual([all.format, all.version, all.backups.map((backup) => backup.member.id)], ['marigold-members-backup', 1, ['id:L100', 'id:L200', 'name:박옛날']]);
  assert.deepEqual(all.backups[2].rows.map((row) => row.id), ['a3'], 'the renamed member keeps the rows of its first name');
});

test('the workbook\'s sheets come in order with their columns, and the schedule rows from the base, once and timetable layers', () => {
  const book = backupBook(Backup.memberPayload(center(), 'id:L100', AT));
  assert.deepEqual(book.SheetNames, ['회원정보', '개인일정', '출퇴근확인', '상태변화기록지', '상담전사문', '복원데이터', '백업안내']);
  assert.deepEqual(rowsOf(book, '회원정보'), [
    ['인정번호', '수급자명', '계약시작일', '계약종료일', '보호자명', '보호자전화', '주소', '메모', '등급', '급여제공자명', '시설장명'],
    ['L100', '김영희', '2026-01-01', '2026-12-31', '김보호', '010-1111-2222', '서울', '메모', '3', '가은', '원장'],
  ]);
  assert.deepEqual(rowsOf(book, '개인일정'), [
    ['인정번호', '수급자명', '구분', '변경ID', '적용일', '요양요원', '요원전화', '시작시간', '종료시간', '일정날짜', '요일', '변경후요양요원', '변경후요원전화', '방문순서', '전체일정변경'],
    ['L100', '김영희', '기본', '', '', '가은', '', '09:00', '11:00', '2026-03-02', '', '', '', 1, ''],
    ['L100', '김영희', '기본', '', '', '가은', '', '09:00', '11:00', '2026-03-04', '', '', '', 1, ''],
    ['L100', '김영희', '1회변경', 'once1', '2026-03-07', '가은', '', '15:00', '16:00', '2026-03-07', '', '', '', '', ''],
    ['L100', '김영희', '시간표변경', 'tc1', '2026-03-10', '가은', '010-3333-4444', '09:00', '10:00', '', '월,수,금', '나래', '010-5555', 2, '예'],
  ]);
  assert.deepEqual(rowsOf(book, '출퇴근확인'), [
    ['날짜', '수급자', '요양요원', '계약시작', '계약종료', '태그시작', '태그종료', '확인상황', '확인메모'],
    ['2026-03-02', '김영희', '가은', '09:00', '10:00', '09:01', '10:02', '확인', '전화 확인'],
    ['2026-03-02', '김영희', '가은', '09:00', '10:00', '', '', '', ''],
    ['2026-03-02', '김영희', '가은', '09:00', '10:00', '', '', '', ''],
  ]);
  assert.deepEqual(rowsOf(book, '백업안내').map((row) => row[0]), ['안내', '복원 방법', '주의', '포함 제외']);
});

test('long texts are split at 30,000 characters into rows numbered from 1', () => {
  const book = backupBook(Backup.memberPayload(center(), 'id:L100', AT));
  const transcripts = rowsOf(book, '상담전사문');
  assert.deepEqual(transcripts[0], ['인정번호', '수급자', '상담일', '상담월', '일지ID', '전사문순서', '상담 전사문', '전사문 입력시각']);
  assert.deepEqual(transcripts.slice(1).map((row) => [row[2], row[3], row[4], row[5], row[6].length, row[7]]), [
    ['2026-03-04', '2026-03', 'rep1', 1, 30000, '2026-03-04T01:00:00.000Z'],
    ['2026-03-04', '2026-03', 'rep1', 2, 30000, '2026-03-04T01:00:00.000Z'],
    ['2026-03-04', '2026-03', 'rep1', 3, 5000, '2026-03-04T01:00:00.000Z'],
  ], 'a 65,000-character transcript gives three rows; a report without one gives none');
  assert.equal(transcripts.slice(1).map((row) => row[6]).join(''), '가'.repeat(65000));
  const conditions = rowsOf(book, '상태변화기록지');
  assert.deepEqual(conditions.slice(1).map((row) => [row[0], row[1], row[2], row[3], row[4], row[5], row[7], row[8].length, row[9]]), [
    ['L100', '김영희', '2026-03-02', '가은', 'emp1', 'c1', 1, 30000, '확인'],
    ['L100', '김영희', '2026-03-02', '가은', 'emp1', 'c1', 2, 1, ''],
  ]);
});

test('the restore data is cut into numbered pieces that never split a character', () => {
  // An emoji straddles the first cut: split between its halves, both would come back broken.
  const note = `${'a'.repeat(27990)}😀${'b'.repeat(30000)}`;
  const member = { id: 'id:E1', name: '이모지', personId: 'E1', conditionRecords: [{ id: 'c1', originalText: note }] };
  const payload = Backup.memberPayload({ members: [member] }, 'id:E1', AT);
  const book = backupBook(payload);
  const data = rowsOf(book, '복원데이터');
  assert.deepEqual(data[0], ['복원순서', '백업데이터_수정금지']);
  assert.deepEqual(data.slice(1).map((row) => row[0]), [0, 1, 2]);
  assert.ok(data.slice(1).every((row) => row[1].length <= 28000));
  assert.equal(data.slice(1).map((row) => row[1]).join(''), JSON.stringify(plain(payload)));
  assert.equal(plain(Backup.read(XLSX, book))[0].member.conditionRecords[0].originalText, note);
});

test('texts beginning with "=" stay string cells, never formulas', () => {
  const member = { id: 'id:F1', name: '=HYPERLINK("http://x","y")', personId: 'F1', note: '=1+1', address: '+82', guardianName: '@SUM(A1)' };
  const bytes = XLSX.write(Backup.workbook(XLSX, Backup.memberPayload({ members: [member] }, 'id:F1', AT)), { type: 'buffer', bookType: 'xlsx' });
  const book = XLSX.read(bytes, { cellFormula: true });
  const sheet = book.Sheets['회원정보'];
  for (const [address, value] of [['B2', member.name], ['H2', '=1+1'], ['G2', '+82'], ['E2', '@SUM(A1)']]) {
    assert.deepEqual([sheet[address].t, sheet[address].v, 'f' in sheet[address]], ['s', value, false], address);
  }
  for (const name of book.SheetNames) {
    const cells = Object.entries(book.Sheets[name]).filter(([key]) => !key.startsWith('!'));
    assert.ok(cells.every(([, cell]) => !('f' in cell) && (cell.t === 's' || cell.t === 'n')), name);
  }
  assert.equal(plain(Backup.read(XLSX, reread(Backup.workbook(XLSX, Backup.memberPayload({ members: [member] }, 'id:F1', AT)))))[0].member.name, member.name);
});

test('file names replace the characters a file name may not hold; the choice names every member', () => {
  const cases = [
    ['김영희', '김영희_전체백업_2026-03-05.xlsx'],
    ['a\\b/c:d*e?f"g<h>i|j', 'a_b_c_d_e_f_g_h_i_j_전체백업_2026-03-05.xlsx'],
    ['탭\t이름', '탭_이름_전체백업_2026-03-05.xlsx'],
  ];
  for (const [name, expected] of cases) assert.equal(Backup.memberFileName(name, '2026-03-05'), expected, name);
  assert.equal(Backup.allFileName('2026-03-05'), '모든수급자_전체백업_2026-03-05.xlsx');
  assert.deepEqual(plain(Backup.choices(center().members)).map((item) => [item.id, item.label]), [
    ['id:L100', '김영희 · L100'], ['name:박옛날', '박새날 · 인정번호 없음'], ['id:L200', '이철수 · L200'],
  ]);
});

// ---- reading back and restoring --------------------------------------------------------------

// A restore keeps the fields of a member record and no other.
const { futureField, ...kimRestored } = kim;

test('a recipient backed up, written, read back and restored is deep-equal but for fields no member record has', () => {
  const original = center();
  const payload = Backup.memberPayload(original, 'id:L100', AT);
  const backups = Backup.read(XLSX, backupBook(payload));
  // Since the backup: the member was edited, a row changed and one added, a report replaced.
  const later = deepFreeze({
    ...original,
    members: original.members.map((member) => (member.id === 'id:L100' ? { ...member, name: '김영희', note: '바뀜', futureField: null } : member)),
    rows: [...original.rows.map((row) => (row.id === 'a1' ? { ...row, review: null } : row)), attendance('a5', '김영희', 'L100')],
    reports: [...original.reports.filter((report) => report.id !== 'rep1'), { id: 'rep9', memberId: 'id:L100' }],
  });
  const next = plain(Backup.restore(later, backups));
  const restored = next.members.find((member) => member.id === 'id:L100');
  assert.ok(futureField);
  assert.deepEqual(restored, kimRestored);
  const mine = (items, ids) => items.filter((item) => ids.includes(item.id));
  assert.deepEqual(mine(next.rows, ['a1', 'a4', 'a5']), mine(original.rows, ['a1', 'a4']));
  assert.deepEqual(mine(next.history, ['h1']), mine(original.history, ['h1']));
  assert.deepEqual(mine(next.reports, ['rep1', 'rep2', 'rep9']), mine(original.reports, ['rep1', 'rep2']));
  assert.deepEqual(mine(next.staffReports, ['st1']), mine(original.staffReports, ['st1']));

  // Every recipient at once, into an empty center.
  const everyone = Backup.read(XLSX, backupBook(Backup.allPayload(original, AT)));
  const empty = plain(Backup.restore({ members: [], rows: [], history: [], reports: [], staffReports: [] }, everyone));
  assert.deepEqual(empty.members, original.members.map((member) => (member === kim ? kimRestored : member)));
  assert.deepEqual(empty.rows.map((row) => row.id).sort(), original.rows.map((row) => row.id).sort());
  assert.deepEqual(empty.reports.map((report) => report.id).sort(), ['rep1', 'rep2', 'rep3']);
  assert.equal(Backup.label(backups), '김영희님');
  assert.equal(Backup.label(everyone), '수급자 3명');
});

test('restoring one recipient leaves every other recipient as it was and moves the restored member last', () => {
  const original = center();
  const backups = Backup.read(XLSX, backupBook(Backup.memberPayload(original, 'id:L100', AT)));
  const state = deepFreeze(center());
  const before = JSON.stringify(state);
  const next = plain(Backup.restore(state, backups));
  assert.equal(JSON.stringify(state), before, 'the inputs are unchanged');
  assert.deepEqual(next.members.map((member) => member.id), ['id:L200', 'name:박옛날', 'id:L100']);
  const others = (items, ids) => items.filter((item) => !ids.includes(item.id));
  assert.deepEqual(others(next.members, ['id:L100']), [lee, park]);
  assert.deepEqual(others(next.rows, ['a1', 'a4']), others(original.rows, ['a1', 'a4']));
  assert.deepEqual(others(next.history, ['h1']), others(original.history, ['h1']));
  assert.deepEqual(others(next.reports, ['rep1', 'rep2']), others(original.reports, ['rep1', 'rep2']));
  assert.deepEqual(others(next.staffReports, ['st1']), others(original.staffReports, ['st1']));
  assert.equal(next.rows.length, original.rows.length, 'the restored rows replace theirs, not add to them');
});

test('a member keyed by its first name and renamed since is restored', () => {
  const original = center();
  const backups = Backup.read(XLSX, backupBook(Backup.memberPayload(original, 'name:박옛날', AT)));
  const next = plain(Backup.restore({ ...original, rows: original.rows.filter((row) => row.id !== 'a3') }, backups));
  assert.deepEqual(next.members.at(-1), park);
  assert.deepEqual(next.rows.filter((row) => row.id === 'a3'), original.rows.filter((row) => row.id === 'a3'));
});

test('prototype keys of a backup reach no record and no prototype', () => {
  const json = JSON.stringify(plain(Backup.memberPayload(center(), 'id:L200', AT)))
    .replace('"name":"이철수"', '"name":"이철수","__proto__":{"polluted":true,"status":"x"},"constructor":{"prototype":{"polluted":true}}')
    .replace('"id":"a2"', '"id":"a2","__proto__":{"personId":"L999"},"prototype":{"bad":1}');
  assert.ok(json.includes('__proto__'));
  const book = dataBook([[0, json.slice(0, 500)], [1, json.slice(500)]]);
  page.context.__backups = Backup.read(XLSX, book);
  const found = page.run(`(() => {
    const [backup] = __backups;
    const own = (value) => Object.keys(value).filter((key) => ['__proto__', 'constructor', 'prototype'].includes(key));
    return {
      memberKeys: own(backup.member), rowKeys: own(backup.rows[0]),
      memberProto: Object.getPrototypeOf(backup.member) === Object.prototype,
      rowProto: Object.getPrototypeOf(backup.rows[0]) === Object.prototype,
      polluted: ({}).polluted, status: backup.member.status, personId: backup.rows[0].personId,
    };
  })()`);
  assert.deepEqual(plain(found), { memberKeys: [], rowKeys: [], memberProto: true, rowProto: true, status: 'archived', personId: 'L200' });
  assert.equal(plain(Backup.restore({ members: [lee] }, page.context.__backups)).members[0].polluted, undefined);
});

test('every faulty backup is refused with its message', () => {
  // Small enough for one cell of the hand-made restore sheets below.
  const small = center();
  small.members = [{ ...kim, conditionRecords: [] }, lee, park];
  small.reports = small.reports.map((report) => ({ ...report, transcript: '짧은 전사문' }));
  const good = plain(Backup.memberPayload(small, 'id:L100', AT));
  const edit = (change) => { const copy = JSON.parse(JSON.stringify(good)); change(copy); return copy; };
  const all = (backups, extra = {}) => ({ format: 'marigold-members-backup', version: 1, exportedAt: AT, backups, ...extra });
  const json = JSON.stringify(good);
  const cases = [
    ['a workbook without restore data', refusal(() => Backup.read(XLSX, XLSX.read(sheetsWorkbook([{ name: '회원정보', rows: [['인정번호']] }])))), MSG.notBackup],
    ['a restore sheet with its header alone', refusal(() => Backup.read(XLSX, dataBook([]))), MSG.order],
    ['pieces 1 before 0', refusal(() => Backup.read(XLSX, dataBook([[1, json.slice(100)], [0, json.slice(0, 100)]]))), MSG.order],
    ['a piece numbered from 1', refusal(() => Backup.read(XLSX, dataBook([[1, json]]))), MSG.order],
    ['a piece that is no text', refusal(() => Backup.read(XLSX, dataBook([[0, 5]]))), MSG.order],
    ['a piece missing between', refusal(() => Backup.read(XLSX, dataBook([[0, json.slice(0, 10)], [2, json.slice(10)]]))), MSG.order],
    ['no JSON', readJson(json.slice(0, -1)), MSG.format],
    ['a list', readJson([good]), MSG.format],
    ['another format', readJson(edit((p) => { p.format = 'other'; })), MSG.format],
    ['another version', readJson(edit((p) => { p.version = 2; })), MSG.format],
    ['a member without a name', readJson(edit((p) => { p.member.name = ''; })), MSG.format],
    ['a member without an id', readJson(edit((p) => { delete p.member.id; })), MSG.format],
    ['rows that are no list', readJson(edit((p) => { p.rows = {}; })), MSG.format],
    ['staff reports missing', readJson(edit((p) => { delete p.staffReports; })), MSG.format],
    ['a row that is no record', readJson(edit((p) => { p.history.push('h9'); })), MSG.format],
    ['a row edited to another recipient', readJson(edit((p) => { p.rows[0].personId = 'L200'; })), MSG.mismatch],
    ['a history row of another name', readJson(edit((p) => { p.history[0].personId = ''; p.history[0].person = '이철수'; })), MSG.mismatch],
    ['a member id of another number', readJson(edit((p) => { p.member.id = 'id:L200'; })), MSG.mismatch],
    ['a report of another recipient', readJson(edit((p) => { p.reports.push({ id: 'x', memberId: 'id:L200' }); })), MSG.mismatch],
    ['all: another version', readJson(all([good], { version: 2 })), MSG.all],
    ['all: no backups', readJson(all([])), MSG.all],
    ['all: backups that are no list', readJson(all({ 0: good })), MSG.all],
    ['all: a faulty element', readJson(all([good, edit((p) => { p.version = 0; })])), MSG.format],
    ['all: one member twice', readJson(all([good, good])), MSG.duplicate],
  ];
  for (const [name, found, expected] of cases) assert.equal(found, expected, name);
  assert.equal(readJson(good), null, 'the unedited backup is read');
  assert.equal(readJson(edit((p) => { p.rows[0].personId = ' L100'; })), null, 'a number with spaces keys to the same member');
});

// ---- the screen ------------------------------------------------------------------------------

// The panel with the globals of the page it lives on: the lists, the owner's commit setting
// them as the real one does (its answer saying why when it fails), the slot tables of the
// screens before it, and `careConfirm` answering as the test says.
function screenPage({ answer = true, stored = true } = {}) {
  const screen = corePage({ document: true, globals: { XLSX } }).load('seoul-clock.js', 'excel-reader.js', 'member-backup-core.js');
  for (const [id, tag] of [['memberBackupChoice', 'select'], ['memberBackupOne', 'button'], ['memberBackupAll', 'button'], ['memberFileStatus', 'p']]) {
    const element = screen.document.createElement(tag);
    element.id = id;
    screen.document.body.append(element);
  }
  screen.context.__center = center();
  screen.context.__answer = answer;
  screen.context.__stored = stored;
  screen.run(`
    var centerMembers = __center.members, rows = __center.rows, centerHistory = __center.history;
    var careReports = __center.reports, staffReports = __center.staffReports, lastSaveFailure = '';
    var asked = [], committed = null;
    var CARE_MEMBER_VIEW_STEPS = {}, CARE_ATTENDANCE_HOOKS = {}, CARE_MEMBER_IMPORT_HOOKS = {};
    function el(tag, text, className) { const e = document.createElement(tag); if (text !== undefined) e.textContent = String(text); if (className) e.className = className; return e; }
    function memberToday() { return '2026-03-05'; }
    async function careConfirm(title, text) { asked.push([title, text]); return __answer; }
    var CareCenter = {
      async commit(changes) {
        committed = { ...changes };
        if (!__stored) { lastSaveFailure = '저장소 오류'; return { ok: false, message: lastSaveFailure }; }
        ({ members: centerMembers, rows, history: centerHistory, reports: careReports, staffReports } = changes);
        renderMemberBackupPanel();
        return { ok: true, message: '' };
      },
      failureText: (lead, message) => (message ? \`\${lead} \${message}\` : lead),
    };
  `);
  screen.load('member-backup.js');
  return screen;
}
const statusOf = (screen) => screen.document.getElementById('memberFileStatus').textContent;

test('the screen restores after the question, selects the restored member and says so; a no or a failed commit changes nothing', async () => {
  const book = backupBook(Backup.memberPayload(center(), 'name:박옛날', AT));
  const file = { name: '박새날_전체백업_2026-03-05.xlsx', size: 1000 };
  const cases = [
    { answer: true, stored: true, result: true, status: '박새날님의 백업을 복원했습니다.', choice: 'name:박옛날', last: 'name:박옛날' },
    { answer: false, stored: true, result: false, status: '', choice: 'id:L100', last: 'name:박옛날' },
    { answer: true, stored: false, result: false, status: '복원하지 못했습니다. 기존 자료는 유지됩니다. 저장소 오류', choice: 'id:L100', last: 'name:박옛날' },
  ];
  for (const { answer, stored, result, status, choice, last } of cases) {
    const screen = screenPage({ answer, stored });
    screen.context.__book = book;
    screen.context.__file = file;
    screen.document.getElementById('memberFileStatus').textContent = '수급자 엑셀을 확인하는 중입니다.';
    assert.equal(await screen.run('restoreMemberBackupWorkbook(XLSX, __book, __file)'), result, status);
    assert.equal(statusOf(screen), status);
    assert.deepEqual(plain(screen.run('asked')), [['박새날님의 백업을 복원할까요?', '해당 수급자의 현재 회원정보·시간표·출퇴근·상담일지를 백업 시점으로 교체합니다. 다른 수급자는 유지됩니다.']]);
    assert.equal(screen.document.getElementById('memberBackupChoice').value, choice);
    assert.equal(plain(screen.run('centerMembers')).at(-1).id, result ? 'name:박옛날' : last);
  }
});

test('the screen refuses a file over 20 MB, of another kind, or without a readable backup before asking', async () => {
  const good = backupBook(Backup.memberPayload(center(), 'id:L100', AT));
  const cases = [
    [good, { name: 'big.xlsx', size: 20 * 1024 * 1024 + 1 }, '20MB 이하의 백업 .xlsx 파일을 선택하세요.'],
    [good, { name: 'old.xls', size: 10 }, '20MB 이하의 백업 .xlsx 파일을 선택하세요.'],
    [dataBook([[1, '{}']]), { name: 'b.xlsx', size: 10 }, '복원하지 못했습니다: 백업데이터 순서가 올바르지 않습니다.'],
  ];
  for (const [book, file, status] of cases) {
    const screen = screenPage();
    screen.context.__book = book;
    screen.context.__file = file;
    assert.equal(await screen.run('restoreMemberBackupWorkbook(XLSX, __book, __file)'), false);
    assert.equal(statusOf(screen), status);
    assert.deepEqual(plain(screen.run('[asked, committed]')), [[], null]);
  }
});
