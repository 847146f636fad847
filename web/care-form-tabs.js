'use strict';
// The four tab bodies of the counseling log, drawn from the open log's fields: 욕구조사, 심신상태
// 및 환경변화, 급여제공확인 and 수급자 상담 후 향후계획. Every control reports its change
// through the screen's `edit(path, value)`, which makes the open log a new record and marks it
// changed; `report()` is the open log as it is now (a control's change reads the latest).
//
// Uses: CareFormCore (the log's vocabulary), el (app.js).
const CareFormTabs = (() => {
  const NOTES = Object.freeze({
    needs: '이 달 일지에 보관하는 욕구조사입니다. 전월 일지나 적용 중인 욕구사정에서 불러온 내용을 확인해 주세요.',
    plan: '향후계획은 [심신상태 및 환경변화]의 [기타 및 종합의견]을 근거로 대처 내용과 향후 대응을 작성합니다. AI 초안은 아래 MCP 자료 공유에서 요청하고 검토 후 적용하세요.',
  });
  const NEEDS_SELECTION = [['', '미확인'], ['service', '서비스 욕구 변화 있음'], ['mental', '수급자 심신상태 등 변화 있음'],
    ['both', '서비스 욕구·심신상태 변화 모두 있음'], ['none', '변화 없음']];
  const CHANGE_WIDTHS = [7, 7, 4, 4, 4, 74];
  const SERVICE_WIDTHS = [7, 12, 29, 10, 28, 14];
  const PROGRAM_WIDTHS = [14, 23, 10, 23, 14, 16];

  function input(type = 'text') {
    const node = document.createElement('input');
    node.type = type;
    return node;
  }

  function colgroup(widths) {
    const group = document.createElement('colgroup');
    for (const width of widths) {
      const col = document.createElement('col');
      col.style.width = `${width}%`;
      group.append(col);
    }
    return group;
  }

  function headRow(table, labels) {
    const thead = document.createElement('thead');
    const line = document.createElement('tr');
    labels.forEach((label) => line.append(el('th', label)));
    thead.append(line);
    table.append(thead);
  }

  function providedChoice(value, label, onChoose) {
    const select = document.createElement('select');
    select.setAttribute('aria-label', label);
    [['', CareFormCore.UNKNOWN], ...CareFormCore.PROVIDED.map((word) => [word, word])].forEach(([option, text]) => {
      const node = el('option', text);
      node.value = option;
      select.append(node);
    });
    select.value = String(value || '');
    select.addEventListener('change', () => onChoose(select.value));
    return select;
  }

  function needsChoiceOf(plan) {
    if (plan.noChange) return 'none';
    if (plan.serviceChange && plan.mentalChange) return 'both';
    if (plan.serviceChange) return 'service';
    if (plan.mentalChange) return 'mental';
    return '';
  }

  /**
   * The drawers of the tabs over one open log.
   * @param {{edit: (path: string[], value: unknown) => void, report: () => object}} form
   */
  function drawers({ edit, report }) {
    function textArea(value, path, label, rows = 2) {
      const area = document.createElement('textarea');
      area.rows = rows;
      area.value = String(value || '');
      area.setAttribute('aria-label', label);
      if (path) area.addEventListener('input', () => edit(path, area.value));
      return area;
    }

    function drawNeeds(fields) {
      const wrap = el('div', '', 'care-needs');
      wrap.append(el('p', NOTES.needs, 'dialog-note'));
      const table = el('table', '', 'data-table care-table');
      headRow(table, ['항목', '선택', '메모']);
      const tbody = document.createElement('tbody');
      for (const row of CareFormCore.needs) {
        const line = document.createElement('tr');
        line.dataset.need = row.id;
        const chosen = new Set((fields.needs && fields.needs[row.id]) || []);
        const options = el('div', '', 'care-options');
        for (const option of row.options) {
          const box = input('checkbox');
          box.checked = chosen.has(option);
          box.addEventListener('change', () => {
            const current = new Set((report().fields.needs && report().fields.needs[row.id]) || []);
            if (box.checked) {
              if (CareFormCore.exclusive.has(row.id)) current.clear();
              current.add(option);
            } else current.delete(option);
            if (CareFormCore.exclusive.has(row.id)) options.querySelectorAll('input').forEach((other) => { if (other !== box) other.checked = false; });
            edit(['fields', 'needs', row.id], row.options.filter((one) => current.has(one)));
          });
          const label = el('label', '', 'care-option');
          label.append(box, document.createTextNode(option));
          options.append(label);
        }
        const note = input();
        note.value = String((fields.needNotes && fields.needNotes[row.id]) || '');
        note.setAttribute('aria-label', `${row.label} 메모`);
        note.addEventListener('input', () => edit(['fields', 'needNotes', row.id], note.value));
        const th = el('th', row.label);
        th.scope = 'row';
        const cellOptions = document.createElement('td');
        cellOptions.append(options);
        const cellNote = document.createElement('td');
        cellNote.append(note);
        line.append(th, cellOptions, cellNote);
        tbody.append(line);
      }
      table.append(tbody);
      wrap.append(table);
      return wrap;
    }

    function drawChanges(fields) {
      const table = el('table', '', 'data-table care-table care-changes');
      table.append(colgroup(CHANGE_WIDTHS));
      headRow(table, ['심신상태 구분', '세부항목', ...CareFormCore.STATES, '판단근거']);
      const tbody = document.createElement('tbody');
      const items = CareFormCore.changes;
      items.forEach((item, index) => {
        const value = (fields.changes && fields.changes[item.id]) || { state: '', text: '' };
        const line = document.createElement('tr');
        line.dataset.change = item.id;
        if (item.group === item.label) {
          const th = el('th', item.label);
          th.colSpan = 2;
          th.scope = 'row';
          line.append(th);
        } else {
          if (index === 0 || items[index - 1].group !== item.group) {
            const th = el('th', item.group);
            th.rowSpan = items.filter((other) => other.group === item.group).length;
            line.append(th);
          }
          const th = el('th', item.label);
          th.scope = 'row';
          line.append(th);
        }
        const grounds = textArea(value.text, ['fields', 'changes', item.id, 'text'], `${item.label} 판단근거`);
        if (item.id === 'overall') {
          const cell = document.createElement('td');
          cell.colSpan = 4;
          cell.append(grounds);
          line.append(cell);
        } else {
          const boxes = CareFormCore.STATES.map((state) => {
            const box = input('checkbox');
            box.checked = value.state === state;
            box.setAttribute('aria-label', `${item.label} ${state}`);
            box.dataset.state = state;
            return box;
          });
          // Three boxes that act as one choice: checking one takes the others' mark away.
          boxes.forEach((box) => {
            box.addEventListener('change', () => {
              const state = box.checked ? box.dataset.state : '';
              boxes.forEach((other) => { other.checked = other.dataset.state === state; });
              edit(['fields', 'changes', item.id, 'state'], state);
            });
            const cell = el('td', '', 'care-state');
            cell.append(box);
            line.append(cell);
          });
          const cell = document.createElement('td');
          cell.append(grounds);
          line.append(cell);
        }
        tbody.append(line);
      });
      table.append(tbody);
      return table;
    }

    function drawServices(fields) {
      const wrap = el('div', '', 'care-services');
      wrap.append(el('h3', '급여제공계획 및 제공내용 확인', 'care-heading'));
      const table = el('table', '', 'data-table care-table');
      table.append(colgroup(SERVICE_WIDTHS));
      headRow(table, ['급여종류', '필요영역', '필요내용', '필요내용 제공여부', '제공 확인내용', '미제공 사유']);
      const tbody = document.createElement('tbody');
      for (const row of CareFormCore.services) {
        const value = (fields.services && fields.services[row.id]) || {};
        const line = document.createElement('tr');
        line.dataset.service = row.id;
        const needArea = textArea(value.need, null, `${row.area} 필요내용`);
        // The needs come from the provision plan; the form only shows them.
        needArea.readOnly = true;
        needArea.dataset.alwaysReadonly = '';
        const content = textArea(value.content, ['fields', 'services', row.id, 'content'], `${row.area} 제공 확인내용`);
        const reason = textArea(value.reason, ['fields', 'services', row.id, 'reason'], `${row.area} 미제공 사유`);
        const provided = providedChoice(value.provided, `${row.area} 제공여부`, (choice) => {
          edit(['fields', 'services', row.id, 'provided'], choice);
          if (choice === '미제공') {
            content.value = '';
            edit(['fields', 'services', row.id, 'content'], '');
          }
        });
        const cells = [el('td', row.benefit), el('td', row.area), needArea, provided, content, reason];
        cells.forEach((node, index) => {
          if (index < 2) line.append(node);
          else {
            const cell = document.createElement('td');
            cell.append(node);
            line.append(cell);
          }
        });
        tbody.append(line);
      }
      table.append(tbody);
      wrap.append(table);

      wrap.append(el('h3', '인지활동형 프로그램 제공내용 확인', 'care-heading'));
      const programs = el('table', '', 'data-table care-table');
      programs.append(colgroup(PROGRAM_WIDTHS));
      headRow(programs, ['인지활동형 프로그램', '제공계획', '제공여부', '제공 확인내용', '미제공 사유', '향후 제공계획']);
      const ptbody = document.createElement('tbody');
      for (const row of CareFormCore.programs) {
        const value = (fields.programs && fields.programs[row.id]) || {};
        const line = document.createElement('tr');
        line.dataset.program = row.id;
        const th = el('th', row.label);
        th.scope = 'row';
        line.append(th);
        const path = (key) => ['fields', 'programs', row.id, key];
        const controls = [
          textArea(value.plan, path('plan'), `${row.label} 제공계획`),
          providedChoice(value.provided, `${row.label} 제공여부`, (choice) => edit(path('provided'), choice)),
          textArea(value.content, path('content'), `${row.label} 제공 확인내용`),
          textArea(value.reason, path('reason'), `${row.label} 미제공 사유`),
          textArea(value.future, path('future'), `${row.label} 향후 제공계획`),
        ];
        controls.forEach((control) => {
          const cell = document.createElement('td');
          cell.append(control);
          line.append(cell);
        });
        ptbody.append(line);
      }
      programs.append(ptbody);
      wrap.append(programs);
      return wrap;
    }

    function drawPlan(fields) {
      const plan = fields.plan || {};
      const wrap = el('div', '', 'care-plan');
      wrap.append(el('p', NOTES.plan, 'dialog-note'));
      wrap.append(el('h3', '수급자(보호자) 상담', 'care-heading'));
      wrap.append(textArea(plan.consultation, ['fields', 'plan', 'consultation'], '수급자(보호자) 상담', 6));
      wrap.append(el('h3', '향후계획 및 기타사항', 'care-heading'));
      const table = el('table', '', 'data-table care-table');
      table.append(colgroup([16, 84]));
      const tbody = document.createElement('tbody');
      const addRow = (label, control) => {
        const line = document.createElement('tr');
        const th = el('th', label);
        th.scope = 'row';
        const cell = document.createElement('td');
        cell.append(control);
        line.append(th, cell);
        tbody.append(line);
      };
      const choice = document.createElement('select');
      choice.id = 'careNeedsCheck';
      choice.setAttribute('aria-label', '수급자 욕구 확인');
      NEEDS_SELECTION.forEach(([value, text]) => {
        const option = el('option', text);
        option.value = value;
        choice.append(option);
      });
      choice.value = needsChoiceOf(plan);
      choice.addEventListener('change', () => {
        const value = choice.value;
        edit(['fields', 'plan'], {
          ...report().fields.plan,
          serviceChange: value === 'service' || value === 'both',
          mentalChange: value === 'mental' || value === 'both',
          noChange: value === 'none',
        });
      });
      addRow('수급자 욕구 확인', choice);
      const mode = document.createElement('select');
      mode.id = 'carePlanMode';
      mode.setAttribute('aria-label', '급여제공계획 재작성 여부');
      [['', CareFormCore.UNKNOWN], ...CareFormCore.PLAN_MODES.map((word) => [word, word])].forEach(([value, text]) => {
        const option = el('option', text);
        option.value = value;
        mode.append(option);
      });
      mode.value = String(plan.planMode || '');
      mode.addEventListener('change', () => edit(['fields', 'plan', 'planMode'], mode.value));
      addRow('급여제공계획 재작성 여부', mode);
      addRow('급여제공 관련 유의사항 및 세부계획', textArea(plan.notes, ['fields', 'plan', 'notes'], '급여제공 관련 유의사항 및 세부계획', 4));
      table.append(tbody);
      wrap.append(table);
      return wrap;
    }

    return { needs: drawNeeds, changes: drawChanges, services: drawServices, plan: drawPlan };
  }

  /**
   * The body of `tab` for the open log's `fields`.
   * @param {'needs'|'changes'|'services'|'plan'} tab
   * @param {object} fields
   * @param {{edit: (path: string[], value: unknown) => void, report: () => object}} form
   * @returns {HTMLElement}
   */
  function draw(tab, fields, form) {
    return drawers(form)[tab](fields);
  }

  return Object.freeze({ draw });
})();
