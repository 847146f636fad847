'use strict';
// The employee directory screen ("직원정보") of the staff area: the list of care workers with
// their month's recipients, one worker's detail with the visits of the month, and the form
// by which the office keeps contacts. Workers are linked by CareEmployees; this screen only
// reads the live copy, draws, and commits a hand edit through `save`.
//
// Offered to other modules:
//   renderEmployeeDirectory()          redraws the list and the open detail (the import uses it)
//   openEmployeeFor(provider, name)    the profile of a worker a schedule names, or a new one
//
// Uses: CareCenter and center-state.js: centerMembers, rows, employeeDirectory (the live copy
//   and its commit); CareEmployees (linking and services), CareDates, CareClock; assist.js:
//   showCenterScreen, recipientMenuCard; app.js: el, openAttendanceDay (a recipient's day in
//   the calendar); master.js: showMaster; misc-documents.js: showMisc (the back step of the
//   menu); members.js: CARE_MEMBER_LIST_HOOKS (offers a worker's profile to the list).

// What a later module lends the staff screens; null until it fills the slot in one line:
//   railSync()   theme.js: marks the rail's area once a staff screen shows
var CARE_STAFF_HOOKS = { railSync: null };

// The staff screen's menu. The staff-change journals bring their own module with the menu;
// until then this one draws it, and the journal's card waits disabled.
if (typeof showStaffMenu !== 'function') {
  window.showStaffMenu = function showStaffMenu() {
    const menu = document.getElementById('staffMenu');
    const later = '새 직원 업무가 들어올 자리입니다.';
    menu.replaceChildren();
    recipientMenuCard(menu, 'staffCard', 1, '직원정보', '전화번호 · 담당 수급자 · 서비스 시간', () => showEmployeeDirectory());
    recipientMenuCard(menu, 'staffCard', 2, '준비 중', later, null);
    recipientMenuCard(menu, 'staffCard', 3, '직원변경 상담일지', '수급자 개인값 연동 · 엑셀 가져오기·다운로드',
      typeof openStaffJournal === 'function' ? () => openStaffJournal() : null);
    recipientMenuCard(menu, 'staffCard', 4, '준비 중', later, null);
    recipientMenuCard(menu, 'staffCard', 5, '준비 중', later, null);
    menu.hidden = false;
    document.getElementById('staffDirectory').hidden = true;
    document.getElementById('staffJournal').hidden = true;
    showCenterScreen('staffModule');
    if (CARE_STAFF_HOOKS.railSync) CARE_STAFF_HOOKS.railSync();
  };
}

const EmployeeDirectory = (() => {
  const MSG_EMPTY = '직원이 없습니다. 엑셀을 가져오거나 직원을 등록해 주세요.';
  const MSG_NO_SERVICE = '이 달에 등록된 서비스 일정이 없습니다.';
  const MSG_NEW_SERVICE = '서비스 일정은 수급자 정보에서 등록한 뒤 조회됩니다.';
  const MSG_SAVED = '직원 연락처를 저장했습니다. 서비스 일정은 수급자 정보의 최신 개인시간표와 연결됩니다.';
  const MSG_FAILED = '저장하지 못했습니다. 기존 자료는 유지했습니다.';
  const NOT_SET = '미등록';
  const NO_SCHEDULE = '일정 없음';
  const FIELDS = ['name', 'phone', 'workerNumber', 'birthDate', 'gender', 'qualification', 'workStart', 'workEnd', 'note'];

  const byId = (id) => document.getElementById(id);
  const directoryView = byId('staffDirectory');
  const search = byId('employeeSearch');
  const month = byId('employeeMonth');
  const status = byId('employeeStatus');
  const listView = byId('employeeList');
  const detail = byId('employeeDetail');
  const form = byId('employeeForm');
  const formStatus = byId('employeeFormStatus');
  const services = byId('employeeServices');

  // The profile in the form: its id, "" for a new one, null when no detail is open.
  let editing = null;
  let saving = false;

  // The month's visits of every worker, computed again only when what they come from was
  // replaced (the live copy is never changed in place) or another month is chosen.
  let cached = null;
  function serviceMonth() {
    const key = [centerMembers, rows, employeeDirectory, month.value];
    if (!cached || cached.key.some((part, index) => part !== key[index])) {
      cached = { key, byProfile: CareEmployees.serviceMonth(centerMembers, rows, month.value, employeeDirectory) };
    }
    return cached.byProfile;
  }
  const visitsOf = (profile) => serviceMonth().get(String(profile.id)) || [];

  function cell(row, content) {
    const td = document.createElement('td');
    if (content instanceof Node) td.append(content);
    else td.textContent = content;
    row.append(td);
    return td;
  }

  function table(headers) {
    const element = el('table', '', 'data-table');
    const head = document.createElement('tr');
    for (const header of headers) head.append(el('th', header));
    element.append(document.createElement('thead'), document.createElement('tbody'));
    element.tHead.append(head);
    return element;
  }

  function drawList() {
    const profiles = employeeDirectory
      .filter((profile) => profile && typeof profile === 'object' && CareEmployees.matches(profile, search.value))
      .sort((a, b) => String(a.name || '').localeCompare(String(b.name || ''), 'ko'));
    if (!profiles.length) {
      listView.replaceChildren(el('p', MSG_EMPTY, 'empty-note'));
      return;
    }
    const view = table(['직원 성명', '전화번호', '요양보호사 번호', '이달 서비스 수급자', '방문 횟수', '관리']);
    for (const profile of profiles) {
      const visits = visitsOf(profile);
      const people = [...new Set(visits.map((visit) => visit.person))];
      const line = document.createElement('tr');
      line.dataset.employeeId = String(profile.id);
      if (String(profile.id) === editing) line.classList.add('is-selected');
      cell(line, String(profile.name || ''));
      cell(line, String(profile.phone || '').trim() || NOT_SET);
      cell(line, String(profile.workerNumber || '').trim() || NOT_SET);
      cell(line, people.length ? people.join(', ') : NO_SCHEDULE);
      cell(line, String(visits.length));
      const open = el('button', '조회·수정', 'button-small');
      open.type = 'button';
      open.addEventListener('click', () => openDetail(String(profile.id)));
      cell(line, open);
      view.tBodies[0].append(line);
    }
    listView.replaceChildren(view);
  }

  function openRecipientDay(visit) {
    openAttendanceDay(visit.memberId, visit.date);
  }

  function drawServices(profile) {
    if (!profile) {
      services.replaceChildren(el('p', MSG_NEW_SERVICE, 'empty-note'));
      return;
    }
    const visits = visitsOf(profile);
    if (!visits.length) {
      services.replaceChildren(el('p', MSG_NO_SERVICE, 'empty-note'));
      return;
    }
    const view = table(['날짜', '수급자 성명', '구분', '서비스 시간', '기준']);
    for (const visit of visits) {
      const line = document.createElement('tr');
      cell(line, visit.date);
      const person = el('button', visit.person, 'button-small button-quiet');
      person.type = 'button';
      person.addEventListener('click', () => openRecipientDay(visit));
      cell(line, person);
      cell(line, Number(String(visit.start).slice(0, 2)) < 12 ? '오전' : '오후');
      cell(line, `${String(visit.start).slice(0, 5)} ~ ${String(visit.end).slice(0, 5)}`);
      cell(line, visit.source);
      view.tBodies[0].append(line);
    }
    services.replaceChildren(view);
  }

  const profileOf = (id) => employeeDirectory.find((profile) => profile && String(profile.id) === id) || null;

  /** Opens the detail of a profile, or the empty form of a new one (`id` ""). */
  function openDetail(id) {
    const profile = id ? profileOf(id) : null;
    if (id && !profile) {
      closeDetail();
      return;
    }
    editing = profile ? String(profile.id) : '';
    byId('employeeDetailTitle').textContent = profile ? `${profile.name} · 직원정보` : '직원 등록';
    for (const field of FIELDS) form.elements[field].value = profile ? String(profile[field] || '') : '';
    form.elements.name.readOnly = Boolean(profile);
    formStatus.textContent = '';
    detail.hidden = false;
    drawServices(profile);
    drawList();
    (profile ? form.elements.phone : form.elements.name).focus();
  }

  function closeDetail() {
    editing = null;
    detail.hidden = true;
  }

  /** Redraws the list and the open detail from the live copy. */
  function render() {
    drawList();
    if (editing === null) return;
    const profile = editing ? profileOf(editing) : null;
    if (editing && !profile) closeDetail();
    else drawServices(profile);
  }

  async function submit(event) {
    event.preventDefault();
    if (saving || editing === null) return;
    const values = Object.fromEntries(FIELDS.map((field) => [field, form.elements[field].value]));
    const before = employeeDirectory;
    let edited;
    try {
      edited = CareEmployees.editProfile(before, editing, values, {
        today: CareClock.today(), at: CareClock.now(), newId: crypto.randomUUID(),
      });
    } catch (error) {
      formStatus.textContent = error.message;
      return;
    }
    saving = true;
    byId('employeeSave').disabled = true;
    formStatus.textContent = '';
    try {
      const result = await CareCenter.commit({ employees: edited.employees });
      if (!result.ok) {
        formStatus.textContent = result.message || MSG_FAILED;
        return;
      }
    } finally {
      saving = false;
      byId('employeeSave').disabled = false;
    }
    openDetail(String(edited.profile.id));
    formStatus.textContent = MSG_SAVED;
  }

  /** Opens the directory: every worker the records name is linked first (in memory). */
  function show() {
    CareCenter.adopt({ employees: CareEmployees.sync(employeeDirectory, centerMembers, rows, CareClock.today()) });
    if (!month.value) month.value = CareClock.today().slice(0, 7);
    byId('staffMenu').hidden = true;
    byId('staffJournal').hidden = true;
    directoryView.hidden = false;
    status.textContent = '';
    showCenterScreen('staffModule');
    if (CARE_STAFF_HOOKS.railSync) CARE_STAFF_HOOKS.railSync();
    render();
  }

  /**
   * Opens the directory at a care worker named by a recipient's schedule: its profile, or a
   * new form filled with what the schedule knows of the worker.
   * @param {{worker: string, workerPhone?: string, workerNumber?: string}} provider
   * @param {string} [recipientName] the recipient the worker serves, for the prompt
   */
  function showWorker(provider, recipientName = '') {
    show();
    const found = CareEmployees.findProfile(employeeDirectory, provider);
    if (found) {
      openDetail(String(found.id));
      return;
    }
    openDetail('');
    form.elements.name.value = String(provider.worker || '').trim();
    form.elements.phone.value = String(provider.workerPhone || '').trim();
    form.elements.workerNumber.value = String(provider.workerNumber || '').trim();
    if (recipientName) formStatus.textContent = `${recipientName} 담당 요양요원의 직원정보를 등록하세요.`;
  }

  search.addEventListener('input', drawList);
  month.addEventListener('change', () => {
    if (!CareDates.monthValid(month.value)) month.value = CareClock.today().slice(0, 7);
    render();
  });
  form.addEventListener('submit', submit);
  byId('employeeAdd').addEventListener('click', () => openDetail(''));
  byId('employeeToMembers').addEventListener('click', () => showMaster());
  byId('employeeDirectoryBack').addEventListener('click', () => showStaffMenu());
  byId('staffBack').addEventListener('click', () => showMisc());

  return { show, showWorker, render, status };
})();

function showEmployeeDirectory() {
  EmployeeDirectory.show();
}

function renderEmployeeDirectory() {
  EmployeeDirectory.render();
}

function openEmployeeFor(provider, recipientName) {
  EmployeeDirectory.showWorker(provider, recipientName);
}
CARE_MEMBER_LIST_HOOKS.employeeProfile = (provider, recipientName) => openEmployeeFor(provider, recipientName);
