'use strict';
// Several recipient-days reviewed at once: lines of the month's issue list are selected
// (click, Ctrl/Meta to toggle, Shift for a run from the anchor, Shift-drag to paint), or a
// recipient card of the attention section, and "선택 항목 수정" opens one review that gives
// every open visit of them the same reason and memo.
//
// Uses: app.js: el, visibleVisits, needsCheck, attendanceDayId, showAttendanceDate,
//   CARE_RENDER_STEPS (the selection's marks after every render); attendance-layout.js:
//   AttendanceIssueList (the lines it selects); attendance-review.js: openReview (one review of the
//   selection); bulk-calendar.js: clearAttendanceRange; center-state.js: centerSaving.

const ReviewSelection = (() => {
  const byId = (id) => document.getElementById(id);
  const list = byId('issueList');
  const bar = byId('selectionBar');
  const TEXT = {
    count: (n) => `${n}개 항목 선택`,
    edit: '선택 항목 수정',
    clear: '선택 해제',
    banner: (pairs, visits) => `선택한 ${pairs}개 날짜·수급자 항목 / ${visits}개 방문에 아래 확인 상황과 메모를 동일하게 일괄 적용합니다.`,
    button: (visits) => `${visits}건 일괄 저장`,
    success: (visits) => `저장완료 · 선택한 ${visits}개 방문에 같은 확인 상황과 메모를 일괄 적용했습니다.`,
    failure: '일괄 저장 실패 · 입력한 내용은 유지됩니다. 다시 저장해 주세요.',
  };
  let chosen = new Set();
  let anchor = null;
  let painting = false;

  const lines = () => [...list.querySelectorAll('.issue-line')];
  const idOf = attendanceDayId;

  // Lines marked by the last `mark`: only those and the chosen ones are touched again.
  let marked = new Set();

  function mark() {
    const present = AttendanceIssueList.groups();
    // Lines that left the list leave the selection.
    chosen = new Set([...chosen].filter((id) => present.has(id)));
    if (anchor && !present.has(anchor)) anchor = null;
    for (const id of new Set([...marked, ...chosen])) {
      const line = AttendanceIssueList.lineOf(id);
      if (!line) continue;
      const on = chosen.has(id);
      line.classList.toggle('is-selected', on);
      line.setAttribute('aria-selected', String(on));
    }
    marked = new Set(chosen);
    for (const card of document.querySelectorAll('#dayList .recipient-card')) {
      card.classList.toggle('is-selected', chosen.has(idOf(card.dataset.date, card.dataset.memberKey)));
    }
    bar.hidden = !chosen.size;
    if (!chosen.size) {
      bar.replaceChildren();
      return;
    }
    const edit = el('button', TEXT.edit, 'button-primary');
    edit.type = 'button';
    edit.addEventListener('click', () => reviewSelection());
    const clear = el('button', TEXT.clear, 'button-quiet');
    clear.type = 'button';
    clear.addEventListener('click', () => clearSelection());
    bar.replaceChildren(el('span', TEXT.count(chosen.size)), edit, clear);
  }

  function runTo(id, add) {
    const ids = lines().map((line) => line.dataset.line);
    const from = ids.indexOf(anchor);
    const to = ids.indexOf(id);
    if (from < 0 || to < 0) {
      chosen = new Set([id]);
      anchor = id;
      return;
    }
    const run = ids.slice(Math.min(from, to), Math.max(from, to) + 1);
    chosen = new Set([...(add ? chosen : []), ...run]);
  }

  /** Applies a click on a line: plain, with Ctrl/Meta, with Shift. */
  function choose(id, { toggle = false, run = false } = {}) {
    if (run && anchor) runTo(id, toggle);
    else if (toggle) {
      const next = new Set(chosen);
      if (next.has(id)) next.delete(id);
      else next.add(id);
      chosen = next;
      anchor = id;
    } else {
      chosen = new Set([id]);
      anchor = id;
    }
    mark();
  }

  /** Adds a line to the selection unless it is in it. */
  function include(id) {
    if (chosen.has(id)) return;
    chosen = new Set([...chosen, id]);
    if (!anchor) anchor = id;
    mark();
  }

  function clearSelection() {
    chosen = new Set();
    anchor = null;
    mark();
  }

  const pairs = () => [...chosen].map((id) => {
    const [date, key] = id.split('\u0000');
    return { date, key };
  });

  /**
   * Reviews the open visits of recipient-days at once: the first visit's day is shown and
   * the review opens on it with every collected visit. Nothing happens without open visits.
   * @param {{date: string, key: string}[]} groups
   * @returns {boolean} true when a review opened
   */
  function startReviewSequence(groups) {
    if (centerSaving) return false;
    const ordered = [...groups].sort((a, b) => (a.date < b.date ? -1 : a.date > b.date ? 1 : a.key < b.key ? -1 : a.key > b.key ? 1 : 0));
    const rank = new Map(ordered.map((group, index) => [idOf(group.date, group.key), index]));
    const rankOf = (visit) => rank.get(idOf(String(visit.row.date), visit.key));
    const visits = visibleVisits().filter((visit) => rankOf(visit) !== undefined && needsCheck(visit.row));
    visits.sort((a, b) => rankOf(a) - rankOf(b));
    if (!visits.length) return false;
    clearAttendanceRange();
    const first = visits[0];
    showAttendanceDate(String(first.row.date), { attention: true });
    AttendanceIssueList.focusCard(first.key);
    openReview(first.row, {
      kind: 'selection', visits,
      banner: TEXT.banner(ordered.length, visits.length),
      button: TEXT.button(visits.length),
      success: TEXT.success(visits.length),
      failure: TEXT.failure,
      done: clearSelection,
    });
    return true;
  }

  const reviewSelection = () => startReviewSequence(pairs());

  // A click on a line selects (and a plain click also shows its day); a Shift-press starts
  // painting a run that follows the pointer over further lines.
  list.addEventListener('click', (event) => {
    const line = event.target.closest('.issue-line');
    if (!line) return;
    const toggle = event.ctrlKey || event.metaKey;
    const run = event.shiftKey;
    choose(line.dataset.line, { toggle, run });
    if (!toggle && !run) AttendanceIssueList.activate(line.dataset.line);
  });
  list.addEventListener('pointerdown', (event) => {
    const line = event.target.closest('.issue-line');
    painting = Boolean(line && event.button === 0 && event.shiftKey);
    if (painting) event.preventDefault();
  });
  list.addEventListener('pointerover', (event) => {
    if (!painting || !(event.buttons & 1)) return;
    const line = event.target.closest('.issue-line');
    if (line) {
      runTo(line.dataset.line, event.ctrlKey || event.metaKey);
      mark();
    }
  });
  window.addEventListener('pointerup', () => { painting = false; });

  // A card of the attention section, outside its controls, selects its recipient-day.
  byId('dayList').addEventListener('click', (event) => {
    const card = event.target.closest('.day-attention .recipient-card');
    if (!card || event.target.closest('button, input, select, textarea, a, summary')) return;
    const id = idOf(card.dataset.date, card.dataset.memberKey);
    if (!AttendanceIssueList.groups().has(id)) return;
    choose(id, { toggle: event.ctrlKey || event.metaKey });
  });

  return { mark, choose, include, clearSelection, pairs, startReviewSequence, has: (id) => chosen.has(id), size: () => chosen.size };
})();

/** See ReviewSelection.startReviewSequence. */
function startReviewSequence(groups) {
  return ReviewSelection.startReviewSequence(groups);
}

CARE_RENDER_STEPS.selection = () => ReviewSelection.mark();
