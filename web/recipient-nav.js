'use strict';
// The recipient menus: recipient home, care home and provision home.
//
// Uses: assist.js: showCenterScreen, recipientMenuCard, CARE_HOME_HOOKS (the office notices);
//   app.js: el; care-form.js: openCareForm; master.js: showMaster.

function showRecipientHome() {
  showCenterScreen('recipientHome');
  if (CARE_HOME_HOOKS.officeNotices) CARE_HOME_HOOKS.officeNotices();
}

function showRecipientCareHome() {
  showCenterScreen('recipientCareHome');
}

function showProvisionHome() {
  showCenterScreen('provisionHome');
}

/**
 * A screen whose own module has not arrived yet holds only "준비 중인 화면입니다.". It
 * still says which screen it is, by a title above that line; once the module fills the
 * screen, the module's own title stands and this does nothing.
 * @param {string} id the screen
 * @param {string} text its title
 */
function titlePlaceholderScreen(id, text) {
  const screen = document.getElementById(id);
  if (!screen || !screen.querySelector(':scope > .screen-placeholder')) return;
  let title = screen.querySelector(':scope > .screen-placeholder-title');
  if (!title) {
    title = el('h1', '', 'screen-title screen-placeholder-title');
    title.id = `${id}Title`;
    screen.prepend(title);
    if (!screen.hasAttribute('aria-labelledby')) screen.setAttribute('aria-labelledby', title.id);
  }
  title.textContent = text;
}

/**
 * Opens the care form on one of its documents.
 * @param {'needs'|'changes'} tab
 */
function openRecipientCare(tab) {
  // The care form asks about unsaved input before the screen shows.
  openCareForm(tab === 'needs' ? 'needs' : 'changes');
}

(() => {
  const home = document.getElementById('recipientHomeCards');
  recipientMenuCard(home, 'recipientHomeCard', 1, '수급자 정보', '★★★★★ 전체 프로그램의 공통 원본 · 불러오기·최신화', () => showMaster());
  recipientMenuCard(home, 'recipientHomeCard', 2, '수급자 케어', '욕구사정 · 수급자 상담일지', () => showRecipientCareHome());
  recipientMenuCard(home, 'recipientHomeCard', 3, '급여제공', '수급자 급여제공계획서', () => showProvisionHome());
  recipientMenuCard(home, 'recipientHomeCard', 4, '준비 중', '새 수급자 업무가 들어올 자리입니다.', null);

  const care = document.getElementById('recipientCareCards');
  recipientMenuCard(care, 'recipientCareCard', 1, '욕구사정', '수급자의 욕구·상태 사정', () => openRecipientCare('needs'));
  recipientMenuCard(care, 'recipientCareCard', 2, '수급자 상담일지', '상담 작성 · 전월 비교 · ChatGPT 연동', () => openRecipientCare('changes'));

  titlePlaceholderScreen('provisionPlanModule', '급여제공계획서');
  titlePlaceholderScreen('conditionModule', '상태변화기록지');

  const provision = document.getElementById('provisionHomeCards');
  recipientMenuCard(provision, 'provisionHomeCard', 1, '급여제공계획서', '수급자 급여제공계획서 작성 · 보관', null);
})();
