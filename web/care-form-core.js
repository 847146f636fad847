'use strict';
// The counseling log (수급자 상담일지) as a record: the vocabulary of its form, a blank
// content, the header computed from the recipient and the day's schedule, the text that
// the copy button hands out, and the record steps of opening a month, saving a version and
// editing the transcript. One log belongs to one recipient and one month; a saved final
// log is never changed again: editing it saves a new version that names it as its parent.
// Pure: no DOM, no storage, no clock (times and new ids come in from the screen).

/**
 * @typedef {object} CounselingLog one element of the center document's `reports`
 * @property {string} id UUID of this version
 * @property {string} memberId
 * @property {string} month "YYYY-MM"
 * @property {string} day "YYYY-MM-DD", the consultation day
 * @property {'draft'|'final'} status
 * @property {string} createdAt
 * @property {string} [updatedAt]
 * @property {string} [parentId] the saved final log this version was derived from
 * @property {object} fields the form's content, see `blank`
 * @property {object} [headerSnapshot]
 *
 * @typedef {object} LogHeader computed, never edited
 * @property {string} name @property {string} personId @property {string} careGrade
 * @property {string} day @property {string} guardianName @property {string} worker
 * @property {string} managerName @property {string} contractStart @property {string} contractEnd
 * @property {string} schedules
 */
// Uses: CareDates (calendar checks), CareSchedules (the worker assigned on a day).
const CareFormCore = (() => {
  const { text, trimmed, list, object, copy } = CareValues;
  const dates = careUses('CareDates');
  const schedules = careUses('CareSchedules');

  const TITLE = '가정방문형 급여(통합재가서비스 포함) 급여관리 업무수행일지';
  const UNKNOWN = '미확인';
  const STATES = Object.freeze(['유지', '악화', '호전']);
  const PROVIDED = Object.freeze(['제공', '일부 제공', '미제공']);
  const PLAN_MODES = Object.freeze(['급여제공계획 유지', '욕구조사 재실시 및 급여제공계획서 재작성']);
  const FLAG_LABELS = Object.freeze([
    ['serviceChange', '서비스 욕구 변화 있음'],
    ['mentalChange', '수급자 심신상태 등 변화 있음'],
    ['noChange', '변화 없음'],
  ]);

  const freezeRows = (rows) => Object.freeze(rows.map((row) => Object.freeze(row)));
  const PERFORM = ['혼자수행', '지시(준비)도움', '직접(부축)도움', '전혀 수행할 수 없음'];
  const DAILY = ['0 혼자 할 수 있음', '1 지시(준비)도움', '2 직접(부축)도움', '3 전혀 수행할 수 없음'];
  const need = (id, label, options) => ({ id, label, options: Object.freeze([...options]) });

  const needs = freezeRows([
    need('disease', '보유질환', ['없음', '있음']),
    need('neuro', '뇌신경계', ['뇌졸중(뇌출혈, 뇌경색증)', '치매', '파킨슨병', '우울증']),
    need('cardio', '호흡·순환기계', ['고혈압', '협심증', '심근경색증', '천식', '만성폐쇄성폐질환']),
    need('metabolic', '내분비·대사', ['당뇨', '고지혈증']),
    need('musculoskeletal', '근골격계', ['관절염(퇴행성·류마티스)', '골다공증', '요통증', '골절·탈골 등 사고로 인한 후유증']),
    need('urinary', '비뇨생식기계', ['만성신부전', '요로감염', '만성방광염', '전립선비대']),
    need('sensory', '감각계', ['백내장', '녹내장', '난청', '만성중이염', '이명']),
    need('infection', '감염', ['결핵', '옴', '다제내성균(종류)']),
    need('otherDisease', '기타 질환', ['암(진단명)', '알레르기', '기타']),
    need('nutrition', '영양상태', ['양호', '불량', '식욕부진', '체중감소', '체중과다', '기타']),
    need('walking', '보행상태', ['자립보행 가능', '보장구를 사용하여 자립보행 가능', '부축해주면 보행 가능', '보장구를 사용하여 부축을 받아 보행 가능', '보행 불가']),
    need('stand', '신체기능 · 바닥에 앉은 상태에서 일어서기', PERFORM),
    need('rise', '신체기능 · 누운 상태에서 몸 일으켜 앉기', PERFORM),
    need('urination', '배뇨기능', ['양호', '요실금', '배뇨곤란(배뇨 시 통증, 배뇨지연 등)', '요의 느끼지 못함', '기타']),
    need('bowel', '배변기능', ['양호', '변실금', '잦은 설사', '변비', '변의 느끼지 못함', '기타']),
    need('eat', '일상생활기능 · 식사하기', DAILY),
    need('brush', '일상생활기능 · 양치질하기(틀니관리)', DAILY),
    need('wash', '일상생활기능 · 세수하기', DAILY),
    need('toilet', '일상생활기능 · 화장실(이동변기) 사용하기', DAILY),
    need('cognition', '인지기능', ['양호', '기억력 저하 · 단기', '기억력 저하 · 장기', '지남력 저하 · 시간', '지남력 저하 · 장소', '지남력 저하 · 사람', '판단력 저하', '이해력 저하', '주의력 저하']),
    need('behavior', '행동증상', ['없음', '있음']),
    need('household', '동거인', ['독거', '배우자', '자녀', '며느리·사위', '형제·자매', '손자녀', '부모', '친척', '기타']),
  ]);

  /** Needs rows that take one option only. */
  const exclusive = new Set(['disease', 'walking', 'stand', 'rise', 'eat', 'brush', 'wash', 'toilet', 'behavior']);

  const changes = freezeRows([
    { id: 'nutrition', group: '식사 및 영양상태', label: '식사 및 영양상태' },
    { id: 'walking', group: '신체상태', label: '보행' },
    { id: 'body', group: '신체상태', label: '신체기능' },
    { id: 'elimination', group: '신체상태', label: '배뇨·배변기능' },
    { id: 'hygiene', group: '일상생활기능', label: '위생관리' },
    { id: 'daily', group: '일상생활기능', label: '일상생활수행' },
    { id: 'cognitive', group: '인지기능', label: '인지기능' },
    { id: 'behavior', group: '행동증상', label: '행동증상' },
    { id: 'environment', group: '가족 및 생활환경', label: '가족 및 생활환경' },
    { id: 'overall', group: '기타 및 종합의견', label: '기타 및 종합의견' },
  ]);

  const services = freezeRows([
    { id: 'physical', benefit: '방문요양', area: '신체활동지원' },
    { id: 'cognitiveCare', benefit: '방문요양', area: '인지관리지원' },
    { id: 'emotional', benefit: '방문요양', area: '정서지원' },
    { id: 'housework', benefit: '방문요양', area: '일상생활지원, 환경관리, 개인활동지원(가사 및 일상생활지원)' },
    { id: 'cognitiveActivity', benefit: '방문요양', area: '인지활동지원' },
    { id: 'bath', benefit: '방문목욕', area: '전문목욕' },
    { id: 'health', benefit: '방문간호', area: '건강관리' },
    { id: 'nursing', benefit: '방문간호', area: '간호처치' },
  ]);

  const programs = freezeRows([
    { id: 'stimulation', label: '인지자극활동' },
    { id: 'together', label: '일상생활 함께하기' },
  ]);

  const blankService = () => ({ need: '', provided: '', content: '', reason: '' });
  const blankProgram = () => ({ plan: '', provided: '', content: '', reason: '', future: '' });

  /** The content of a new log: nothing chosen, every state and provision unknown. */
  function blank() {
    return {
      needs: {},
      needNotes: {},
      needDetails: {},
      changes: Object.fromEntries(changes.map((item) => [item.id, { state: '', text: '' }])),
      services: Object.fromEntries(services.map((row) => [row.id, blankService()])),
      programs: Object.fromEntries(programs.map((row) => [row.id, blankProgram()])),
      plan: { consultation: '', serviceChange: false, mentalChange: false, noChange: false, planMode: '', notes: '' },
    };
  }

  const hhmm = (time) => text(time).slice(0, 5);
  const distinctJoined = (names, separator) => [...new Set(names.map((name) => trimmed(name)).filter(Boolean))].join(separator);

  /**
   * The log's header on `day`: the recipient's identity, and who visits that day by the
   * month's resolved scopes (a scope is active when one of its entries has the day).
   * @param {object} member
   * @param {string} day "YYYY-MM-DD"
   * @param {object[]} scopes the member's resolved scopes of the day's month
   * @returns {LogHeader}
   */
  function header(member, day, scopes) {
    const record = object(member);
    const when = text(day);
    const active = list(scopes).filter((scope) => scope && list(scope.entries).some((entry) => list(entry && entry.dates).includes(when)));
    let worker = distinctJoined(active.map((scope) => text(scope.worker)), ', ');
    if (!worker && member && dates().dateValid(when)) {
      const found = schedules();
      worker = trimmed(found ? found.assignedWorkerAt(record, when) : record.assignedWorker);
    }
    const visits = [];
    for (const scope of active) {
      for (const entry of list(scope.entries)) {
        if (entry && list(entry.dates).includes(when)) visits.push(`${text(scope.worker)} ${hhmm(entry.start)}~${hhmm(entry.end)}`);
      }
    }
    return {
      name: text(record.name),
      personId: text(record.personId),
      careGrade: text(record.careGrade),
      day: when,
      guardianName: trimmed(record.guardianName) || text(record.name),
      worker,
      managerName: text(record.managerName),
      contractStart: text(record.contractStart),
      contractEnd: text(record.contractEnd),
      schedules: visits.join(' / '),
    };
  }

  const labelOfNeed = new Map(needs.map((row) => [row.id, row.label]));
  const shown = (value) => (Array.isArray(value) ? value.map(text).join(', ') : text(value));
  const orUnknown = (value) => text(value) || UNKNOWN;

  /**
   * The whole log as plain text, every section in the form's order.
   * @param {CounselingLog} report
   * @param {LogHeader} h
   */
  function text_(report, h) {
    const log = object(report);
    const head = object(h);
    const fields = object(log.fields);
    const chosen = object(fields.needs);
    const notes = object(fields.needNotes);
    const lines = [
      TITLE,
      `수급자: ${text(head.name)} / 인정번호: ${text(head.personId)} / 등급: ${text(head.careGrade)}`,
      `방문(상담)일자: ${text(log.day)}`,
      `수급자(보호자): ${text(head.guardianName)} / 급여제공자: ${text(head.worker)} / 시설장: ${text(head.managerName)}`,
      '', '[욕구조사]',
    ];
    for (const row of needs) {
      const options = list(chosen[row.id]).map(text).filter(Boolean);
      const note = trimmed(notes[row.id]);
      if (!options.length && !note) continue;
      lines.push(`${row.label}: ${options.join(', ')}${note ? ` / ${note}` : ''}`);
    }
    for (const [id, details] of Object.entries(object(fields.needDetails))) {
      for (const [option, detail] of Object.entries(object(details))) {
        const value = shown(detail);
        if (trimmed(value)) lines.push(`${labelOfNeed.get(id) || id} · ${option}: ${value}`);
      }
    }
    const symptoms = list(chosen.behaviorSymptoms).map(text).filter(Boolean);
    if (symptoms.length) lines.push(`행동증상 세부: ${symptoms.join(', ')}`);

    lines.push('', '[심신상태 및 환경변화]');
    const judged = object(fields.changes);
    for (const item of changes) {
      const value = object(judged[item.id]);
      const name = item.group === item.label ? item.label : `${item.group} · ${item.label}`;
      const state = item.id === 'overall' ? '' : ` [${orUnknown(value.state)}]`;
      lines.push(`${name}${state}: ${text(value.text)}`);
    }

    lines.push('', '[급여제공확인]');
    const provided = object(fields.services);
    for (const row of services) {
      const value = object(provided[row.id]);
      lines.push(`${row.benefit} · ${row.area}: 필요내용 ${text(value.need)} / 제공여부 ${orUnknown(value.provided)} / 확인내용 ${text(value.content)} / 미제공 사유 ${text(value.reason)}`);
    }
    const held = object(fields.programs);
    for (const row of programs) {
      const value = object(held[row.id]);
      lines.push(`${row.label}: 제공계획 ${text(value.plan)} / 제공여부 ${orUnknown(value.provided)} / 확인내용 ${text(value.content)} / 미제공 사유 ${text(value.reason)} / 향후계획 ${text(value.future)}`);
    }

    const plan = object(fields.plan);
    lines.push('', '[수급자 상담 후 향후계획]',
      `상담내용: ${text(plan.consultation)}`,
      `수급자 욕구 확인: ${FLAG_LABELS.filter(([key]) => plan[key] === true).map(([, label]) => label).join(', ')}`,
      `급여제공계획 재작성 여부: ${text(plan.planMode)}`,
      `급여제공 관련 유의사항 및 세부계획: ${text(plan.notes)}`);
    return lines.join('\n');
  }

  // ---- records -------------------------------------------------------------------------

  const requireStamp = (now, where) => {
    if (!text(now) || Number.isNaN(Date.parse(text(now)))) throw new TypeError(`${where}: the time stamp "now" is missing`);
    return text(now);
  };
  const requireId = (id, where) => {
    if (!trimmed(id)) throw new TypeError(`${where}: a new id is missing`);
    return text(id);
  };

  /** The month a log belongs to: its `month`, else the month of its day. */
  const monthOf = (report) => text(object(report).month) || text(object(report).day).slice(0, 7);

  // Latest `updatedAt` first; a missing one counts as empty and sorts last; among equals the
  // one stored later wins (it was appended after the other).
  const byUpdated = (a, b) => (text(b.report.updatedAt) > text(a.report.updatedAt) ? 1
    : text(b.report.updatedAt) < text(a.report.updatedAt) ? -1 : b.at - a.at);

  /**
   * The log of a recipient's month that opening shows: the one saved last, or null.
   * @param {CounselingLog[]} reports
   * @param {string} memberId
   * @param {string} month
   */
  function latestLog(reports, memberId, month) {
    const found = list(reports)
      .map((report, at) => ({ report, at }))
      .filter(({ report }) => report && text(report.memberId) === text(memberId) && monthOf(report) === month)
      .sort(byUpdated);
    return found.length ? found[0].report : null;
  }

  /** Every log of a recipient, newest day first, then newest save (the history dialog's order). */
  function logsOf(reports, memberId) {
    return list(reports)
      .map((report, at) => ({ report, at }))
      .filter(({ report }) => report && text(report.memberId) === text(memberId))
      .sort((a, b) => (text(b.report.day) > text(a.report.day) ? 1 : text(b.report.day) < text(a.report.day) ? -1 : byUpdated(a, b)))
      .map(({ report }) => report);
  }

  /**
   * What opening a recipient's month shows: a copy of the log saved last, or a new log with
   * the needs of the month before copied in (never its judgement, services or plan).
   * @param {CounselingLog[]} reports
   * @param {string} memberId
   * @param {string} month "YYYY-MM"
   * @param {{id: string, now: string}} fresh the id and creation time of a new log
   * @returns {{report: CounselingLog, saved: boolean, previousMonth: string}} previousMonth
   *   the month whose needs were copied, "" when none
   */
  function openMonth(reports, memberId, month, { id, now } = {}) {
    if (!dates().monthValid(month)) throw new TypeError(`CareFormCore.openMonth: month "${month}" is no month`);
    const saved = latestLog(reports, memberId, month);
    if (saved) return { report: copy(saved), saved: true, previousMonth: '' };
    const report = {
      id: requireId(id, 'CareFormCore.openMonth'),
      memberId: text(memberId),
      month,
      day: `${month}-01`,
      status: 'draft',
      createdAt: requireStamp(now, 'CareFormCore.openMonth'),
      fields: blank(),
    };
    const before = dates().previousMonth(month);
    const previous = latestLog(reports, memberId, before);
    if (!previous) return { report, saved: false, previousMonth: '' };
    const from = object(previous.fields);
    report.fields.needs = copy(object(from.needs));
    report.fields.needNotes = copy(object(from.needNotes));
    report.fields.needDetails = copy(object(from.needDetails));
    report.needsSource = { reportId: text(previous.id), month: before };
    return { report, saved: false, previousMonth: before };
  }

  /**
   * The log with the needs of a needs document copied over its own.
   * @param {CounselingLog} report
   * @param {{id: string, effectiveFrom: string, needs?: object, needNotes?: object, needDetails?: object}} document
   */
  function withNeedsDocument(report, document) {
    const source = object(document);
    const fields = {
      ...object(report.fields),
      needs: copy(object(source.needs)),
      needNotes: copy(object(source.needNotes)),
      needDetails: copy(object(source.needDetails)),
    };
    return {
      ...report,
      fields,
      needsSource: { documentId: text(source.id), effectiveFrom: text(source.effectiveFrom) },
      needsSourceDocument: copy(source),
    };
  }

  /**
   * The version that a save stores. An edited final log becomes a new version with a new id
   * and its parent named, so the final log itself stays as it was saved.
   * @param {CounselingLog} report the open log
   * @param {{final: boolean, id: string, now: string, header: LogHeader}} options `id` is
   *   used only when a new version is needed
   * @returns {CounselingLog}
   */
  function savedVersion(report, { final, id, now, header: snapshot } = {}) {
    const at = requireStamp(now, 'CareFormCore.savedVersion');
    const next = copy(report);
    if (dates().dateValid(text(next.day))) next.month = next.day.slice(0, 7);
    if (next.status === 'final') {
      next.parentId = next.id;
      next.id = requireId(id, 'CareFormCore.savedVersion');
      next.createdAt = at;
    }
    next.status = final ? 'final' : 'draft';
    next.updatedAt = at;
    next.headerSnapshot = copy(object(snapshot));
    return next;
  }

  /** The reports with `report` in place of the one with its id, or appended. */
  function withReport(reports, report) {
    const all = list(reports);
    const at = all.findIndex((one) => one && one.id === report.id);
    return at < 0 ? [...all, report] : all.map((one, index) => (index === at ? report : one));
  }

  /**
   * One edit of the transcript. The transcript the log had when it was shown clean (the
   * baseline) goes into the history once, on the first edit that differs from it.
   * @param {CounselingLog} report
   * @param {{text: string, baseline: string, archived: boolean, consultationDay: string,
   *   month: string, now: string, today: string}} edit
   * @returns {{report: CounselingLog, archived: boolean}} archived: the baseline is in the history
   */
  function transcriptEdit(report, edit) {
    const at = requireStamp(edit && edit.now, 'CareFormCore.transcriptEdit');
    if (!dates().dateValid(text(edit.today))) throw new TypeError('CareFormCore.transcriptEdit: today is missing');
    const value = text(edit.text);
    const baseline = text(edit.baseline);
    let next = { ...report };
    let archived = Boolean(edit.archived);
    if (!archived && baseline.trim() && value !== baseline) {
      const entry = {
        text: baseline,
        consultationDate: text(report.consultationDate) || text(report.day),
        receivedAt: text(report.transcriptReceivedAt),
        replacedAt: at,
      };
      next.transcriptHistory = [...list(report.transcriptHistory), entry];
      archived = true;
    }
    next.transcript = value;
    if (value.trim()) {
      next = {
        ...next,
        consultationDate: text(edit.consultationDay),
        day: text(edit.consultationDay),
        month: text(edit.month),
        transcriptReceivedAt: at,
        transcriptReceivedDate: text(edit.today),
      };
    }
    return { report: next, archived };
  }

  return Object.freeze({
    TITLE, UNKNOWN, STATES, PROVIDED, PLAN_MODES, FLAG_LABELS,
    needs, exclusive, changes, services, programs,
    blank, header, text: text_,
    monthOf, latestLog, logsOf, openMonth, withNeedsDocument, savedVersion, withReport, transcriptEdit,
  });
})();
careDefine('CareFormCore', CareFormCore);
