'use strict';
// The location line and "← 이전 단계" of the rail. Navigation is nothing but the
// visibility of screens, so both follow the page by watching visibility changes
// instead of every show function calling them.
//
// Uses: CareShell (the screens' labels); app.js: el; backspace-navigation.js: appPreviousStep,
//   BackStep (the back step of the rail's button); theme.js: syncAssistRail.

const WorkflowLocation = (() => {
  const main = document.getElementById('appMain');
  const rail = main.querySelector('.app-rail');
  const line = el('p', '', 'rail-location');
  line.id = 'workflowLocation';
  const back = el('button', '← 이전 단계', 'rail-back');
  back.type = 'button';
  back.id = 'workflowBack';
  back.addEventListener('click', () => appPreviousStep());
  rail.querySelector('.rail-menu').after(line, back);

  function update() {
    const screen = BackStep.visibleScreen();
    const view = {
      visible: BackStep.visibleSubViews(screen),
      careTab: document.getElementById('careFormModule').dataset.tab,
    };
    const text = CareShell.locationText(screen, view);
    if (line.textContent !== text) line.textContent = text;
    if (line.hidden !== !text) line.hidden = !text;
    // Home has nowhere to go back to; an unknown screen has no step at all.
    const noStep = !screen || screen === 'assistHome' || !CareShell.SCREENS[screen];
    if (back.hidden !== noStep) back.hidden = noStep;
  }

  let queued = false;
  new MutationObserver((records) => {
    // The rail's own changes follow from an update; reacting to them would loop.
    if (queued || records.every((record) => rail.contains(record.target))) return;
    queued = true;
    queueMicrotask(() => {
      queued = false;
      update();
      syncAssistRail();
    });
  }).observe(main, { subtree: true, attributes: true, attributeFilter: ['hidden', 'data-tab'] });
  update();
  return { update };
})();

function updateWorkflowLocation() {
  WorkflowLocation.update();
}
