'use strict';
// The change capture of personal data, alone and as the member step of `save`, the
// monthly change summary, and the member synchronisation of the storage migration and boot.
const test = require('node:test');
const assert = require('node:assert/strict');
const { corePage, plain } = require('./helpers/page');
const { createPage, readDatabase } = require('./helpers/page');

const page = corePage();
const AT = '2026-03-05T10:20:30.000+09:00';

test('capture stamps changed watched fields, not fields that were empty', () => {
  const previous = [
    { id: 'a', name: '김영희', personId: 'L1', careGrade: '', birthDate: '1940-01-01', contractStart: '2026-01-01', contractEnd: '2026-12-31' },
    { id: 'b', name: '박철수', careGrade: '3' },
  ];
  const next = [
    { id: 'a', name: '김 영희', personId: 'L1', careGrade: '3', birthDate: '1941-01-01', contractStart: '2026-01-01', contractEnd: '2027-06-30', memberInfoChanges: [{ at: 'old' }] },
    { id: 'b', name: '박철수', careGrade: '' },
    { id: 'c', name: '새사람', careGrade: '1' },
  ];
  const result = page.call('CareMemberChanges.capture', previous, next, AT);
  assert.deepEqual(result[0].memberInfoChanges, [{ at: 'old' }, {
    at: AT,
    before: { birthDate: '1940-01-01', contractEnd: '2026-12-31' },
    after: { birthDate: '1941-01-01', contractEnd: '2027-06-30' },
    oldPeriod: { start: '2026-01-01', end: '2026-12-31' },
    newPeriod: { start: '2026-01-01', end: '2027-06-30' },
  }]);
  assert.deepEqual(result[1].memberInfoChanges, [{ at: AT, before: { careGrade: '3' }, after: { careGrade: '' }, oldPeriod: { start: '', end: '' }, newPeriod: { start: '', end: '' } }]);
  assert.deepEqual(result[2], next[2]);
  // The input stays as it was.
  page.context.next = next;
  page.run(`CareMemberChanges.capture(${JSON.stringify(previous)}, next, 'x')`);
  assert.deepEqual(plain(page.context.next), next);
});

test('monthly summary: first old to last new value, qualification and contract', () => {
  const members = [{
    id: 'a', name: '하늘',
    memberInfoChanges: [
      { at: '2026-02-28T23:00:00.000+09:00', before: { careGrade: '1' }, after: { careGrade: '2' }, oldPeriod: {}, newPeriod: {} },
      { at: '2026-03-02T09:00:00.000+09:00', before: { careGrade: '3' }, after: { careGrade: '4' }, oldPeriod: { start: 'a', end: 'b' }, newPeriod: { start: 'a', end: 'b' } },
      { at: '2026-03-20T09:00:00.000+09:00', before: { careGrade: '4', contractEnd: '2026-12-31' }, after: { careGrade: '5', contractEnd: '2027-12-31' },
        oldPeriod: { start: '2026-01-01', end: '2026-12-31' }, newPeriod: { start: '2026-01-01', end: '2027-12-31' } },
      { at: '2026-03-21T09:00:00.000+09:00', before: { name: '하 늘' }, after: { name: '하늘' }, oldPeriod: {}, newPeriod: {} },
    ],
    eligibilityMonths: { '2026-02': { qualification: '일반' }, '2026-03': { qualification: '감경' } },
  }, {
    id: 'b', name: '가람', status: 'archived',
    memberInfoChanges: [{ at: '2026-03-02T09:00:00.000+09:00', before: { name: 'x' }, after: { name: 'y' } }],
  }, {
    id: 'c', name: '가을',
    eligibilityMonths: { '2026-03': { records: [
      { start: '2026-03-10', qualification: '감경' }, { start: '2026-01-01', qualification: '일반' }, { start: '2026-03-20', qualification: '의료' },
    ] } },
  }];
  assert.deepEqual(page.call('CareMemberChanges.monthly', members, '2026-03'), [
    { kind: 'qualification', before: '일반', after: '의료', id: 'c', name: '가을' },
    { kind: 'qualification', before: '일반', after: '감경', id: 'a', name: '하늘' },
    { kind: 'careGrade', title: '등급 변동', before: '3', after: '5', id: 'a', name: '하늘' },
    { kind: 'contract', before: '2026-01-01 ~ 2026-12-31', after: '2026-01-01 ~ 2027-12-31', id: 'a', name: '하늘' },
  ]);
  assert.deepEqual(page.call('CareMemberChanges.monthly', members, '2026-3'), []);
});

// A booted page whose save carries the change capture: the page's static tags, the boot
// list through app.js (which brings the schedule cores), the capture's modules after it.
async function savePage(localStorage) {
  const page = createPage({ localStorage });
  await page.boot({ through: 'app.js', cores: true });
  page.load('member-changes-core.js', 'member-toolbar-layout.js');
  return page;
}

test('the storage migration and the boot create members for the recipients of rows', async () => {
  const rows = [
    { id: 'r1', person: '김영희', personId: 'L1' },
    { id: 'r2', person: '김영희', personId: ' l1' },
    { id: 'r3', person: '박철수', personId: '' },
  ];
  const page = await savePage({ 'care-check-prototype-v1': JSON.stringify(rows) });
  const stored = await readDatabase(page.indexedDB);
  assert.deepEqual(stored.main.data.members.map((member) => member.id), ['id:L1', 'name:박철수']);
  assert.deepEqual(plain(page.run('centerMembers')).map((member) => member.id), ['id:L1', 'name:박철수']);
});

test('save records personal data changes and puts the members back when it fails', async () => {
  const page = await savePage({ 'care-check-prototype-v1': JSON.stringify([{ id: 'r1', person: '김영희', personId: 'L1' }]) });
  page.run("centerMembers = centerMembers.map((member) => ({ ...member, careGrade: '3' }))");
  assert.equal(await page.run('save()'), true);
  page.run("centerMembers = centerMembers.map((member) => ({ ...member, careGrade: '4', name: '김영희' }))");
  assert.equal(await page.run('save()'), true);
  const stored = await readDatabase(page.indexedDB);
  const [member] = stored.main.data.members;
  assert.equal(member.memberInfoChanges.length, 1);
  const [entry] = member.memberInfoChanges;
  assert.deepEqual([entry.before, entry.after], [{ careGrade: '3' }, { careGrade: '4' }]);
  assert.match(entry.at, /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d{3})?\+09:00$/);

  // A failed commit leaves the members as before the capture.
  page.run("CareStorage.commit = async () => { throw new Error('디스크 오류'); }");
  page.run("centerMembers = centerMembers.map((member) => ({ ...member, careGrade: '5' }))");
  const before = plain(page.run('centerMembers'));
  assert.equal(await page.run('save()'), false);
  assert.deepEqual(plain(page.run('centerMembers')), before);
});
