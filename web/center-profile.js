'use strict';
// The center's own name and institution code: the first row of the recipient list and its
// dialog. Documents of the care records print them.
//
// Uses: CareCenter and center-state.js: centerProfile, centerMembers (the profile and its commit),
//   CareMemberList, CareClock, el and openModal (app.js), members.js: CARE_MEMBER_LIST_HOOKS (offers
//   its row to the list).

const CenterProfile = (() => {
  const DEFAULT_NAME = '금잔화재가장기요양(센터)';
  const OWN_INSTITUTION = '금잔화';
  const MSG_REQUIRED = '센터 이름과 기관번호를 입력하세요.';
  const MSG_FAILED = '저장하지 못했습니다. 기존 센터정보는 유지됩니다.';
  const MSG_SAVED = '저장완료 · 센터정보를 저장했습니다.';

  const byId = (id) => document.getElementById(id);
  const dialog = byId('centerProfileDialog');
  const form = byId('centerProfileForm');
  const formStatus = byId('centerProfileStatus');

  // A profile never edited by hand takes the code its recipients' records agree on; it is
  // stored with the next commit.
  function fillFromRecords() {
    if (centerProfile.edited) return;
    const code = CareMemberList.centerCode(centerMembers, OWN_INSTITUTION);
    if (code && code !== centerProfile.institutionCode) CareCenter.adopt({ centerProfile: { ...centerProfile, institutionCode: code, source: 'report' } });
  }

  /** The list's first row: the center's name, code and the button that edits them. */
  function row(columns) {
    fillFromRecords();
    const line = el('tr', '', 'center-profile-row');
    const td = el('td', '');
    td.colSpan = columns;
    const box = el('div', '', 'center-profile');
    box.append(
      el('strong', String(centerProfile.name || '').trim() || DEFAULT_NAME),
      el('span', `센터기관번호: ${String(centerProfile.institutionCode || '').trim() || '미등록'}`),
      el('span', '센터 기관 정보', 'center-profile-note'),
    );
    const edit = el('button', '센터정보 수정', 'button-small');
    edit.type = 'button';
    edit.addEventListener('click', open);
    box.append(edit);
    td.append(box);
    line.append(td);
    return line;
  }

  function open() {
    form.elements.name.value = String(centerProfile.name || DEFAULT_NAME);
    form.elements.institutionCode.value = String(centerProfile.institutionCode || '');
    formStatus.textContent = '';
    openModal(dialog);
  }

  async function submit() {
    const name = form.elements.name.value.trim().slice(0, 100);
    const institutionCode = form.elements.institutionCode.value.trim().slice(0, 40);
    if (!name || !institutionCode) {
      formStatus.textContent = MSG_REQUIRED;
      return;
    }
    byId('centerProfileSave').disabled = true;
    const result = await CareCenter.commit({ centerProfile: { ...centerProfile, name, institutionCode, edited: true, updatedAt: CareClock.now() } });
    byId('centerProfileSave').disabled = false;
    if (!result.ok) {
      formStatus.textContent = CareCenter.failureText(MSG_FAILED, result.message);
      return;
    }
    dialog.close();
    byId('memberStatus').textContent = MSG_SAVED;
  }

  byId('centerProfileSave').addEventListener('click', submit);
  form.addEventListener('submit', (event) => {
    event.preventDefault();
    submit();
  });
  byId('centerProfileCancel').addEventListener('click', () => dialog.close());

  return { row, open, MESSAGES: { saved: MSG_SAVED } };
})();

function centerProfileRow(columns) {
  return CenterProfile.row(columns);
}
CARE_MEMBER_LIST_HOOKS.centerProfileRow = (columns) => centerProfileRow(columns);

function openCenterProfile() {
  CenterProfile.open();
}
