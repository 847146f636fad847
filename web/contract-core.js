'use strict';
// The contract editor's draft: the month grid's time rows with their days, opened from a
// visit (change mode) or from the new-member setup (setup mode), the time fields' reading,
// the painting of days, and the checks that run before the editor saves. The editor screen
// keeps one draft and replaces it with what these functions answer.
// Pure: no DOM, no storage, no clock; ids come from the caller's `newId`.

/**
 * @typedef {object} DraftPattern one time row of the grid
 * @property {string} id
 * @property {string} start "HH:MM" (what the field holds, perhaps not yet valid)
 * @property {string} end
 * @property {number} visit 0 first, 1 second visit of a day
 * @property {string} worker
 * @property {string} workerPhone
 * @property {string[]} dates sorted days
 * @property {number} [length] the service time last chosen, in minutes
 *
 * @typedef {object} ContractDraft
 * @property {object} record the visit or row the editor was opened from
 * @property {object[]} sourceRows
 * @property {string[]} selectedDates the days a one-time change applies to
 * @property {DraftPattern[]} patterns first-visit rows, then second-visit rows
 * @property {string} activeId
 * @property {{start: string, end: string}|null} period
 * @property {string[]} coveredMonths
 * @property {boolean} isChange
 * @property {string} changeMode "once" or "timetable"
 * @property {string} effectiveFrom
 * @property {object|null} editorMember the member as it was when the editor opened
 * @property {string} memberId
 * @property {{worker: string, workerPhone: string}[]} choices
 * @property {object} modeDrafts patterns kept per mode
 */
// Uses: CareDates, CareMemberRecords (keys, workers), CareSchedules (resolved visits),
// CareMonthly (plans), CareWeeklyContract (rules), CareScheduleValidation (day ranges, collisions).
const CareContract = (() => {
  const { text, trimmed, list, object, elements, koreanSort } = CareValues;
  const dates = careUses('CareDates');
  const memberRecords = careUses('CareMemberRecords');
  const schedules = careUses('CareSchedules');
  const monthlyPlans = careUses('CareMonthly');
  const weeklyContracts = careUses('CareWeeklyContract');
  const validation = careUses('CareScheduleValidation');

  const LENGTHS = [30, 60, 90, 120, 150, 180, 210, 240];   // the service times offered, in minutes
  const DAY_MINUTES = 24 * 60;
  const NO_WORKER = '미설정';

  const MESSAGES = Object.freeze({
    time: '24시간 HH:mm 형식으로 입력하세요. 예: 14:00',
    nextDay: '종료 시간이 다음 날이 됩니다. 시작 시간이나 제공시간을 조정하세요.',
    noRows: '시간대 추가를 눌러 시간을 직접 입력하세요.',
    notChoice: (row) => `${row}행: 해당 수급자의 엑셀에 있는 요양요원을 선택하세요.`,
    noWorker: (row) => `${row}행의 요양요원을 입력하세요.`,
    times: (row) => `${row}행의 종료 시간은 시작 시간 이후로 입력하세요.`,
    notEditable: '변경 적용일과 선택한 날짜를 확인하세요.',
    outside: (day) => `${day}: 등록 계약기간 안에서 날짜를 선택하세요.`,
    noDays: '일정 날짜를 하나 이상 선택하세요.',
    visitOverlap: (day, first, second) => `불가합니다 — 두 방문시간 겹침: ${day}의 1번째 방문 ${first}과 2번째 방문 ${second}이 겹칩니다.`,
    rowOverlap: (day, a, b) => `불가합니다 — 시간표 겹침: ${day}의 ${a}행과 ${b}행의 시간이 겹칩니다.`,
    effectiveFrom: '계약기간 안의 적용일을 확인해 주세요.',
    cleared: '선택한 행의 날짜 체크를 모두 해제했습니다.',
  });
  // Refusals that also open the "불가합니다" dialog, and the prefix the dialog leaves out.
  const BLOCKING = ['시간표 겹침', '두 방문시간 겹침', '동시간 근무'];
  const BLOCK_PREFIX = '불가합니다 — ';

  // ---- times ---------------------------------------------------------------------------

  /** "HH:MM" of a typed time ("H:MM", "HH:MM" or four digits "HHMM"), or "" when it is none. */
  function normalizeTime(value) {
    const typed = trimmed(value);
    const match = /^(\d{1,2}):(\d{2})$/.exec(typed) || /^(\d{2})(\d{2})$/.exec(typed);
    if (!match) return '';
    const hours = Number(match[1]);
    const minutes = Number(match[2]);
    if (hours > 23 || minutes > 59) return '';
    return `${String(hours).padStart(2, '0')}:${match[2]}`;
  }

  const minutesOf = (time) => {
    const normal = normalizeTime(time);
    return normal ? Number(normal.slice(0, 2)) * 60 + Number(normal.slice(3)) : null;
  };
  const clock = (minutes) => `${String(Math.floor(minutes / 60)).padStart(2, '0')}:${String(minutes % 60).padStart(2, '0')}`;

  /** Minutes from start to end, or null unless both are times and the end is later. */
  function lengthOf(start, end) {
    const from = minutesOf(start);
    const to = minutesOf(end);
    return from === null || to === null || to <= from ? null : to - from;
  }

  /** The end `minutes` after `start`; "" when the start is no time, null when it would be the next day. */
  function endAfter(start, minutes) {
    const from = minutesOf(start);
    if (from === null || !Number.isFinite(Number(minutes))) return '';
    const to = from + Number(minutes);
    return to >= DAY_MINUTES ? null : clock(to);
  }

  /** The service time field of a row: the step it shows, or the actual length as a custom choice. */
  function lengthChoice(start, end) {
    const length = lengthOf(start, end);
    if (length === null) return { value: '', custom: null, label: '제공시간 선택' };
    if (LENGTHS.includes(length)) return { value: String(length), custom: null, label: `${length}분` };
    return { value: 'custom', custom: length, label: `직접 입력 (${length}분)` };
  }

  /** Every half hour of the day, for the time fields' suggestions. */
  const suggestions = () => Array.from({ length: 48 }, (_, index) => clock(index * 30));

  // ---- the member's workers --------------------------------------------------------------

  /**
   * The care workers the editor offers: workers of the recipient's rows, its assigned worker
   * and every worker its schedule layers name; a telephone only when it is the one seen.
   * @param {object|null} member
   * @param {object[]} memberRows the recipient's attendance rows
   * @returns {{worker: string, workerPhone: string}[]}
   */
  function workerChoices(member, memberRows) {
    const phones = new Map();
    const add = (worker, phone) => {
      const name = trimmed(worker);
      if (!name || name === NO_WORKER) return;
      if (!phones.has(name)) phones.set(name, new Set());
      if (trimmed(phone)) phones.get(name).add(trimmed(phone));
    };
    const addNamed = (item) => { if (item) add(item.worker, item.workerPhone); };
    list(memberRows).filter((row) => row && text(row.usage) !== '미사용').forEach(addNamed);
    if (member) {
      memberRecords().workerNames(member.assignedWorker).forEach((name) => add(name, ''));
      const scopes = [
        ...list(member.personalSchedules), ...schedules().baseSchedules(member),
        ...Object.values({ ...object(member.longtermSchedules), ...object(member.monthlySchedules) }).flatMap((plan) => list(plan && plan.scopes)),
      ];
      for (const scope of scopes) {
        addNamed(scope);
        list(scope && scope.entries).forEach(addNamed);
      }
      const layered = [...list(member.scheduleChanges), ...list(member.permanentScheduleChanges)];
      const weekly = weeklyContracts() && weeklyContracts().contract(member);
      if (weekly) layered.push(weekly);
      for (const layer of layered) {
        addNamed(layer);
        list(layer && layer.rules).forEach(addNamed);
      }
      for (const change of list(member.singleScheduleChanges)) {
        addNamed(change);
        list(change && change.entries).forEach(addNamed);
      }
    }
    return koreanSort([...phones.keys()]).map((worker) => {
      const seen = phones.get(worker);
      return { worker, workerPhone: seen.size === 1 ? [...seen][0] : '' };
    });
  }

  // ---- opening -------------------------------------------------------------------------

  const inPeriod = (period, day) => !period || (period.start <= day && day <= period.end);
  const periodOf = (value) => {
    const { dateValid } = dates();
    const start = text(object(value).start);
    const end = text(object(value).end);
    return dateValid(start) && dateValid(end) && start <= end ? { start, end } : null;
  };
  const sortedDays = (days) => [...new Set(elements(days).map(text))].sort();

  /**
   * Time rows from scopes: entries with the same worker, start and end become one row; each
   * entry's dates pass `keep` first. Rows without days are left out.
   */
  function patternsFrom(scopes, keep, newId) {
    const rows = new Map();
    const taken = new Set();
    for (const scope of list(scopes)) {
      for (const entry of list(scope && scope.entries)) {
        const days = list(entry.dates).filter(keep);
        if (!days.length) continue;
        const own = trimmed(entry.worker) !== '';
        const worker = trimmed(own ? entry.worker : scope.worker);
        const workerPhone = trimmed(own ? entry.workerPhone : scope.workerPhone);
        const key = [worker, text(entry.start), text(entry.end)].join('\u0000');
        if (!rows.has(key)) {
          const id = text(entry.id) && !taken.has(text(entry.id)) ? text(entry.id) : newId();
          taken.add(id);
          const visit = entry.visit === undefined || entry.visit === null || entry.visit === '' ? null : Number(entry.visit);
          rows.set(key, { id, start: text(entry.start).slice(0, 5), end: text(entry.end).slice(0, 5), visit, worker, workerPhone, dates: [] });
        }
        rows.get(key).dates.push(...days);
      }
    }
    return [...rows.values()].map((row) => ({ ...row, dates: sortedDays(row.dates) }));
  }

  /** Rows without a visit number get 1 when another row starts earlier on a common day, else 0. */
  function visitNumbers(patterns) {
    const start = (row) => minutesOf(row.start);
    const ordered = [...list(patterns)].sort((a, b) => (start(a) ?? DAY_MINUTES) - (start(b) ?? DAY_MINUTES));
    const numbered = new Map(ordered.map((row) => {
      if (row.visit === 0 || row.visit === 1) return [row, row.visit];
      const days = new Set(row.dates);
      const earlier = ordered.some((other) => other !== row && (start(other) ?? DAY_MINUTES) < (start(row) ?? DAY_MINUTES)
        && other.dates.some((day) => days.has(day)));
      return [row, earlier ? 1 : 0];
    }));
    return byVisit(list(patterns).map((row) => ({ ...row, visit: numbered.get(row) })));
  }

  // First-visit rows, then second-visit rows, each in their order: the rows' numbers.
  const byVisit = (patterns) => [...patterns.filter((row) => row.visit !== 1), ...patterns.filter((row) => row.visit === 1)];

  // The record's own times: those of its planned visit when it has one.
  function recordPattern(record, day, newId) {
    const plan = object(record.personalPlan);
    const start = text(plan.start || record.start).slice(0, 5);
    const end = text(plan.end || record.end).slice(0, 5);
    return { id: newId(), start, end, visit: null, worker: trimmed(record.worker), workerPhone: trimmed(record.workerPhone), dates: [day] };
  }

  // The rows of a one-time change of `days`: the resolved visits of each day, or the record's.
  function oncePatterns(member, record, days, newId) {
    const byMonth = new Map();
    const scopesIn = (month) => {
      if (!byMonth.has(month)) byMonth.set(month, member ? schedules().monthScopes(member, month) : []);
      return byMonth.get(month);
    };
    const found = patternsFrom([...new Set(days.map((day) => day.slice(0, 7)))].flatMap(scopesIn), (day) => days.includes(day), newId);
    const covered = new Set(found.flatMap((row) => row.dates));
    const missing = days.filter((day) => !covered.has(day));
    if (missing.length) {
      const own = recordPattern(record, missing[0], newId);
      const same = found.find((row) => row.worker === own.worker && row.start === own.start && row.end === own.end);
      if (same) same.dates = sortedDays([...same.dates, ...missing]);
      else found.push({ ...own, dates: missing });
    }
    return visitNumbers(found);
  }

  /**
   * The draft of a newly opened editor.
   * @param {{record: object, member: object|null, memberId: string, memberRows: object[],
   *   options?: {onSave?: Function, rows?: object[], scopes?: object[], period?: object, dates?: string[]}, newId: () => string}} input
   * @returns {ContractDraft}
   */
  function openDraft({ record, member, memberId, memberRows, options = {}, newId }) {
    if (typeof newId !== 'function') throw new TypeError('CareContract.openDraft: newId is missing');
    const { dateValid } = dates();
    const source = object(record);
    const isChange = typeof options.onSave !== 'function';
    const period = periodOf(options.period) || (member ? periodOf({ start: member.contractStart, end: member.contractEnd }) : null);
    const day = text(source.date);
    const sourceRows = list(options.rows);
    let scopes;
    if (isChange) scopes = member && dateValid(day) ? schedules().monthScopes(member, day.slice(0, 7)) : [];
    else scopes = Array.isArray(options.scopes) ? options.scopes : list(member && member.personalSchedules);
    const keep = isChange ? (date) => date === day && inPeriod(period, date) : (date) => inPeriod(period, date);
    let patterns = patternsFrom(scopes, keep, newId);
    if (isChange && !patterns.length && dateValid(day)) patterns = [recordPattern(source, day, newId)];
    patterns = visitNumbers(patterns);
    let selectedDates = isChange && dateValid(day) ? [day] : [];
    const chosen = sortedDays(options.dates).filter((date) => dateValid(date) && inPeriod(period, date));
    if (isChange && chosen.length > 1) {
      patterns = oncePatterns(member, source, chosen, newId);
      selectedDates = chosen;
    }
    return {
      record: source,
      sourceRows,
      selectedDates,
      patterns,
      activeId: patterns.length ? patterns[0].id : '',
      period,
      coveredMonths: [...new Set(list(scopes).map((scope) => text(scope && scope.month)).filter(Boolean))].sort(),
      isChange,
      changeMode: 'once',
      effectiveFrom: selectedDates[0] || '',
      editorMember: member || null,
      memberId: text(memberId),
      choices: workerChoices(member, [...list(memberRows), ...sourceRows]),
      modeDrafts: {},
    };
  }

  // ---- modes and the effective date -------------------------------------------------------

  /** The draft in mode `mode`: the current rows kept for the old mode, the new mode's restored or built. */
  function switchMode(draft, mode, newId) {
    if (!draft.isChange || mode === draft.changeMode || (mode !== 'once' && mode !== 'timetable')) return draft;
    const kept = { ...draft.modeDrafts, [draft.changeMode]: draft.patterns };
    let patterns = kept[mode];
    if (!patterns) patterns = mode === 'timetable' ? [] : oncePatterns(draft.editorMember, draft.record, draft.selectedDates, newId);
    return { ...draft, changeMode: mode, modeDrafts: kept, patterns, activeId: patterns.length ? patterns[0].id : '' };
  }

  /** The draft from a new effective date, or `{error}` when the date is not inside the period. */
  function setEffectiveFrom(draft, date, newId) {
    if (!dates().dateValid(text(date)) || !inPeriod(draft.period, date)) return { error: MESSAGES.effectiveFrom };
    const base = { ...draft, effectiveFrom: date, selectedDates: [date], modeDrafts: {} };
    const patterns = draft.changeMode === 'timetable'
      ? draft.patterns.map((row) => ({ ...row, dates: row.dates.filter((day) => day >= date) }))
      : oncePatterns(draft.editorMember, draft.record, [date], newId);
    const active = patterns.some((row) => row.id === draft.activeId) ? draft.activeId : (patterns[0] ? patterns[0].id : '');
    return { draft: { ...base, patterns, activeId: active } };
  }

  /** The help line of a change: what the chosen mode changes. */
  function helpLine(draft) {
    if (!draft.isChange) return '';
    if (draft.changeMode === 'timetable') return '적용일부터 매주 반복되는 시간표와 수급자 정보의 기본 계약시간을 함께 변경합니다. 서류 확인창에서 [인쇄]를 눌러야 확정되며, [취소]하면 변경하지 않습니다.';
    const plans = monthlyPlans();
    if (plans && draft.editorMember && plans.planAt(draft.editorMember, draft.effectiveFrom)) return '선택 날짜의 월간 일정만 변경합니다. 기본 시간표와 다른 달은 유지됩니다.';
    return `선택한 ${draft.selectedDates.length}개 날짜만 일괄 변경하고 정상으로 처리합니다. 요양요원과 시간을 수정할 수 있으며 다른 날짜는 유지됩니다.`;
  }

  // ---- rows and days -----------------------------------------------------------------

  /** Whether the day may be ticked: any in setup, the selected ones once, from the effective date in a timetable. */
  function editable(draft, day) {
    if (!draft.isChange) return true;
    if (draft.changeMode === 'once') return draft.selectedDates.includes(day);
    return Boolean(draft.effectiveFrom) && day >= draft.effectiveFrom;
  }

  const withRow = (draft, id, change) => ({ ...draft, patterns: draft.patterns.map((row) => (row.id === id ? { ...row, ...change(row) } : row)) });

  /**
   * Ticks (`on`) or clears every editable day from `from` to `to` (either order) in one row:
   * what a press and a drag across the row's day cells paints.
   */
  function paint(draft, id, from, to, on) {
    const [first, last] = from <= to ? [from, to] : [to, from];
    const days = [];
    for (let day = first; day <= last; day = dates().addDays(day, 1)) if (editable(draft, day)) days.push(day);
    return withRow(draft, id, (row) => {
      const kept = row.dates.filter((day) => !days.includes(day));
      return { dates: on ? sortedDays([...kept, ...days]) : kept };
    });
  }

  /** The editable days of a weekday in a month. */
  const weekdayDays = (draft, month, weekday) => dates().monthDates(month).filter((day) => dates().weekday(day) === weekday && editable(draft, day));

  /** A weekday button: ticks all editable days of that weekday in the month, or clears them when all are ticked. */
  function toggleWeekday(draft, id, month, weekday) {
    if (draft.isChange && draft.changeMode === 'once') return draft;
    const days = weekdayDays(draft, month, weekday);
    const row = draft.patterns.find((item) => item.id === id);
    if (!row || !days.length) return draft;
    const all = days.every((day) => row.dates.includes(day));
    return withRow(draft, id, () => ({ dates: all ? row.dates.filter((day) => !days.includes(day)) : sortedDays([...row.dates, ...days]) }));
  }

  const clearRow = (draft, id) => withRow(draft, id, () => ({ dates: [] }));

  /** A new empty row at the end of its visit's area: a first visit with the record's worker, a second with none. */
  function addRow(draft, visit, newId) {
    const first = visit !== 1;
    const row = {
      id: newId(), start: '', end: '', visit: first ? 0 : 1,
      worker: first ? trimmed(draft.record.worker) : '', workerPhone: first ? trimmed(draft.record.workerPhone) : '', dates: [],
    };
    return { ...draft, patterns: byVisit([...draft.patterns, row]), activeId: row.id };
  }

  function removeRow(draft, id) {
    const patterns = draft.patterns.filter((row) => row.id !== id);
    const activeId = draft.activeId === id ? (patterns[0] ? patterns[0].id : '') : draft.activeId;
    return { ...draft, patterns, activeId };
  }

  /** A row's worker chosen by name; the telephone of that choice comes with it. */
  function setWorker(draft, id, name) {
    const choice = draft.choices.find((item) => item.worker === name);
    return withRow(draft, id, () => ({ worker: trimmed(name), workerPhone: choice ? choice.workerPhone : '' }));
  }

  /**
   * A typed start or end. A start moves the end by the last chosen service time. Answers
   * `{draft}`; `{error, draft}` for an unreadable time (kept as typed); `{error}` alone,
   * the draft unchanged, for a start that would move the end into the next day.
   */
  function setTime(draft, id, field, typed) {
    const row = draft.patterns.find((item) => item.id === id);
    if (!row) return { draft };
    const time = normalizeTime(typed);
    // An unreadable time stays in the row as typed, so the confirm check refuses it.
    if (!time) return { error: MESSAGES.time, draft: withRow(draft, id, () => ({ [field === 'end' ? 'end' : 'start']: trimmed(typed) })) };
    // A typed end is a length of its own: the next start keeps that one.
    if (field === 'end') return { draft: withRow(draft, id, () => ({ end: time, length: undefined })) };
    const current = LENGTHS.includes(row.length) ? row.length : lengthOf(row.start, row.end);
    const length = LENGTHS.includes(current) ? current : null;
    if (length === null) return { draft: withRow(draft, id, () => ({ start: time })) };
    const end = endAfter(time, length);
    if (end === null) return { error: MESSAGES.nextDay };
    return { draft: withRow(draft, id, () => ({ start: time, end })) };
  }

  /** A chosen service time: the end becomes start + minutes. `{draft}` or `{error}`. */
  function setLength(draft, id, minutes) {
    const row = draft.patterns.find((item) => item.id === id);
    const length = Number(minutes);
    if (!row || !LENGTHS.includes(length)) return { draft };
    const end = endAfter(row.start, length);
    if (end === null) return { error: MESSAGES.nextDay };
    if (!end) return { error: MESSAGES.time };
    return { draft: withRow(draft, id, () => ({ end, length })) };
  }

  /** The count lines of the two areas for the month shown. */
  function counts(draft, month) {
    const first = draft.patterns.filter((row) => row.visit !== 1);
    const second = draft.patterns.filter((row) => row.visit === 1);
    const days = (rows, inMonth) => rows.reduce((sum, row) => sum + row.dates.filter((day) => !inMonth || day.slice(0, 7) === month).length, 0);
    return {
      first: `시간대 ${first.length}개 · 이달 ${days(first, true)}회 · 전체 ${days(first, false)}회 선택`,
      second: `2번째 방문 시간대 ${second.length}개 · ${days(second, false)}회 선택`,
    };
  }

  // ---- checks --------------------------------------------------------------------------

  const validationMode = (draft) => (draft.isChange ? draft.changeMode : 'setup');
  const domainsOf = (draft, patterns) => validation().domains(patterns, {
    mode: validationMode(draft), effectiveFrom: draft.effectiveFrom, period: draft.period || {},
  });
  const times = (row) => `${row.start}~${row.end}`;
  const overlapping = (a, b) => {
    const [aStart, aEnd, bStart, bEnd] = [minutesOf(a.start), minutesOf(a.end), minutesOf(b.start), minutesOf(b.end)];
    if ([aStart, aEnd, bStart, bEnd].includes(null)) return false;
    return aStart < bEnd && bStart < aEnd;
  };

  /**
   * The first conflict of a first-visit row with a second-visit row: times that overlap on a
   * common weekday within the first week of their common range.
   * @param {ContractDraft} draft
   * @returns {{key: string, day: string, message: string}|null}
   */
  function visitOverlap(draft) {
    const domains = domainsOf(draft, draft.patterns.filter((row) => row.dates.length));
    const firsts = domains.filter((domain) => domain.pattern.visit !== 1);
    const seconds = domains.filter((domain) => domain.pattern.visit === 1);
    for (const a of firsts) {
      for (const b of seconds) {
        if (!overlapping(a.pattern, b.pattern)) continue;
        const day = validation().commonDay(a, b);
        if (!day) continue;
        const [first, second] = [times(a.pattern), times(b.pattern)];
        return { key: [a.pattern.id, b.pattern.id, first, second].join('|'), day, message: MESSAGES.visitOverlap(day, first, second) };
      }
    }
    return null;
  }

  // Two rows of any area overlapping on a common day (rows counted from 1).
  function rowOverlap(draft, withDays) {
    const domains = domainsOf(draft, withDays);
    const number = (pattern) => draft.patterns.indexOf(pattern) + 1;
    for (let i = 0; i < domains.length; i += 1) {
      for (let j = i + 1; j < domains.length; j += 1) {
        const [a, b] = [domains[i], domains[j]];
        if (a.pattern === b.pattern || !overlapping(a.pattern, b.pattern)) continue;
        const day = validation().commonDay(a, b);
        if (day) return MESSAGES.rowOverlap(day, Math.min(number(a.pattern), number(b.pattern)), Math.max(number(a.pattern), number(b.pattern)));
      }
    }
    return '';
  }

  /** The rows as the schedule checks and saves take them: a row without a worker is the record's. */
  function savedPatterns(draft) {
    return draft.patterns.filter((row) => row.dates.length).map((row) => {
      const own = trimmed(row.worker) !== '';
      return {
        id: row.id, start: normalizeTime(row.start), end: normalizeTime(row.end), visit: row.visit === 1 ? 1 : 0,
        worker: own ? trimmed(row.worker) : trimmed(draft.record.worker), workerPhone: own ? trimmed(row.workerPhone) : trimmed(draft.record.workerPhone),
        dates: [...row.dates],
      };
    });
  }

  /**
   * The confirm checks in their order; "" when the draft may be saved.
   * @param {ContractDraft} draft
   * @param {{members?: object[], rows?: object[], employees?: object[]}} [context] the center's lists
   * @returns {string}
   */
  function validateDraft(draft, context = {}) {
    if (!draft.patterns.length) return MESSAGES.noRows;
    const names = new Set(draft.choices.map((choice) => choice.worker));
    const withDays = draft.patterns.filter((row) => row.dates.length);
    for (const row of withDays) {
      const number = draft.patterns.indexOf(row) + 1;
      const worker = trimmed(row.worker);
      if (draft.isChange && !names.has(worker)) return MESSAGES.notChoice(number);
      if (!worker) return MESSAGES.noWorker(number);
      if (lengthOf(row.start, row.end) === null) return MESSAGES.times(number);
      if (draft.isChange && row.dates.some((day) => !editable(draft, day))) return MESSAGES.notEditable;
      const outside = row.dates.find((day) => !inPeriod(draft.period, day));
      if (outside) return MESSAGES.outside(outside);
    }
    if (!withDays.length) return MESSAGES.noDays;
    const conflict = visitOverlap(draft);
    if (conflict) return conflict.message;
    const overlap = rowOverlap(draft, withDays);
    if (overlap) return overlap;
    return validation().validate(savedPatterns(draft), {
      mode: validationMode(draft), effectiveFrom: draft.effectiveFrom, period: draft.period || {},
      memberId: draft.memberId, employees: list(context.employees),
    }, list(context.members), list(context.rows));
  }

  /** The reason the "불가합니다" dialog shows for a refusal, or "" when the refusal opens none. */
  function blockingReason(message) {
    const value = text(message);
    if (!BLOCKING.some((word) => value.includes(word))) return '';
    return value.startsWith(BLOCK_PREFIX) ? value.slice(BLOCK_PREFIX.length) : value;
  }

  /** What the confirmation compares: mode, effective date and every row's visit, worker, times and days. */
  function signature(draft) {
    return JSON.stringify([
      draft.isChange ? draft.changeMode : 'setup', draft.effectiveFrom,
      draft.patterns.map((row) => [row.visit, trimmed(row.worker), trimmed(row.workerPhone), row.start, row.end, sortedDays(row.dates)]),
    ]);
  }

  /** The text of the confirmation "이대로 진행하시겠습니까?". */
  function summary(draft, name) {
    const withDays = draft.patterns.filter((row) => row.dates.length);
    const total = withDays.reduce((sum, row) => sum + row.dates.length, 0);
    const once = draft.isChange && draft.changeMode === 'once' ? `1회 변경 · ${sortedDays(draft.selectedDates).join(', ')} · ` : '';
    return `${text(name)} · ${once}시간대 ${withDays.length}개 · 전체 ${total}회`;
  }

  return {
    LENGTHS, MESSAGES, normalizeTime, lengthOf, endAfter, lengthChoice, suggestions, workerChoices,
    openDraft, visitNumbers, switchMode, setEffectiveFrom, helpLine, editable, paint, weekdayDays, toggleWeekday,
    clearRow, addRow, removeRow, setWorker, setTime, setLength, counts, visitOverlap, savedPatterns, validateDraft,
    blockingReason, signature, summary,
  };
})();
careDefine('CareContract', CareContract);
