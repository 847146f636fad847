'use strict';
// The small page helpers every screen uses (`el`, `openModal`, the download, today) and the
// attendance calendar. The live copy of the center state, `save` and `persistCenter` are
// center-state.js's (`CareCenter`), loaded just before this file.
//
// Uses: CareCenter and center-state.js: centerMembers, rows, employeeDirectory, centerSaving (the
//   live copy and its commit), showAttendanceMessage; CareClock (today, the minute of the day);
//   careCore, CareMembers, CareEmployees (members and the directory synchronised at start),
//   CareAttendance (the judgement of the calendar), CareRfid, CareVisitRows, CareDates,
//   CareSchedules (visit fields, times, schedule change marks); attendance-review.js: openProfile,
//   openVisitContract, openVisitReview (the calendar's dialogs).

// The attendance calendar's recipient filter ("" for everyone); the recipient picker and
// the directory's link set it through `setRecipientFilter`.
let recipientFilter = '';

/**
 * An element whose text is `text` (as text, never markup).
 * @param {string} tag
 * @param {*} [text]
 * @param {string} [className]
 * @returns {HTMLElement}
 */
function el(tag, text, className) {
  const element = document.createElement(tag);
  if (text !== undefined && text !== null) element.textContent = String(text);
  if (className) element.className = className;
  return element;
}

/** Today "YYYY-MM-DD" in Asia/Seoul, whatever the computer's zone. */
function attendanceToday() {
  return CareClock.today();
}

const CARE_XLSX_TYPE = 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet';

/**
 * Hands `bytes` to the browser as a download named `fileName`. The address is given up a
 * minute later, once the browser has surely taken the file.
 * @param {BufferSource|Blob} bytes
 * @param {string} fileName
 * @param {string} [type]
 */
function careDownload(bytes, fileName, type = CARE_XLSX_TYPE) {
  const url = URL.createObjectURL(bytes instanceof Blob ? bytes : new Blob([bytes], { type }));
  const link = el('a');
  link.href = url;
  link.download = String(fileName);
  link.hidden = true;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60 * 1000);
}

/**
 * Puts `items` in this order as the children of `parent` after `first` (or from its start),
 * moving only what is out of place and removing the rest: redraws that keep most elements
 * touch only what changed.
 * @param {Element} parent
 * @param {Node[]} items
 * @param {Node|null} [first] a child that stays before them
 */
function careArrange(parent, items, first = null) {
  let at = first ? first.nextSibling : parent.firstChild;
  for (const item of items) {
    if (at === item) {
      at = at.nextSibling;
      continue;
    }
    parent.insertBefore(item, at);
  }
  while (at) {
    const after = at.nextSibling;
    at.remove();
    at = after;
  }
}

/** The id of a recipient's day in the calendar's lists and selections. */
function attendanceDayId(date, key) {
  return `${date}\u0000${key}`;
}

let careModalOrder = 0;

/** Shows `dialog` modally, stamped with the next modal order so the newest can be found. */
function openModal(dialog) {
  careModalOrder += 1;
  dialog.dataset.modalOrder = String(careModalOrder);
  dialog.showModal();
}

/**
 * Shows `date` on the attendance calendar: its chosen day and shown month, redrawn. Every
 * screen that wants the calendar at a day hands over here: the chosen day and month change
 * nowhere else.
 * @param {string} date "YYYY-MM-DD"
 * @param {{general?: boolean, attention?: boolean}} [sections] which of the day's two
 *   sections ("일반", "확인필요") to open or close with it
 */
function showAttendanceDate(date, sections = null) {
  selected = date;
  view = date;
  if (sections) recordSectionState = { ...recordSectionState, ...sections };
  render();
}

// When a window of a newer version takes the storage over, storage.js closes this page's
// connection for good and says so with this event. Nothing can be stored from here any
// more, so the reason goes where the boot puts what stops the page (the loading banner,
// which stays), besides the message line.
if (typeof window === 'object' && window && typeof window.addEventListener === 'function') {
  window.addEventListener('care-storage-closed', (event) => {
    const text = event.detail && event.detail.message;
    showAttendanceMessage(text);
    const banner = typeof document === 'undefined' ? null : document.getElementById('appLoading');
    if (!banner) return;
    banner.textContent = text;
    banner.classList.add('is-failed');
    banner.setAttribute('role', 'alert');
    banner.hidden = false;
  });
}

// Members for recipients of rows who have none, and workers linked to profiles: derived in
// memory at start and stored with the next commit.
(() => {
  const today = attendanceToday();
  const members = careCore('CareMembers') ? CareMembers.syncMembers(centerMembers, rows, today) : centerMembers;
  const employees = careCore('CareEmployees') ? CareEmployees.sync(employeeDirectory, members, rows, today) : employeeDirectory;
  CareCenter.adopt({ members, employees });
})();

/** The Seoul wall-clock time with milliseconds and its offset, "YYYY-MM-DDTHH:MM:SS.mmm+09:00". */
function careSeoulTimestamp() {
  return CareClock.seoulStamp();
}

// ==== The attendance calendar ==========================================================
// The month calendar and the chosen day's recipients of the RFID screen (their dialogs, the
// review, the profiles and the reset, are attendance-review.js).
// The judgement lives in CareAttendance; this half reads the live copy and draws. Later
// modules add to the drawing through `CARE_RENDER_STEPS` (each slot null until its module
// installs it), called in this order at the end of every `render`, with what the render
// computed:
//
//   issueList(month)   attendance-layout.js: the month's open issues
//   selection(month)   review-shortcuts.js: the issue-list selection's marks
//   range(month)       bulk-calendar.js: the calendar range's marks
//   manualCount(month) manual-count.js: "이번달 수기"
//
//   month = {month: "YYYY-MM", visits, issues, today, filter}; `visits` are the visible
//   visits of the shown month as {row, key, member, judged}, `issues` the issue groups.
//
// The chosen day's cards go through `CARE_DAY_STEPS.card(card, group)` when installed (the
// selection marks a card it holds).

// The chosen day, a day of the shown month, and which of the day's sections are open;
// other files move them only through `showAttendanceDate`.
let selected = attendanceToday();
let view = selected;
let recordSectionState = { general: false, attention: true };
var CARE_RENDER_STEPS = { issueList: null, selection: null, range: null, manualCount: null };
var CARE_DAY_STEPS = { card: null };

// What later modules lend the calendar and its dialogs (attendance-review.js). Each slot is
// null until its module fills it in one line; without it the calendar goes on without what
// it adds (the button does nothing, the range is empty, the offer is not made):
//   recipientInfo()                 master.js: the recipient information screen (the
//                                   toolbar's "수급자 정보")
//   attendanceView()                members.js: the RFID screen with its attendance view
//   rangeDates() → string[]         bulk-calendar.js: the days of the calendar range
//   openContract(row, {dates}?)     contract.js: the contract editor of a visit's recipient,
//                                   for the range's days when given
//   manualCare(rows) → boolean      manual-care-records.js: the hand records of the view rows
//                                   reviewed as "태그누락(수기)", which then save the review
//   backupAll() → Promise           member-backup.js: the recipients' backup, offered before
//                                   the attendance data are reset
var CARE_ATTENDANCE_HOOKS = {
  recipientInfo: null, attendanceView: null, rangeDates: null, openContract: null, manualCare: null, backupAll: null,
};
// The chosen day's recipient groups of the last render, by card id (`data-group`).
var attendanceDayGroups = new Map();

const ATTENDANCE_TEXT = {
  saved: '확인 내용을 이 브라우저에 저장했습니다.',
  rangeSaved: (count) => `선택한 ${count}개 방문의 확인사항을 저장했습니다.`,
  rangeFailed: '일괄 저장하지 못했습니다. 기존 기록은 유지했습니다.',
  demoBanner: 'RFID 7개 검출 항목을 색상별로 구분하는 예시 자료입니다.',
  demoNote: '실제 공단 자료를 조회하거나 수정하지 않습니다. 확인 메모는 이 브라우저에만 저장됩니다.',
  resetBanner: '엑셀을 가져오거나 일정을 등록해 주세요.',
  importedBanner: '가져온 엑셀과 등록 일정을 비교합니다. 파일은 서버에 업로드되지 않으며 기록은 이 브라우저에 저장됩니다.',
  modeRegistered: '등록 자료',
  modeImported: '엑셀 자료 · 롱텀 직접 연결 없음',
  noGeneral: '해당 수급자가 없습니다.',
  noAttention: '확인이 필요한 수급자가 없습니다.',
  reviewButton: '확인 내용 저장',
  choose: '선택하세요',
};

const attendanceViews = careCore('CareAttendance') ? CareAttendance.createViewCache() : null;
const attendanceJudged = careCore('CareAttendance') ? CareAttendance.createJudge() : null;

/** The present moment of the calendar's rules: today and the minute of the day in Seoul. */
function attendanceClock() {
  const stamp = CareClock.seoulStamp();
  const today = stamp.slice(0, 10);
  return { today, nowMinutes: Number(stamp.slice(11, 13)) * 60 + Number(stamp.slice(14, 16)) };
}

/** "YYYY-MM-DD" of a date. */
function fmt(date) {
  const value = date instanceof Date ? date : new Date(date);
  const pad = (n) => String(n).padStart(2, '0');
  return `${value.getFullYear()}-${pad(value.getMonth() + 1)}-${pad(value.getDate())}`;
}

/** Minutes since midnight of "HH:MM[:SS]", or null. */
function mins(time) {
  const seconds = CareDates.seconds(time);
  return seconds === null ? null : seconds / 60;
}

function formatTime(value, fallback = '미확인') { return CareAttendance.formatTime(value, fallback); }
function formatMinutes(value) { return CareAttendance.formatMinutes(value); }

// The visit view of every stored row, the shown month's planned visits included.
function attendanceViewRows() {
  return attendanceViews.view(rows, centerMembers, [String(view).slice(0, 7)]);
}

function visitOf(row) {
  const member = attendanceViews.memberOf(row);
  return { row, member, key: CareAttendance.visitKey(row, member) };
}

/**
 * The visits the calendar lists, dated on or before `throughDate`, matching the filter.
 * @param {string} [throughDate]
 * @returns {object[]} view rows
 */
function visibleRows(throughDate = attendanceToday()) {
  return visibleVisits(throughDate).map((visit) => visit.row);
}

function visibleVisits(throughDate = attendanceToday()) {
  const result = [];
  for (const row of attendanceViewRows()) {
    if (String(row.date) > throughDate) continue;
    const visit = visitOf(row);
    if (CareAttendance.matchesFilter(row, visit.key, recipientFilter)) result.push(visit);
  }
  return result;
}

const judgedOf = (row) => attendanceJudged(row, attendanceClock());
/** The issues of a visit at the present minute. */
function rfidIssues(row) { return judgedOf(row).issues; }
function status(row) { return judgedOf(row).status; }
function isReviewComplete(row) { return judgedOf(row).complete; }
function needsCheck(row) { return judgedOf(row).needs; }
/** True when the visit's review says it was done without tags and recorded by hand. */
function tagMissingSelected(row) { return CareAttendance.manualReview(row && row.review); }

// The fee name that tells family care: the plan's, else the row's.
const feeNameOf = (row) => String((row.personalPlan && row.personalPlan.feeName) || row.feeName || '');

// The shown month recipient by recipient: a part's visible visits, their judgements and
// open issues are kept while its view rows are the same array, the filter and the day the
// same, and (for a part with visits of yesterday or today, whose judgement follows the
// clock) the minute too. A render after one review thus judges one recipient again.
let attendanceMonthParts = new Map();

/**
 * The visible visits of `month` up to today with their judgements, and the month's open
 * issues in their order.
 * @returns {{visits: object[], issues: object[]}}
 */
function attendanceMonth(month, clock) {
  attendanceViewRows();
  const today = clock.today;
  const yesterday = CareDates.addDays(today, -1);
  const next = new Map();
  const visits = [];
  const issueLists = [];
  for (const part of attendanceViews.parts()) {
    const key = [month, today, part.latest >= yesterday ? clock.nowMinutes : '', recipientFilter].join('|');
    let known = attendanceMonthParts.get(part.id);
    if (!known || known.view !== part.view || known.key !== key) {
      const own = [];
      for (const row of part.view) {
        const date = String(row.date);
        if (date > today || date.slice(0, 7) !== month) continue;
        const visit = { row, member: part.member, key: CareAttendance.visitKey(row, part.member) };
        if (!CareAttendance.matchesFilter(row, visit.key, recipientFilter)) continue;
        visit.judged = attendanceJudged(row, clock);
        own.push(visit);
      }
      known = { view: part.view, key, visits: own, issues: CareAttendance.issueGroups(own) };
    }
    next.set(part.id, known);
    for (const visit of known.visits) visits.push(visit);
    issueLists.push(known.issues);
  }
  attendanceMonthParts = next;
  return { visits, issues: CareAttendance.mergeIssueGroups(issueLists) };
}

let attendanceLastDate = attendanceToday();
// After the reset the banner asks for data instead of describing the sample.
let attendanceWasReset = false;

/** Redraws the whole attendance view. */
function render() {
  if (!attendanceViews || typeof document === 'undefined') return;
  const byId = (id) => document.getElementById(id);
  if (!byId('calendar')) return;
  const clock = attendanceClock();
  attendanceLastDate = clock.today;
  const today = clock.today;
  const month = String(view).slice(0, 7);
  const { visits, issues } = attendanceMonth(month, clock);
  const byDay = new Map();
  for (const visit of visits) {
    const date = String(visit.row.date);
    if (!byDay.has(date)) byDay.set(date, []);
    byDay.get(date).push(visit);
  }
  renderHeader();
  renderStats(byDay.get(selected) || []);
  renderCalendar(month, byDay, today);
  renderDay(byDay.get(selected) || [], today);
  const summary = { month, visits, issues, today, filter: recipientFilter };
  for (const step of [CARE_RENDER_STEPS.issueList, CARE_RENDER_STEPS.selection, CARE_RENDER_STEPS.range, CARE_RENDER_STEPS.manualCount]) {
    if (typeof step === 'function') step(summary);
  }
}

function renderHeader() {
  const imported = rows.some((row) => row && row.source === 'excel');
  const mode = document.getElementById('dataMode');
  if (mode) mode.textContent = imported ? ATTENDANCE_TEXT.modeImported : ATTENDANCE_TEXT.modeRegistered;
  const banner = document.getElementById('attendanceBanner');
  if (imported) attendanceWasReset = false;
  if (banner) {
    if (imported) banner.replaceChildren(el('span', ATTENDANCE_TEXT.importedBanner));
    else if (attendanceWasReset) banner.replaceChildren(el('span', ATTENDANCE_TEXT.resetBanner));
    else banner.replaceChildren(el('strong', ATTENDANCE_TEXT.demoBanner), el('span', ATTENDANCE_TEXT.demoNote));
  }
  const info = document.getElementById('recipientInfoButton');
  if (info) {
    const active = centerMembers.filter((member) => member && member.status !== 'archived').length;
    info.textContent = `수급자 정보 ${active}명`;
  }
}

function renderStats(dayVisits) {
  const stats = document.getElementById('attendanceStats');
  const count = (test) => dayVisits.filter(test).length;
  const items = [
    ['선택일 일정', dayVisits.length, 'statVisits'],
    ['이번달 수기', 0, 'statManual'],
    ['확인 필요', count((visit) => visit.judged.needs), 'statAttention'],
    ['기록 확인됨', count((visit) => visit.judged.normal), 'statDone'],
  ];
  stats.replaceChildren(...items.map(([label, value, id]) => {
    const item = el('div', null, 'stat');
    item.id = id;
    item.append(el('dt', label), el('dd', value));
    return item;
  }));
}

function renderCalendar(month, byDay, today) {
  const [year, monthNumber] = month.split('-').map(Number);
  document.getElementById('monthTitle').textContent = `${year}년 ${monthNumber}월`;
  const calendar = document.getElementById('calendar');
  const cells = ['일', '월', '화', '수', '목', '금', '토'].map((name) => el('div', name, 'calendar-weekday'));
  const first = new Date(year, monthNumber - 1, 1).getDay();
  for (let blank = 0; blank < first; blank += 1) cells.push(el('div', null, 'calendar-blank'));
  const days = new Date(year, monthNumber, 0).getDate();
  const markers = attendanceChangeMarkers();
  for (let day = 1; day <= days; day += 1) {
    const date = `${month}-${String(day).padStart(2, '0')}`;
    const dayVisits = byDay.get(date) || [];
    const button = el('button', null, 'calendar-day');
    button.type = 'button';
    button.dataset.date = date;
    if (date === selected) {
      button.classList.add('is-selected');
      button.setAttribute('aria-pressed', 'true');
    }
    if (date > today) button.classList.add('is-future');
    const head = el('span', null, 'calendar-date');
    head.append(el('span', day, 'calendar-number'));
    const changed = date <= today ? markers.get(date) : null;
    if (changed && changed.length) head.append(dot('change', `시간표 변경: ${changed.join(', ')}`));
    const manual = [...new Set(dayVisits.filter((visit) => tagMissingSelected(visit.row)).map((visit) => String(visit.row.person)))];
    if (manual.length) head.append(dot('manual', `태그누락(수기): ${manual.join(', ')}`));
    button.append(head);
    if (dayVisits.length) button.append(el('span', `일정 ${dayVisits.length}건`, 'calendar-count'));
    const open = dayVisits.filter((visit) => visit.judged.needs).length;
    if (open) button.append(el('span', `확인 ${open}건`, 'calendar-attention'));
    cells.push(button);
  }
  calendar.replaceChildren(...cells);
}

function dot(kind, title) {
  const mark = el('span', null, `calendar-dot dot-${kind}`);
  mark.title = title;
  mark.setAttribute('role', 'img');
  mark.setAttribute('aria-label', title);
  return mark;
}

// Change markers of the members the filter lets through, kept while the members are the same.
let attendanceMarkers = { members: null, filter: null, map: new Map() };
function attendanceChangeMarkers() {
  if (attendanceMarkers.members === centerMembers && attendanceMarkers.filter === recipientFilter) return attendanceMarkers.map;
  const wanted = centerMembers.filter((member) => member && CareAttendance.matchesFilter({ person: member.name, personId: member.personId }, String(member.id), recipientFilter));
  const found = CareSchedules.changeMarkers(wanted);
  const map = found instanceof Map ? found : new Map(Object.entries(found || {}));
  attendanceMarkers = { members: centerMembers, filter: recipientFilter, map };
  return map;
}

function renderDay(dayVisits, today) {
  const [, monthNumber, day] = selected.split('-').map(Number);
  document.getElementById('dayTitle').textContent = `${monthNumber}월 ${day}일`;
  const list = document.getElementById('dayList');
  const future = selected > today;
  const groups = future ? [] : CareAttendance.recipientGroups(CareAttendance.orderVisits(dayVisits));
  const general = [];
  const attention = [];
  let normal = 0;
  for (const group of groups) {
    const open = group.visits.some((visit) => visit.judged.needs);
    (open ? attention : general).push(group);
    if (group.visits.every((visit) => visit.judged.normal)) normal += 1;
  }
  document.getElementById('dayCount').textContent = `수급자 수 ${groups.length} / ${normal}`;
  attendanceDayGroups = new Map(groups.map((group) => [group.id, group]));
  attendanceCardsNext = new Map();
  daySection(list, 'general', '일반', general, ATTENDANCE_TEXT.noGeneral);
  daySection(list, 'attention', '확인필요', attention, ATTENDANCE_TEXT.noAttention);
  attendanceCards = attendanceCardsNext;
}

// The two sections stay on the page; their cards are put in order in place, so a render
// that changed one recipient moves and restyles only that card.
function daySection(list, kind, title, groups, empty) {
  let section = list.querySelector(`:scope > .day-${kind}`);
  if (!section) {
    section = el('details', null, `day-section day-${kind}`);
    section.dataset.section = kind;
    const summary = el('summary', null, 'day-section-title');
    summary.append(el('span', title), el('span', '', 'day-section-count'));
    section.append(summary);
    section.addEventListener('toggle', () => { recordSectionState = { ...recordSectionState, [kind]: section.open }; });
    list.append(section);
  }
  section.open = Boolean(recordSectionState[kind]);
  section.querySelector('.day-section-count').textContent = ` ${groups.length}명`;
  const wanted = groups.length ? groups.map((group) => keptCard(group, kind)) : [el('p', empty, 'dialog-note')];
  careArrange(section, wanted, section.querySelector('summary'));
}

// The cards of the last drawn day, by group: a card whose visits and judgements are the
// same objects as then is drawn as it was (a review changes one recipient's objects only).
let attendanceCards = new Map();
let attendanceCardsNext = new Map();

function keptCard(group, kind) {
  const rowsOf = group.visits.map((visit) => visit.row);
  const judgedOf = group.visits.map((visit) => visit.judged);
  const same = (a, b) => a.length === b.length && a.every((item, index) => item === b[index]);
  const known = attendanceCards.get(group.id);
  let card;
  if (known && known.kind === kind && same(known.rows, rowsOf) && same(known.judged, judgedOf)) card = known.card;
  else card = recipientCard(group, kind);
  attendanceCardsNext.set(group.id, { kind, rows: rowsOf, judged: judgedOf, card });
  return card;
}

const GRADE_BADGES = ['5등급', '인지지원등급'];

function recipientCard(group, kind) {
  const card = el('article', null, 'recipient-card');
  card.dataset.group = group.id;
  card.dataset.memberKey = group.visits[0].key;
  card.dataset.date = String(group.visits[0].row.date);
  card.tabIndex = -1;
  const first = group.visits[0].row;
  const head = el('div', null, 'recipient-card-head');
  const open = group.visits.filter((visit) => !visit.judged.complete).flatMap((visit) => visit.judged.issues);
  const name = el('button', first.person, `link-button recipient-name ${CareRfid.nameClass(open)}`.trim());
  name.type = 'button';
  name.addEventListener('click', () => openProfile(first, 'person'));
  head.append(name);
  const grade = group.visits.map((visit) => [visit.row.sourceCareGrade, visit.row.registeredCareGrade]).flat().map((value) => String(value || ''))
    .find((value) => GRADE_BADGES.some((badge) => value.includes(badge)));
  if (grade) {
    const badge = el('span', GRADE_BADGES.find((value) => grade.includes(value)), 'badge grade-badge');
    badge.title = '급여 등급 표시 · 원본 이름 표기와 수급자 등록정보에서 확인';
    head.append(badge);
  }
  if (group.visits.some((visit) => feeNameOf(visit.row).includes('가족'))) {
    const family = el('span', '(가족)', 'family-mark');
    family.title = '수가명에 가족이 포함된 일정';
    head.append(family);
  }
  card.append(head);
  for (const visit of group.visits) card.append(visitLine(visit));
  if (typeof CARE_DAY_STEPS.card === 'function') CARE_DAY_STEPS.card(card, group, kind);
  return card;
}

// A visit without contract: no one-time change takes it and it is unexpected, or another
// worker's tag was paired with it, or it has the "계약에 없는 태그" issue.
function withoutContract(row, issues) {
  return (!row.singleScheduleAccepted && Boolean(row.personalUnexpected)) || Boolean(row.uncontractedProviderTag) || issues.some((issue) => issue.id === 7);
}

function visitLine(visit) {
  const { row, judged } = visit;
  const { issues } = judged;
  const reference = CareVisitRows.referenceTimes(row);
  const line = el('div', null, 'visit-line');
  line.dataset.visit = String(row.id);
  const who = el('div', null, 'visit-who');
  who.append(el('span', `${CareAttendance.halfOfDay(row)} (`));
  const worker = el('button', `요원: ${row.worker || '미확인'}`, `link-button ${CareRfid.fieldClass(issues, 'worker')}`.trim());
  worker.type = 'button';
  worker.addEventListener('click', () => openProfile(row, 'worker'));
  who.append(worker, el('span', ')'));
  if (row.scheduleChangeMarker) who.append(dot('change', '이 날짜부터 시간표가 변경되었습니다.'));
  if (tagMissingSelected(row)) who.append(dot('manual', '태그누락(수기)로 확인한 기록입니다.'));
  line.append(who);
  const noContract = withoutContract(row, issues);
  if (!judged.complete) {
    const badges = el('div', null, 'visit-badges');
    for (const issue of issues) {
      if (issue.id === 7 && noContract) continue;
      const badge = el('span', issue.label, `badge rfid-${issue.color}`);
      if (issue.detail) badge.title = issue.detail;
      badges.append(badge);
    }
    if (!issues.length) badges.append(el('span', judged.status, `badge ${judged.status === '정상' ? 'badge-calm' : 'rfid-pending'}`));
    line.append(badges);
  }
  const times = el('div', null, 'visit-times');
  const contract = el('button', null, 'link-button contract-button');
  contract.type = 'button';
  if (noContract) {
    contract.textContent = '계약에 없는 태그';
    contract.classList.add('is-uncontracted');
    contract.setAttribute('aria-label', '계약에 없는 태그 · 계약일정 변경 열기');
  } else {
    contract.textContent = `${row.personalPlan ? '개인 기준' : '계약'} ${formatTime(reference.start)} ~ ${formatTime(reference.end)}`;
  }
  contract.addEventListener('click', () => openVisitContract(visit));
  times.append(contract);
  const measured = CareRfid.visitTimes(row);
  if (!noContract) times.append(el('span', ` (${formatMinutes(measured.plannedMinutes)})`));
  line.append(times);
  if (row.personalPlan && !row.personalSynthetic && row.source !== 'excel') {
    line.append(el('div', `기록 일정 ${formatTime(row.start)} ~ ${formatTime(row.end)}`, 'visit-note'));
  }
  const deviation = issues.find((issue) => issue.id === 4);
  if (deviation) line.append(el('div', `${CareAttendance.halfOfDay(row)} 방문: ${deviation.detail}`, 'visit-note'));
  if (noContract && row.personalPlan) {
    line.append(el('div', `개인 기준 ${formatTime(row.personalPlan.start)} ~ ${formatTime(row.personalPlan.end)} (${formatMinutes(measured.plannedMinutes)})`, 'visit-note'));
  }
  const tags = el('div', null, 'visit-tags');
  tags.append(el('span', 'RFID '), el('span', formatTime(row.actualStart), CareRfid.fieldClass(issues, 'start')),
    el('span', ' ~ '), el('span', formatTime(row.actualEnd), CareRfid.fieldClass(issues, 'end')));
  const both = CareVisitRows.hasStart(row) && CareVisitRows.hasEnd(row);
  const length = el('span', both ? ` (${formatMinutes(measured.actualMinutes)})` : ' (시간 미확인)',
    judged.status === '정상' ? 'badge-calm-text' : CareRfid.fieldClass(issues, 'duration'));
  tags.append(length);
  line.append(tags);
  const worker6 = issues.find((issue) => issue.id === 6);
  if (worker6) line.append(el('div', worker6.detail, 'visit-note'));
  if (row.monthlyPlanMonth) line.append(el('div', `월간 일정계획 · ${row.monthlyPlanMonth}`, 'visit-note'));
  if (row.singleScheduleAccepted) line.append(el('div', '1회 변경 · 정상 처리', 'visit-note'));
  else if (row.historicalScheduleRecord) line.append(el('div', '이전 시간표 기준으로 확인', 'visit-note'));
  if (row.review && row.review.reason) line.append(el('div', `확인한 사항: ${CareAttendance.reasonLabel(row.review)}`, 'visit-note'));
  const edit = el('button', '수정', 'visit-edit');
  edit.type = 'button';
  edit.addEventListener('click', () => openVisitReview(visit));
  line.append(edit);
  return line;
}

// ---- calendar controls -------------------------------------------------------------------

if (typeof document === 'object' && document && document.getElementById('calendar')) {
  const shift = (months) => {
    const [year, month] = String(view).slice(0, 7).split('-').map(Number);
    const next = new Date(year, month - 1 + months, 1);
    view = fmt(next);
    render();
  };
  document.getElementById('prevMonth').addEventListener('click', () => shift(-1));
  document.getElementById('nextMonth').addEventListener('click', () => shift(1));
  document.getElementById('calendar').addEventListener('click', (event) => {
    const button = event.target.closest('.calendar-day');
    if (!button || event.defaultPrevented) return;
    selected = button.dataset.date;
    render();
  });
  const info = document.getElementById('recipientInfoButton');
  info.addEventListener('click', () => { if (CARE_ATTENDANCE_HOOKS.recipientInfo) CARE_ATTENDANCE_HOOKS.recipientInfo(); });
}

// The day changes while the page stays open: yesterday's open visits become due.
function checkAttendanceDate() {
  if (centerSaving) return;
  if (attendanceToday() !== attendanceLastDate) render();
}
// Only where the calendar is on the page (a test page without it must be able to end).
if (typeof document === 'object' && document && typeof document.addEventListener === 'function' && document.getElementById('calendar')) {
  window.setInterval(checkAttendanceDate, 30000);
  document.addEventListener('visibilitychange', () => { if (document.visibilityState === 'visible') checkAttendanceDate(); });
  window.addEventListener('focus', checkAttendanceDate);
}

/**
 * Shows the calendar for one recipient (a member id or a typed text), or for everyone
 * with "". The caller redraws.
 * @param {string} value
 */
function setRecipientFilter(value) {
  recipientFilter = String(value || '');
}

/**
 * Forgets what the calendar kept of the center before a reset and shows today, with the
 * banner that asks for data.
 */
function showAttendanceAfterReset() {
  attendanceViews.clear();
  attendanceMonthParts = new Map();
  attendanceWasReset = true;
  showAttendanceDate(attendanceToday());
}

/**
 * Opens the attendance calendar at `date` on one recipient (the employee directory's link).
 * @param {string} memberId
 * @param {string} date
 */
function openAttendanceDay(memberId, date) {
  setRecipientFilter(memberId);
  const search = document.getElementById('recipientSearch');
  const member = centerMembers.find((item) => item && String(item.id) === recipientFilter);
  if (search) search.value = member ? String(member.name || '') : '';
  if (CARE_ATTENDANCE_HOOKS.attendanceView) CARE_ATTENDANCE_HOOKS.attendanceView();
  showAttendanceDate(date);
}

// At start: the old built-in demonstration rows leave the live copy (and the next save),
// and with imported rows an empty chosen day moves to the latest imported day up to today.
(() => {
  if (!careCore('CareAttendance')) return;
  const kept = rows.filter((row) => !CareAttendance.legacyDemoRow(row));
  if (kept.length !== rows.length) CareCenter.adopt({ rows: kept });
  const today = attendanceToday();
  const imported = rows.filter((row) => row && row.source === 'excel' && String(row.date) <= today);
  if (!imported.length || typeof document !== 'object') return;
  if (visibleRows(today).some((row) => row.date === selected)) return;
  const latest = imported.reduce((best, row) => (String(row.date) > best ? String(row.date) : best), '');
  if (latest) {
    selected = latest;
    view = latest;
  }
})();
