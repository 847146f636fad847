'use strict';
// Visit rules: the seven checks that turn one visit of the visit view into its ordered
// issues and colours, and the enriched view itself (stored attendance rows joined with each
// recipient's schedule, a stand-in worker's tag paired with the visit it replaced).
// Pure: no DOM, no storage; `today` and the minute of the day are parameters, and without
// them the day is today from the one clock and the minute the end of that day.

/**
 * @typedef {object} Issue
 * @property {number} id 1 to 7, the rule
 * @property {string} label
 * @property {string} color "red", "yellow", "orange" or "blue"
 * @property {string[]} fields parts of the visit concerned: start, end, source, duration, worker, person
 * @property {string} detail explanation, may be ""
 */
// Uses: CareDates, CareMemberRecords (workers), CareVisitRows (tags and reference times),
// CareVisitView (the view), CareExcel (the time arithmetic of a visit).
const CareRfid = (() => {
  const { text, list } = CareValues;
  const dates = careUses('CareDates');
  const memberRecords = careUses('CareMemberRecords');
  const visitRows = careUses('CareVisitRows');
  const visitView = careUses('CareVisitView');
  const excel = careUses('CareExcel');

  const COLORS = {
    red: { background: '#ff969b', text: '#111' },
    yellow: { background: '#fff177', text: '#111' },
    orange: { background: '#ffbc75', text: '#111' },
    blue: { background: '#9bcaff', text: '#111' },
    pending: { background: '#edf0ee', text: '#59675f' },
  };
  const rules = Object.freeze([
    { id: 1, label: '태그찍지 않음', color: 'red' },
    { id: 2, label: '종료태그없음', color: 'red' },
    { id: 3, label: '직접입력', color: 'red' },
    { id: 4, label: '계약·태그 시각 차이 합계 60분 초과', color: 'yellow' },
    { id: 5, label: '인정시간 30분 이상 차이', color: 'yellow' },
    { id: 6, label: '급여제공자 다름', color: 'orange' },
    { id: 7, label: '계약에 없는 태그', color: 'blue' },
  ].map((rule) => Object.freeze({ ...rule, background: COLORS[rule.color].background, text: COLORS[rule.color].text, className: `rfid-${rule.color}` })));
  // The name of a recipient shows the most urgent colour among its issues.
  const NAME_ORDER = ['red', 'orange', 'blue', 'yellow'];
  const DEVIATION_LIMIT = 3600;        // seconds of start and end deviation together
  const STEP = 30;                     // minutes of one recognised step
  const STEP_LIMIT = 30;               // minutes between recognised and planned steps
  const EPSILON = 1e-9;                // 89.999999… minutes of float arithmetic are 90
  const UNKNOWN_WORKER = '미확인';

  const ruleById = new Map(rules.map((rule) => [rule.id, rule]));
  const issue = (id, fields, detail = '') => {
    const rule = ruleById.get(id);
    return { id, label: rule.label, color: rule.color, fields, detail };
  };

  /**
   * Start and end deviations (tagged minus planned, minutes), and the tagged and planned
   * lengths of a visit; null where a time is missing.
   */
  function visitTimes(row) {
    const times = excel();
    if (!times) return { startDifference: null, endDifference: null, actualMinutes: null, plannedMinutes: null };
    return measuresOf(measured(row || {}), times);
  }

  // `measures` of what `measured` read, as the rules take them.
  const measuresOf = (reference, times) => times.measuredAt(reference, reference.startAt, reference.endAt, reference.actualStartAt, reference.actualEndAt);

  // What the rules measure a visit by: its contracted times (a planned visit's, on the
  // row's date) and its four timestamps read as milliseconds (null for none). A plan's
  // timestamps are computed from its date and times, as `referenceTimes` writes them,
  // rather than written and read back.
  function measured(record) {
    const { instant: read, dateValid, midnight: midnightOf, seconds: secondsOf, DAY_MS } = dates();
    const plan = record.personalPlan;
    const date = text(record.date);
    const reference = {
      start: text(plan ? plan.start : record.start), end: text(plan ? plan.end : record.end),
      startAt: null, endAt: null,
      actualStart: text(record.actualStart), actualEnd: text(record.actualEnd),
      actualStartAt: read(record.actualStartAt), actualEndAt: read(record.actualEndAt),
    };
    if (plan) {
      const midnight = dateValid(date) ? midnightOf(date) : null;
      const from = secondsOf(plan.start);
      const to = secondsOf(plan.end);
      if (midnight !== null && from !== null) reference.startAt = midnight + from * 1000;
      if (midnight !== null && to !== null) reference.endAt = midnight + to * 1000 + (from !== null && to < from ? DAY_MS : 0);
    } else {
      reference.startAt = read(record.startAt);
      reference.endAt = read(record.endAt);
    }
    return reference;
  }

  // "1분 미만", "20분", "20분 초과": whole minutes of a deviation in seconds.
  function spoken(total) {
    if (total > 0 && total < 60) return '1분 미만';
    return `${Math.floor(total / 60)}분${total % 60 ? ' 초과' : ''}`;
  }

  const finite = (value) => typeof value === 'number' && Number.isFinite(value);

  /**
   * The issues of one visit, in rule order.
   * @param {object} row a row of the visit view
   * @param {{today?: string, nowMinutes?: number}} [context]
   * @returns {Issue[]}
   */
  function analyze(row, context = {}) {
    const record = row || {};
    // Today in Seoul unless the caller says which day it is (the screens do, once per render).
    const today = dates().todayOr(context && context.today, 'CareRfid.analyze', 'context.today');
    if (record.singleScheduleAccepted) return [];
    const date = text(record.date);
    if (date > today) return [];
    const { hasStart, hasEnd, dueAt, directInput } = visitRows();
    const nowMinutes = finite(context && context.nowMinutes) ? context.nowMinutes : 1440;
    const times = excel();
    const reference = measured(record);
    const now = dates().midnight(today) + nowMinutes * 60000;
    const start = hasStart(record);
    const end = hasEnd(record);
    const tagged = start || end;
    const unexpected = Boolean(record.personalUnexpected);
    const issues = [];
    // Whether the planned start or end has come: asked only of a visit that lacks a tag.
    if (!start && !unexpected && (end || isDue(dueAt(date, reference.startAt, reference.start, null), now))) {
      issues.push(issue(1, end ? ['start'] : ['start', 'end']));
    }
    if (start && !end && !unexpected && isDue(dueAt(date, reference.endAt, reference.end, reference.start), now)) issues.push(issue(2, ['end']));
    if (directInput(record)) issues.push(issue(3, ['source']));
    const noPlan = tagged && (unexpected || (Boolean(record.contractMissing) && !record.personalPlan && !record.currentContract));
    if (!noPlan && times) {
      const measures = measuresOf(reference, times);
      const startSeconds = deviation(start, measures.startDifference);
      const endSeconds = deviation(end, measures.endDifference);
      const total = startSeconds + endSeconds;
      if (total > DEVIATION_LIMIT) {
        const fields = [];
        if (startSeconds > 0) fields.push('start');
        if (endSeconds > 0) fields.push('end');
        const detail = `${start ? `시작 ${spoken(startSeconds)}` : '시작 미확인'} + ${end ? `종료 ${spoken(endSeconds)}` : '종료 미확인'}`
          + ` = ${start && end ? '합계' : '확인된 차이 합계'} ${spoken(total)}`;
        issues.push(issue(4, fields, detail));
      }
      if (finite(measures.actualMinutes) && finite(measures.plannedMinutes)) {
        const recognised = Math.floor((measures.actualMinutes + EPSILON) / STEP) * STEP;
        const planned = Math.floor((measures.plannedMinutes + EPSILON) / STEP) * STEP;
        if (Math.abs(recognised - planned) >= STEP_LIMIT) {
          issues.push(issue(5, ['duration'], `계획 ${planned}분 · 인정 ${recognised}분 · 실제 ${Math.floor(measures.actualMinutes)}분`));
        }
      }
    }
    if (tagged && workerDiffers(record)) {
      const plan = record.personalPlan;
      const expected = record.expectedProvider;
      const named = [
        text(record.rfidExpectedWorker), text(plan && plan.worker), text(expected && expected.worker),
        list(record.expectedProviders).map((provider) => text(provider.worker)).filter(Boolean).join(', '),
      ].find(Boolean);
      issues.push(issue(6, ['worker'], `계획 요원: ${named || UNKNOWN_WORKER}`));
    }
    if (noPlan || record.uncontractedProviderTag) issues.push(issue(7, ['person']));
    return issues;
  }

  const isDue = (at, now) => at !== null && at <= now;

  // Seconds of a deviation in minutes that counts: a present tag's, whole.
  const deviation = (present, value) => (present && finite(value) ? Math.round(Math.abs(value) * 60) : 0);

  // The tag's worker is not the one planned or expected.
  function workerDiffers(record) {
    const { sameProvider, workerNames } = memberRecords();
    if (record.rfidProviderMismatch) return true;
    const plan = record.personalPlan;
    if (plan && !sameProvider(plan, record)) return true;
    const expected = record.expectedProvider;
    if (expected && text(expected.worker)) {
      const row = { worker: record.worker };
      if (!workerNames(expected.worker).some((name) => sameProvider({ worker: name }, row))) return true;
    }
    const providers = list(record.expectedProviders);
    if (!providers.length) return false;
    for (const provider of providers) if (sameProvider(provider, record)) return false;
    return true;
  }

  /**
   * The visit view of the stored rows against the members, with each row's member name,
   * registered grade, latest contract and expected workers, after pairing.
   * @param {object[]} stored attendance rows as stored
   * @param {object[]} memberList
   * @param {{months?: string[]}} [options]
   * @param {boolean} [useSnapshots] false leaves `currentContract` empty (the import preview)
   */
  function view(stored, memberList, options = {}, useSnapshots = true) {
    return visitView().viewRows(stored, memberList, { ...options, view: true, useSnapshots, pair: true });
  }

  /**
   * Pairs the tag of a stand-in worker with the planned visit it replaced, over any list of
   * view rows: the tagged row takes the plan and the planned row leaves.
   * @param {object[]} viewRows
   * @returns {object[]}
   */
  const enrich = (viewRows) => visitView().enrich(viewRows);

  /** The class of the most urgent colour among the issues, or "". */
  function nameClass(issues) {
    const colors = new Set(list(issues).map((item) => item.color));
    const found = NAME_ORDER.find((color) => colors.has(color));
    return found ? `rfid-${found}` : '';
  }

  /** The colour class of the lowest rule among the issues that concern `field`, or "". */
  function fieldClass(issues, field) {
    let found = null;
    for (const item of list(issues)) {
      if (list(item.fields).includes(field) && (!found || item.id < found.id)) found = item;
    }
    return found ? `rfid-${found.color}` : '';
  }

  return { rules, COLORS, PENDING_CLASS: 'rfid-pending', view, enrich, analyze, visitTimes, nameClass, fieldClass };
})();
careDefine('CareRfid', CareRfid);
