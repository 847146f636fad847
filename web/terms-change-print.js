'use strict';
// Printing the standard terms change statement: the page of `CareTermsChange.layout` drawn
// into a hidden frame of its own (A4, no page margins) and that frame's print dialog. Every
// value goes into the frame as text, so a name or a reason can never become markup there.
//
// Uses: CareTermsChange (the page's layout); misc-documents.js: CARE_RELATED_DOCUMENT_HOOKS
//   (offers the print to the statement).

const TermsChangePrint = (() => {
  const FRAME_ID = 'termsChangePrintFrame';
  const PRINT_DELAY_MS = 150;   // lets the frame lay the page out before the dialog takes it
  const UNITS_PER_INCH = 7200;
  // Static rules of the printed page; no value of a statement is ever part of them.
  const PAGE_STYLE = `
@page { size: A4 portrait; margin: 0; }
html, body { margin: 0; padding: 0; background: #fff; }
body { font-family: "함초롬바탕", "HCR Batang", "바탕", Batang, serif; font-size: 10pt; color: #000; }
.terms-page { width: 210mm; min-height: 297mm; box-sizing: border-box; }
.terms-table { border-collapse: collapse; table-layout: fixed; }
.terms-table td { border: 0.12mm solid #000; text-align: center; vertical-align: middle; padding: 0 1.5mm;
  word-break: keep-all; overflow-wrap: anywhere; }
.terms-table td.is-left { text-align: left; }
.terms-table td.is-bold { font-weight: 700; }
.terms-line { display: block; white-space: pre-wrap; }
.terms-declaration .terms-line { margin: 6mm 0; }
`;

  const inches = (units) => `${(units / UNITS_PER_INCH).toFixed(4)}in`;

  /**
   * Draws the statement of `fields` into `doc` (replacing what it held) with DOM methods only.
   * @param {Document} doc
   * @param {object} fields
   */
  function draw(doc, fields) {
    const model = CareTermsChange.layout(fields);
    const make = (tag, className) => {
      const node = doc.createElement(tag);
      if (className) node.className = className;
      return node;
    };
    const style = make('style');
    style.textContent = PAGE_STYLE;
    doc.head.replaceChildren(style);
    const page = make('div', 'terms-page');
    page.style.paddingTop = model.top;
    page.style.paddingLeft = model.left;
    const table = make('table', 'terms-table');
    table.style.width = inches(model.width);
    const columns = make('colgroup');
    for (const width of model.columns) {
      const column = make('col');
      column.style.width = inches(width);
      columns.append(column);
    }
    table.append(columns);
    const body = make('tbody');
    model.rows.forEach((row, rowIndex) => {
      const line = make('tr');
      line.style.height = inches(row.height);
      const declaration = rowIndex === model.rows.length - 1;
      for (const cell of row.cells) {
        const td = make('td', [cell.align === 'left' ? 'is-left' : '', cell.bold ? 'is-bold' : '', declaration ? 'terms-declaration' : ''].filter(Boolean).join(' '));
        if (cell.span > 1) td.colSpan = cell.span;
        if (cell.rows > 1) td.rowSpan = cell.rows;
        td.style.fontSize = `${cell.size}pt`;
        cell.lines.forEach((text, index) => {
          const span = make('span', 'terms-line');
          span.textContent = text;
          if (declaration && index === CareTermsChange.DATE_LINE) span.style.fontSize = '13pt';
          td.append(span);
        });
        line.append(td);
      }
      body.append(line);
    });
    table.append(body);
    page.append(table);
    doc.body.replaceChildren(page);
    doc.title = '표준약관 변경사유서';
  }

  /** The hidden print frame, made once and kept (its window stays the same between prints). */
  function frame() {
    let found = document.getElementById(FRAME_ID);
    if (!found) {
      found = document.createElement('iframe');
      found.id = FRAME_ID;
      found.className = 'print-frame';
      found.title = '인쇄용 문서';
      found.setAttribute('aria-hidden', 'true');
      found.tabIndex = -1;
      document.body.append(found);
    }
    return found;
  }

  /**
   * Lays the statement out in the hidden frame; false when that could not be done.
   * @param {object} fields
   * @returns {boolean}
   */
  function prepare(fields) {
    try {
      const doc = frame().contentDocument;
      if (!doc || !doc.body) return false;
      draw(doc, fields);
      return true;
    } catch (error) {
      return false;
    }
  }

  /**
   * Opens the print dialog of the prepared frame after a short pause; answers whether the
   * browser took the request.
   * @returns {Promise<boolean>}
   */
  function open() {
    return new Promise((resolve) => {
      setTimeout(() => {
        try {
          const view = frame().contentWindow;
          view.focus();
          view.print();
          resolve(true);
        } catch (error) {
          resolve(false);
        }
      }, PRINT_DELAY_MS);
    });
  }

  return { draw, frame, prepare, open };
})();
CARE_RELATED_DOCUMENT_HOOKS.termsChangePrint = TermsChangePrint;
