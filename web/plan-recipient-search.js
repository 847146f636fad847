'use strict';
// The recipient search of the plan screen's source panel: typing a name or recognition number
// finds the active recipients; a single exact match (or Enter on a single match) opens that
// recipient's plan history, several are offered as buttons, and clearing the box returns to
// the plan list. Every move away from an open plan asks first.
//
// Uses: center-state.js: centerMembers (the recipients searched); CareEligibility,
//   CareMemberRecords, CareValues; app.js: el; provision-plan.js: ProvisionPlanScreen,
//   planOpenHistory, openProvisionPlans (the plan screen it steers).

const PlanRecipientSearch = (() => {
  const { text, trimmed, squeeze } = CareValues;
  const MSG_NONE = '일치하는 수급자가 없습니다.';
  const MSG_NO_NUMBER = '인정번호 없음';

  const wrap = el('label', '', 'field plan-search');
  wrap.append(el('span', '대상 수급자 '));
  const input = document.createElement('input');
  input.type = 'search';
  input.id = 'planRecipientSearch';
  input.placeholder = '수급자 이름 입력';
  input.autocomplete = 'off';
  wrap.append(input);
  const results = el('div', '', 'plan-search-results');
  results.id = 'planRecipientResults';
  results.setAttribute('role', 'status');
  ProvisionPlanScreen.sourceTools.prepend(wrap);
  wrap.after(results);

  const active = () => centerMembers.filter((member) => member && member.status !== 'archived');
  const plansOf = (member) => CareEligibility.provisionHistoryPlans(member).length;

  /** The active members the text finds, and those of them that it names exactly. */
  function find(value) {
    const wanted = squeeze(value);
    const number = CareMemberRecords.numberKey(value);
    const matches = active().filter((member) => squeeze(member.name).includes(wanted)
      || (number && CareMemberRecords.numberKey(member.personId).includes(number)));
    const exact = matches.filter((member) => squeeze(member.name) === wanted || (number && CareMemberRecords.numberKey(member.personId) === number));
    return { matches, exact };
  }

  function open(member) {
    const state = ProvisionPlanScreen.state;
    if (state.memberId === text(member.id) && state.tab === 'history') return;
    planOpenHistory(member.id);
  }

  function update(entered) {
    const value = trimmed(input.value);
    if (!value) {
      results.replaceChildren();
      if (ProvisionPlanScreen.state.tab !== 'list') openProvisionPlans();
      return;
    }
    const { matches, exact } = find(value);
    if (exact.length === 1 || (entered && matches.length === 1)) {
      results.replaceChildren();
      open(exact.length === 1 ? exact[0] : matches[0]);
      return;
    }
    const offered = exact.length > 1 ? exact : matches;
    if (!offered.length) {
      results.replaceChildren(el('span', MSG_NONE, 'plan-search-none'));
      return;
    }
    results.replaceChildren(...offered.map((member) => {
      const made = el('button', `${text(member.name)} (${text(member.personId) || MSG_NO_NUMBER}) · 이력 ${plansOf(member)}건`, 'button-small');
      made.type = 'button';
      made.addEventListener('click', () => open(member));
      return made;
    }));
  }

  input.addEventListener('input', (event) => {
    if (event.isComposing) return;
    update(false);
  });
  input.addEventListener('compositionend', () => update(false));
  input.addEventListener('keydown', (event) => {
    if (event.key !== 'Enter' || event.isComposing || event.keyCode === 229) return;
    event.preventDefault();
    update(true);
  });

  return { find, update, MESSAGES: { none: MSG_NONE } };
})();
