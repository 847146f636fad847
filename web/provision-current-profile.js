'use strict';
// The start-up repair of the recipients' profiles: each active recipient takes the contract
// period and profile of its current provision plan, so a plan stored by an older version of
// the page, or by another window, rules the shared data again. It commits only when a
// member changed, and a failed commit leaves every record as it was.
//
// Uses: center-state.js: centerMembers, persistCenter, showAttendanceMessage (the live copy and
//   its commit); CareClock; provision-contract.js: refreshLatestProvisionMembers (the members from
//   their current plans); provision-plan.js: ProvisionPlanScreen (its status line); bootstrap.js:
//   CARE_BOOT_REPAIRS (its start-up repair).

const MSG_PROVISION_PROFILE_FAILED = '최신 계획서의 수급자 정보 반영을 저장하지 못했습니다. 기존 자료를 유지합니다.';

/**
 * Refreshes every member from its current plan and commits once when any changed.
 * @returns {Promise<boolean>} true when nothing needed storing or the commit succeeded
 */
async function syncCurrentProvisionProfiles() {
  let next;
  try {
    next = refreshLatestProvisionMembers(centerMembers, CareClock.now());
  } catch (error) {
    showAttendanceMessage(MSG_PROVISION_PROFILE_FAILED);
    return false;
  }
  if (next.every((member, at) => member === centerMembers[at])) return true;
  if (await persistCenter(next)) return true;
  showAttendanceMessage(MSG_PROVISION_PROFILE_FAILED);
  ProvisionPlanScreen.say(MSG_PROVISION_PROFILE_FAILED);
  return false;
}
CARE_BOOT_REPAIRS.syncCurrentProvisionProfiles = () => syncCurrentProvisionProfiles();
