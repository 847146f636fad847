'use strict';
// Provision plans of one recipient: a new plan from the catalog, the checks and the
// composition of a save, the contract period and profile that the current plan hands to
// the member, and what the plan screen lists (plan list, history, version choice, the
// common schedule line, the print).
// Pure: no DOM, no storage (today and the time of a save are parameters; a time not handed
// in is the one clock's, through CareDates). Members and plans are never changed in place: a
// changed one is a new object.

/**
 * @typedef {object} PlanItem a catalog item in a plan
 * @property {boolean} selected the need is part of the plan
 * @property {boolean} detailSelected the standard description is used
 * @property {string} detail editable copy of the description
 * @property {boolean} manualSelected
 * @property {string} manual hand-written description
 * @property {string} writer author of the line
 *
 * @typedef {object} PeriodSource where a contract period came from
 * @property {string} planId
 * @property {string} number
 * @property {string} fileName
 * @property {string} at ISO time stamp
 */
// Uses: CareDates (dates), CareMemberRecords (touch), CareSchedules (the common timetable),
// CareEligibility (versions, current plan, completeness), CareProvisionCatalog (the needs),
// CareReportPlan (the report profile of plans read from reports, when present).
const CareProvisionPlans = (() => {
  const { text, trimmed, list, object, copy } = CareValues;
  const dates = careUses('CareDates');
  const memberRecords = careUses('CareMemberRecords');
  const schedules = careUses('CareSchedules');
  const eligibility = careUses('CareEligibility');
  const catalog = careUses('CareProvisionCatalog');
  const reports = careUses('CareReportPlan');

  const BENEFIT = '방문요양';
  const SOURCE_TYPE = '급여제공계획서';
  const MSG = Object.freeze({
    dates: '작성일과 적용 시작일·종료일을 확인하세요.',
    contract: '공통 계약기간의 시작일·종료일을 확인하세요.',
    number: '급여제공계획서번호를 입력하세요.',
    duplicate: '같은 수급자에게 중복된 계획서번호가 있습니다.',
    reportPrefix: '저장하지 못했습니다: ',
    period: '계약 시작일·종료일을 확인하세요.',
    enterPeriod: '계약기간을 입력하세요.',
    noTimetable: '수급자 정보·RFID 공통 시간표 · 해당 기간의 시간표를 RFID에서 등록하세요.',
    unregistered: '미등록',
    newDraft: '작성 중인 새 계획서',
    done: ' · 목표·주기 완료',
    drafting: ' · 작성 중',
  });
  const PROFILE_FIELDS = [
    'name', 'birthDate', 'careGrade', 'recognitionStart', 'recognitionEnd', 'personalPlanNumber', 'benefit',
    'benefitContractDate', 'provisionApplicationStart', 'provisionApplicationEnd', 'provisionWrittenDate',
  ];

  const valid = (value) => dates().dateValid(value);
  const ordered = (start, end) => valid(start) && valid(end) && start <= end;
  const isActive = (member) => Boolean(member) && member.status !== 'archived';
  const plansOf = (member) => list(object(member).careProvisionPlans).filter((plan) => plan && typeof plan === 'object');
  const history = (member) => eligibility().provisionHistoryPlans(member);
  const isReport = (plan) => Boolean(plan && (plan.reportSource || plan.reportMetadata));
  const selected = (plan) => list(object(plan).items).filter((item) => item && item.selected);
  const stampOf = (at, name) => dates().isoStamp(at, `CareProvisionPlans.${name}`);
  const compare = (a, b) => (a < b ? -1 : a > b ? 1 : 0);

  /** The recognition number of a member, else its id: the stem of its plan numbers. */
  function numberStem(member) {
    const personId = memberRecords().numberKey(object(member).personId);
    return personId || text(object(member).id);
  }

  /** Every catalog need as an unselected plan item with the standard description. */
  function blankItems() {
    return catalog().items().map((entry) => ({
      ...entry, selected: false, detailSelected: false, detail: entry.detail, manualSelected: false, manual: '', writer: '',
    }));
  }

  /** The next three-digit sequence: one above the highest of the member's versions. */
  function nextSeq(member) {
    const highest = history(member).reduce((found, plan) => {
      const value = /^\d+$/.test(trimmed(plan.seq)) ? Number(trimmed(plan.seq)) : 0;
      return Math.max(found, value);
    }, 0);
    return String(highest + 1).padStart(3, '0');
  }

  /**
   * A new, unsaved plan for the member: its contract period (else today) as the
   * application period, every need unselected and no goals.
   * @param {object} member
   * @param {{id: string, today: string, at: string}} context
   */
  function newPlan(member, { id, today, at } = {}) {
    if (!valid(today)) throw new TypeError('CareProvisionPlans.newPlan: today is missing');
    const seq = nextSeq(member);
    const start = valid(member.contractStart) ? member.contractStart : today;
    const end = valid(member.contractEnd) ? member.contractEnd : today;
    return {
      id: text(id), seq, number: `${numberStem(member)}-${seq}`, personalPlanNumber: '', benefit: BENEFIT, benefitClass: '',
      start, end: end < start ? start : end, writtenDate: today, reason: '', author: '',
      contractStart: valid(member.contractStart) ? member.contractStart : '',
      contractEnd: valid(member.contractEnd) ? member.contractEnd : '',
      contractDate: valid(member.benefitContractDate) ? member.benefitContractDate : '',
      noticeDate: '', viewConsent: '', viewAllowed: '', consent: '', consentMethod: '', consentDate: '', consenter: '', relationship: '',
      items: blankItems(), goals: {}, goalsCompleted: false, createdAt: stampOf(at, 'newPlan'), updatedAt: '',
    };
  }

  /** The areas of the selected needs, in the order first met. */
  function areasOf(plan) {
    return [...new Set(selected(plan).map((item) => text(item.area)))];
  }

  /** The plan with one item changed; un-choosing a need drops both of its descriptions' use. */
  function withItem(plan, id, change) {
    return {
      ...plan,
      items: list(plan.items).map((item) => {
        if (!item || text(item.id) !== id) return item;
        const next = { ...item, ...change };
        if (!next.selected) { next.detailSelected = false; next.manualSelected = false; }
        return next;
      }),
    };
  }

  /** The plan with one area's goal fields changed. */
  function withGoal(plan, area, change) {
    const goals = { ...object(plan.goals) };
    goals[area] = { goal: '', frequency: '', minutes: '', worker: '', ...object(goals[area]), ...change };
    return { ...plan, goals };
  }

  // ---- saving ----------------------------------------------------------------------------

  /**
   * Why the plan may not be saved for the member, or "" when it may.
   * @param {object} member as stored (the plan's old version may be among its plans)
   * @param {object} plan the open copy
   */
  function saveProblem(member, plan) {
    if (!ordered(plan.start, plan.end) || !valid(plan.writtenDate)) return MSG.dates;
    if (!ordered(plan.contractStart, plan.contractEnd)) return MSG.contract;
    const number = trimmed(plan.number);
    if (!number) return MSG.number;
    if (isReport(plan)) {
      const core = reports();
      if (core && typeof core.validate === 'function') {
        try {
          const problem = core.validate(core.metadataFor(plan, member));
          if (typeof problem === 'string' && problem) return MSG.reportPrefix + problem;
        } catch (error) {
          return MSG.reportPrefix + error.message;
        }
      }
      return '';
    }
    const taken = history(member).some((other) => text(other.id) !== text(plan.id) && trimmed(other.number) === number);
    return taken ? MSG.duplicate : '';
  }

  /**
   * The member with a contract period from a plan. The old period, when it changes, moves
   * to `contractPeriodHistory` with its source.
   * @param {object} member
   * @param {{start: string, end: string, recognitionStart?: string, recognitionEnd?: string}|null} period
   * @param {PeriodSource} source
   * @throws {Error} "계약 시작일·종료일을 확인하세요." for dates that are no ordered period
   */
  function applyContractPeriod(member, period, source) {
    if (!period) return member;
    const { start, end } = period;
    if (!ordered(start, end)) throw new Error(MSG.period);
    const origin = object(source);
    const next = { ...member, contractStart: start, contractEnd: end };
    if (valid(period.recognitionStart)) next.recognitionStart = period.recognitionStart;
    if (valid(period.recognitionEnd)) next.recognitionEnd = period.recognitionEnd;
    if (text(member.contractStart) !== start || text(member.contractEnd) !== end) {
      const old = { start: text(member.contractStart), end: text(member.contractEnd), replacedAt: text(origin.at) };
      if (member.contractPeriodSource) old.source = copy(member.contractPeriodSource);
      next.contractPeriodHistory = [...list(member.contractPeriodHistory), old];
    }
    next.contractPeriodSource = { ...copy(origin), type: SOURCE_TYPE };
    return next;
  }

  const sourceOf = (plan, at) => ({ planId: text(plan.id), number: trimmed(plan.number), fileName: text(plan.importFileName), at });

  // The profile a plan made on screen states, each value falling back to the member's.
  function profileOf(member, plan) {
    const imported = object(plan.importedContractPeriod);
    const pick = (...values) => values.map(trimmed).find(Boolean) || '';
    const profile = {
      name: pick(plan.recipientName, member.name),
      birthDate: pick(plan.birthDate, member.birthDate),
      careGrade: pick(plan.careGrade, member.careGrade),
      recognitionStart: pick(plan.recognitionStart, imported.recognitionStart, member.recognitionStart),
      recognitionEnd: pick(plan.recognitionEnd, imported.recognitionEnd, member.recognitionEnd),
      personalPlanNumber: pick(plan.personalPlanNumber, member.personalPlanNumber),
      benefit: pick(plan.benefit, member.benefit),
      benefitContractDate: pick(plan.contractDate, member.benefitContractDate),
      provisionApplicationStart: pick(plan.start, member.provisionApplicationStart),
      provisionApplicationEnd: pick(plan.end, member.provisionApplicationEnd),
      provisionWrittenDate: pick(plan.writtenDate, member.provisionWrittenDate),
    };
    for (const field of PROFILE_FIELDS) if (!profile[field]) delete profile[field];
    return profile;
  }

  /**
   * The member after the profile refresh of its current plan: contract period and profile
   * taken over when the current plan or a profile value changed, else the member itself.
   * @param {object} member
   * @param {string} at ISO time stamp
   */
  function refreshMember(member, at) {
    if (!isActive(member)) return member;
    const plan = eligibility().latestProvisionPlan(member);
    if (!plan) return member;
    const core = reports();
    const reportProfile = isReport(plan) && core && typeof core.applyMember === 'function';
    const start = valid(plan.contractStart) ? plan.contractStart : text(member.contractStart);
    const end = valid(plan.contractEnd) ? plan.contractEnd : text(member.contractEnd);
    const period = ordered(start, end) ? { start, end } : null;
    if (reportProfile) {
      const profiled = core.applyMember(member, core.metadataFor(plan, member));
      if (text(member.currentProvisionPlanId) === text(plan.id) && JSON.stringify(profiled) === JSON.stringify(member)) return member;
      return { ...applyContractPeriod(profiled, period, sourceOf(plan, at)), currentProvisionPlanId: text(plan.id), currentProvisionSyncedAt: at };
    }
    const profile = profileOf(member, plan);
    const differs = Object.keys(profile).some((field) => text(member[field]) !== profile[field]);
    if (text(member.currentProvisionPlanId) === text(plan.id) && !differs) return member;
    return { ...applyContractPeriod(member, period, sourceOf(plan, at)), ...profile, currentProvisionPlanId: text(plan.id), currentProvisionSyncedAt: at };
  }

  /**
   * Every active member refreshed from its current plan; unchanged members stay the same
   * objects, so a caller sees what changed by identity.
   * @param {object[]} members
   * @param {string} at ISO time stamp
   */
  function refreshLatestMembers(members, at) {
    stampOf(at, 'refreshLatestMembers');
    return list(members).map((member) => (member && typeof member === 'object' ? refreshMember(member, at) : member));
  }

  /**
   * The member after a version of its plans was saved (the member holds the new version):
   * the current plan's contract period, imported recognition dates and report profile,
   * then the profile refresh.
   * @param {object} member
   * @param {object} plan the saved version
   * @param {string} [at] ISO time stamp, default the plan's `updatedAt`
   */
  function afterVersionSave(member, plan, at = plan.updatedAt) {
    const stamp = stampOf(at, 'afterVersionSave');
    let next = member;
    const current = eligibility().latestProvisionPlan(member);
    if (current && text(current.id) === text(plan.id)) {
      const imported = object(plan.importedContractPeriod);
      next = applyContractPeriod(next, {
        start: plan.contractStart, end: plan.contractEnd, recognitionStart: imported.recognitionStart, recognitionEnd: imported.recognitionEnd,
      }, sourceOf(plan, stamp));
      const core = reports();
      if (isReport(plan) && core && typeof core.applyMember === 'function') next = core.applyMember(next, core.metadataFor(plan, next));
    }
    return refreshMember(next, stamp);
  }

  /**
   * The member holding the saved plan: the copy gets `updatedAt` and `goalsCompleted`,
   * replaces its old version (or is appended), the member takes what the current plan
   * hands over and is touched.
   * @returns {{member: object, plan: object}}
   */
  function composeSave(member, plan, at) {
    const stamp = stampOf(at, 'composeSave');
    const saved = { ...copy(plan), updatedAt: stamp, goalsCompleted: eligibility().provisionPlanComplete(plan) };
    const plans = plansOf(member);
    const at0 = plans.findIndex((one) => text(one.id) === text(saved.id));
    const nextPlans = at0 >= 0 ? plans.map((one, index) => (index === at0 ? saved : one)) : [...plans, saved];
    const holder = afterVersionSave({ ...member, careProvisionPlans: nextPlans }, saved, stamp);
    return { member: memberRecords().touchAt(holder, stamp), plan: saved };
  }

  /**
   * The contract period written in a text: "계약기간", an optional colon, a date, a tilde
   * (or dash) and a date; dates with ".", "/", "-" or 년 월 일.
   * @returns {{start: string, end: string}|null}
   */
  function periodFromText(value) {
    const source = text(value);
    const at = source.indexOf('계약기간');
    if (at < 0) return null;
    const day = '(\\d{4})\\s*(?:[./-]|년)\\s*(\\d{1,2})\\s*(?:[./-]|월)\\s*(\\d{1,2})\\s*(?:일|\\.)?';
    const pattern = new RegExp(`^계약기간\\s*[:：]?\\s*${day}\\s*[~∼～–]\\s*${day}`);
    const found = pattern.exec(source.slice(at));
    if (!found) return null;
    const day0 = (y, m, d) => {
      const candidate = `${y}-${String(m).padStart(2, '0')}-${String(d).padStart(2, '0')}`;
      return valid(candidate) ? candidate : '';
    };
    const start = day0(found[1], found[2], found[3]);
    const end = day0(found[4], found[5], found[6]);
    return ordered(start, end) ? { start, end } : null;
  }

  // ---- what the screen lists -------------------------------------------------------------

  const range = (start, end) => (start || end ? `${text(start)} ~ ${text(end)}` : '');
  const byName = (a, b) => text(a.name).localeCompare(text(b.name), 'ko') || compare(text(a.personId), text(b.personId));

  /** Active members by name, then recognition number, each with its current plan (or null). */
  function listMembers(members) {
    return list(members).filter(isActive).sort(byName).map((member) => ({ member, plan: eligibility().latestProvisionPlan(member) }));
  }

  /** The cells of the plan list, one row per active member. */
  function listRow(member, plan, index) {
    const p = object(plan);
    return [
      String(index + 1), text(member.personId), text(p.seq), text(member.birthDate), text(member.name), text(p.benefitClass),
      text(p.benefit) || BENEFIT, text(p.contractDate || member.benefitContractDate), text(member.contractStart), text(member.contractEnd),
      range(member.recognitionStart, member.recognitionEnd), text(p.writtenDate), text(p.noticeDate), plan ? range(p.start, p.end) : '',
      text(p.number), text(member.careGrade), text(p.viewConsent), text(p.viewAllowed), text(p.consent), text(p.consentMethod),
      text(p.consentDate), text(p.consenter), text(p.relationship),
    ];
  }

  /** The member's versions, newest written date first, then newest update. */
  function newestFirst(member) {
    return [...history(member)].reverse().sort((a, b) => compare(text(b.writtenDate), text(a.writtenDate))
      || compare(text(b.updatedAt || b.createdAt), text(a.updatedAt || a.createdAt)));
  }

  /** The cells of one history entry. */
  function historyRow(member, plan, index) {
    return [
      String(index + 1), text(member.personId), text(plan.seq), text(plan.personalPlanNumber), text(plan.recipientName || member.name),
      text(plan.number), text(plan.benefitClass), text(plan.benefit) || BENEFIT, text(plan.start), text(plan.end), text(plan.writtenDate),
      text(plan.noticeDate), text(plan.reason), text(plan.author),
    ];
  }

  /** The identity line of a member: 수급자, number, grade and contract period. */
  function identityLine(member) {
    return `수급자 ${text(member.name)} · 장기요양관리번호 ${text(member.personId) || MSG.unregistered} · 등급 ${text(member.careGrade) || MSG.unregistered}`
      + ` · 계약기간 ${range(member.contractStart, member.contractEnd) || MSG.unregistered}`;
  }

  /**
   * The version choice: history entries newest first, each labelled, and the unsaved new
   * plan first when one is open.
   * @returns {{id: string, label: string}[]}
   */
  function versionChoices(member, open, isNew) {
    const keys = (plan) => [text(plan.writtenDate), text(plan.start), text(plan.createdAt), Number(plan.reportRevision) || 0];
    const entries = [...history(member)].reverse().sort((a, b) => {
      const left = keys(a);
      const right = keys(b);
      for (let i = 0; i < left.length; i += 1) if (left[i] !== right[i]) return left[i] < right[i] ? 1 : -1;
      return 0;
    });
    const choices = entries.map((plan) => ({
      id: text(plan.id),
      label: `${text(plan.writtenDate)} · ${range(plan.start, plan.end)} · ${text(plan.number)}`
        + (Number(plan.reportRevision) > 0 ? ` · 이력 ${plan.reportRevision}` : '')
        + (eligibility().provisionPlanComplete(plan) ? MSG.done : MSG.drafting),
    }));
    return isNew && open ? [{ id: text(open.id), label: MSG.newDraft }, ...choices] : choices;
  }

  /** The history entry to reuse: the most recently changed other version, or null. */
  function reuseSource(member, plan) {
    const others = history(member).filter((other) => text(other.id) !== text(object(plan).id));
    if (!others.length) return null;
    return others.reduce((found, other) => (text(other.updatedAt || other.createdAt) > text(found.updatedAt || found.createdAt) ? other : found));
  }

  /** The open plan with the needs and goals of another version. */
  function reuse(plan, source) {
    return { ...plan, items: copy(list(source.items)), goals: copy(object(source.goals)) };
  }

  /**
   * The common schedule line: the visits of the reference day (the first visit day of the
   * start month within the contract period, else the start) from the member's resolved
   * timetable.
   */
  function scheduleLine(member, plan) {
    const { contractStart: start, contractEnd: end } = object(plan);
    if (!ordered(start, end)) return MSG.enterPeriod;
    const scopes = list(schedules().monthScopes(member, start.slice(0, 7)));
    const days = scopes.flatMap((scope) => list(scope.entries).flatMap((entry) => list(entry.dates)))
      .filter((date) => date >= start && date <= end).sort();
    const day = days.length ? days[0] : start;
    const visits = scopes.flatMap((scope) => list(scope.entries)
      .filter((entry) => list(entry.dates).includes(day))
      .map((entry) => ({ at: text(entry.start), label: `${text(scope.worker)} ${text(entry.start)} ~ ${text(entry.end)}`.trim() })))
      .sort((a, b) => compare(a.at, b.at));
    if (!visits.length) return MSG.noTimetable;
    return `${day} 기준 · ${visits.map((visit) => visit.label).join(' / ')} · 수급자 정보·RFID 공통 시간표`;
  }

  /**
   * What the print of a plan made on screen shows, as texts only.
   * @returns {{title: string, identity: string, period: string, items: string[][], goals: string[][]}}
   */
  function printModel(member, plan) {
    const goals = object(plan.goals);
    return {
      title: '장기요양 급여제공계획서',
      identity: [text(plan.recipientName || member.name), text(member.personId) || MSG.unregistered, text(plan.number)].join(' · '),
      period: `적용기간 ${text(plan.start)} ~ ${text(plan.end)} · 작성일 ${text(plan.writtenDate)} · 작성자 ${text(plan.author)}`,
      itemHeader: ['필요영역', '세부목표', '필요내용', '세부제공내용', '수기작성', '작성자'],
      items: selected(plan).map((item) => [
        text(item.area), text(item.goal), text(item.need), item.detailSelected ? text(item.detail) : '',
        item.manualSelected ? text(item.manual) : '', text(item.writer),
      ]),
      goalHeader: ['필요영역', '목표', '주기', '시간(분)', '담당자'],
      goals: areasOf(plan).map((area) => {
        const goal = object(goals[area]);
        return [area, text(goal.goal), text(goal.frequency), text(goal.minutes), text(goal.worker)];
      }),
    };
  }

  return {
    BENEFIT, numberStem, blankItems, nextSeq, newPlan, areasOf, withItem, withGoal, isReport,
    saveProblem, applyContractPeriod, refreshMember, refreshLatestMembers, afterVersionSave, composeSave, periodFromText,
    listMembers, listRow, newestFirst, historyRow, identityLine, versionChoices, reuseSource, reuse, scheduleLine, printModel,
    MESSAGES: MSG,
  };
})();
careDefine('CareProvisionPlans', CareProvisionPlans);
