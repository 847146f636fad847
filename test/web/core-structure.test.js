'use strict';
// The shape the pure cores keep as they grow: each registers one global under its own name,
// what they use forms no cycle, and none reads the machine's time or reaches for the page:
// the one clock (seoul-clock.js) alone reads it, stands at the bottom of the chain, and the
// cores find it only through the registry, so that a test can put a fixed one in its place.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { coreModules, corePage, plain, WEB_DIR } = require('./helpers/page');

// Cores that present ones already name and that later work brings; until then their users
// go on without them.
const LATER = new Set(['CareReportPlan']);
const CLOCK_FILE = 'seoul-clock.js';

// Source without comments, so that a comment about the clock is no finding.
const code = (name) => fs.readFileSync(path.join(WEB_DIR, name), 'utf8').replace(/\/\*[\s\S]*?\*\//g, '').replace(/(^|[^:'"`])\/\/.*$/gm, '$1');

function cores() {
  return coreModules().filter((name) => name !== 'care-core.js').map((file) => {
    const source = code(file);
    const defined = [...source.matchAll(/careDefine\('(\w+)'/g)].map((match) => match[1]);
    const uses = new Set([...source.matchAll(/care(?:Uses|Core)\('(\w+)'\)/g)].map((match) => match[1]));
    return { file, defined, uses };
  });
}

test('every core registers one global of its own name, and uses only cores that exist or are still to come', () => {
  const all = cores();
  const names = new Set(all.flatMap((core) => core.defined));
  for (const { file, defined, uses } of all) {
    assert.equal(defined.length, 1, file);
    assert.match(code(file), new RegExp(`^const ${defined[0]} = `, 'm'), `${file} defines ${defined[0]}`);
    for (const name of uses) assert.ok(names.has(name) || LATER.has(name), `${file} uses ${name}, which no core registers`);
  }
  const page = corePage();
  for (const name of names) assert.equal(page.run(`careCore('${name}') === ${name}`), true, name);
});

test('what the cores use forms no cycle', () => {
  const all = cores();
  const usesOf = new Map(all.map((core) => [core.defined[0], [...core.uses].filter((name) => !LATER.has(name))]));
  const state = new Map();
  const visit = (name, trail) => {
    if (state.get(name) === 'done') return;
    assert.notEqual(state.get(name), 'open', `a cycle: ${[...trail, name].join(' → ')}`);
    state.set(name, 'open');
    for (const next of usesOf.get(name) || []) visit(next, [...trail, name]);
    state.set(name, 'done');
  };
  for (const name of usesOf.keys()) visit(name, []);
  // The chain's ends: the clock uses no other core, the dates none but the clock; only the
  // calendar's judgement of visits stands on the rules, and nothing on it; no core uses the
  // gathered names.
  assert.deepEqual(usesOf.get('CareClock'), []);
  assert.deepEqual(usesOf.get('CareDates'), ['CareClock']);
  for (const [name, uses] of usesOf) {
    if (name !== 'CareAttendance') assert.equal(uses.includes('CareRfid'), false, `${name} uses the rules`);
    assert.equal(uses.includes('CareAttendance'), false, `${name} uses the calendar's judgement`);
    assert.equal(uses.includes('CareMembers'), false, `${name} uses CareMembers instead of the core it needs`);
  }
});

// What reads the machine's time; only the clock may.
const MACHINE_TIME = [/\bDate\.now\(/, /new Date\(\s*\)/, /\bIntl\.DateTimeFormat\b/, /\bperformance\.now\(/];

test('no core reads the machine\'s time, the page or a screen function', () => {
  const forbidden = [
    ...MACHINE_TIME,
    /\battendanceToday\(/, /\bmemberToday\(/, /\bdocument\./, /\bwindow\./, /\blocalStorage\b/, /\bindexedDB\b/, /\brequire\(/,
  ];
  const files = coreModules();
  assert.ok(files.includes(CLOCK_FILE), 'the clock registers itself like every core');
  for (const file of files.filter((name) => name !== CLOCK_FILE)) {
    const source = code(file);
    for (const pattern of forbidden) assert.doesNotMatch(source, pattern, `${file}: ${pattern}`);
    // The clock only through the registry, looked up when a function runs: never by its
    // global's name, which would pass by a fixed clock and tie the core to the load order.
    const named = source.replace(/care(?:Uses|Core)\('CareClock'\)/g, '');
    assert.doesNotMatch(named, /\bCareClock\b/, `${file} names CareClock outside careUses/careCore`);
  }
});

test('the clock alone reads the machine\'s time, and registers the one CareClock', () => {
  const source = code(CLOCK_FILE);
  assert.ok(MACHINE_TIME.some((pattern) => pattern.test(source)), 'the clock reads the time');
  assert.doesNotMatch(source, /care(?:Uses|Core)\(/, 'the clock uses no other core');
  const page = corePage();
  assert.equal(page.run("careCore('CareClock') === CareClock"), true);
  assert.deepEqual(plain(page.run('Object.keys(CareClock)')), ['today', 'now', 'seoulStamp']);
  // A fixed clock of the test helper takes its place, with the same three answers.
  const fixed = corePage({ clock: '2027-01-05T15:30:00.000Z' });
  assert.deepEqual(plain(fixed.run("[careCore('CareClock').today(), careCore('CareClock').now(), careCore('CareClock').seoulStamp()]")),
    ['2027-01-06', '2027-01-05T15:30:00.000Z', '2027-01-06T00:30:00.000+09:00']);
});
