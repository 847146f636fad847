'use strict';
// The print of a provision plan made on screen: an A4 landscape page drawn into a hidden
// frame of its own with DOM methods only (every stored text goes in as text, never as
// markup), the frame's print dialog a moment later, and the frame removed once the dialog
// has long been answered.
//
// Uses: CareProvisionPlans (the printed rows); provision-plan.js: CARE_PROVISION_PLAN_HOOKS
//   (offers the print to the screen).

const ProvisionPlanPrint = (() => {
  const PRINT_DELAY_MS = 100;        // lets the frame lay the page out before the dialog takes it
  const REMOVE_MS = 60 * 1000;
  // Static rules of the page; no value of a plan is ever part of them.
  const PAGE_STYLE = `
@page { size: A4 landscape; margin: 12mm; }
html, body { margin: 0; padding: 0; background: #fff; color: #000; }
body { font-family: "Malgun Gothic", "맑은 고딕", sans-serif; font-size: 9.5pt; word-break: keep-all; }
h1 { font-size: 16pt; text-align: center; margin: 0 0 3mm; }
p { margin: 0 0 2mm; }
table { width: 100%; border-collapse: collapse; margin: 3mm 0 5mm; table-layout: fixed; }
th, td { border: 0.2mm solid #000; padding: 1mm 1.5mm; vertical-align: top; text-align: left; white-space: pre-wrap; overflow-wrap: anywhere; }
th { background: #eee; font-weight: 700; }
`;

  /**
   * Draws the plan's page into `doc`, replacing what it held.
   * @param {Document} doc
   * @param {object} member
   * @param {object} plan
   */
  function draw(doc, member, plan) {
    const model = CareProvisionPlans.printModel(member, plan);
    const make = (tag, value) => {
      const made = doc.createElement(tag);
      if (value !== undefined) made.textContent = String(value);
      return made;
    };
    const style = make('style');
    style.textContent = PAGE_STYLE;
    doc.head.replaceChildren(style);
    const tableOf = (header, rows) => {
      const table = make('table');
      const head = make('tr');
      header.forEach((label) => head.append(make('th', label)));
      const thead = make('thead');
      thead.append(head);
      const body = make('tbody');
      rows.forEach((row) => {
        const line = make('tr');
        row.forEach((value) => line.append(make('td', value)));
        body.append(line);
      });
      table.append(thead, body);
      return table;
    };
    doc.body.replaceChildren(make('h1', model.title), make('p', model.identity), make('p', model.period),
      tableOf(model.itemHeader, model.items), tableOf(model.goalHeader, model.goals));
    doc.title = model.title;
  }

  /**
   * Prints a plan through a hidden frame; answers whether the frame could be laid out.
   * @returns {boolean}
   */
  function print(member, plan) {
    const frame = document.createElement('iframe');
    frame.className = 'print-frame provision-print-frame';
    frame.title = '인쇄용 급여제공계획서';
    frame.setAttribute('aria-hidden', 'true');
    frame.tabIndex = -1;
    document.body.append(frame);
    try {
      draw(frame.contentDocument, member, plan);
    } catch (error) {
      frame.remove();
      return false;
    }
    setTimeout(() => {
      try {
        frame.contentWindow.focus();
        frame.contentWindow.print();
      } catch (error) {
        // A browser without a print dialog leaves the frame to its removal.
      }
    }, PRINT_DELAY_MS);
    setTimeout(() => frame.remove(), REMOVE_MS);
    return true;
  }

  return { draw, print };
})();

function printProvisionPlan(member, plan) {
  return ProvisionPlanPrint.print(member, plan);
}
CARE_PROVISION_PLAN_HOOKS.printPlan = (member, plan) => printProvisionPlan(member, plan);
