'use strict';
// A range of days on the attendance calendar: pressed on one day and dragged over others
// (days up to today only). While two or more days are chosen, a visit's "수정" reviews the
// recipient's visits of all of them and its contract button changes them in one go.
//
// Uses: app.js: el, render, attendanceToday, view, showAttendanceDate (the calendar it marks),
//   CARE_RENDER_STEPS (its marks after every render), CARE_ATTENDANCE_HOOKS (offers the range to the
//   dialogs); CareDates.

const AttendanceRange = (() => {
  const calendar = document.getElementById('calendar');
  const bar = document.getElementById('rangeBar');
  let range = { month: '', from: '', to: '' };
  let dragging = null;

  function dates() {
    if (!range.from || !range.to) return [];
    const today = attendanceToday();
    const [low, high] = range.from <= range.to ? [range.from, range.to] : [range.to, range.from];
    const result = [];
    for (let date = low; date <= high && date <= today; date = CareDates.addDays(date, 1)) result.push(date);
    return result;
  }

  function mark() {
    const chosen = new Set(dates());
    for (const button of calendar.querySelectorAll('.calendar-day')) button.classList.toggle('in-range', chosen.size >= 2 && chosen.has(button.dataset.date));
    bar.hidden = chosen.size < 2;
    if (chosen.size < 2) {
      bar.replaceChildren();
      return;
    }
    const clear = el('button', '선택 해제', 'button-quiet');
    clear.type = 'button';
    clear.addEventListener('click', () => { clearRange(); render(); });
    bar.replaceChildren(el('span', `${chosen.size}개 날짜 선택 · 오른쪽 수급자의 [수정]은 확인사항 일괄 수정, 계약시간은 요양요원·시간 일괄 변경입니다.`), clear);
  }

  function clearRange() {
    range = { month: '', from: '', to: '' };
    mark();
  }

  calendar.addEventListener('pointerdown', (event) => {
    const day = event.target.closest('.calendar-day');
    if (!day || event.button !== 0 || day.dataset.date > attendanceToday()) return;
    dragging = day.dataset.date;
    range = { month: String(view).slice(0, 7), from: dragging, to: dragging };
    mark();
  });
  calendar.addEventListener('pointerover', (event) => {
    if (!dragging || !(event.buttons & 1)) return;
    const day = event.target.closest('.calendar-day');
    if (!day || day.dataset.date > attendanceToday()) return;
    range = { ...range, to: day.dataset.date };
    mark();
  });
  window.addEventListener('pointerup', () => {
    if (!dragging) return;
    const last = range.to;
    const moved = last !== dragging;
    dragging = null;
    // The last day becomes the chosen day; a press without a move is a plain click.
    if (moved) showAttendanceDate(last);
  });

  return {
    dates,
    clear: clearRange,
    // A month change clears the range.
    step: (month) => {
      if (range.month && range.month !== month.month) range = { month: '', from: '', to: '' };
      mark();
    },
  };
})();

/** The days of the calendar range (two or more), else those it has. */
function attendanceRangeDates() { return AttendanceRange.dates(); }
function clearAttendanceRange() { AttendanceRange.clear(); }

CARE_RENDER_STEPS.range = (month) => AttendanceRange.step(month);
CARE_ATTENDANCE_HOOKS.rangeDates = () => attendanceRangeDates();
