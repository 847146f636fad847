'use strict';
// Who changes what on the page. The page's scripts share one global scope, so any file
// could assign any other file's globals; these checks keep that visible: a file assigns
// only its own globals, the center state is changed only through its owner, a later module
// that wraps an earlier function is named where the original is defined, an optional later
// module is reached through a slot table it fills rather than probed with `typeof`, and every
// screen file says in its opening comment ("Uses: …") what it uses of other files.
//
// The lists below hold what is still to be moved; they may only shrink: an entry that no
// longer occurs fails the test until it is removed.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const acorn = require('acorn');
const eslintScope = require('eslint-scope');
const { manifest, createPage, coreModules, WEB_DIR } = require('../web/helpers/page');

// "writer → global": assignments to another file's global that remain.
const ALLOWED_WRITES = new Set([
  // The alternative storage takes the storage's place when the page is served by the shared store.
  'local-storage.js → CareStorage',
  // The boot document gets the committed members and reports; with nothing stored at boot it is made.
  'center-state.js → CARE_INITIAL_STATE',
]);

// "prober → global": `typeof` tests of another file's global that remain, each with its reason.
const ALLOWED_PROBES = new Set([
  // A static tag the browser could not fetch leaves the storage undeclared; the boot then says so in Korean.
  'bootstrap.js → CareStorage',
]);

// Screen files whose opening comment does not yet say what they use (with the reason).
const ALLOWED_WITHOUT_USES = new Set([
]);

// The page's shell helpers: every screen knows them, so a "Uses:" line may name them
// without their file. Names of cores and other `Care…` objects need no file either.
const SHELL_HELPERS = new Set([
  'el', 'openModal', 'save', 'persistCenter', 'memberToday', 'attendanceToday', 'render', 'showAssistModule', 'selectCenterView',
  'careConfirm', 'careDownload', 'showCenterScreen', 'recipientMenuCard', 'showAttendanceMessage', 'careSeoulTimestamp',
]);

const CENTER_OWNER = 'center-state.js';

const files = () => manifest().filter((name) => name.endsWith('.js'));
const source = (name) => fs.readFileSync(path.join(WEB_DIR, name), 'utf8');

// Every node of an AST, depth first.
function* nodes(node) {
  if (!node || typeof node.type !== 'string') return;
  yield node;
  for (const [key, value] of Object.entries(node)) {
    if (key === 'loc' || key === 'range') continue;
    if (Array.isArray(value)) for (const item of value) yield* nodes(item);
    else if (value && typeof value.type === 'string') yield* nodes(value);
  }
}

// `window.name` or `globalThis.name`, as the global's name; null for anything else.
function globalProperty(node, unresolved) {
  if (!node || node.type !== 'MemberExpression' || node.computed || node.property.type !== 'Identifier') return null;
  const { object } = node;
  return object.type === 'Identifier' && ['window', 'globalThis'].includes(object.name) && unresolved.has(object) ? node.property.name : null;
}

/**
 * One file's top-level declarations, its assignments to names it does not declare (also
 * through `window.name =`), the globals it keeps before a wrap, its `typeof` probes of
 * globals, the globals it reads, and its comments (all of them, and the opening ones).
 */
function analyse(name, text = source(name)) {
  const comments = [];
  const ast = acorn.parse(text, { ecmaVersion: 'latest', sourceType: 'script', locations: true, ranges: true, onComment: comments });
  const scopes = eslintScope.analyze(ast, { ecmaVersion: 2022, sourceType: 'script' });
  const global = scopes.globalScope;
  const declared = global.variables.filter((variable) => variable.defs.length).map((variable) => variable.name);
  // Accessors a file puts on the global object under a literal name are its globals too.
  for (const match of text.matchAll(/Object\.defineProperty\((?:globalThis|window),\s*'(\w+)'/g)) declared.push(match[1]);
  const through = global.through.filter((reference) => !reference.resolved);
  const unresolved = new Set(through.map((reference) => reference.identifier));
  const writes = through.filter((reference) => reference.isWrite())
    .map((reference) => ({ name: reference.identifier.name, line: reference.identifier.loc.start.line }));
  // What a file puts on the global object by assignment is a global of the file, unless an
  // earlier file declares that name (then it is a write of another's global, or a wrap).
  const propertyWrites = [];
  const kept = new Set();
  const probes = [];
  for (const node of nodes(ast)) {
    if (node.type === 'AssignmentExpression') {
      const property = globalProperty(node.left, unresolved);
      if (property) propertyWrites.push({ name: property, line: node.left.loc.start.line });
    } else if (node.type === 'UnaryExpression' && node.operator === 'typeof' && node.argument.type === 'Identifier' && unresolved.has(node.argument)) {
      // Only a global: `typeof` of a parameter or a local is a test of a value.
      probes.push(node.argument.name);
    }
  }
  // A wrap keeps the function in a constant of its own first: `const kept = name;` (or `window.name`).
  for (const statement of ast.body) {
    if (statement.type !== 'VariableDeclaration' || statement.kind !== 'const') continue;
    for (const part of statement.declarations) {
      if (part.init && part.init.type === 'Identifier') kept.add(part.init.name);
      const property = globalProperty(part.init, unresolved);
      if (property) kept.add(property);
    }
  }
  const reads = [...new Set(through.filter((reference) => reference.isRead()).map((reference) => reference.identifier.name))];
  // The opening comment: every comment before the first statement after the directives.
  const first = ast.body.find((statement) => !statement.directive);
  const opening = comments.filter((comment) => !first || comment.start < first.start).map((comment) => comment.value).join('\n');
  return {
    name, declared, writes, propertyWrites, kept, probes, reads, opening,
    comments: comments.map((comment) => comment.value).join('\n'),
  };
}

let cached = null;
/** Every file of the manifest analysed, and the owner of every page global. */
function page() {
  if (cached) return cached;
  const analysed = files().map((name) => analyse(name));
  const owners = new Map();
  for (const file of analysed) for (const name of file.declared) if (!owners.has(name)) owners.set(name, file.name);
  // A name no file declares belongs to the first file that puts it on the global object.
  for (const file of analysed) for (const { name } of file.propertyWrites) if (!owners.has(name)) owners.set(name, file.name);
  for (const file of analysed) file.writes.push(...file.propertyWrites);
  // The center state's global names are accessors its owner defines in a loop.
  const center = createPage().load('seoul-clock.js', 'storage.js', 'bootstrap.js', CENTER_OWNER);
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
  const two = `'use strict';\nfunction own(value) { let shared = 2; shared = 3; return typeof value; }\nshared = 4;\nconst drawBefore = draw;\ndraw = function () { drawBefore(); };\nif (typeof draw === 'function') own();\n`
    + `const openBefore = window.open;\nwindow.open = function () { openBefore(); };\nwindow.extra = typeof shared;\n// typeof commented\n`;
  const analysed = [analyse('one.js', one), analyse('two.js', two)];
  assert.deepEqual(analysed[0].declared.sort(), ['draw', 'shared']);
  assert.deepEqual(analysed[1].writes.map((write) => write.name), ['shared', 'draw'], 'the local shared is no write of the global');
  assert.deepEqual(analysed[1].propertyWrites.map((write) => write.name), ['open', 'extra']);
  assert.ok(analysed[1].kept.has('draw') && analysed[1].kept.has('open'));
  assert.deepEqual(analysed[1].probes, ['draw', 'shared'], 'typeof of a parameter is no probe; a comment is none');
  assert.ok(['draw', 'shared'].every((name) => analysed[1].reads.includes(name)) && !analysed[1].reads.includes('value'), 'a global read; a parameter is none');
});

test('every slot table is declared by one file and documented there; a slot is filled by one file, its owner or a later one', () => {
  // A slot table: a top-level `var CARE_… = {slot: null, …}`. A filler: `CARE_….slot = …`
  // anywhere in another file.
  const order = files();
  const tables = new Map();
  const fills = [];
  for (const name of order) {
    const ast = acorn.parse(source(name), { ecmaVersion: 'latest', sourceType: 'script', locations: true });
    for (const statement of ast.body) {
      if (statement.type !== 'VariableDeclaration') continue;
      for (const part of statement.declarations) {
        const init = part.init;
        if (!/^CARE_[A-Z_]+$/.test(part.id.name) || !init || init.type !== 'ObjectExpression' || !init.properties.length) continue;
        if (!init.properties.every((property) => property.value && property.value.type === 'Literal' && property.value.value === null)) continue;
        tables.set(part.id.name, { owner: name, slots: init.properties.map((property) => property.key.name || property.key.value) });
      }
    }
    for (const node of nodes(ast)) {
      if (node.type !== 'AssignmentExpression' || node.left.type !== 'MemberExpression' || node.left.computed) continue;
      const { object, property } = node.left;
      if (object.type === 'Identifier' && /^CARE_[A-Z_]+$/.test(object.name)) fills.push({ file: name, table: object.name, slot: property.name, line: node.loc.start.line });
    }
  }
  assert.ok(tables.has('CARE_BOOT_REPAIRS') && tables.has('CARE_MEMBER_VIEW_STEPS'), 'the tables are seen');
  const problems = [];
  const comments = new Map(page().analysed.map((file) => [file.name, file.comments]));
  for (const [table, { owner, slots }] of tables) {
    for (const slot of slots) if (!new RegExp(`\\b${slot}\\b`).test(comments.get(owner))) problems.push(`${owner} does not say what ${table}.${slot} receives and answers`);
  }
  const filled = new Map();
  for (const { file, table, slot, line } of fills) {
    const declared = tables.get(table);
    if (!declared) continue;
    const at = `${file}:${line} ${table}.${slot}`;
    if (!declared.slots.includes(slot)) problems.push(`${at}: no such slot`);
    else if (order.indexOf(file) < order.indexOf(declared.owner)) problems.push(`${at}: filled by a file that loads before ${declared.owner}`);
    const key = `${table}.${slot}`;
    if (filled.has(key) && filled.get(key) !== file) problems.push(`${at}: already filled by ${filled.get(key)}`);
    filled.set(key, file);
  }
  assert.deepEqual(problems, []);
});

/** The "Uses:" paragraph of an opening comment: from "Uses:" to a blank comment line; null without one. */
function usesOf(opening) {
  const lines = opening.split('\n');
  const at = lines.findIndex((line) => /^\s*Uses:/.test(line));
  if (at < 0) return null;
  const end = lines.findIndex((line, index) => index > at && !line.trim());
  return lines.slice(at, end < 0 ? lines.length : end).join('\n');
}

/** What a "Uses:" paragraph fails to name of what `file` reads of other files' globals. */
function missingUses(file, owners, isCore) {
  const uses = usesOf(file.opening);
  if (uses === null) return ['no "Uses:" line in its opening comment'];
  const named = (word) => new RegExp(`(^|[^\\w$.-])${word.replace(/[.$]/g, '\\$&')}($|[^\\w$-])`).test(uses);
  const missing = [];
  for (const name of file.reads) {
    const owner = owners.get(name);
    if (!owner || owner === file.name) continue;
    if (!named(name)) missing.push(`${name} (${owner})`);
    else if (!/^Care[A-Z]/.test(name) && !SHELL_HELPERS.has(name) && !isCore(owner) && !named(owner)) missing.push(`${name}: its file ${owner}`);
  }
  return missing;
}

test('every screen file says at its top what it uses of other files', () => {
  const { analysed, owners } = page();
  const cores = new Set(coreModules());
  const isCore = (name) => cores.has(name);
  const screens = analysed.filter((file) => !isCore(file.name));
  assert.ok(screens.length > 50 && screens.some((file) => file.name === 'bootstrap.js') && screens.some((file) => file.name === 'storage.js'));
  const problems = [];
  for (const file of screens) {
    const missing = missingUses(file, owners, isCore);
    if (ALLOWED_WITHOUT_USES.has(file.name)) {
      if (!missing.length) problems.push(`"${file.name}" says what it uses now: remove it from ALLOWED_WITHOUT_USES`);
      continue;
    }
    if (missing.length) problems.push(`${file.name}: ${missing.join(', ')}`);
  }
  assert.deepEqual(problems, []);
});

test('the "Uses:" check sees a name that is missing, a file that is not named and a line that is absent', () => {
  const owners = new Map([['showMaster', 'master.js'], ['el', 'app.js'], ['CareMembers', 'member-core.js'], ['own', 'x.js']]);
  const isCore = (name) => name === 'member-core.js';
  const file = (opening, reads) => ({ name: 'x.js', opening, reads });
  const cases = [
    [' Uses: el, CareMembers (records), master.js: showMaster (the list).', ['el', 'CareMembers', 'showMaster', 'own'], []],
    [' Uses: el, CareMembers.', ['el', 'CareMembers', 'showMaster'], ['showMaster (master.js)']],
    [' Uses: showMaster (the list).', ['showMaster'], ['showMaster: its file master.js']],
    [' Uses: master.js: showMasterList.', ['showMaster'], ['showMaster (master.js)']],
    [' Uses: el.\n\n master.js: showMaster', ['showMaster'], ['showMaster (master.js)']],
    [' The screen.', ['el'], ['no "Uses:" line in its opening comment']],
  ];
  for (const [opening, reads, expected] of cases) assert.deepEqual(missingUses(file(opening, reads), owners, isCore), expected, opening);
});
