'use strict';
// The transcript of the month's consultation recording and the actual consultation date of
// the counseling log. Both belong to a month: typing a transcript or choosing a date of
// another month moves the form to that month's log first (asking before unsaved changes
// are dropped). The transcript that the log had when it was shown clean is its baseline;
// the first edit that replaces it keeps it in the log's transcript history, once.
//
// Uses: care-form.js: CareFormScreen, careReport, careTab, careCurrentMember, careReplaceReport,
//   careRender (wrapped), careFormHasUnsavedChanges (the open log); CareFormCore, CareMembers,
//   CareClock; app.js: el; members.js: memberToday, careConfirm.

const CounselTranscript = (() => {
  const MSG = Object.freeze({
    otherMonth: '작성 중인 다른 달의 변경을 버리고 선택한 달의 상담일지를 열까요?',
    placeholder: '상담 음성파일의 전사문을 여기에 붙여넣으세요.',
    note: '전사문은 일지 저장 시 함께 보관합니다.',
  });
  const form = CareFormScreen;

  const wrap = el('section', '', 'care-transcript');
  wrap.id = 'careTranscriptPanel';
  const label = el('label', '', 'field care-transcript-field');
  const area = document.createElement('textarea');
  area.id = 'careTranscript';
  area.rows = 6;
  area.placeholder = MSG.placeholder;
  label.append(el('span', '이달 상담 전사문'), area);
  const received = el('p', '', 'dialog-note');
  received.id = 'careTranscriptReceived';
  wrap.append(label, received, el('p', MSG.note, 'dialog-note'));
  form.panel.append(wrap);

  let baseline = '';
  let archived = false;
  let busy = false;
  let shownDate = '';

  // A log shown clean (opened, or just saved) starts a new baseline.
  form.screen.addEventListener('care-log-shown', () => {
    baseline = careReport ? String(careReport.transcript || '') : '';
    archived = false;
  });

  const today = () => memberToday();
  const currentMonth = () => today().slice(0, 7);

  function consultationDay(month) {
    if (careReport && careReport.consultationDate) return careReport.consultationDate;
    return month === currentMonth() ? today() : `${month}-01`;
  }

  async function transcriptInput() {
    if (busy) return;
    const typed = area.value;
    const before = careReport ? String(careReport.transcript || '') : '';
    const month = form.monthField.value || currentMonth();
    if (typed.trim() && (!careReport || CareFormCore.monthOf(careReport) !== month)) {
      busy = true;
      try {
        if (careFormHasUnsavedChanges() && !(await careConfirm(MSG.otherMonth))) {
          area.value = before;
          return;
        }
        if (!(await form.openMonth({ asked: true }))) {
          area.value = before;
          return;
        }
        area.value = typed;
      } finally {
        busy = false;
      }
    }
    if (!careReport) return;
    const edited = CareFormCore.transcriptEdit(careReport, {
      text: area.value, baseline, archived, consultationDay: consultationDay(month), month, now: CareClock.now(), today: today(),
    });
    archived = edited.archived;
    careReplaceReport(edited.report, { unlock: true, changed: true });
    form.refreshHeader();
    sync();
  }

  async function dateChange() {
    const input = form.consultDate;
    const value = input.value;
    if (!CareMembers.dateValid(value) || !careCurrentMember()) {
      input.value = shownDate;
      return;
    }
    const month = value.slice(0, 7);
    if (!careReport || CareFormCore.monthOf(careReport) !== month) {
      if (!(await form.switchMonth(month)) || !careReport) {
        input.value = shownDate;
        return;
      }
    }
    form.dayField.value = value;
    careReplaceReport({ ...careReport, consultationDate: value, day: value }, { unlock: true, changed: true });
    careRender();
  }

  function sync() {
    wrap.hidden = careTab !== 'changes';
    area.disabled = !careCurrentMember();
    const value = careReport ? String(careReport.transcript || '') : '';
    if (!busy && area.value !== value) area.value = value;
    const date = careReport ? String(careReport.transcriptReceivedDate || String(careReport.transcriptReceivedAt || '').slice(0, 10)) : '';
    received.textContent = date ? `전사문 입력일: ${date}` : '';
    received.hidden = !date;
    shownDate = form.consultDate.value;
  }

  area.addEventListener('input', () => { transcriptInput(); });
  form.consultDate.addEventListener('change', () => { dateChange(); });
  return { sync };
})();

// Keep the transcript panel and the date in step with every drawing of the form.
const careRenderBeforeTranscript = careRender;
careRender = function () { careRenderBeforeTranscript(); CounselTranscript.sync(); };
