'use strict';
// The services tab of the counseling log filled from the provision plan in force for the
// log's month, with a note that names the plan (or says that none applies). The filling
// runs whenever a counseling tab is drawn, so a plan saved meanwhile shows at once.
//
// Uses: care-form.js: CareFormScreen, careReport, careTab, careLocked, careCurrentMember,
//   careReplaceReport, careRender (wrapped; the open log); CarePlanServices (the plan's services),
//   CareFormCore; el (app.js).

/**
 * The provision plan in force for a counseling month, or null.
 * @param {object} member
 * @param {string} month "YYYY-MM"
 * @returns {object|null}
 */
function careServicePlan(member, month) {
  return CarePlanServices.planFor(member, month);
}

const CarePlanServicesScreen = (() => {
  const MSG = Object.freeze({
    filled: '계획서의 필요내용을 자동으로 불러왔습니다. 제공 여부와 예외 내용을 확인하려면 [수정]을 누르세요.',
    none: '해당 상담월에 적용되는 급여제공계획서가 없습니다. 계획서를 먼저 등록하세요.',
  });
  const planNote = (plan) => `급여제공계획서 ${plan.number || ''} · ${plan.start || ''} ~ ${plan.end || ''}의 장기요양 필요내용을 불러왔습니다. 제공확인내용은 같은 목록을 기본으로 채웁니다. 실제 제공 여부와 예외 사항은 확인 후 저장하세요.`;

  function planOfOpenLog() {
    const member = careCurrentMember();
    return member && careReport ? careServicePlan(member, CareFormCore.monthOf(careReport)) : null;
  }

  /**
   * Fills the open log from its plan; answers the plan. Draws again when something changed,
   * so the rows on screen are the log's.
   * @param {Function} draw the drawing this fill wraps
   */
  function fillAndNote(draw) {
    if (!careReport || careTab === 'needs') return;
    const plan = planOfOpenLog();
    const filled = CarePlanServices.fill(careReport, plan);
    if (filled.report !== careReport) {
      careReplaceReport(filled.report, { changed: filled.changed });
      if (filled.changed) {
        if (careLocked && careTab === 'services') CareFormScreen.setStatus(MSG.filled);
      }
      draw();
    }
    if (careTab !== 'services') return;
    const services = document.querySelector('#careBody .care-services');
    if (services) services.prepend(el('p', plan ? planNote(plan) : MSG.none, 'dialog-note care-plan-source'));
  }

  return { fillAndNote };
})();

// Fill the service rows from the plan after every drawing of a counseling tab.
const careRenderBeforePlanServices = careRender;
careRender = function () {
  careRenderBeforePlanServices();
  CarePlanServicesScreen.fillAndNote(careRenderBeforePlanServices);
};
