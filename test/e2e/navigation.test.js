'use strict';
// Moving between screens: tiles, the rail, the back step on Backspace and Space, the brand button.
const test = require('node:test');
const assert = require('node:assert/strict');
const { startSession, openApp, visibleScreen } = require('./harness');

let session;
let page;
test.before(async () => {
  session = await startSession();
  page = await session.newPage();
  assert.equal(await openApp(page), 'ready');
});
test.after(async () => { await session.close(); });

const location = () => page.evaluate(() => {
  const line = document.getElementById('workflowLocation');
  return line.hidden ? '' : line.textContent;
});
const currentArea = () => page.$$eval('.rail-button[aria-current="page"]', (nodes) => nodes.map((node) => node.textContent));
const blur = () => page.evaluate(() => document.activeElement && document.activeElement.blur());
async function home() {
  await page.evaluate(() => showAssistModule(false));
  assert.equal(await visibleScreen(page), 'assistHome');
}

test('tiles and cards lead through the menus; the location line and rail follow', async () => {
  await home();
  assert.equal(await location(), '');
  assert.equal(await page.isHidden('#workflowBack'), true);
  await page.click('#assistTile02');
  assert.equal(await visibleScreen(page), 'recipientHome');
  assert.equal(await location(), '수급자 관리');
  assert.deepEqual(await currentArea(), ['2. 수급자 관리']);
  await page.click('#recipientHomeCard01');
  assert.equal(await visibleScreen(page), 'masterModule');
  assert.equal(await location(), '수급자 관리 › 수급자 정보');
  await page.click('#workflowBack');
  assert.equal(await visibleScreen(page), 'recipientHome');
  await page.click('#recipientHomeCard02');
  assert.equal(await location(), '수급자 관리 › 수급자 케어');
  await page.click('#recipientCareCard01');
  assert.equal(await location(), '수급자 관리 › 수급자 케어 › 욕구사정');
  await page.click('#workflowBack');
  await page.click('#recipientCareCard02');
  assert.equal(await location(), '수급자 관리 › 수급자 케어 › 상담일지');
});

test('the rail reaches every area from anywhere and marks the current one', async () => {
  await page.click('.rail-button:has-text("4. 기타")');
  assert.equal(await visibleScreen(page), 'miscModule');
  assert.deepEqual(await currentArea(), ['4. 기타']);
  await page.click('#miscCard02');
  assert.equal(await location(), '기타 › 관련서류');
  assert.equal(await page.locator('#relatedDocumentsList .menu-card').count(), 6);
  await page.click('.rail-button:has-text("1. RFID")');
  assert.equal(await visibleScreen(page), 'rfidModule');
  assert.equal(await location(), 'RFID › 출퇴근 확인');
  assert.equal(await page.isDisabled('.rail-button:has-text("3. 준비 중")'), true);
});

test('Backspace and Space step back one screen at a time; a held key steps once', async () => {
  await home();
  await page.click('#assistTile02');
  await page.click('#recipientHomeCard01');
  await blur();
  await page.keyboard.press('Backspace');
  assert.equal(await visibleScreen(page), 'recipientHome');
  await page.keyboard.press(' ');
  assert.equal(await visibleScreen(page), 'assistHome');
  await page.keyboard.press('Backspace');   // home stays home
  assert.equal(await visibleScreen(page), 'assistHome');

  await page.click('#assistTile04');
  await page.click('#miscCard02');
  await blur();
  await page.keyboard.down('Backspace');
  await page.keyboard.down('Backspace');    // auto-repeat
  await page.keyboard.down('Backspace');
  await page.keyboard.up('Backspace');
  assert.equal(await visibleScreen(page), 'miscModule');
  // With a modifier the key is the browser's, not a back step.
  await page.keyboard.press('Shift+Backspace');
  assert.equal(await visibleScreen(page), 'miscModule');
});

test('keys aimed at a control stay with the control', async () => {
  await home();
  await page.click('#assistTile02');
  await page.click('#recipientHomeCard01');
  await page.evaluate(() => {
    const box = document.createElement('div');
    box.id = 'keyTargets';
    box.innerHTML = '<input id="kText" value="abc"><textarea id="kArea">xy</textarea><div id="kEdit" contenteditable="true">ed</div>'
      + '<button id="kButton" type="button">b</button><a id="kLink" href="#x">l</a><details><summary id="kSummary">s</summary>d</details>'
      + ['button', 'link', 'checkbox', 'radio', 'tab', 'menuitem', 'textbox'].map((role) => `<div id="k-${role}" role="${role}" tabindex="0">${role}</div>`).join('')
      + '<input id="kCheck" type="checkbox"><select id="kSelect"><option>a</option></select>';
    document.getElementById('membersView').after(box);
  });
  await page.focus('#kText');
  await page.keyboard.press('End');
  await page.keyboard.press('Backspace');
  assert.equal(await page.inputValue('#kText'), 'ab');
  const targets = ['#kArea', '#kEdit', '#kButton', '#kLink', '#kSummary', '#kCheck', '#kSelect',
    ...['button', 'link', 'checkbox', 'radio', 'tab', 'menuitem', 'textbox'].map((role) => `#k-${role}`)];
  for (const target of targets) {
    for (const key of ['Backspace', ' ']) {
      await page.focus(target);
      await page.keyboard.press(key);
      assert.equal(await visibleScreen(page), 'masterModule', `${key} on ${target}`);
    }
  }
  await page.evaluate(() => document.getElementById('keyTargets').remove());
});

test('the back step closes the newest dialog before it leaves a screen', async () => {
  await home();
  await page.click('#officeTaskSettings');
  await page.focus('#officeTaskInput');
  await page.keyboard.type('서류');
  await page.keyboard.press('Backspace');
  assert.equal(await page.inputValue('#officeTaskInput'), '서');
  assert.equal(await page.$eval('#officeTaskDialog', (dialog) => dialog.open), true);
  // The brand dialog opened on top is the newest one.
  await page.evaluate(() => openModal(document.getElementById('brandHomeDialog')));
  await blur();
  await page.keyboard.press('Backspace');
  assert.deepEqual(await page.$$eval('dialog[open]', (nodes) => nodes.map((node) => node.id)), ['officeTaskDialog']);
  await blur();
  await page.keyboard.press('Backspace');
  assert.deepEqual(await page.$$eval('dialog[open]', (nodes) => nodes.map((node) => node.id)), []);
  assert.equal(await visibleScreen(page), 'assistHome');

  // A dialog without a cancel button of its own gets a cancel event it may veto.
  await page.evaluate(() => {
    const dialog = document.createElement('dialog');
    dialog.id = 'busyDialog';
    dialog.append('작업 중');
    dialog.addEventListener('cancel', (event) => { if (dialog.dataset.busy) event.preventDefault(); });
    dialog.dataset.busy = '1';
    document.body.append(dialog);
    openModal(dialog);
  });
  await blur();
  await page.keyboard.press(' ');
  assert.equal(await page.$eval('#busyDialog', (dialog) => dialog.open), true);
  await page.evaluate(() => { delete document.getElementById('busyDialog').dataset.busy; });
  await page.keyboard.press(' ');
  assert.equal(await page.$eval('#busyDialog', (dialog) => dialog.open), false);
});

test('the brand button asks before it goes home', async () => {
  await page.click('#assistTile04');
  await page.click('#assistBrandHome');
  assert.equal(await page.$eval('#brandHomeDialog', (dialog) => dialog.open), true);
  assert.equal(await page.evaluate(() => document.activeElement.id), 'brandHomeNo');
  assert.equal(await page.isHidden('#brandHomeNote'), true);
  await page.keyboard.press('Escape');
  assert.equal(await page.$eval('#brandHomeDialog', (dialog) => dialog.open), false);
  assert.equal(await visibleScreen(page), 'miscModule');
  await page.click('#assistBrandHome');
  await page.click('#brandHomeNo');
  assert.equal(await visibleScreen(page), 'miscModule');
  await page.click('#assistBrandHome');
  await page.keyboard.press('Enter');   // Enter means yes, although "아니요" has the focus
  assert.equal(await page.$eval('#brandHomeDialog', (dialog) => dialog.open), false);
  assert.equal(await visibleScreen(page), 'assistHome');
  assert.deepEqual(page.problems, []);
});

test('leaving an unsaved counseling log asks first, by rail and by back step', async () => {
  // The screen opens clean; the unsaved mark is set once it shows (opening asks too when unsaved).
  await home();
  await page.click('#assistTile02');
  await page.click('#recipientHomeCard02');
  await page.click('#recipientCareCard02');
  await page.evaluate(() => {
    window.__unsaved = true;
    window.__kept = [window.careFormHasUnsavedChanges, window.discardCareFormChanges];
    window.careFormHasUnsavedChanges = () => window.__unsaved;
    window.discardCareFormChanges = () => { window.__unsaved = false; };
  });
  const answers = [];
  const asked = [];
  const onDialog = async (dialog) => {
    asked.push(dialog.message());
    if (answers.shift()) await dialog.accept(); else await dialog.dismiss();
  };
  page.on('dialog', onDialog);
  try {
    assert.equal(await visibleScreen(page), 'careFormModule');

    // The brand dialog mentions the unsaved input.
    await page.click('#assistBrandHome');
    assert.equal(await page.isVisible('#brandHomeNote'), true);
    await page.click('#brandHomeNo');

    answers.push(false);
    await page.click('.rail-button:has-text("1. RFID")');
    assert.deepEqual(asked, ['저장하지 않은 일지가 있습니다. 이동할까요?']);
    assert.equal(await visibleScreen(page), 'careFormModule');

    answers.push(false);
    await blur();
    await page.keyboard.press('Backspace');
    assert.equal(asked.at(-1), '저장하지 않은 변경이 있습니다. 나갈까요?');
    assert.equal(await visibleScreen(page), 'careFormModule');

    answers.push(true);
    await page.click('.rail-button:has-text("1. RFID")');
    assert.equal(await visibleScreen(page), 'rfidModule');
    assert.equal(await page.evaluate(() => window.__unsaved), false);
  } finally {
    page.off('dialog', onDialog);
    // The care form's own hooks come back; before that module existed there were none.
    await page.evaluate(() => {
      const [unsaved, discard] = window.__kept;
      if (unsaved) { window.careFormHasUnsavedChanges = unsaved; window.discardCareFormChanges = discard; } else { delete window.careFormHasUnsavedChanges; delete window.discardCareFormChanges; }
    });
  }
});

test('a file picker added to a screen later gets the shared look', async () => {
  await page.evaluate(() => {
    const input = document.createElement('input');
    input.type = 'file';
    input.id = 'laterPicker';
    document.getElementById('membersView').append(input);
  });
  await page.waitForFunction(() => document.getElementById('laterPicker').classList.contains('care-file-input'));
  assert.equal(await page.$eval('#laterPicker', (input) => getComputedStyle(input).backgroundColor), 'rgb(238, 245, 252)');
});
