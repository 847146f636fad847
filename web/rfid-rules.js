'use strict';
// Visit rules: the seven checks that turn one visit of the attendance view into its
// ordered issues, and the colour classes the calendar paints them with.
// Pure: no DOM, no storage, no clock (callers pass `today` and the minute of the day).
const CareRfid = (() => {
  const COLORS = {
    red: { background: '#ff969b', text: '#111' },
    yellow: { background: '#fff177', text: '#111' },
    orange: { background: '#ffbc75', text: '#111' },
    blue: { background: '#9bcaff', text: '#111' },
    pending: { background: '#edf0ee', text: '#59675f' },
  };
  const rules = [
    { id: 1, label: '태그찍지 않음', color: 'red' },
    { id: 2, label: '종료태그없음', color: 'red' },
    { id: 3, label: '직접입력', color: 'red' },
    { id: 4, label: '계약·태그 시각 차이 합계 60분 초과', color: 'yellow' },
    { id: 5, label: '인정시간 30분 이상 차이', color: 'yellow' },
    { id: 6, label: '급여제공자 다름', color: 'orange' },
    { id: 7, label: '계약에 없는 태그', color: 'blue' },
  ].map((rule) => Object.freeze({ ...rule, background: COLORS[rule.color].background, text: COLORS[rule.color].text, className: `rfid-${rule.color}` }));
  // The name of a recipient shows the most urgent colour of its issues.
  const NAME_ORDER = ['red', 'orange', 'blue', 'yellow'];

  const list = (value) => (Array.isArray(value) ? value : []);

  /** The class of the most urgent colour among the issues, or "". */
  function nameClass(issues) {
    const colors = new Set(list(issues).map((issue) => issue.color));
    const found = NAME_ORDER.find((color) => colors.has(color));
    return found ? `rfid-${found}` : '';
  }

  /** The colour class of the lowest rule among the issues that concern `field`, or "". */
  function fieldClass(issues, field) {
    let found = null;
    for (const issue of list(issues)) {
      if (list(issue.fields).includes(field) && (!found || issue.id < found.id)) found = issue;
    }
    return found ? `rfid-${found.color}` : '';
  }

  return { rules: Object.freeze(rules), COLORS, PENDING_CLASS: 'rfid-pending', nameClass, fieldClass };
})();
if (typeof module === 'object' && module.exports) module.exports = CareRfid;
