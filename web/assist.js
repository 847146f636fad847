'use strict';
// Home screen and screen switching: the intro tiles, `showAssistModule` between
// home and the attendance screen, and the brand button that leads back home.
//
// Uses: app.js: el, openModal, render; members.js: renderMemberViews, careConfirm;
//   recipient-nav.js: showRecipientHome; misc-documents.js: showMisc (the home tiles' screens).

// What later modules lend the home screen and its brand button; each slot is null until its
// module fills it in one line, and home goes on without it:
//   officeNotices()               eligibility.js: redraws the office notices (also when the
//                                 recipient home shows, recipient-nav.js)
//   careFormUnsaved() → boolean   care-form.js: the open counseling log has unsaved input
//   discardCareForm()             care-form.js: drops that log's unsaved input (leaving was
//                                 chosen)
//   staffJournalUnsaved() → boolean   staff.js (not on the page yet): the open staff-change
//                                 journal has unsaved input
var CARE_HOME_HOOKS = { officeNotices: null, careFormUnsaved: null, discardCareForm: null, staffJournalUnsaved: null };

/**
 * Shows one screen of the main area and hides every other, so that exactly one is
 * visible; the rail and the location line follow the visibility.
 * @param {string} id
 */
function showCenterScreen(id) {
  for (const screen of document.querySelectorAll('#appMain > .screen')) screen.hidden = screen.id !== id;
  document.getElementById('dataMode').hidden = id !== 'rfidModule';
  window.scrollTo(0, 0);
}

/**
 * Appends a menu tile: two-digit number, title and description. A tile without an
 * action is shown disabled.
 * @returns {HTMLButtonElement}
 */
function recipientMenuCard(container, prefix, n, title, description, action) {
  const number = String(n).padStart(2, '0');
  const card = el('button', '', 'menu-card');
  card.type = 'button';
  card.id = `${prefix}${number}`;
  card.append(el('span', number, 'menu-card-number'), el('span', title, 'menu-card-title'),
    el('span', description, 'menu-card-description'));
  if (action) card.addEventListener('click', action);
  else {
    // Out of reach for the pointer and the keyboard, and said so to a screen reader.
    card.disabled = true;
    card.setAttribute('aria-disabled', 'true');
  }
  container.append(card);
  return card;
}

/**
 * @param {boolean} rfid true: the attendance screen, false: home
 */
function showAssistModule(rfid) {
  showCenterScreen(rfid ? 'rfidModule' : 'assistHome');
  if (rfid) {
    render();
    renderMemberViews();
  }
  if (CARE_HOME_HOOKS.officeNotices) CARE_HOME_HOOKS.officeNotices();
}

// The desktop package link shows only where the package is published beside the page, so
// the home screen never offers a dead link. The desktop host's own copy of the page (the
// one that carries its shell script) never has it: that host is the package, and its
// built-in files hold no downloads, so nothing is asked there. Anywhere else a HEAD request
// asks quietly first; a refusal, a failure or an HTML page in its place (a site's page for
// unknown addresses) leaves the link hidden. The link's `data-package` tells how it ended:
// "asking", then "published" or "none".
(() => {
  const ASK_MS = 10000;
  const link = document.getElementById('desktopPackageLink');
  if (!link) return;

  const servedByDesktopHost = () => Boolean(document.querySelector('script[src="/desktop-shell.js"]'));

  async function published(address) {
    try {
      const answer = await fetch(address, {
        method: 'HEAD', cache: 'no-store', credentials: 'same-origin', signal: AbortSignal.timeout(ASK_MS),
      });
      return answer.ok && !/^text\/html/i.test(answer.headers.get('Content-Type') || '');
    } catch (_) {
      return false;
    }
  }

  (async () => {
    link.hidden = true;
    link.dataset.package = 'asking';
    // The shell script's tag comes at the very end of the page: wait until it was read.
    if (document.readyState === 'loading') {
      await new Promise((resolve) => document.addEventListener('DOMContentLoaded', resolve, { once: true }));
    }
    const found = !servedByDesktopHost() && await published(link.href);
    link.hidden = !found;
    link.dataset.package = found ? 'published' : 'none';
  })();
})();

(() => {
  const tiles = document.getElementById('assistTiles');
  recipientMenuCard(tiles, 'assistTile', 1, 'RFID ↗', '출퇴근 기록 · 계약 일정 · 수급자 정보', () => showAssistModule(true));
  recipientMenuCard(tiles, 'assistTile', 2, '수급자 관리', '수급자 정보 · 수급자 케어 · 급여제공', () => showRecipientHome());
  recipientMenuCard(tiles, 'assistTile', 3, '준비 중', '새 업무 항목이 들어올 자리입니다.', null);
  recipientMenuCard(tiles, 'assistTile', 4, '기타', '직원관리 · 관련서류', () => showMisc());

  const dialog = document.getElementById('brandHomeDialog');
  const note = document.getElementById('brandHomeNote');
  const no = document.getElementById('brandHomeNo');
  const yes = document.getElementById('brandHomeYes');

  // Unsaved input exists only on screens of their own modules; each tells through its hook.
  const hooks = CARE_HOME_HOOKS;
  const unsavedInput = () => Boolean(hooks.careFormUnsaved && hooks.careFormUnsaved())
    || Boolean(hooks.staffJournalUnsaved && hooks.staffJournalUnsaved());

  document.getElementById('assistBrandHome').addEventListener('click', () => {
    note.hidden = !unsavedInput();
    openModal(dialog);
    no.focus();
  });
  no.addEventListener('click', () => dialog.close());
  yes.addEventListener('click', () => {
    dialog.close();
    showAssistModule(false);
  });
  dialog.addEventListener('keydown', (event) => {
    if (event.key !== 'Enter' || event.isComposing) return;
    event.preventDefault();
    yes.click();
  });

  // The desktop host's "프로그램 종료" ends the program at once; with unsaved input the
  // click is held here (capture phase, before the button's own listener) until the user
  // chose to quit without saving, and then let through.
  const QUIT_LABEL = '프로그램 종료';
  const MSG_QUIT_UNSAVED = '저장하지 않은 내용이 있습니다. 저장하지 않고 프로그램을 종료할까요?';
  const MSG_QUIT_NOTE = '종료하면 저장하지 않은 입력은 사라집니다. 저장하려면 [아니요]를 누르세요.';
  let quitAllowed = false;
  window.addEventListener('click', async (event) => {
    const target = event.target instanceof Element ? event.target.closest('header button') : null;
    if (!target || target.id === 'assistBrandHome' || target.textContent.trim() !== QUIT_LABEL) return;
    if (quitAllowed || !unsavedInput()) return;
    event.preventDefault();
    event.stopImmediatePropagation();
    if (!(await careConfirm(MSG_QUIT_UNSAVED, MSG_QUIT_NOTE))) return;
    // Leaving was chosen: the unsaved mark goes, so the window's own leave warning stays quiet.
    if (hooks.discardCareForm && hooks.careFormUnsaved && hooks.careFormUnsaved()) hooks.discardCareForm();
    quitAllowed = true;
    target.click();
  }, true);
})();
