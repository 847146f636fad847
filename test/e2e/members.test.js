'use strict';
// The recipient screen as the office uses it: register, edit, archive, restore and delete
// (each asked first), the one-month check, the center profile, the new-member contract
// setup of an import, and a refused commit that leaves the list as it was.
const test = require('node:test');
const assert = require('node:assert/strict');
const { openApp, storedState, sessionAt } = require('./harness');

let session;
let page;
test.before(async () => {
  ({ session, page } = await sessionAt('2027-03-15T10:00:00+09:00'));
  await page.click('#assistTile02');
  await page.click('#recipientHomeCard01');
  await page.waitForSelector('#masterModule:not([hidden])');
});
test.after(async () => { await session.close(); });

const listNames = () => page.$$eval('#membersView tr[data-member-id] .member-name strong', (nodes) => nodes.map((node) => node.textContent));
const archiveNames = () => page.$$eval('#memberArchiveList tr[data-member-id] td:first-child', (nodes) => nodes.map((node) => node.textContent));
const statusText = () => page.textContent('#memberStatus');

async function register(name, personId) {
  const answers = [name, personId];
  const handler = (dialog) => dialog.accept(answers.shift());
  page.on('dialog', handler);
  await page.click('#memberAdd');
  await page.waitForSelector('#memberEditDialog[open]');
  page.off('dialog', handler);
}

/** Answers the page's confirmation dialog; a yes waits until the screen told how it went. */
async function confirm(expectedTitle, yes = true) {
  await page.waitForSelector('#memberConfirmDialog[open]');
  assert.equal(await page.textContent('#memberConfirmTitle'), expectedTitle);
  await page.evaluate(() => { document.getElementById('memberStatus').textContent = ''; });
  await page.click(yes ? '#memberConfirmYes' : '#memberConfirmNo');
  if (yes) await page.waitForFunction(() => document.getElementById('memberStatus').textContent !== '');
  else await page.waitForFunction(() => !document.getElementById('memberConfirmDialog').open);
}

async function saveEdit(values) {
  for (const [name, value] of Object.entries(values)) await page.fill(`#memberEditForm [name="${name}"]`, value);
  await page.evaluate(() => { document.getElementById('memberEditStatus').textContent = ''; });
  await page.click('#memberEditSave');
  await page.waitForFunction(() => !centerSaving && (!document.getElementById('memberEditDialog').open || document.getElementById('memberEditStatus').textContent));
  return page.textContent('#memberEditStatus');
}

test('a registered recipient is edited with its checks and shown in the list', async () => {
  assert.equal(await page.textContent('#membersView .empty-note'), '등록된 회원이 없습니다. 엑셀을 가져오면 등록할 수 있습니다.');
  assert.match(await page.textContent('#membersView .center-profile'), /금잔화재가장기요양\(센터\)센터기관번호: 미등록/);
  await register('김하나', 'L1000000001');
  assert.equal(await page.textContent('#memberEditTitle'), '김하나 회원 정보');
  assert.equal(await page.textContent('#memberEditNumber'), '인정번호 L1000000001');
  assert.equal(await saveEdit({ contractStart: '2027-03-01', contractEnd: '' }), '계약 시작일과 종료일을 확인해 주세요.');
  assert.equal(await saveEdit({ contractEnd: '2027-02-28' }), '계약 시작일과 종료일을 확인해 주세요.');
  assert.equal(await saveEdit({ contractEnd: '2028-02-29', careGrade: '3등급', guardianName: '김보호', note: '<b>야간 불가</b>' }), '');
  assert.equal(await statusText(), '회원 정보와 계약기간을 저장했습니다.');
  const line = page.locator('#membersView tr[data-member-id="id:L1000000001"]');
  assert.match(await line.textContent(), /2027-03-01 ~ 2028-02-29/);
  assert.match(await line.textContent(), /2027-03-15.*2027-04-15/);
  assert.equal(await line.locator('button', { hasText: '미등록' }).count(), 1);
  const stored = (await storedState(page)).data.members[0];
  assert.deepEqual([stored.careGrade, stored.guardianName, stored.note], ['3등급', '김보호', '<b>야간 불가</b>']);

  await register('이두리', 'L1000000002');
  await page.click('#memberEditClose');
  assert.deepEqual(await listNames(), ['김하나', '이두리']);
  await page.fill('#memberSearch', 'L1000000002');
  assert.deepEqual(await listNames(), ['이두리']);
  await page.fill('#memberSearch', '');
});

test('archive, restore and delete are asked first; no keeps everything', async () => {
  const line = () => page.locator('#membersView tr[data-member-id="id:L1000000002"]');
  await line().locator('button', { hasText: '보관' }).click();
  assert.equal(await page.textContent('#memberConfirmText'), '자료를 유지한 채 ‘보관된 내용’으로 옮깁니다.');
  await confirm('이두리 회원을 보관하시겠습니까?', false);
  assert.deepEqual(await listNames(), ['김하나', '이두리']);

  await line().locator('button', { hasText: '보관' }).click();
  await confirm('이두리 회원을 보관하시겠습니까?');
  assert.equal(await statusText(), '이두리: 보관했습니다.');
  assert.deepEqual(await listNames(), ['김하나']);
  assert.deepEqual(await archiveNames(), ['이두리']);

  await page.click('#memberArchiveList button:has-text("내용 보기")');
  assert.equal(await page.textContent('#memberDetailsTitle'), '이두리 보관 내용');
  assert.match(await page.textContent('#memberDetailsBody'), /출퇴근·일정 0건/);
  await page.click('#memberDetailsClose');

  await page.click('#memberArchiveList button:has-text("복원")');
  await confirm('이두리 회원을 복원하시겠습니까?');
  assert.deepEqual(await listNames(), ['김하나', '이두리']);
  assert.equal(await page.textContent('#memberArchiveList'), '보관된 내용이 없습니다.');

  await line().locator('button', { hasText: '삭제' }).click();
  assert.equal(await page.textContent('#memberConfirmText'), '회원정보와 출퇴근·일정·메모를 삭제하며, 이 회원이 포함된 가져오기 원본 파일도 제거합니다.');
  await confirm('이두리 회원을 삭제하시겠습니까?');
  assert.equal(await statusText(), '이두리: 삭제했습니다.');
  assert.deepEqual((await storedState(page)).data.members.map((member) => member.name), ['김하나']);
});

test('the center profile is edited, and an empty code refused', async () => {
  await page.click('#membersView button:has-text("센터정보 수정")');
  await page.fill('#centerProfileForm [name="institutionCode"]', ' ');
  await page.click('#centerProfileSave');
  assert.equal(await page.textContent('#centerProfileStatus'), '센터 이름과 기관번호를 입력하세요.');
  await page.fill('#centerProfileForm [name="institutionCode"]', '31234567890');
  await page.click('#centerProfileSave');
  await page.waitForFunction(() => !document.getElementById('centerProfileDialog').open);
  assert.equal(await statusText(), '저장완료 · 센터정보를 저장했습니다.');
  assert.match(await page.textContent('#membersView .center-profile'), /센터기관번호: 31234567890/);
  const profile = (await storedState(page)).data.centerProfile;
  assert.deepEqual([profile.institutionCode, profile.edited], ['31234567890', true]);
});

test('the new-member setup of an import asks for the periods it needs', async () => {
  const records = [
    { person: '김하나', personId: 'L1000000001', date: '2027-03-10', worker: '가은', start: '09:00', end: '10:00' },
    { person: '박세나', personId: 'L1000000003', date: '2027-03-10', worker: '나래', workerPhone: '010-2222-3333', start: '11:00', end: '12:00' },
  ];
  const answer = page.evaluate((given) => prepareMemberImport(given).then((result) => result || null), records);
  await page.waitForSelector('#memberSetupDialog[open]');
  assert.equal(await page.textContent('#memberSetupIntro'), '신규 또는 계약기간 미설정·보관 회원 1명입니다. 회원별로 확인한 뒤 가져와 주세요.');
  assert.deepEqual(await page.$$eval('#memberSetupList tbody tr td:nth-child(2)', (cells) => cells.map((cell) => cell.textContent)), ['신규·미설정']);
  await page.click('#memberSetupApply');
  assert.equal(await page.textContent('#memberSetupStatus'), '박세나: 계약 시작일·종료일을 확인해 주세요.');

  await page.click('#memberSetupList button:has-text("계약기간 설정")');
  assert.equal(await page.textContent('#memberPeriodTitle'), '박세나 · 계약기간 설정');
  await page.fill('#memberPeriodForm [name="start"]', '2027-03-01');
  await page.fill('#memberPeriodForm [name="end"]', '2027-02-01');
  await page.click('#memberPeriodSave');
  assert.equal(await page.textContent('#memberPeriodStatus'), '계약 시작일·종료일을 확인해 주세요.');
  await page.fill('#memberPeriodForm [name="end"]', '2028-02-29');
  await page.click('#memberPeriodSave');
  assert.equal(await page.textContent('#memberSetupStatus'), '계약기간을 임시 설정했습니다. 마지막 저장을 눌러 확정해 주세요.');
  await page.click('#memberSetupApply');
  const result = await answer;
  assert.deepEqual(result.members.map((member) => [member.name, member.contractStart, member.contractEnd, member.assignedWorker || '']), [
    ['김하나', '2027-03-01', '2028-02-29', ''], ['박세나', '2027-03-01', '2028-02-29', '나래'],
  ]);
  assert.equal(result.records.length, 2);
  // Nothing is stored by the setup itself.
  assert.equal((await storedState(page)).data.members.length, 1);

  // Cancelling answers nothing.
  const cancelled = page.evaluate((given) => prepareMemberImport(given).then((value) => value === undefined), records);
  await page.waitForSelector('#memberSetupDialog[open]');
  await page.click('#memberSetupCancel');
  assert.equal(await cancelled, true);
});

test('the one-month check lists recipients without input and applies the choices', async () => {
  await page.clock.setSystemTime(new Date('2027-04-20T10:00:00+09:00'));
  await page.click('#memberRetentionCheck');
  await page.waitForSelector('#memberRetentionDialog[open]');
  assert.deepEqual(await page.$$eval('#memberRetentionList tbody tr', (lines) => lines.map((line) => [...line.cells].slice(0, 3).map((cell) => cell.textContent))), [
    ['김하나', '2027-03-15', '2027-04-15'],
  ]);
  await page.click('#memberRetentionLater');
  await page.waitForFunction(() => !document.getElementById('memberRetentionDialog').open && !centerSaving);
  assert.equal((await storedState(page)).data.members[0].remindAfter, '2027-04-21');
  // The button ignores the postponement; the automatic run does not.
  assert.equal(await page.evaluate(() => checkMemberRetention(false)), false);
  await page.click('#memberRetentionCheck');
  await page.waitForSelector('#memberRetentionDialog[open]');
  await page.selectOption('#memberRetentionList select', 'archive');
  await page.click('#memberRetentionApply');
  await page.waitForFunction(() => !document.getElementById('memberRetentionDialog').open && !centerSaving);
  assert.deepEqual(await archiveNames(), ['김하나']);
  await page.click('#memberRetentionCheck');
  assert.equal(await statusText(), '한 달 동안 입력이 없는 회원이 없습니다.');
});

test('when another window saved first, a restore fails and the lists stay as they were', async () => {
  const other = await session.newPage();
  await openApp(other);
  await other.evaluate(async () => { officeTasks = { ...officeTasks, tasks: [] }; if (!(await save())) throw new Error('not saved'); });
  await other.close();
  const before = await storedState(page);
  await page.click('#memberArchiveList button:has-text("복원")');
  await confirm('김하나 회원을 복원하시겠습니까?');
  assert.equal(await statusText(), '저장하지 못했습니다. 다른 창에서 자료가 변경됐습니다. 새로고침한 뒤 다시 시도해 주세요.');
  assert.deepEqual(await archiveNames(), ['김하나']);
  assert.deepEqual(await listNames(), []);
  assert.equal((await storedState(page)).revision, before.revision);
  assert.equal(await page.evaluate(() => centerMembers[0].status), 'archived');
});

