'use strict';
// Rules of the page shell that several screens share: the period of a repeating
// office task, the Korean object particle of a task title, the order of the
// office notices, the screens with their location labels and back steps, and
// which key targets the back step must leave alone.
// Pure: no DOM, no storage, no clock. Dates come in as Seoul "YYYY-MM-DD" text.

// Uses: CareDates (calendar validity).
const CareShell = (() => {
  const dates = careUses('CareDates');
  const TITLE_MAX = 120;
  const FREQUENCIES = [['daily', '매일'], ['weekly', '매주'], ['monthly', '매월']];
  const DESTINATIONS = [
    ['', '이동 없음'], ['needs', '욕구사정'], ['counseling', '수급자 상담일지'],
    ['condition', '상태변화기록지'], ['plan', '급여제공계획서'], ['members', '수급자 정보'],
    ['eligibility', '본인부담률 업데이트'], ['rfid', 'RFID 출퇴근 달력'],
  ];
  const SELF_DIAGNOSIS_PREFIX = 'system:self-diagnosis|';
  const SELF_DIAGNOSIS_LAST_DAY = 7;
  const MSG_TITLE_REQUIRED = '해야 할 일을 입력해 주세요.';
  const MSG_TITLE_TOO_LONG = `해야 할 일은 ${TITLE_MAX}자 이내로 입력해 주세요.`;
  const MSG_FREQUENCY = '반복 주기를 선택해 주세요.';
  const MSG_DESTINATION = '공지 클릭 시 이동할 화면을 다시 선택해 주세요.';
  const MSG_NO_TASK = '할 일을 찾지 못했습니다. 공지를 새로 열어 주세요.';

  const HANGUL_FIRST = 0xac00;
  const HANGUL_LAST = 0xd7a3;
  const FINALS = 28;             // final-consonant slots of one Hangul syllable block

  /** True only for "YYYY-MM-DD" naming a real calendar day. */
  const validDate = (text) => dates().dateValid(text);

  function requireDate(date) {
    if (!validDate(date)) throw new Error(`날짜 형식이 올바르지 않습니다: ${date}`);
  }

  /**
   * The period a task's completion belongs to: the day, the Monday of the week,
   * or the month. A task shows again when today falls into a new period.
   * @param {'daily'|'weekly'|'monthly'} frequency
   * @param {string} date today in Seoul, "YYYY-MM-DD"
   * @returns {string}
   */
  function periodKey(frequency, date) {
    requireDate(date);
    if (frequency === 'daily') return date;
    if (frequency === 'monthly') return date.slice(0, 7);
    if (frequency === 'weekly') {
      const [y, m, d] = date.split('-').map(Number);
      const day = new Date(Date.UTC(y, m - 1, d));
      day.setUTCDate(d - ((day.getUTCDay() + 6) % 7));
      return day.toISOString().slice(0, 10);
    }
    throw new Error(MSG_FREQUENCY);
  }

  /**
   * "를" after a Hangul syllable without a final consonant, "을" after anything else.
   * @param {string} word
   */
  function objectParticle(word) {
    const last = String(word || '').trim().slice(-1);
    const code = last ? last.codePointAt(0) : 0;
    const open = code >= HANGUL_FIRST && code <= HANGUL_LAST && (code - HANGUL_FIRST) % FINALS === 0;
    return open ? '를' : '을';
  }

  function frequencyLabel(frequency) {
    const hit = FREQUENCIES.find(([value]) => value === frequency);
    return hit ? hit[1] : '';
  }

  function completionKey(task, today) {
    return `${task.id}|${periodKey(task.frequency, today)}`;
  }

  function memberName(members, memberId) {
    if (!memberId) return '';
    const member = (members || []).find((m) => m && m.id === memberId);
    return member ? String(member.name || '') : '';
  }

  /**
   * The office's own tasks still open today, in stored order.
   * @param {{tasks?: object[], completions?: object}} officeTasks
   * @param {object[]} members
   * @param {string} today
   * @returns {{task: object, key: string, text: string, detail: string}[]}
   */
  function openTaskNotices(officeTasks, members, today) {
    const completions = (officeTasks && officeTasks.completions) || {};
    const notices = [];
    for (const task of (officeTasks && officeTasks.tasks) || []) {
      if (!task || !frequencyLabel(task.frequency)) continue;
      const period = periodKey(task.frequency, today);
      const key = `${task.id}|${period}`;
      if (completions[key]) continue;
      const name = memberName(members, task.memberId);
      const title = String(task.title || '');
      notices.push({
        task, key,
        text: `${name ? `${name} · ` : ''}${title}${objectParticle(title)} 해야 합니다.`,
        detail: `${frequencyLabel(task.frequency)} · ${period}`,
      });
    }
    return notices;
  }

  function selfDiagnosisKey(today) {
    requireDate(today);
    return SELF_DIAGNOSIS_PREFIX + today.slice(0, 7);
  }

  /** Due on days 1 to 7 of a month until someone confirms it for that month. */
  function selfDiagnosisDue(officeTasks, today) {
    const day = Number(today.slice(8, 10));
    const completions = (officeTasks && officeTasks.completions) || {};
    return day <= SELF_DIAGNOSIS_LAST_DAY && !completions[selfDiagnosisKey(today)];
  }

  /**
   * The panel's order: the self-diagnosis item on top, then the notices that the
   * data derive, the office's tasks, and the notices of the care records last.
   */
  function orderNotices({ selfDiagnosis = [], system = [], tasks = [], records = [] }) {
    return [...selfDiagnosis, ...system, ...tasks, ...records];
  }

  function baseTasks(officeTasks) {
    const base = officeTasks && typeof officeTasks === 'object' ? officeTasks : {};
    return {
      ...base,
      tasks: Array.isArray(base.tasks) ? base.tasks : [],
      completions: base.completions && typeof base.completions === 'object' ? base.completions : {},
    };
  }

  /** Sets (stamp given) or clears (stamp null) one completion mark; returns a new object. */
  function withCompletion(officeTasks, key, stamp) {
    const next = baseTasks(officeTasks);
    const completions = { ...next.completions };
    if (stamp) completions[key] = stamp;
    else delete completions[key];
    return { ...next, completions };
  }

  function checkDestination(destination) {
    if (!DESTINATIONS.some(([value]) => value === destination)) throw new Error(MSG_DESTINATION);
  }

  /**
   * Adds a task; throws the message to show when the input cannot be a task.
   * @param {object} officeTasks
   * @param {{title: string, frequency: string, memberId?: string, destination?: string}} input
   * @param {string} id a new random UUID
   */
  function addTask(officeTasks, input, id) {
    const title = String(input.title || '').trim();
    if (!title) throw new Error(MSG_TITLE_REQUIRED);
    if (title.length > TITLE_MAX) throw new Error(MSG_TITLE_TOO_LONG);
    if (!frequencyLabel(input.frequency)) throw new Error(MSG_FREQUENCY);
    const destination = input.destination || '';
    checkDestination(destination);
    const next = baseTasks(officeTasks);
    const task = { id, title, frequency: input.frequency, memberId: input.memberId || '', destination };
    return { ...next, tasks: [...next.tasks, task] };
  }

  /** Changes a task's target recipient and destination; returns a new object. */
  function updateTask(officeTasks, id, { memberId = '', destination = '' }) {
    checkDestination(destination);
    const next = baseTasks(officeTasks);
    if (!next.tasks.some((task) => task.id === id)) throw new Error(MSG_NO_TASK);
    const tasks = next.tasks.map((task) => (task.id === id ? { ...task, memberId, destination } : task));
    return { ...next, tasks };
  }

  /** Removes a task and the completion marks that only it used. */
  function removeTask(officeTasks, id) {
    const next = baseTasks(officeTasks);
    const completions = {};
    for (const [key, stamp] of Object.entries(next.completions)) {
      if (!key.startsWith(`${id}|`)) completions[key] = stamp;
    }
    return { ...next, tasks: next.tasks.filter((task) => task.id !== id), completions };
  }

  // Screens of the main area. `area` is the global-menu button that is marked while
  // the screen shows; `location` the location line; `subViews` the child elements whose
  // visibility adds " › " and their label.
  const SCREENS = {
    assistHome: { area: 'home', location: '' },
    rfidModule: { area: 'rfid', location: 'RFID', subViews: [['attendanceView', '출퇴근 확인']] },
    recipientHome: { area: 'recipients', location: '수급자 관리' },
    masterModule: { area: 'recipients', location: '수급자 관리 › 수급자 정보' },
    recipientCareHome: { area: 'recipients', location: '수급자 관리 › 수급자 케어' },
    provisionHome: { area: 'recipients', location: '수급자 관리 › 급여제공' },
    careFormModule: { area: 'recipients', location: '수급자 관리 › 수급자 케어' },
    provisionPlanModule: { area: 'recipients', location: '수급자 관리 › 급여제공 › 급여제공계획서' },
    conditionModule: { area: 'recipients', location: '' },
    miscModule: { area: 'misc', location: '기타' },
    staffModule: {
      area: 'misc', location: '기타 › 직원관리',
      subViews: [['staffDirectory', '직원정보'], ['staffJournal', '직원변경 상담일지']],
    },
    relatedDocumentsModule: {
      area: 'misc', location: '기타 › 관련서류', subViews: [['termsChangeEditor', '표준약관변경사유서']],
    },
  };

  /**
   * The location line of a screen.
   * @param {string} screen id of the visible screen
   * @param {{visible?: string[], careTab?: string}} view ids of visible sub-views, the care form's tab
   */
  function locationText(screen, view = {}) {
    const entry = SCREENS[screen];
    if (!entry || !entry.location) return '';
    if (screen === 'careFormModule') {
      return `${entry.location} › ${view.careTab === 'needs' ? '욕구사정' : '상담일지'}`;
    }
    const visible = view.visible || [];
    const sub = (entry.subViews || []).find(([id]) => visible.includes(id));
    return sub ? `${entry.location} › ${sub[1]}` : entry.location;
  }

  /**
   * Where one back step leads from a screen, as an instruction the navigation carries out:
   * `show` a screen, `closeTerms` (back to the document list), `staffMenu`,
   * `conditionBack` (the screen's own button asks about unsaved work), `planTab`
   * (the plan screen steps through its tabs), `careForm` (asks first when unsaved),
   * or `stay`.
   * @param {string} screen
   * @param {{visible?: string[]}} view
   */
  function backStep(screen, view = {}) {
    const visible = view.visible || [];
    switch (screen) {
      case 'relatedDocumentsModule':
        return visible.includes('termsChangeEditor') ? { kind: 'closeTerms' } : { kind: 'show', screen: 'miscModule' };
      case 'miscModule':
      case 'rfidModule':
      case 'recipientHome':
        return { kind: 'show', screen: 'assistHome' };
      case 'conditionModule':
        return { kind: 'conditionBack' };
      case 'provisionPlanModule':
        return { kind: 'planTab' };
      case 'careFormModule':
        return { kind: 'careForm' };
      case 'masterModule':
      case 'recipientCareHome':
      case 'provisionHome':
        return { kind: 'show', screen: 'recipientHome' };
      case 'staffModule':
        return visible.includes('staffDirectory') || visible.includes('staffJournal')
          ? { kind: 'staffMenu' } : { kind: 'show', screen: 'miscModule' };
      default:
        return { kind: 'stay' };
    }
  }

  const TYPING_TAGS = new Set(['INPUT', 'TEXTAREA', 'SELECT']);
  const ACTING_TAGS = new Set(['BUTTON', 'A', 'SUMMARY']);
  const ACTING_ROLES = new Set(['textbox', 'searchbox', 'combobox', 'button', 'link', 'checkbox',
    'radio', 'tab', 'menuitem', 'menuitemcheckbox', 'menuitemradio', 'switch', 'option', 'spinbutton']);

  /**
   * True when Backspace or Space aimed at this element belongs to the element
   * (typing, pressing a button, following a link), so the back step must not take it.
   * @param {{tagName?: string, role?: string, editable?: boolean, href?: boolean}} target
   */
  function ownsKey(target) {
    if (!target) return false;
    const tag = String(target.tagName || '').toUpperCase();
    if (target.editable || TYPING_TAGS.has(tag)) return true;
    // An anchor without an address is plain text to the browser, unless a role says otherwise.
    if (ACTING_TAGS.has(tag) && (tag !== 'A' || target.href)) return true;
    return String(target.role || '').trim().toLowerCase().split(/\s+/).some((role) => ACTING_ROLES.has(role));
  }

  return {
    TITLE_MAX, FREQUENCIES, DESTINATIONS, SCREENS,
    validDate, periodKey, objectParticle, frequencyLabel, completionKey, openTaskNotices,
    selfDiagnosisKey, selfDiagnosisDue, orderNotices, withCompletion, addTask, updateTask, removeTask,
    locationText, backStep, ownsKey,
  };
})();
careDefine('CareShell', CareShell);
