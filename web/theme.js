'use strict';
// The left rail: the global menu that reaches the four areas from any screen.
// Leaving a screen with unsaved work asks first: the counseling log through
// careFormHasUnsavedChanges() and discardCareFormChanges() of care-form.js, the staff
// journal through staffJournalLeaveCheck() → false (kept open) once its module exists,
// and later modules through the slot below.
//
// Uses: CareShell (the screens and their areas); app.js: el; care-form.js:
//   careFormHasUnsavedChanges, discardCareFormChanges (leaving the counseling log);
//   employees.js: CARE_STAFF_HOOKS (offers the rail's mark to the staff screens).

// What a later module lends the rail; null until it fills the slot in one line:
//   provisionPlan() → boolean   provision-plan.js: false keeps the provision plan screen open
var CARE_RAIL_LEAVE_CHECKS = { provisionPlan: null };

const AssistRail = (() => {
  const MSG_UNSAVED_LOG = '저장하지 않은 일지가 있습니다. 이동할까요?';
  const AREAS = [
    ['rfid', 'RFID', 'assistTile01'],
    ['recipients', '수급자 관리', 'assistTile02'],
    ['', '준비 중', null],
    ['misc', '기타', 'assistTile04'],
  ];

  const main = document.getElementById('appMain');
  const rail = document.createElement('nav');
  rail.className = 'app-rail';
  rail.setAttribute('aria-label', '상위 메뉴 이동');
  const menu = el('div', '', 'rail-menu');
  const backButtons = el('div', '', 'rail-back-buttons');
  backButtons.hidden = true;

  const visible = (id) => {
    const node = document.getElementById(id);
    return Boolean(node) && !node.hidden;
  };

  function mayLeave() {
    const plan = CARE_RAIL_LEAVE_CHECKS.provisionPlan;
    if (visible('provisionPlanModule') && plan && !plan()) return false;
    if (visible('careFormModule') && careFormHasUnsavedChanges()) {
      if (!window.confirm(MSG_UNSAVED_LOG)) return false;
      discardCareFormChanges();
    }
    if (visible('staffModule') && typeof staffJournalLeaveCheck === 'function' && !staffJournalLeaveCheck()) return false;
    return true;
  }

  AREAS.forEach(([area, label, tile], index) => {
    const button = el('button', `${index + 1}. ${label}`, 'rail-button');
    button.type = 'button';
    button.dataset.area = area;
    if (tile) button.addEventListener('click', () => { if (mayLeave()) document.getElementById(tile).click(); });
    else {
      button.disabled = true;
      button.setAttribute('aria-disabled', 'true');
    }
    menu.append(button);
  });

  rail.append(menu, backButtons);
  main.prepend(rail);
  main.classList.add('with-rail');
  // The screens' own back buttons stay reachable for the back step but out of sight.
  main.querySelectorAll('.screen-back').forEach((button) => backButtons.append(button));

  function sync() {
    const screen = [...main.querySelectorAll(':scope > .screen')].find((node) => !node.hidden);
    const entry = screen && CareShell.SCREENS[screen.id];
    const area = entry ? entry.area : '';
    menu.querySelectorAll('.rail-button').forEach((button) => {
      if (button.dataset.area && button.dataset.area === area) button.setAttribute('aria-current', 'page');
      else button.removeAttribute('aria-current');
    });
  }

  return { rail, sync };
})();

function syncAssistRail() {
  AssistRail.sync();
}
syncAssistRail();
CARE_STAFF_HOOKS.railSync = () => syncAssistRail();
