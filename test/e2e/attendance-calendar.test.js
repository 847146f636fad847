'use strict';
// The attendance calendar in Chromium on whole days of a real import: the flagged visits in
// the calendar, the day list and the month's issue list with their colours, a review of one
// visit and a batch of the issue list, both found again after a reload, a review that a later
// import of changed tags invalidates, the calendar range, the upcoming-visit rule around the
// page's clock, the context menu (closed first by the back step) and the reset.
const test = require('node:test');
const assert = require('node:assert/strict');
const { XLSX_TYPE, startSession, openApp, storedState } = require('./harness');
const { attendanceWorkbook } = require('../fixtures/workbooks');

const KIM = { person: '김하나', personId: 'L0000000001', worker: '이요양', phone: '010-1111-2222' };
const PARK = { person: '박두리', personId: 'L0000000002', worker: '최요양', phone: '010-3333-4444' };
const member = (who) => ({ id: `id:${who.personId}`, name: who.person, personId: who.personId, status: 'active', contractStart: '2026-01-01', contractEnd: '2026-12-31' });

// Monday 2026-03-16 13:00 in Seoul: one visit of today is done, one is still to come.
const visits = (parkEnd = '2026-03-13 15:50') => [
  { ...KIM, start: '2026-03-16 09:00', end: '2026-03-16 10:00', tagStart: '2026-03-16 08:58', tagEnd: '2026-03-16 10:01' },
  { ...KIM, start: '2026-03-16 14:00', end: '2026-03-16 15:00', tagStart: '', tagEnd: '' },
  { ...KIM, start: '2026-03-13 09:00', end: '2026-03-13 10:00', tagStart: '', tagEnd: '' },
  { ...PARK, start: '2026-03-13 14:00', end: '2026-03-13 15:00', tagStart: '2026-03-13 14:40', tagEnd: parkEnd },
  { ...PARK, start: '2026-03-12 14:00', end: '2026-03-12 15:00', tagStart: '2026-03-12 14:00', tagEnd: '' },
];

async function importDaily(tab, name, buffer) {
  await tab.evaluate(() => { document.getElementById('excelStatus').textContent = '-'; });
  await tab.setInputFiles('#excelDailyFile', { name, mimeType: XLSX_TYPE, buffer });
  await tab.waitForFunction(() => !excelBusy && !excelCommitInFlight && !centerSaving
    && !['-', '엑셀을 이 브라우저에서 읽는 중입니다…'].includes(document.getElementById('excelStatus').textContent));
  return tab.textContent('#excelStatus');
}

// A page at the clock above with both recipients registered and the day's list imported.
async function importedCenter(session) {
  const tab = await session.newPage();
  await tab.clock.install({ time: new Date('2026-03-16T13:00:00+09:00') });
  assert.equal(await openApp(tab), 'ready');
  await tab.evaluate(async (members) => {
    if (!(await persistCenter(members))) throw new Error('not saved');
    selectCenterView('attendance');
  }, [member(KIM), member(PARK)]);
  assert.match(await importDaily(tab, '전송내용_0316.xlsx', attendanceWorkbook('daily-transmission', visits())), /추가 5건/);
  return tab;
}

const issueLines = (tab) => tab.$$eval('#issueList .issue-line', (lines) => lines.map((line) => line.textContent));
const cardsOf = (tab, section) => tab.$$eval(`#dayList .day-${section} .recipient-card`, (cards) => cards.map((card) => card.querySelector('.recipient-name').textContent));
const pickDay = (tab, date) => tab.click(`#calendar .calendar-day[data-date="${date}"]`);
const review = async (tab, reason, memo) => {
  await tab.selectOption('#reviewReason', reason);
  await tab.fill('#reviewMemo', memo);
  await tab.click('#reviewSave');
  await tab.waitForFunction(() => !centerSaving && !document.getElementById('reviewDialog').open);
};
const storedRow = async (tab, personId, date, start) => (await storedState(tab)).data.rows.find((row) => row.personId === personId && row.date === date && row.start === start);

test('an imported month: flagged visits, single and batch reviews kept over a reload, and a review invalidated by changed tags', async () => {
  const session = await startSession();
  try {
    const tab = await importedCenter(session);

    // The calendar: Friday the 13th has two recipients to check.
    assert.equal(await tab.textContent('#monthTitle'), '2026년 3월');
    assert.match(await tab.textContent('#calendar .calendar-day[data-date="2026-03-13"]'), /일정 2건확인 2건/);
    await pickDay(tab, '2026-03-13');
    assert.equal(await tab.textContent('#dayTitle'), '3월 13일');
    assert.equal(await tab.textContent('#dayCount'), '수급자 수 2 / 0');
    assert.deepEqual(await cardsOf(tab, 'attention'), ['김하나', '박두리']);
    assert.equal(await tab.textContent('#dayList .day-general .dialog-note'), '해당 수급자가 없습니다.');
    const badges = await tab.$$eval('#dayList .visit-badges .badge', (nodes) => nodes.map((node) => [node.textContent, node.className]));
    assert.deepEqual(badges, [['태그찍지 않음', 'badge rfid-red'], ['계약·태그 시각 차이 합계 60분 초과', 'badge rfid-yellow']]);
    assert.match(await tab.getAttribute('#dayList .recipient-card:nth-of-type(1) .recipient-name', 'class'), /rfid-red/);

    // The month's open issues, with today's visit still to come.
    assert.deepEqual(await issueLines(tab), [
      '12일 박두리 님이 종료태그없음', '13일 김하나 님이 태그찍지 않음', '13일 박두리 님이 계약·태그 시각 차이 합계 60분 초과', '16일 김하나 님이 근무 예정',
    ]);
    assert.equal(await tab.textContent('#issueScope'), '2026년 3월 · 4개 날짜·수급자 항목 · 전체 수급자 · 확인 완료·미래 날짜 제외');

    // One visit reviewed from its card.
    await tab.click('#dayList .recipient-card:has-text("김하나") .visit-edit');
    assert.equal(await tab.textContent('#reviewVisit'), '2026-03-13 · 김하나 / 이요양');
    assert.equal(await tab.textContent('#reviewTimes'), '계약 09:00~10:00 / RFID 없음~없음');
    assert.equal(await tab.textContent('#reviewDeviation'), '시작 기록 없음 · 종료 기록 없음');
    await review(tab, '수급자 요청으로 일정변경', '보호자 통화');
    assert.equal(await tab.textContent('#message'), '확인 내용을 이 브라우저에 저장했습니다.');
    assert.deepEqual(await cardsOf(tab, 'general'), ['김하나']);
    const kim = await storedRow(tab, KIM.personId, '2026-03-13', '09:00');
    assert.equal(kim.review.reason, '수급자 요청으로 일정변경');
    assert.ok(kim.review.comparisonSignature, 'the review carries what it judged');

    // A batch of the issue list: the first line, then Shift to the second.
    await tab.click('#issueList .issue-line:nth-child(1)');
    await tab.click('#issueList .issue-line:nth-child(2)', { modifiers: ['Shift'] });
    assert.match(await tab.textContent('#selectionBar'), /^2개 항목 선택/);
    await tab.click('#selectionBar button:text("선택 항목 수정")');
    assert.equal(await tab.textContent('#reviewBatchBanner'), '선택한 2개 날짜·수급자 항목 / 2개 방문에 아래 확인 상황과 메모를 동일하게 일괄 적용합니다.');
    assert.equal(await tab.textContent('#reviewSave'), '2건 일괄 저장');
    await review(tab, '요양요원 출퇴근 시간차이', '요원 확인');
    assert.equal(await tab.textContent('#message'), '저장완료 · 선택한 2개 방문에 같은 확인 상황과 메모를 일괄 적용했습니다.');
    assert.equal(await tab.isVisible('#selectionBar'), false, 'the selection ends with the save');
    assert.deepEqual(await issueLines(tab), ['16일 김하나 님이 근무 예정']);

    // The profiles of a recipient and of a worker.
    await pickDay(tab, '2026-03-13');
    await tab.click('#dayList .day-general summary');
    await tab.click('#dayList .recipient-card:has-text("김하나") .recipient-name');
    assert.equal(await tab.textContent('#profileTitle'), '수급자 김하나');
    const fields = () => tab.$$eval('#profileFields dd', (nodes) => nodes.map((node) => node.textContent));
    assert.deepEqual(await fields(), ['2026-01-01 ~ 2026-12-31', '미등록', '미등록', '미등록']);
    await tab.click('#profileClose');
    await tab.click('#dayList .recipient-card:has-text("김하나") .visit-who button');
    assert.equal(await tab.textContent('#profileTitle'), '요원: 이요양');
    assert.deepEqual(await fields(), ['이요양', '01011112222', '김하나'], 'the directory\'s telephone');
    await tab.click('#profileClose');

    // After a reload every review is still there.
    assert.equal(await openApp(tab), 'ready');
    await tab.evaluate(() => selectCenterView('attendance'));
    assert.deepEqual(await issueLines(tab), ['16일 김하나 님이 근무 예정']);
    await pickDay(tab, '2026-03-13');
    assert.deepEqual(await cardsOf(tab, 'general'), ['김하나', '박두리']);
    assert.match(await tab.textContent('#dayList'), /확인한 사항: 요양요원 출퇴근 시간차이/);

    // The monthly tags arrive later with another end for 박두리: that review no longer counts.
    assert.match(await importDaily(tab, '전송내용_0316_2.xlsx', attendanceWorkbook('daily-transmission', visits('2026-03-13 15:55'))), /갱신·자료 보완 1건/);
    const park = await storedRow(tab, PARK.personId, '2026-03-13', '14:00');
    assert.ok(park.review.invalidatedAt);
    assert.deepEqual(await issueLines(tab), ['13일 박두리 님이 계약·태그 시각 차이 합계 60분 초과', '16일 김하나 님이 근무 예정']);
    assert.deepEqual(tab.problems, []);
  } finally {
    await session.close();
  }
});

test('the upcoming visit around the clock, the calendar range, the context menu and the reset', async () => {
  const session = await startSession();
  try {
    const tab = await importedCenter(session);

    // Today at 13:00 the 14:00 visit is to come; confirmed as assigned it needs nothing more.
    await pickDay(tab, '2026-03-16');
    const upcoming = '#dayList .visit-line:has-text("오후")';
    assert.match(await tab.textContent(`${upcoming} .visit-badges`), /^근무 예정$/);
    await tab.click(`${upcoming} .visit-edit`);
    await review(tab, '근무예정·배정 확인', '오늘 방문 예정 확인');
    assert.deepEqual(await issueLines(tab), [
      '12일 박두리 님이 종료태그없음', '13일 김하나 님이 태그찍지 않음', '13일 박두리 님이 계약·태그 시각 차이 합계 60분 초과',
    ]);
    // At 14:05 the start is due and no tag came: the confirmation no longer counts.
    await tab.clock.setSystemTime(new Date('2026-03-16T14:05:00+09:00'));
    await pickDay(tab, '2026-03-16');
    assert.match(await tab.textContent(`${upcoming} .visit-badges`), /태그찍지 않음/);
    assert.equal((await issueLines(tab)).at(-1), '16일 김하나 님이 태그찍지 않음');

    // A range of two days dragged on the calendar: 박두리's "수정" reviews both of its visits.
    const box = async (date) => tab.locator(`#calendar .calendar-day[data-date="${date}"]`).boundingBox();
    const from = await box('2026-03-12');
    const to = await box('2026-03-13');
    await tab.mouse.move(from.x + 10, from.y + 10);
    await tab.mouse.down();
    await tab.mouse.move(to.x + 10, to.y + 10, { steps: 4 });
    await tab.mouse.up();
    assert.equal(await tab.textContent('#dayTitle'), '3월 13일', 'the last day of the range is chosen');
    assert.match(await tab.textContent('#rangeBar'), /^2개 날짜 선택 · 오른쪽 수급자의 \[수정\]은 확인사항 일괄 수정/);
    // Its contract button opens the editor on both dates.
    await tab.click('#dayList .recipient-card:has-text("박두리") .contract-button');
    assert.deepEqual(await tab.evaluate(() => contractEditorDraft().selectedDates), ['2026-03-12', '2026-03-13']);
    await tab.evaluate(() => closeContractEditor());
    await tab.click('#dayList .recipient-card:has-text("박두리") .visit-edit');
    assert.equal(await tab.textContent('#reviewBatchBanner'), '박두리 · 선택한 2개 날짜 / 2개 방문의 확인사항을 일괄 수정합니다.');
    assert.equal(await tab.textContent('#reviewSave'), '2건 확인 내용 저장');
    await review(tab, '기타', '두 날 모두 확인');
    assert.equal(await tab.textContent('#message'), '선택한 2개 방문의 확인사항을 저장했습니다.');
    const parkRows = (await storedState(tab)).data.rows.filter((row) => row.personId === PARK.personId);
    assert.deepEqual(parkRows.map((row) => row.review && row.review.memo), ['두 날 모두 확인', '두 날 모두 확인']);
    await tab.click('#rangeBar button:text("선택 해제")');
    assert.equal(await tab.isVisible('#rangeBar'), false);

    // The context menu: nothing chosen gives a disabled item; on an issue line it reviews it.
    await tab.click('#calendarTitle', { button: 'right' });
    assert.equal(await tab.isDisabled('.rfid-menu button'), true);
    assert.equal(await tab.getAttribute('.rfid-menu button', 'title'), '수급자 카드나 요약 항목을 먼저 선택하세요.');
    // The back step closes the menu first and nothing else: the screen stays.
    await tab.keyboard.press('Backspace');
    assert.equal(await tab.locator('.rfid-menu').count(), 0);
    assert.equal(await tab.evaluate(() => document.getElementById('rfidModule').hidden), false);
    await tab.click('#issueList .issue-line:first-child', { button: 'right' });
    assert.equal(await tab.textContent('.rfid-menu .rfid-menu-title'), 'RFID 작업');
    assert.equal(await tab.isDisabled('.rfid-menu button'), false);
    // With its item focused, Escape and the back step's key close it too.
    await tab.keyboard.press('Escape');
    assert.equal(await tab.locator('.rfid-menu').count(), 0);
    await tab.click('#issueList .issue-line:first-child', { button: 'right' });
    await tab.keyboard.press('Backspace');
    assert.equal(await tab.locator('.rfid-menu').count(), 0);
    assert.equal(await tab.evaluate(() => document.getElementById('rfidModule').hidden), false);
    await tab.click('#issueList .issue-line:first-child', { button: 'right' });
    await tab.click('.rfid-menu button');
    assert.equal(await tab.evaluate(() => document.getElementById('reviewDialog').open), true);
    assert.match(await tab.textContent('#reviewVisit'), /^2026-03-13 · 김하나/);
    await tab.click('#reviewClose');

    // The reset offers the backup first, then empties recipients, rows and the history.
    await tab.click('#attendanceReset');
    assert.equal(await tab.textContent('#resetTitle'), '저장한 회원·보관 자료·일정·메모·가져오기 원본 이력을 모두 지울까요?');
    const [download] = await Promise.all([tab.waitForEvent('download'), tab.click('#resetBackup')]);
    assert.match(download.suggestedFilename(), /\.xlsx$/);
    await tab.click('#resetYes');
    await tab.waitForFunction(() => !centerSaving && document.getElementById('message').textContent === '등록된 일정을 표시했습니다.');
    const data = (await storedState(tab)).data;
    assert.deepEqual([data.rows.length, data.members.length, data.history.length], [0, 0, 0]);
    assert.equal((await tab.evaluate(() => CareStorage.listImports())).length, 0);
    assert.equal(await tab.textContent('#attendanceBanner'), '엑셀을 가져오거나 일정을 등록해 주세요.');
    assert.equal(await tab.textContent('#dataMode'), '등록 자료');
    assert.equal(await tab.textContent('#dayTitle'), '3월 16일');

    // A stored row of the old built-in demonstration leaves at the next start.
    await tab.evaluate(async () => {
      rows = [
        { id: '2026-03-02c', date: '2026-03-02', person: '정○○', worker: '윤○○', start: '15:00', end: '16:30', actualStart: '15:01', actualEnd: '' },
        { id: '2026-03-02d', date: '2026-03-02', person: '한○○', personId: 'L9', worker: '장○○', start: '13:00', end: '14:30', actualStart: '12:45', actualEnd: '14:45' },
      ];
      if (!(await save())) throw new Error('not saved');
    });
    assert.equal(await openApp(tab), 'ready');
    assert.deepEqual(await tab.evaluate(() => rows.map((row) => row.id)), ['2026-03-02d']);
    assert.deepEqual(tab.problems, []);
  } finally {
    await session.close();
  }
});
