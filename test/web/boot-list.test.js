'use strict';
// The boot module's pure parts: the launch key hand-off and the module list.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { CARE_BOOT_MODULES, CareBoot } = require('../../web/bootstrap.js');
const { staticModules, createPage } = require('./helpers/page');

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

test('the start-up repairs run in their fixed order whatever order their modules filled them in, and the first that throws ends them', async () => {
  const ORDER = ['compactConditionMonthlyRecords', 'purgeNeedsWithoutPlans', 'migrateReportContents', 'syncCurrentProvisionProfiles', 'restoreLatestContractSnapshots'];
  assert.deepEqual([...CareBoot.REPAIRS], ORDER);
  // Each case: the slots filled, in the order of filling; the one that throws, if any.
  const cases = [
    { filled: [...ORDER].reverse(), throws: null, ran: ORDER },
    { filled: ['restoreLatestContractSnapshots', 'purgeNeedsWithoutPlans'], throws: null, ran: ['purgeNeedsWithoutPlans', 'restoreLatestContractSnapshots'] },
    { filled: [], throws: null, ran: [] },
    { filled: ORDER, throws: 'migrateReportContents', ran: ['compactConditionMonthlyRecords', 'purgeNeedsWithoutPlans', 'migrateReportContents'] },
  ];
  for (const { filled, throws, ran } of cases) {
    // Without a document the boot module only declares its list and its slots.
    const page = createPage().load('bootstrap.js');
    page.context.__filled = filled;
    page.context.__throws = throws;
    page.run(`var ran = [];
      for (const name of __filled) {
        // An earlier repair takes longer: run side by side, the later ones would end first.
        const ticks = 5 - CareBoot.REPAIRS.indexOf(name);
        CARE_BOOT_REPAIRS[name] = async () => {
          for (let i = 0; i < ticks; i += 1) await null;
          ran.push(name);
          if (name === __throws) throw new Error('복구 실패: ' + name);
        };
      }`);
    const done = page.run('CareBoot.runRepairs()');
    if (throws) await assert.rejects(done, { message: `복구 실패: ${throws}` });
    else await done;
    assert.deepEqual([...page.run('ran')], ran, filled.join(', '));
  }
});
