'use strict';
// The month's qualification update as the office does it: the notice on the home screen leads
// to the recipient screen, the national system's workbook is previewed and stored, and the
// notice is gone; a file with conflicting records is never offered for saving.
const test = require('node:test');
const assert = require('node:assert/strict');
const { XLSX_TYPE, storedState, addOfficeTask, noticeTexts, sessionAt, registerRecipients } = require('./harness');
const { qualificationList, serial } = require('../fixtures/workbooks');

const HEADER = ['수급자명', '인정관리번호', '자격', '적용일자', '종료일자'];
const HISTORY = qualificationList([
  { name: '안내', rows: [['수급자구분변경이력 조회 결과']] },
  {
    name: '이력',
    rows: [
      ['수급자구분변경이력'], [],
      HEADER,
      ['김하나', 'L1000000001', '일반', serial('2026-01-01'), '9999-12-31'],
      ['이두리', 'l1000000002 ', '감경 60%', '2027.01.01', '2027.02.28'],
      ['이두리', 'L1000000002', '기초', '2027-03-01', '9999-12-31'],
      ['박세나', 'L1000000003', '일반', '2027/03/01', '9999/12/31'],
      ['최가온', 'L1000000004', '일반', '2026-01-01', '2027-01-31'],
    ],
  },
]);
const CONFLICT = qualificationList([{ name: '이력', rows: [HEADER, ['김하나', 'L1000000001', '일반', '2027-03-01', '9999-12-31'], ['김하나', 'L1000000001', '기초', '2027-03-01', '9999-12-31']] }]);

let session;
let page;
test.before(async () => {
  ({ session, page } = await sessionAt('2027-03-03T10:00:00+09:00'));
  // 김하나's worker gets a profile with the save; 이두리 has none yet.
  await registerRecipients(page, [['김하나', 'L1000000001', { assignedWorker: '가은' }], ['이두리', 'L1000000002']], '2027-03-03');
});
test.after(async () => { await session.close(); });

async function chooseFile(name, buffer) {
  await page.evaluate(() => { document.getElementById('eligibilityStatus').textContent = '-'; });
  await page.setInputFiles('#eligibilityFile', { name, mimeType: XLSX_TYPE, buffer });
  await page.waitForFunction(() => {
    const text = document.getElementById('eligibilityStatus').textContent;
    return document.getElementById('eligibilityDialog').open || (text !== '-' && text !== '자격 엑셀을 읽는 중입니다…');
  });
}

test('on the 3rd the notices stand in their order, the month\'s update among them', async () => {
  assert.equal(await addOfficeTask(page, { title: '서류 점검' }), '저장완료');
  await page.keyboard.press('Escape');
  assert.deepEqual(await noticeTexts(page), [
    '2027년 3월 자가진단을 확인해야 합니다.',
    '2027-03 수급자 자격을 최신화해야 합니다. 미갱신 2명',
    '김하나 급여제공계획서 입력',
    '이두리 급여제공계획서 입력',
    '이두리의 요양요원(미등록)을 최신화 하세요',
    '서류 점검을 해야 합니다.',
  ]);
});

test('a workbook with conflicting records is refused and nothing is stored', async () => {
  await page.click('#officeNoticeList a:has-text("수급자 자격을 최신화해야 합니다")');
  await page.waitForSelector('#masterModule:not([hidden])');
  assert.equal(await page.inputValue('#eligibilityMonth'), '2027-03');
  const before = await storedState(page);
  const cases = [
    ['메모.txt', Buffer.from('x'), '10MB 이하의 자격 .xlsx 파일을 선택하세요.'],
    ['이력.xlsx', CONFLICT, '가져오지 못했습니다: 같은 적용일에 서로 다른 자격이 있습니다.'],
    ['이력.xlsx', qualificationList([{ name: '이력', rows: [['수급자명', '자격']] }]), '가져오지 못했습니다: 수급자구분변경이력의 자격 열을 찾지 못했습니다.'],
    ['이력.xlsx', qualificationList([{ name: '이력', rows: [HEADER, ['김하나', 'L1000000001', '일반', '2027-02-30', '9999-12-31'], ['', 'L1', '일반', '2027-01-01', '2027-01-31']] }]),
      '이력 2행: 적용일자·종료일자를 확인하세요.\n이력 3행: 수급자명·인정번호·자격은 필수입니다.'],
  ];
  for (const [name, buffer, message] of cases) {
    await chooseFile(name, buffer);
    assert.equal(await page.textContent('#eligibilityStatus'), message, name);
    assert.equal(await page.$eval('#eligibilityDialog', (dialog) => dialog.open), false, name);
  }
  assert.equal((await storedState(page)).revision, before.revision);
});

test('the month\'s workbook is previewed, stored, shown in the list, and the notice is gone', async () => {
  // The file name proposes its own month; the dialog recomputes for another one.
  await chooseFile('수급자구분변경이력_2027_02.xlsx', HISTORY);
  assert.equal(await page.inputValue('#eligibilityImportMonth'), '2027-02');
  assert.equal(await page.textContent('#eligibilitySummary'), '2027-02 · 자격 저장 2명 · 신규 0명 · 보관 제외 0명 · 적용기간 해당 없음 2명');
  await page.fill('#eligibilityImportMonth', '2027-03');
  await page.dispatchEvent('#eligibilityImportMonth', 'change');
  assert.equal(await page.textContent('#eligibilitySummary'), '2027-03 · 자격 저장 3명 · 신규 1명 · 보관 제외 0명 · 적용기간 해당 없음 1명');
  assert.deepEqual(await page.$$eval('#eligibilityPreview tbody tr', (lines) => lines.map((line) => [...line.cells].map((cell) => cell.textContent))), [
    ['김하나', 'L1000000001', '자료 없음', '일반'],
    ['이두리', 'L1000000002', '자료 없음', '기초'],
    ['박세나', 'L1000000003', '자료 없음', '일반'],
  ]);
  await page.click('#eligibilitySave');
  await page.waitForFunction(() => !document.getElementById('eligibilityDialog').open);
  assert.equal(await page.textContent('#eligibilityStatus'), '2027-03 본인부담률 3명 갱신');

  const stored = (await storedState(page)).data.members;
  const doori = stored.find((member) => member.personId === 'L1000000002');
  assert.equal(doori.eligibilityMonths['2027-03'].qualification, '기초');
  assert.equal(doori.eligibilityMonths['2027-03'].fileName, '수급자구분변경이력_2027_02.xlsx');
  assert.equal(stored.length, 3);
  const cells = await page.$$eval('#membersView tbody tr[data-member-id]', (lines) => lines.map((line) => [line.querySelector('.member-name').textContent, line.querySelector('.eligibility-cell').textContent]));
  assert.deepEqual(cells, [
    ['김하나', '일반전달 자료가 없어 비교하지 않았습니다.'],
    ['박세나', '일반전달 자료가 없어 비교하지 않았습니다.'],
    ['이두리', '기초전달 자료가 없어 비교하지 않았습니다.'],
  ]);

  // February gives the comparison: 이두리's class changed and is marked.
  await page.fill('#eligibilityMonth', '2027-02');
  await page.dispatchEvent('#eligibilityMonth', 'change');
  await chooseFile('수급자구분변경이력_2027_02.xlsx', HISTORY);
  await page.click('#eligibilitySave');
  await page.waitForFunction(() => !document.getElementById('eligibilityDialog').open);
  await page.fill('#eligibilityMonth', '2027-03');
  await page.dispatchEvent('#eligibilityMonth', 'change');
  const changed = page.locator('#membersView tr:has-text("이두리") .is-changed');
  assert.equal(await changed.textContent(), '기초');
  assert.equal(await page.textContent('#membersView tr:has-text("이두리") .eligibility-hint'), '전달 감경 60% → 2027-03 기초');

  await page.click('#workflowBack');
  await page.click('#workflowBack');
  const texts = await noticeTexts(page);
  assert.equal(texts.some((text) => text.includes('수급자 자격을 최신화해야 합니다')), false);
});

test('on the 12th the self-diagnosis no longer stands on top; a new month brings the update back', async () => {
  await page.clock.setSystemTime(new Date('2027-03-12T10:00:00+09:00'));
  await page.clock.runFor(60 * 1000);
  const texts = await noticeTexts(page);
  assert.equal(texts[0], '김하나 급여제공계획서 입력');
  assert.equal(texts.at(-1), '서류 점검을 해야 합니다.');

  await page.clock.setSystemTime(new Date('2027-04-08T10:00:00+09:00'));
  await page.clock.runFor(60 * 1000);
  assert.equal((await noticeTexts(page))[0], '2027-04 수급자 자격을 최신화해야 합니다. 미갱신 3명');
});
