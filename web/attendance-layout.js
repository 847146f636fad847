'use strict';
// The attendance view's second column below the day list: every open issue of the shown
// month ("확인필요 전체 요약"), one line per date and recipient. A line takes the calendar to
// its day and puts that recipient's card on top of the attention section.
//
// Uses: app.js: el, careArrange, attendanceDayId, showAttendanceDate (the calendar at an issue's
//   day), CARE_RENDER_STEPS (the issue list after every render).

const AttendanceIssueList = (() => {
  const byId = (id) => document.getElementById(id);
  const list = byId('issueList');
  const scope = byId('issueScope');
  const EMPTY = '확인이 필요한 문제가 없습니다.';
  // The groups of the last drawing, by line id; read by the selection and the context menu.
  let groups = new Map();

  const lineId = (group) => attendanceDayId(group.date, group.key);

  // Lines of the last drawing by id, each with the text it was drawn from: a month has
  // thousands of open lines and a review changes a few, so the rest stay as they are.
  let drawn = new Map();

  const statusesOf = (group) => [...new Set(group.visits.map((visit) => visit.judged.status))];
  const signature = (group) => JSON.stringify([group.name, group.issues.map((issue) => [issue.id, issue.label, issue.color, issue.detail]), statusesOf(group)]);

  function line(group, id) {
    const item = el('li', null, 'issue-line');
    item.dataset.line = id;
    item.dataset.date = group.date;
    item.dataset.memberKey = group.key;
    item.tabIndex = 0;
    item.setAttribute('role', 'option');
    item.setAttribute('aria-selected', 'false');
    item.append(el('span', `${Number(group.date.slice(8, 10))}일 ${group.name} 님이 `));
    group.issues.forEach((issue, index) => {
      if (index) item.append(el('span', ' / '));
      const badge = el('span', issue.label, `badge rfid-${issue.color}`);
      if (issue.detail) badge.title = issue.detail;
      item.append(badge);
    });
    // A day listed without an issue waits for its visit: the status says why.
    if (!group.issues.length) item.append(el('span', statusesOf(group).join(' / '), 'badge rfid-pending'));
    return item;
  }

  function draw(month) {
    const [year, number] = month.month.split('-').map(Number);
    scope.textContent = [`${year}년 ${number}월`, `${month.issues.length}개 날짜·수급자 항목`,
      String(month.filter || '').trim() ? '현재 수급자 조회 조건' : '전체 수급자', '확인 완료·미래 날짜 제외'].join(' · ');
    groups = new Map(month.issues.map((group) => [lineId(group), group]));
    if (!month.issues.length) {
      drawn = new Map();
      list.replaceChildren(el('li', EMPTY, 'dialog-note'));
      return;
    }
    const next = new Map();
    const wanted = month.issues.map((group) => {
      const id = lineId(group);
      const known = drawn.get(id);
      // The same group object (an unchanged recipient) needs no comparison of its text.
      if (known && known.group === group) {
        next.set(id, known);
        return known.item;
      }
      const text = signature(group);
      const item = known && known.text === text ? known.item : line(group, id);
      next.set(id, { group, text, item });
      return item;
    });
    drawn = next;
    // Only lines out of place move: an unchanged month touches nothing.
    careArrange(list, wanted);
  }

  /** The drawn line of an id, or null. */
  const lineOf = (id) => (drawn.get(id) || {}).item || null;

  /** Shows a line's day and brings its recipient's card to the top of the attention section. */
  function activate(id) {
    const group = groups.get(id);
    if (!group) return;
    showAttendanceDate(group.date, { attention: true });
    focusCard(group.key);
  }

  function focusCard(key) {
    const section = document.querySelector('#dayList .day-attention');
    if (!section) return;
    const card = [...section.querySelectorAll('.recipient-card')].find((item) => item.dataset.memberKey === key);
    if (!card) return;
    const first = section.querySelector('.recipient-card');
    if (first && first !== card) first.before(card);
    document.querySelectorAll('.recipient-card.is-focused').forEach((item) => item.classList.remove('is-focused'));
    card.classList.add('is-focused');
    card.scrollIntoView({ block: 'nearest' });
    card.focus({ preventScroll: true });
  }

  list.addEventListener('keydown', (event) => {
    const line = event.target.closest('.issue-line');
    if (line && event.key === 'Enter') activate(line.dataset.line);
  });

  return { draw, activate, focusCard, lineOf, groups: () => groups };
})();

CARE_RENDER_STEPS.issueList = (month) => AttendanceIssueList.draw(month);
