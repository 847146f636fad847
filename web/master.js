'use strict';
// The recipient information screen: the common source of every recipient's data.
//
// Uses: assist.js: showCenterScreen; members.js: renderMemberViews (the recipient list);
//   recipient-nav.js: showRecipientHome (its back button); app.js: CARE_ATTENDANCE_HOOKS (offers the
//   screen to the calendar's toolbar).

function showMaster() {
  showCenterScreen('masterModule');
  renderMemberViews();
}

document.getElementById('masterBack').addEventListener('click', () => showRecipientHome());
CARE_ATTENDANCE_HOOKS.recipientInfo = () => showMaster();
