'use strict';
// The contract period that provision plans hand to the recipient: the page-wide names of the
// plan core's rules, for the screens that read plans from files (reports, batches) and for
// the start-up repair. The rules themselves live in CareProvisionPlans.
//
// Uses: CareProvisionPlans (the rules it names for the page).

/**
 * The member with a plan's contract period; the old period moves to its history.
 * @param {object} member
 * @param {{start: string, end: string, recognitionStart?: string, recognitionEnd?: string}|null} period
 * @param {{planId: string, number: string, fileName: string, at: string}} source
 * @throws {Error} "계약 시작일·종료일을 확인하세요."
 */
function provisionApplyContractPeriod(member, period, source) {
  return CareProvisionPlans.applyContractPeriod(member, period, source);
}

/** The contract period written in a text ("계약기간: 2026.1.1 ~ 2026.12.31"), or null. */
function provisionPeriodFromText(value) {
  return CareProvisionPlans.periodFromText(value);
}

/** Every active member refreshed from its current plan; unchanged members stay the same objects. */
function refreshLatestProvisionMembers(members, at) {
  return CareProvisionPlans.refreshLatestMembers(members, at);
}

/** The member after a version of its plans was saved (the member already holds it). */
function planMemberAfterVersionSave(member, plan) {
  return CareProvisionPlans.afterVersionSave(member, plan);
}
