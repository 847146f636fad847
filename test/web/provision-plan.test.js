'use strict';
// Provision plans: the need catalog, new plans and their sequence, the checks and the
// composition of a save with the contract period it hands to the member, the profile refresh,
// the contract period in a text, the needs workbook written and read back from its bytes,
// the batch of needs workbooks, and the full backup.
const test = require('node:test');
const assert = require('node:assert/strict');
const XLSX = require('xlsx');
const { corePage, plain } = require('./helpers/page');
const { planNeedsList, sheetsWorkbook, serial } = require('../fixtures/workbooks');

const page = corePage({ globals: { XLSX } });

// Runs `code` with plain copies of `args` as `__args` (and `__book` when given); answers plain
// data, or {error, type} for what it threw.
function inPage(code, args = [], book = null) {
  page.context.__args = JSON.parse(JSON.stringify(args));
  page.context.__book = book;
  try {
    return plain(page.run(code));
  } catch (error) {
    return { error: error.message, type: error.constructor.name };
  }
}
const plans = (name, ...args) => inPage(`CareProvisionPlans.${name}(...__args)`, args);
const books = (name, ...args) => inPage(`CareProvisionWorkbook.${name}(XLSX, __book, ...__args)`, args, page.context.__book);
const readBytes = (bytes) => XLSX.read(bytes, { type: 'buffer', raw: true, cellDates: false });
const withBook = (bytes, code, args = []) => inPage(code, args, readBytes(bytes));

const AT = '2027-03-03T01:00:00.000Z';
const TODAY = '2027-03-03';
const member = (id, name, personId, extra = {}) => ({ id, name, personId, status: 'active', contractStart: '2027-01-01', contractEnd: '2027-12-31', ...extra });
const fresh = (holder, id = 'p1', today = TODAY) => plans('newPlan', holder, { id, today, at: AT });
const choose = (plan, ids, extra = {}) => ({ ...plan, items: plan.items.map((item) => (ids.includes(item.id) ? { ...item, selected: true, ...extra } : item)) });
const goal = (text, frequency) => ({ goal: text, frequency, minutes: '60', worker: '가은' });

// ---- the catalog ------------------------------------------------------------------------

test('the catalog holds 78 needs in blocks of one area and goal, ordered by their keys', () => {
  const items = inPage('CareProvisionCatalog.items()');
  assert.equal(items.length, 78);
  assert.deepEqual(items.map((item) => item.no), Array.from({ length: 78 }, (_, at) => at + 1));
  assert.equal(new Set(items.map((item) => item.id)).size, 78);
  for (const item of items) {
    assert.match(item.id, /^[A-M]\d{2}$/, item.id);
    assert.equal(item.benefit, '방문요양', item.id);
    assert.equal(item.order % 10, 0, item.id);
  }
  assert.ok(items.every((item, at) => at === 0 || item.order > items[at - 1].order), 'keys rise in catalog order');
  assert.deepEqual([items[0].order, items[73].order, ...items.slice(74).map((item) => item.order)], [10, 920, 1030, 1040, 1050, 1060]);
  // Each block: code, area, goal, first and last need, count.
  const blocks = [
    ['A10', '신체활동지원', '청결상태유지를 통한 자존감 향상', 'A01', 'C53', 26],
    ['A20', '신체활동지원', '건강상태에 맞는 식단관리로 영양관리 할 수 있다', 'E11', 'E54', 11],
    ['A30', '신체활동지원', '', 'F01', 'F02', 3],
    ['A40', '신체활동지원', '', 'F50', 'F53', 3],
    ['A50', '신체활동지원', '안전한 이동 도움으로 낙상예방관리', 'G05', 'G50', 5],
    ['A60', '신체활동지원', '', 'H01', 'I02', 9],
    ['A80', '신체활동지원', '정확한 복약으로 증상 완화', 'J01', 'J01', 1],
    ['A90', '신체활동지원', '', 'J50', 'J50', 1],
    ['B30', '인지활동지원', '', 'K01', 'K02', 2],
    ['C10', '인지관리지원', '', 'K60', 'K63', 4],
    ['D10', '정서지원', '정서 지원을 통한 자존감 향상과 정서적 안정 도움', 'L01', 'L05', 4],
    ['E10', '일상생활지원,환경관리', '일상생활 수행도움으로 청결상태유지 및 자존감 향상', 'L50', 'L54', 5],
    ['G10', '개인활동지원', '개인활동지원을 통한 사회생활 유지관리 및 고립감 해소', 'M01', 'M03', 3],
    ['H10', '지역자원연계', '', 'M50', 'M50', 1],
  ];
  const seen = [];
  for (const item of items) {
    const last = seen.at(-1);
    if (!last || last.code !== item.areaCode) seen.push({ code: item.areaCode, area: item.area, goal: item.goal, first: item.id, last: item.id, count: 1 });
    else Object.assign(last, { last: item.id, count: last.count + 1 });
    assert.equal(item.goal, seen.at(-1).goal, `${item.id} shares its block's goal`);
  }
  assert.deepEqual(seen.map((block) => [block.code, block.area, block.goal, block.first, block.last, block.count]), blocks);
  const described = items.filter((item) => item.detail).map((item) => item.id);
  assert.deepEqual(described, ['A03', 'A52', 'B03', 'B52', 'C02', 'C51', 'C53', 'E17', 'G07', 'G50', 'J01', 'L04', 'L05', 'L50', 'L51', 'L52', 'L53', 'M01', 'M02', 'M03']);
  assert.equal(items.find((item) => item.id === 'C51').detail, '손발톱 깎기 도움');
  assert.deepEqual(inPage("[CareProvisionCatalog.item(' F00 ').need, CareProvisionCatalog.item('Z99')]"), ['규칙적인 체위변경 실시', null]);
});

// ---- new plans and saving -----------------------------------------------------------------

test('a new plan takes the next sequence, the member\'s number and period, and every need unselected', () => {
  const holder = member('id:L100', '김하나', 'l100', {
    careProvisionPlans: [
      { id: 'a', seq: '001', number: 'L100-001', writtenDate: '2026-01-05', start: '2026-01-01', end: '2026-12-31' },
      // Re-numbered by hand: its sequence still counts.
      { id: 'b', seq: '002', number: '특별-9', writtenDate: '2026-06-05', start: '2026-06-01', end: '2026-12-31' },
    ],
  });
  const plan = fresh(holder, 'p3');
  assert.deepEqual([plan.id, plan.seq, plan.number, plan.benefit, plan.start, plan.end, plan.writtenDate, plan.contractStart, plan.contractEnd],
    ['p3', '003', 'L100-003', '방문요양', '2027-01-01', '2027-12-31', TODAY, '2027-01-01', '2027-12-31']);
  assert.equal(plan.items.length, 78);
  assert.equal(plan.items.some((item) => item.selected || item.detailSelected || item.manualSelected), false);
  assert.deepEqual(plan.goals, {});
  // Without a number or contract: the member id and today.
  const bare = fresh({ id: 'name:이두리', name: '이두리', status: 'active' }, 'p1');
  assert.deepEqual([bare.seq, bare.number, bare.start, bare.end, bare.contractStart], ['001', 'name:이두리-001', TODAY, TODAY, '']);
  assert.equal(fresh(holder, 'x', 'nonsense').type, 'TypeError');
});

test('un-choosing a need drops the use of both of its descriptions', () => {
  const plan = choose(fresh(member('id:1', '가', 'L1')), ['A03'], { detailSelected: true, manualSelected: true, manual: '메모' });
  const changed = plans('withItem', plan, 'A03', { selected: false });
  const item = changed.items.find((one) => one.id === 'A03');
  assert.deepEqual([item.selected, item.detailSelected, item.manualSelected, item.manual], [false, false, false, '메모']);
  assert.deepEqual(plans('areasOf', choose(plan, ['L05', 'A01'])), ['신체활동지원', '정서지원']);
});

test('saving refuses bad dates, a missing or repeated number, with the messages of the screen', () => {
  const other = { id: 'old', seq: '001', number: 'L1-001', writtenDate: '2026-01-05', start: '2026-01-01', end: '2026-12-31' };
  const holder = member('id:1', '가람', 'L1', { careProvisionPlans: [other] });
  const plan = fresh(holder, 'new');
  const cases = [
    ['a good plan', {}, ''],
    ['end before start', { end: '2026-12-31', start: '2027-01-01' }, '작성일과 적용 시작일·종료일을 확인하세요.'],
    ['no written date', { writtenDate: '' }, '작성일과 적용 시작일·종료일을 확인하세요.'],
    ['an impossible day', { start: '2027-02-30' }, '작성일과 적용 시작일·종료일을 확인하세요.'],
    ['no contract end', { contractEnd: '' }, '공통 계약기간의 시작일·종료일을 확인하세요.'],
    ['contract out of order', { contractStart: '2028-01-01' }, '공통 계약기간의 시작일·종료일을 확인하세요.'],
    ['a blank number', { number: '  ' }, '급여제공계획서번호를 입력하세요.'],
    ['another version\'s number', { number: ' L1-001 ' }, '같은 수급자에게 중복된 계획서번호가 있습니다.'],
  ];
  for (const [name, change, message] of cases) assert.equal(plans('saveProblem', holder, { ...plan, ...change }), message, name);
  // Saving a version again under its own number is no repetition.
  assert.equal(plans('saveProblem', holder, { ...other, contractStart: '2026-01-01', contractEnd: '2026-12-31' }), '');
});

test('saving the newest version moves the member\'s contract period; saving an older one does not', () => {
  const holder = member('id:1', '하윤', 'L1', { contractStart: '2026-01-01', contractEnd: '2026-12-31', contractPeriodSource: { type: '수급자 정보' } });
  const first = { ...choose(fresh(holder, 'p1'), ['A01']), writtenDate: '2027-01-05', contractStart: '2027-01-01', contractEnd: '2027-12-31' };
  const saved = plans('composeSave', holder, first, AT);
  assert.equal(saved.plan.updatedAt, AT);
  assert.equal(saved.plan.goalsCompleted, false);
  const one = saved.member;
  assert.deepEqual([one.contractStart, one.contractEnd, one.currentProvisionPlanId, one.lastInputDate], ['2027-01-01', '2027-12-31', 'p1', TODAY]);
  assert.deepEqual(one.contractPeriodHistory, [{ start: '2026-01-01', end: '2026-12-31', replacedAt: AT, source: { type: '수급자 정보' } }]);
  assert.deepEqual(one.contractPeriodSource, { planId: 'p1', number: 'L1-001', fileName: '', at: AT, type: '급여제공계획서' });
  assert.equal(one.provisionWrittenDate, '2027-01-05');

  // An older version (written earlier) with another contract: the member keeps the newest one's.
  const older = { ...fresh(one, 'p0'), number: 'L1-000', writtenDate: '2026-01-05', start: '2026-01-01', end: '2026-12-31', contractStart: '2026-01-01', contractEnd: '2026-06-30' };
  const two = plans('composeSave', one, older, '2027-03-04T01:00:00.000Z').member;
  assert.deepEqual([two.contractStart, two.contractEnd, two.contractPeriodHistory.length, two.careProvisionPlans.length], ['2027-01-01', '2027-12-31', 1, 2]);
  // Saving a version again replaces it in place.
  const again = plans('composeSave', two, { ...saved.plan, goals: { 신체활동지원: goal('청결', '주 3회') } }, '2027-03-05T01:00:00.000Z');
  assert.deepEqual([again.member.careProvisionPlans.length, again.plan.goalsCompleted], [2, true]);
  assert.equal(plans('composeSave', holder, first, 'later').type, 'TypeError');
});

test('a contract period from a plan must be an ordered pair of days; none leaves the member as it is', () => {
  const holder = member('id:1', '가', 'L1');
  assert.deepEqual(plans('applyContractPeriod', holder, null, { at: AT }), holder);
  for (const period of [{ start: '2027-01-01', end: '2026-01-01' }, { start: '2027-01-01', end: '' }, { start: '2027-13-01', end: '2027-12-31' }]) {
    assert.equal(plans('applyContractPeriod', holder, period, { at: AT }).error, '계약 시작일·종료일을 확인하세요.', JSON.stringify(period));
  }
  const same = plans('applyContractPeriod', holder, { start: '2027-01-01', end: '2027-12-31', recognitionStart: '2026-07-01', recognitionEnd: 'x' }, { planId: 'p', at: AT });
  assert.equal(same.contractPeriodHistory, undefined, 'an unchanged period is no history');
  assert.deepEqual([same.recognitionStart, same.recognitionEnd], ['2026-07-01', undefined]);
});

test('the contract period in a text: the first 계약기간 with dates of any usual writing', () => {
  const cases = [
    ['계약기간: 2026.01.01 ~ 2026.12.31', { start: '2026-01-01', end: '2026-12-31' }],
    ['급여 계약기간：2026년 1월 1일 ～ 2026년 12월 31일 (1년)', { start: '2026-01-01', end: '2026-12-31' }],
    ['계약기간 2026/3/1∼2027/2/28', { start: '2026-03-01', end: '2027-02-28' }],
    ['계약기간 2026-03-01 – 2026-09-30, 계약기간 2020-01-01 ~ 2020-12-31', { start: '2026-03-01', end: '2026-09-30' }],
    ['계약기간: 2026.12.31 ~ 2026.01.01', null],
    ['계약기간: 2026.02.30 ~ 2026.12.31', null],
    ['기간: 2026.01.01 ~ 2026.12.31', null],
    ['', null],
  ];
  for (const [given, period] of cases) assert.deepEqual(plans('periodFromText', given), period, given);
});

test('the profile refresh: the current plan rules the profile; unchanged and archived members stay the same objects', () => {
  const current = {
    id: 'p2', number: 'L1-002', seq: '002', writtenDate: '2027-02-01', start: '2027-02-01', end: '2028-01-31', contractStart: '2027-02-01',
    contractEnd: '2028-01-31', contractDate: '2027-01-20', personalPlanNumber: 'PP-7', benefit: '방문요양', careGrade: '3등급',
    importedContractPeriod: { recognitionStart: '2026-07-01', recognitionEnd: '2028-06-30' }, items: [],
  };
  const older = { ...current, id: 'p1', number: 'L1-001', writtenDate: '2026-01-01', start: '2026-01-01', careGrade: '5등급' };
  const members = [
    member('id:1', '하윤', 'L1', { careGrade: '4등급', careProvisionPlans: [current, older] }),
    member('id:2', '가람', 'L2'),
    member('id:3', '나래', 'L3', { status: 'archived', careProvisionPlans: [current] }),
  ];
  const answer = inPage(`(() => {
    const next = CareProvisionPlans.refreshLatestMembers(__args[0], __args[1]);
    const again = CareProvisionPlans.refreshLatestMembers(next, '2027-03-04T00:00:00.000Z');
    return { next, same: next.map((one, at) => one === __args[0][at]), stable: again.map((one, at) => one === next[at]) };
  })()`, [members, AT]);
  assert.deepEqual(answer.same, [false, true, true]);
  assert.deepEqual(answer.stable, [true, true, true], 'a refreshed member needs no second refresh');
  const one = answer.next[0];
  assert.deepEqual(
    [one.careGrade, one.recognitionStart, one.recognitionEnd, one.personalPlanNumber, one.benefitContractDate, one.provisionApplicationStart,
      one.provisionApplicationEnd, one.provisionWrittenDate, one.contractStart, one.contractEnd, one.currentProvisionPlanId, one.currentProvisionSyncedAt],
    ['3등급', '2026-07-01', '2028-06-30', 'PP-7', '2027-01-20', '2027-02-01', '2028-01-31', '2027-02-01', '2027-02-01', '2028-01-31', 'p2', AT],
  );
  assert.equal(one.name, '하윤');
  assert.equal(inPage('CareProvisionPlans.refreshLatestMembers([], "")').type, 'TypeError');
});

test('versions of one plan without a number count once; the renewal list follows a saved plan\'s contract', () => {
  const copy = { id: 'solo', number: '', writtenDate: '2027-01-01', start: '2027-01-01', end: '2027-12-31', items: [] };
  const twice = member('id:1', '가', 'L1', { careProvisionPlans: [copy, { ...copy, items: [{ id: 'A01', area: 'a', selected: true }] }] });
  const history = inPage('CareEligibility.provisionHistoryPlans(__args[0])', [twice]);
  assert.deepEqual(history.map((plan) => plan.items.length), [1], 'the copy with more needs stands for both');

  // A complete plan saved with a contract ending on the month's last day: listed once in that
  // month, never in the months around it, and off the unfinished list.
  const holder = member('id:9', '다온', 'L9', { contractStart: '2026-04-01', contractEnd: '2027-03-31' });
  const plan = { ...choose(fresh(holder, 'p9'), ['A01', 'L05']), goals: { 신체활동지원: goal('청결', '주 3회'), 정서지원: goal('안정', '') } };
  const halfDone = plans('composeSave', holder, plan, AT).member;
  const done = plans('composeSave', halfDone, { ...plan, goals: { ...plan.goals, 정서지원: goal('안정', '주 1회') } }, AT).member;
  const lists = (members) => inPage(`['2027-02', '2027-03', '2027-04'].map((month) => CareEligibility.renewalMembers(__args[0], month).map((one) => one.id))
    .concat([CareEligibility.missingProvisionMembers(__args[0]).map((one) => one.id)])`, [members]);
  assert.deepEqual(lists([holder]), [[], [], [], ['id:9']]);
  assert.deepEqual(lists([halfDone]), [[], [], [], ['id:9']], 'one area without a frequency is unfinished');
  assert.deepEqual(lists([done]), [[], ['id:9'], [], []]);
  assert.deepEqual(lists([{ ...done, contractEnd: '2027-04-01' }]), [[], [], ['id:9'], []]);
});

// ---- the needs workbook -------------------------------------------------------------------

function written(holder, plan) {
  page.context.__holder = holder;
  page.context.__plan = plan;
  return Buffer.from(page.run("XLSX.write(CareProvisionWorkbook.needsWorkbook(XLSX, __holder, __plan), { type: 'array', bookType: 'xlsx' })"));
}

test('the needs list written and read back gives the same needs and choices, every cell a text', () => {
  const holder = member('id:1', '김/하나', 'L1', { recognitionStart: '2026-07-01', recognitionEnd: '2028-06-30' });
  let plan = choose(fresh(holder), ['A01', 'A03', 'L05', 'M50'], { writer: '=HYPERLINK("x")' });
  plan = plans('withItem', plan, 'A03', { detailSelected: true, manualSelected: true, manual: '<b>오른팔</b> 먼저\n천천히' });
  plan = { ...plan, goals: { 신체활동지원: goal('청결 유지', '주 3회') }, author: '@관리자' };
  const bytes = written(holder, plan);
  const book = readBytes(bytes);
  assert.deepEqual(book.SheetNames, ['필요내용', '계획서정보', '목표주기']);
  for (const name of book.SheetNames) {
    for (const [address, cell] of Object.entries(book.Sheets[name])) {
      if (address.startsWith('!')) continue;
      assert.equal(cell.t, 's', `${name}!${address}`);
      assert.equal(cell.f, undefined, `${name}!${address}`);
    }
  }
  const rows = XLSX.utils.sheet_to_json(book.Sheets['필요내용'], { header: 1, defval: '' });
  assert.deepEqual(rows[0], ['NO', '급여종류', '필요영역', '세부목표', '필요내용', '', '세부제공내용', '', '세부제공내용(수기작성)', '', '', '작성자', '', '', '']);
  assert.deepEqual(rows[3], ['3', '방문요양', '신체활동지원', '청결상태유지를 통한 자존감 향상', '1', '옷갈아입기 도움', '1',
    '옷 갈아입기 과정에서 도움이 필요한 부분 도와주기(팔 다리 끼우기, 끌어올리기 등)', '1', '<b>오른팔</b> 먼저\n천천히', '◎', '=HYPERLINK("x")', 'A10', '30', 'A03']);
  assert.deepEqual(XLSX.utils.sheet_to_json(book.Sheets['계획서정보'], { header: 1 })[1].slice(0, 4), ['김/하나', 'L1', 'L1-001', TODAY]);
  assert.deepEqual(XLSX.utils.sheet_to_json(book.Sheets['목표주기'], { header: 1 }), [['필요영역', '목표', '제공주기', '시간(분)', '담당자'], ['신체활동지원', '청결 유지', '주 3회', '60', '가은']]);

  const back = withBook(bytes, 'CareProvisionWorkbook.readNeeds(XLSX, __book)');
  assert.deepEqual(back, plan.items);
  const whole = withBook(bytes, 'CareProvisionWorkbook.readPlan(XLSX, __book)');
  assert.deepEqual(whole.goals, plan.goals);
  assert.deepEqual([whole.info.personId, whole.info.number, whole.info.start, whole.info.end, whole.info.author], ['L1', 'L1-001', '2027-01-01', '2027-12-31', '@관리자']);
  assert.equal(plans('isReport', plan), false);
  assert.equal(inPage('CareProvisionWorkbook.needsFileName(__args[0], __args[1])', [holder, plan]), `김_하나_급여제공계획서_${TODAY}.xlsx`);
});

test('a needs workbook of another kind, over the limit, or with unknown or repeated needs is refused with its message', () => {
  const need = (id, extra = {}) => ({ id, area: '신체활동지원', need: `필요 ${id}`, selected: true, ...extra });
  const many = sheetsWorkbook([{ name: '필요내용', rows: [['NO', '필요영역', '필요내용'], ...Array.from({ length: 2000 }, (_, at) => [String(at + 1), '신체', '', '', '', 'x'])] }]);
  const cases = [
    ['another workbook', sheetsWorkbook([{ name: '이력', rows: [['수급자명', '자격'], ['김', '일반']] }]), '필요영역·필요내용 열이 있는 LIST 엑셀을 선택하세요.'],
    ['2,001 rows', many, '필요내용은 2,000행 이하로 불러오세요.'],
    ['no need', planNeedsList({ needs: [] }), '필요내용이 없거나 항목 코드가 중복됩니다.'],
    ['a repeated code', planNeedsList({ needs: [need('A01'), need('A01')] }), '필요내용이 없거나 항목 코드가 중복됩니다.'],
    ['an unknown code', planNeedsList({ needs: [need('A01'), need('Z77')] }), '목록에 없는 항목 코드가 있습니다: Z77'],
  ];
  for (const [name, bytes, message] of cases) assert.equal(withBook(bytes, 'CareProvisionWorkbook.readNeeds(XLSX, __book)').error, message, name);
  // The needs sheet is found by its name, wherever it stands; a 필요내용 sheet of exactly 2,000 rows is read.
  const found = withBook(planNeedsList({ needs: [need('B01', { selected: false })], needsSheet: '필요내용LIST' }), 'CareProvisionWorkbook.readNeeds(XLSX, __book)');
  assert.deepEqual(found.map((item) => [item.id, item.selected, item.no, item.order, item.areaCode]), [['B01', false, 1, 110, 'A10']]);

  const info = { 수급자명: '김하나', 인정번호: 'L1', 작성일: '2027-03-02', 적용시작: '2027-03-01', 적용종료: '2028-02-29' };
  const plan = (extra) => planNeedsList({ needs: [need('A01')], info: { ...info, ...extra } });
  const dated = [
    ['an impossible day', plan({ 적용종료: '2028-02-30' }), '작성일과 적용 시작일·종료일을 확인하세요.'],
    ['an end before the start', plan({ 적용시작: '2028-03-01' }), '작성일과 적용 시작일·종료일을 확인하세요.'],
    ['a notice day that is none', plan({ 통보일: '다음주' }), '작성일과 적용 시작일·종료일을 확인하세요.'],
    ['half a contract', plan({ 계약시작일: '2027-03-01' }), '공통 계약기간의 시작일·종료일을 확인하세요.'],
    ['no plan sheet', sheetsWorkbook([{ name: '필요내용', rows: [['NO', '필요영역', '필요내용'], ['1', '', '', '', '1', 'x', '', '', '', '', '', '', '', '', 'A01']] }]), '계획서정보 시트가 없어 수급자를 알 수 없습니다.'],
  ];
  for (const [name, bytes, message] of dated) assert.equal(withBook(bytes, 'CareProvisionWorkbook.readPlan(XLSX, __book)').error, message, name);
  // Dates typed into the office program come back as serials.
  const serials = withBook(sheetsWorkbook([
    { name: '필요내용', rows: [['NO', '필요영역', '필요내용'], ['1', '', '', '', '1', 'x', '', '', '', '', '', '', '', '', 'A01']] },
    { name: '계획서정보', rows: [['수급자명', '인정번호', '작성일', '적용시작', '적용종료'], ['김하나', ' l1 ', serial('2027-03-02'), '2027.03.01', serial('2028-02-29')]], dateColumns: ['작성일', '적용종료'] },
  ]), 'CareProvisionWorkbook.readPlan(XLSX, __book).info');
  assert.deepEqual([serials.personId, serials.writtenDate, serials.start, serials.end], ['L1', '2027-03-02', '2027-03-01', '2028-02-29']);
});

test('a batch of needs workbooks: each recipient found by number gets a version; strangers and other names are left out', () => {
  const members = [member('id:1', '김하나', 'L1'), member('id:2', '이두리', 'L2'), member('id:3', '박세나', 'L3', { status: 'archived' })];
  const read = (bytes) => withBook(bytes, 'CareProvisionWorkbook.readPlan(XLSX, __book)');
  const file = (name, personId, number, extra = {}) => read(planNeedsList({
    needs: [{ id: 'A01', area: '신체활동지원', need: '입을 옷 준비하기', selected: true }, { id: 'L05', area: '정서지원', need: '말벗', selected: true }],
    info: { 수급자명: name, 인정번호: personId, 계획서번호: number, 작성일: '2027-03-02', 적용시작: '2027-03-01', 적용종료: '2028-02-29', 계약시작일: '2027-03-01', 계약종료일: '2028-02-29', ...extra },
    goals: { 신체활동지원: goal('청결', '주 3회'), 정서지원: goal('안정', '주 1회') },
  }));
  const entries = [
    { fileName: 'a.xlsx', read: file('김하나', 'L1', 'K-1') },
    { fileName: 'b.xlsx', read: file('이두리', 'L2', '') },
    { fileName: 'c.xlsx', read: file('박세나', 'L3', 'P-1') },
    { fileName: 'd.xlsx', read: file('최가온', 'L2', 'Q-1') },
    { fileName: 'e.xlsx', error: '필요영역·필요내용 열이 있는 LIST 엑셀을 선택하세요.' },
  ];
  let id = 0;
  page.context.__ids = () => { id += 1; return `n${id}`; };
  const batch = (list, given) => inPage('CareProvisionWorkbook.composeBatch(__args[0], __args[1], { at: __args[2], today: __args[3], newId: __ids })', [list, given, AT, TODAY]);
  const result = batch(members, entries);
  assert.equal(result.stored, 2);
  assert.deepEqual(result.outcomes.map((outcome) => [outcome.fileName, outcome.ok, outcome.text, outcome.number]), [
    ['a.xlsx', true, '새 이력 추가', 'K-1'],
    ['b.xlsx', true, '새 이력 추가', 'L2-001'],
    ['c.xlsx', false, '제외: 인정번호에 맞는 수급자가 없습니다.', 'P-1'],
    ['d.xlsx', false, '제외: 인정번호의 수급자 이름이 다릅니다.', 'Q-1'],
    ['e.xlsx', false, '제외: 필요영역·필요내용 열이 있는 LIST 엑셀을 선택하세요.', ''],
  ]);
  const [kim, doori, sena] = result.members;
  assert.equal(kim.careProvisionPlans.length, 1);
  assert.deepEqual([kim.careProvisionPlans[0].importFileName, kim.careProvisionPlans[0].goalsCompleted, kim.contractEnd], ['a.xlsx', true, '2028-02-29']);
  assert.equal(inPage('CareEligibility.provisionStatus(__args[0]).stage', [doori]), 'complete');
  assert.deepEqual(sena, members[2]);
  assert.equal(inPage('CareEligibility.missingProvisionMembers(__args[0]).length', [result.members]), 0);

  // The same file again updates the version it came from; a new written date is a new version.
  const again = batch(result.members, [entries[0], { fileName: 'f.xlsx', read: file('김하나', 'L1', 'K-1', { 작성일: '2027-03-03' }) }]);
  assert.deepEqual(again.outcomes.map((outcome) => [outcome.text, outcome.number]), [['기존 이력 갱신', 'K-1'], ['새 이력 추가', 'L1-002']]);
  assert.equal(again.members[0].careProvisionPlans.length, 2);
  assert.equal(batch(members, entries.slice(2)).stored, 0);
});

// ---- the full backup ----------------------------------------------------------------------

test('the full backup: every plan, the open draft beside its saved version, and the whole payload in pieces', () => {
  const saved = { id: 'p1', number: 'L1-001', writtenDate: '2027-01-05', start: '2027-01-01', end: '2027-12-31', benefit: '방문요양',
    items: [{ id: 'A01', area: '신체활동지원', need: '입을 옷', selected: true, detailSelected: false, detail: 'x', manualSelected: true, manual: 'y'.repeat(40000) },
      { id: 'L05', area: '정서지원', need: '말벗', selected: false }],
    goals: { 신체활동지원: goal('청결', '주 3회') } };
  const members = [member('id:1', '김하나', 'L1', { careProvisionPlans: [saved], address: '비공개' }), member('id:2', '이두리', 'L2'), member('id:3', '박세나', 'L3')];
  const payload = inPage('CareProvisionWorkbook.backupPayload(__args[0])', [{
    members, centerProfile: { name: '센터' }, at: AT, open: { memberId: 'id:1', plan: { ...saved, author: '초안' }, dirty: true },
  }]);
  assert.deepEqual([payload.format, payload.version, payload.exportedAt, payload.centerProfile.name], ['marigold-provision-backup', 1, AT, '센터']);
  assert.deepEqual(payload.members.map((entry) => entry.member.id), ['id:1']);
  assert.equal(payload.members[0].member.address, undefined);
  assert.equal(payload.members[0].member.guardianName, '');
  assert.deepEqual(payload.members[0].plans.map((plan) => [plan.id, plan.backupUnsavedDraft, plan.backupParentId]),
    [['p1', undefined, undefined], ['p1:unsaved', true, 'p1']]);
  // A new plan being edited brings its member along, under its own id.
  const fresh2 = inPage('CareProvisionWorkbook.backupPayload(__args[0])', [{ members, centerProfile: {}, at: AT, open: { memberId: 'id:2', plan: { id: 'n1', items: [] }, dirty: true } }]);
  assert.deepEqual(fresh2.members.map((entry) => [entry.member.id, entry.plans.map((plan) => plan.id)]), [['id:1', ['p1']], ['id:2', ['n1']]]);
  const none = inPage('CareProvisionWorkbook.backupPayload(__args[0])', [{ members: members.slice(1), centerProfile: {}, at: AT, open: { memberId: 'id:2', plan: { id: 'n1' }, dirty: false } }]);
  assert.equal(inPage('CareProvisionWorkbook.planCount(__args[0])', [none]), 0);
  page.context.__payload = none;
  assert.equal(inPage('CareProvisionWorkbook.backupWorkbook(XLSX, __payload)').error, '백업할 계획서가 없습니다.');

  page.context.__payload = payload;
  const bytes = Buffer.from(page.run("XLSX.write(CareProvisionWorkbook.backupWorkbook(XLSX, __payload), { type: 'array', bookType: 'xlsx' })"));
  const book = readBytes(bytes);
  assert.deepEqual(book.SheetNames, ['계획서이력', '필요내용', '목표주기', '원본문서', '전체백업데이터']);
  const sheet = (name) => XLSX.utils.sheet_to_json(book.Sheets[name], { header: 1, defval: '' });
  assert.deepEqual(sheet('계획서이력').map((row) => row.at(-1)), ['저장상태', '저장된 이력', '미저장 초안']);
  const needs = sheet('필요내용');
  assert.deepEqual(needs[1].slice(0, 8), ['L1', '김하나', 'p1', 'A01', '선택', '신체활동지원', '', '입을 옷']);
  assert.equal(needs[1][9].length, 32000, 'a value is cut to what a cell holds');
  assert.equal(needs[2][4], '');
  assert.deepEqual(sheet('목표주기')[1], ['L1', '김하나', 'p1', '신체활동지원', '청결', '주 3회', '', '60', '가은', '["A01"]']);
  const data = sheet('전체백업데이터');
  assert.deepEqual(data[0], ['순서', '전체 계획서 데이터 (수정금지)']);
  assert.ok(data.length >= 4, 'the payload spans several pieces');
  assert.ok(data.slice(1, -1).every((row) => row[1].length === 28000));
  assert.deepEqual(data.slice(1).map((row) => row[0]), data.slice(1).map((_, at) => String(at)));
  assert.deepEqual(JSON.parse(data.slice(1).map((row) => row[1]).join('')), payload);
  assert.equal(inPage('CareProvisionWorkbook.backupFileName(__args[0])', [TODAY]), `급여제공계획서_전체백업_${TODAY}.xlsx`);
});

test('the screen\'s lists: plan list rows, newest history first, version labels and the common timetable line', () => {
  const a = { id: 'a', seq: '001', number: 'L1-001', writtenDate: '2026-01-05', start: '2026-01-01', end: '2026-12-31', updatedAt: '2026-01-05T00:00:00Z', items: [] };
  const b = { ...a, id: 'b', seq: '002', number: 'L1-002', writtenDate: '2027-01-05', start: '2027-01-01', items: [{ id: 'A01', area: '신체', selected: true }], goals: { 신체: goal('g', 'f') } };
  const holder = member('id:1', '김하나', 'L1', { careProvisionPlans: [b, a], careGrade: '3등급' });
  assert.deepEqual(plans('newestFirst', holder).map((plan) => plan.id), ['b', 'a']);
  assert.deepEqual(plans('versionChoices', holder, { id: 'n' }, true).map((choice) => choice.label), [
    '작성 중인 새 계획서', '2027-01-05 · 2027-01-01 ~ 2026-12-31 · L1-002 · 목표·주기 완료', '2026-01-05 · 2026-01-01 ~ 2026-12-31 · L1-001 · 작성 중',
  ]);
  assert.equal(plans('reuseSource', holder, b).id, 'a');
  assert.equal(plans('reuseSource', member('id:2', '가', 'L2', { careProvisionPlans: [a] }), a), null);
  const rows = inPage('CareProvisionPlans.listMembers(__args[0]).map(({ member, plan }, at) => CareProvisionPlans.listRow(member, plan, at))',
    [[member('id:2', '이두리', ''), holder, member('id:3', '박', 'L3', { status: 'archived' })]]);
  assert.deepEqual(rows.map((row) => [row[0], row[1], row[2], row[4], row[6], row[14], row[15]]), [
    ['1', 'L1', '002', '김하나', '방문요양', 'L1-002', '3등급'], ['2', '', '', '이두리', '방문요양', '', ''],
  ]);
  assert.equal(plans('identityLine', member('id:2', '이두리', '', { contractStart: '', contractEnd: '' })),
    '수급자 이두리 · 장기요양관리번호 미등록 · 등급 미등록 · 계약기간 미등록');
  assert.equal(plans('scheduleLine', holder, { contractStart: '', contractEnd: '2027-12-31' }), '계약기간을 입력하세요.');
  assert.equal(plans('scheduleLine', holder, b), '계약기간을 입력하세요.');
  assert.equal(plans('scheduleLine', holder, { contractStart: '2027-01-01', contractEnd: '2027-12-31' }),
    '수급자 정보·RFID 공통 시간표 · 해당 기간의 시간표를 RFID에서 등록하세요.');
  const model = plans('printModel', holder, { ...b, author: '<i>관리</i>', items: [{ area: '신체', goal: 'g', need: 'n', selected: true, detailSelected: false, detail: '숨김', manualSelected: true, manual: '<b>손</b>' }] });
  assert.deepEqual([model.title, model.identity, model.period], ['장기요양 급여제공계획서', '김하나 · L1 · L1-002', '적용기간 2027-01-01 ~ 2026-12-31 · 작성일 2027-01-05 · 작성자 <i>관리</i>']);
  assert.deepEqual(model.items, [['신체', 'g', 'n', '', '<b>손</b>', '']]);
  assert.deepEqual(model.goals, [['신체', 'g', 'f', '60', '가은']]);
});
