'use strict';
// The boot module's pure parts: the launch key hand-off and the module list.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { CARE_BOOT_MODULES, CareBoot } = require('../../web/bootstrap.js');
const { staticModules } = require('./helpers/page');

const KEY = 'a'.repeat(32) + '0123456789abcdef'.repeat(2);

test('the launch key leaves the address; only a well-formed key is kept', () => {
  const at = (hash, search = '') => CareBoot.takeLaunchKey({ pathname: '/app/', search, hash });
  const cases = [
    [`#marigold-local=${KEY}`, '', { present: true, key: KEY, address: '/app/' }],
    [`#marigold-local=${KEY}&tab=2`, '?connectFolder=1', { present: true, key: KEY, address: '/app/?connectFolder=1#tab=2' }],
    [`#x=1&marigold-local=${KEY}`, '', { present: true, key: KEY, address: '/app/#x=1' }],
    [`#marigold-local=${KEY.toUpperCase()}&tab=2`, '', { present: true, key: null, address: '/app/#tab=2' }],
    [`#marigold-local=${KEY.slice(1)}`, '', { present: true, key: null, address: '/app/' }],
    [`#marigold-local=${KEY}0`, '', { present: true, key: null, address: '/app/' }],
    ['#marigold-local=', '', { present: true, key: null, address: '/app/' }],
    ['#tab=2', '?q=1', { present: false, key: null, address: '/app/?q=1#tab=2' }],
    ['', '', { present: false, key: null, address: '/app/' }],
  ];
  for (const [hash, search, expected] of cases) assert.deepEqual(CareBoot.takeLaunchKey({ pathname: '/app/', search, hash }), expected, hash);
  assert.equal(at(`#marigold-local=${KEY}`).address.includes(KEY), false);
});

test('the failure banner names the reason and says the stored data stayed', () => {
  assert.equal(CareBoot.failureText(new Error('화면 파일을 불러오지 못했습니다. 새로고침해 주세요.')),
    '자료를 열지 못했습니다: 화면 파일을 불러오지 못했습니다. 새로고침해 주세요. 기존 저장 자료는 그대로 유지됩니다.');
});

test('every listed module exists, once, and the static tags are not loaded again', () => {
  const web = path.join(__dirname, '..', '..', 'web');
  assert.equal(new Set(CARE_BOOT_MODULES).size, CARE_BOOT_MODULES.length);
  for (const name of CARE_BOOT_MODULES) assert.ok(fs.existsSync(path.join(web, name)), name);
  const statics = staticModules();
  for (const name of statics) assert.ok(fs.existsSync(path.join(web, name)), name);
  assert.deepEqual(CARE_BOOT_MODULES.filter((name) => statics.includes(name)), []);
  // Wrappers depend on this order: the toast wraps save, the self-diagnosis wraps the notice list.
  const at = (name) => CARE_BOOT_MODULES.indexOf(name);
  assert.ok(at('shell-core.js') < at('app.js') && at('app.js') < at('save-feedback.js'));
  assert.ok(at('eligibility.js') < at('self-diagnosis-notice.js'));
  assert.equal(CARE_BOOT_MODULES.at(-1), 'workflow-navigation.js');
});

test('the page holds one closing html tag, after its last script', () => {
  const html = fs.readFileSync(path.join(__dirname, '..', '..', 'web', 'index.html'), 'utf8');
  assert.equal(html.split('</html>').length, 2);
  assert.ok(html.lastIndexOf('<script') < html.indexOf('</html>'));
  assert.match(html.slice(html.indexOf('</html>')), /^<\/html>\s*<style>[\s\S]*<\/style>\s*$/);
});
