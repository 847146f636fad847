'use strict';
// The back step: Backspace or Space outside any control closes the newest dialog,
// or else goes back one screen. The screens of earlier modules take part through their
// functions: provisionPlanBusy() → true while the provision plan screen works and
// provisionPlanBackStep() → true when it stepped back one tab (provision-plan.js),
// careFormHasUnsavedChanges() (care-form.js), showStaffMenu() (employees.js); the
// recipient picker through recipientPickerBackStep() → true (it closed its list) once it
// offers one. A dialog with its own cancel button marks it `data-back-cancel`; the back
// step presses it so the dialog's own cancel logic runs.
//
// Uses: CareShell (the back step of each screen); center-state.js: centerSaving; assist.js:
//   showAssistModule; recipient-nav.js: showRecipientHome, showRecipientCareHome,
//   showProvisionHome; misc-documents.js: showMisc; employees.js: showStaffMenu;
//   provision-plan.js: provisionPlanBackStep, provisionPlanBusy; care-form.js:
//   careFormHasUnsavedChanges (the screens it steps back from).

// What a later module lends the back step; null until it fills the slot in one line:
//   contextMenu() → boolean   rfid-context-menu.js: true when it closed the attendance
//                             context menu (that is the whole step)
var CARE_BACK_STEP_HOOKS = { contextMenu: null };

const BackStep = (() => {
  const MSG_LEAVE_LOG = '저장하지 않은 변경이 있습니다. 나갈까요?';
  const KEYS = new Set(['Backspace', ' ']);

  const byId = (id) => document.getElementById(id);
  const shown = (id) => Boolean(byId(id)) && !byId(id).hidden;

  function visibleScreen() {
    const screen = [...document.querySelectorAll('#appMain > .screen')].find((node) => !node.hidden);
    return screen ? screen.id : '';
  }

  function visibleSubViews(screen) {
    const entry = CareShell.SCREENS[screen];
    const ids = (entry && entry.subViews ? entry.subViews.map(([id]) => id) : []);
    return ids.filter(shown);
  }

  function newestDialog() {
    const open = [...document.querySelectorAll('dialog[open]')];
    // Document order breaks ties, so a dialog opened without a number still counts as newer.
    return open.reduce((best, dialog) => (!best || Number(dialog.dataset.modalOrder || 0) >= Number(best.dataset.modalOrder || 0) ? dialog : best), null);
  }

  function closeDialog(dialog) {
    const cancel = dialog.querySelector('[data-back-cancel]');
    if (cancel) {
      cancel.click();
      return;
    }
    const event = new Event('cancel', { cancelable: true });
    dialog.dispatchEvent(event);
    if (!event.defaultPrevented) dialog.close();
  }

  const SHOW = {
    assistHome: () => showAssistModule(false),
    recipientHome: () => showRecipientHome(),
    miscModule: () => showMisc(),
  };

  function stepBackFrom(screen) {
    const step = CareShell.backStep(screen, { visible: visibleSubViews(screen) });
    switch (step.kind) {
      case 'show':
        SHOW[step.screen]();
        break;
      case 'closeTerms':
        byId('termsChangeEditor').hidden = true;
        byId('relatedDocumentsList').hidden = false;
        break;
      case 'staffMenu':
        showStaffMenu();
        break;
      case 'conditionBack': {
        const own = document.querySelector('[data-back-for="conditionModule"]');
        if (own) own.click();
        else showRecipientCareHome();
        break;
      }
      case 'planTab':
        if (!provisionPlanBackStep()) showProvisionHome();
        break;
      case 'careForm':
        if (careFormHasUnsavedChanges() && !window.confirm(MSG_LEAVE_LOG)) break;
        showRecipientCareHome();
        break;
      default:
        break;
    }
  }

  function previousStep() {
    if (CARE_BACK_STEP_HOOKS.contextMenu && CARE_BACK_STEP_HOOKS.contextMenu()) return;
    if (centerSaving || provisionPlanBusy()) return;
    const dialog = newestDialog();
    if (dialog) {
      closeDialog(dialog);
      return;
    }
    if (typeof recipientPickerBackStep === 'function' && recipientPickerBackStep()) return;
    stepBackFrom(visibleScreen());
  }

  function describe(node) {
    return {
      tagName: node.tagName,
      role: node.getAttribute('role'),
      editable: node.isContentEditable,
      href: node.tagName === 'A' && node.hasAttribute('href'),
    };
  }

  // The key belongs to the focused control, or to any control around it.
  function aimedAtControl(target) {
    for (let node = target; node && node.nodeType === 1; node = node.parentElement) {
      if (CareShell.ownsKey(describe(node))) return true;
    }
    return false;
  }

  // Bubble phase on the window: every handler nearer to the target had its chance first.
  window.addEventListener('keydown', (event) => {
    if (!KEYS.has(event.key) || event.defaultPrevented) return;
    if (event.ctrlKey || event.metaKey || event.altKey || event.shiftKey) return;
    if (event.isComposing || event.keyCode === 229) return;
    if (aimedAtControl(event.target)) return;
    event.preventDefault();
    if (!event.repeat) appPreviousStep();
  });

  return { previousStep, visibleScreen, visibleSubViews };
})();

function appPreviousStep() {
  BackStep.previousStep();
}
