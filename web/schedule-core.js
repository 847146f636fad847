'use strict';
// Schedule resolution: a member's visits of a month after every schedule layer. The base
// schedule (continued from its latest month), else the weekly contract in force; the
// timetable changes; the one-time changes of a day; restorations of an earlier timetable;
// then the monthly plan and the permanent changes, which outrank everything for their
// days. Also who serves on a date (the worker assignment) and the day marks of the
// calendar, which read the same layers.
// Pure: no DOM, no storage, no clock (callers pass `date`). A layer core that is not on the
// page yet is left out of the resolution.

/**
 * @typedef {object} Entry
 * @property {string} id
 * @property {string} start "HH:MM"
 * @property {string} end
 * @property {number} [visit] 0 first, 1 second visit of a day
 * @property {string} [feeName]
 * @property {string[]} dates
 *
 * @typedef {object} Scope one care worker's visits in one month
 * @property {string} month "YYYY-MM"
 * @property {string} workerKey
 * @property {string} [sourceWorkerKey] the layer's worker (resolved scopes only)
 * @property {string} worker
 * @property {string} workerPhone
 * @property {string} benefit
 * @property {Entry[]} entries
 */
// Uses: CareDates, CareMemberRecords (keys, contract periods), CareWeeklyContract,
// CareMonthly, CarePermanentChange (the layers).
const CareSchedules = (() => {
  const { text, list, object, copy, copyWithout, koreanSort, append } = CareValues;
  const dates = careUses('CareDates');
  const memberRecords = careUses('CareMemberRecords');
  const weeklyContracts = careUses('CareWeeklyContract');
  const monthlyPlans = careUses('CareMonthly');
  const permanentChanges = careUses('CarePermanentChange');
  const dateValid = (value) => dates().dateValid(value);
  const monthValid = (value) => dates().monthValid(value);
  const weekday = (date) => dates().weekday(date);
  const calendar = (month) => dates().calendar(month);
  const byEffectiveFrom = (items) => dates().byEffectiveFrom(items);
  const workerKey = (row) => memberRecords().workerKey(row);
  const sameProvider = (a, b) => memberRecords().sameProvider(a, b);
  const periodTest = (member) => memberRecords().contractTest(member);

  // ---- base schedule -----------------------------------------------------------------

  /** The first timetable change of each worker keeps that worker's base scopes from before it. */
  function protectScheduleBaselines(member) {
    const changes = list(member.scheduleChanges);
    const seen = new Set();
    let changed = false;
    const next = changes.map((change) => {
      const key = text(change.workerKey);
      if (seen.has(key)) return change;
      seen.add(key);
      if (Array.isArray(change.beforeScopes)) return change;
      changed = true;
      return { ...change, beforeScopes: copy(list(member.personalSchedules).filter((scope) => scope.workerKey === key)) };
    });
    return changed ? { ...member, scheduleChanges: next } : member;
  }

  /** The base schedule as it was before any timetable change. */
  function baseSchedules(member) {
    let scopes = list(member.personalSchedules);
    const seen = new Set();
    for (const change of list(member.scheduleChanges)) {
      const key = text(change.workerKey);
      if (seen.has(key) || !Array.isArray(change.beforeScopes)) continue;
      seen.add(key);
      scopes = [...scopes.filter((scope) => scope.workerKey !== key), ...change.beforeScopes];
    }
    return scopes;
  }

  // ---- resolution --------------------------------------------------------------------

  // What resolving a member's days needs, computed once per call: every layer's slots
  // indexed by date or weekday, so that a day costs a few lookups instead of scans of
  // every layer's lists (the visit view resolves all recipients on every render).
  function scheduleContext(member) {
    const weekly = weeklyContracts();
    const base = baseSchedules(member);
    const baseByMonth = new Map();
    base.forEach((scope) => {
      if (!baseByMonth.has(scope.month)) baseByMonth.set(scope.month, []);
      baseByMonth.get(scope.month).push(scope);
    });
    const baseMonths = [...baseByMonth.keys()].filter(monthValid).sort();
    const latestMonth = baseMonths[baseMonths.length - 1] || '';
    // Base slots by date, built per month when a day of it is first asked for; the latest
    // base month's slots by weekday, for later months, built on first use.
    const baseSlotMonths = new Map();
    const baseSlotsOn = (date) => {
      const month = date.slice(0, 7);
      if (!baseSlotMonths.has(month)) {
        baseSlotMonths.set(month, scopeSlots(baseByMonth.get(month) || [], (scope) => text(scope.workerKey), (entry) => list(entry.dates)));
      }
      return baseSlotMonths.get(month).get(date) || NO_SLOTS;
    };
    let continued = null;
    const continuedOn = (day) => {
      if (!continued) {
        continued = scopeSlots(baseByMonth.get(latestMonth) || [], (scope) => text(scope.workerKey), (entry) => list(entry.dates).filter(dateValid).map(weekday));
      }
      return continued.get(day) || NO_SLOTS;
    };
    const changes = sortedChanges(member).map((change) => {
      const key = text(change.workerKey) || workerKey(change);
      return { change, slots: byWeekday(list(change.rules).map((rule) => [rule, slotOf(rule, `change:${change.id}:${rule.id}`, key, change)])) };
    });
    const singlesByDate = new Map();
    list(member.singleScheduleChanges).forEach((change) => {
      if (!dateValid(change.date)) return;
      const key = text(change.workerKey) || workerKey(change);
      const slots = list(change.entries).map((entry, position) => {
        const id = entry.id !== undefined && entry.id !== null && entry.id !== '' ? entry.id : position;
        return slotOf(entry, `single:${change.id}:${id}`, key, change);
      });
      append(singlesByDate, change.date, { change, key, slots });
    });
    const restorations = list(member.scheduleRestorations).map((restoration) => {
      const knownChanges = new Set(list(restoration.knownChangeIds));
      const knownSingles = new Set(list(restoration.knownSingleIds));
      // The restoration ends at the first change it did not know.
      const firstUnknown = changes.find(({ change }) => !knownChanges.has(change.id));
      const unknownSingleDates = new Set(list(member.singleScheduleChanges)
        .filter((change) => !knownSingles.has(change.id)).map((change) => change.date));
      let slots = null;
      const slotsOn = (date) => {
        if (!slots) slots = scopeSlots(list(restoration.scopes), (scope) => text(scope.sourceWorkerKey) || text(scope.workerKey), (entry) => list(entry.dates));
        return slots.get(date) || NO_SLOTS;
      };
      return {
        restoration, start: text(restoration.start), end: text(restoration.end),
        until: firstUnknown ? firstUnknown.change.effectiveFrom : '', unknownSingleDates, slotsOn,
      };
    });
    // The contract of a day is asked for several times; contracts' slots by weekday, once each.
    const contractOn = weekly ? weekly.contractFinder(member) : () => null;
    const appliesOn = weekly ? weekly.appliesFinder(member) : () => false;
    const contractSlots = new Map();
    const ignoreSets = new Map();
    return {
      member, base, baseByMonth, latestMonth, baseSlotsOn, continuedOn, changes, singlesByDate, restorations,
      allows: periodTest(member),
      contractAt: contractOn,
      applies: appliesOn,
      // The ignore lists of a contract as sets: asked for every change on every day.
      ignored: (contract, kind, id) => {
        if (!contract) return false;
        let sets = ignoreSets.get(contract);
        if (!sets) {
          sets = {};
          ignoreSets.set(contract, sets);
        }
        if (!sets[kind]) sets[kind] = new Set(list(contract[kind]));
        return sets[kind].has(id);
      },
      slotsOf: (contract) => {
        if (!contractSlots.has(contract)) {
          contractSlots.set(contract, byWeekday(list(contract.rules).map((rule) => [rule, slotOf(rule, `weekly:${rule.id}`, workerKey(rule), rule)])));
        }
        return contractSlots.get(contract);
      },
    };
  }

  // The slots of stored scopes by day (a date, or a weekday), each entry once per day.
  function scopeSlots(scopes, sourceKeyOf, daysOf) {
    const slots = new Map();
    for (const scope of scopes) {
      for (const entry of list(scope.entries)) {
        const slot = slotOf(entry, entry.id, sourceKeyOf(scope), scope);
        for (const day of new Set(daysOf(entry))) append(slots, day, slot);
      }
    }
    return slots;
  }

  // Rule slots by weekday, in rule order.
  function byWeekday(pairs) {
    const days = [[], [], [], [], [], [], []];
    for (const [rule, slot] of pairs) {
      new Set(list(rule.weekdays).map(Number)).forEach((day) => { if (days[day]) days[day].push(slot); });
    }
    return days;
  }

  const sortedChanges = (member) => byEffectiveFrom(member.scheduleChanges);

  function restorationEntryIn(context, date) {
    let found = null;
    for (const item of context.restorations) {
      const { restoration, start, end, until, unknownSingleDates } = item;
      if (!(start <= date && date <= end)) continue;
      if (until && until <= date) continue;
      if (unknownSingleDates.has(date)) continue;
      if (context.ignored(context.contractAt(date), 'ignoredRestorationIds', restoration.id)) continue;
      if (restoration.source === 'contract-time-input' && context.applies(date)) continue;
      found = item;
    }
    return found;
  }

  const restorationIn = (context, date) => {
    const found = restorationEntryIn(context, date);
    return found ? found.restoration : null;
  };

  /** The restoration in force at `date`, or null. */
  function scheduleRestorationAt(member, date) {
    return restorationIn(scheduleContext(member), date);
  }

  function slotOf(fields, id, sourceWorkerKey, owner) {
    const named = text(fields.worker) !== '';
    const slot = {
      id: text(id),
      start: text(fields.start),
      end: text(fields.end),
      sourceWorkerKey,
      worker: named ? text(fields.worker) : text(owner.worker),
      workerPhone: named ? text(fields.workerPhone) : text(owner.workerPhone),
      benefit: text(owner.benefit !== undefined ? owner.benefit : fields.benefit),
    };
    if (fields.visit !== undefined && fields.visit !== null && fields.visit !== '') slot.visit = Number(fields.visit);
    const number = named ? fields.workerNumber : owner.workerNumber;
    if (number) slot.workerNumber = text(number);
    const feeName = fields.feeName || owner.feeName;
    if (feeName) slot.feeName = text(feeName);
    slot.ownKey = workerKey(slot);
    slot.groupKey = `${sourceWorkerKey}\u0000${slot.ownKey}`;
    slot.entryKey = `${slot.id}\u0000${slot.start}\u0000${slot.end}\u0000${slot.visit === undefined ? '' : slot.visit}`;
    return slot;
  }

  const NO_SLOTS = [];

  // The planned visits of one day (`day` its weekday, `month` its month) after every layer
  // up to the restorations.
  function daySlots(context, date, day, month) {
    const contract = context.contractAt(date);
    // 1. weekly contract, else the base schedule (continued from its latest month)
    let slots;
    if (contract) slots = context.slotsOf(contract)[day];
    else if (context.baseByMonth.has(month)) slots = context.baseSlotsOn(date);
    else if (!context.member.independentSchedules && context.latestMonth && month > context.latestMonth) slots = context.continuedOn(day);
    else slots = NO_SLOTS;
    // 2. the timetable change in force replaces the slots of every worker
    let change = null;
    for (const candidate of context.changes) {
      if (candidate.change.effectiveFrom > date) break;
      if (!context.ignored(contract, 'ignoredChangeIds', candidate.change.id)) change = candidate;
    }
    if (change) slots = change.slots[day];
    // 3. one-time changes of the day
    const singles = context.singlesByDate.get(date);
    if (singles) {
      const kept = singles.filter((single) => !context.ignored(contract, 'ignoredSingleIds', single.change.id));
      const whole = kept.filter((single) => single.change.wholeMember);
      for (const single of whole.length ? whole.slice(-1) : kept) {
        slots = single.change.wholeMember ? single.slots : [...slots.filter((slot) => slot.sourceWorkerKey !== single.key), ...single.slots];
      }
    }
    // 4. a restoration in force gives back its stored visits of the day
    if (context.restorations.length) {
      const restoration = restorationEntryIn(context, date);
      if (restoration) slots = restoration.slotsOn(date);
    }
    return slots;
  }

  // Resolved scopes of the given months (each month is independent of the others).
  function resolveMonths(member, months, context = scheduleContext(member)) {
    const scopes = [];
    for (const month of months) {
      // A scope per source and own worker, an entry per slot, in order of first visit. The
      // same slot comes back on many days: its entry is found by the slot itself first.
      const resolved = [];
      const groups = new Map();
      const bySlot = new Map();
      const dates = calendar(month);
      const firstDay = weekday(dates[0]);
      for (let index = 0; index < dates.length; index += 1) {
        const date = dates[index];
        if (!context.allows(date)) continue;
        for (const slot of daySlots(context, date, (firstDay + index) % 7, month)) {
          let entry = bySlot.get(slot);
          if (!entry) {
            entry = resolvedEntry(groups, resolved, slot, month);
            bySlot.set(slot, entry);
          }
          if (entry.dates[entry.dates.length - 1] !== date) entry.dates.push(date);
        }
      }
      for (const base of context.baseByMonth.get(month) || []) {
        if (!resolved.some((scope) => scope.workerKey === base.workerKey)) {
          const scope = copyWithout(base, 'entries');
          scope.sourceWorkerKey = text(base.workerKey);
          scope.entries = [];
          resolved.push(scope);
        }
      }
      scopes.push(...resolved);
    }
    let result = scopes;
    const monthly = monthlyPlans();
    if (monthly) result = monthly.resolve(member, result, months);
    const permanent = permanentChanges();
    if (permanent) result = permanent.resolve(member, result, months);
    return result;
  }

  // The entry of a slot among a month's resolved scopes (`groups` by the slot's source and
  // own worker, `resolved` in order), made on first use.
  function resolvedEntry(groups, resolved, slot, month) {
    let group = groups.get(slot.groupKey);
    if (!group) {
      const scope = { month, workerKey: slot.ownKey, sourceWorkerKey: slot.sourceWorkerKey, worker: slot.worker, workerPhone: slot.workerPhone, benefit: slot.benefit, entries: [] };
      if (slot.workerNumber) scope.workerNumber = slot.workerNumber;
      group = { scope, byKey: new Map() };
      groups.set(slot.groupKey, group);
      resolved.push(scope);
    }
    let entry = group.byKey.get(slot.entryKey);
    if (!entry) {
      entry = { id: slot.id, start: slot.start, end: slot.end };
      if (slot.visit !== undefined) entry.visit = slot.visit;
      if (slot.feeName) entry.feeName = slot.feeName;
      entry.dates = [];
      group.byKey.set(slot.entryKey, entry);
      group.scope.entries.push(entry);
    }
    return entry;
  }

  /** The months a member's schedule touches, with `extraMonths`, sorted. */
  function touchedMonths(member, extraMonths = []) {
    const months = new Set(list(extraMonths));
    baseSchedules(member).forEach((scope) => months.add(scope.month));
    list(member.scheduleChanges).forEach((change) => months.add(text(change.effectiveFrom).slice(0, 7)));
    list(member.singleScheduleChanges).forEach((change) => months.add(text(change.date).slice(0, 7)));
    Object.keys(object(member.monthlySchedules)).forEach((month) => months.add(month));
    Object.keys(object(member.longtermSchedules)).forEach((month) => months.add(month));
    return [...months].filter(monthValid).sort();
  }

  /**
   * The visits of every touched month (and of `extraMonths`) after every schedule layer.
   * @param {Member} member
   * @param {string[]} [extraMonths]
   * @returns {Scope[]}
   */
  function resolvedScopes(member, extraMonths = []) {
    return resolveMonths(member, touchedMonths(member, extraMonths));
  }

  /** The resolved scopes of one month only: what a view of that month needs. */
  function monthScopes(member, month) {
    return monthValid(month) ? resolveMonths(member, [month]) : [];
  }

  const visitsOn = (scopes, date) => scopes.filter((scope) => list(scope.entries).some((entry) => list(entry.dates).includes(date)));

  function distinctProviders(providers) {
    const result = [];
    providers.forEach((provider) => {
      if (!result.some((known) => sameProvider(known, provider))) result.push(provider);
    });
    return result;
  }

  const providerOf = (fields) => {
    const provider = { worker: text(fields.worker), workerPhone: text(fields.workerPhone) };
    if (fields.workerNumber) provider.workerNumber = text(fields.workerNumber);
    return provider;
  };

  // What the source key and the assignment of a date look up about a member. The visit
  // view passes lookups of its own that compute each of these once for all its rows.
  const memberLookups = (member) => ({
    applies: (date) => {
      const weekly = weeklyContracts();
      return Boolean(weekly) && weekly.applies(member, date);
    },
    planAt: (date) => {
      const monthly = monthlyPlans();
      return monthly ? monthly.planAt(member, date) : null;
    },
    singlesOn: (date) => list(member.singleScheduleChanges).filter((change) => change && change.date === date),
    monthScopes: (month) => monthScopes(member, month),
    visitsOn: (date) => visitsOn(monthScopes(member, date.slice(0, 7)), date),
    restorationAt: (date) => scheduleRestorationAt(member, date),
    baseSchedules: () => baseSchedules(member),
    sortedChanges: () => sortedChanges(member),
  });

  /**
   * The source worker key of a record (an attendance row or a planned visit).
   */
  function scheduleSourceKey(member, record, lookups = memberLookups(member)) {
    const planned = record && record.personalPlan;
    if (planned && planned.sourceWorkerKey) return planned.sourceWorkerKey;
    const key = workerKey(record);
    if (lookups.baseSchedules().some((scope) => scope.workerKey === key)) return key;
    const date = text(record.date);
    if (dateValid(date)) {
      const scope = lookups.visitsOn(date).find((item) => item.workerKey === key);
      if (scope && scope.sourceWorkerKey) return scope.sourceWorkerKey;
    }
    return key;
  }

  /**
   * Who serves on `date`: `{effectiveFrom, providers}` or null.
   * @param {Member} member
   * @param {string} date
   * @param {boolean} [includeOnce] whether a whole-member one-time change counts
   */
  function workerAssignmentAt(member, date, includeOnce = true, lookups = memberLookups(member)) {
    if (lookups.applies(date)) {
      const providers = lookups.visitsOn(date).map(providerOf);
      return { effectiveFrom: text(member.contractStart), providers: distinctProviders(providers) };
    }
    const plan = lookups.planAt(date);
    if (plan) {
      const providers = visitsOn(monthlyPlans().scopesFor(plan), date).map(providerOf);
      return { effectiveFrom: `${date.slice(0, 7)}-01`, providers: distinctProviders(providers) };
    }
    const restoration = lookups.restorationAt(date);
    if (restoration) {
      const providers = visitsOn(list(restoration.scopes), date).map(providerOf);
      return providers.length ? { effectiveFrom: text(restoration.start), providers: distinctProviders(providers) } : null;
    }
    if (includeOnce) {
      let single = null;
      for (const change of lookups.singlesOn(date)) if (change.wholeMember) single = change;
      if (single) {
        const providers = list(single.entries).map((entry) => providerOf(text(entry.worker) ? entry : single));
        return { effectiveFrom: date, providers: distinctProviders(providers) };
      }
    }
    // The latest change with rules up to the date (changes are sorted by that date).
    let change = null;
    for (const item of lookups.sortedChanges()) {
      if (item.effectiveFrom > date) break;
      if (list(item.rules).length) change = item;
    }
    if (!change) return null;
    return lookups.changeAssignment ? lookups.changeAssignment(change) : changeAssignment(change);
  }

  // Who serves by a timetable change: its rules' workers (a rule without one is the change's).
  function changeAssignment(change) {
    const providers = list(change.rules).map((rule) => providerOf(text(rule.worker) ? rule : change));
    return { effectiveFrom: change.effectiveFrom, providers: distinctProviders(providers) };
  }

  const joinNames = (providers) => [...new Set(providers.map((provider) => text(provider.worker).trim()).filter(Boolean))].join(', ');

  /** The names of the workers assigned on `date`, without one-time and monthly plan effects. */
  function assignedWorkerAt(member, date) {
    const monthly = monthlyPlans();
    const planned = monthly && monthly.planAt(member, date);
    const subject = planned ? { ...member, monthlySchedules: {}, longtermSchedules: {} } : member;
    const assignment = workerAssignmentAt(subject, date, false);
    const names = assignment ? joinNames(assignment.providers) : '';
    return names || text(member.assignedWorkerBaseline) || text(member.assignedWorker);
  }

  /** The member with `assignedWorker` brought up to date for `date`. */
  function refreshAssignedWorker(member, date) {
    const weekly = weeklyContracts();
    // Before the weekly contract core is loaded (the storage migration runs that early) a
    // refresh would be a guess that gets stored; the boot's own sync refreshes afterwards.
    if (!weekly) return member;
    const contract = weekly.contract(member);
    if (contract) {
      const names = koreanSort(new Set(list(contract.rules).map((rule) => text(rule.worker).trim()).filter(Boolean)));
      return names.length ? { ...member, assignedWorker: names.join(', ') } : member;
    }
    if (member.independentSchedules && member.contractAssignment && text(member.contractAssignment.worker)) {
      return { ...member, assignedWorker: text(member.contractAssignment.worker) };
    }
    let next = member;
    if (member.assignedWorkerBaseline === undefined || member.assignedWorkerBaseline === null) {
      const first = sortedChanges(member).find((change) => list(change.rules).length);
      if (first) {
        const other = list(first.rules).some((rule) => text(rule.worker) && text(rule.worker) !== text(first.worker));
        const baseline = other ? text(first.worker) : text(member.assignedWorker) || text(first.worker);
        next = { ...member, assignedWorkerBaseline: baseline };
      }
    }
    if (!dateValid(date)) return next;
    return { ...next, assignedWorker: assignedWorkerAt(next, date) };
  }

  /** Date → names of the non-archived recipients whose schedule changes on that date. */
  function changeMarkers(members) {
    const weekly = weeklyContracts();
    const monthly = monthlyPlans();
    const markers = {};
    const mark = (date, name) => {
      if (!dateValid(date)) return;
      if (!markers[date]) markers[date] = [];
      if (!markers[date].includes(name)) markers[date].push(name);
    };
    for (const member of list(members)) {
      if (member.status === 'archived') continue;
      const name = text(member.name);
      const context = scheduleContext(member);
      for (const { change } of context.changes) {
        const date = change.effectiveFrom;
        if (weekly && weekly.ignores(member, change.id, 'ignoredChangeIds', date)) continue;
        if (monthly && monthly.planAt(member, date)) continue;
        if (restorationIn(context, date)) continue;
        mark(date, name);
      }
      const plans = { ...object(member.longtermSchedules), ...object(member.monthlySchedules) };
      for (const plan of Object.values(plans)) {
        for (const edit of list(plan && plan.edits)) {
          const restored = new Set(list(edit.restoredDates));
          const days = edit.mode === 'timetable' ? [edit.effectiveFrom] : list(edit.dates);
          days.filter((date) => !restored.has(date)).forEach((date) => mark(date, name));
        }
      }
      list(member.permanentScheduleChanges).forEach((change) => mark(change.effectiveFrom, name));
    }
    return markers;
  }

  /**
   * A member for every recipient of the rows who has none; existing members get their
   * schedule baselines protected and their assigned worker refreshed for `date`.
   */
  function syncMembers(members, rows, date) {
    const refreshed = list(members).map((member) => refreshAssignedWorker(protectScheduleBaselines({ ...member }), date));
    return memberRecords().addRowMembers(refreshed, rows, date);
  }

  return {
    baseSchedules, protectScheduleBaselines, resolvedScopes, monthScopes, touchedMonths, resolveMonths, scheduleContext,
    restorationIn, scheduleSourceKey, scheduleRestorationAt, workerAssignmentAt, changeAssignment, assignedWorkerAt,
    refreshAssignedWorker, changeMarkers, syncMembers, distinctProviders, providerOf, visitsOn, sortedChanges,
  };
})();
careDefine('CareSchedules', CareSchedules);
