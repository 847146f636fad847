'use strict';
// The recipient information screen: the common source of every recipient's data.

function showMaster() {
  showCenterScreen('masterModule');
  renderMemberViews();
}

document.getElementById('masterBack').addEventListener('click', () => showRecipientHome());
CARE_ATTENDANCE_HOOKS.recipientInfo = () => showMaster();
