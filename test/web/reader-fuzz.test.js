'use strict';
// A bounded mutation run of every reader of a user's file (test/fuzz/readers.js): a couple of
// thousand mutated copies of each import's fixture, each of which must end in a result or
// the reader's own refusal. Longer runs: `node test/fuzz/readers.js 50000 7`.
const test = require('node:test');
const assert = require('node:assert/strict');
const { fuzzReaders, readers, mutate, generator } = require('../fuzz/readers');

test('the mutations change every fixture, in every way the run names', () => {
  const random = generator(3);
  const kinds = new Set();
  for (const reader of readers()) {
    for (let run = 0; run < 40; run += 1) {
      let mutated;
      try {
        mutated = mutate(reader.bytes, random);
      } catch (error) {
        continue;
      }
      kinds.add(mutated.kind);
      if (mutated.kind !== 'types') assert.notDeepEqual(Buffer.from(mutated.bytes), reader.bytes, `${reader.name}: ${mutated.kind}`);
    }
  }
  assert.deepEqual([...kinds].sort(), ['cut', 'drop', 'duplicate', 'flip', 'types', 'xml']);
});

test('every mutated copy of every reader\'s fixture ends in a result or the reader\'s refusal', { timeout: 15 * 60 * 1000 }, async () => {
  const tally = await fuzzReaders({ perFixture: 2000, seed: 1 });
  const described = (items) => items.map(({ reader, run, kind, message }) => `${reader} #${run} (${kind})${message ? `: ${message}` : ''}`);
  assert.deepEqual(described(tally.failures), []);
  assert.deepEqual(described(tally.timeouts), [], 'past the worker\'s time limit');
  assert.equal(tally.runs, readers().length * 2000);
  // Both ends are reached: the mutations are neither all harmless nor all fatal.
  assert.ok(tally.results > tally.runs / 10 && tally.refusals > tally.runs / 10, JSON.stringify({ results: tally.results, refusals: tally.refusals }));
});
