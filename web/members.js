'use strict';
// Recipients on screen: today's date for member work, the switch between the
// recipient information and attendance views, the recipient list and the
// "+ 수급자 등록" prompts.

/** Today in Seoul, "YYYY-MM-DD"; the same clock as the attendance screens. */
function memberToday() {
  return attendanceToday();
}

/**
 * @param {'members'|'attendance'} name
 */
function selectCenterView(name) {
  if (name === 'members') {
    showMaster();
  } else if (name === 'attendance') {
    showAssistModule(true);
    document.getElementById('attendanceView').hidden = false;
  }
}

const MemberScreen = (() => {
  const MSG_NAME = '수급자 이름을 입력하세요.';
  const MSG_NUMBER = '인정번호를 입력하세요. (동명이인 구분에 사용)';
  const MSG_TAKEN = '이미 등록된 인정번호입니다. 기존 회원을 수정해 주세요.';
  const MSG_EMPTY = '등록된 수급자가 없습니다. "+ 수급자 등록"으로 시작하세요.';

  function numberTaken(members, number) {
    return members.some((member) => member.id === `id:${number}` || String(member.personId || '').trim() === number);
  }

  // A bare record until the full recipient record with its identity rules replaces
  // this function; it keeps the member key that attendance rows will look up.
  function newRecipientRecord(name, number, today) {
    return { id: `id:${number}`, name, personId: number, status: 'active', createdAt: today, lastInputDate: today };
  }

  function ask(text) {
    return String(window.prompt(text) || '').trim();
  }

  async function register() {
    const name = ask(MSG_NAME);
    if (!name) return;
    const number = ask(MSG_NUMBER);
    if (!number) return;
    if (numberTaken(centerMembers, number)) {
      window.alert(MSG_TAKEN);
      return;
    }
    const member = newRecipientRecord(name, number, memberToday());
    const before = centerMembers;
    centerMembers = [...before, member];
    if (!(await save())) {
      centerMembers = before;
      return;
    }
    renderMemberViews();
    if (typeof openMemberEdit === 'function') openMemberEdit(member.id);
  }

  function renderList() {
    const view = document.getElementById('membersView');
    const members = centerMembers.filter((member) => member.status !== 'archived');
    if (!members.length) {
      view.replaceChildren(el('p', MSG_EMPTY, 'empty-note'));
      return;
    }
    const table = el('table', '', 'data-table');
    const head = el('tr', '');
    ['수급자', '인정번호', '등록일'].forEach((title) => head.append(el('th', title)));
    table.append(el('thead', ''), el('tbody', ''));
    table.tHead.append(head);
    const sorted = [...members].sort((a, b) => String(a.name).localeCompare(String(b.name), 'ko'));
    for (const member of sorted) {
      const row = el('tr', '');
      row.append(el('td', member.name || ''), el('td', member.personId || ''), el('td', member.createdAt || ''));
      table.tBodies[0].append(row);
    }
    view.replaceChildren(table);
  }

  document.getElementById('memberAdd').addEventListener('click', register);
  return { register, renderList, numberTaken };
})();

/** Redraws the recipient views and, with them, the office notices that depend on members. */
function renderMemberViews() {
  MemberScreen.renderList();
  if (typeof renderOfficeNotices === 'function') renderOfficeNotices();
}
