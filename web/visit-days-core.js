'use strict';
// What the visit view knows of one member's days: for each date its monthly plan, whether
// a weekly contract applies, the resolved visits, the worker assignment, the schedule marks
// and the workers a tag is compared with, each found once per view and shared by the
// member's rows of that date. Also the two filters of the view (the worker assignment and
// the visits a later change handed to another worker) and the schedule marks of one row.
// Pure: no DOM, no storage, no clock. A view is rebuilt from scratch on every render of
// the calendar, so a member's facts are computed once per view (`MemberDays`), never once
// per row, and the few dozen dates, times and workers that a month's rows repeat are read
// once per view (`rowTexts`).

// Uses: CareDates, CareMemberRecords (keys, workers, contract periods), CareWeeklyContract,
// CareMonthly, CareSchedules (resolution and assignment), CareVisitRows (tags).
const CareVisitDays = (() => {
  const { text, list, object, append } = CareValues;
  const dates = careUses('CareDates');
  const memberRecords = careUses('CareMemberRecords');
  const weeklyContracts = careUses('CareWeeklyContract');
  const monthlyPlans = careUses('CareMonthly');
  const schedules = careUses('CareSchedules');
  const visitRows = careUses('CareVisitRows');
  const sameProvider = (a, b) => memberRecords().sameProvider(a, b);
  const workerKey = (row) => memberRecords().workerKey(row);

  const NONE = [];
  const NEVER = () => false;
  // The visits of a day without any (shared by all members: nothing is ever kept on it).
  const NO_DAY = { scopes: [], workers: [], sources: [], key: '', assignment: undefined };

  // `answer` with its answers kept for as long as the function lives (one view); an answer
  // is never undefined.
  function memoised(answer) {
    const answers = new Map();
    return (key) => {
      let value = answers.get(key);
      if (value === undefined) {
        value = answer(key);
        answers.set(key, value);
      }
      return value;
    };
  }

  // Readings of the texts of rows, each text read once per view: the rows of a month repeat
  // a few dozen dates and times and a handful of workers thousands of times.
  function rowTexts() {
    const { seconds, dateValid } = dates();
    const phoneKeys = memoised((phone) => `phone:${phone}`);
    const nameKeys = memoised((name) => `name:${name}`);
    let serial = 0;
    return {
      seconds: memoised(seconds),
      // One record of each date text the view meets, shared by all members; `serial`
      // numbers them in order of appearance and indexes each member's records of a day.
      date: memoised((date) => ({ date, valid: dateValid(date), month: date.slice(0, 7), serial: serial++ })),
      // `workerKey`, the same text object for the same worker (its hash computed once).
      workerKey: (row) => {
        const phone = text(row && row.workerPhone).trim();
        return phone ? phoneKeys(phone) : nameKeys(text(row && row.worker));
      },
    };
  }

  const changeSource = (change) => text(change.workerKey) || workerKey(change);

  /**
   * One member's facts for one view, each built on first use. Also the lookups through
   * which `CareSchedules.workerAssignmentAt` and `scheduleSourceKey` read the member, so
   * that they too compute each fact once per view.
   */
  class MemberDays {
    constructor(member, texts = rowTexts()) {
      const weekly = weeklyContracts();
      this.member = member;
      this.texts = texts;
      /** The contract periods' test of a date, each date once. */
      this.allows = memoised(memberRecords().contractTest(member));
      this.appliesOn = weekly ? weekly.appliesFinder(member) : NEVER;
      this.plans = monthlyPlans();
      this.isConfigured = undefined;
      this.schedule = null;
      this.permanentList = null;
      this.bySource = null;
      this.unignored = new Map();
      this.singles = null;
      this.scopes = new Map();
      this.dayIndexes = new Map();
      this.assigned = null;
      this.providersOfMonth = new Map();
      this.days = [];
      this.baseKeys = null;
      this.base = null;
      this.sorted = null;
      /** A change's assignment, the same (read-only) for every day it decides. */
      this.changeAssignment = memoised((change) => schedules().changeAssignment(change));
    }

    /** Whether the recipient has a schedule of its own that visits are compared with. */
    configured() {
      if (this.isConfigured === undefined) this.isConfigured = configured(this.member);
      return this.isConfigured;
    }

    /** The resolution's index of the member's layers. */
    context() {
      return this.schedule || (this.schedule = schedules().scheduleContext(this.member));
    }

    permanents() {
      return this.permanentList || (this.permanentList = dates().byEffectiveFrom(this.member.permanentScheduleChanges));
    }

    /** The timetable changes by their source worker, each list sorted by effective date. */
    changesBySource() {
      if (!this.bySource) {
        const bySource = new Map();
        this.sortedChanges().forEach((change) => append(bySource, changeSource(change), change));
        this.bySource = bySource;
      }
      return this.bySource;
    }

    /** A source's changes that a contract (or none) does not ignore, once per contract. */
    sourceChanges(contract, source) {
      let bySource = this.unignored.get(contract);
      if (!bySource) this.unignored.set(contract, (bySource = new Map()));
      let changes = bySource.get(source);
      if (!changes) {
        const context = this.context();
        changes = (this.changesBySource().get(source) || NONE).filter((change) => !context.ignored(contract, 'ignoredChangeIds', change.id));
        bySource.set(source, changes);
      }
      return changes;
    }

    /** One-time changes by their date as stored (valid or not: a row of the same text meets them). */
    singlesOn(date) {
      if (!this.singles) {
        this.singles = new Map();
        list(this.member.singleScheduleChanges).forEach((change) => { if (change) append(this.singles, change.date, change); });
      }
      return this.singles.get(date) || NONE;
    }

    /** Resolved scopes of the months; months not asked for before are resolved together. */
    resolved(months) {
      const { scopes } = this;
      const missing = months.filter((month) => !scopes.has(month));
      missing.forEach((month) => scopes.set(month, []));
      if (missing.length) {
        schedules().resolveMonths(this.member, missing, this.context()).forEach((scope) => { if (scopes.has(scope.month)) scopes.get(scope.month).push(scope); });
      }
      const result = [];
      months.forEach((month) => result.push(...scopes.get(month)));
      return result;
    }

    monthScopes(month) {
      if (!dates().monthValid(month)) return [];
      if (!this.scopes.has(month)) this.resolved([month]);
      return this.scopes.get(month);
    }

    // The month's resolved scopes by date, built once per month for all rows and days: the
    // scopes that visit the date, in order, and the source of the first scope of each worker.
    monthIndex(month) {
      let index = this.dayIndexes.get(month);
      if (index) return index;
      index = new Map();
      this.monthScopes(month).forEach((scope, position) => {
        for (const entry of list(scope.entries)) {
          for (const day of list(entry.dates)) {
            let found = index.get(day);
            if (!found) index.set(day, (found = { scopes: [], workers: [], sources: [], key: '', assignment: undefined }));
            if (found.scopes[found.scopes.length - 1] === scope) continue;
            found.scopes.push(scope);
            found.key += `${position},`;
            // A day has a few workers: two short lists, not a map per day.
            const key = String(scope.workerKey);
            if (!found.workers.includes(key)) {
              found.workers.push(key);
              found.sources.push(text(scope.sourceWorkerKey));
            }
          }
        }
      });
      // Days of the same visits share one record, and what is derived from them.
      const shared = new Map();
      for (const [day, found] of index) {
        const known = shared.get(found.key);
        if (known) index.set(day, known);
        else shared.set(found.key, found);
      }
      this.dayIndexes.set(month, index);
      return index;
    }

    /** The member's assigned workers as providers. */
    assignedProviders() {
      return this.assigned || (this.assigned = memberRecords().workerNames(this.member.assignedWorker).map((worker) => ({ worker })));
    }

    /** The workers of a month's visits. */
    monthProviders(month) {
      let providers = this.providersOfMonth.get(month);
      if (!providers) {
        const { distinctProviders, providerOf } = schedules();
        providers = distinctProviders(this.monthScopes(month).filter((scope) => list(scope.entries).length).map(providerOf));
        this.providersOfMonth.set(month, providers);
      }
      return providers;
    }

    /**
     * The member's record of a date (`info`, the view's record of the date text): the day's
     * monthly plan, whether a weekly contract applies, whether either keeps every row of
     * the day, and, found on first use, its visits, worker assignment, marks (by source
     * worker where they depend on it) and expected workers. Kept by the serial number of
     * the date's record: an index instead of a text lookup for every question of a row.
     */
    dayOf(info) {
      let day = this.days[info.serial];
      if (day === undefined) {
        const plan = (this.plans && this.plans.planAt(this.member, info.date)) || null;
        const applies = Boolean(this.appliesOn(info.date));
        day = {
          info, plan, applies, keepsAll: applies || Boolean(plan),
          visits: null, assignment: undefined, marks: undefined, sourceMarks: null, expected: undefined,
        };
        this.days[info.serial] = day;
      }
      return day;
    }

    day(date) {
      return this.dayOf(this.texts.date(text(date)));
    }

    /** The day's visits: its scopes, their workers and each worker's source. */
    onDay(day) {
      if (day.visits === null) day.visits = (day.info.valid && this.monthIndex(day.info.month).get(day.info.date)) || NO_DAY;
      return day.visits;
    }

    /**
     * `scheduleSourceKey` of a row without plan: the base schedule's worker keys stay, else
     * the source of the first scope of the row's worker on its date.
     */
    sourceKey(row, day, key = this.texts.workerKey(row)) {
      if (!this.baseKeys) this.baseKeys = new Set(this.baseSchedules().map((scope) => scope.workerKey));
      if (this.baseKeys.has(key) || !day.info.valid) return key;
      const visits = this.onDay(day);
      const at = visits.workers.indexOf(key);
      return (at >= 0 && visits.sources[at]) || key;
    }

    /** Who serves on the day (null for no assignment). */
    assignmentOf(day) {
      // Where a weekly contract applies, the assignment is the workers of the day's visits:
      // the days of the same visits share it (read-only).
      if (day.assignment === undefined) {
        const visits = day.applies ? this.onDay(day) : NO_DAY;
        const { workerAssignmentAt } = schedules();
        if (visits === NO_DAY) day.assignment = workerAssignmentAt(this.member, day.info.date, true, this);
        else {
          if (visits.assignment === undefined) visits.assignment = workerAssignmentAt(this.member, day.info.date, true, this);
          day.assignment = visits.assignment;
        }
      }
      return day.assignment;
    }

    // ---- the lookups of `workerAssignmentAt` and `scheduleSourceKey` ----
    applies(date) { return this.day(date).applies; }
    planAt(date) { return this.day(date).plan; }
    visitsOn(date) { return this.onDay(this.day(date)).scopes; }
    restorationAt(date) { return schedules().restorationIn(this.context(), date); }
    baseSchedules() { return this.base || (this.base = schedules().baseSchedules(this.member)); }
    sortedChanges() { return this.sorted || (this.sorted = schedules().sortedChanges(this.member)); }
  }


  /**
   * A row stays in view when the day has no worker assignment or the row's worker is one
   * of its providers; a weekly contract or a monthly plan of the day keeps every row.
   */
  function assignmentAllows(member, row, state = null) {
    if (!member) return true;
    const own = state || new MemberDays(member);
    return dayAllows(own.day(row && row.date), row, own);
  }

  function dayAllows(day, row, own) {
    if (day.keepsAll) return true;
    const assignment = own.assignmentOf(day);
    if (!assignment) return true;
    for (const provider of list(assignment.providers)) if (sameProvider(provider, row)) return true;
    return false;
  }

  // Every item names a worker other than the row's (an item without a worker is its owner's).
  function allOthers(items, owner, row) {
    for (const item of items) if (sameProvider(text(item.worker) ? item : owner, row)) return false;
    return items.length > 0;
  }

  // The change or one of its rules names the row's worker.
  function namesWorker(change, row) {
    if (sameProvider(change, row)) return true;
    for (const rule of list(change.rules)) if (text(rule.worker) && sameProvider(rule, row)) return true;
    return false;
  }

  /**
   * True for an untagged contracted visit that a later change handed to another worker:
   * such a visit disappears from the view.
   */
  function retiredEmptyContract(row, member, state = null) {
    if (!member || !row || visitRows().hasTag(row)) return false;
    const date = text(row.date);
    const own = state || new MemberDays(member);
    const singles = own.singlesOn(date);
    for (const change of singles) if (sameProvider(change, row) && allOthers(list(change.entries), change, row)) return true;
    for (const [source, changes] of own.changesBySource()) {
      // The changes in force by the date (sorted by it), and whether any names the row's worker.
      let latest = null;
      let named = false;
      for (const change of changes) {
        if (change.effectiveFrom > date) break;
        latest = change;
        if (!named) named = namesWorker(change, row);
      }
      if (!named) continue;
      let single = null;
      for (const change of singles) if (changeSource(change) === source) single = change;
      if (single ? allOthers(list(single.entries), single, row) : allOthers(list(latest.rules), latest, row)) return true;
    }
    return false;
  }

  /**
   * The row with the marks of the schedule layer that decides its day: a permanent change,
   * a monthly plan, a restoration, or the timetable and one-time changes of its source.
   */
  function annotateChanges(row, member, state = null) {
    if (!row || !member) return row;
    const own = state || new MemberDays(member);
    const marks = scheduleMarks(row, own, own.day(row.date), row.personalPlan);
    return marks ? { ...row, ...marks } : row;
  }

  // The schedule marks of a row on its `day` (with `plan` its planned visit, `key` its
  // worker key where known), or null when the day carries none. They depend on the date
  // and the row's source worker only, so a member's rows share them (read-only), kept on
  // the day's record.
  function scheduleMarks(row, own, day, plan, key) {
    if (day.marks === undefined) day.marks = day.info.valid ? dayMarks(day, own) : null;
    if (day.marks !== SOURCE_MARKS) return day.marks;
    const source = (plan && text(plan.sourceWorkerKey)) || own.sourceKey(row, day, key);
    if (!day.sourceMarks) day.sourceMarks = new Map();
    let marks = day.sourceMarks.get(source);
    if (marks === undefined) {
      marks = sourceMarks(day, source, own);
      day.sourceMarks.set(source, marks);
    }
    return marks;
  }

  // Marks given by the layer that decides the whole day, null for none, or SOURCE_MARKS
  // when they depend on the row's source worker.
  const SOURCE_MARKS = {};
  function dayMarks(day, own) {
    const { date } = day.info;
    const permanents = own.permanents();
    for (let i = permanents.length - 1; i >= 0; i -= 1) {
      const permanent = permanents[i];
      if (permanent.effectiveFrom > date) continue;
      return {
        singleScheduleAccepted: false, historicalScheduleAccepted: false, historicalScheduleRecord: false,
        scheduleChangeMarker: permanent.effectiveFrom === date, scheduleLatestChange: permanent.effectiveFrom,
        permanentScheduleChangeId: text(permanent.id),
      };
    }
    // The plan's marks depend on the date alone.
    if (day.plan) return monthlyPlans().planMarks(date, day.plan);
    const context = own.context();
    if (context.restorations.length && schedules().restorationIn(context, date)) {
      return { singleScheduleAccepted: false, historicalScheduleAccepted: false, historicalScheduleRecord: false, scheduleChangeMarker: false, scheduleRestored: true };
    }
    const singlesToday = context.singlesByDate.get(date) || NONE;
    return !list(own.member.scheduleChanges).length && !singlesToday.length ? null : SOURCE_MARKS;
  }

  // Marks of the timetable and one-time changes of one source worker on a day.
  function sourceMarks(day, source, own) {
    const { date } = day.info;
    const context = own.context();
    // As the weekly contract's own test: its ignore lists count only where it applies.
    const contract = day.applies ? context.contractAt(date) : null;
    const changes = own.sourceChanges(contract, source);
    let single = false;
    for (const { change, key } of context.singlesByDate.get(date) || NONE) {
      if (key === source && !context.ignored(contract, 'ignoredSingleIds', change.id)) single = true;
    }
    if (!changes.length && !single) return null;
    const latest = changes.length ? changes[changes.length - 1].effectiveFrom : '';
    let marker = false;
    for (const change of changes) if (change.effectiveFrom === date) marker = true;
    return {
      singleScheduleAccepted: single, historicalScheduleAccepted: false,
      historicalScheduleRecord: Boolean(latest) && date < latest,
      scheduleChangeMarker: marker,
      scheduleLatestChange: latest,
    };
  }

  /**
   * The workers that a tag of an unplanned worker is compared with: the day's assignment,
   * else the workers of the month's visits, else the assigned worker (not in a month that a
   * monthly plan decides).
   */
  function expectedProviders(member, date, state = null) {
    const own = state || new MemberDays(member);
    return expectedOf(own.day(date), own).map((provider) => ({ ...provider }));
  }

  // The expected workers of a day, shared (read-only) by its rows.
  function expectedOf(day, own) {
    if (day.expected !== undefined) return day.expected;
    let providers = [];
    if (day.info.valid) {
      const assignment = own.assignmentOf(day);
      providers = assignment ? list(assignment.providers) : own.monthProviders(day.info.month);
    }
    if (!providers.length && !day.plan) providers = own.assignedProviders();
    day.expected = providers;
    return providers;
  }

  // Configured: the recipient has a schedule of its own that visits are compared with.
  function configured(member) {
    const weekly = weeklyContracts();
    return list(member.personalSchedules).length > 0 || list(member.scheduleChanges).length > 0
      || Object.keys(object(member.monthlySchedules)).length > 0 || Object.keys(object(member.longtermSchedules)).length > 0
      || Boolean(weekly ? weekly.contract(member) : member.weeklyContract);
  }

  return {
    MemberDays, rowTexts, memoised, assignmentAllows, dayAllows, retiredEmptyContract, annotateChanges, scheduleMarks,
    expectedProviders, expectedOf,
  };
})();
careDefine('CareVisitDays', CareVisitDays);
