'use strict';
// Guard on date fields. Chrome lets the year segment of a date field grow to six
// digits, which then reads as a valid but absurd date and breaks every month
// calculation downstream. Every date field on the page, also those added later,
// is held to years 0001 to 9999 and falls back to its last valid value.
//
// Uses: nothing of other files.
const CareDateInput = (() => {
  const MIN = '0001-01-01';
  const MAX = '9999-12-31';
  const MSG_YEAR = '연도는 4자리로 입력해 주세요.';
  const LONG_YEAR = /^(\d{5,})-(.*)$/;
  const DATE_TEXT = /^\d{4}-\d{2}-\d{2}$/;

  /**
   * The value a field should hold after an edit.
   * @param {string} value what the field holds now
   * @param {string} lastValid its last "YYYY-MM-DD" value, or ""
   * @returns {string}
   */
  function repair(value, lastValid) {
    const long = LONG_YEAR.exec(String(value || ''));
    if (!long) return value;
    return lastValid || `${long[1].slice(0, 4)}-${long[2]}`;
  }

  /** True when a form must not be sent with this value; an empty optional field is fine. */
  function blocksSubmit(value) {
    return value !== '' && !DATE_TEXT.test(String(value));
  }

  /** The limits a field should carry, given the ones it has. */
  function limits(min, max) {
    const later = Boolean(max) && (LONG_YEAR.test(max) || max > MAX);
    return { min: min || MIN, max: !max || later ? MAX : max };
  }

  function install(document) {
    const lastValid = new WeakMap();

    const isDateField = (node) => node && node.tagName === 'INPUT' && node.type === 'date';

    function prepare(input) {
      const { min, max } = limits(input.getAttribute('min'), input.getAttribute('max'));
      if (input.getAttribute('min') !== min) input.setAttribute('min', min);
      if (input.getAttribute('max') !== max) input.setAttribute('max', max);
      if (DATE_TEXT.test(input.value)) lastValid.set(input, input.value);
    }

    // The refusal message stays through the focus that showing it brings, and goes
    // with the next edit.
    function guard(input, edited) {
      const fixed = repair(input.value, lastValid.get(input) || '');
      if (fixed !== input.value) input.value = fixed;
      if (DATE_TEXT.test(input.value)) lastValid.set(input, input.value);
      if (edited && input.validationMessage === MSG_YEAR) input.setCustomValidity('');
    }

    function prepareWithin(root) {
      if (isDateField(root)) prepare(root);
      if (root.querySelectorAll) root.querySelectorAll('input[type="date"]').forEach(prepare);
    }

    for (const type of ['focusin', 'input', 'change']) {
      document.addEventListener(type, (event) => {
        if (!isDateField(event.target)) return;
        prepare(event.target);
        guard(event.target, type !== 'focusin');
      }, true);
    }

    // A long year also lies beyond the field's maximum, so the browser's own check
    // stops the form first; it then shows this message instead of a range message.
    let reporting = false;
    document.addEventListener('invalid', (event) => {
      const input = event.target;
      if (reporting || !isDateField(input) || !blocksSubmit(input.value)) return;
      event.preventDefault();
      input.setCustomValidity(MSG_YEAR);
      reporting = true;
      try {
        input.reportValidity();
      } finally {
        reporting = false;
      }
    }, true);

    // Forms that skip the browser's check (novalidate) are held here. Capture phase on
    // the document runs before any handler of the form itself.
    document.addEventListener('submit', (event) => {
      const form = event.target;
      const bad = Array.from(form.elements || []).find((field) => isDateField(field) && blocksSubmit(field.value));
      if (!bad) return;
      event.preventDefault();
      event.stopImmediatePropagation();
      bad.setCustomValidity(MSG_YEAR);
      bad.reportValidity();
    }, true);

    new MutationObserver((records) => {
      for (const record of records) {
        if (record.type === 'attributes') prepareWithin(record.target);
        else record.addedNodes.forEach(prepareWithin);
      }
    }).observe(document.documentElement, { childList: true, subtree: true, attributes: true, attributeFilter: ['type'] });
    prepareWithin(document);
  }

  return { MIN, MAX, MSG_YEAR, repair, blocksSubmit, limits, install };
})();
if (typeof document !== 'undefined') CareDateInput.install(document);
if (typeof module === 'object' && module.exports) module.exports = CareDateInput;
