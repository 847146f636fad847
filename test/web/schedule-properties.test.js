'use strict';
// Random stacks of schedule layers against what must hold for any of them: resolving is
// deterministic and changes nothing, months resolve independently, visits stay in their
// month and contract, a one-time change touches only its date, a timetable change nothing
// before its effective date, and a permanent change decides every day from its date.
const test = require('node:test');
const assert = require('node:assert/strict');
const { corePage } = require('./helpers/page');
const { stack, MONTHS } = require('./helpers/schedule-stacks');

const page = corePage();

function visitsByDate(scopes) {
  const days = {};
  for (const scope of scopes) {
    for (const entry of scope.entries) {
      for (const date of entry.dates) (days[date] = days[date] || []).push(`${scope.worker}|${entry.start}|${entry.end}`);
    }
  }
  for (const date of Object.keys(days)) days[date].sort();
  return days;
}

const resolve = (member) => page.call('CareMembers.resolvedScopes', member, MONTHS);
const allDates = MONTHS.flatMap((month) => page.call('CareMembers.monthDates', month));
const SEEDS = 150;

test('resolving random layer stacks: deterministic, pure, month by month', () => {
  for (let seed = 1; seed <= SEEDS; seed += 1) {
    const member = stack(seed);
    page.context.member = member;
    const first = resolve(member);
    assert.deepEqual(resolve(member), first, `seed ${seed}: not deterministic`);
    const fresh = JSON.parse(JSON.stringify(member));
    page.run('CareMembers.resolvedScopes(member, ' + JSON.stringify(MONTHS) + ')');
    assert.deepEqual(JSON.parse(JSON.stringify(page.context.member)), fresh, `seed ${seed}: the member was changed`);
    for (const month of MONTHS) {
      assert.deepEqual(page.call('CareMembers.monthScopes', member, month), first.filter((scope) => scope.month === month), `seed ${seed}: ${month} alone`);
    }
    for (const scope of first) {
      for (const entry of scope.entries) {
        assert.equal(new Set(entry.dates).size, entry.dates.length, `seed ${seed}: a date twice`);
        for (const date of entry.dates) {
          assert.equal(date.slice(0, 7), scope.month, `seed ${seed}: ${date} outside ${scope.month}`);
          assert.equal(page.call('CareMembers.contractAllows', member, date), true, `seed ${seed}: ${date} outside the contract`);
        }
      }
    }
  }
});

test('a one-time change touches only its date; a timetable change nothing before its date', () => {
  let singles = 0;
  let changes = 0;
  for (let seed = 1; seed <= SEEDS; seed += 1) {
    const member = stack(seed);
    const full = visitsByDate(resolve(member));
    member.singleScheduleChanges.forEach((single, index) => {
      const without = { ...member, singleScheduleChanges: member.singleScheduleChanges.filter((_, i) => i !== index) };
      const other = visitsByDate(resolve(without));
      for (const date of allDates) {
        if (date !== single.date) assert.deepEqual(other[date], full[date], `seed ${seed}: single ${single.id} changed ${date}`);
      }
      singles += 1;
    });
    member.scheduleChanges.forEach((change, index) => {
      const without = { ...member, scheduleChanges: member.scheduleChanges.filter((_, i) => i !== index) };
      const other = visitsByDate(resolve(without));
      for (const date of allDates) {
        if (date < change.effectiveFrom) assert.deepEqual(other[date], full[date], `seed ${seed}: change ${change.id} changed ${date}`);
      }
      changes += 1;
    });
  }
  assert.ok(singles > 60 && changes > 60, 'the stacks hold enough changes to test');
});

test('from its effective date a permanent change alone decides the visits', () => {
  let checked = 0;
  for (let seed = 1; seed <= SEEDS; seed += 1) {
    const member = stack(seed);
    const permanents = [...member.permanentScheduleChanges].sort((a, b) => (a.effectiveFrom < b.effectiveFrom ? -1 : 1));
    if (!permanents.length) continue;
    const days = visitsByDate(resolve(member));
    for (const date of allDates) {
      const inForce = permanents.filter((change) => change.effectiveFrom <= date).pop();
      if (!inForce || !page.call('CareMembers.contractAllows', member, date)) continue;
      if ((member.contractStart && date < member.contractStart) || (member.contractEnd && date > member.contractEnd)) continue;
      const day = new Date(`${date}T00:00:00Z`).getUTCDay();
      const expected = inForce.rules.filter((rule) => rule.weekdays.includes(day)).map((rule) => `${rule.worker}|${rule.start}|${rule.end}`).sort();
      assert.deepEqual(days[date] || [], expected, `seed ${seed}: ${date}`);
      checked += 1;
    }
  }
  assert.ok(checked > 500, 'enough days under a permanent change');
});
