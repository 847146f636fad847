'use strict';
// The standard terms change statement (표준약관 변경사유서): its fields, the values a member
// and a permanent change give them, and the A4 layout of the printed page as a table model
// (column and row sizes in 1/7200 inch, cells with their lines) that a print frame draws.
// Pure: no DOM, no storage, no clock (dates come in as parameters).

// Uses: CareDates (weekdays, minutes), CareWeeklyContract (the weekday label, the rules in
// force), CareEligibility (the qualification of a month, when that core is on the page).
const CareTermsChange = (() => {
  const { text, trimmed, list, object } = CareValues;
  const dates = careUses('CareDates');
  const weeklyContracts = careUses('CareWeeklyContract');
  const eligibility = careUses('CareEligibility');

  /** The statement's fields, in the order of the form. */
  const FIELDS = Object.freeze([
    'name', 'birthDate', 'personId', 'careGrade', 'validity', 'qualification', 'address', 'reason',
    'beforeBenefit', 'beforeTime', 'beforeDays', 'afterBenefit', 'afterTime', 'afterDays',
    'documentDate', 'signer', 'institution', 'manager',
  ]);
  const BENEFIT = '방문요양';
  const DEFAULT_INSTITUTION = '금잔화재가장기요양기관';
  const WEEK = Object.freeze(['월', '화', '수', '목', '금', '토', '일']);   // Monday first, as printed
  const WEEKDAY_NUMBER = Object.freeze({ 일: 0, 월: 1, 화: 2, 수: 3, 목: 4, 금: 5, 토: 6 });
  const CHECKED = new Set(['■', '☑']);
  const MARKS = new Set(['■', '□', '☑', '☐']);
  const RANGE = /([월화수목금토일])\s*[~〜∼\-–]\s*([월화수목금토일])/g;

  // Column widths and row heights in 1/7200 inch, as the statement's form fixes them.
  const COLUMNS = Object.freeze([9239, 5560, 8207, 12635, 6692]);
  const ROW = 3125;
  const CHANGE_ROW = 2882;
  const CHANGE_KINDS_ROW = 4482;
  const DECLARATION_ROW = 17443;

  /** A field set with every field empty. */
  function empty() {
    return Object.fromEntries(FIELDS.map((field) => [field, '']));
  }

  /** Only the statement's fields of `values`, each as text. */
  function fieldsOf(values) {
    const given = object(values);
    return Object.fromEntries(FIELDS.map((field) => [field, text(given[field])]));
  }

  /**
   * The weekdays a days text marks, Monday to Sunday: "매일" and a full range mark all;
   * marks written as ■/□/☑/☐ are read as written; ranges such as 월~금 mark the days between;
   * otherwise every weekday letter of the text counts ("월요일" counts as 월 alone).
   * @param {string} days
   * @returns {{day: string, checked: boolean}[]}
   */
  function weekdayMarks(days) {
    const source = text(days);
    const checked = new Set();
    if (source.includes('매일')) WEEK.forEach((day) => checked.add(day));
    else if ([...source].some((char) => MARKS.has(char))) {
      const pattern = /([■□☑☐])\s*([월화수목금토일])/g;
      for (const [, mark, day] of source.matchAll(pattern)) if (CHECKED.has(mark)) checked.add(day);
    } else {
      // The 일 of 요일 is no Sunday.
      let rest = source.replace(/요일/g, '');
      rest = rest.replace(RANGE, (whole, from, to) => {
        const first = WEEK.indexOf(from);
        const last = WEEK.indexOf(to);
        for (let step = 0; step <= (last - first + 7) % 7; step += 1) checked.add(WEEK[(first + step) % 7]);
        return ' ';
      });
      for (const char of rest) if (WEEK.includes(char)) checked.add(char);
    }
    return WEEK.map((day) => ({ day, checked: checked.has(day) }));
  }

  /** "■월 □화 …": the marks as printed. */
  function marksText(days) {
    return weekdayMarks(days).map(({ day, checked }) => `${checked ? '■' : '□'}${day}`).join(' ');
  }

  /** A name of two to four Hangul syllables with a space between the syllables; others as given. */
  function spacedName(name) {
    const value = trimmed(name);
    return /^[가-힣]{2,4}$/.test(value) ? [...value].join(' ') : value;
  }

  /** Who signs for the institution: its head as its name calls it. */
  function managerTitle(institution) {
    const name = trimmed(institution);
    if (name.endsWith('장')) return name;
    if (name.endsWith('기관') || name.endsWith('센터')) return `${name}장`;
    return name ? `${name} 기관장` : '기관장';
  }

  /** The institution's signature line of the declaration. */
  function managerLine(institution, manager) {
    return `${managerTitle(institution)} : ${spacedName(manager)}  (인/서명)`;
  }

  /** Every date "YYYY-MM-DD" of a text written "YYYY.MM.DD". */
  function printDates(value) {
    return text(value).replace(/(\d{4})-(\d{2})-(\d{2})/g, '$1.$2.$3');
  }

  /** "2027년 3월 15일" of a date, blank spaces for the office to fill in without one. */
  function dateLine(date) {
    const found = /^(\d{4})-(\d{2})-(\d{2})$/.exec(trimmed(date));
    if (!found) return '        년      월      일';
    return `${found[1]}년 ${Number(found[2])}월 ${Number(found[3])}일`;
  }

  /** One line per rule: start ~ end (minutes), with its weekdays when there are several rules. */
  function timeLines(rules) {
    const given = list(rules);
    const { seconds } = dates();
    const label = weeklyContracts().label;
    return given.map((rule) => {
      const start = text(rule.start).slice(0, 5);
      const end = text(rule.end).slice(0, 5);
      const minutes = Math.round((seconds(rule.end) - seconds(rule.start)) / 60);
      const line = `${start} ~ ${end} (${Number.isFinite(minutes) ? minutes : 0}분)`;
      return given.length > 1 ? `${line} · ${label(rule.weekdays)}` : line;
    }).join('\n');
  }

  /** The weekday label of all days of the rules. */
  function daysLabel(rules) {
    return weeklyContracts().label(list(rules).flatMap((rule) => list(rule.weekdays)));
  }

  /** The member's qualification text for a month ("" when none is recorded). */
  function qualificationOf(member, month) {
    const core = eligibility();
    return core ? text(core.display(member, month).current) : '';
  }

  // What every statement takes from the member itself.
  function memberPart(member, institution) {
    const start = trimmed(member.recognitionStart);
    const end = trimmed(member.recognitionEnd);
    return {
      name: text(member.name), birthDate: text(member.birthDate), personId: text(member.personId), careGrade: text(member.careGrade),
      validity: start && end ? `${start} ~ ${end}` : '', address: text(member.address),
      signer: text(member.name), institution: trimmed(institution) || DEFAULT_INSTITUTION, manager: text(member.managerName),
    };
  }

  /**
   * A statement of a chosen recipient: the current weekly contract as the before values,
   * the after values and the reason left to the office.
   * @param {object} member
   * @param {{today: string, institution?: string}} context
   */
  function recipientFields(member, { today, institution } = {}) {
    if (!today) throw new TypeError('CareTermsChange.recipientFields: today is missing');
    const rules = weeklyContracts().rules(member);
    return {
      ...empty(), ...memberPart(member, institution),
      qualification: qualificationOf(member, today.slice(0, 7)),
      beforeBenefit: BENEFIT, beforeTime: timeLines(rules), beforeDays: daysLabel(rules), afterBenefit: BENEFIT, documentDate: today,
    };
  }

  /**
   * The statement of a prepared permanent change: old and new rules, dated on the change's
   * effective date.
   * @param {object} member the member as it was before the change
   * @param {{effectiveFrom: string, rules: object[], beforeRules: object[]}} change
   * @param {{institution?: string}} [context]
   */
  function changeFields(member, change, { institution } = {}) {
    const effectiveFrom = text(change.effectiveFrom);
    return {
      ...empty(), ...memberPart(member, institution),
      qualification: qualificationOf(member, effectiveFrom.slice(0, 7)),
      beforeBenefit: BENEFIT, beforeTime: timeLines(change.beforeRules), beforeDays: daysLabel(change.beforeRules),
      afterBenefit: BENEFIT, afterTime: timeLines(change.rules), afterDays: daysLabel(change.rules), documentDate: effectiveFrom,
    };
  }

  /** The weekday label of checked weekday numbers (0 Sunday … 6 Saturday). */
  function daysFromChecks(weekdays) {
    return weeklyContracts().label(weekdays);
  }

  /** The weekday numbers a days text marks (for the form's check boxes). */
  function checksFromDays(days) {
    return weekdayMarks(days).filter((mark) => mark.checked).map((mark) => WEEKDAY_NUMBER[mark.day]);
  }

  const cell = (lines, options = {}) => ({ lines: Array.isArray(lines) ? lines.map(text) : text(lines).split('\n'), span: 1, rows: 1, size: 10, bold: false, align: 'center', ...options });
  const row = (cells, height = ROW) => ({ height, cells });

  /**
   * The printed page as a table: `columns` widths and each row's `height` in 1/7200 inch;
   * each cell's `lines`, column `span`, row span `rows`, font `size` in points, `bold`,
   * `align`. Every value is text for the drawer to insert as text.
   * @param {object} values the statement's fields
   */
  function layout(values) {
    const fields = fieldsOf(values);
    const section = (title) => row([cell(title, { span: 5, size: 11, bold: true })]);
    const changeRows = (label, benefit, time, days) => [
      row([cell(label, { rows: 2 }), cell(benefit), cell(time, { span: 3 })], CHANGE_ROW),
      row([cell('이용일'), cell(marksText(days), { span: 3 })], CHANGE_ROW),
    ];
    return {
      columns: [...COLUMNS],
      width: COLUMNS.reduce((sum, width) => sum + width, 0),
      top: '35mm',
      left: '30mm',
      rows: [
        row([cell('표준약관 변경사유서', { span: 5, size: 15 })]),
        section('수급자 정보'),
        row([cell('성    명'), cell(spacedName(fields.name), { span: 2, size: 13 }), cell('생 년 월 일'), cell(printDates(fields.birthDate))]),
        row([cell('장기요양인정번호'), cell(fields.personId, { span: 2 }), cell('등   급'), cell(fields.careGrade)]),
        row([cell('유 효 기 간'), cell(printDates(fields.validity), { span: 2 }), cell('본인부담금구분'), cell(fields.qualification)]),
        row([cell('주    소'), cell(fields.address, { span: 4, align: 'left' })]),
        section('서비스 이용 변경내역'),
        row([cell('변 경 내 역'), cell(['□ 급여종류 및 내용 (개인별장기이용계획서 내용 변경 등)', '□ 급여비용 □수급자자격기준 ■ 서비스제공시간 □ 기타(      )'], { span: 4, align: 'left' })], CHANGE_KINDS_ROW),
        row([cell('변 경 사 유'), cell(fields.reason, { span: 4 })]),
        row([cell('구    분'), cell('급여종류'), cell('급여이용시간', { span: 3 })]),
        ...changeRows('변경 전', fields.beforeBenefit, fields.beforeTime, fields.beforeDays),
        ...changeRows('변경 후', fields.afterBenefit, fields.afterTime, fields.afterDays),
        row([cell([
          '위 내용과 같이 개인별장기요양이용계획서 급여제공 내용을 변경함.',
          dateLine(fields.documentDate),
          `수급자(보호자) : ${spacedName(fields.signer)}  (인/서명)`,
          managerLine(fields.institution, fields.manager),
        ], { span: 5 })], DECLARATION_ROW),
      ],
    };
  }

  /** Which line of the declaration cell is the date (printed larger). */
  const DATE_LINE = 1;

  return {
    FIELDS, BENEFIT, DEFAULT_INSTITUTION, DATE_LINE,
    empty, fieldsOf, weekdayMarks, marksText, spacedName, managerTitle, managerLine, printDates, dateLine,
    timeLines, daysLabel, qualificationOf, recipientFields, changeFields, daysFromChecks, checksFromDays, layout,
  };
})();
careDefine('CareTermsChange', CareTermsChange);
