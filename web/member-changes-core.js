'use strict';
// The history of changes to recipients' personal data: every commit compares the members
// with those last committed and appends what changed, and the monthly summary reads that
// history together with qualification and contract period changes.
// Pure: no DOM, no storage, no clock (the commit time comes in as `at`).

// Uses: CareDates (months).
const CareMemberChanges = (() => {
  const WATCHED = ['name', 'personId', 'birthDate', 'careGrade', 'assignedWorker', 'contractStart', 'contractEnd'];
  const TITLES = {
    name: '이름 변동',
    personId: '인정번호 변동',
    birthDate: '생년월일 변동',
    careGrade: '등급 변동',
    assignedWorker: '담당 요양요원 변동',
  };

  const { text, list, squeeze } = CareValues;
  const dates = careUses('CareDates');
  const period = (member) => ({ start: text(member.contractStart), end: text(member.contractEnd) });
  const periodText = (value) => `${text(value && value.start)} ~ ${text(value && value.end)}`;

  /**
   * The members of `next` with one change entry appended for each member whose watched
   * fields changed since `previous` (a field that was empty before is not a change).
   * @param {object[]} previous the members as last committed
   * @param {object[]} next the members about to be committed
   * @param {string} at the commit time, Seoul time with its offset
   * @returns {object[]}
   */
  function capture(previous, next, at) {
    const before = new Map(list(previous).map((member) => [member.id, member]));
    return list(next).map((member) => {
      const old = before.get(member.id);
      if (!old) return member;
      const changed = WATCHED.filter((field) => text(old[field]) !== '' && squeeze(old[field]) !== squeeze(member[field]));
      if (!changed.length) return member;
      const entry = {
        at,
        before: Object.fromEntries(changed.map((field) => [field, text(old[field])])),
        after: Object.fromEntries(changed.map((field) => [field, text(member[field])])),
        oldPeriod: period(old),
        newPeriod: period(member),
      };
      return { ...member, memberInfoChanges: [...list(member.memberInfoChanges), entry] };
    });
  }

  function qualificationItem(member, month) {
    const months = member.eligibilityMonths && typeof member.eligibilityMonths === 'object' ? member.eligibilityMonths : {};
    const current = months[month];
    const old = months[dates().previousMonth(month)];
    if (current && old && squeeze(current.qualification) !== squeeze(old.qualification)) {
      return { kind: 'qualification', before: text(old.qualification), after: text(current.qualification) };
    }
    const records = list(current && current.records).slice().sort((a, b) => text(a.start).localeCompare(text(b.start)));
    const changes = records.filter((record, index) => index > 0 && text(record.start).slice(0, 7) === month
      && squeeze(record.qualification) !== squeeze(records[index - 1].qualification));
    if (!changes.length) return null;
    const first = records.indexOf(changes[0]);
    return { kind: 'qualification', before: text(records[first - 1].qualification), after: text(changes[changes.length - 1].qualification) };
  }

  function contractItem(member, month) {
    const history = list(member.contractPeriodHistory).slice().sort((a, b) => text(a.replacedAt).localeCompare(text(b.replacedAt)));
    const current = period(member);
    const following = (index) => (index + 1 < history.length ? history[index + 1] : current);
    const index = history.findIndex((entry, i) => text(entry.replacedAt).slice(0, 7) === month && entry.start && entry.end
      && periodText(entry) !== periodText(following(i)));
    if (index >= 0) {
      const after = history.find((entry) => text(entry.replacedAt).slice(0, 7) > month) || current;
      return { kind: 'contract', before: periodText(history[index]), after: periodText(after) };
    }
    const written = (plan) => text(plan.writtenDate) || text(plan.start);
    const plans = list(member.careProvisionPlans).filter((plan) => plan && plan.contractStart && plan.contractEnd)
      .slice().sort((a, b) => written(a).localeCompare(written(b)));
    const inMonth = plans.filter((plan) => written(plan).slice(0, 7) === month).pop();
    const before = plans.filter((plan) => written(plan).slice(0, 7) < month).pop();
    if (!inMonth || !before) return null;
    const from = { start: before.contractStart, end: before.contractEnd };
    const to = { start: inMonth.contractStart, end: inMonth.contractEnd };
    return periodText(from) === periodText(to) ? null : { kind: 'contract', before: periodText(from), after: periodText(to) };
  }

  /**
   * What changed in `month` for every non-archived member, sorted by name.
   * @returns {{kind: string, title?: string, id: string, name: string, before: string, after: string}[]}
   */
  function monthly(members, month) {
    if (!dates().monthValid(month)) return [];
    const items = [];
    for (const member of list(members)) {
      if (!member || member.status === 'archived') continue;
      const own = [];
      const qualification = qualificationItem(member, month);
      if (qualification) own.push(qualification);
      const contract = contractItem(member, month);
      if (contract) own.push(contract);
      const entries = list(member.memberInfoChanges).filter((entry) => text(entry.at).slice(0, 7) === month);
      for (const field of Object.keys(TITLES)) {
        const touching = entries.filter((entry) => entry.before && Object.prototype.hasOwnProperty.call(entry.before, field));
        if (!touching.length) continue;
        own.push({ kind: field, title: TITLES[field], before: text(touching[0].before[field]), after: text(touching[touching.length - 1].after[field]) });
      }
      if (!contract) {
        const periods = entries.filter((entry) => entry.before && ('contractStart' in entry.before || 'contractEnd' in entry.before));
        if (periods.length) {
          own.push({ kind: 'contract', before: periodText(periods[0].oldPeriod), after: periodText(periods[periods.length - 1].newPeriod) });
        }
      }
      own.forEach((item) => items.push({ ...item, id: member.id, name: text(member.name) }));
    }
    return items
      .filter((item) => squeeze(item.before) !== squeeze(item.after))
      .sort((a, b) => a.name.localeCompare(b.name, 'ko'));
  }

  return { capture, monthly, WATCHED };
})();
careDefine('CareMemberChanges', CareMemberChanges);
