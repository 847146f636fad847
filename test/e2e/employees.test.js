'use strict';
// The employee directory as the office uses it: reached through 기타 › 직원관리, an employee
// list imported through the file field with its preview, a phone kept by hand, and every
// failure leaving the stored directory as it was.
const test = require('node:test');
const assert = require('node:assert/strict');
const { XLSX_TYPE, openApp, storedState, sessionAt } = require('./harness');
const { employeeList } = require('../fixtures/workbooks');

const HEADER = ['성명', '생년월일', '성별', '보유자격증', '근무기간', '전화번호', '요양보호사번호'];
// A cover sheet without the header row beside the list: only the list is read.
const LIST = employeeList([
  { name: '안내', rows: [['2027년 직원 명단'], ['작성자', '사무국']] },
  {
    name: '명단',
    rows: [
      ['직원 명단'],
      HEADER,
      ['김하나', '1970. 5. 6.', '여', '요양보호사 1급', '2020.03.01 ~ 2026.12.31', '010-1111-2222', 'R-77'],
      ['이두리', 25694, '여', '', '', '', ''],
      ['박세나', '1968년 11월 2일', '남', '요양보호사 2급', '2021-07-01', '', 'R-78'],
      ['김하나', '1970. 5. 6.', '여', '요양보호사 1급', '2020.03.01 ~ 2026.12.31', '010-1111-2222', 'R-77'],
    ],
  },
]);
const BROKEN = employeeList([{ name: '명단', rows: [HEADER, ['최가온', '', '여'], ['', '1970-01-01'], ['정다온', '1971-01-01', '', '', '2026.02.30']] }]);

let session;
let page;
test.before(async () => {
  ({ session, page } = await sessionAt('2027-01-05T10:00:00+09:00'));
});
test.after(async () => { await session.close(); });

async function openDirectory(target = page) {
  await target.click('#assistTile04');
  await target.click('#miscCard01');
  await target.click('#staffCard01');
  await target.waitForSelector('#staffDirectory:not([hidden])');
}

/** Chooses a file in the directory's file field and waits until the reading ended. */
async function chooseFile(name, buffer, mimeType = XLSX_TYPE) {
  await page.evaluate(() => { document.getElementById('employeeStatus').textContent = '-'; });
  await page.setInputFiles('#employeeImportFile', { name, mimeType, buffer });
  await page.waitForFunction(() => {
    const text = document.getElementById('employeeStatus').textContent;
    return document.getElementById('employeeImportDialog').open || (text !== '-' && text !== '직원정보 엑셀을 읽는 중입니다.');
  });
}

const listRows = () => page.$$eval('#employeeList tbody tr', (lines) => lines.map((line) => [...line.cells].slice(0, 5).map((cell) => cell.textContent)));

test('the staff area leads to the directory, which links the workers the attendance rows name', async () => {
  // A recipient without a schedule: its rows are its visits.
  await page.evaluate(async () => {
    rows = [
      { id: 'r1', date: '2027-01-04', person: '한수급', personId: 'L100', worker: '김하나', workerPhone: '01011112222', start: '09:00', end: '10:30', usage: '사용', source: 'excel' },
      { id: 'r2', date: '2027-01-05', person: '한수급', personId: 'L100', worker: '김하나', workerPhone: '01011112222', start: '14:00', end: '15:00', usage: '사용', source: 'excel' },
      { id: 'r3', date: '2027-01-05', person: '한수급', personId: 'L100', worker: '김하나', workerPhone: '01011112222', start: '16:00', end: '17:00', usage: '미사용', source: 'excel' },
    ];
    centerMembers = CareMembers.syncMembers(centerMembers, rows, '2027-01-05');
    if (!(await save())) throw new Error('seed not saved');
  });
  await openDirectory();
  await page.waitForFunction(() => document.getElementById('workflowLocation').textContent === '기타 › 직원관리 › 직원정보');
  assert.equal(await page.inputValue('#employeeMonth'), '2027-01');
  assert.deepEqual(await listRows(), [['김하나', '01011112222', '미등록', '한수급', '2']]);

  await page.click('#employeeList button:has-text("조회·수정")');
  assert.equal(await page.textContent('#employeeDetailTitle'), '김하나 · 직원정보');
  assert.equal(await page.$eval('#employeeForm [name="name"]', (input) => input.readOnly), true);
  assert.deepEqual(await page.$$eval('#employeeServices tbody tr', (lines) => lines.map((line) => [...line.cells].map((cell) => cell.textContent))), [
    ['2027-01-04', '한수급', '오전', '09:00 ~ 10:30', '엑셀 계약 · 개인시간표 미설정'],
    ['2027-01-05', '한수급', '오후', '14:00 ~ 15:00', '엑셀 계약 · 개인시간표 미설정'],
  ]);
  await page.fill('#employeeMonth', '2026-12');
  await page.dispatchEvent('#employeeMonth', 'change');
  assert.equal(await page.textContent('#employeeServices'), '이 달에 등록된 서비스 일정이 없습니다.');
  assert.deepEqual(await listRows(), [['김하나', '01011112222', '미등록', '일정 없음', '0']]);
  await page.fill('#employeeMonth', '2027-01');
  await page.dispatchEvent('#employeeMonth', 'change');
});

test('a file that is no employee list is refused with its reason and nothing is stored', async () => {
  const before = await storedState(page);
  // The spreadsheet library is fetched on first use: when that fails the user is told,
  // and the next choice tries again.
  await page.route('**/vendor/xlsx.full.min.js', (route) => route.abort());
  await chooseFile('직원명단.xlsx', LIST);
  assert.equal(await page.textContent('#employeeStatus'), '엑셀 도구를 불러오지 못했습니다.');
  await page.unroute('**/vendor/xlsx.full.min.js');
  const cases = [
    ['메모.txt', Buffer.from('성명,생년월일'), 'text/plain', '10MB 이하의 xlsx 또는 xls 파일을 선택하세요.'],
    ['큰파일.xlsx', Buffer.alloc(10 * 1024 * 1024 + 1), XLSX_TYPE, '10MB 이하의 xlsx 또는 xls 파일을 선택하세요.'],
    ['표지.xlsx', employeeList([{ name: '표지', rows: [['직원 명단'], ['성명', '전화번호']] }]), XLSX_TYPE, '성명·생년월일 열이 있는 직원정보 시트를 찾지 못했습니다.'],
    ['오류.xlsx', BROKEN, XLSX_TYPE, '직원정보 엑셀 불러오기 실패: 명단 2행: 성명·생년월일을 확인하세요.\n명단 3행: 성명·생년월일을 확인하세요.\n명단 4행: 근무기간을 확인하세요.'],
  ];
  for (const [name, buffer, mimeType, message] of cases) {
    await chooseFile(name, buffer, mimeType);
    assert.equal(await page.textContent('#employeeStatus'), message, name);
    assert.equal(await page.$eval('#employeeImportDialog', (dialog) => dialog.open), false, name);
    assert.equal(await page.inputValue('#employeeImportFile'), '', `${name}: the field is cleared`);
  }
  assert.equal((await storedState(page)).revision, before.revision);
});

test('the import previews the list, stores it with 일괄 저장 and links the known worker', async () => {
  await chooseFile('직원명단.xlsx', LIST);
  assert.equal(await page.textContent('#employeeImportSummary'), '직원명단.xlsx · 인식 3명 · 신규 2명 · 갱신 1명 · 동일 0명');
  assert.deepEqual(await page.$$eval('#employeeImportPreview tbody tr', (lines) => lines.map((line) => [...line.cells].map((cell) => cell.textContent))), [
    ['김하나', '1970-05-06', '여', '요양보호사 1급', '2020-03-01 ~ 2026-12-31'],
    ['이두리', '1970-05-06', '여', '', ''],
    ['박세나', '1968-11-02', '남', '요양보호사 2급', '2021-07-01 ~ '],
  ]);
  await page.click('#employeeImportSave');
  await page.waitForFunction(() => !document.getElementById('employeeImportDialog').open);
  assert.equal(await page.textContent('#employeeStatus'), '직원정보 일괄 저장완료 · 신규 2명 · 갱신 1명 · 동일 0명');
  assert.deepEqual(await listRows(), [
    ['김하나', '010-1111-2222', 'R-77', '한수급', '2'],
    ['박세나', '미등록', 'R-78', '일정 없음', '0'],
    ['이두리', '미등록', '미등록', '일정 없음', '0'],
  ]);
  const stored = (await storedState(page)).data.employees;
  const hana = stored.find((one) => one.name === '김하나');
  assert.equal(hana.birthDate, '1970-05-06');
  assert.deepEqual(hana.importSource.fileName, '직원명단.xlsx');
  assert.deepEqual(hana.profileHistory.map((entry) => entry.values), [{ birthDate: '', gender: '', qualification: '', workStart: '', workEnd: '', phone: '01011112222', workerNumber: '' }]);

  // The search finds by name, by phone digits and by worker number.
  for (const [text, names] of [['세나', ['박세나']], ['01011112222', ['김하나']], ['R-7', ['김하나', '박세나']], ['없는이름', []]]) {
    await page.fill('#employeeSearch', text);
    assert.deepEqual((await listRows()).map((line) => line[0]), names, text);
  }
  await page.fill('#employeeSearch', '');
  assert.equal((await listRows()).length, 3);
});

test('a phone saved by hand is checked, stored and still there after a reload', async () => {
  await page.click('#employeeList tr:has-text("이두리") button');
  assert.equal(await page.textContent('#employeeDetailTitle'), '이두리 · 직원정보');
  assert.equal(await page.textContent('#employeeServices'), '이 달에 등록된 서비스 일정이 없습니다.');
  const submit = async (phone) => {
    await page.fill('#employeeForm [name="phone"]', phone);
    await page.evaluate(() => { document.getElementById('employeeFormStatus').textContent = ''; });
    await page.click('#employeeSave');
    await page.waitForFunction(() => document.getElementById('employeeFormStatus').textContent !== '');
    return page.textContent('#employeeFormStatus');
  };
  for (const wrong of ['1234', '010-1234-abcd']) assert.equal(await submit(wrong), '전화번호를 확인해 주세요.', wrong);
  assert.equal(await submit('010-3333-4444'), '직원 연락처를 저장했습니다. 서비스 일정은 수급자 정보의 최신 개인시간표와 연결됩니다.');

  await page.reload();
  await page.waitForFunction(() => document.documentElement.dataset.boot === 'ready');
  await openDirectory();
  assert.deepEqual((await listRows()).map((line) => line.slice(0, 3)), [
    ['김하나', '010-1111-2222', 'R-77'], ['박세나', '미등록', 'R-78'], ['이두리', '010-3333-4444', '미등록'],
  ]);
  const doori = (await storedState(page)).data.employees.find((one) => one.name === '이두리');
  assert.equal(doori.phoneEdited, true);
  assert.ok(doori.sourceKeys.includes('phone:010-3333-4444'));

  // The same list again: the phone the list does not give stays, and nobody changes.
  await chooseFile('직원명단.xlsx', LIST);
  assert.equal(await page.textContent('#employeeImportSummary'), '직원명단.xlsx · 인식 3명 · 신규 0명 · 갱신 0명 · 동일 3명');
  await page.click('#employeeImportCancel');
});

test('a new employee is registered by hand, and a second one of the same name and phone refused', async () => {
  const register = async (name, phone) => {
    await page.click('#employeeAdd');
    assert.equal(await page.textContent('#employeeDetailTitle'), '직원 등록');
    assert.equal(await page.textContent('#employeeServices'), '서비스 일정은 수급자 정보에서 등록한 뒤 조회됩니다.');
    await page.fill('#employeeForm [name="name"]', name);
    await page.fill('#employeeForm [name="phone"]', phone);
    await page.fill('#employeeForm [name="workStart"]', '2027-01-02');
    await page.fill('#employeeForm [name="workEnd"]', '2027-01-01');
    await page.evaluate(() => { document.getElementById('employeeFormStatus').textContent = ''; });
    await page.click('#employeeSave');
    await page.waitForFunction(() => document.getElementById('employeeFormStatus').textContent !== '');
    const first = await page.textContent('#employeeFormStatus');
    await page.fill('#employeeForm [name="workEnd"]', '');
    await page.evaluate(() => { document.getElementById('employeeFormStatus').textContent = ''; });
    await page.click('#employeeSave');
    await page.waitForFunction(() => document.getElementById('employeeFormStatus').textContent !== '');
    return [first, await page.textContent('#employeeFormStatus')];
  };
  assert.deepEqual(await register('최가온', '010-5555-6666'),
    ['근무 종료일이 시작일보다 빠릅니다.', '직원 연락처를 저장했습니다. 서비스 일정은 수급자 정보의 최신 개인시간표와 연결됩니다.']);
  assert.equal(await page.textContent('#employeeDetailTitle'), '최가온 · 직원정보');
  assert.deepEqual(await register('최 가온', '01055556666'), ['근무 종료일이 시작일보다 빠릅니다.', '같은 이름과 전화번호의 직원이 등록되어 있습니다.']);
  const stored = (await storedState(page)).data.employees.filter((one) => one.name === '최가온');
  assert.equal(stored.length, 1);
  assert.match(stored[0].id, /^employee:[0-9a-f-]{36}$/);
});

test('when another window saved first, the import and the hand edit fail and change nothing', async () => {
  const other = await session.newPage();
  await openApp(other);
  await other.evaluate(async () => { officeTasks = { ...officeTasks, tasks: [] }; if (!(await save())) throw new Error('not saved'); });
  await other.close();
  const before = await storedState(page);

  await chooseFile('새명단.xlsx', employeeList([{ name: '명단', rows: [HEADER, ['윤새봄', '1980-02-03']] }]));
  await page.click('#employeeImportSave');
  await page.waitForFunction(() => document.getElementById('employeeImportAlert').textContent !== '');
  assert.equal(await page.textContent('#employeeImportAlert'), '저장하지 못했습니다. 기존 직원정보는 유지됩니다. 다른 창에서 자료가 변경됐습니다. 새로고침한 뒤 다시 시도해 주세요.');
  assert.equal(await page.$eval('#employeeImportDialog', (dialog) => dialog.open), true);
  await page.click('#employeeImportCancel');
  assert.equal((await listRows()).some((line) => line[0] === '윤새봄'), false);

  await page.click('#employeeList tr:has-text("박세나") button');
  await page.fill('#employeeForm [name="phone"]', '010-7777-8888');
  await page.click('#employeeSave');
  await page.waitForFunction(() => document.getElementById('employeeFormStatus').textContent !== '');
  assert.equal(await page.textContent('#employeeFormStatus'), '다른 창에서 자료가 변경됐습니다. 새로고침한 뒤 다시 시도해 주세요.');
  assert.equal((await listRows()).find((line) => line[0] === '박세나')[1], '미등록');
  const after = await storedState(page);
  assert.equal(after.revision, before.revision);
  assert.deepEqual(after.data.employees, before.data.employees);
});
