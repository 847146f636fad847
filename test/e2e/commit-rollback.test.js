'use strict';
// Every screen that commits, refused the way a commit is refused for real: another window of
// the same browser profile saved first, so this window's revision is stale. Each action is
// driven through its screen up to its own save; then the screen must say so in its own words,
// the stored document and the import history must be exactly as the other window left them,
// the live copy must be exactly as it was before the click (although the refused commit
// carried the action's changes), and what the user typed or chose must still be on screen.
// The start-up repair of contract snapshots is refused the same way while the page boots.
const test = require('node:test');
const assert = require('node:assert/strict');
const { XLSX_TYPE, openApp, storedState, sessionAt, dragBetween, noticeTexts } = require('./harness');
const { attendanceWorkbook, qualificationList, schedulePlanWorkbook } = require('../fixtures/workbooks');
const { CARE_BOOT_MODULES, CareBoot } = require('../../web/bootstrap.js');

const STALE = '다른 창에서 자료가 변경됐습니다. 새로고침한 뒤 다시 시도해 주세요.';
const CLOCK = '2026-03-16T13:00:00+09:00';   // a Monday: one visit of today is done, one still to come

const KIM = { person: '김하나', personId: 'L0000000001', worker: '이요양', phone: '010-1111-2222' };
const PARK = { person: '박두리', personId: 'L0000000002', worker: '최요양', phone: '010-3333-4444' };
const recipient = (who) => ({
  id: `id:${who.personId}`, name: who.person, personId: who.personId, status: 'active',
  contractStart: '2026-01-01', contractEnd: '2026-12-31', lastInputDate: '2026-03-10',
});
// Her weekly contract starts in April, so March's calendar shows only the imported visits.
const HAN = {
  id: 'id:L0000000003', name: '한봄날', personId: 'L0000000003', status: 'active', contractStart: '2026-04-01', contractEnd: '2026-12-31',
  birthDate: '1938-02-03', careGrade: '3등급', address: '서울 마포구 1', managerName: '이담당',
  recognitionStart: '2025-09-01', recognitionEnd: '2027-08-31', assignedWorker: '가은',
};
const HAN_RULE = { id: 'r1', worker: '가은', workerPhone: '010-5555-6666', start: '09:00', end: '11:00', visit: 0, weekdays: [1, 3], benefit: '방문요양' };
// The contract editor's draft of a permanent change: from 2026-04-13 on Tuesdays and Thursdays.
const HAN_DRAFT = {
  record: { person: HAN.name, personId: HAN.personId, worker: '가은', workerPhone: '010-5555-6666', date: '2026-04-13', start: '09:00', end: '11:00', benefit: '방문요양' },
  patterns: [{ id: 'r1', start: '10:00', end: '12:00', visit: 0, worker: '가은', workerPhone: '010-5555-6666', dates: ['2026-04-14', '2026-04-16'], sourceIds: [] }],
  effectiveFrom: '2026-04-13', period: { start: '2026-04-01', end: '2026-12-31' }, isChange: true, changeMode: 'timetable',
  selectedDates: ['2026-04-13'], coveredMonths: ['2026-04'], activeId: 'r1', modeDrafts: {},
  memberId: HAN.id, choices: [{ worker: '가은', workerPhone: '010-5555-6666' }],
};

const VISITS = [
  { ...KIM, start: '2026-03-16 09:00', end: '2026-03-16 10:00', tagStart: '2026-03-16 08:58', tagEnd: '2026-03-16 10:01' },
  { ...KIM, start: '2026-03-16 14:00', end: '2026-03-16 15:00', tagStart: '', tagEnd: '' },
  { ...KIM, start: '2026-03-13 09:00', end: '2026-03-13 10:00', tagStart: '', tagEnd: '' },
  { ...PARK, start: '2026-03-13 14:00', end: '2026-03-13 15:00', tagStart: '2026-03-13 14:40', tagEnd: '2026-03-13 15:50' },
  { ...PARK, start: '2026-03-12 14:00', end: '2026-03-12 15:00', tagStart: '2026-03-12 14:00', tagEnd: '' },
];
const ISSUES = ['12일 박두리 님이 종료태그없음', '13일 김하나 님이 태그찍지 않음', '13일 박두리 님이 계약·태그 시각 차이 합계 60분 초과', '16일 김하나 님이 근무 예정'];

let session;
let page;
// The stored record and the import history as the other window left them.
let baseline;

const byText = (selector) => page.textContent(selector);
const clear = (...ids) => page.evaluate((list) => list.forEach((id) => { document.getElementById(id).textContent = ''; }), ids);
const untilText = (id) => page.waitForFunction((wanted) => !centerSaving && document.getElementById(wanted).textContent !== '', id);
// Presses a screen's save button and answers what its message line says once the save ended.
async function pressAndRead(button, line) {
  await clear(line);
  await page.click(button);
  await untilText(line);
  return byText(`#${line}`);
}
const imports = () => page.evaluate(() => CareStorage.listImports());
const issueLines = () => page.$$eval('#issueList .issue-line', (lines) => lines.map((line) => line.textContent));

/** The live copy, each document field as JSON text. */
const live = () => page.evaluate(() => Object.fromEntries(Object.entries({
  rows, members: centerMembers, history: centerHistory, reports: careReports, staffReports,
  employees: employeeDirectory, officeTasks, centerProfile,
}).map(([field, value]) => [field, JSON.stringify(value)])));

/** The document of the last commit the page tried, each field as JSON text. */
const attempted = () => page.evaluate(() => (window.triedCommit
  ? Object.fromEntries(Object.entries(window.triedCommit.data).map(([field, value]) => [field, JSON.stringify(value)])) : null));
/** The import entry's file name and the options of the last commit the page tried. */
const attemptedWith = () => page.evaluate(() => ({ entry: window.triedCommit.entry, options: window.triedCommit.options }));

async function chooseFile(field, statusId, name, buffer, reading) {
  await page.evaluate((id) => { document.getElementById(id).textContent = '-'; }, statusId);
  await page.setInputFiles(field, { name, mimeType: XLSX_TYPE, buffer });
  await page.waitForFunction(({ id, busyText }) => {
    const text = document.getElementById(id).textContent;
    return document.querySelector('dialog[open]') || (text !== '-' && text !== busyText && !excelBusy && !excelCommitInFlight && !centerSaving);
  }, { id: statusId, busyText: reading });
}

const pickDay = (date) => page.click(`#calendar .calendar-day[data-date="${date}"]`);
const fillReview = async (reason, memo) => {
  await page.selectOption('#reviewReason', reason);
  await page.fill('#reviewMemo', memo);
};
// The review dialog as the user left it: its choice, its memo, still open.
const reviewKept = async (reason, memo) => {
  assert.equal(await page.evaluate(() => document.getElementById('reviewDialog').open), true);
  assert.deepEqual([await page.inputValue('#reviewReason'), await page.inputValue('#reviewMemo')], [reason, memo]);
};

test.before(async () => {
  ({ session, page } = await sessionAt(CLOCK));
  assert.equal(await page.evaluate(async ({ members, han, rule }) => {
    const ok = await persistCenter([...members, CareWeeklyContract.save(han, [rule], '2026-03-10T09:00:00.000+09:00')]);
    selectCenterView('attendance');
    return ok;
  }, { members: [recipient(KIM), recipient(PARK)], han: HAN, rule: HAN_RULE }), true);
  await chooseFile('#excelDailyFile', 'excelStatus', '전송내용_0316.xlsx', attendanceWorkbook('daily-transmission', VISITS), '엑셀을 이 브라우저에서 읽는 중입니다…');
  assert.match(await byText('#excelStatus'), /추가 5건/);
  // A change of 김하나's worker for the office to confirm on the home screen.
  assert.equal(await page.evaluate(() => persistCenter(centerMembers.map((member) => (member.personId === 'L0000000001'
    ? { ...member, assignmentNotifications: [{ id: 'n1', before: '이요양', after: '이요양, 최요양', date: '2026-03-10' }] } : member)))), true);
  assert.deepEqual(await issueLines(), ISSUES);

  // Another window of the same profile saves: every later commit of this page is refused.
  const other = await session.newPage();
  await other.clock.install({ time: new Date(CLOCK) });
  assert.equal(await openApp(other), 'ready');
  await other.evaluate(async () => { officeTasks = { ...officeTasks, tasks: [] }; if (!(await save())) throw new Error('not saved'); });
  await other.close();
  baseline = { state: await storedState(page), imports: await imports() };
  assert.equal(baseline.imports.length, 1);

  // Remembers what each commit carried, and passes it on unchanged.
  await page.evaluate(() => {
    const commit = CareStorage.commit;
    CareStorage.commit = (data, entry = null, options = {}) => {
      window.triedCommit = { data: JSON.parse(JSON.stringify(data)), entry: entry && entry.fileName, options: { ...options } };
      return commit.call(CareStorage, data, entry, options);
    };
  });
});
test.after(async () => { await session.close(); });

// Each action: `changes` are the document fields its commit carries; `open` brings its screen
// to the point of saving (storing nothing); `save` clicks and answers the screen's message;
// `kept` checks what the screen still shows; `close` leaves the screen for the next action.
const ACTIONS = [
  {
    name: 'a review of one visit (calendar card)',
    changes: ['rows'],
    message: STALE,
    async open() {
      await pickDay('2026-03-13');
      await page.click('#dayList .recipient-card:has-text("김하나") .visit-edit');
      await fillReview('수급자 요청으로 일정변경', '보호자 통화');
    },
    save: () => pressAndRead('#reviewSave', 'reviewError'),
    async kept() {
      await reviewKept('수급자 요청으로 일정변경', '보호자 통화');
      assert.deepEqual(await issueLines(), ISSUES);
    },
    close: () => page.click('#reviewClose'),
  },
  {
    name: 'a batch review of the issue list\'s selection',
    changes: ['rows'],
    message: '일괄 저장 실패 · 입력한 내용은 유지됩니다. 다시 저장해 주세요.',
    async open() {
      await page.click('#issueList .issue-line:nth-child(1)');
      await page.click('#issueList .issue-line:nth-child(2)', { modifiers: ['Shift'] });
      await page.click('#selectionBar button:text("선택 항목 수정")');
      assert.equal(await byText('#reviewSave'), '2건 일괄 저장');
      await fillReview('요양요원 출퇴근 시간차이', '요원 확인');
    },
    save: () => pressAndRead('#reviewSave', 'reviewError'),
    async kept() {
      await reviewKept('요양요원 출퇴근 시간차이', '요원 확인');
      assert.match(await byText('#selectionBar'), /^2개 항목 선택/);
      assert.deepEqual(await issueLines(), ISSUES);
    },
    async close() {
      await page.click('#reviewClose');
      await page.click('#selectionBar button:text("선택 해제")');
    },
  },
  {
    name: 'a batch review of a calendar range',
    changes: ['rows'],
    message: '일괄 저장하지 못했습니다. 기존 기록은 유지했습니다.',
    async open() {
      const dayCell = (date) => page.locator(`#calendar .calendar-day[data-date="${date}"]`);
      await dragBetween(page, dayCell('2026-03-12'), dayCell('2026-03-13'));
      assert.match(await byText('#rangeBar'), /^2개 날짜 선택/);
      await page.click('#dayList .recipient-card:has-text("박두리") .visit-edit');
      assert.equal(await byText('#reviewSave'), '2건 확인 내용 저장');
      await fillReview('기타', '두 날 모두 확인');
    },
    save: () => pressAndRead('#reviewSave', 'reviewError'),
    async kept() {
      await reviewKept('기타', '두 날 모두 확인');
      assert.match(await byText('#rangeBar'), /^2개 날짜 선택/);
    },
    async close() {
      await page.click('#reviewClose');
      await page.click('#rangeBar button:text("선택 해제")');
    },
  },
  {
    name: 'the attendance import of a daily list (rows, members and its entry in one commit)',
    changes: ['rows', 'members'],
    message: '저장하지 못했습니다. 기존 자료는 유지했습니다.',
    async open() {},
    async save() {
      // A new visit, and a stored one that becomes 김하나's latest contract.
      const file = attendanceWorkbook('daily-transmission', [VISITS[2], { ...PARK, start: '2026-03-16 15:00', end: '2026-03-16 16:00' }]);
      await chooseFile('#excelDailyFile', 'excelStatus', '전송내용_0316_오후.xlsx', file, '엑셀을 이 브라우저에서 읽는 중입니다…');
      return byText('#excelStatus');
    },
    async kept() {
      // The file's preview stays, and "다시 적용" (among the folded file fields) offers the apply again.
      assert.equal(await page.isVisible('#excelPreview'), true);
      assert.match(await byText('#excelPreview'), /박두리/);
      assert.deepEqual(await page.$eval('#excelRetry', (button) => [button.hidden, button.disabled]), [false, false]);
      assert.equal((await attemptedWith()).entry, '전송내용_0316_오후.xlsx', 'the entry went with the refused commit');
      assert.deepEqual(await issueLines(), ISSUES);
    },
    async close() {},
  },
  {
    name: 'the schedule-plan workbook (members and the directory together)',
    changes: ['members', 'employees'],
    message: '저장하지 못했습니다. 기존 일정과 직원정보는 유지했습니다.',
    async open() {
      const plan = schedulePlanWorkbook([
        { 일자: '2026-04-02', 시작시간: '09:00', 종료시간: '10:00', 수급자명: KIM.person, 수급자인정번호: KIM.personId, 요양보호사명: '새요원', 요양보호사번호: 'R-31', 서비스구분: '방문요양' },
      ]);
      await chooseFile('#monthlyPlanFile', 'monthlyPlanStatus', '일정계획_202604.xlsx', plan, '일정계획을 읽는 중입니다…');
      assert.equal(await page.evaluate(() => document.getElementById('monthlyPlanDialog').open), true);
    },
    async save() {
      await clear('monthlyPlanAlert');
      await page.click('#monthlyPlanApply');
      await untilText('monthlyPlanAlert');
      assert.equal(await byText('#monthlyPlanAlert'), STALE);
      return byText('#monthlyPlanStatus');
    },
    async kept() {
      assert.equal(await page.evaluate(() => document.getElementById('monthlyPlanDialog').open), true);
      assert.match(await byText('#monthlyPlanSummary'), /^2026-04 · 1명 · 1방문/);
      assert.deepEqual(await page.$$eval('#monthlyPlanSaved li', (items) => items.map((item) => item.textContent)), ['아직 저장된 월간 일정이 없습니다.']);
    },
    close: () => page.click('#monthlyPlanCancel'),
  },
  {
    name: 'the reset "예시 자료 초기화" after its question',
    changes: ['rows', 'members'],
    message: STALE,
    async open() {
      await page.click('#attendanceReset');
      await page.waitForSelector('#resetDialog[open]');
    },
    async save() {
      await page.click('#resetYes');
      await untilText('message');
      return byText('#message');
    },
    async kept() {
      // The calendar still shows the imported month; the history kept its entry (checked above)
      // although the refused commit would have cleared it.
      assert.equal((await attemptedWith()).options.clearImports, true);
      assert.deepEqual(await issueLines(), ISSUES);
      assert.notEqual(await byText('#attendanceBanner'), '엑셀을 가져오거나 일정을 등록해 주세요.');
    },
    async close() {},
  },
  {
    name: '"센터정보 수정" of the recipient list',
    changes: ['centerProfile'],
    message: `저장하지 못했습니다. 기존 센터정보는 유지됩니다. ${STALE}`,
    async open() {
      await page.evaluate(() => selectCenterView('members'));
      await page.click('#membersView button:has-text("센터정보 수정")');
      await page.fill('#centerProfileForm [name="name"]', '햇살센터');
      await page.fill('#centerProfileForm [name="institutionCode"]', '31234567890');
    },
    save: () => pressAndRead('#centerProfileSave', 'centerProfileStatus'),
    async kept() {
      assert.equal(await page.evaluate(() => document.getElementById('centerProfileDialog').open), true);
      assert.deepEqual([await page.inputValue('#centerProfileForm [name="name"]'), await page.inputValue('#centerProfileForm [name="institutionCode"]')],
        ['햇살센터', '31234567890']);
      assert.match(await byText('#membersView .center-profile'), /센터기관번호: 미등록/);
    },
    close: () => page.click('#centerProfileCancel'),
  },
  {
    name: 'the qualification workbook\'s save',
    changes: ['members'],
    message: `저장하지 못했습니다. 기존 자격은 유지됩니다. ${STALE}`,
    async open() {
      const history = qualificationList([{
        name: '이력',
        rows: [['수급자명', '인정관리번호', '자격', '적용일자', '종료일자'],
          [KIM.person, KIM.personId, '기초', '2026-01-01', '9999-12-31'], [PARK.person, PARK.personId, '일반', '2026-01-01', '9999-12-31']],
      }]);
      await chooseFile('#eligibilityFile', 'eligibilityStatus', '수급자구분변경이력_2026_03.xlsx', history, '자격 엑셀을 읽는 중입니다…');
      assert.equal(await byText('#eligibilitySummary'), '2026-03 · 자격 저장 2명 · 신규 0명 · 보관 제외 0명 · 적용기간 해당 없음 0명');
    },
    save: () => pressAndRead('#eligibilitySave', 'eligibilityAlert'),
    async kept() {
      assert.equal(await page.evaluate(() => document.getElementById('eligibilityDialog').open), true);
      assert.equal(await page.inputValue('#eligibilityImportMonth'), '2026-03');
      assert.equal(await page.isEnabled('#eligibilitySave'), true);
      assert.equal(await page.locator('#membersView tr:has-text("김하나") .eligibility-cell .is-changed').count(), 0);
    },
    close: () => page.click('#eligibilityCancel'),
  },
  {
    name: 'the confirmation of a changed assigned worker (office notice "확인")',
    changes: ['members'],
    message: `확인 상태를 저장하지 못했습니다. ${STALE}`,
    async open() {
      await page.evaluate(() => showAssistModule(false));
      assert.ok((await noticeTexts(page)).includes('수급자(김하나) 담당요원 변경'));
    },
    async save() {
      await clear('officeNoticeStatus');
      await page.locator('#officeNoticeList .notice-item', { hasText: '수급자(김하나) 담당요원 변경' }).locator('button', { hasText: '확인' }).click();
      await untilText('officeNoticeStatus');
      return byText('#officeNoticeStatus');
    },
    async kept() {
      const notice = page.locator('#officeNoticeList .notice-item', { hasText: '수급자(김하나) 담당요원 변경' });
      assert.equal(await notice.count(), 1);
      assert.equal(await notice.locator('button', { hasText: '확인' }).isEnabled(), true);
    },
    async close() {},
  },
  {
    name: 'the related document 표준약관변경사유서',
    changes: ['officeTasks'],
    message: '문서를 저장하지 못했습니다.',
    async open() {
      await page.evaluate(() => showRelatedDocuments());
      await page.click('#relatedDocumentCard03');
      await page.waitForSelector('#termsChangeEditor:not([hidden])');
      await page.click('#termsChangeNew');
      await page.selectOption('#termsChangeMember', `id:${KIM.personId}`);
      await page.fill('#termsChangeForm [name="afterTime"]', '13:00 ~ 15:00 (120분)');
      await page.fill('#termsChangeForm [name="reason"]', '주간보호 이용');
    },
    save: () => pressAndRead('#termsChangeSave', 'termsChangeStatus'),
    async kept() {
      assert.deepEqual([await page.inputValue('#termsChangeForm [name="afterTime"]'), await page.inputValue('#termsChangeForm [name="reason"]'),
        await page.inputValue('#termsChangeMember')], ['13:00 ~ 15:00 (120분)', '주간보호 이용', `id:${KIM.personId}`]);
      assert.equal(await byText('#termsChangeSaved'), '저장한 문서 없음');
    },
    async close() {},
  },
  {
    name: 'the permanent timetable change with its statement (members and the related documents together)',
    changes: ['members', 'officeTasks'],
    message: '저장하지 못했습니다. 두 시간표와 서류는 변경하지 않았습니다. 다시 시도할 수 있습니다.',
    async open() {
      assert.equal(await page.evaluate((draft) => {
        window.editorMessages = [];
        const editor = {
          draft: { ...draft, editorMember: centerMembers.find((one) => one.id === draft.memberId) },
          showError: (text) => editorMessages.push(text), close: () => editorMessages.push('closed'),
        };
        return beginPermanentChange(editor);
      }, HAN_DRAFT), true);
      await page.waitForSelector('#permanentChangeDialog[open]');
      await page.fill('#termsChangeForm [name="reason"]', '병원 진료 시간 변경');
      // The print dialog must not open: nothing was stored to print.
      await page.evaluate(() => {
        window.printed = 0;
        TermsChangePrint.frame().contentWindow.print = () => { window.printed += 1; };
      });
    },
    save: () => pressAndRead('#permanentChangePrint', 'permanentChangeAlert'),
    async kept() {
      assert.equal(await page.evaluate(() => document.getElementById('permanentChangeDialog').open), true);
      assert.equal(await page.inputValue('#termsChangeForm [name="reason"]'), '병원 진료 시간 변경');
      assert.equal(await page.isEnabled('#permanentChangePrint'), true);
      assert.deepEqual(await page.evaluate(() => [window.printed, editorMessages]), [0, []]);
    },
    async close() {
      await page.click('#permanentChangeCancel');
      await page.waitForFunction(() => !document.getElementById('permanentChangeDialog').open);
    },
  },
];

for (const action of ACTIONS) {
  test(`refused after another window saved: ${action.name}`, async () => {
    try {
      await action.open();
      const before = await live();
      await page.evaluate(() => { window.triedCommit = null; document.getElementById('message').textContent = ''; });
      assert.equal(await action.save(), action.message);
      assert.equal(await page.evaluate(() => lastSaveFailure), STALE, 'the commit was refused as stale');
      const tried = await attempted();
      assert.ok(tried, 'a commit was tried');
      for (const field of action.changes) assert.notEqual(tried[field], before[field], `the refused commit carried a changed ${field}`);
      assert.deepEqual(await live(), before, 'the live copy is put back');
      assert.deepEqual(await storedState(page), baseline.state, 'the stored document is unchanged');
      assert.deepEqual(await imports(), baseline.imports, 'the import history is unchanged');
      await action.kept();
    } catch (error) {
      // A dialog left open would block the next action: this one's failure stays its own.
      await action.close().catch(() => {});
      throw error;
    }
    await action.close();
    assert.deepEqual(page.problems, []);
  });
}

test('the start-up repair of contract snapshots, refused while the page boots, stops the boot and changes nothing', async () => {
  // An older import kept a later contracted time of 김하나's visit as a conflict; the repair
  // at every start puts it on the member.
  const seed = await session.newPage();
  await seed.clock.install({ time: new Date(CLOCK) });
  assert.equal(await openApp(seed), 'ready');
  const row = await seed.evaluate(() => rows.find((one) => one.personId === 'L0000000001' && one.date === '2026-03-13'));
  const seeded = await seed.evaluate(async (visit) => (await CareCenter.commit({}, {
    entry: {
      id: 'older-import', fileName: '전송내용_0313.xlsx', fileData: null, fileRemoved: false, importedAt: '2026-03-14T00:00:00.000Z',
      memberIds: ['id:L0000000001'],
      conflicts: [{
        reason: CareExcelImport.PAST_REASON, memberId: 'id:L0000000001', existing: { id: visit.id },
        incoming: { person: visit.person, personId: visit.personId, date: visit.date, start: '09:30', end: '10:30' },
      }],
    },
  })).ok, row);
  assert.equal(seeded, true);
  const loaded = await storedState(seed);
  await seed.close();

  // This window has read the document and is still loading its modules (the last one is
  // held back) when another window starts, repairs and commits.
  const booting = await session.newPage();
  await booting.clock.install({ time: new Date(CLOCK) });
  let reached;
  const held = new Promise((resolve) => { reached = resolve; });
  let release;
  const released = new Promise((resolve) => { release = resolve; });
  const last = `/${CareBoot.moduleUrl(CARE_BOOT_MODULES.at(-1))}`;
  await booting.route((address) => address.pathname + address.search === last, async (route) => {
    reached();
    await released;
    await route.continue();
  });
  const boot = openApp(booting);
  await held;
  const other = await session.newPage();
  await other.clock.install({ time: new Date(CLOCK) });
  assert.equal(await openApp(other), 'ready');
  const repaired = await storedState(other);
  assert.equal(repaired.revision, loaded.revision + 1, 'the other window stored the repair');
  await other.close();
  release();

  assert.equal(await boot, 'failed');
  assert.equal(await booting.textContent('#appLoading'),
    '자료를 열지 못했습니다: 최신 계약시간 이력을 복원하지 못했습니다. 기존 기록은 유지됩니다. 기존 저장 자료는 그대로 유지됩니다.');
  assert.equal(await booting.evaluate(() => lastSaveFailure), STALE);
  assert.deepEqual(await storedState(booting), repaired);
  // The live copy is the document as this window read it: no snapshot was put on 김하나.
  assert.equal(await booting.evaluate(() => JSON.stringify(centerMembers)), JSON.stringify(loaded.data.members));
  const kim = (members) => members.find((one) => one.personId === 'L0000000001');
  assert.equal(kim(loaded.data.members).latestContracts, undefined);
  assert.equal(kim(repaired.data.members).latestContracts[row.id].start, '09:30', 'the repair would have changed 김하나');
  await booting.close();
});
