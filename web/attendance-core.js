'use strict';
// The attendance calendar's judgement of visits: the status of a visit, whether its review
// still counts, the recipient groups of a day, the month's open issues and hand-recorded
// visits, the review records a save writes, and a cache of the visit view that computes a
// recipient again only when that recipient's record or rows are other objects than last
// time (records and rows are never changed in place, so identity tells what changed).
// Pure: no DOM, no storage, no clock: `today` and the minute of the day are parameters.

// Uses: CareDates, CareMemberRecords (keys, finder, touch), CareVisitRows (tags, reference
// times, signature), CareRfid (the view and its rules).
const CareAttendance = (() => {
  const { text, list, object, squeeze } = CareValues;
  const dates = careUses('CareDates');
  const memberRecords = careUses('CareMemberRecords');
  const visitRows = careUses('CareVisitRows');
  const rfid = careUses('CareRfid');

  const UPCOMING = '근무 예정';
  const IN_PROGRESS = '근무 진행 중';
  const NORMAL = '정상';
  const REASON_UPCOMING = '근무예정·배정 확인';
  const REASON_MANUAL = '태그누락(수기)';
  const REASONS = Object.freeze([
    REASON_UPCOMING, '수급자 요청으로 일정변경', '요양요원 출퇴근 시간차이', REASON_MANUAL, '서비스x', '기타',
  ]);
  const OLD_MANUAL = '태그누락';
  const FREE_REASON = '직접 입력';
  const LEGACY_PREFIX = '이전 저장 항목: ';
  const COLOR_ORDER = ['red', 'orange', 'blue', 'yellow'];
  const EPSILON = 1e-9;
  const MSG_CLOCK = 'CareAttendance: the clock ({today, nowMinutes}) is missing';

  const collator = new Intl.Collator('ko');
  const byChoice = new Map(REASONS.map((reason) => [squeeze(reason), reason]));

  function checkClock(clock) {
    if (!clock || !text(clock.today)) throw new TypeError(MSG_CLOCK);
    return clock;
  }

  // ---- times ------------------------------------------------------------------------

  /** The hours and minutes of a time ("09:05:00" → "09:05"), else `fallback`. */
  function formatTime(value, fallback = '미확인') {
    const parts = text(value).trim().split(':');
    return parts[0] && parts.length >= 2 ? `${parts[0]}:${parts[1]}` : fallback;
  }

  /** Whole minutes with "분" ("미확인" without a number). */
  function formatMinutes(value) {
    if (typeof value !== 'number' || !Number.isFinite(value)) return '미확인';
    return `${Math.floor(value + EPSILON)}분`;
  }

  /**
   * A deviation of a tag from its reference, in signed minutes (tagged minus planned), as
   * the review dialog shows it; "기록 없음" without a value.
   */
  function deviationText(minutes) {
    if (typeof minutes !== 'number' || !Number.isFinite(minutes)) return '기록 없음';
    const seconds = Math.round(minutes * 60);
    const size = Math.abs(seconds);
    const amount = size > 0 && size < 60 ? '1분 미만' : `${Math.floor(size / 60)}분`;
    return `${amount} ${seconds < 0 ? '빠름' : seconds > 0 ? '늦음' : '차이'}`;
  }

  /** "오전" before noon by the reference start (the tagged start without one), else "오후". */
  function halfOfDay(row) {
    const reference = visitRows().referenceTimes(row);
    const { seconds } = dates();
    const start = seconds(reference.start) ?? seconds(reference.actualStart);
    return start !== null && start < 12 * 3600 ? '오전' : '오후';
  }

  // ---- reviews ----------------------------------------------------------------------

  /**
   * The choice of the review dialog for a stored review, and the line that names an older
   * reason that is none of the choices (else "").
   * @returns {{choice: string, legacy: string}}
   */
  function reviewReason(review) {
    const stored = object(review);
    const reason = text(stored.reason);
    const choice = byChoice.get(squeeze(reason)) || '';
    if (choice || !reason) return { choice, legacy: '' };
    const other = text(stored.otherReason);
    return { choice: '', legacy: `${LEGACY_PREFIX}${reason}${other ? ` · ${other}` : ''}` };
  }

  /** True when a review records a visit without tags done by hand (older name included). */
  function manualReview(review) {
    const reason = squeeze(object(review).reason);
    return reason === squeeze(REASON_MANUAL) || reason === OLD_MANUAL;
  }

  /** The reason as shown under a visit ("직접 입력" shows its free reason). */
  function reasonLabel(review) {
    const stored = object(review);
    return squeeze(stored.reason) === squeeze(FREE_REASON) && text(stored.otherReason) ? text(stored.otherReason) : text(stored.reason);
  }

  // ---- one visit ----------------------------------------------------------------------

  /**
   * The status of a visit: the first issue's label, else "근무 예정", "근무 진행 중" or "정상".
   * @param {object} row a view row
   * @param {object[]} issues its issues
   * @param {{today: string, nowMinutes: number}} clock
   */
  function status(row, issues, clock) {
    const { today, nowMinutes } = checkClock(clock);
    if (list(issues).length) return issues[0].label;
    if (visitRows().temporalAccepted(row)) return NORMAL;
    const { hasStart, hasEnd, dueAt } = visitRows();
    const reference = visitRows().referenceTimes(row);
    const date = text(row && row.date);
    const now = dates().midnight(today) + minutesOf(nowMinutes) * 60000;
    if (!hasStart(row)) {
      if (date > today) return UPCOMING;
      if (date === today) {
        const startAt = dueAt(date, reference.startAt, reference.start, null);
        if (startAt !== null && now < startAt) return UPCOMING;
      }
    }
    if (date === today && hasStart(row) && !hasEnd(row)) {
      const endAt = dueAt(date, reference.endAt, reference.end, reference.start);
      if (endAt !== null && now < endAt) return IN_PROGRESS;
    }
    return NORMAL;
  }

  const minutesOf = (value) => (typeof value === 'number' && Number.isFinite(value) ? value : 1440);

  /** True while the visit's review counts (see the calendar's rules). */
  function reviewComplete(row, currentStatus) {
    const review = row && row.review;
    if (!review || typeof review !== 'object') return false;
    if (visitRows().temporalAccepted(row) || review.invalidatedAt) return false;
    if (squeeze(review.reason) === squeeze(REASON_UPCOMING) && currentStatus !== UPCOMING) return false;
    if (!text(review.at) || !text(review.reason)) return false;
    if (text(review.comparisonSignature)) return review.comparisonSignature === visitRows().comparisonSignature(row);
    return !row.personalPlan && !row.personalUnexpected;
  }

  /**
   * Everything the calendar asks of one visit at one moment.
   * @returns {{issues: object[], status: string, complete: boolean, needs: boolean, normal: boolean}}
   */
  function judge(row, clock) {
    const { today, nowMinutes } = checkClock(clock);
    const issues = rfid().analyze(row, { today, nowMinutes: minutesOf(nowMinutes) });
    const state = status(row, issues, clock);
    const complete = reviewComplete(row, state);
    const needs = !complete && (issues.length > 0 || state === UPCOMING);
    return { issues, status: state, complete, needs, normal: complete || (!needs && state === NORMAL) };
  }

  /**
   * `judge` remembered per view row. A row's answer depends on the minute only near today
   * (a visit of yesterday may run past midnight), so older rows are judged once a day; a
   * changed recipient gets new view rows and so new answers.
   */
  function createJudge() {
    let answers = new WeakMap();
    let dayBefore = { today: '', date: '' };
    return function judged(row, clock) {
      const { today } = checkClock(clock);
      if (dayBefore.today !== today) dayBefore = { today, date: dates().addDays(today, -1) };
      const key = text(row.date) >= dayBefore.date ? `${today}|${minutesOf(clock.nowMinutes)}` : today;
      const known = answers.get(row);
      if (known && known.key === key) return known.answer;
      const answer = judge(row, clock);
      answers.set(row, { key, answer });
      return answer;
    };
  }

  // ---- the view, recipient by recipient ------------------------------------------------

  const sameItems = (a, b) => {
    if (a.length !== b.length) return false;
    for (let index = 0; index < a.length; index += 1) if (a[index] !== b[index]) return false;
    return true;
  };

  /**
   * A visit view that keeps each recipient's part between calls. `view(rows, members,
   * months)` answers the same rows as `CareRfid.view`, in another order (recipient by
   * recipient); a recipient's part is computed again only when its member records, its
   * stored rows or the months are not the same as in the call before.
   */
  function createViewCache() {
    let parts = new Map();
    let owners = new WeakMap();
    const counts = { computed: 0, reused: 0 };
    // Which member a stored row belongs to depends on the members' ids, numbers and names
    // alone: while those are the same, a row keeps the answer found for it before.
    let finding = { key: null, of: new WeakMap() };
    function view(rows, members, months) {
      const memberList = list(members).filter(Boolean);
      const findKey = memberList.map((member) => `${text(member.id)}\u0001${text(member.personId)}\u0001${text(member.name)}`).join('\u0002');
      if (finding.key !== findKey) finding = { key: findKey, of: new WeakMap() };
      let finder = null;
      const bucketOf = (row) => {
        let id = finding.of.get(row);
        if (id === undefined) {
          if (!finder) finder = memberRecords().memberFinder(memberList);
          const member = finder(row);
          id = member ? `m:${text(member.id)}` : '';
          finding.of.set(row, id);
        }
        return id;
      };
      const buckets = new Map();
      const bucket = (id) => {
        let found = buckets.get(id);
        if (!found) buckets.set(id, (found = { members: [], rows: [] }));
        return found;
      };
      for (const member of memberList) bucket(`m:${text(member.id)}`).members.push(member);
      for (const row of list(rows)) {
        if (row) bucket(bucketOf(row)).rows.push(row);
      }
      const wanted = list(months).slice().sort();
      const monthKey = wanted.join(',');
      const next = new Map();
      const result = [];
      counts.computed = 0;
      counts.reused = 0;
      for (const [id, part] of buckets) {
        const before = parts.get(id);
        let viewRows;
        let latest = '';
        if (before && before.months === monthKey && sameItems(before.members, part.members) && sameItems(before.rows, part.rows)) {
          viewRows = before.view;
          latest = before.latest;
          counts.reused += 1;
        } else {
          viewRows = part.rows.length || wanted.length ? rfid().view(part.rows, part.members, { months: wanted }) : [];
          const owner = part.members[0] || null;
          for (const row of viewRows) {
            owners.set(row, owner);
            if (text(row.date) > latest) latest = text(row.date);
          }
          counts.computed += 1;
        }
        next.set(id, { ...part, months: monthKey, view: viewRows, latest });
        for (const row of viewRows) result.push(row);
      }
      parts = next;
      return result;
    }
    return {
      view,
      /**
       * The recipients' parts of the last view: `id`, `member` (null for rows of nobody on
       * file), `view` (the same array while the part is unchanged) and `latest` (its last date).
       */
      parts: () => [...parts].map(([id, part]) => ({ id, member: part.members[0] || null, view: part.view, latest: part.latest })),
      /** The member a view row of the last views belongs to, or null. */
      memberOf: (row) => owners.get(row) || null,
      /** How many recipients the last call computed and reused. */
      counts: () => ({ ...counts }),
      clear: () => { parts = new Map(); owners = new WeakMap(); finding = { key: null, of: new WeakMap() }; },
    };
  }

  /**
   * The key that tells recipients apart in the calendar: the member's id, else the key a
   * row names.
   */
  function visitKey(row, member) {
    return member ? text(member.id) : memberRecords().keyFor(row);
  }

  /** True when the row matches the calendar's recipient filter ("" matches everyone). */
  function matchesFilter(row, key, filter) {
    const wanted = text(filter).trim();
    if (!wanted) return true;
    return text(row.person).includes(wanted) || text(row.personId).includes(wanted) || key === wanted;
  }

  // ---- a day's recipients --------------------------------------------------------------

  /**
   * Orders visits by recipient name (Korean collation), member key, then reference start.
   * @param {{row: object, key: string}[]} visits
   */
  function orderVisits(visits) {
    const startOf = (row) => {
      const seconds = dates().seconds(visitRows().referenceTimes(row).start);
      return seconds === null ? Infinity : seconds;
    };
    return list(visits).map((visit) => ({ visit, start: startOf(visit.row) })).sort((a, b) => collator.compare(text(a.visit.row.person), text(b.visit.row.person))
      || (a.visit.key < b.visit.key ? -1 : a.visit.key > b.visit.key ? 1 : 0)
      || a.start - b.start).map((entry) => entry.visit);
  }

  /**
   * The recipient groups of a day's ordered visits: by recognition number; a row without
   * one joins the number that every numbered row of its name carries, else its name.
   * @param {{row: object}[]} visits
   * @returns {{id: string, visits: object[]}[]} in the visits' order
   */
  function recipientGroups(visits) {
    const numbersOfName = new Map();
    for (const { row } of visits) {
      const number = text(row.personId).trim();
      if (!number) continue;
      const name = text(row.person);
      if (!numbersOfName.has(name)) numbersOfName.set(name, new Set());
      numbersOfName.get(name).add(number);
    }
    const groups = new Map();
    for (const visit of visits) {
      const number = text(visit.row.personId).trim();
      const name = text(visit.row.person);
      const numbers = numbersOfName.get(name);
      const id = number ? `n:${number}` : numbers && numbers.size === 1 ? `n:${[...numbers][0]}` : `p:${name}`;
      if (!groups.has(id)) groups.set(id, { id, visits: [] });
      groups.get(id).visits.push(visit);
    }
    return [...groups.values()];
  }

  // ---- the month ------------------------------------------------------------------------

  /** Distinct issues of visits, ordered by colour (red, orange, blue, yellow), then rule. */
  function distinctIssues(issueLists) {
    const byId = new Map();
    for (const issues of issueLists) for (const issue of list(issues)) if (!byId.has(issue.id)) byId.set(issue.id, issue);
    return [...byId.values()].sort((a, b) => COLOR_ORDER.indexOf(a.color) - COLOR_ORDER.indexOf(b.color) || a.id - b.id);
  }

  /**
   * The open issues of a month: visits that need a check, grouped by date and member key,
   * ordered by date, name and key.
   * @param {{row: object, key: string, judged: object}[]} visits visible visits of the month
   * @returns {{date: string, key: string, name: string, visits: object[], issues: object[]}[]}
   */
  function issueGroups(visits) {
    const groups = new Map();
    for (const visit of visits) {
      if (!visit.judged.needs) continue;
      const id = `${text(visit.row.date)}\u0000${visit.key}`;
      if (!groups.has(id)) groups.set(id, { date: text(visit.row.date), key: visit.key, name: text(visit.row.person), visits: [] });
      groups.get(id).visits.push(visit);
    }
    return [...groups.values()].map((group) => ({ ...group, issues: distinctIssues(group.visits.map((visit) => visit.judged.issues)) }))
      .sort((a, b) => (a.date < b.date ? -1 : a.date > b.date ? 1 : 0) || collator.compare(a.name, b.name)
        || (a.key < b.key ? -1 : a.key > b.key ? 1 : 0));
  }

  /**
   * Issue groups of several recipients in one order (date, name, key), as `issueGroups`
   * orders one list: names are ranked once, so thousands of groups sort by numbers.
   */
  function mergeIssueGroups(lists) {
    const all = [];
    for (const groups of lists) for (const group of groups) all.push(group);
    const names = [...new Set(all.map((group) => group.name))].sort(collator.compare);
    const rank = new Map(names.map((name, index) => [name, index]));
    return all.sort((a, b) => (a.date < b.date ? -1 : a.date > b.date ? 1 : 0) || rank.get(a.name) - rank.get(b.name)
      || (a.key < b.key ? -1 : a.key > b.key ? 1 : 0));
  }

  /**
   * The visible visits of a month reviewed as done by hand: each recipient's morning and
   * afternoon of a day count once each.
   */
  function manualCount(visits) {
    const seen = new Set();
    for (const { row, key } of visits) {
      if (!manualReview(row.review)) continue;
      seen.add(`${text(row.date)}\u0000${key}\u0000${halfOfDay(row)}`);
    }
    return seen.size;
  }

  // ---- saving reviews -------------------------------------------------------------------

  /**
   * The rows and members after reviews of `targets` (view rows with their members). A stored
   * row takes its review as `review`; a planned visit without stored row goes to its
   * member's `personalReviews`. Only changed records are new objects.
   * @param {object[]} rows stored rows
   * @param {object[]} members
   * @param {{row: object, member: object|null}[]} targets
   * @param {{reason: string, memo: string, otherReason?: string}} entry
   * @param {{at: string, today: string, batch?: boolean, manualCare?: object}} context
   *   `manualCare` maps visit ids to hand records; `batch` touches every member involved
   *   and carries no legacy reason
   * @returns {{rows: object[], members: object[], count: number}}
   */
  function applyReviews(rows, members, targets, entry, context) {
    const { at, today } = object(context);
    if (!text(at) || !text(today)) throw new TypeError('CareAttendance.applyReviews: context.at and context.today are required');
    const batch = Boolean(context.batch);
    const offered = object(context.manualCare);
    const reason = text(entry && entry.reason);
    const memo = text(entry && entry.memo);
    const otherReason = text(entry && entry.otherReason);
    const storedIndex = new Map();
    list(rows).forEach((row, index) => { if (row && !storedIndex.has(text(row.id))) storedIndex.set(text(row.id), index); });
    const nextRows = list(rows).slice();
    const memberIndex = new Map();
    list(members).forEach((member, index) => memberIndex.set(member, index));
    const nextMembers = list(members).slice();
    // A member may be changed by several visits: each change builds on the latest copy.
    const current = new Map();
    const memberNow = (member) => current.get(member) || member;
    const setMember = (member, next) => {
      current.set(member, next);
      const index = memberIndex.get(member);
      if (index !== undefined) nextMembers[index] = next;
    };
    const touched = new Set();
    let count = 0;
    for (const { row, member } of list(targets)) {
      const stored = object(row.review);
      const manual = reason === REASON_MANUAL
        ? offered[text(row.id)] || stored.manualCare || null
        : null;
      const review = { reason, memo, otherReason, manualCare: manual };
      if (!batch) {
        review.legacyReason = text(stored.legacyReason) || (text(stored.reason) && !byChoice.has(squeeze(stored.reason)) ? text(stored.reason) : '');
      }
      review.at = at;
      review.comparisonSignature = visitRows().comparisonSignature(row);
      if (row.personalSynthetic) {
        if (!member) continue;
        const owner = memberNow(member);
        setMember(member, { ...owner, personalReviews: { ...object(owner.personalReviews), [text(row.id)]: review } });
      } else {
        const index = storedIndex.get(text(row.id));
        if (index === undefined) continue;
        nextRows[index] = { ...nextRows[index], review };
      }
      count += 1;
      const changed = batch || text(stored.reason) !== reason || text(stored.memo) !== memo || text(stored.otherReason) !== otherReason;
      if (member && changed) touched.add(member);
    }
    for (const member of touched) setMember(member, memberRecords().touch(memberNow(member), today));
    return { rows: nextRows, members: nextMembers, count };
  }

  // ---- rows of the old built-in demonstration -------------------------------------------

  const DEMO = {
    a: ['김○○', '이○○', '09:00', '12:00', '09:02', '12:03'],
    b: ['박○○', '최○○', '13:00', '14:30', '12:25', '13:56'],
    c: ['정○○', '윤○○', '15:00', '16:30', '15:01', ''],
    d: ['한○○', '장○○', '13:00', '14:30', '12:45', '14:45'],
  };

  /** True for a row of the old built-in demonstration, which a start drops. */
  function legacyDemoRow(row) {
    if (!row || text(row.source) || text(row.personId)) return false;
    const match = /^\d{4}-\d{2}-\d{2}([a-d])$/.exec(text(row.id));
    if (!match || text(row.id).slice(0, 10) !== text(row.date)) return false;
    const fixture = DEMO[match[1]];
    const values = [row.person, row.worker, row.start, row.end, row.actualStart, row.actualEnd].map(text);
    return values.every((value, index) => value === fixture[index]);
  }

  return {
    REASONS, REASON_MANUAL, REASON_UPCOMING, UPCOMING, IN_PROGRESS, NORMAL,
    formatTime, formatMinutes, deviationText, halfOfDay,
    reviewReason, manualReview, reasonLabel,
    status, reviewComplete, judge, createJudge,
    createViewCache, visitKey, matchesFilter,
    orderVisits, recipientGroups, distinctIssues, issueGroups, mergeIssueGroups, manualCount,
    applyReviews, legacyDemoRow,
  };
})();
careDefine('CareAttendance', CareAttendance);
