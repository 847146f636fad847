'use strict';
// The recipient picker of the attendance screen: the search box "수급자 조회" with its list,
// and `lookupRecipient`, which filters the attendance calendar to one recipient.
//
// It sets the calendar's filter (`setRecipientFilter` of app.js) and redraws the calendar
// with `render()`.
//
// Uses: center-state.js: centerMembers, rows (the recipients to pick from); CareMemberList (the
//   picker's items); app.js: el, render, setRecipientFilter (the calendar's filter); members.js:
//   selectCenterView, CARE_MEMBER_VIEW_STEPS (redrawn with the recipient views).

const RecipientPicker = (() => {
  const MSG_NONE = '일치하는 수급자가 없습니다.';
  const byId = (id) => document.getElementById(id);
  const box = byId('recipientSearch');
  const listView = byId('recipientPickerList');
  const note = byId('recipientFilterNote');

  let items = [];
  let shown = [];
  let active = -1;

  // The lists are replaced, never changed in place: the same two lists give the same entries.
  let madeFrom = null;
  function refresh() {
    if (madeFrom && madeFrom.members === centerMembers && madeFrom.rows === rows) return;
    items = CareMemberList.pickerItems(centerMembers, rows);
    madeFrom = { members: centerMembers, rows };
  }

  function redraw() {
    render();
  }

  function close() {
    listView.hidden = true;
    box.setAttribute('aria-expanded', 'false');
    active = -1;
  }

  function draw() {
    shown = CareMemberList.pickerMatches(items, box.value);
    if (!shown.length) {
      listView.replaceChildren(el('li', MSG_NONE, 'picker-empty'));
    } else {
      listView.replaceChildren(...shown.map((item, at) => {
        const option = el('li', item.label, at === active ? 'picker-option is-active' : 'picker-option');
        option.setAttribute('role', 'option');
        option.setAttribute('aria-selected', String(at === active));
        option.addEventListener('mousedown', (event) => {
          event.preventDefault();
          pick(item);
        });
        return option;
      }));
    }
    listView.hidden = false;
    box.setAttribute('aria-expanded', 'true');
  }

  function pick(item) {
    close();
    lookup(item.id);
  }

  /**
   * Filters the calendar to one recipient, given by id, recognition number or picker label,
   * and shows the attendance view. Answers false when nobody is found.
   */
  function lookup(value) {
    refresh();
    const wanted = String(value == null ? '' : value).trim();
    const item = items.find((one) => one.id === wanted) || items.find((one) => one.personId && one.personId === wanted)
      || items.find((one) => one.label === wanted);
    if (!item) return false;
    setRecipientFilter(item.id);
    box.value = item.label;
    note.textContent = `${item.name} 조회 중`;
    selectCenterView('attendance');
    redraw();
    return true;
  }

  function typed() {
    refresh();
    const text = box.value.trim();
    const exact = items.find((item) => item.label === text);
    setRecipientFilter(exact ? exact.id : text);
    note.textContent = text ? (exact ? `${exact.name} 조회 중` : '수급자 조회 중') : '';
    active = -1;
    draw();
    redraw();
  }

  box.addEventListener('input', typed);
  box.addEventListener('keydown', (event) => {
    if (event.key === 'ArrowDown') {
      event.preventDefault();
      if (listView.hidden) {
        refresh();
        active = -1;
      }
      active = Math.min(active + 1, shown.length - 1);
      draw();
    } else if (event.key === 'ArrowUp' && !listView.hidden) {
      event.preventDefault();
      active = Math.max(active - 1, 0);
      draw();
    } else if (event.key === 'Escape' && !listView.hidden) {
      event.preventDefault();
      close();
    } else if (event.key === 'Enter') {
      const chosen = active >= 0 ? shown[active] : shown.length === 1 ? shown[0] : null;
      if (chosen) {
        event.preventDefault();
        pick(chosen);
      }
    }
  });
  box.addEventListener('blur', close);
  byId('recipientAll').addEventListener('click', () => {
    setRecipientFilter('');
    box.value = '';
    note.textContent = '';
    close();
    redraw();
  });

  return { refresh, lookup };
})();

function renderRecipientPicker() {
  RecipientPicker.refresh();
}
CARE_MEMBER_VIEW_STEPS.recipientPicker = renderRecipientPicker;

function lookupRecipient(value) {
  return RecipientPicker.lookup(value);
}
