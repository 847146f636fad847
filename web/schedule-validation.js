'use strict';
// Schedule validation: before a schedule is saved, the editors ask whether its visits
// collide with each other (overlapping times, more than two a day) or book a care worker
// who already serves another recipient at the same time. It reads the members and the
// stored attendance rows and changes nothing; the answer is "" or the first refusal.
// Pure: no DOM, no storage, no clock.
//
// A timetable that repeats until 9999-12-31 cannot be compared week by week, so each
// conflicting rule of another recipient is examined on a few sampled days: the first common
// day and as many following weeks as that recipient has layers that could hide the visit.
// Monthly plans and permanent changes are sampled too: a recipient whose visits come only
// from them would otherwise never be compared at all.

// Uses: CareDates, CareMemberRecords (keys, workers), CareSchedules (resolved visits),
// CareWeeklyContract (contracts; its `validate` is completed here), CareEmployees (worker
// identity, when the employee directory is on the page).
const CareScheduleValidation = (() => {
  const { text, object, elements: list } = CareValues;
  const dates = careUses('CareDates');
  const memberRecords = careUses('CareMemberRecords');
  const schedules = careUses('CareSchedules');
  const weeklyContracts = careUses('CareWeeklyContract');
  const employeeDirectory = careUses('CareEmployees');
  const OPEN_END = '9999-12-31';
  const MSG_OVERLAP = (day) => `불가합니다 — 시간표 겹침: ${day}의 두 방문 시간이 겹칩니다.`;
  const MSG_TWICE = '불가합니다 — 일일 서비스는 최대 2회까지 입력할 수 있습니다.';
  const MSG_BOOKED = (day, worker, name, start, end) => `불가합니다 — 요양선생님 동시간 근무: ${day} ${worker} 요원이 ${name} 수급자의 ${start}~${end} 일정과 겹칩니다.`;

  // A contract without any start has always applied; its check starts from a day long past.
  const OPEN_START = '2000-01-01';

  const later = (a, b) => (a > b ? a : b);
  const earlier = (a, b) => (a < b ? a : b);

  /**
   * The day ranges of the patterns: in mode "timetable" one per pattern, repeating from
   * `options.effectiveFrom` to the contract end on the weekdays of its dates; otherwise one
   * per date. Patterns without a date are skipped.
   * @param {object[]} patterns `dates`, `start`, `end`, `worker`, `workerPhone`
   * @param {{mode?: string, effectiveFrom?: string, period?: {end?: string}}} [options]
   * @returns {{from: string, to: string, weekdays: number[], pattern: object}[]}
   */
  function domains(patterns, options = {}) {
    const { dateValid, weekday } = dates();
    const result = [];
    for (const pattern of list(patterns)) {
      const days = list(pattern && pattern.dates).filter(dateValid).sort();
      if (!days.length) continue;
      if (options.mode === 'timetable') {
        const weekdays = [...new Set(days.map(weekday))];
        result.push({ from: text(options.effectiveFrom) || days[0], to: text(object(options.period).end) || OPEN_END, weekdays, pattern });
      } else {
        days.forEach((date) => result.push({ from: date, to: date, weekdays: [weekday(date)], pattern }));
      }
    }
    return result;
  }

  // Touching visits (one ends when the other starts) do not overlap.
  function overlaps(a, b) {
    const { seconds } = dates();
    const [aStart, aEnd, bStart, bEnd] = [seconds(a.start), seconds(a.end), seconds(b.start), seconds(b.end)];
    if ([aStart, aEnd, bStart, bEnd].includes(null)) return false;
    return aStart < bEnd && bStart < aEnd;
  }

  // The first day of both ranges on a weekday of both, within a week of the later start.
  function commonDay(a, b) {
    const { addDays, weekday } = dates();
    const from = later(a.from, b.from);
    const to = earlier(a.to, b.to);
    if (!from || from > to) return '';
    const days = new Set(list(b.weekdays).map(Number));
    const wanted = new Set(list(a.weekdays).map(Number).filter((day) => days.has(day)));
    if (!wanted.size) return '';
    for (let step = 0; step < 7; step += 1) {
      const day = addDays(from, step);
      if (day > to) return '';
      if (wanted.has(weekday(day))) return day;
    }
    return '';
  }

  const covers = (domain, day) => domain.from <= day && day <= domain.to && domain.weekdays.includes(dates().weekday(day));

  // Same care worker: one employee profile when both are in the directory, else the
  // telephone digits when both have one, else the names without white space.
  function sameWorker(a, b, employees) {
    const directory = employeeDirectory();
    if (directory && typeof directory.findProfile === 'function') {
      const profileA = directory.findProfile(employees, a);
      const profileB = profileA && directory.findProfile(employees, b);
      if (profileA && profileB) return profileA === profileB || (Boolean(profileA.id) && profileA.id === profileB.id);
    }
    return memberRecords().sameProvider(a, b);
  }

  // The first common day of a domain and a repeating range, and the same weekday in the
  // following weeks while both ranges last, at most `limit` days.
  function weeklyDays(domain, range, limit) {
    const { addDays } = dates();
    const days = [];
    let day = commonDay(domain, range);
    const to = earlier(domain.to, range.to);
    while (day && days.length < limit && day <= to) {
      days.push(day);
      day = addDays(day, 7);
    }
    return days;
  }

  // Rules that repeat in periods one after another (timetable or permanent changes): each
  // change lasts until the day before the next one starts, the last until the contract end.
  function successiveRules(changes, contractEnd, rulesOf) {
    const { byEffectiveFrom, addDays } = dates();
    const sorted = byEffectiveFrom(changes);
    return sorted.flatMap((change, index) => {
      const next = sorted[index + 1];
      const to = next ? addDays(next.effectiveFrom, -1) : contractEnd || OPEN_END;
      return rulesOf(change).map((rule) => ({ rule, from: change.effectiveFrom, to }));
    });
  }

  const hasAny = (value) => list(value).length > 0;
  const plansOf = (member) => ({ ...object(member.longtermSchedules), ...object(member.monthlySchedules) });

  // Whether visits of the member come from its schedule layers rather than from its rows.
  function configured(member, base) {
    const weekly = weeklyContracts();
    return base.length > 0 || hasAny(member.scheduleChanges) || hasAny(member.singleScheduleChanges)
      || Boolean(weekly && weekly.contract(member))
      || Object.keys(plansOf(member)).length > 0 || hasAny(member.permanentScheduleChanges);
  }

  // The days on which another member's visits are compared with the incoming domains.
  function candidateDays(member, incoming, rowsOf, employees) {
    const weekly = weeklyContracts();
    const singles = list(member.singleScheduleChanges);
    const restorations = list(member.scheduleRestorations);
    const contractEnd = text(member.contractEnd);
    const days = new Set();
    const add = (day) => { if (day) days.add(day); };
    const conflicting = (domain, rule) => sameWorker(domain.pattern, rule, employees) && overlaps(domain.pattern, rule);
    const contract = weekly ? weekly.contract(member) : null;
    const contractFrom = weekly ? weekly.effectiveFrom(member) : '';
    const timetable = successiveRules(member.scheduleChanges, contractEnd, (change) => list(change.rules)
      .map((rule) => (text(rule.worker) ? rule : { ...rule, worker: change.worker, workerPhone: change.workerPhone })));
    const permanent = successiveRules(member.permanentScheduleChanges, contractEnd, (change) => list(change.rules));
    const base = schedules().baseSchedules(member);
    const planDates = Object.values(plansOf(member)).flatMap((plan) => list(plan && plan.scopes))
      .flatMap((scope) => list(scope.entries)).flatMap((entry) => list(entry.dates));
    const permanentStart = text(member.contractStart);
    const fixedDates = [
      ...base.flatMap((scope) => list(scope.entries)).flatMap((entry) => list(entry.dates)),
      ...singles.map((change) => text(change.date)),
      ...rowsOf(member).map((row) => text(row.date)),
      ...planDates,
    ].filter(dates().dateValid);
    for (const domain of incoming) {
      if (contract) {
        for (const rule of list(contract.rules).filter((item) => conflicting(domain, item))) {
          const range = { from: contractFrom || domain.from, to: contractEnd || domain.to, weekdays: list(rule.weekdays) };
          weeklyDays(domain, range, singles.length + restorations.length + 2).forEach(add);
        }
      }
      if (domain.from === domain.to) add(domain.from);
      fixedDates.filter((day) => covers(domain, day)).forEach(add);
      for (const { rule, from, to } of timetable) {
        if (conflicting(domain, rule)) weeklyDays(domain, { from, to, weekdays: list(rule.weekdays) }, singles.length + 2).forEach(add);
      }
      // A permanent change outranks every other layer from its date, so its first days decide;
      // it applies only inside the contract period.
      for (const { rule, from, to } of permanent) {
        if (!conflicting(domain, rule)) continue;
        const range = { from: later(from, permanentStart), to, weekdays: list(rule.weekdays) };
        weeklyDays(domain, range, restorations.length + singles.length + 2).forEach(add);
      }
    }
    return [...days].sort();
  }

  /**
   * "" when the proposed visits collide with nothing, else the first refusal message.
   * @param {object[]} patterns
   * @param {{mode?: string, effectiveFrom?: string, period?: {end?: string}, memberId?: string, employees?: object[]}} [options]
   * @param {object[]} [members] the center's members
   * @param {object[]} [rawRows] the stored attendance rows
   * @returns {string}
   */
  function validate(patterns, options = {}, members = [], rawRows = []) {
    const incoming = domains(patterns, options);
    const employees = list(options.employees);
    // 1. the visits of the edited recipient among themselves
    for (let i = 0; i < incoming.length; i += 1) {
      for (let j = i + 1; j < incoming.length; j += 1) {
        const day = commonDay(incoming[i], incoming[j]);
        if (!day) continue;
        if (overlaps(incoming[i].pattern, incoming[j].pattern)) return MSG_OVERLAP(day);
        const weekdays = incoming[i].weekdays.filter((value) => incoming[j].weekdays.includes(value));
        const shared = { from: later(incoming[i].from, incoming[j].from), to: earlier(incoming[i].to, incoming[j].to), weekdays };
        for (let k = j + 1; k < incoming.length; k += 1) {
          if (commonDay(shared, incoming[k])) return MSG_TWICE;
        }
      }
    }
    // 2. the same care worker at the same time for another recipient
    const everyone = list(members);
    const rowsByMember = new Map();
    for (const row of list(rawRows)) {
      if (!row) continue;
      const key = memberRecords().keyFor(row, everyone);
      if (!rowsByMember.has(key)) rowsByMember.set(key, []);
      rowsByMember.get(key).push(row);
    }
    const rowsOf = (member) => rowsByMember.get(member.id) || [];
    for (const member of everyone) {
      if (!member || member.id === options.memberId || member.status === 'archived') continue;
      const days = candidateDays(member, incoming, rowsOf, employees);
      if (!days.length) continue;
      const fromLayers = configured(member, schedules().baseSchedules(member));
      const months = new Map();
      const scopesIn = (month) => {
        if (!months.has(month)) months.set(month, schedules().monthScopes(member, month));
        return months.get(month);
      };
      for (const day of days) {
        const visits = fromLayers
          ? scopesIn(day.slice(0, 7)).flatMap((scope) => list(scope.entries)
            .filter((entry) => list(entry.dates).includes(day))
            .map((entry) => ({ start: entry.start, end: entry.end, worker: scope.worker, workerPhone: scope.workerPhone, workerNumber: text(scope.workerNumber) })))
          : rowsOf(member).filter((row) => row.date === day && row.usage !== '미사용' && text(row.start) && text(row.end));
        for (const domain of incoming) {
          if (!covers(domain, day)) continue;
          const found = visits.find((visit) => sameWorker(domain.pattern, visit, employees) && overlaps(domain.pattern, visit));
          if (found) return MSG_BOOKED(day, text(domain.pattern.worker), text(member.name), text(found.start), text(found.end));
        }
      }
    }
    return '';
  }

  /**
   * A weekly contract against every other recipient's contract and changes, from its
   * effective date to the contract end (monthly plans left out: a contract governs the whole
   * period, a plan only its month); "" or the refusal. `rawRows` is accepted for the callers'
   * sake and not compared: the contract is about the weeks to come, not the visits made.
   * @param {object[]} rules checked already by the weekly contract core
   * @param {object} member
   * @param {object[]} [members]
   * @param {object[]} [employees]
   * @returns {string}
   */
  function validateContract(rules, member, members = [], employees = []) {
    const { addDays, weekday } = dates();
    const anchor = weeklyContracts().effectiveFrom(member) || OPEN_START;
    const firstOn = (day) => addDays(anchor, (Number(day) - weekday(anchor) + 7) % 7);
    const patterns = list(rules).map((rule) => ({ ...rule, dates: [...new Set(list(rule.weekdays).map(firstOn))] }));
    const others = list(members).map((other) => ({ ...other, monthlySchedules: {}, longtermSchedules: {}, independentSchedules: true }));
    return validate(patterns, {
      mode: 'timetable', effectiveFrom: anchor, period: { end: text(member.contractEnd) }, memberId: member.id, employees: list(employees),
    }, others, []);
  }

  return {
    domains, validate, validateContract, overlaps, commonDay, sameWorker,
    MESSAGES: { overlap: MSG_OVERLAP, twice: MSG_TWICE, booked: MSG_BOOKED },
  };
})();
careDefine('CareScheduleValidation', CareScheduleValidation);

// `CareWeeklyContract.validate`: the contract's own check, then the comparison with every
// other recipient (the weekly contract core loads before this one).
{
  const weekly = careCore('CareWeeklyContract');
  const checkRules = weekly.validate;
  weekly.validate = (rules, member, members = [], employees = [], rawRows = []) => checkRules(rules, member)
    || CareScheduleValidation.validateContract(rules, member, members, employees, rawRows);
}
