'use strict';
// The host's units as a newcomer meets them: a header and the sources that implement it
// form one unit, and what the units include forms no cycle, so that each can be read,
// tested and changed knowing only the units below it.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');

const HOST = path.join(__dirname, '..', '..', 'host');

// Test programs and their helpers stand above every unit and may include any of them.
const TEST_FILE = /(_test\.cpp|_test_support\.h|^test_support\.(h|cpp)|^test_main\.cpp|^process_support\.(h|cpp)|^mcp_test_server\.cpp|^platform_check\.cpp)$/;

function sources() {
  const files = [];
  for (const folder of ['', 'platform']) {
    for (const name of fs.readdirSync(path.join(HOST, folder))) {
      if (/\.(h|cpp)$/.test(name) && !TEST_FILE.test(name)) files.push(folder ? `${folder}/${name}` : name);
    }
  }
  return files;
}

// The unit of a file: everything below platform/ is the platform layer; a header names its
// unit; a source belongs to its header, or to the longest header its name begins with
// (ai_page.cpp is part of ai), or stands alone (entry.cpp).
function unitOf(file, headers) {
  if (file.startsWith('platform/')) return 'platform';
  const base = file.replace(/\.(h|cpp)$/, '');
  if (headers.has(base)) return base;
  const parts = base.split('_');
  for (let length = parts.length - 1; length > 0; length -= 1) {
    const prefix = parts.slice(0, length).join('_');
    if (headers.has(prefix)) return prefix;
  }
  return base;
}

function includes(file) {
  const text = fs.readFileSync(path.join(HOST, file), 'utf8');
  return [...text.matchAll(/^\s*#\s*include\s+"([^"]+)"/gm)].map((match) => path.posix.normalize(path.posix.join(path.posix.dirname(file), match[1])));
}

function unitGraph() {
  const files = sources();
  const headers = new Set(files.filter((file) => file.endsWith('.h') && !file.startsWith('platform/')).map((file) => file.slice(0, -2)));
  const graph = new Map();
  for (const file of files) {
    const from = unitOf(file, headers);
    if (!graph.has(from)) graph.set(from, new Map());
    for (const included of includes(file)) {
      assert.ok(fs.existsSync(path.join(HOST, included)), `${file} includes ${included}, which is no file of the host`);
      const to = unitOf(included, headers);
      if (to !== from && !graph.get(from).has(to)) graph.get(from).set(to, file);
    }
  }
  return graph;
}

// A cycle as the files that close it, or null.
function findCycle(graph) {
  const state = new Map();
  const trail = [];
  const visit = (unit) => {
    if (state.get(unit) === 'done') return null;
    if (state.get(unit) === 'open') return [...trail.slice(trail.findIndex((step) => step.unit === unit)), { unit }];
    state.set(unit, 'open');
    for (const [next, file] of graph.get(unit) || []) {
      trail.push({ unit, file });
      const cycle = visit(next);
      if (cycle) return cycle;
      trail.pop();
    }
    state.set(unit, 'done');
    return null;
  };
  for (const unit of graph.keys()) {
    const cycle = visit(unit);
    if (cycle) return cycle.map((step) => (step.file ? `${step.unit} (${step.file})` : step.unit)).join(' → ');
  }
  return null;
}

test('the host units include one another in one direction only', () => {
  const graph = unitGraph();
  assert.ok(graph.has('json') && graph.has('case_store') && graph.has('platform'), 'the units are found');
  assert.equal(findCycle(graph), null);
  // The bottom of the chain: status and the JSON reader stand on nothing of the host's
  // but the transport types, and the platform layer on nothing but status.
  assert.deepEqual([...graph.get('status').keys()], []);
  assert.deepEqual([...graph.get('platform').keys()], ['status']);
  assert.deepEqual([...graph.get('json').keys()].sort(), ['http', 'status']);
});

test('the cycle finder names the files of a cycle and passes a chain', () => {
  const edges = (pairs) => new Map(pairs.map(([from, to]) => [from, new Map(to.map((unit) => [unit, `${from}.cpp`]))]));
  assert.equal(findCycle(edges([['a', ['b']], ['b', ['c']], ['c', []]])), null);
  assert.equal(findCycle(edges([['a', ['b']], ['b', ['c']], ['c', ['a']]])), 'a (a.cpp) → b (b.cpp) → c (c.cpp) → a');
  assert.equal(findCycle(edges([['a', ['b']], ['b', ['b2']], ['b2', ['b']]])), 'b (b.cpp) → b2 (b2.cpp) → b');
});

test('a source belongs to its header, or to the longest header its name begins with', () => {
  const headers = new Set(['ai', 'case_store', 'case', 'main']);
  const table = [
    ['ai.cpp', 'ai'], ['ai_page.cpp', 'ai'], ['case_store.cpp', 'case_store'], ['case_store_lanes.cpp', 'case_store'],
    ['case_exchange.cpp', 'case'], ['entry.cpp', 'entry'], ['platform/posix.cpp', 'platform'], ['main.h', 'main'],
  ];
  for (const [file, unit] of table) assert.equal(unitOf(file, headers), unit, file);
});
