'use strict';
// Hand records of visits that went without RFID tags: the work item of each visit under
// review (its recipient, whether it is family care, the times and note to confirm), the
// checks before printing, the pages of the paper forms (chunks of seven visits of one
// recipient and month) and the print document itself as one HTML page. Every value of a
// visit, a member or the user reaches that page only through `escapeHtml`.
// Pure: no DOM, no storage, no clock (the time of saving comes in as a parameter).

// Uses: CareDates (valid dates), CareMemberRecords (the recipient of a visit), CareVisitRows
// (the planned times of a visit), CareMonthly (the fee of the monthly plan on the visit's date).
const CareManualCare = (() => {
  const { text, trimmed, list, object } = CareValues;
  const dates = careUses('CareDates');
  const memberRecords = careUses('CareMemberRecords');
  const visitRows = careUses('CareVisitRows');
  const monthly = careUses('CareMonthly');

  const FAMILY = '가족';
  const CHUNK = 7;                 // visit columns of one record page
  const WEEKS = 5;                 // week rows of one confirmation page
  const DEFAULT_CENTER = '금잔화재가장기요양기관';
  const MARK = '□';
  const MSG_NO_PAGES = '가족요양은 인쇄할 서류가 없습니다.';
  const MSG_TIMES = '실제 시작·종료시간을 확인하세요.';
  const MSG_NOW = 'CareManualCare.handRecords: now, the time of saving, is missing';

  /** The service rows of the record form, in order: section, label, pre-printed mark. */
  const SERVICE_ROWS = Object.freeze([
    ['신체활동 지원', '개인위생(옷갈아입기, 세면, 구강청결, 몸단장 도움 등)', true],
    ['신체활동 지원', '몸 씻기 도움', true],
    ['신체활동 지원', '식사 도움(영양관리 등)', true],
    ['신체활동 지원', '체위변경', true],
    ['신체활동 지원', '이동 도움(보행, 보장구사용 등 도움)', true],
    ['신체활동 지원', '화장실 이용하기', true],
    ['신체활동 지원', '제공시간(분)', false],
    ['인지활동 지원', '인지자극활동(분)', false],
    ['인지활동 지원', '일상생활 함께하기(분)', false],
    ['인지관리 지원', '인지행동변화 관리 등(분)', false],
    ['정서지원', '의사소통 도움 등 말벗, 격려(분)', false],
    ['가사 및 일상생활 지원', '식사준비, 청소 및 주변정리 정돈, 세탁 등', true],
    ['가사 및 일상생활 지원', '개인활동지원(외출 시 동행 등)', true],
    ['가사 및 일상생활 지원', '제공시간(분)', false],
    ['변화 상태', '신체기능 ①호전 ②유지 ③악화', false],
    ['변화 상태', '식사기능 ①호전 ②유지 ③악화', false],
    ['변화 상태', '인지기능 ①호전 ②유지 ③악화', false],
    ['변화 상태', '배변변화: 대변·소변 실수 횟수', false],
  ].map(([section, label, mark]) => Object.freeze({ section, label, mark })));

  const HTML_ESCAPES = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' };

  /** Any value as text that HTML shows literally, in element content and in quoted attributes. */
  function escapeHtml(value) {
    return text(value).replace(/[&<>"']/g, (char) => HTML_ESCAPES[char]);
  }

  const TIME = /^([01]\d|2[0-3]):([0-5]\d)(?::[0-5]\d)?$/;

  /** Minutes since midnight of a valid 24-hour "HH:MM" (or "HH:MM:SS"), else null. */
  function clockMinutes(value) {
    const match = TIME.exec(text(value));
    return match ? Number(match[1]) * 60 + Number(match[2]) : null;
  }

  /**
   * Minutes from `start` to `end` when both are valid 24-hour times and the end is after the
   * start, else null: a hand record never runs past midnight.
   */
  function minutesBetween(start, end) {
    const from = clockMinutes(start);
    const to = clockMinutes(end);
    return from === null || to === null || to <= from ? null : to - from;
  }

  /** A stored or tagged time as the time field shows it ("9:05:00" → "09:05"), else "". */
  function fieldTime(value) {
    const source = trimmed(value);
    const clock = /(?:^|T)(\d{1,2}):(\d{2})/.exec(source);
    if (!clock) return '';
    const time = `${clock[1].padStart(2, '0')}:${clock[2]}`;
    return clockMinutes(time) === null ? '' : time;
  }

  const dayOf = (date) => Number(text(date).slice(8, 10));
  const monthOf = (date) => Number(text(date).slice(5, 7));

  /** The week of the month a date falls into: the smallest whole number not below day / 7. */
  function weekOfMonth(date) {
    return Math.ceil(dayOf(date) / 7);
  }

  /**
   * The five week lines of a confirmation page: for week n, "<month>월 <days joined by ·>일"
   * over the distinct days of `visitDates` in that week, or "" for a week without visit.
   * @param {string[]} visitDates dates of one month
   * @returns {string[]}
   */
  function weekLines(visitDates) {
    const valid = [...new Set(list(visitDates).map(text).filter((date) => dates().dateValid(date)))].sort();
    return Array.from({ length: WEEKS }, (_, index) => {
      const days = valid.filter((date) => weekOfMonth(date) === index + 1);
      return days.length ? `${monthOf(days[0])}월 ${days.map(dayOf).join('·')}일` : '';
    });
  }

  // The fees of the monthly plan's entries that cover the date.
  function monthlyFees(member, date) {
    const core = monthly();
    if (!core || !member) return [];
    const fees = [];
    for (const scope of core.scopesFor(core.planAt(member, date))) {
      for (const entry of list(scope && scope.entries)) {
        if (list(entry && entry.dates).includes(date)) fees.push(text(entry.feeName) || text(scope.feeName));
      }
    }
    return fees;
  }

  /**
   * Family care (가족요양) needs no paper: the fee of the visit's plan, its own fee, or the
   * fee of the monthly plan on its date names it.
   * @param {object} visit a row of the visit view
   * @param {object|null} member
   */
  function familyCare(visit, member) {
    const plan = object(visit && visit.personalPlan);
    return [text(plan.feeName), text(visit && visit.feeName), ...monthlyFees(member, text(visit && visit.date))]
      .some((fee) => fee.includes(FAMILY));
  }

  /**
   * @typedef {object} WorkItem
   * @property {string} id the visit's id
   * @property {object} visit the row of the visit view
   * @property {object|null} member the recipient's member record
   * @property {string} key the recipient's member key
   * @property {boolean} family
   * @property {string} date
   * @property {string} start
   * @property {string} end
   * @property {string} note
   */

  /**
   * The work item of each visit under review, its times from the visit's earlier hand
   * record, else its tags, else its planned times; its note from the earlier hand record.
   * @param {object[]} visits rows of the visit view
   * @param {object[]} members
   * @returns {WorkItem[]}
   */
  function workItems(visits, members) {
    const find = memberRecords().memberFinder(list(members));
    return list(visits).filter(Boolean).map((visit) => {
      const member = find(visit);
      const earlier = object(object(visit.review).manualCare);
      const planned = visitRows().referenceTimes(visit);
      const pick = (...values) => values.map(fieldTime).find(Boolean) || '';
      return {
        id: text(visit.id),
        visit,
        member,
        key: member ? text(member.id) : memberRecords().keyFor(visit, members),
        family: familyCare(visit, member),
        date: text(visit.date),
        start: pick(earlier.start, visit.actualStart, visit.actualStartAt, planned.start),
        end: pick(earlier.end, visit.actualEnd, visit.actualEndAt, planned.end),
        note: text(earlier.note),
      };
    });
  }

  /** The recipient's name as the visit names it, else as the member does. */
  const nameOf = (item) => trimmed(item.visit && item.visit.person) || trimmed(item.member && item.member.name);

  /** "<date> · <recipient> · <worker>", with " · 가족요양" for family care. */
  function itemTitle(item) {
    const title = `${text(item.date)} · ${nameOf(item)} · ${trimmed(item.visit && item.visit.worker)}`;
    return item.family ? `${title} · 가족요양` : title;
  }

  /** The refusal of printing for the first visit without valid times, else "". */
  function timesProblem(items) {
    const found = list(items).find((item) => !item.family && minutesBetween(item.start, item.end) === null);
    return found ? `${nameOf(found)} ${text(found.date)}: ${MSG_TIMES}` : '';
  }

  /**
   * The pages of the print document: the visits other than family care, grouped by recipient
   * and month (recipients in Korean order), sorted by date and start, cut into chunks of seven.
   * @param {WorkItem[]} items
   * @returns {{key: string, month: string, items: WorkItem[]}[]}
   */
  function pages(items) {
    const groups = new Map();
    for (const item of list(items)) {
      if (item.family) continue;
      const key = `${item.key}\u0000${text(item.date).slice(0, 7)}`;
      CareValues.append(groups, key, item);
    }
    const ordered = [...groups.values()].sort((a, b) => nameOf(a[0]).localeCompare(nameOf(b[0]), 'ko')
      || text(a[0].key).localeCompare(text(b[0].key)) || text(a[0].date).slice(0, 7).localeCompare(text(b[0].date).slice(0, 7)));
    const result = [];
    for (const group of ordered) {
      const sorted = [...group].sort((a, b) => text(a.date).localeCompare(text(b.date)) || text(a.start).localeCompare(text(b.start)));
      for (let at = 0; at < sorted.length; at += CHUNK) {
        result.push({ key: sorted[0].key, month: text(sorted[0].date).slice(0, 7), items: sorted.slice(at, at + CHUNK) });
      }
    }
    return result;
  }

  /**
   * The hand record of every visit by id, as the review stores it.
   * @param {WorkItem[]} items
   * @param {string} now ISO time of saving
   * @returns {Object<string, {start: string, end: string, note: string, printedAt: string, family: boolean}>}
   */
  function handRecords(items, now) {
    if (typeof now !== 'string' || !now) throw new TypeError(MSG_NOW);
    const records = {};
    for (const item of list(items)) {
      records[item.id] = { start: text(item.start), end: text(item.end), note: text(item.note), printedAt: item.family ? '' : now, family: Boolean(item.family) };
    }
    return records;
  }

  // ---- the print document ------------------------------------------------------------

  const PAGE_STYLE = `
@page { size: A4 portrait; margin: 9mm; }
html, body { margin: 0; padding: 0; background: #fff; color: #000; }
body { font-family: "Malgun Gothic", "맑은 고딕", "Apple SD Gothic Neo", "Noto Sans CJK KR", "Noto Sans KR", "NanumGothic", sans-serif; font-size: 8.5pt; word-break: keep-all; }
.sheet { break-after: page; page-break-after: always; }
.sheet:last-child { break-after: auto; page-break-after: auto; }
.form-line { margin: 0 0 2mm; font-size: 8pt; }
h1 { margin: 0 0 3mm; text-align: center; font-size: 15pt; }
h2 { margin: 4mm 0 2mm; font-size: 11pt; }
table { width: 100%; border-collapse: collapse; table-layout: fixed; }
td, th { border: 0.2mm solid #000; padding: 0.8mm 1mm; text-align: center; vertical-align: middle; overflow-wrap: anywhere; }
th { font-weight: 700; background: #f2f2f2; }
td.label { text-align: left; }
td.note { height: 18mm; vertical-align: top; text-align: left; white-space: pre-wrap; }
td.sign { height: 10mm; }
.notes { margin: 2mm 0 0; padding-left: 4mm; font-size: 8pt; }
.footer { margin-top: 8mm; text-align: center; font-size: 12pt; font-weight: 700; }
.empty { margin: 20mm 0; text-align: center; font-size: 12pt; }
`;

  const cell = (tag, value, attributes = '') => `<${tag}${attributes}>${escapeHtml(value)}</${tag}>`;
  const td = (value, attributes = '') => cell('td', value, attributes);
  const th = (value, attributes = '') => cell('th', value, attributes);

  // The recipient's fields of a page, from its first visit and member.
  function recipientOf(page, centerName) {
    const first = page.items[0];
    const member = object(first.member);
    return {
      name: nameOf(first),
      birthDate: trimmed(member.birthDate),
      grade: trimmed(member.careGrade),
      number: trimmed(first.visit && first.visit.personId) || trimmed(member.personId),
      center: trimmed(centerName) || DEFAULT_CENTER,
    };
  }

  // One body row of the record: a section cell (spanning its run of rows) only on the run's first row.
  function recordRows(items) {
    const columns = (value) => Array.from({ length: CHUNK }, (_, index) => (index < items.length ? value(items[index]) : ''));
    const rows = [
      { section: '일정 관리', label: '월/일', values: columns((item) => `${monthOf(item.date)}월 ${dayOf(item.date)}일`) },
      { section: '제공 시간', label: '총시간', values: columns((item) => { const total = minutesBetween(item.start, item.end); return total === null ? '' : `${total}분`; }) },
      { section: '제공 시간', label: '시작시간', values: columns((item) => item.start) },
      { section: '제공 시간', label: '종료시간', values: columns((item) => item.end) },
      ...SERVICE_ROWS.map((row) => ({ section: row.section, label: row.label, values: columns(() => (row.mark ? MARK : '')) })),
      { section: '특이사항', label: '제공 중 특이사항', values: columns((item) => item.note), className: 'note' },
      { section: '서명', label: '장기요양요원 성명(서명)', values: columns(() => ''), className: 'sign' },
      { section: '서명', label: '수급자 또는 보호자 성명(서명)', values: columns(() => ''), className: 'sign' },
    ];
    return rows.map((row, index) => {
      const first = index === 0 || rows[index - 1].section !== row.section;
      let span = 1;
      while (first && index + span < rows.length && rows[index + span].section === row.section) span += 1;
      const section = first ? td(row.section, span > 1 ? ` rowspan="${span}"` : '') : '';
      const values = row.values.map((value) => td(value, row.className ? ` class="${row.className}"` : '')).join('');
      return `<tr>${section}${td(row.label, ' class="label"')}${values}</tr>`;
    }).join('');
  }

  function recordPage(page, centerName) {
    const who = recipientOf(page, centerName);
    const widths = ['11%', '24%', ...Array.from({ length: CHUNK }, () => '9.28%')];
    return `<section class="sheet record">`
      + `<p class="form-line">${escapeHtml('■ 노인장기요양보험법 시행규칙 [별지 제12호서식]')}</p>`
      + `<h1>${escapeHtml('장기요양급여 제공기록지(방문요양)')}</h1>`
      + `<table><colgroup>${widths.map((width) => `<col style="width:${width}">`).join('')}</colgroup><tbody>`
      + `<tr>${th('수급자 성명')}${td(who.name)}${th('생년월일', ' colspan="2"')}${td(who.birthDate, ' colspan="2"')}${th('등급')}${td(who.grade, ' colspan="2"')}</tr>`
      + `<tr>${th('장기요양인정번호')}${td(who.number)}${th('기관명', ' colspan="2"')}${td(who.center, ' colspan="5"')}</tr>`
      + recordRows(page.items)
      + `</tbody></table>`
      + `<p class="notes">${escapeHtml('제공 서비스의 체크·제공시간, 변화상태와 서명은 실제 확인 후 기입하세요.')}</p>`
      + `</section>`;
  }

  function confirmationPage(page, centerName) {
    const who = recipientOf(page, centerName);
    const [year, month] = page.month.split('-').map(Number);
    const weeks = weekLines(page.items.map((item) => item.date));
    const delivery = ['□ 직접　□ 우편', '□ SNS　□ 팩스', '□ 기타'].map(escapeHtml).join('<br>');
    return `<section class="sheet confirmation">`
      + `<h1>${escapeHtml('장기요양 급여제공 수기기록지 제공 확인서')}</h1>`
      + `<table><tbody><tr>${th('수급자 성명')}${th('생년월일')}${th('장기요양 등급')}${th('장기요양인정번호')}</tr>`
      + `<tr>${td(who.name)}${td(who.birthDate)}${td(who.grade)}${td(who.number)}</tr></tbody></table>`
      + `<h2>${escapeHtml(`${year}년 ${month}월`)}</h2>`
      + `<table><colgroup><col style="width:10%"><col style="width:30%"><col style="width:14%"><col style="width:24%"><col style="width:22%"></colgroup><tbody>`
      + `<tr>${th('주별')}${th('급여제공일자')}${th('발부일자')}${th('전달방법')}${th('수령자(서명 또는 인)')}</tr>`
      + weeks.map((line, index) => `<tr>${td(`${index + 1}주`)}${td(line)}${td('월　일')}<td>${delivery}</td>${td('', ' class="sign"')}</tr>`).join('')
      + `</tbody></table>`
      + `<ul class="notes"><li>${escapeHtml('수기로 작성한 급여제공기록지는 주 1회 수급자 또는 보호자에게 제공합니다.')}</li>`
      + `<li>${escapeHtml('직접: 사본 또는 원본 2부 중 1부를 직접 전달 · SNS: 메신저나 문자메시지로 사진을 전송')}</li></ul>`
      + `<p class="footer">${escapeHtml(who.center)}</p>`
      + `</section>`;
  }

  /**
   * The print document of the work items: one A4 HTML page (Korean) with a record page and a
   * confirmation page per chunk, or the note that family care prints nothing.
   * @param {WorkItem[]} items
   * @param {{centerName?: string}} [options]
   * @returns {string}
   */
  function printDocument(items, { centerName = '' } = {}) {
    const chunks = pages(items);
    const body = chunks.length
      ? chunks.map((page) => recordPage(page, centerName) + confirmationPage(page, centerName)).join('')
      : `<p class="empty">${escapeHtml(MSG_NO_PAGES)}</p>`;
    return `<!doctype html><html lang="ko"><head><meta charset="utf-8">`
      + `<title>${escapeHtml('장기요양급여 제공기록지')}</title><style>${PAGE_STYLE}</style></head><body>${body}</body></html>`;
  }

  return {
    SERVICE_ROWS, CHUNK,
    escapeHtml, clockMinutes, minutesBetween, fieldTime, weekOfMonth, weekLines, familyCare, workItems, itemTitle,
    timesProblem, pages, handRecords, printDocument,
    MESSAGES: { noPages: MSG_NO_PAGES, times: MSG_TIMES },
  };
})();
careDefine('CareManualCare', CareManualCare);
