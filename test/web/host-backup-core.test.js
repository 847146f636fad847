'use strict';
// The center's copies on the host, as the page sees them: the body it hands over, when the
// day's copy is due, when a copy is offered at start, the line that names a copy, and the
// fields a restore commits.
const test = require('node:test');
const assert = require('node:assert/strict');
const { corePage, plain } = require('./helpers/page');

// 2027-01-05 00:30 in Seoul, still January 4 in UTC.
const page = corePage({ clock: '2027-01-04T15:30:00.000Z' }).load('host-backup-core.js');
const Backup = page.run('CareHostBackup');

const empty = { rows: [], members: [], history: [], reports: [], staffReports: [], employees: [], officeTasks: { tasks: [], completions: {} }, centerProfile: { name: 'x' } };
const center = { ...empty, members: [{ id: 'm1', name: '김하나' }], rows: [{ date: '2027-01-04' }] };

test('the body is the whole document with its revision and time', () => {
  const body = plain(Backup.payload(center, 12, '2027-01-05T09:02:00.000Z'));
  assert.deepEqual(Object.keys(body), ['revision', 'savedAt', 'data']);
  assert.deepEqual(Object.keys(body.data), ['schema', ...Backup.FIELDS]);
  assert.equal(body.data.schema, 2);
  assert.deepEqual(body.data.members, center.members);
  assert.equal(body.revision, 12);
  assert.equal(plain(Backup.payload(center, undefined, 'x')).revision, 0);
});

test('a copy is due at the first save of a Seoul day, then once an hour', () => {
  const cases = [
    ['nothing handed over yet', '', '2027-01-05T09:00:00.000Z', true],
    ['an unreadable last time', 'yesterday', '2027-01-05T09:00:00.000Z', true],
    ['ten minutes after the last copy', '2027-01-05T09:00:00.000Z', '2027-01-05T09:10:00.000Z', false],
    ['an hour after it', '2027-01-05T09:00:00.000Z', '2027-01-05T10:00:00.000Z', true],
    // 23:50 and 00:10 in Seoul are twenty minutes apart but on two days.
    ['a new Seoul day', '2027-01-05T14:50:00.000Z', '2027-01-05T15:10:00.000Z', true],
    // Still the 6th in Seoul although the UTC dates differ.
    ['the same Seoul day across UTC midnight', '2027-01-05T23:50:00.000Z', '2027-01-06T00:10:00.000Z', false],
    ['a clock set back', '2027-01-05T10:00:00.000Z', '2027-01-05T09:30:00.000Z', true],
  ];
  for (const [name, last, now, expected] of cases) assert.equal(Backup.due(last, now), expected, name);
});

test('a copy is offered when the page holds nothing or is much older, never otherwise', () => {
  const copies = [{ id: 'b', savedAt: '2027-01-05T09:02:00.000Z', members: 150 }, { id: 'a', savedAt: '2027-01-01T09:00:00.000Z' }];
  const cases = [
    ['empty page', empty, '', copies, 'b'],
    ['empty page, no copies', empty, '', [], null],
    ['data, last save unknown', center, '', copies, null],
    ['data saved a day before the copy', center, '2027-01-04T09:00:00.000Z', copies, null],
    ['data saved four days before the copy', center, '2027-01-01T09:00:00.000Z', copies, 'b'],
    ['data newer than the copy', center, '2027-01-06T09:00:00.000Z', copies, null],
    ['only older rows', { ...empty, history: [{}] }, '', copies, null],
  ];
  for (const [name, fields, savedAt, list, expected] of cases) {
    const offered = Backup.offerable(fields, savedAt, list);
    assert.equal(offered ? offered.id : null, expected, name);
  }
});

test('a copy is named by its Seoul time and its counts', () => {
  assert.equal(Backup.label({ savedAt: '2027-01-05T09:02:00.000Z', members: 150, rows: 40 }), '2027-01-05 18:02 · 수급자 150명 · 방문 40건');
  assert.equal(Backup.label({ savedAt: '2027-01-04T15:30:00Z', members: '3' }), '2027-01-05 00:30 · 수급자 3명 · 방문 0건');
  assert.equal(Backup.label({}), ' · 수급자 0명 · 방문 0건');
});

test('a restore takes every field of the copy and refuses what is no center document', () => {
  const fields = plain(Backup.restoredFields({ revision: 3, savedAt: 'x', data: { schema: 2, members: [{ id: 'm9' }] } }));
  assert.deepEqual(Object.keys(fields), [...Backup.FIELDS]);
  assert.deepEqual(fields.members, [{ id: 'm9' }]);
  assert.deepEqual(fields.rows, [], 'a field the copy lacks is emptied, not kept from the page');
  assert.deepEqual(fields.officeTasks, { tasks: [], completions: {} });
  for (const body of [null, {}, { data: [] }, { data: { schema: 3 } }, { data: 'x' }]) {
    assert.throws(() => Backup.restoredFields(body), /백업 자료를 읽지 못했습니다/, JSON.stringify(body));
  }
});
