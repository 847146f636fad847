'use strict';
// Who changes what on the page. The page's scripts share one global scope, so any file
// could assign any other file's globals; these checks keep that visible: a file assigns
// only its own globals, the center state is changed only through its owner, a later module
// that wraps an earlier function is named where the original is defined, and an optional
// later module is reached through a hook rather than probed with `typeof`.
//
// The lists below hold what is still to be moved; they may only shrink: an entry that no
// longer occurs fails the test until it is removed.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const acorn = require('acorn');
const eslintScope = require('eslint-scope');
const { manifest, createPage, WEB_DIR } = require('../web/helpers/page');

// "writer → global": assignments to another file's global that remain.
const ALLOWED_WRITES = new Set([
  // The alternative storage takes the storage's place when the page is served by the shared store.
  'local-storage.js → CareStorage',
  // The boot document gets the committed members and reports; with nothing stored at boot it is made.
  'center-state.js → CARE_INITIAL_STATE',
]);

// "prober → global": `typeof` tests of another file's global that remain.
const ALLOWED_PROBES = new Set([
  'storage.js → CareMembers',
  'bootstrap.js → syncCurrentProvisionProfiles',
  'bootstrap.js → restoreLatestContractSnapshots',
  'bootstrap.js → CareStorage',
  'bootstrap.js → renderOfficeNotices',
  'bootstrap.js → selectCenterView',
  'bootstrap.js → checkMemberRetention',
  'shell-core.js → officeTasks',
  'center-state.js → CARE_INITIAL_STATE',
  'app.js → showMaster',
  'app.js → selectCenterView',
  'attendance-review.js → attendanceRangeDates',
  'attendance-review.js → openContract',
  'attendance-review.js → openManualCareRecords',
  'attendance-review.js → MemberBackup',
  'contract.js → beginPermanentChange',
  'contract.js → lastSaveFailure',
  'members.js → openWeeklyContract',
  'members.js → centerProfileRow',
  'members.js → eligibilityCell',
  'members.js → openEmployeeFor',
  'member-setup.js → openContractSetup',
  'import-history.js → previewMonthlyPlan',
  'member-excel.js → excelBusy',
  'member-excel.js → excelCommitInFlight',
  'member-excel.js → lastSaveFailure',
  'member-excel.js → prepareMemberImport',
  'member-excel.js → restoreMemberBackupWorkbook',
  'assist.js → render',
  'assist.js → renderOfficeNotices',
  'assist.js → careFormHasUnsavedChanges',
  'assist.js → discardCareFormChanges',
  'weekly-contract.js → lastSaveFailure',
  'care-form.js → lastSaveFailure',
  'employees.js → syncAssistRail',
  'employees.js → openAttendanceDay',
  'recipient-nav.js → renderOfficeNotices',
  'recipient-nav.js → openCareForm',
  'recipient-nav.js → selectCareFormTab',
  'recipient-picker.js → render',
  'theme.js → provisionPlanLeaveCheck',
  'theme.js → careFormHasUnsavedChanges',
  'theme.js → discardCareFormChanges',
  'review-shortcuts.js → clearAttendanceRange',
  'member-backup.js → lastSaveFailure',
  'schedule-restore.js → contractEditorDraft',
  'schedule-restore.js → centerSaving',
  'provision-plan.js → lastSaveFailure',
  'provision-plan.js → renderPlanVersionControls',
  'provision-plan.js → printProvisionPlan',
  'backspace-navigation.js → provisionPlanBackStep',
  'backspace-navigation.js → careFormHasUnsavedChanges',
  'backspace-navigation.js → dismissRfidContextMenu',
  'backspace-navigation.js → provisionPlanBusy',
  'provision-bulk-import.js → lastSaveFailure',
  'eligibility.js → openProvisionPlan',
  'eligibility.js → openWeeklyContract',
  'eligibility.js → openEmployeeFor',
  'eligibility.js → openMemberEdit',
  'eligibility.js → openCareForm',
  'care-plan-services-core.js → rows',
  'provision-current-profile.js → ProvisionPlanScreen',
  'misc-documents.js → TermsChangePrint',
  'permanent-contract-change.js → contractEditorDraft',
  'permanent-contract-change.js → showContractError',
  'permanent-contract-change.js → closeContractEditor',
  'permanent-contract-change.js → validateContractDraft',
  'manual-care-records.js → lastSaveFailure',
  'manual-care-records.js → submitReview',
]);

const CENTER_OWNER = 'center-state.js';

const files = () => manifest().filter((name) => name.endsWith('.js'));
const source = (name) => fs.readFileSync(path.join(WEB_DIR, name), 'utf8');

/** One file's top-level declarations, its assignments to names it does not declare, and its comments. */
function analyse(name, text = source(name)) {
  const comments = [];
  const ast = acorn.parse(text, { ecmaVersion: 'latest', sourceType: 'script', locations: true, ranges: true, onComment: comments });
  const scopes = eslintScope.analyze(ast, { ecmaVersion: 2022, sourceType: 'script' });
  const global = scopes.globalScope;
  const declared = global.variables.filter((variable) => variable.defs.length).map((variable) => variable.name);
  // Accessors a file puts on the global object under a literal name are its globals too.
  for (const match of text.matchAll(/Object\.defineProperty\((?:globalThis|window),\s*'(\w+)'/g)) declared.push(match[1]);
  const writes = global.through.filter((reference) => !reference.resolved && reference.isWrite())
    .map((reference) => ({ name: reference.identifier.name, line: reference.identifier.loc.start.line }));
  // A wrap keeps the function in a constant of its own first: `const kept = name;`.
  const kept = new Set();
  for (const statement of ast.body) {
    if (statement.type !== 'VariableDeclaration' || statement.kind !== 'const') continue;
    for (const part of statement.declarations) if (part.init && part.init.type === 'Identifier') kept.add(part.init.name);
  }
  const probes = [...text.replace(/\/\*[\s\S]*?\*\//g, '').replace(/(^|[^:'"`])\/\/.*$/gm, '$1').matchAll(/\btypeof\s+([A-Za-z_$][\w$]*)/g)]
    .map((match) => match[1]);
  return { name, declared, writes, kept, probes, comments: comments.map((comment) => comment.value).join('\n') };
}

let cached = null;
/** Every file of the manifest analysed, and the owner of every page global. */
function page() {
  if (cached) return cached;
  const analysed = files().map((name) => analyse(name));
  const owners = new Map();
  for (const file of analysed) for (const name of file.declared) if (!owners.has(name)) owners.set(name, file.name);
  // The center state's global names are accessors its owner defines in a loop.
  const center = createPage().load('seoul-clock.js', 'storage.js', CENTER_OWNER);
  const centerNames = Object.values(center.run('CareCenter.GLOBAL_NAMES'));
  for (const name of centerNames) owners.set(name, CENTER_OWNER);
  cached = { analysed, owners, centerNames };
  return cached;
}

test('a file assigns only its own globals; a wrap of an earlier function is named where the original is', () => {
  const { analysed, owners } = page();
  const byName = new Map(analysed.map((file) => [file.name, file]));
  const found = new Set();
  const problems = [];
  for (const file of analysed) {
    for (const { name, line } of file.writes) {
      const owner = owners.get(name);
      if (!owner || owner === file.name) continue;
      const entry = `${file.name} → ${name}`;
      if (file.kept.has(name)) {
        const notes = byName.get(owner).comments.split('Wrapped by').slice(1).map((note) => note.slice(0, 240));
        if (!notes.some((note) => note.includes(file.name))) {
          problems.push(`${owner} does not say that ${file.name} wraps ${name} (a comment "Wrapped by ${file.name} (...)")`);
        }
        continue;
      }
      found.add(entry);
      if (!ALLOWED_WRITES.has(entry)) problems.push(`${file.name}:${line} assigns ${name}, which ${owner} owns`);
    }
  }
  for (const entry of ALLOWED_WRITES) if (!found.has(entry)) problems.push(`"${entry}" no longer occurs: remove it from ALLOWED_WRITES`);
  assert.deepEqual(problems, []);
});

test('the center state has one owner: no other file assigns its fields, and none is allowed to', () => {
  const { analysed, centerNames } = page();
  const writers = analysed.filter((file) => file.name !== CENTER_OWNER)
    .flatMap((file) => file.writes.filter((write) => centerNames.includes(write.name)).map((write) => `${file.name}:${write.line} ${write.name}`));
  assert.deepEqual(writers, []);
  for (const entry of ALLOWED_WRITES) assert.ok(!centerNames.includes(entry.split(' → ')[1]), entry);
  assert.deepEqual([...centerNames].sort(), ['careReports', 'centerHistory', 'centerMembers', 'centerProfile', 'employeeDirectory', 'officeTasks', 'rows', 'staffReports']);
});

test('an optional later module is reached through a hook, not probed with typeof', () => {
  const { analysed, owners } = page();
  const found = new Set();
  const problems = [];
  for (const file of analysed) {
    for (const name of new Set(file.probes)) {
      const owner = owners.get(name);
      if (!owner || owner === file.name) continue;
      const entry = `${file.name} → ${name}`;
      found.add(entry);
      if (!ALLOWED_PROBES.has(entry)) problems.push(`${file.name} probes ${name} (${owner}) with typeof`);
    }
  }
  for (const entry of ALLOWED_PROBES) if (!found.has(entry)) problems.push(`"${entry}" no longer occurs: remove it from ALLOWED_PROBES`);
  assert.deepEqual(problems, []);
});

test('the checks see a write, a wrap and a probe where there is one', () => {
  // The analysis itself, on a small page of two files, so the checks above cannot pass by
  // seeing nothing.
  const one = `'use strict';\nvar shared = 1;\nfunction draw() {}\n`;
  const two = `'use strict';\nfunction own() { let shared = 2; shared = 3; }\nshared = 4;\nconst drawBefore = draw;\ndraw = function () { drawBefore(); };\nif (typeof draw === 'function') own();\n`;
  const analysed = [analyse('one.js', one), analyse('two.js', two)];
  assert.deepEqual(analysed[0].declared.sort(), ['draw', 'shared']);
  assert.deepEqual(analysed[1].writes.map((write) => write.name), ['shared', 'draw'], 'the local shared is no write of the global');
  assert.ok(analysed[1].kept.has('draw'));
  assert.deepEqual(analysed[1].probes, ['draw']);
});
