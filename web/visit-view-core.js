'use strict';
// The visit view: the stored attendance rows that count, each joined with the planned
// visit of its recipient's resolved schedule, plus a row for every planned visit without a
// stored row, all with their schedule marks; with `pair`, a stand-in worker's tag takes the
// planned visit it replaced. The rules (`CareRfid`) judge the rows of this view.
// Pure: no DOM, no storage, no clock; stored rows are never changed.

// Uses: CareDates, CareMemberRecords (keys, members of rows), CareVisitDays (a member's
// facts per date), CareVisitRows (tags and reference times).
const CareVisitView = (() => {
  const { text, list, object, append } = CareValues;
  const dates = careUses('CareDates');
  const memberRecords = careUses('CareMemberRecords');
  const visitDays = careUses('CareVisitDays');
  const visitRows = careUses('CareVisitRows');
  const sameProvider = (a, b) => memberRecords().sameProvider(a, b);
  const hasTag = (row) => visitRows().hasTag(row);
  const monthValid = (value) => dates().monthValid(value);

  const WITHDRAWN = '미사용';
  const NONE = [];
  const NO_MARKS = {};

  // A copy of a row with every field that the view may give it, each first with the stored
  // row's value (mostly none, so it reads undefined); the view then sets those that apply in
  // place. Every row of one stored layout thus has one shape, which keeps the engine's
  // property access fast all through the view and the rules. The prototype is Object's own,
  // so the copies are plain records like any other.
  function ViewRow(row) {
    Object.assign(this, row);
    this.uncontractedProviderTag = row.uncontractedProviderTag;
    this.rfidProviderMismatch = row.rfidProviderMismatch;
    this.rfidExpectedWorker = row.rfidExpectedWorker;
    this.personalPlan = row.personalPlan;
    this.review = row.review;
    this.personalUnexpected = row.personalUnexpected;
    this.singleScheduleAccepted = row.singleScheduleAccepted;
    this.historicalScheduleAccepted = row.historicalScheduleAccepted;
    this.historicalScheduleRecord = row.historicalScheduleRecord;
    this.scheduleChangeMarker = row.scheduleChangeMarker;
    this.scheduleLatestChange = row.scheduleLatestChange;
    this.scheduleRestored = row.scheduleRestored;
    this.permanentScheduleChangeId = row.permanentScheduleChangeId;
    this.monthlyPlanMonth = row.monthlyPlanMonth;
    this.monthlyPlanFile = row.monthlyPlanFile;
    this.registeredCareGrade = row.registeredCareGrade;
    this.expectedProviders = row.expectedProviders;
    this.currentContract = row.currentContract;
    this.expectedProvider = row.expectedProvider;
  }
  ViewRow.prototype = Object.prototype;

  // Adds a planned visit to its group. Of two visits of one slot from different sources,
  // the one handed over by another source wins over the group's own. The visits' times
  // in seconds (`times`) are kept beside them: rows are compared with them many times.
  function addPlanned(group, visit, times) {
    // The slot's other visits are among the day's few, found without a key per visit.
    const rival = (group.byDate.get(visit.date) || NONE).find((index) => group.times[index].start === times.start
      && group.times[index].end === times.end && group.visits[index].sourceWorkerKey !== visit.sourceWorkerKey);
    if (rival !== undefined) {
      if (visit.sourceWorkerKey !== group.workerKey) group.visits[rival] = visit;
      return;
    }
    append(group.byDate, visit.date, group.visits.length);
    group.visits.push(visit);
    group.times.push(times);
  }

  // The planned visit `at` of a group has the contracted times of the row `item`.
  const timesMatch = (group, at, item) => item.start !== null && item.end !== null
    && group.times[at].start === item.start && group.times[at].end === item.end;

  // The fields that the join gives a row (see ViewRow): `plan` its planned visit or null,
  // `moved` the worker whose visit a tag took or null, `review` the review of a planned
  // visit, `unexpected` a tag or contract that no planned visit of a configured schedule took.
  function setMatch(view, plan, moved, review, unexpected) {
    if (moved !== null) {
      view.uncontractedProviderTag = true;
      view.rfidProviderMismatch = true;
      view.rfidExpectedWorker = moved;
    }
    if (plan) view.personalPlan = plan;
    if (review) view.review = review;
    if (unexpected) view.personalUnexpected = true;
  }

  // The schedule marks of the layer that decides the row's day, where they apply.
  function setMarks(view, marks) {
    if (marks.singleScheduleAccepted !== undefined) view.singleScheduleAccepted = marks.singleScheduleAccepted;
    if (marks.historicalScheduleAccepted !== undefined) view.historicalScheduleAccepted = marks.historicalScheduleAccepted;
    if (marks.historicalScheduleRecord !== undefined) view.historicalScheduleRecord = marks.historicalScheduleRecord;
    if (marks.scheduleChangeMarker !== undefined) view.scheduleChangeMarker = marks.scheduleChangeMarker;
    if (marks.scheduleLatestChange !== undefined) view.scheduleLatestChange = marks.scheduleLatestChange;
    if (marks.scheduleRestored !== undefined) view.scheduleRestored = marks.scheduleRestored;
    if (marks.permanentScheduleChangeId !== undefined) view.permanentScheduleChangeId = marks.permanentScheduleChangeId;
    if (marks.monthlyPlanMonth !== undefined) view.monthlyPlanMonth = marks.monthlyPlanMonth;
    if (marks.monthlyPlanFile !== undefined) view.monthlyPlanFile = marks.monthlyPlanFile;
  }

  // The enriched view: the member's name and grade, the latest contract (with `snapshots`),
  // the workers a tag of an unplanned worker is compared with, or the assigned worker.
  function setEnriched(view, row, own, day, snapshots) {
    const { member } = own;
    view.person = text(member.name);
    view.registeredCareGrade = text(member.careGrade);
    const unplanned = Boolean(view.personalUnexpected);
    view.expectedProviders = unplanned ? visitDays().expectedOf(day, own).map((provider) => ({ ...provider })) : [];
    const stored = snapshots && member.latestContracts && typeof member.latestContracts === 'object' ? member.latestContracts[row.id] : null;
    view.currentContract = stored ? { ...stored } : null;
    if (!view.personalPlan && !unplanned && text(member.assignedWorker)) view.expectedProvider = { worker: text(member.assignedWorker) };
  }

  // The first planned visit of a group on `date` with the contracted times of the row
  // `item`, or -1.
  function exactVisit(group, date, item) {
    for (const at of group.byDate.get(date) || NONE) if (timesMatch(group, at, item)) return at;
    return -1;
  }

  // Seconds of the day that a row without contract is matched by: its tagged start.
  function rowStart(row, texts) {
    const tag = texts.seconds(row.actualStart);
    return tag !== null ? tag : texts.seconds(text(row.actualStartAt).slice(11));
  }

  const syntheticId = (member, group, visit) => ['personal', text(member.id), group.workerKey, visit.date, visit.id].join('|');

  // One stored row of a member on its way through the view.
  function Kept(row, state, day, tagged, texts) {
    this.row = row;
    this.state = state;
    this.day = day;
    this.tagged = tagged;
    this.group = null;
    this.plan = null;
    this.moved = null;
    this.start = texts.seconds(row.start);
    this.end = texts.seconds(row.end);
    this.workerKey = texts.workerKey(row);
  }

  // A planned visit of a group's worker on one date.
  function PlannedVisit(id, date, entry, who, scope) {
    this.id = id;
    this.date = date;
    this.start = text(entry.start);
    this.end = text(entry.end);
    this.worker = text(who.worker);
    this.workerPhone = text(who.workerPhone);
    this.benefit = text(scope.benefit);
    this.feeName = text(entry.feeName) || text(scope.feeName);
    this.sourceWorkerKey = text(scope.sourceWorkerKey) || text(scope.workerKey);
  }
  PlannedVisit.prototype = Object.prototype;

  /**
   * The visit view: the stored rows that count, each with its planned visit, plus one row
   * for every planned visit without a stored row, all with their schedule marks.
   * @param {object[]} rawRows attendance rows as stored
   * @param {Member[]} members
   * @param {{months?: string[], view?: boolean, useSnapshots?: boolean, pair?: boolean}} [options]
   *   `months` whose planned visits must appear; `view` adds the fields of the enriched view
   *   (member name, grade, latest contract unless `useSnapshots` is false, expected
   *   workers); `pair` pairs stand-ins' tags with the visits they replaced (see `enrich`),
   *   within each member's rows while they are at hand
   * @returns {object[]} new rows; stored rows are never changed
   */
  function viewRows(rawRows, members, options = {}) {
    const settings = {
      enriched: Boolean(options && options.view),
      snapshots: !(options && options.useSnapshots === false),
      wanted: list(options && options.months).filter(monthValid),
      texts: visitDays().rowTexts(),
      pair: Boolean(options && options.pair),
    };
    const memberList = list(members);
    const find = memberRecords().memberFinder(memberList);
    const { memoised } = visitDays();
    // A row names its member by number, else by name: each looked up once per view.
    const byNumber = memoised((personId) => find({ personId }));
    const byName = memoised((person) => find({ person }));
    const memberOf = (row) => {
      const number = text(row.personId).trim();
      return number ? byNumber(number) : byName(text(row.person));
    };
    // The rows that may count, in stored order, and each member's share of them. Each member
    // is then worked through on its own, from its schedule to its view rows, so that what one
    // member needs is freed before the next begins.
    const candidates = [];
    const views = [];
    const rowsOf = new Map();
    for (const row of list(rawRows)) {
      if (!row || row.usage === WITHDRAWN) continue;
      const member = memberOf(row);
      if (member && member.status === 'archived') continue;
      // A row without its member is kept as it is.
      views.push(member ? null : new ViewRow(row));
      if (member) append(rowsOf, member, candidates.length);
      candidates.push(row);
    }
    // Members by id (a repeated id shares its planned visits, as one recipient).
    const byId = new Map();
    for (const member of memberList) {
      if (member && member.status !== 'archived') append(byId, text(member.id), member);
    }
    const planned = [];
    for (const bucket of byId.values()) viewMember(bucket, candidates, views, rowsOf, planned, settings);
    const result = [];
    for (const view of views) if (view) result.push(view);
    for (const view of planned) result.push(view);
    return result;
  }

  // The view rows of the members of one id: its stored rows that count go to their places in
  // `views`, its planned visits without a stored row to the end of `planned`.
  function viewMember(bucket, candidates, views, rowsOf, planned, settings) {
    const { texts, wanted } = settings;
    const { MemberDays, dayAllows, retiredEmptyContract, scheduleMarks } = visitDays();
    const { stampAt, endStampAt } = visitRows();
    const states = new Map();
    const stateOf = (member) => {
      let state = states.get(member);
      if (!state) states.set(member, (state = new MemberDays(member, texts)));
      return state;
    };
    // 1. the stored rows that count
    const kept = [];
    const places = [];
    const rowMonths = new Map();
    for (const member of bucket) {
      for (const index of rowsOf.get(member) || NONE) {
        const row = candidates[index];
        const state = stateOf(member);
        const day = state.dayOf(texts.date(text(row.date)));
        const tagged = hasTag(row);
        if (!tagged && day.plan) continue;
        // A contracted visit of a worker the day is not assigned to was handed over and
        // leaves; a tag is evidence of a visit and stays, to be judged like any other.
        if (!tagged && (!dayAllows(day, row, state) || retiredEmptyContract(row, member, state))) continue;
        let months = rowMonths.get(member);
        if (!months) rowMonths.set(member, (months = new Set()));
        months.add(day.info.month);
        kept.push(new Kept(row, state, day, tagged, texts));
        places.push(index);
      }
    }
    // 2-3. planned visits by worker and month: groups in order of creation, and by month,
    // all of the month's and by worker key
    const groups = [];
    const byMonth = new Map();
    for (const member of bucket) {
      const months = [...new Set([...wanted, ...(rowMonths.get(member) || NONE)])].filter(monthValid).sort();
      if (!months.length) continue;
      const state = stateOf(member);
      for (const scope of state.resolved(months)) {
        const month = String(scope.month);
        let inMonth = byMonth.get(month);
        if (!inMonth) byMonth.set(month, (inMonth = { all: [], byWorker: new Map() }));
        let group = inMonth.byWorker.get(text(scope.workerKey));
        if (!group) {
          group = { member, workerKey: text(scope.workerKey), worker: text(scope.worker), workerPhone: text(scope.workerPhone), visits: [], times: [], byDate: new Map(), rows: [] };
          inMonth.byWorker.set(group.workerKey, group);
          inMonth.all.push(group);
          groups.push(group);
        }
        const entries = list(scope.entries);
        for (let position = 0; position < entries.length; position += 1) {
          const entry = entries[position];
          const who = text(entry.worker) ? entry : scope;
          const id = entry.id !== undefined && entry.id !== null && entry.id !== '' ? text(entry.id) : String(position);
          // One entry's times for all its dates (read-only beside the visits).
          const times = { start: texts.seconds(text(entry.start)), end: texts.seconds(text(entry.end)) };
          for (const date of list(entry.dates)) {
            if (state.allows(date)) addPlanned(group, new PlannedVisit(id, date, entry, who, scope), times);
          }
        }
      }
    }
    // 5. each row finds its group
    for (const item of kept) findGroup(item, byMonth.get(item.day.info.month) || null);
    // 6. within a group: equal times first, then the closest start of the same day
    const free = groups.map((group) => pairVisits(group, texts));
    // Each row is copied once and gains its fields in place (see ViewRow). A planned visit
    // is made for this view and ends on one row only, so the row takes it as it is.
    const own = [];
    kept.forEach((item) => {
      const { state, day, group, plan, row } = item;
      const { member } = state;
      const view = new ViewRow(row);
      const reviews = plan && !row.review ? member.personalReviews : null;
      const review = reviews ? object(reviews)[syntheticId(member, group, plan)] : null;
      const unexpected = !plan && Boolean(group || state.configured() || member.independentSchedules);
      setMatch(view, plan, item.moved, review, unexpected);
      setMarks(view, scheduleMarks(row, state, day, plan, item.workerKey) || NO_MARKS);
      if (settings.enriched) setEnriched(view, row, state, day, settings.snapshots);
      own.push(view);
    });
    // 7. planned visits that no stored row took
    groups.forEach((group, at) => {
      const { member } = group;
      const state = stateOf(member);
      const reviews = object(member.personalReviews);
      group.visits.forEach((visit, index) => {
        if (!free[at][index]) return;
        // The visit's times as its group read them for matching.
        const times = group.times[index];
        const id = syntheticId(member, group, visit);
        const row = {
          id, date: visit.date, person: text(member.name), personId: text(member.personId),
          worker: visit.worker, workerPhone: visit.workerPhone, benefit: visit.benefit,
          start: visit.start, end: visit.end, startAt: stampAt(visit.date, times.start), endAt: endStampAt(visit.date, times.start, times.end),
          actualStart: '', actualEnd: '', actualStartAt: '', actualEndAt: '',
          source: 'personal-plan', personalSynthetic: true, personalPlan: visit,
          review: reviews[id] || null,
        };
        if (visit.feeName) row.feeName = visit.feeName;
        const view = new ViewRow(row);
        const day = state.dayOf(texts.date(visit.date));
        setMatch(view, visit, null, null, false);
        setMarks(view, scheduleMarks(row, state, day, visit) || NO_MARKS);
        if (settings.enriched) setEnriched(view, row, state, day, settings.snapshots);
        own.push(view);
      });
    });
    // The member's stored rows go to their places, its planned visits to the end; with
    // `pair`, a planned row that a stand-in's tag took leaves, and the tag's row changes.
    const pairs = settings.pair ? pairMember(own) : null;
    own.forEach((view, at) => {
      if (pairs && pairs.consumed.has(at)) {
        if (at < kept.length) views[places[at]] = null;
        return;
      }
      const row = (pairs && pairs.replaced.get(at)) || view;
      if (at < kept.length) views[places[at]] = row;
      else planned.push(row);
    });
  }

  // The group of a kept row among the planned groups of its month (`inMonth`, or null): its
  // worker's, else the only one of the same provider; a tagged row with contracted times that
  // match no visit of that group takes another worker's visit of exactly its times, if only
  // one exists.
  function findGroup(item, inMonth) {
    const { row } = item;
    const candidates = inMonth ? inMonth.all : NONE;
    let group = (inMonth && inMonth.byWorker.get(item.workerKey)) || null;
    if (!group) {
      let same = null;
      let count = 0;
      for (const candidate of candidates) {
        if (!sameProvider(candidate, row)) continue;
        same = candidate;
        count += 1;
      }
      if (count === 1) group = same;
    }
    // Only a tagged row with contracted times can match another worker's visit exactly.
    if (item.start !== null && item.end !== null && item.tagged) {
      const { date } = item.day.info;
      if (!group || exactVisit(group, date, item) < 0) {
        let found = null;
        let visit = null;
        let count = 0;
        for (const candidate of candidates) {
          if (candidate === group) continue;
          for (const at of candidate.byDate.get(date) || NONE) {
            if (!timesMatch(candidate, at, item)) continue;
            count += 1;
            found = candidate;
            visit = candidate.visits[at];
          }
        }
        if (count === 1) {
          group = found;
          item.moved = visit.worker;
        }
      }
    }
    item.group = group;
    if (group) group.rows.push(item);
  }

  // Gives the rows of a group their planned visits: equal times first, then the closest
  // start of the same day. Answers which visits stay free.
  function pairVisits(group, texts) {
    const free = group.visits.map(() => true);
    const sameDay = (item) => group.byDate.get(item.day.info.date) || NONE;
    for (const item of group.rows) {
      for (const at of sameDay(item)) {
        if (!free[at] || !timesMatch(group, at, item)) continue;
        free[at] = false;
        item.plan = group.visits[at];
        break;
      }
    }
    for (const item of group.rows) {
      if (item.plan) continue;
      const start = item.start !== null ? item.start : rowStart(item.row, texts);
      let best = -1;
      let distance = Infinity;
      for (const at of sameDay(item)) {
        if (!free[at]) continue;
        const planned = group.times[at].start;
        const gap = start === null || planned === null ? Infinity : Math.abs(planned - start);
        if (best < 0 || gap < distance) {
          best = at;
          distance = gap;
        }
      }
      if (best >= 0) {
        free[best] = false;
        item.plan = group.visits[best];
      }
    }
    return free;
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
    const { seconds } = dates();
    const { hasStart, hasEnd, referenceTimes, span } = visitRows();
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
      if (!row || !row.personalUnexpected || !hasTag(row)) continue;
      tags.push(index);
      const days = daysOf(row, true);
      if (!days.has(text(row.date))) days.set(text(row.date), []);
    }
    if (!tags.length) return null;
    let plans = 0;
    for (let index = 0; index < rows.length; index += 1) {
      const row = rows[index];
      if (!row || !(row.personalSynthetic || row.personalPlan) || hasTag(row)) continue;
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
      if (sameProvider(a, b)) return false;
      return !(text(a.benefit) && text(b.benefit) && text(a.benefit) !== text(b.benefit));
    };
    const plannedTimes = (row) => row.personalPlan || row;
    const plannedSpan = (row) => {
      const reference = referenceTimes(row);
      return span(text(row.date), reference.start, reference.end, reference.startAt, reference.endAt);
    };
    const passes = [
      (tag, plan) => {
        const row = rows[tag];
        const contract = row.currentContract && text(row.currentContract.start) && text(row.currentContract.end) ? row.currentContract : row;
        const planned = plannedTimes(rows[plan]);
        const from = seconds(contract.start);
        const to = seconds(contract.end);
        return from !== null && to !== null && from === seconds(planned.start) && to === seconds(planned.end);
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

  return { viewRows, enrich };
})();
careDefine('CareVisitView', CareVisitView);
