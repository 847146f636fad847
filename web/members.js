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
  const MSG_EMPTY = '등록된 수급자가 없습니다. "+ 수급자 등록"으로 시작하세요.';

  function ask(text) {
    return String(window.prompt(text) || '').trim();
  }

  async function register() {
    const name = ask(CareMembers.MESSAGES.name);
    if (!name) return;
    const personId = ask(CareMembers.MESSAGES.number);
    if (!personId) return;
    let added;
    try {
      added = CareMembers.register(centerMembers, { name, personId }, memberToday());
    } catch (error) {
      window.alert(error.message);
      return;
    }
    const before = centerMembers;
    centerMembers = added.members;
    if (!(await save())) {
      centerMembers = before;
      return;
    }
    renderMemberViews();
    if (typeof openMemberEdit === 'function') openMemberEdit(added.member.id);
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
    const withEligibility = typeof eligibilityCell === 'function';
    ['수급자', '인정번호', '등록일', ...(withEligibility ? ['본인부담률'] : [])].forEach((title) => head.append(el('th', title)));
    table.append(el('thead', ''), el('tbody', ''));
    table.tHead.append(head);
    const sorted = [...members].sort((a, b) => String(a.name).localeCompare(String(b.name), 'ko'));
    for (const member of sorted) {
      const row = el('tr', '');
      row.append(el('td', member.name || ''), el('td', member.personId || ''), el('td', member.createdAt || ''));
      if (withEligibility) {
        const cell = el('td', '');
        cell.append(eligibilityCell(member));
        row.append(cell);
      }
      table.tBodies[0].append(row);
    }
    view.replaceChildren(table);
  }

  document.getElementById('memberAdd').addEventListener('click', register);
  return { register, renderList };
})();

/** Redraws the recipient views and, with them, the office notices that depend on members. */
function renderMemberViews() {
  MemberScreen.renderList();
  if (typeof renderOfficeNotices === 'function') renderOfficeNotices();
}
