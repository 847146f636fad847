'use strict';
// The live copy and `save` of app.js, loaded with the real storage in boot order.
const test = require('node:test');
const assert = require('node:assert/strict');
const { createPage, readDatabase, plain, IDBFactory } = require('./helpers/page');

const STALE = '다른 창에서 자료가 변경됐습니다. 새로고침한 뒤 다시 시도해 주세요.';
const BUSY = '저장 중입니다. 잠시 후 다시 시도해 주세요.';
const DEFAULT_PROFILE = { name: '금잔화재가장기요양(센터)', institutionCode: '' };

// A page with the shell's elements: the main area, the attendance message line and two
// dialogs (one open, one closed).
function shellPage(options = {}) {
  const page = createPage({ document: true, ...options });
  const { document } = page;
  const main = document.createElement('main');
  main.id = 'appMain';
  const message = document.createElement('p');
  message.id = 'message';
  main.append(message);
  const open = document.createElement('dialog');
  open.id = 'openDialog';
  const closed = document.createElement('dialog');
  closed.id = 'closedDialog';
  document.body.append(main, open, closed);
  open.showModal();
  return page;
}

async function bootedPage(options = {}, initial) {
  const page = shellPage(options);
  if (initial !== undefined) {
    const seed = createPage({ indexedDB: page.indexedDB }).load('storage.js');
    seed.context.initial = initial;
    await seed.run('CareStorage.load()');
    await seed.run('CareStorage.commit(initial)');
  }
  await page.boot({ through: 'app.js' });
  return page;
}

function message(page) {
  return page.document.getElementById('message').textContent;
}

test('the live copy takes the defaults for what the stored document lacks, and the first save writes revision 1', async (t) => {
  const cases = [
    {
      name: 'nothing stored',
      initial: undefined,
      live: { rows: [], members: [], history: [], reports: [], staffReports: [], employees: [], officeTasks: { tasks: [], completions: {} }, centerProfile: DEFAULT_PROFILE },
      revision: 1,
    },
    {
      name: 'a stored document without the later keys',
      initial: { schema: 2, rows: [{ id: 'r1' }], members: [{ id: 'm1' }], centerProfile: { institutionCode: '12345' } },
      live: { rows: [{ id: 'r1' }], members: [{ id: 'm1' }], history: [], reports: [], staffReports: [], employees: [], officeTasks: { tasks: [], completions: {} }, centerProfile: { name: DEFAULT_PROFILE.name, institutionCode: '12345' } },
      revision: 2,
    },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const page = await bootedPage({}, c.initial);
      assert.equal(await page.run('save()'), true);
      const { main } = await readDatabase(page.indexedDB);
      assert.equal(main.revision, c.revision);
      assert.deepEqual(Object.keys(main.data), ['schema', 'rows', 'members', 'history', 'reports', 'staffReports', 'employees', 'officeTasks', 'centerProfile']);
      assert.deepEqual(plain(main.data), { schema: 2, ...c.live });
      assert.equal(message(page), '');
    });
  }
});

// Steps that replace all three arrays that save restores itself, and record their calls.
function installSteps(page, { failAt } = {}) {
  page.context.stepCalls = [];
  page.context.failAt = failAt;
  page.run(`
    CARE_SAVE_STEPS.memberChanges = (base, members, at) => {
      stepCalls.push({ step: 'memberChanges', base, members, at });
      if (failAt === 'memberChanges') throw new Error('변경 기록 실패');
      return members.map((m) => ({ ...m, captured: at }));
    };
    CARE_SAVE_STEPS.needsPlanPolicy = (members, reports) => {
      stepCalls.push({ step: 'needsPlanPolicy', members, reports });
      if (failAt === 'needsPlanPolicy') throw new Error('욕구사정 정리 실패');
      return { members: members.map((m) => ({ ...m, policy: true })), reports: reports.filter((r) => r.keep), changed: true };
    };
    CARE_SAVE_STEPS.employeeDirectory = (employees, members, rows, date) => {
      stepCalls.push({ step: 'employeeDirectory', employees, members, rows, date });
      if (failAt === 'employeeDirectory') throw new Error('직원 연결 실패');
      return [...employees, { id: 'employee:new', lastSeenDate: date }];
    };
  `);
}

test('the steps run in order on the live copy, and the committed values become the boot document\'s', async () => {
  const initial = { schema: 2, rows: [{ id: 'r1', worker: '박요양' }], members: [{ id: 'm1', name: '김영희' }], reports: [{ id: 'a', keep: true }, { id: 'b' }], employees: [] };
  const page = await bootedPage({}, initial);
  installSteps(page);
  page.run(`centerMembers = [...centerMembers, { id: 'm2', name: '이철수' }];`);

  assert.equal(await page.run('save()'), true);
  const calls = plain(page.context.stepCalls);
  assert.deepEqual(calls.map((c) => c.step), ['memberChanges', 'needsPlanPolicy', 'employeeDirectory']);
  const [capture, policy, directory] = calls;
  assert.deepEqual(capture.base, [{ id: 'm1', name: '김영희' }], 'base: the members as committed');
  assert.match(capture.at, /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}\+09:00$/);
  assert.deepEqual(policy.members.map((m) => m.captured), [capture.at, capture.at]);
  assert.equal(directory.members.every((m) => m.policy), true);
  assert.deepEqual(directory.rows, initial.rows);
  assert.match(directory.date, /^\d{4}-\d{2}-\d{2}$/);

  const { main } = await readDatabase(page.indexedDB);
  assert.deepEqual(plain(main.data.members), plain(page.run('centerMembers')));
  assert.deepEqual(plain(main.data.reports), [{ id: 'a', keep: true }]);
  assert.deepEqual(plain(main.data.employees), [{ id: 'employee:new', lastSeenDate: directory.date }]);
  assert.deepEqual(plain(page.run('CARE_INITIAL_STATE.members')), plain(main.data.members));
  assert.deepEqual(plain(page.run('CARE_INITIAL_STATE.reports')), [{ id: 'a', keep: true }]);
  assert.equal(page.run('CARE_INITIAL_STATE.members === centerMembers'), false, 'a copy, not the live array');

  // The next capture starts from what was committed.
  assert.equal(await page.run('save()'), true);
  assert.deepEqual(plain(page.context.stepCalls[3].base), plain(main.data.members));
});

test('the first save of an empty store gives the boot document the committed members and reports', async () => {
  const page = await bootedPage();
  assert.equal(page.run('CARE_INITIAL_STATE'), null);
  page.run(`centerMembers = [{ id: 'm1' }]; careReports = [{ id: 'rep' }];`);
  assert.equal(await page.run('save()'), true);
  assert.deepEqual(plain(page.run('CARE_INITIAL_STATE')), { members: [{ id: 'm1' }], reports: [{ id: 'rep' }] });
});

test('a failed save puts back members, reports and employees, says why and writes nothing', async (t) => {
  const initial = { schema: 2, rows: [{ id: 'r1' }], members: [{ id: 'm1' }], reports: [{ id: 'a' }], employees: [{ id: 'e1' }] };
  const cases = [
    {
      name: 'another window committed first',
      message: STALE,
      prepare: async (page) => {
        const other = createPage({ indexedDB: page.indexedDB }).load('storage.js');
        await other.run('CareStorage.load()');
        await other.run('CareStorage.commit({schema: 2, rows: [], members: []})');
      },
    },
    {
      name: 'the database refused the import entry',
      message: /.+/,
      prepare: async (page) => {
        page.context.dup = { id: 'same', importedAt: '2026-03-01T00:00:00.000Z', memberIds: [] };
        assert.equal(await page.run('save(dup)'), true);
      },
      call: 'save(dup)',
    },
    {
      name: 'the store could not copy the document',
      message: /.+/,
      prepare: (page) => { page.run('rows = [...rows, { id: "r2", print() {} }];'); },
    },
    { name: 'the member change capture threw', message: '변경 기록 실패', failAt: 'memberChanges' },
    { name: 'the needs-plan policy threw', message: '욕구사정 정리 실패', failAt: 'needsPlanPolicy' },
    { name: 'the employee sync threw', message: '직원 연결 실패', failAt: 'employeeDirectory' },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const page = await bootedPage({}, initial);
      if (c.prepare) await c.prepare(page);
      installSteps(page, { failAt: c.failAt });
      page.run(`
        callerMembers = [...centerMembers, { id: 'm2' }];
        centerMembers = callerMembers;
        before = { members: centerMembers, reports: careReports, employees: employeeDirectory,
                   copy: JSON.stringify([centerMembers, careReports, employeeDirectory]) };
      `);
      const stored = await readDatabase(page.indexedDB);

      assert.equal(await page.run(c.call || 'save()'), false);
      assert.equal(page.run('centerMembers === before.members && careReports === before.reports && employeeDirectory === before.employees'), true);
      assert.equal(page.run('JSON.stringify([centerMembers, careReports, employeeDirectory])'), page.run('before.copy'));
      if (typeof c.message === 'string') assert.equal(message(page), c.message);
      else assert.match(message(page), c.message);
      assert.deepEqual(await readDatabase(page.indexedDB), stored, 'document, revision record and imports as they were');
      assert.equal(page.run('centerSaving'), false);
      assert.equal(page.document.getElementById('appMain').inert, false);
    });
  }
});

test('what is stored is the live copy at the save: changing it in place afterwards reaches neither the store nor the capture base', async () => {
  const initial = { schema: 2, rows: [{ id: 'r1', worker: '박요양' }], members: [{ id: 'm1', name: '김영희' }], reports: [{ id: 'a' }], employees: [{ id: 'e1' }] };
  const page = await bootedPage({}, initial);
  page.context.bases = [];
  page.run(`CARE_SAVE_STEPS.memberChanges = (base, members) => { bases.push(JSON.stringify(base)); return members; };`);
  const atSave = {
    schema: 2,
    rows: [{ id: 'r1', worker: '박요양' }],
    members: [{ id: 'm1', name: '김영희', phone: '01012345678' }],
    history: [],
    reports: [{ id: 'a' }],
    staffReports: [],
    employees: [{ id: 'e1' }],
    officeTasks: { tasks: [], completions: {} },
    centerProfile: DEFAULT_PROFILE,
  };
  // Changed in place while the commit is still running, then again once it is done.
  const saved = page.run(`
    centerMembers = [{ id: 'm1', name: '김영희', phone: '01012345678' }];
    saving = save();
    rows[0].worker = '바뀜'; centerMembers[0].name = '바뀜'; careReports.push({ id: 'late' });
    employeeDirectory[0].name = '바뀜'; officeTasks.tasks.push({ id: 'late' }); centerProfile.name = '바뀜';
    saving;
  `);
  assert.equal(await saved, true);
  const { main } = await readDatabase(page.indexedDB);
  assert.equal(main.revision, 2);
  assert.deepEqual(plain(main.data), atSave);
  page.run(`centerMembers[0].phone = '01099999999'; rows.push({ id: 'r2' });`);
  assert.deepEqual(plain((await readDatabase(page.indexedDB)).main.data), atSave);

  assert.equal(await page.run('save()'), true);
  assert.deepEqual(page.context.bases.map((base) => JSON.parse(base)), [initial.members, atSave.members], 'each capture starts from what was committed');
});

test('one save at a time: a save during a save answers false and writes nothing; input is held meanwhile', async () => {
  const page = await bootedPage();
  const { document } = page;
  const main = document.getElementById('appMain');
  const open = document.getElementById('openDialog');
  const closed = document.getElementById('closedDialog');
  const heldOpen = document.createElement('dialog');
  document.body.append(heldOpen);
  heldOpen.showModal();
  heldOpen.inert = true;  // inert before the save: stays so afterwards

  const first = page.run('save()');
  assert.equal(page.run('centerSaving'), true);
  assert.deepEqual([main.inert, open.inert, heldOpen.inert, closed.inert], [true, true, true, false]);
  assert.equal(await page.run('save()'), false);
  assert.equal(message(page), BUSY);

  assert.equal(await first, true);
  assert.equal(page.run('centerSaving'), false);
  assert.deepEqual([main.inert, open.inert, heldOpen.inert, closed.inert], [false, false, true, false]);
  assert.equal((await readDatabase(page.indexedDB)).main.revision, 1);
  assert.equal(await page.run('save()'), true);
  assert.equal((await readDatabase(page.indexedDB)).main.revision, 2);
});

test('today and the capture time are Seoul\'s whatever the computer\'s clock zone', async (t) => {
  const cases = [
    ['2026-03-01T14:59:59.000Z', '2026-03-01', '2026-03-01T23:59:59.000+09:00'],
    ['2026-03-01T15:00:00.000Z', '2026-03-02', '2026-03-02T00:00:00.000+09:00'],
    ['2026-12-31T20:30:05.000Z', '2027-01-01', '2027-01-01T05:30:05.000+09:00'],
  ];
  const page = await bootedPage();
  installSteps(page);
  for (const [instant, today, at] of cases) {
    await t.test(instant, async () => {
      page.context.fixedNow = Date.parse(instant);
      page.run(`
        if (!globalThis.RealDate) globalThis.RealDate = Date;
        Date = class extends RealDate {
          constructor(...args) { super(...(args.length ? args : [fixedNow])); }
          static now() { return fixedNow; }
        };
      `);
      assert.equal(page.run('attendanceToday()'), today);
      page.context.stepCalls = [];
      assert.equal(await page.run('save()'), true);
      assert.equal(page.context.stepCalls[0].at, at);
      assert.equal(page.context.stepCalls[2].date, today);
    });
  }
});

test('el makes text, never markup; openModal numbers dialogs in opening order', async () => {
  const page = await bootedPage();
  const cases = [
    [['p', '<img src=x onerror="alert(1)">', 'note'], '<img src=x onerror="alert(1)">', 'note'],
    [['td', 0], '0', ''],
    [['div'], '', ''],
  ];
  for (const [args, text, className] of cases) {
    page.context.args = args;
    const element = page.run('el(...args)');
    assert.equal(element.textContent, text);
    assert.equal(element.children.length, 0);
    assert.equal(element.className, className);
  }
  const [a, b] = [page.document.createElement('dialog'), page.document.createElement('dialog')];
  page.context.a = a;
  page.context.b = b;
  page.run('openModal(a); openModal(b);');
  assert.deepEqual([a.dataset.modalOrder, b.dataset.modalOrder, a.open, b.open], ['1', '2', true, true]);
});

test('two pages over one database: the second page\'s save fails after the first page saved', async () => {
  const indexedDB = new IDBFactory();
  const first = await bootedPage({ indexedDB });
  const second = await bootedPage({ indexedDB });
  assert.equal(await first.run('save()'), true);
  assert.equal(await second.run('save()'), false);
  assert.equal(message(second), STALE);
  assert.equal(await second.run('save()'), false);
  assert.equal((await readDatabase(indexedDB)).main.revision, 1);
});
