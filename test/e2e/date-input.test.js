'use strict';
// The guard on date fields, on fields that a screen adds after the boot.
const test = require('node:test');
const assert = require('node:assert/strict');
const { startSession, openApp } = require('./harness');

const MSG = '연도는 4자리로 입력해 주세요.';
let session;
let page;
test.before(async () => {
  session = await startSession();
  page = await session.newPage();
  await openApp(page);
  await page.click('#assistTile02');
  await page.click('#recipientHomeCard01');
  await page.evaluate(() => {
    const form = document.createElement('form');
    form.id = 'dateForm';
    form.innerHTML = '<input type="date" id="visitDate" value="2026-03-04"><input type="date" id="optionalDate">'
      + '<input type="date" id="narrowDate" min="2020-01-01" max="2030-12-31"><button id="send">보내기</button>';
    window.__sent = 0;
    form.addEventListener('submit', (event) => { event.preventDefault(); window.__sent += 1; });
    document.getElementById('membersView').after(form);
  });
});
test.after(async () => { await session.close(); });

const sent = () => page.evaluate(() => window.__sent);

test('fields added later get the year limits, keeping narrower ones', async () => {
  await page.waitForFunction(() => document.getElementById('visitDate').max === '9999-12-31');
  const limits = await page.$$eval('#dateForm input', (inputs) => inputs.map((input) => [input.min, input.max]));
  assert.deepEqual(limits, [['0001-01-01', '9999-12-31'], ['0001-01-01', '9999-12-31'], ['2020-01-01', '2030-12-31']]);
});

test('a year longer than four digits gives back the last valid date', async () => {
  // What a six-digit year typed into the field leaves behind.
  const enter = (id, value) => page.$eval(id, (input, text) => {
    input.value = text;
    input.dispatchEvent(new Event('input', { bubbles: true }));
  }, value);
  await enter('#visitDate', '202612-03-04');
  assert.equal(await page.inputValue('#visitDate'), '2026-03-04');
  // Without any valid date before, the year is cut to its first four digits.
  await enter('#optionalDate', '202712-05-06');
  assert.equal(await page.inputValue('#optionalDate'), '2027-05-06');
  await page.fill('#optionalDate', '');
  // Typing cannot get past four digits: the maximum holds the year segment.
  await page.click('#visitDate');
  await page.keyboard.press('Home');
  await page.keyboard.type('202612');
  assert.match(await page.inputValue('#visitDate'), /^\d{4}-03-04$/);
  await page.fill('#visitDate', '2026-03-04');
});

test('submit is refused for a long year, and allowed with an empty optional date', async () => {
  await page.click('#send');
  assert.equal(await sent(), 1);
  // A script set the value without any input event: only the submit check can stop it.
  await page.$eval('#visitDate', (input) => { input.value = '202612-03-04'; });
  await page.click('#send');
  assert.equal(await sent(), 1);
  assert.equal(await page.$eval('#visitDate', (input) => input.validationMessage), MSG);
  assert.equal(await page.inputValue('#visitDate'), '2026-03-04');   // showing the message focused it: restored
  // The same for a form that skips the browser's own check.
  await page.$eval('#dateForm', (form) => { form.noValidate = true; });
  await page.$eval('#visitDate', (input) => { input.setCustomValidity(''); input.value = '202612-03-04'; });
  await page.click('#send');
  assert.equal(await sent(), 1);
  assert.equal(await page.$eval('#visitDate', (input) => input.validationMessage), MSG);
  await page.fill('#visitDate', '2026-05-01');
  assert.equal(await page.$eval('#visitDate', (input) => input.validationMessage), '');
  await page.click('#send');
  assert.equal(await sent(), 2);
});
