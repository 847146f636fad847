'use strict';
// The attendance calendar's dialogs: the review of a visit (one, or every visit of a batch
// or of a calendar range) with its own save, the profile of a recipient or a worker, and
// the reset of the attendance data. They read and commit the live copy of app.js, which
// draws the calendar they are opened from.
//
// Uses: app.js: el, openModal, attendanceToday, render, visibleVisits, visitOf, formatTime,
//   selected, attendanceViews, ATTENDANCE_TEXT, showAttendanceAfterReset (the calendar the dialogs
//   belong to), CARE_ATTENDANCE_HOOKS (the contract editor, the range, the hand records and the
//   backup of later modules); CareCenter and center-state.js: rows, centerMembers,
//   employeeDirectory, centerSaving, showAttendanceMessage (the live copy and its commit);
//   CareAttendance (the reviews applied), CareRfid, CareVisitRows (a visit's fields), CareEmployees,
//   CareMemberRecords (the profiles), CareClock.

// The calendar range (bulk-calendar.js) turns "수정" and the contract button of a visit in it
// into their batch forms.
function rangeDatesOf(visit) {
  const range = CARE_ATTENDANCE_HOOKS.rangeDates ? CARE_ATTENDANCE_HOOKS.rangeDates() : [];
  return range.length >= 2 && range.includes(String(visit.row.date)) ? range : null;
}

function openVisitReview(visit) {
  const range = rangeDatesOf(visit);
  if (!range) {
    openReview(visit.row);
    return;
  }
  const visits = visibleVisits().filter((other) => other.key === visit.key && range.includes(String(other.row.date)));
  const dates = new Set(visits.map((other) => String(other.row.date)));
  openReview(visit.row, {
    kind: 'range', visits,
    banner: `${visit.row.person} · 선택한 ${dates.size}개 날짜 / ${visits.length}개 방문의 확인사항을 일괄 수정합니다.`,
    button: `${visits.length}건 확인 내용 저장`,
    success: ATTENDANCE_TEXT.rangeSaved(visits.length),
    failure: ATTENDANCE_TEXT.rangeFailed,
  });
}

function openVisitContract(visit) {
  const open = CARE_ATTENDANCE_HOOKS.openContract;
  if (!open) return;
  const range = rangeDatesOf(visit);
  if (!range) {
    open(visit.row);
    return;
  }
  const dates = [...new Set(visibleVisits().filter((other) => other.key === visit.key && range.includes(String(other.row.date)))
    .map((other) => String(other.row.date)))].sort();
  open(visit.row, { dates });
}

// ---- the review dialog -----------------------------------------------------------------

// The visit of the open review, and its batch: {kind: "range"|"selection", visits, banner,
// button, success, failure} or null for a single visit.
let reviewVisit = null;
var reviewBatch = null;

/** The visits the open review saves: every visit of the batch, else the one visit. */
function reviewTargets() {
  if (reviewBatch) return reviewBatch.visits.map((visit) => visit.row);
  return reviewVisit ? [reviewVisit.row] : [];
}

/**
 * Opens the review of `row`; with `batch` for every visit of it.
 * @param {object} row a view row
 * @param {object} [batch] {kind, visits, banner, button, success, failure}
 */
function openReview(row, batch = null) {
  if (!row) return;
  const dialog = document.getElementById('reviewDialog');
  reviewVisit = visitOf(row);
  reviewBatch = batch;
  const reference = CareVisitRows.referenceTimes(row);
  const tag = (value) => formatTime(value, '없음');
  document.getElementById('reviewVisit').textContent = `${row.date} · ${row.person} / ${row.worker || '미확인'}`;
  document.getElementById('reviewTimes').textContent = `${row.personalPlan ? '개인 기준' : '계약'} ${formatTime(reference.start)}~${formatTime(reference.end)}`
    + ` / RFID ${tag(row.actualStart)}~${tag(row.actualEnd)}`;
  const measured = CareRfid.visitTimes(row);
  const deviation = (present, value) => (present ? CareAttendance.deviationText(value) : '기록 없음');
  document.getElementById('reviewDeviation').textContent = `시작 ${deviation(CareVisitRows.hasStart(row), measured.startDifference)}`
    + ` · 종료 ${deviation(CareVisitRows.hasEnd(row), measured.endDifference)}`;
  const reason = document.getElementById('reviewReason');
  reason.replaceChildren(el('option', ATTENDANCE_TEXT.choose), ...CareAttendance.REASONS.map((value) => el('option', value)));
  reason.options[0].value = '';
  const stored = CareAttendance.reviewReason(row.review);
  reason.value = stored.choice;
  const legacy = document.getElementById('reviewLegacy');
  legacy.textContent = stored.legacy;
  legacy.hidden = !stored.legacy;
  document.getElementById('reviewMemo').value = String((row.review && row.review.memo) || '');
  document.getElementById('reviewError').textContent = '';
  const banner = document.getElementById('reviewBatchBanner');
  banner.textContent = batch ? batch.banner : '';
  banner.hidden = !batch;
  document.getElementById('reviewSave').textContent = batch ? batch.button : ATTENDANCE_TEXT.reviewButton;
  if (!dialog.open) openModal(dialog);
}

function closeReview() {
  const dialog = document.getElementById('reviewDialog');
  reviewBatch = null;
  reviewVisit = null;
  document.getElementById('reviewSave').textContent = ATTENDANCE_TEXT.reviewButton;
  document.getElementById('reviewBatchBanner').hidden = true;
  if (dialog.open) dialog.close();
}

/**
 * The review's own save of the open single or batch review. Hand records offered in
 * `window.pendingManualCare` (visit id → record) become the visits' `manualCare`.
 * @returns {Promise<boolean>}
 */
async function submitReview() {
  if (centerSaving || !reviewVisit) return false;
  const reason = document.getElementById('reviewReason').value;
  const memo = document.getElementById('reviewMemo').value;
  const error = document.getElementById('reviewError');
  if (!reason) {
    document.getElementById('reviewReason').reportValidity();
    return false;
  }
  const batch = reviewBatch;
  const visits = batch ? batch.visits : [reviewVisit];
  if (!visits.length) return false;
  const stored = reviewVisit.row.review || {};
  const entry = { reason, memo, otherReason: batch ? '' : String(stored.otherReason || '') };
  const pending = typeof window === 'object' && window.pendingManualCare ? window.pendingManualCare : null;
  const applied = CareAttendance.applyReviews(rows, centerMembers, visits.map((visit) => ({ row: visit.row, member: visit.member })), entry, {
    at: CareClock.now(), today: attendanceToday(), batch: Boolean(batch), manualCare: pending instanceof Map ? Object.fromEntries(pending) : pending,
  });
  const result = await CareCenter.commit({ rows: applied.rows, members: applied.members });
  if (!result.ok) {
    error.textContent = batch ? batch.failure : result.message;
    return false;
  }
  const message = batch ? batch.success : ATTENDANCE_TEXT.saved;
  const done = batch && typeof batch.done === 'function' ? batch.done : null;
  closeReview();
  if (done) done();
  showAttendanceMessage(message);
  render();
  return true;
}

if (typeof document === 'object' && document && document.getElementById('reviewForm')) {
  document.getElementById('reviewForm').addEventListener('submit', (event) => {
    event.preventDefault();
    if (centerSaving) return;
    const reason = document.getElementById('reviewReason').value;
    if (reason === CareAttendance.REASON_MANUAL && CARE_ATTENDANCE_HOOKS.manualCare) {
      CARE_ATTENDANCE_HOOKS.manualCare(reviewTargets());
      return;
    }
    submitReview();
  });
  document.getElementById('reviewClose').addEventListener('click', closeReview);
  document.getElementById('reviewDialog').addEventListener('close', () => {
    reviewBatch = null;
    document.getElementById('reviewSave').textContent = ATTENDANCE_TEXT.reviewButton;
  });
}

// ---- profiles --------------------------------------------------------------------------

/**
 * The recipient's (`kind` "person") or the worker's profile of a visit.
 * @param {object} row
 * @param {'person'|'worker'} kind
 */
function openProfile(row, kind) {
  const dialog = document.getElementById('profileDialog');
  const fields = document.getElementById('profileFields');
  const note = document.getElementById('profileNote');
  const pair = (label, value) => [el('dt', label), el('dd', value)];
  const none = '미등록';
  if (kind === 'worker') {
    const name = String(row.worker || '');
    document.getElementById('profileTitle').textContent = `요원: ${name}`;
    note.textContent = '';
    const profile = CareEmployees.findProfile(employeeDirectory, { worker: row.worker, workerPhone: row.workerPhone });
    const phone = (profile && profile.phone) || row.workerPhone || none;
    let recipients;
    if (profile) {
      const month = String(row.date || selected).slice(0, 7);
      const services = CareEmployees.serviceRows(profile, centerMembers, rows, month, employeeDirectory) || [];
      recipients = [...new Set(services.map((service) => String(service.person || '')).filter(Boolean))];
    } else {
      recipients = [...new Set(rows.filter((other) => other && CareMemberRecords.sameProvider(other, row)).map((other) => String(other.person || '')).filter(Boolean))];
    }
    fields.replaceChildren(...pair('이름', name || none), ...pair('전화번호', phone), ...pair('담당 수급자', recipients.join(', ') || none));
  } else {
    const member = attendanceViews.memberOf(row) || CareMemberRecords.memberFinder(centerMembers)(row);
    document.getElementById('profileTitle').textContent = `수급자 ${row.person}`;
    note.textContent = '엑셀에 없는 인적사항은 미등록으로 표시합니다.';
    const period = member && member.contractStart ? `${member.contractStart} ~ ${member.contractEnd || ''}` : '미설정';
    const value = (field) => (member && member[field]) || none;
    fields.replaceChildren(...pair('계약기간', period), ...pair('보호자 이름', value('guardianName')),
      ...pair('보호자 전화번호', value('guardianPhone')), ...pair('주소', value('address')));
  }
  if (!dialog.open) openModal(dialog);
}

if (typeof document === 'object' && document && document.getElementById('profileClose')) {
  document.getElementById('profileClose').addEventListener('click', () => document.getElementById('profileDialog').close());
}

// ---- the reset of all data ---------------------------------------------------------------

const RESET_TEXT = {
  done: '등록된 일정을 표시했습니다.',
  backupFirst: '백업을 내려받는 중입니다…',
};

/**
 * Empties rows, members and the import history after the question (which also offers the
 * backup of every recipient first); documents, staff data, office tasks and the center
 * profile stay. Answers true once stored.
 * @returns {Promise<boolean>}
 */
async function resetAttendanceData() {
  if (centerSaving) return false;
  const dialog = document.getElementById('resetDialog');
  const status = document.getElementById('resetStatus');
  status.textContent = '';
  const agreed = await new Promise((resolve) => {
    let answer = false;
    const yes = document.getElementById('resetYes');
    const no = document.getElementById('resetNo');
    const backup = document.getElementById('resetBackup');
    const backupAll = CARE_ATTENDANCE_HOOKS.backupAll;
    backup.hidden = !centerMembers.length || !backupAll;
    const onYes = () => { answer = true; dialog.close(); };
    const onNo = () => dialog.close();
    const onBackup = async () => {
      backup.disabled = true;
      status.textContent = RESET_TEXT.backupFirst;
      try {
        await backupAll();
        const said = document.getElementById('memberFileStatus');
        status.textContent = said ? said.textContent : '';
      } finally {
        backup.disabled = false;
      }
    };
    yes.addEventListener('click', onYes);
    no.addEventListener('click', onNo);
    backup.addEventListener('click', onBackup);
    dialog.addEventListener('close', () => {
      yes.removeEventListener('click', onYes);
      no.removeEventListener('click', onNo);
      backup.removeEventListener('click', onBackup);
      resolve(answer);
    }, { once: true });
    openModal(dialog);
  });
  if (!agreed) return false;
  const result = await CareCenter.commit({ rows: [], members: [], history: [] }, { clearImports: true });
  if (!result.ok) return false;
  showAttendanceAfterReset();
  showAttendanceMessage(RESET_TEXT.done);
  return true;
}
if (typeof document === 'object' && document && document.getElementById('attendanceReset')) {
  document.getElementById('attendanceReset').addEventListener('click', () => { resetAttendanceData(); });
}
