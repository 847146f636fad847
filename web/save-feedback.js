'use strict';
// Save toast: one short line after every save, so the office always knows whether
// a change is stored. A failure also names the reason that save wrote to the
// message line, which may sit on a screen that is not visible.
//
// Uses: CareCenter (told of the end of every save), el (app.js).

const SaveFeedback = (() => {
  const MSG_DONE = '저장완료';
  const MSG_FAILED = '저장 실패 · 화면의 안내를 확인해 주세요.';
  const SHOW_MS = 5000;
  const toast = document.getElementById('saveToast');
  let timer = null;

  function show(ok, reason) {
    toast.replaceChildren(el('strong', ok ? MSG_DONE : MSG_FAILED, ''));
    if (!ok && reason) toast.append(el('span', reason, 'save-toast-reason'));
    toast.classList.toggle('is-error', !ok);
    toast.hidden = false;
    clearTimeout(timer);
    timer = setTimeout(() => { toast.hidden = true; }, SHOW_MS);
  }

  return { show };
})();

// Shows the toast after every save, whatever the caller.
CareCenter.onSaveEnded((ok, reason) => SaveFeedback.show(ok, reason));
