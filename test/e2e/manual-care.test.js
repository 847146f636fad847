'use strict';
// Hand records of untagged visits the way the office makes them: the review of a visit or a
// batch with "태그누락(수기)" opens the sheet, the actual times are confirmed, the service
// record and delivery confirmation are printed from the preview, and only then is the review
// saved with a hand record per visit. Family care saves without paper.
// March 2027 starts on a Monday; the contract from the 2nd gives Mondays 8, 15, 22, 29 and
// Thursdays 4, 11, 18, 25: eight planned visits without any tag.
const test = require('node:test');
const assert = require('node:assert/strict');
const { startSession, openApp, storedState } = require('./harness');

const HAN = {
  id: 'id:L3000000001', name: '한봄날', personId: 'L3000000001', status: 'active', contractStart: '2027-03-02', contractEnd: '2027-12-31',
  lastInputDate: '2027-03-02', birthDate: '1938-02-03', careGrade: '3등급', assignedWorker: '가은',
};
const HAN_RULE = { id: 'han', worker: '가은', workerPhone: '010-1111-2222', start: '09:00', end: '11:00', visit: 0, weekdays: [1, 4], benefit: '방문요양', feeName: '방문요양' };
const OH = {
  id: 'id:L3000000002', name: '오가족', personId: 'L3000000002', status: 'active', contractStart: '2027-03-02', contractEnd: '2027-12-31',
  lastInputDate: '2027-03-02', birthDate: '1941-07-08', careGrade: '4등급', assignedWorker: '나래',
};
const OH_RULE = { id: 'oh', worker: '나래', workerPhone: '010-3333-4444', start: '14:00', end: '15:00', visit: 0, weekdays: [2], benefit: '방문요양', feeName: '방문요양(가족)' };
const HOSTILE = '<img src=x onerror=alert(1)>';

const MSG = {
  start: '실제 제공시간을 확인한 뒤 서류를 인쇄하세요.',
  printed: '인쇄 창을 열었습니다. 제공기록지와 제공 확인서를 확인한 뒤 저장하세요.',
  edited: '시간과 특이사항을 확인한 뒤 인쇄하세요. 서명과 발부일은 현장에서 기입합니다.',
  family: '가족요양 건입니다. 인쇄할 서류가 없으므로 확인내용을 저장할 수 있습니다.',
};

let session;
let page;
const alerts = [];
test.before(async () => {
  session = await startSession();
  page = await session.newPage();
  page.on('dialog', (dialog) => { alerts.push(dialog.message()); dialog.dismiss().catch(() => {}); });
  await page.clock.install({ time: new Date('2027-04-02T10:00:00+09:00') });
  assert.equal(await openApp(page), 'ready');
  const seeded = await page.evaluate(({ han, hanRule, oh, ohRule }) => {
    centerProfile = { ...centerProfile, name: '햇살<b>센터</b>' };
    const at = '2027-03-02T09:00:00.000+09:00';
    return persistCenter([CareWeeklyContract.save(han, [hanRule], at), CareWeeklyContract.save(oh, [ohRule], at)]);
  }, { han: HAN, hanRule: HAN_RULE, oh: OH, ohRule: OH_RULE });
  assert.equal(seeded, true);
  await page.evaluate(() => showAttendanceDate('2027-03-29'));
});
test.after(async () => { await session.close(); });

/** Opens the review of the member's March visits, as one batch when there are several. */
async function reviewOf(name, { batch = true } = {}) {
  await page.evaluate(({ name: who, batch: many }) => {
    const visits = visibleVisits('2027-03-31').filter((visit) => visit.row.person === who)
      .sort((a, b) => String(a.row.date).localeCompare(String(b.row.date)));
    if (!many) { openReview(visits[0].row); return; }
    openReview(visits[0].row, {
      kind: 'range', visits, banner: `${who} 일괄`, button: `${visits.length}건 확인 내용 저장`,
      success: '일괄 저장했습니다.', failure: '일괄 저장하지 못했습니다. 기존 기록은 유지했습니다.',
    });
  }, { name, batch });
  await page.selectOption('#reviewReason', '태그누락(수기)');
  await page.click('#reviewSave');
  await page.waitForSelector('#manualCareDialog[open]');
}

const statusText = () => page.textContent('#manualCareStatus');
const buttons = () => page.evaluate(() => ({
  print: document.getElementById('manualCarePrint').disabled, printHidden: document.getElementById('manualCarePrint').hidden,
  save: document.getElementById('manualCareSave').disabled, saveLabel: document.getElementById('manualCareSave').textContent,
}));
const previewReady = () => page.waitForFunction(() => !document.getElementById('manualCarePrint').disabled);

/** Replaces the preview's print with a counter (the document is new after every change). */
const stubPrint = () => page.evaluate(() => {
  window.printCalls = window.printCalls || 0;
  document.getElementById('manualCarePreview').contentWindow.print = () => { window.printCalls += 1; };
});
const printCalls = () => page.evaluate(() => window.printCalls || 0);

/** The preview's pages: for each sheet its kind and its text. */
const sheets = () => page.evaluate(() => [...document.getElementById('manualCarePreview').contentDocument.querySelectorAll('.sheet')]
  .map((sheet) => ({ kind: sheet.classList.contains('record') ? 'record' : 'confirmation', text: sheet.innerText })));

async function typeIn(visitIndex, fieldName, value) {
  const input = page.locator('#manualCareItems .manual-care-item').nth(visitIndex).locator(`[data-field="${fieldName}"]`);
  await input.fill(value);
}

test('eight visits of one recipient and month print as two record pages and two confirmation pages', async () => {
  await reviewOf('한봄날');
  const titles = await page.$$eval('#manualCareItems legend', (nodes) => nodes.map((node) => node.textContent));
  assert.deepEqual(titles, ['04', '08', '11', '15', '18', '22', '25', '29'].map((day) => `2027-03-${day} · 한봄날 · 가은`));
  assert.equal(await statusText(), MSG.start);
  assert.equal((await buttons()).save, true, 'no save before printing');
  await previewReady();
  const pages = await sheets();
  assert.deepEqual(pages.map((sheet) => sheet.kind), ['record', 'confirmation', 'record', 'confirmation']);
  const [firstRecord, firstConfirmation, secondRecord, secondConfirmation] = pages.map((sheet) => sheet.text);
  assert.match(firstRecord, /장기요양급여 제공기록지\(방문요양\)/);
  assert.match(firstRecord, /3월 4일[\s\S]*3월 25일/);
  assert.equal(firstRecord.includes('3월 29일'), false);
  assert.equal((firstRecord.match(/120분/g) || []).length, 7);
  assert.equal((secondRecord.match(/120분/g) || []).length, 1);
  assert.match(firstRecord, /1938-02-03/);
  assert.match(firstRecord, /L3000000001/);
  // Weeks by day of the month: 4 → 1, 8 and 11 → 2, ... 29 → 5.
  assert.match(firstConfirmation, /1주\s+3월 4일/);
  assert.match(firstConfirmation, /2주\s+3월 8·11일/);
  assert.match(firstConfirmation, /4주\s+3월 22·25일/);
  assert.match(secondConfirmation, /5주\s+3월 29일/);
  assert.equal(secondConfirmation.includes('3월 4일'), false);
  assert.match(secondConfirmation, /2027년 3월/);
  // The center's name is text, not markup.
  assert.ok(secondConfirmation.includes('햇살<b>센터</b>'));
});

test('printing needs valid times, opens the print dialog and only then allows saving', async () => {
  await typeIn(0, 'end', '08:30');
  await previewReady();
  await stubPrint();
  await page.click('#manualCarePrint');
  assert.equal(await statusText(), '한봄날 2027-03-04: 실제 시작·종료시간을 확인하세요.');
  assert.equal(await printCalls(), 0);
  assert.equal((await buttons()).save, true);

  await typeIn(0, 'end', '11:30');
  assert.equal(await statusText(), MSG.edited);
  await previewReady();
  assert.match((await sheets())[0].text, /150분/);
  await page.evaluate(() => { document.getElementById('manualCarePreview').contentWindow.print = () => { throw new Error('프린터 차단'); }; });
  await page.click('#manualCarePrint');
  assert.equal(await statusText(), '인쇄 창을 열지 못했습니다: 프린터 차단');
  assert.equal((await buttons()).save, true, 'a print that failed allows no save');
  await stubPrint();
  await page.click('#manualCarePrint');
  assert.equal(await printCalls(), 1);
  assert.equal(await statusText(), MSG.printed);
  assert.deepEqual(await buttons(), { print: false, printHidden: false, save: false, saveLabel: '인쇄 후 확인내용 저장' });
});

test('an edit after printing takes the print back; hostile text prints as text', async () => {
  await typeIn(1, 'note', HOSTILE);
  assert.equal(await statusText(), MSG.edited);
  assert.equal((await buttons()).save, true, 'saving waits for a new print');
  assert.equal((await buttons()).print, true, 'printing waits for the new preview');
  await previewReady();
  const frame = await page.evaluate(() => {
    const doc = document.getElementById('manualCarePreview').contentDocument;
    return { images: doc.querySelectorAll('img, script').length, text: doc.body.innerText };
  });
  assert.equal(frame.images, 0);
  assert.ok(frame.text.includes(HOSTILE));
  assert.deepEqual(alerts, []);
  await stubPrint();
  await page.click('#manualCarePrint');
  assert.equal((await buttons()).save, false);
});

test('a failed review save reopens the sheet with its times, note and print', async () => {
  const before = await storedState(page);
  await page.evaluate(() => {
    const commit = CareStorage.commit;
    CareStorage.commit = () => {
      CareStorage.commit = commit;
      return Promise.reject(new Error('저장 공간이 부족합니다.'));
    };
  });
  await page.click('#manualCareSave');
  await page.waitForFunction(() => document.getElementById('manualCareDialog').open && !document.getElementById('manualCareSave').disabled);
  assert.equal(await statusText(), '확인 내용을 저장하지 못했습니다. 입력한 시간·특이사항과 인쇄 확인은 그대로 두었습니다. 일괄 저장하지 못했습니다. 기존 기록은 유지했습니다.');
  assert.equal(await page.inputValue('#manualCareItems .manual-care-item >> nth=0 >> [data-field="end"]'), '11:30');
  assert.equal(await page.inputValue('#manualCareItems .manual-care-item >> nth=1 >> [data-field="note"]'), HOSTILE);
  assert.equal(await page.evaluate(() => 'pendingManualCare' in window), false);
  assert.equal(await page.$eval('#reviewDialog', (dialog) => dialog.open), true);
  assert.equal((await storedState(page)).revision, before.revision);

  await page.click('#manualCareSave');
  await page.waitForFunction(() => !document.getElementById('manualCareDialog').open && !document.getElementById('reviewDialog').open);
  assert.equal(await page.evaluate(() => 'pendingManualCare' in window), false);
  const { data } = await storedState(page);
  const han = data.members.find((member) => member.id === HAN.id);
  const records = Object.values(han.personalReviews || {}).map((review) => review.manualCare).filter(Boolean)
    .sort((a, b) => a.start.localeCompare(b.start) || a.end.localeCompare(b.end) || a.note.localeCompare(b.note));
  assert.equal(records.length, 8);
  assert.ok(records.every((record) => record.family === false && /^2027-04-02T01:\d\d:\d\d/.test(record.printedAt)), JSON.stringify(records[0]));
  assert.deepEqual(records.map((record) => `${record.start}-${record.end}`).filter((times) => times !== '09:00-11:00'), ['09:00-11:30']);
  assert.deepEqual(records.map((record) => record.note).filter(Boolean), [HOSTILE]);
});

test('family care saves without printing, with an empty print time', async () => {
  await reviewOf('오가족', { batch: false });
  assert.equal(await page.textContent('#manualCareItems legend'), '2027-03-02 · 오가족 · 나래 · 가족요양');
  assert.equal(await page.textContent('#manualCareItems .manual-care-item p'), '가족요양으로 확인했습니다. 제공기록지와 보호자 제공 확인서는 인쇄하지 않습니다.');
  assert.equal(await statusText(), MSG.family);
  const state = await buttons();
  assert.deepEqual([state.printHidden, state.save, state.saveLabel], [true, false, '확인내용 저장']);
  await page.waitForFunction(() => document.getElementById('manualCarePreview').contentDocument.body.innerText.includes('가족요양은 인쇄할 서류가 없습니다.'));
  await page.click('#manualCareSave');
  await page.waitForFunction(() => !document.getElementById('reviewDialog').open);
  const { data } = await storedState(page);
  const oh = data.members.find((member) => member.id === OH.id);
  const records = Object.values(oh.personalReviews || {}).map((review) => review.manualCare).filter(Boolean);
  assert.deepEqual(records, [{ start: '14:00', end: '15:00', note: '', printedAt: '', family: true }]);
  assert.deepEqual(page.problems, []);
});
