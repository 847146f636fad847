'use strict';
// The services that a counseling log checks come from the provision plan in force for the
// log's month: which plan that is, and how its selected needs fill the log's service rows
// without overwriting what the social worker confirmed by hand.
// Pure: no DOM, no storage, no clock.

// Uses: CareEligibility (a member's plan versions), CareFormCore (the service rows).
const CarePlanServices = (() => {
  const { text, trimmed, list, object, copy } = CareValues;
  const eligibility = careUses('CareEligibility');
  const form = careUses('CareFormCore');

  // The catalog's area names that belong to each service row of the log.
  const AREA_NAMES = Object.freeze({
    physical: ['신체활동지원'],
    cognitiveCare: ['인지관리지원'],
    emotional: ['정서지원'],
    housework: ['가사및일상생활지원', '일상생활지원', '개인활동지원', '환경관리'],
    cognitiveActivity: ['인지활동지원'],
    bath: ['전문목욕'],
    health: ['건강관리'],
    nursing: ['간호처치'],
  });
  const NOT_PROVIDED = '미제공';

  // Areas and needs are compared without spacing and the punctuation that printouts vary.
  const normal = (value) => text(value).replace(/[\s,·()]/g, '');

  /** True when a plan item's area is one of the row's, whole or in each comma-separated part. */
  function areaBelongs(area, rowId) {
    const names = new Set((AREA_NAMES[rowId] || []).map(normal));
    if (names.has(normal(area))) return true;
    const parts = text(area).split(',').map(normal).filter(Boolean);
    return parts.length > 0 && parts.every((part) => names.has(part));
  }

  /**
   * The plan version in force for a counseling month: of the versions whose application
   * period meets the month, the one that starts last, then was written last, then saved
   * last; among full ties the newer version. A version without a start is in force nowhere.
   * @param {object} member
   * @param {string} month "YYYY-MM"
   * @returns {object|null} the plan as stored
   */
  function planFor(member, month) {
    const core = eligibility();
    if (!core || !/^\d{4}-\d{2}$/.test(text(month))) return null;
    const first = `${month}-01`;
    const last = `${month}-31`;
    let best = null;
    for (const plan of core.provisionHistoryPlans(object(member))) {
      const start = text(plan.start);
      const end = text(plan.end);
      if (!start || start > last || (end && end < first)) continue;
      if (!best) { best = plan; continue; }
      const keys = (one) => [text(one.start), text(one.writtenDate), text(one.updatedAt)];
      const [a, b] = [keys(plan), keys(best)];
      const at = a.findIndex((value, index) => value !== b[index]);
      if (at < 0 || a[at] > b[at]) best = plan;
    }
    return best;
  }

  /** The row's needs text from the plan: its items' needs in plan order without repeats, or "". */
  function needsText(plan, row) {
    const seen = new Set();
    const texts = [];
    for (const item of list(object(plan).items)) {
      if (!item || !item.selected) continue;
      const benefit = trimmed(item.benefit);
      if (benefit && benefit !== row.benefit) continue;
      if (!areaBelongs(item.area, row.id)) continue;
      const value = trimmed(item.need);
      if (!value || seen.has(normal(value))) continue;
      seen.add(normal(value));
      texts.push(value);
    }
    return texts.join(', ');
  }

  /**
   * The log's service rows filled from the plan. A row the log lacks is added empty; a row's
   * need follows the plan unless the log is final (then only an empty need is filled); the
   * confirmed content follows the need while it is still the default.
   * @param {object} report the open log
   * @param {object|null} plan the plan in force (see `planFor`)
   * @returns {{report: object, changed: boolean}} changed: the plan changed something
   */
  function fill(report, plan) {
    const fields = object(report.fields);
    const rows = { ...object(fields.services) };
    let added = false;
    for (const row of form().services) {
      if (!rows[row.id] || typeof rows[row.id] !== 'object') {
        rows[row.id] = { need: '', provided: '', content: '', reason: '' };
        added = true;
      }
    }
    let changed = false;
    const final = report.status === 'final';
    if (plan) {
      for (const row of form().services) {
        const wanted = needsText(plan, row);
        if (!wanted) continue;
        const before = rows[row.id];
        const next = { ...before };
        const oldNeed = text(before.need);
        if (!oldNeed || (!final && oldNeed !== wanted)) next.need = wanted;
        const content = text(before.content);
        if (!content && text(before.provided) !== NOT_PROVIDED && !trimmed(before.reason)) next.content = next.need;
        // Content equal to a former need was that need's default; an empty one was never filled.
        else if (!final && oldNeed && content === oldNeed && content !== next.need) next.content = next.need;
        if (next.need !== text(before.need) || next.content !== text(before.content)) {
          rows[row.id] = next;
          changed = true;
        }
      }
    }
    if (!added && !changed) return { report, changed: false };
    const next = { ...report, fields: { ...fields, services: rows } };
    if (changed) {
      next.servicePlanSource = { planId: text(plan.id), number: text(plan.number), start: text(plan.start), end: text(plan.end) };
    }
    return { report: copy(next), changed };
  }

  return Object.freeze({ AREA_NAMES, areaBelongs, planFor, needsText, fill });
})();
careDefine('CarePlanServices', CarePlanServices);
