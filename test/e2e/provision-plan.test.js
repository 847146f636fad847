'use strict';
// Provision plans as the office keeps them: the unfinished-plan notice leads to a new plan,
// needs, goals and frequencies are chosen and saved as a version, the history reopens it,
// it is printed, exported and read back, needs workbooks of several recipients are stored at
// once, the full backup is downloaded, and the renewal notice follows the saved contract.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const XLSX = require('xlsx');
const { XLSX_TYPE, openApp, storedState, visibleScreen, noticeTexts, sessionAt, registerRecipients } = require('./harness');
const { planNeedsList, sheetsWorkbook } = require('../fixtures/workbooks');

const SAVED = '저장완료 · 읽기 전용입니다. 수정하려면 [수정]을 누르세요.';

let session;
let page;
test.before(async () => {
  ({ session, page } = await sessionAt('2027-03-03T10:00:00+09:00'));
  await registerRecipients(page, [['김하나', 'L1000000001'], ['이두리', 'L1000000002'], ['박세나', 'L1000000003']], '2027-03-03',
    { contractStart: '2026-04-01', contractEnd: '2027-03-31', careGrade: '3등급' });
});
test.after(async () => { await session.close(); });

const stored = async () => (await storedState(page)).data.members;
const status = () => page.textContent('#planStatus');
const row = (id) => `#planNeedsTable tr[data-item-id="${id}"]`;

test('the notice of a missing plan opens a new plan; needs and goals are written and saved as a version', async () => {
  assert.ok((await noticeTexts(page)).includes('김하나 급여제공계획서 입력'));
  await page.click('#officeNoticeList a:has-text("김하나 급여제공계획서 입력")');
  assert.equal(await visibleScreen(page), 'provisionPlanModule');
  assert.equal(await status(), '새 계획서입니다. 회원정보는 수급자 정보에서 불러왔습니다. 필요내용을 선택해 저장하세요.');
  assert.equal(await page.inputValue('#planEditor input[name="number"]'), 'L1000000001-001');
  assert.equal(await page.inputValue('#planEditor input[name="contractEnd"]'), '2027-03-31');
  assert.equal(await page.textContent('#planNeedsTable'), '체크한 필요내용이 없습니다. [항목추가]를 눌러 필요한 항목을 선택하세요.');
  assert.equal(await page.inputValue('#planVersionChoice'), await page.evaluate(() => ProvisionPlanScreen.state.plan.id));

  // The full list, three needs chosen, one with its description and a hand-written line.
  await page.click('#planAddItems');
  assert.equal(await page.locator('#planNeedsTable tbody tr').count(), 78);
  assert.equal(await page.textContent('#planAddItems'), '추가 완료');
  for (const id of ['A03', 'L05', 'M02']) await page.check(`${row(id)} input[name="selected"]`);
  await page.check(`${row('A03')} input[name="detailSelected"]`);
  await page.check(`${row('A03')} input[name="manualSelected"]`);
  await page.fill(`${row('A03')} textarea[name="manual"]`, '<b>오른팔</b>부터 천천히');
  await page.fill(`${row('A03')} input[name="writer"]`, '=최관리');
  assert.equal(await page.textContent('#planCount'), '체크한 항목 3개');
  assert.equal(await page.textContent('#planDirty'), '저장하지 않은 변경이 있습니다.');
  // Un-checking drops both uses.
  await page.check(`${row('M02')} input[name="detailSelected"]`);
  await page.uncheck(`${row('M02')} input[name="selected"]`);
  assert.equal(await page.isChecked(`${row('M02')} input[name="detailSelected"]`), false);
  assert.equal(await page.isDisabled(`${row('M02')} textarea[name="detail"]`), true);

  // "추가 완료" saves the changed plan and shows the chosen needs, merged by area.
  await page.click('#planAddItems');
  await page.waitForFunction((text) => document.getElementById('planStatus').textContent === text, SAVED);
  assert.equal(await page.locator('#planNeedsTable tbody tr').count(), 2);
  assert.equal(await page.textContent('#planMode'), '읽기 전용 · [수정] 후 편집');
  assert.equal(await page.isDisabled('#planSave'), true);
  assert.equal(await page.textContent('#planComplete'), '필요내용·목표·주기 작성 미완료');
  let kim = (await stored()).find((member) => member.personId === 'L1000000001');
  assert.equal(kim.careProvisionPlans.length, 1);
  assert.deepEqual(kim.careProvisionPlans[0].items.filter((item) => item.selected).map((item) => item.id), ['A03', 'L05']);
  assert.equal(kim.currentProvisionPlanId, kim.careProvisionPlans[0].id);

  // Goals and frequencies per area complete it.
  await page.click('#planEdit');
  await page.click('#planTab-goals');
  assert.deepEqual(await page.$$eval('#planGoalsPanel tbody tr', (lines) => lines.map((line) => line.dataset.area)), ['신체활동지원', '정서지원']);
  for (const [area, values] of [['신체활동지원', ['청결 유지', '주 3회', '60', '가은']], ['정서지원', ['정서 안정', '주 1회', '30', '가은']]]) {
    const line = `#planGoalsPanel tr[data-area="${area}"]`;
    for (const [field, value] of ['goal', 'frequency', 'minutes', 'worker'].map((name, at) => [name, values[at]])) {
      await page.fill(`${line} input[name="${field}"]`, value);
    }
  }
  await page.click('#planTab-notice');
  await page.fill('#planNoticePanel input[name="noticeDate"]', '2027-03-04');
  await page.selectOption('#planNoticePanel select[name="consent"]', 'Y');
  await page.click('#planSave');
  await page.waitForFunction((text) => document.getElementById('planStatus').textContent === text, SAVED);
  assert.equal(await page.textContent('#planComplete'), '필요내용·목표·주기 작성 완료');
  kim = (await stored()).find((member) => member.personId === 'L1000000001');
  const plan = kim.careProvisionPlans[0];
  assert.deepEqual([plan.goalsCompleted, plan.noticeDate, plan.consent, plan.goals['정서지원'].frequency], [true, '2027-03-04', 'Y', '주 1회']);
  assert.equal(kim.contractPeriodSource.type, '급여제공계획서');
  assert.deepEqual(page.problems, []);
});

test('the history reopens the version read-only; the back step walks the tabs', async () => {
  await page.click('#planTab-history');
  assert.match(await page.textContent('#planHistory .plan-identity'), /^수급자 김하나 · 장기요양관리번호 L1000000001 · 등급 3등급/);
  assert.equal(await page.locator('#planHistory tbody tr').count(), 1);
  await page.dblclick('#planHistory tbody tr');
  assert.equal(await status(), '저장된 계획서 · 읽기 전용입니다. [수정]을 눌러 편집하세요.');
  assert.equal(await page.isDisabled('#planEditor input[name="number"]'), true);
  assert.equal(await page.isDisabled('#planExport'), false);
  assert.match(await page.textContent('#planVersionChoice'), /L1000000001-001 · 목표·주기 완료/);
  await page.click('#planTab-notice');
  await page.click('#workflowBack');
  assert.equal(await page.getAttribute('#planTab-goals', 'aria-selected'), 'true');
  await page.click('#workflowBack');
  await page.click('#workflowBack');
  assert.equal(await page.getAttribute('#planTab-history', 'aria-selected'), 'true');
  await page.dblclick('#planHistory tbody tr');
});

test('the print shows the stored texts as text in an A4 landscape frame', async () => {
  await page.evaluate(() => {
    window.printed = [];
    new MutationObserver((records) => records.forEach((record) => record.addedNodes.forEach((added) => {
      if (!added.classList || !added.classList.contains('provision-print-frame')) return;
      added.contentWindow.print = () => window.printed.push({
        text: added.contentDocument.body.innerText, bold: added.contentDocument.querySelectorAll('b').length,
        page: added.contentDocument.querySelector('style').textContent.includes('size: A4 landscape; margin: 12mm'),
      });
    }))).observe(document.body, { childList: true });
  });
  await page.click('#planPrint');
  await page.waitForFunction(() => window.printed.length === 1);
  const printed = await page.evaluate(() => window.printed[0]);
  assert.equal(printed.page, true);
  assert.equal(printed.bold, 0, 'no stored text became markup');
  for (const expected of ['장기요양 급여제공계획서', '김하나 · L1000000001 · L1000000001-001', '적용기간 2026-04-01 ~ 2027-03-31 · 작성일 2027-03-03',
    '옷갈아입기 도움', '<b>오른팔</b>부터 천천히', '=최관리', '청결 유지', '주 1회']) {
    assert.ok(printed.text.includes(expected), expected);
  }
});

test('the needs list is exported and read back into a draft; a file of another kind is refused', async () => {
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#planExport')]);
  assert.equal(download.suggestedFilename(), '김하나_급여제공계획서_2027-03-03.xlsx');
  assert.equal(await status(), '엑셀 다운로드 완료');
  const bytes = fs.readFileSync(await download.path());
  const book = XLSX.read(bytes, { type: 'buffer' });
  assert.equal(book.Sheets['필요내용'].L4.t, 's');
  assert.equal(book.Sheets['필요내용'].L4.v, '=최관리');

  await page.click('#planEdit');
  const before = (await storedState(page)).revision;
  await page.setInputFiles('#planNeedsFile', { name: '다른.xlsx', mimeType: XLSX_TYPE, buffer: sheetsWorkbook([{ name: '이력', rows: [['수급자명']] }]) });
  await page.waitForFunction(() => document.getElementById('planStatus').textContent.startsWith('불러오기 실패'));
  assert.equal(await status(), '불러오기 실패: 필요영역·필요내용 열이 있는 LIST 엑셀을 선택하세요.');

  // The exported file with one more need chosen in the office program.
  const sheet = book.Sheets['필요내용'];
  const m01 = XLSX.utils.sheet_to_json(sheet, { header: 1 }).findIndex((line) => line[14] === 'M01');
  sheet[XLSX.utils.encode_cell({ r: m01, c: 4 })] = { t: 's', v: '1' };
  const changed = XLSX.write(book, { type: 'buffer', bookType: 'xlsx' });
  await page.setInputFiles('#planNeedsFile', { name: '김하나.xlsx', mimeType: XLSX_TYPE, buffer: changed });
  await page.waitForSelector('#memberConfirmDialog[open]');
  assert.equal(await page.textContent('#memberConfirmTitle'), '김하나님의 현재 초안 필요내용을 이 엑셀 78개 항목(선택 3개)으로 바꿀까요? 저장 전까지는 초안입니다.');
  await page.click('#memberConfirmYes');
  await page.waitForFunction(() => document.getElementById('planStatus').textContent.startsWith('엑셀 필요내용을'));
  assert.equal(await page.textContent('#planCount'), '체크한 항목 3개');
  assert.equal(await page.inputValue(`${row('A03')} textarea[name="manual"]`), '<b>오른팔</b>부터 천천히');
  assert.equal((await storedState(page)).revision, before, 'nothing stored before saving');
  // Goals were cleared with the import: saving leaves the plan unfinished, and the notice says so.
  await page.click('#planSave');
  await page.waitForFunction((text) => document.getElementById('planStatus').textContent === text, SAVED);
  const texts = await page.evaluate(() => CareEligibility.officeNotices(centerMembers, employeeDirectory, memberToday()).map((notice) => notice.text));
  assert.ok(texts.includes('김하나 목표·주기 확인 필요'), texts.join('|'));
});

test('needs workbooks of several recipients are previewed and stored at once', async () => {
  const needs = [{ id: 'A01', area: '신체활동지원', need: '입을 옷 준비하기', selected: true }, { id: 'L50', area: '일상생활지원,환경관리', need: '취사', selected: true }];
  const goals = { 신체활동지원: { goal: '청결', frequency: '주 5회', minutes: '60', worker: '나래' }, '일상생활지원,환경관리': { goal: '식사', frequency: '주 5회', minutes: '60', worker: '나래' } };
  const info = (name, personId, number) => ({ 수급자명: name, 인정번호: personId, 계획서번호: number, 작성일: '2027-03-02', 적용시작: '2027-04-01', 적용종료: '2028-03-31', 계약시작일: '2027-04-01', 계약종료일: '2028-03-31' });
  const files = [
    { name: '이두리.xlsx', mimeType: XLSX_TYPE, buffer: planNeedsList({ needs, goals, info: info('이두리', 'L1000000002', 'B-1') }) },
    { name: '박세나.xlsx', mimeType: XLSX_TYPE, buffer: planNeedsList({ needs, goals, info: info('박세나', 'L1000000003', '') }) },
    { name: '모름.xlsx', mimeType: XLSX_TYPE, buffer: planNeedsList({ needs, goals, info: info('최가온', 'L1000000009', 'X-1') }) },
  ];
  await page.click('#planTab-list');
  await page.setInputFiles('#planBulkFile', files);
  await page.waitForSelector('#planBulkDialog[open]');
  assert.equal(await page.textContent('#planBulkSummary'), '선택 3개 파일 · 저장 가능 2개 · 제외 1개');
  assert.deepEqual(await page.$$eval('#planBulkPreview tbody tr', (lines) => lines.map((line) => line.cells[5].textContent)),
    ['새 이력 추가', '새 이력 추가', '제외: 인정번호에 맞는 수급자가 없습니다.']);
  await page.click('#planBulkSave');
  await page.waitForFunction(() => !document.getElementById('planBulkDialog').open);
  assert.equal(await page.textContent('#planSourceStatus'), '저장완료 · 필요내용 엑셀 2개를 수급자별 이력에 저장했습니다.');
  const members = await stored();
  const doori = members.find((member) => member.personId === 'L1000000002');
  const sena = members.find((member) => member.personId === 'L1000000003');
  assert.deepEqual([doori.careProvisionPlans[0].number, sena.careProvisionPlans[0].number], ['B-1', 'L1000000003-001']);
  assert.deepEqual([doori.contractStart, doori.contractEnd], ['2027-04-01', '2028-03-31']);
  // The list, by name, shows each recipient's current plan number.
  assert.deepEqual(await page.$$eval('#planList tbody tr', (lines) => lines.map((line) => [line.cells[4].textContent, line.cells[14].textContent])),
    [['김하나', 'L1000000001-001'], ['박세나', 'L1000000003-001'], ['이두리', 'B-1']]);
});

test('the search opens a recipient\'s history and the full backup holds every plan', async () => {
  await page.fill('#planRecipientSearch', '이');
  assert.equal(await page.textContent('#planRecipientResults'), '이두리 (L1000000002) · 이력 1건');
  await page.fill('#planRecipientSearch', '이두리');
  assert.equal(await page.getAttribute('#planTab-history', 'aria-selected'), 'true');
  await page.fill('#planRecipientSearch', '');
  assert.equal(await page.getAttribute('#planTab-list', 'aria-selected'), 'true');

  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#planBackup')]);
  assert.equal(download.suggestedFilename(), '급여제공계획서_전체백업_2027-03-03.xlsx');
  assert.equal(await page.textContent('#planSourceStatus'), '급여제공계획서 전체 엑셀 백업을 만들었습니다.');
  assert.equal(await page.isVisible('#planBackupHwpx'), false);
  const book = XLSX.read(fs.readFileSync(await download.path()), { type: 'buffer' });
  assert.deepEqual(book.SheetNames, ['계획서이력', '필요내용', '목표주기', '원본문서', '전체백업데이터']);
  const pieces = XLSX.utils.sheet_to_json(book.Sheets['전체백업데이터'], { header: 1 }).slice(1).map((line) => line[1]).join('');
  const payload = JSON.parse(pieces);
  assert.equal(payload.format, 'marigold-provision-backup');
  assert.deepEqual(payload.members.map((entry) => [entry.member.name, entry.plans.length]), [['김하나', 1], ['이두리', 1], ['박세나', 1]]);
});

test('a complete plan whose contract ends this month brings the renewal notice', async () => {
  await page.evaluate(() => openProvisionPlan(centerMembers.find((member) => member.personId === 'L1000000001').id, 'goals'));
  assert.equal(await page.getAttribute('#planTab-goals', 'aria-selected'), 'true');
  await page.click('#planEdit');
  for (const [area, values] of [['신체활동지원', ['청결 유지', '주 3회']], ['정서지원', ['정서 안정', '주 1회']], ['개인활동지원', ['외출', '월 1회']]]) {
    await page.fill(`#planGoalsPanel tr[data-area="${area}"] input[name="goal"]`, values[0]);
    await page.fill(`#planGoalsPanel tr[data-area="${area}"] input[name="frequency"]`, values[1]);
  }
  // Leaving with unsaved changes asks first; refusing stays.
  page.once('dialog', (dialog) => dialog.dismiss());
  await page.click('#planTab-list');
  assert.equal(await page.getAttribute('#planTab-goals', 'aria-selected'), 'true');
  await page.click('#planSave');
  await page.waitForFunction((text) => document.getElementById('planStatus').textContent === text, SAVED);
  await page.click('.rail-button:has-text("1. RFID")');
  await page.click('#assistBrandHome');
  const texts = await noticeTexts(page);
  assert.equal(texts.filter((text) => text === '김하나님 재계약으로 인한 갱신필요').length, 1, texts.join('|'));
  assert.equal(texts.some((text) => text.startsWith('이두리 ') || text.startsWith('박세나 ') || text.startsWith('김하나 목표')), false, texts.join('|'));
  assert.deepEqual(page.problems, []);
});

test('the counseling log of the month lists the saved plan\'s needs in its service rows', async () => {
  await page.evaluate(async () => {
    await openCareForm('changes', centerMembers.find((member) => member.personId === 'L1000000001').id);
    selectCareFormTab('services');
  });
  await page.waitForSelector('#careBody .care-plan-source');
  assert.match(await page.textContent('#careBody .care-plan-source'), /^급여제공계획서 L1000000001-001 · 2026-04-01 ~ 2027-03-31의 장기요양 필요내용을 불러왔습니다/);
  const needs = await page.$$eval('#careBody tr[data-service] textarea', (fields) => fields.map((field) => field.value));
  for (const expected of ['옷갈아입기 도움', '말벗 및 위로 등 정서적 지원', '외출시 동행']) assert.ok(needs.some((value) => value.includes(expected)), expected);
  assert.deepEqual(page.problems, []);
});

test('a page opened again over the stored plans boots and lists them', async () => {
  assert.equal(await openApp(page), 'ready');
  await page.evaluate(() => openProvisionPlans());
  assert.equal(await page.locator('#planList tbody tr').count(), 3);
  assert.deepEqual(page.problems, []);
});
