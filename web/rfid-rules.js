'use strict';
// Visit rules: the enriched visit view (stored attendance rows joined with each
// recipient's schedule, a stand-in worker's tag paired with the visit it replaced) and
// the seven checks that turn one visit into its ordered issues and colours.
// Pure: no DOM, no storage; `today` and the minute of the day are parameters (their
// defaults are the page's Seoul date and the end of that day).
// The member core and the time arithmetic of the workbook core are looked up when called.

/**
 * @typedef {object} Issue
 * @property {number} id 1 to 7, the rule
 * @property {string} label
 * @property {string} color "red", "yellow", "orange" or "blue"
 * @property {string[]} fields parts of the visit concerned: start, end, source, duration, worker, person
 * @property {string} detail explanation, may be ""
 */
const CareRfid = (() => {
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
  const DAY_MS = 86400000;
  const DEVIATION_LIMIT = 3600;        // seconds of start and end deviation together
  const STEP = 30;                     // minutes of one recognised step
  const STEP_LIMIT = 30;               // minutes between recognised and planned steps
  const EPSILON = 1e-9;                // 89.999999… minutes of float arithmetic are 90
  const UNKNOWN_WORKER = '미확인';

  const text = (value) => (typeof value === 'string' ? value : value === undefined || value === null ? '' : String(value));
  const list = (value) => (Array.isArray(value) ? value : []);

  // Cores of the page, found when called; in Node the files beside this one.
  const node = typeof module === 'object' && module.exports && typeof require === 'function';
  const required = {};
  function members() {
    if (typeof CareMembers === 'object' && CareMembers) return CareMembers;
    if (node && !required.members) required.members = require('./member-core.js');
    return required.members || null;
  }
  function excel() {
    if (typeof CareExcel === 'object' && CareExcel) return CareExcel;
    if (node && !required.excel) required.excel = require('./excel-core.js');
    return required.excel || null;
  }

  const ruleById = new Map(rules.map((rule) => [rule.id, rule]));
  const issue = (id, fields, detail = '') => {
    const rule = ruleById.get(id);
    return { id, label: rule.label, color: rule.color, fields, detail };
  };

  const hasStart = (row) => text(row.actualStart) !== '' || text(row.actualStartAt) !== '';
  const hasEnd = (row) => text(row.actualEnd) !== '' || text(row.actualEndAt) !== '';

  function seoulToday() {
    if (typeof attendanceToday === 'function') return attendanceToday();
    return new Date(Date.now() + 9 * 3600000).toISOString().slice(0, 10);
  }

  // Milliseconds of a wall-clock timestamp (a text, or milliseconds read already), else of
  // the date and time (a day later when `after` is a later time of the same day), else of
  // the date's midnight.
  function dueAt(date, timestamp, time, after) {
    const core = excel();
    const exact = typeof timestamp === 'number' ? timestamp : core ? core.instant(timestamp) : null;
    if (exact !== null) return exact;
    const midnight = midnightOf(date);
    const at = secondsOf(time);
    if (Number.isNaN(midnight)) return null;
    if (at === null) return midnight;
    const before = after === null || after === undefined ? null : secondsOf(after);
    return midnight + at * 1000 + (before !== null && at < before ? DAY_MS : 0);
  }

  // The workbook core's reader of a date where it is loaded: it reads by character codes.
  function midnightOf(date) {
    const core = excel();
    return core ? core.midnight(date) : Date.parse(`${date}T00:00:00Z`);
  }

  const secondsOf = (time) => members().seconds(time);

  /**
   * Start and end deviations (tagged minus planned, minutes), and the tagged and planned
   * lengths of a visit; null where a time is missing.
   */
  function visitTimes(row) {
    const times = excel();
    if (!times) return { startDifference: null, endDifference: null, actualMinutes: null, plannedMinutes: null };
    return measuresOf(measured(row || {}, members(), times), times);
  }

  // `measures` of what `measured` read, as the rules take them.
  const measuresOf = (reference, times) => times.measuredAt(reference, reference.startAt, reference.endAt, reference.actualStartAt, reference.actualEndAt);

  // What the rules measure a visit by: its contracted times (a planned visit's, on the
  // row's date) and its four timestamps read as milliseconds (null for none). A plan's
  // timestamps are computed from its date and times, as `referenceTimes` writes them: the
  // rules measure every visit on every render, and a written text read back is twice the
  // work.
  function measured(record, core, times) {
    const read = times ? times.instant : () => null;
    const plan = record.personalPlan;
    const date = text(record.date);
    const reference = {
      start: text(plan ? plan.start : record.start), end: text(plan ? plan.end : record.end),
      startAt: null, endAt: null,
      actualStart: text(record.actualStart), actualEnd: text(record.actualEnd),
      actualStartAt: read(record.actualStartAt), actualEndAt: read(record.actualEndAt),
    };
    if (plan) {
      const midnight = core.dateValid(date) ? midnightOf(date) : null;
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
    const core = members();
    if (record.singleScheduleAccepted) return [];
    const today = text(context.today) || seoulToday();
    const date = text(record.date);
    if (date > today) return [];
    const nowMinutes = finite(context.nowMinutes) ? context.nowMinutes : 1440;
    const times = excel();
    const reference = measured(record, core, times);
    const now = midnightOf(today) + nowMinutes * 60000;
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
    if (core.directInput(record)) issues.push(issue(3, ['source']));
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
    if (tagged && workerDiffers(record, core)) {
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
  function workerDiffers(record, core) {
    if (record.rfidProviderMismatch) return true;
    const plan = record.personalPlan;
    if (plan && !core.sameProvider(plan, record)) return true;
    const expected = record.expectedProvider;
    if (expected && text(expected.worker)) {
      const row = { worker: record.worker };
      if (!core.workerNames(expected.worker).some((name) => core.sameProvider({ worker: name }, row))) return true;
    }
    const providers = list(record.expectedProviders);
    if (!providers.length) return false;
    for (const provider of providers) if (core.sameProvider(provider, record)) return false;
    return true;
  }

  // The span of a visit in milliseconds: timestamps, else date and times, else null.
  function span(date, start, end, startAt, endAt) {
    const from = dueAt(date, startAt, start, null);
    const to = dueAt(date, endAt, end, start);
    return text(startAt || start) && text(endAt || end) && from !== null && to !== null ? [from, to] : null;
  }

  /**
   * Pairs the tag of a stand-in worker with the planned visit it replaced: the tagged row
   * takes the plan and the planned row leaves the view. Only unambiguous pairs are made.
   * @param {object[]} viewRows
   * @returns {object[]}
   */
  function enrich(viewRows) {
    const rows = list(viewRows);
    const paired = standIns(rows);
    if (!paired) return rows.slice();
    const consumed = new Set(paired.values());
    const result = [];
    rows.forEach((row, index) => {
      if (paired.has(index)) result.push(pairedRow(row, rows[paired.get(index)]));
      else if (!consumed.has(index)) result.push(row);
    });
    return result;
  }

  /**
   * The pairs of `enrich` within the view rows of one member (`rows`), for the view that
   * pairs member by member: `replaced` holds the tags' new rows, `consumed` the planned
   * rows that leave; null without a pair.
   */
  function pairMember(rows) {
    const paired = standIns(rows);
    if (!paired) return null;
    const replaced = new Map();
    for (const [tag, plan] of paired) replaced.set(tag, pairedRow(rows[tag], rows[plan]));
    return { replaced, consumed: new Set(paired.values()) };
  }

  // The tag rows of `rows` paired with their planned rows (index to index), or null.
  function standIns(rows) {
    const core = members();
    // The tags that may pair, and the days of their recipients: only plans of those days
    // are collected (most planned visits of a month have no unplanned tag beside them).
    // A recipient is told by its number, else by its name.
    const byNumber = new Map();
    const byName = new Map();
    const daysOf = (row, create) => {
      const number = text(row.personId).trim();
      const recipients = number ? byNumber : byName;
      const key = number || text(row.person).trim();
      let days = recipients.get(key);
      if (!days && create) recipients.set(key, (days = new Map()));
      return days;
    };
    const tags = [];
    for (let index = 0; index < rows.length; index += 1) {
      const row = rows[index];
      if (!row || !row.personalUnexpected || !core.hasTag(row)) continue;
      tags.push(index);
      const days = daysOf(row, true);
      if (!days.has(text(row.date))) days.set(text(row.date), []);
    }
    if (!tags.length) return null;
    let plans = 0;
    for (let index = 0; index < rows.length; index += 1) {
      const row = rows[index];
      if (!row || !(row.personalSynthetic || row.personalPlan) || core.hasTag(row)) continue;
      const days = daysOf(row, false);
      const day = days && days.get(text(row.date));
      if (!day) continue;
      day.push(index);
      plans += 1;
    }
    if (!plans) return null;
    const consumed = new Set();
    const paired = new Map();
    // The plans of each tag's day, found once for every pass; a tag without plans on its
    // day can never pair.
    const dayOf = new Map();
    for (const tag of tags) {
      const day = daysOf(rows[tag], false).get(text(rows[tag].date));
      if (day.length) dayOf.set(tag, day);
    }
    const compatible = (tag, plan) => {
      const a = rows[tag];
      const b = rows[plan];
      if (core.sameProvider(a, b)) return false;
      return !(text(a.benefit) && text(b.benefit) && text(a.benefit) !== text(b.benefit));
    };
    const plannedTimes = (row) => row.personalPlan || row;
    const plannedSpan = (row) => {
      const reference = core.referenceTimes(row);
      return span(text(row.date), reference.start, reference.end, reference.startAt, reference.endAt);
    };
    const passes = [
      (tag, plan) => {
        const row = rows[tag];
        const contract = row.currentContract && text(row.currentContract.start) && text(row.currentContract.end) ? row.currentContract : row;
        const planned = plannedTimes(rows[plan]);
        const from = core.seconds(contract.start);
        const to = core.seconds(contract.end);
        return from !== null && to !== null && from === core.seconds(planned.start) && to === core.seconds(planned.end);
      },
      (tag, plan) => {
        const row = rows[tag];
        if (!hasStart(row) || !hasEnd(row)) return false;
        const tagged = span(text(row.date), row.actualStart, row.actualEnd, row.actualStartAt, row.actualEndAt);
        const planned = plannedSpan(rows[plan]);
        return Boolean(tagged && planned) && Math.max(tagged[0], planned[0]) < Math.min(tagged[1], planned[1]);
      },
      () => true,
    ];
    for (const qualifies of passes) {
      const pending = tags.filter((tag) => dayOf.has(tag) && !paired.has(tag));
      const choices = new Map();
      const claims = new Map();
      for (const tag of pending) {
        const day = dayOf.get(tag);
        const found = day.filter((plan) => !consumed.has(plan) && compatible(tag, plan) && qualifies(tag, plan));
        choices.set(tag, found);
        found.forEach((plan) => claims.set(plan, (claims.get(plan) || 0) + 1));
      }
      for (const tag of pending) {
        const found = choices.get(tag);
        if (found.length !== 1 || claims.get(found[0]) !== 1) continue;
        paired.set(tag, found[0]);
        consumed.add(found[0]);
      }
    }
    return paired.size ? paired : null;
  }

  const FLAGS = ['singleScheduleAccepted', 'historicalScheduleAccepted', 'historicalScheduleRecord', 'scheduleChangeMarker', 'scheduleLatestChange'];

  // The tag row that took the visit of the planned row `planned`.
  function pairedRow(row, planned) {
    const plan = planned.personalPlan || null;
    const next = {
      ...row, personalPlan: plan, personalUnexpected: false, rfidProviderMismatch: true, uncontractedProviderTag: true,
      rfidExpectedWorker: text(plan && plan.worker) || text(planned.worker), matchedPlanRecordId: text(planned.id),
    };
    if (!next.review && planned.review) next.review = planned.review;
    FLAGS.forEach((flag) => { if (planned[flag] !== undefined) next[flag] = planned[flag]; });
    return next;
  }

  /**
   * The visit view of the stored rows against the members, with each row's member name,
   * registered grade, latest contract and expected workers, after pairing.
   * @param {object[]} records stored attendance rows
   * @param {object[]} memberList
   * @param {{months?: string[]}} [options]
   * @param {boolean} [useSnapshots] false leaves `currentContract` empty (the import preview)
   */
  function view(records, memberList, options = {}, useSnapshots = true) {
    // Pairs are made within one recipient's rows: the view pairs them member by member,
    // while each member's rows are at hand, rather than over the month's rows again.
    return members().viewRows(records, memberList, { ...options, view: true, useSnapshots, pair: pairMember });
  }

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
if (typeof module === 'object' && module.exports) module.exports = CareRfid;
