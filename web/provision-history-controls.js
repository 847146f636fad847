'use strict';
// The version choice of the plan editor ("이전 계획서 이력 선택"): every saved version of the
// recipient, newest first, with its completion, and the unsaved new plan while one is open.
// Choosing another version asks first when the open one has unsaved changes.
//
// Uses: CareProvisionPlans (the version choices), el (app.js), provision-plan.js:
//   CARE_PROVISION_PLAN_HOOKS (offers the choice to the editor header).

/**
 * Fills the editor header's version box.
 * @param {HTMLElement} box
 * @param {{member: object, plan: object, isNew: boolean, choose: (id: string) => boolean}} view
 */
function renderPlanVersionControls(box, view) {
  const label = el('label', '', 'field plan-version-field');
  label.append(el('span', '이전 계획서 이력 선택'));
  const select = document.createElement('select');
  select.id = 'planVersionChoice';
  for (const choice of CareProvisionPlans.versionChoices(view.member, view.plan, view.isNew)) {
    const option = el('option', choice.label);
    option.value = choice.id;
    select.append(option);
  }
  select.value = String(view.plan.id);
  select.addEventListener('change', () => {
    // A refused change puts the open version back into the box.
    if (!view.choose(select.value)) select.value = String(view.plan.id);
  });
  label.append(select);
  box.replaceChildren(label);
}
CARE_PROVISION_PLAN_HOOKS.versionControls = (box, view) => renderPlanVersionControls(box, view);
