'use strict';
// The secondary click of the RFID screen: a small menu "RFID 작업" with one item "수정",
// which reviews what the pointer was on (an issue line, a recipient card, a visit) or the
// selection. It closes on a press outside, Escape, scrolling, resizing and loss of focus;
// the back step closes it first.
//
// Uses: app.js: el, attendanceDayId, attendanceDayGroups, needsCheck (what the pointer is on);
//   review-shortcuts.js: ReviewSelection, startReviewSequence; attendance-review.js: openReview (the
//   review it opens); center-state.js: centerSaving; backspace-navigation.js: CARE_BACK_STEP_HOOKS
//   (offers its closing to the back step).

const RfidContextMenu = (() => {
  const screen = document.getElementById('rfidModule');
  const MARGIN = 8;
  const NONE = '수급자 카드나 요약 항목을 먼저 선택하세요.';
  const READY = '확인 상황·메모 수정';
  let menu = null;

  function close() {
    if (!menu) return false;
    menu.remove();
    menu = null;
    return true;
  }

  // The action of a secondary click on `target`, or null.
  function actionFor(target) {
    const line = target.closest('.issue-line');
    if (line) {
      ReviewSelection.include(line.dataset.line);
      return () => startReviewSequence(ReviewSelection.pairs());
    }
    const card = target.closest('.recipient-card');
    if (card) {
      const id = attendanceDayId(card.dataset.date, card.dataset.memberKey);
      if (ReviewSelection.size() > 1 && ReviewSelection.has(id)) return () => startReviewSequence(ReviewSelection.pairs());
      const group = attendanceDayGroups.get(card.dataset.group);
      if (!group) return null;
      const visitLine = target.closest('.visit-line');
      const clicked = visitLine && group.visits.find((visit) => String(visit.row.id) === visitLine.dataset.visit);
      const visit = clicked || group.visits.find((item) => needsCheck(item.row)) || group.visits[0];
      return visit ? () => openReview(visit.row) : null;
    }
    if (ReviewSelection.size()) return () => startReviewSequence(ReviewSelection.pairs());
    return null;
  }

  function open(event) {
    close();
    const action = actionFor(event.target);
    menu = el('div', null, 'rfid-menu');
    menu.setAttribute('role', 'menu');
    menu.setAttribute('aria-label', 'RFID 작업');
    const item = el('button', '수정');
    item.type = 'button';
    item.setAttribute('role', 'menuitem');
    item.disabled = !action;
    item.title = action ? READY : NONE;
    item.addEventListener('click', () => {
      close();
      if (action && !centerSaving) action();
    });
    menu.append(el('p', 'RFID 작업', 'rfid-menu-title'), item);
    document.body.append(menu);
    const { width, height } = menu.getBoundingClientRect();
    const left = Math.max(MARGIN, Math.min(event.clientX, window.innerWidth - width - MARGIN));
    const top = Math.max(MARGIN, Math.min(event.clientY, window.innerHeight - height - MARGIN));
    menu.style.left = `${left}px`;
    menu.style.top = `${top}px`;
    if (action) item.focus();
  }

  screen.addEventListener('contextmenu', (event) => {
    if (event.target.closest('input, select, textarea, [contenteditable="true"]') || centerSaving) return;
    event.preventDefault();
    open(event);
  });
  document.addEventListener('pointerdown', (event) => { if (menu && !menu.contains(event.target)) close(); }, true);
  document.addEventListener('keydown', (event) => {
    // The back step's key closes the menu too while its item has the focus (the back step
    // itself leaves keys on controls alone).
    if (menu && (event.key === 'Escape' || (event.key === 'Backspace' && menu.contains(event.target)))) {
      event.preventDefault();
      close();
    }
  }, true);
  window.addEventListener('scroll', close, true);
  window.addEventListener('resize', close);
  window.addEventListener('blur', close);

  return { close, isOpen: () => Boolean(menu) };
})();

/** Closes the attendance context menu; true when one was open. */
function dismissRfidContextMenu() {
  return RfidContextMenu.close();
}
CARE_BACK_STEP_HOOKS.contextMenu = () => dismissRfidContextMenu();
