'use strict';
// Gives every file picker of the main area one look (import-theme.css), also the
// pickers that screens add later, so that "choose a file" reads the same everywhere.
// It runs as a plain tag while the stored data load, before any screen exists.
//
// Uses: nothing of other files.
(() => {
  const MARK = 'care-file-input';

  function mark(root) {
    if (root.matches && root.matches('input[type="file"]')) root.classList.add(MARK);
    if (root.querySelectorAll) root.querySelectorAll('input[type="file"]').forEach((input) => input.classList.add(MARK));
  }

  const main = document.getElementById('appMain');
  if (!main) return;
  new MutationObserver((records) => {
    for (const record of records) {
      if (record.type === 'attributes') mark(record.target);
      else record.addedNodes.forEach(mark);
    }
  }).observe(main, { childList: true, subtree: true, attributes: true, attributeFilter: ['type'] });
  mark(main);
})();
