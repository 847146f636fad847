'use strict';
// The attendance calendar on a page without the later modules that fill its slots: it goes
// on without them, and once a module filled a slot the calendar hands that work to it.
const test = require('node:test');
const assert = require('node:assert/strict');
const { createPage, plain } = require('./helpers/page');

async function calendarPage() {
  const page = createPage({ document: true });
  await page.boot({ through: 'attendance-review.js', cores: true });
  page.run('var handed = [];');
  return page;
}

test('the calendar and its dialogs go on without the slots of later modules', async () => {
  const page = await calendarPage();
  assert.deepEqual(plain(page.run('CARE_ATTENDANCE_HOOKS')),
    { recipientInfo: null, attendanceView: null, rangeDates: null, openContract: null, manualCare: null, backupAll: null });
  page.run("openAttendanceDay('id:L1', '2026-03-05')");
  assert.equal(page.run('selected'), '2026-03-05', 'the day shows without the attendance view of members.js');
  page.run("openVisitContract({ row: { date: '2026-03-05' }, key: 'k' })");
  assert.equal(page.run("rangeDatesOf({ row: { date: '2026-03-05' } })"), null, 'no range without bulk-calendar.js');
});

test('a filled slot gets the work, with what the calendar knows', async () => {
  const cases = [
    {
      name: 'the attendance view comes first, then the day',
      fill: "CARE_ATTENDANCE_HOOKS.attendanceView = () => handed.push(['view', selected]);",
      run: "openAttendanceDay('id:L1', '2026-03-06')",
      handed: [['view', null]], selected: '2026-03-06',
    },
    {
      name: 'the contract editor of a visit outside any range',
      fill: "CARE_ATTENDANCE_HOOKS.openContract = (row, options) => handed.push([row.date, options === undefined]);",
      run: "openVisitContract({ row: { date: '2026-03-05' }, key: 'k' })",
      handed: [['2026-03-05', true]],
    },
    {
      name: 'the contract editor of a visit in a range of its days',
      fill: "CARE_ATTENDANCE_HOOKS.rangeDates = () => ['2026-03-04', '2026-03-05']; CARE_ATTENDANCE_HOOKS.openContract = (row, options) => handed.push([row.date, options]);",
      run: "openVisitContract({ row: { date: '2026-03-05' }, key: 'k' })",
      handed: [['2026-03-05', { dates: [] }]],
    },
    {
      name: 'a range of one day is none',
      fill: "CARE_ATTENDANCE_HOOKS.rangeDates = () => ['2026-03-05']; CARE_ATTENDANCE_HOOKS.openContract = (row, options) => handed.push([row.date, options === undefined]);",
      run: "openVisitContract({ row: { date: '2026-03-05' }, key: 'k' })",
      handed: [['2026-03-05', true]],
    },
  ];
  for (const c of cases) {
    const page = await calendarPage();
    page.run('selected = null;');   // so the attendance view's turn shows before the day's
    page.run(c.fill);
    page.run(c.run);
    assert.deepEqual(plain(page.run('handed')), c.handed, c.name);
    if (c.selected) assert.equal(page.run('selected'), c.selected, c.name);
  }
});
