'use strict';
// The "기타" area: its menu and the related-documents list. The terms change statement is
// this file's own (openTermsChangeEditor()); documents of later modules join the list
// through the slots below.
//
// The standard terms change statement lives here as one sheet (toolbar, status line, form)
// in the related-documents screen. The permanent schedule change borrows the same sheet for
// its document check and gives it back with what it held (TermsChangeSheet.lend / giveBack),
// so both write the same related document entries (`officeTasks.relatedDocuments`).
//
// Uses: CareCenter and center-state.js: officeTasks, centerProfile, centerMembers (the related
//   documents and their commit); CareTermsChange (the statement's fields), CareMemberRecords;
//   assist.js: showCenterScreen, recipientMenuCard; app.js: el, careSeoulTimestamp; members.js:
//   memberToday, openMemberEdit; employees.js: showStaffMenu (the staff card).

// What later modules lend the related documents; each slot is null until its module fills
// it in one line:
//   cognitiveWorkbook()   cognitive-workbook.js (not on the page yet): opens the cognitive
//                         activity workbook (its card waits disabled without it)
//   termsChangePrint      terms-change-print.js: the statement's printer,
//                         {prepare(fields) → boolean, open() → Promise<boolean>} (without
//                         it the print says it failed)
var CARE_RELATED_DOCUMENT_HOOKS = { cognitiveWorkbook: null, termsChangePrint: null };

function showMisc() {
  showCenterScreen('miscModule');
}

function showRelatedDocuments() {
  document.getElementById('termsChangeEditor').hidden = true;
  const list = document.getElementById('relatedDocumentsList');
  list.hidden = false;
  // Built on each visit: a document module that loaded later enables its card.
  const action = (open) => (open ? () => open() : null);
  const ready = '새 서류가 들어올 자리입니다.';
  list.replaceChildren();
  recipientMenuCard(list, 'relatedDocumentCard', 1, '준비 중', ready, null);
  recipientMenuCard(list, 'relatedDocumentCard', 2, '준비 중', ready, null);
  recipientMenuCard(list, 'relatedDocumentCard', 3, '표준약관변경사유서(시간표 영구변경)', '변경 전·후 서비스 시간과 사유 작성 · 인쇄',
    action(openTermsChangeEditor));
  recipientMenuCard(list, 'relatedDocumentCard', 4, '준비 중', ready, null);
  recipientMenuCard(list, 'relatedDocumentCard', 5, '인지훈련 워크북', '월별 인지활동 워크북 만들기 · 인쇄',
    action(CARE_RELATED_DOCUMENT_HOOKS.cognitiveWorkbook));
  recipientMenuCard(list, 'relatedDocumentCard', 6, '준비 중', ready, null);
  showCenterScreen('relatedDocumentsModule');
}

(() => {
  const cards = document.getElementById('miscCards');
  recipientMenuCard(cards, 'miscCard', 1, '직원관리', '직원정보 · 직원변경 상담일지', () => showStaffMenu());
  recipientMenuCard(cards, 'miscCard', 2, '관련서류', '서류 작성 · 저장 · 인쇄', () => showRelatedDocuments());
})();

/** The statement sheet: its form, its saved documents and its printing. */
const TermsChangeSheet = (() => {
  const KIND = 'standard-terms-change';
  const MAX_LENGTH = 500;
  const MSG_NEW = '수급자 정보를 선택하고 변경 전·후 내용과 사유를 확인하세요.';
  const MSG_FILLED = '등록된 수급자 정보와 기본 계약시간을 불러왔습니다. 변경 후 내용과 사유를 작성하세요.';
  const MSG_NO_MEMBER = '수급자를 먼저 선택하세요.';
  const MSG_SAVED = '문서 저장완료';
  const MSG_SAVE_FAILED = '문서를 저장하지 못했습니다.';
  const MSG_LOADED = '저장한 문서를 불러왔습니다.';
  const MSG_PRINTING = '인쇄 설정: A4 · 배율 100% · 머리글/바닥글 해제. 프린터 또는 PDF 저장을 선택하세요.';
  const MSG_PRINT_FAILED = '인쇄 창을 열지 못했습니다. 브라우저 인쇄 설정을 확인하세요.';
  const NO_DATE = '날짜 미입력';
  const NO_NAME = '이름 미입력';
  // Check boxes Monday to Sunday, as weekday numbers (0 is Sunday).
  const WEEK = [[1, '월'], [2, '화'], [3, '수'], [4, '목'], [5, '금'], [6, '토'], [0, '일']];
  const LABELS = {
    name: '성명', birthDate: '생년월일', personId: '장기요양인정번호', careGrade: '등급', validity: '유효기간',
    qualification: '본인부담금구분', address: '주소', reason: '변경 사유',
    beforeBenefit: '변경 전 급여종류', beforeTime: '변경 전 급여이용시간', beforeDays: '변경 전 이용일',
    afterBenefit: '변경 후 급여종류', afterTime: '변경 후 급여이용시간', afterDays: '변경 후 이용일',
    documentDate: '작성일', signer: '수급자(보호자)', institution: '기관명', manager: '관리책임자',
  };
  const MULTILINE = new Set(['reason', 'beforeTime', 'afterTime']);

  let sheet = null;       // built on first use: the page may boot without ever showing it
  let parts = null;
  let memberId = '';
  let documentId = null;
  let inputListener = null;

  const byId = (id) => document.getElementById(id);
  const documents = () => (Array.isArray(officeTasks.relatedDocuments) ? officeTasks.relatedDocuments : []);
  const institutionName = () => String(centerProfile && centerProfile.name ? centerProfile.name : '').trim();
  const memberById = (id) => centerMembers.find((member) => member && String(member.id) === String(id)) || null;

  function button(label, action, className) {
    const node = el('button', label, className);
    node.type = 'button';
    node.addEventListener('click', action);
    return node;
  }

  function field(name) {
    const label = el('label', '', MULTILINE.has(name) || name === 'address' ? 'field field-wide' : 'field');
    let input;
    if (MULTILINE.has(name)) {
      input = document.createElement('textarea');
      input.rows = name === 'reason' ? 3 : 2;
    } else {
      input = document.createElement('input');
      input.type = name === 'documentDate' ? 'date' : 'text';
      input.autocomplete = 'off';
    }
    input.name = name;
    if (name !== 'documentDate') input.maxLength = MAX_LENGTH;
    label.append(el('span', LABELS[name]), input);
    return label;
  }

  // The weekday boxes of one side write the weekday label into its days field.
  function weekdayBoxes(side) {
    const box = el('div', '', 'terms-weekdays field-wide');
    box.dataset.side = side;
    box.append(el('span', `${side === 'before' ? '변경 전' : '변경 후'} 요일`, 'terms-weekdays-title'));
    for (const [day, letter] of WEEK) {
      const label = el('label', '', 'terms-weekday');
      const check = document.createElement('input');
      check.type = 'checkbox';
      check.value = String(day);
      check.addEventListener('change', () => {
        const days = [...box.querySelectorAll('input:checked')].map((node) => Number(node.value));
        parts.form.elements[`${side}Days`].value = CareTermsChange.daysFromChecks(days);
        changed();
      });
      label.append(check, el('span', letter));
      box.append(label);
    }
    return box;
  }

  function syncChecks() {
    for (const side of ['before', 'after']) {
      const checked = new Set(CareTermsChange.checksFromDays(parts.form.elements[`${side}Days`].value));
      for (const check of parts.form.querySelectorAll(`.terms-weekdays[data-side="${side}"] input`)) check.checked = checked.has(Number(check.value));
    }
  }

  function changed() {
    if (inputListener) inputListener();
  }

  function build() {
    if (sheet) return;
    sheet = el('section', '', 'terms-sheet');
    sheet.id = 'termsChangeSheet';
    const toolbar = el('div', '', 'toolbar terms-toolbar');
    const memberChoice = document.createElement('select');
    memberChoice.id = 'termsChangeMember';
    const memberLabel = el('label', '', 'field');
    memberLabel.append(el('span', '수급자 선택'), memberChoice);
    const savedChoice = document.createElement('select');
    savedChoice.id = 'termsChangeSaved';
    const savedLabel = el('label', '', 'field terms-saved');
    savedLabel.append(el('span', '저장한 문서'), savedChoice);
    const newButton = button('새 문서', () => startNew(), '');
    newButton.id = 'termsChangeNew';
    const saveButton = button('문서 저장', () => saveDocument(), 'button-primary');
    saveButton.id = 'termsChangeSave';
    const printButton = button('인쇄', () => print(), '');
    printButton.id = 'termsChangePrint';
    toolbar.append(memberLabel, newButton, saveButton, printButton, savedLabel);
    const status = el('p', '', 'status-line');
    status.id = 'termsChangeStatus';
    status.setAttribute('role', 'status');
    const form = el('form', '', 'employee-form terms-form');
    form.id = 'termsChangeForm';
    form.noValidate = true;
    const addressEdit = button('수급자 주소 수정', () => editAddress(), 'button-small');
    addressEdit.id = 'termsChangeAddressEdit';
    const names = CareTermsChange.FIELDS;
    const top = ['name', 'birthDate', 'personId', 'careGrade', 'validity', 'qualification'];
    top.forEach((name) => form.append(field(name)));
    const address = field('address');
    address.append(addressEdit);
    form.append(address, el('p', '변경내역: 서비스제공시간', 'dialog-note field-wide terms-kind'), field('reason'));
    for (const side of ['before', 'after']) {
      form.append(field(`${side}Benefit`), field(`${side}Time`), field(`${side}Days`), weekdayBoxes(side));
    }
    names.filter((name) => !top.includes(name) && !['address', 'reason'].includes(name) && !/^(before|after)/.test(name))
      .forEach((name) => form.append(field(name)));
    form.elements.address.readOnly = true;
    form.addEventListener('input', (event) => {
      if (/Days$/.test(event.target.name || '')) syncChecks();
      changed();
    });
    form.addEventListener('submit', (event) => event.preventDefault());
    memberChoice.addEventListener('change', () => chooseMember(memberChoice.value));
    savedChoice.addEventListener('change', () => loadSaved(savedChoice.value));
    // An address edited in the member dialog comes back into the statement at once.
    byId('memberEditDialog').addEventListener('close', () => {
      const member = memberId && memberById(memberId);
      if (member && !form.elements.address.closest('dialog')) form.elements.address.value = String(member.address || '');
    });
    sheet.append(toolbar, status, form);
    parts = { toolbar, status, form, memberChoice, savedChoice, addressEdit };
    byId('termsChangeEditor').append(sheet);
  }

  function drawChoices() {
    const active = centerMembers.filter((member) => member && member.status !== 'archived');
    const ordered = [...active].sort((a, b) => String(a.name || '').localeCompare(String(b.name || ''), 'ko'));
    const first = el('option', '수급자 선택');
    first.value = '';
    parts.memberChoice.replaceChildren(first, ...ordered.map((member) => {
      const option = el('option', `${member.name || ''} · ${member.personId || ''}`);
      option.value = String(member.id);
      return option;
    }));
    parts.memberChoice.value = memberById(memberId) ? memberId : '';
    const saved = documents().filter((entry) => entry && entry.kind === KIND)
      .slice().sort((a, b) => String(b.updatedAt || '').localeCompare(String(a.updatedAt || '')));
    const none = el('option', saved.length ? '저장한 문서 선택' : '저장한 문서 없음');
    none.value = '';
    parts.savedChoice.replaceChildren(none, ...saved.map((entry) => {
      const fields = entry.fields || {};
      const option = el('option', `${String(fields.documentDate || '').trim() || NO_DATE} · ${String(fields.name || '').trim() || NO_NAME}`);
      option.value = String(entry.id);
      return option;
    }));
    parts.savedChoice.value = documentId && saved.some((entry) => String(entry.id) === documentId) ? documentId : '';
  }

  /** The statement's fields as the form holds them. */
  function values() {
    build();
    return Object.fromEntries(CareTermsChange.FIELDS.map((name) => [name, parts.form.elements[name].value]));
  }

  /** Puts `fields` into the form (missing fields empty). */
  function fill(fields) {
    build();
    const given = CareTermsChange.fieldsOf(fields);
    for (const name of CareTermsChange.FIELDS) parts.form.elements[name].value = given[name];
    syncChecks();
  }

  function say(text) {
    build();
    parts.status.textContent = text;
  }

  function startNew() {
    memberId = '';
    documentId = null;
    fill({ ...CareTermsChange.empty(), beforeBenefit: CareTermsChange.BENEFIT, afterBenefit: CareTermsChange.BENEFIT,
      documentDate: memberToday(), institution: institutionName() || CareTermsChange.DEFAULT_INSTITUTION });
    drawChoices();
    say(MSG_NEW);
  }

  function chooseMember(id) {
    const member = memberById(id);
    if (!member) return;
    memberId = String(member.id);
    const current = values();
    const filled = CareTermsChange.recipientFields(member, { today: memberToday(), institution: institutionName() });
    // The after values and the reason are the office's own and stay as written.
    fill({ ...filled, reason: current.reason, afterBenefit: current.afterBenefit || filled.afterBenefit, afterTime: current.afterTime, afterDays: current.afterDays });
    drawChoices();
    say(MSG_FILLED);
  }

  function loadSaved(id) {
    const entry = documents().find((one) => one && String(one.id) === String(id));
    if (!entry) return false;
    documentId = String(entry.id);
    memberId = String(entry.memberId || '');
    const member = memberById(memberId);
    fill({ ...(entry.fields || {}), ...(member ? { address: String(member.address || '') } : {}) });
    drawChoices();
    say(MSG_LOADED);
    return true;
  }

  function editAddress() {
    const member = memberId && memberById(memberId);
    if (!member) {
      say(MSG_NO_MEMBER);
      return;
    }
    openMemberEdit(String(member.id), 'address');
  }

  /** Stores the form as a new related document entry, or over the one it was loaded from. */
  async function saveDocument() {
    const id = documentId || CareMemberRecords.newId();
    const existing = documents().find((entry) => entry && String(entry.id) === id);
    const entry = { ...(existing || {}), id, kind: KIND, memberId, fields: values(), updatedAt: careSeoulTimestamp() };
    const list = existing ? documents().map((one) => (one === existing ? entry : one)) : [...documents(), entry];
    if (!(await CareCenter.commit({ officeTasks: { ...officeTasks, relatedDocuments: list } })).ok) {
      say(MSG_SAVE_FAILED);
      return false;
    }
    documentId = id;
    drawChoices();
    say(MSG_SAVED);
    return true;
  }

  async function print() {
    const printer = CARE_RELATED_DOCUMENT_HOOKS.termsChangePrint;
    if (!printer || !printer.prepare(values())) {
      say(MSG_PRINT_FAILED);
      return false;
    }
    say(MSG_PRINTING);
    const opened = await printer.open();
    if (!opened) say(MSG_PRINT_FAILED);
    return opened;
  }

  /**
   * Shows the sheet in the related-documents screen.
   * @param {{documentId?: string, print?: boolean}} [options] a saved statement to load, and
   *   whether to print it at once
   */
  async function open(options = {}) {
    build();
    giveBackTo();
    if (byId('relatedDocumentsModule').hidden) showRelatedDocuments();
    byId('relatedDocumentsList').hidden = true;
    byId('termsChangeEditor').hidden = false;
    const fresh = !parts.form.elements.documentDate.value && !documentId && !memberId;
    if (options.documentId) loadSaved(options.documentId);
    else if (fresh) startNew();
    else drawChoices();
    if (options.print) return print();
    return true;
  }

  function giveBackTo() {
    if (sheet.parentElement !== byId('termsChangeEditor')) byId('termsChangeEditor').append(sheet);
  }

  /**
   * Lends the sheet to another screen (the permanent change's document check): the sheet
   * moves into `container` with `fields`, the toolbar and saved documents hidden and the
   * named fields read-only. Answers what `giveBack` needs to put everything back.
   * @param {HTMLElement} container
   * @param {object} fields
   * @param {string[]} readOnly
   * @param {() => void} onInput called after every edit of the form
   */
  function lend(container, fields, readOnly, onInput) {
    build();
    const kept = { values: values(), memberId, documentId, status: parts.status.textContent };
    container.append(sheet);
    parts.toolbar.hidden = true;
    parts.addressEdit.hidden = true;
    fill(fields);
    const locked = new Set(readOnly);
    for (const name of CareTermsChange.FIELDS) parts.form.elements[name].readOnly = locked.has(name) || name === 'address';
    for (const side of ['before', 'after']) {
      for (const check of parts.form.querySelectorAll(`.terms-weekdays[data-side="${side}"] input`)) check.disabled = locked.has(`${side}Days`);
    }
    inputListener = onInput;
    return kept;
  }

  /** Puts a lent sheet back where it was, with what it held then. */
  function giveBack(kept) {
    build();
    inputListener = null;
    giveBackTo();
    parts.toolbar.hidden = false;
    parts.addressEdit.hidden = false;
    for (const name of CareTermsChange.FIELDS) parts.form.elements[name].readOnly = name === 'address';
    for (const check of parts.form.querySelectorAll('.terms-weekdays input')) check.disabled = false;
    if (!kept) return;
    fill(kept.values);
    memberId = kept.memberId;
    documentId = kept.documentId;
    parts.status.textContent = kept.status;
  }

  return { KIND, open, lend, giveBack, values, fill, say, save: saveDocument, print };
})();

/**
 * Opens the standard terms change statement of the related-documents screen.
 * @param {{documentId?: string, print?: boolean}} [options]
 */
function openTermsChangeEditor(options) {
  return TermsChangeSheet.open(options || {});
}
