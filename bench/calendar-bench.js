'use strict';
// The attendance calendar's redraw in Chromium: one generated month of 150 recipients and
// about 6,000 attendance rows (test/fixtures/attendance-month.js), stored and loaded back as
// the page loads the center document, the calendar shown at a day with many visits, the
// page's clock at 10:00 in Seoul the day after. `render()` keeps the visit view of the last
// render and computes again only recipients whose record or rows are other objects, so the
// figures that matter are the repeated render and the render after a review of one
// recipient's visit, next to the first render on an empty cache and to a bare baseline in
// the same page: the month's view and its rules computed from scratch, and as many day
// cards built with the page's `el` as the render draws.
//
// Each figure is the median of the runs: the synchronous `render()` alone, and up to the
// paint of the next frame (its style, layout and paint included). Every run starts right
// after a painted frame, so the second figure also holds the wait for the next frame; the
// same wait with nothing drawn is printed as "frame alone".
//
// Everything runs twice: as Chromium starts by default, and held to one processor with one
// garbage-collector thread (taskset -c 0, V8's --single-threaded-gc), as an office machine
// busy with other programs may leave the page.
//
//   node bench/calendar-bench.js [--runs 15] [--no-build]
//
// The host is built (unless --no-build) and started with its built-in page on a data folder
// of its own; port 43176 must be free (or run it in a network namespace of its own).
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { attendanceMonth } = require('../test/fixtures/attendance-month');
const { loadCores } = require('../test/web/helpers/page');

const REPO = path.resolve(__dirname, '..');
const option = (name, fallback) => {
  const index = process.argv.indexOf(`--${name}`);
  return index >= 0 ? process.argv[index + 1] : fallback;
};
const RUNS = Number(option('runs', '15'));
if (!Number.isInteger(RUNS) || RUNS < 1) throw new Error('--runs wants a whole number of at least 1');
const MONTH = '2026-03';
const TODAY = '2026-03-20';
const DAY = '2026-03-19';
const NOW = '2026-03-20T10:00:00+09:00';
const GOAL_MS = 16;   // one frame: a review's redraw should not drop one

if (!process.argv.includes('--no-build')) {
  execFileSync('cmake', ['-S', REPO, '-B', path.join(REPO, 'build'), '-G', 'Ninja', '-DCMAKE_BUILD_TYPE=Release'], { stdio: 'ignore' });
  execFileSync('ninja', ['-C', path.join(REPO, 'build'), 'marigold-host'], { stdio: 'ignore' });
}
process.env.CARE_HOST_BINARY = process.env.CARE_HOST_BINARY || path.join(REPO, 'build', 'host', 'marigold-host');
const { startSession, openApp, chromiumBinary } = require('../test/e2e/harness');

const cores = loadCores();
const CareMembers = cores('CareMembers');
const month = attendanceMonth({ month: MONTH, today: TODAY, monthScopes: (member, scopeMonth) => CareMembers.monthScopes(member, scopeMonth) });

// Runs in the page before its own scripts and before the fake clock: the real timer and
// frame callback, since the fake clock's `performance.now` counts whole milliseconds and its
// `requestAnimationFrame` follows no painted frame.
function keepRealTimers() {
  const real = { performance, now: performance.now, frame: window.requestAnimationFrame };
  Object.defineProperty(window, 'benchRealTimers', { value: Object.freeze(real) });
}

// Runs in the page: every figure of one set.
async function measureCalendar({ runs, day, month: shownMonth }) {
  const real = window.benchRealTimers;
  if (!real || performance.now === real.now || window.requestAnimationFrame === real.frame) {
    throw new Error('the real timers were not kept before the fake clock');
  }
  const now = () => real.now.call(real.performance);
  const painted = () => new Promise((resolve) => {
    real.frame.call(window, () => {
      // A message posted in the frame's callback is handled after that frame's paint.
      const channel = new MessageChannel();
      channel.port1.onmessage = () => resolve(now());
      channel.port2.postMessage(null);
    });
  });
  const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
  const WARM_UP = 2;
  async function timed(prepare, work, after) {
    const sync = [];
    const frame = [];
    for (let run = -WARM_UP; run < runs; run += 1) {
      if (prepare) prepare(run);
      await painted();
      const start = now();
      work();
      const done = now();
      const shown = await painted();
      if (after) after(run);
      if (run < 0) continue;
      sync.push(done - start);
      frame.push(shown - start);
    }
    return { ms: median(sync), frameMs: median(frame) };
  }

  const clock = attendanceClock();
  if (clock.today !== '2026-03-20') throw new Error(`the page's today is ${clock.today}`);
  const figures = { clock, rows: rows.length, members: centerMembers.length };

  // 1. an empty cache: every recipient's view and every visit's judgement computed
  let firstCounts = null;
  figures.first = await timed(() => attendanceViews.clear(), () => render(), () => { firstCounts = attendanceViews.counts(); });
  figures.firstCounts = firstCounts;

  // 2. nothing changed
  let sameCounts = null;
  figures.same = await timed(null, () => render(), () => { sameCounts = attendanceViews.counts(); });
  figures.sameCounts = sameCounts;

  // 3. a review saved on one stored row of one recipient of the day: that row a new object
  const target = attendanceViewRows().find((row) => row.date === day && !row.personalSynthetic && rows.some((stored) => stored.id === row.id));
  if (!target) throw new Error(`no stored row on ${day}`);
  figures.changed = target.person;
  const changedCounts = [];
  figures.one = await timed((run) => {
    const viewRow = attendanceViewRows().find((row) => row.id === target.id);
    const review = {
      reason: CareAttendance.REASONS[run % 2 ? 1 : 2], memo: `점검 ${run}`, otherReason: '', manualCare: null, legacyReason: '',
      at: CareClock.now(), comparisonSignature: CareVisitRows.comparisonSignature(viewRow),
    };
    rows = rows.map((row) => (row.id === target.id ? { ...row, review } : row));
  }, () => render(), (run) => { if (run >= 0) changedCounts.push(attendanceViews.counts()); });
  figures.oneCounts = changedCounts[changedCounts.length - 1];
  figures.oneOff = changedCounts.filter((counts) => counts.computed !== 1);

  // What the render drew for the day, for the floor below.
  const sections = [...document.querySelectorAll('#dayList .day-section')].map((section) => ({
    open: section.open,
    cards: [...section.querySelectorAll('.recipient-card')].map((card) => card.querySelectorAll('.visit-line').length),
  }));
  figures.cards = sections.reduce((sum, section) => sum + section.cards.length, 0);
  figures.lines = sections.reduce((sum, section) => sum + section.cards.reduce((a, b) => a + b, 0), 0);
  figures.monthVisits = attendanceViewRows().filter((row) => String(row.date).slice(0, 7) === shownMonth).length;

  // 4a. the month's view and the rules over every view row, from scratch
  let viewed = [];
  figures.bareView = await timed(null, () => {
    viewed = CareRfid.view(rows, centerMembers, { months: [shownMonth] });
    for (const row of viewed) CareRfid.analyze(row, { today: clock.today, nowMinutes: clock.nowMinutes });
  });
  figures.bareRows = viewed.length;

  // 4b. the same cards and visit lines built with `el`, in sections open as the page's are
  const floor = el('div');
  document.getElementById('dayList').after(floor);
  figures.bareDom = await timed(null, () => {
    floor.replaceChildren(...sections.map((section, index) => {
      const details = el('details', null, 'day-section');
      details.open = section.open;
      const summary = el('summary', null, 'day-section-title');
      summary.append(el('span', `구역 ${index}`), el('span', ` ${section.cards.length}명`, 'day-section-count'));
      details.append(summary);
      for (const [cardIndex, lines] of section.cards.entries()) {
        const card = el('article', null, 'recipient-card');
        const head = el('div', null, 'recipient-card-head');
        head.append(el('button', `수급자 ${cardIndex}`, 'link-button recipient-name'));
        card.append(head);
        for (let line = 0; line < lines; line += 1) {
          const visit = el('div', null, 'visit-line');
          const who = el('div', null, 'visit-who');
          who.append(el('span', '오전 ('), el('button', '요원: 가은', 'link-button'), el('span', ')'));
          const badges = el('div', null, 'visit-badges');
          badges.append(el('span', '정상', 'badge badge-calm'));
          const times = el('div', null, 'visit-times');
          times.append(el('button', '계약 09:00 ~ 12:00', 'link-button contract-button'), el('span', ' (180분)'));
          const tags = el('div', null, 'visit-tags');
          tags.append(el('span', 'RFID '), el('span', '09:02'), el('span', ' ~ '), el('span', '12:01'), el('span', ' (179분)', 'badge-calm-text'));
          visit.append(who, badges, times, tags, el('button', '수정', 'visit-edit'));
          card.append(visit);
        }
        details.append(card);
      }
      return details;
    }));
  });
  floor.remove();

  figures.frameAlone = await timed(null, () => {});

  // Where render 3 goes: its steps timed by wrappers put around them for these runs only
  // (the page's functions are global bindings, the later modules' steps are slots).
  const spent = {};
  const answers = {};
  const undo = [];
  const wrap = (name, owner, key) => {
    const original = owner[key];
    if (typeof original !== 'function') return;
    owner[key] = function timedStep(...args) {
      const start = now();
      try {
        answers[name] = original.apply(this, args);
        return answers[name];
      } finally {
        spent[name] = (spent[name] || 0) + now() - start;
      }
    };
    undo.push(() => { owner[key] = original; });
  };
  for (const name of ['visibleVisits', 'renderHeader', 'renderStats', 'renderCalendar', 'renderDay']) wrap(name, window, name);
  wrap('CareAttendance.issueGroups', CareAttendance, 'issueGroups');
  for (const slot of Object.keys(CARE_RENDER_STEPS)) wrap(`step ${slot}`, CARE_RENDER_STEPS, slot);
  const shares = new Map();
  try {
    for (let run = 0; run < runs; run += 1) {
      rows = rows.map((row) => (row.id === target.id ? { ...row, review: { ...row.review, memo: `나눔 ${run}` } } : row));
      for (const name of Object.keys(spent)) delete spent[name];
      await painted();
      const start = now();
      render();
      spent.total = now() - start;
      for (const [name, ms] of Object.entries(spent)) shares.set(name, [...(shares.get(name) || []), ms]);
    }
  } finally {
    for (const step of undo.reverse()) step();
  }
  figures.parts = Object.fromEntries([...shares].map(([name, values]) => [name, median(values)]));
  figures.issueGroups = (answers['CareAttendance.issueGroups'] || []).length;
  return figures;
}

// A browser start under taskset on processor 0 with one GC thread: the harness starts the
// browser named by CHROMIUM_PATH, here a two-line script in a folder of its own.
function pinnedBrowser() {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'calendar-bench-'));
  const script = path.join(folder, 'chromium');
  const quoted = `'${chromiumBinary().replace(/'/g, "'\\''")}'`;
  fs.writeFileSync(script, `#!/bin/sh\nexec taskset -c 0 ${quoted} --js-flags=--single-threaded-gc "$@"\n`, { mode: 0o755 });
  return { script, remove: () => fs.rmSync(folder, { recursive: true, force: true }) };
}

// The renderers of the pinned browser and the processors each may run on, read from /proc.
function pinnedRenderers() {
  const found = [];
  for (const pid of fs.readdirSync('/proc').filter((name) => /^\d+$/.test(name))) {
    try {
      const command = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8');
      if (!command.includes('--type=renderer') || !command.includes('--single-threaded-gc')) continue;
      const allowed = /Cpus_allowed_list:\s*(\S+)/.exec(fs.readFileSync(`/proc/${pid}/status`, 'utf8'));
      found.push(allowed ? allowed[1] : '?');
    } catch (_) {
      // The process ended meanwhile, or is not ours to read.
    }
  }
  return found;
}

async function runSet(pinned) {
  const session = await startSession();
  try {
    const page = await session.newPage();
    await page.addInitScript(keepRealTimers);
    await page.clock.install({ time: new Date(NOW) });
    const boot = await openApp(page);
    if (boot !== 'ready') throw new Error(`the page did not boot: ${page.problems.join('; ')}`);
    const stored = await page.evaluate((text) => {
      const data = JSON.parse(text);
      rows = data.rows;
      centerMembers = data.members;
      return save();
    }, JSON.stringify(month));
    if (!stored) throw new Error('the center was not stored');
    // Loaded back from the store, as an office opens its center each morning.
    await page.reload();
    await page.waitForFunction(() => ['ready', 'failed'].includes(document.documentElement.dataset.boot));
    const reloaded = await page.evaluate(() => document.documentElement.dataset.boot);
    if (reloaded !== 'ready') throw new Error(`the page did not boot again: ${page.problems.join('; ')}`);
    await page.evaluate((day) => {
      selectCenterView('attendance');
      showAttendanceDate(day);
    }, DAY);
    const figures = await page.evaluate(measureCalendar, { runs: RUNS, day: DAY, month: MONTH });
    figures.renderers = pinned ? pinnedRenderers() : null;
    figures.problems = page.problems.slice();
    return figures;
  } finally {
    await session.close();
  }
}

function report(sets) {
  const [plain, pinned] = sets;
  const cell = (figure) => `${figure.ms.toFixed(1).padStart(7)} ${figure.frameMs.toFixed(1).padStart(8)}`;
  console.log(`${plain.members} recipients, ${plain.rows} stored rows of ${MONTH}; ${plain.monthVisits} visits in the month's view;`
    + ` day ${DAY}: ${plain.cards} cards, ${plain.lines} visit lines; today ${plain.clock.today} ${String(Math.floor(plain.clock.nowMinutes / 60)).padStart(2, '0')}:${String(plain.clock.nowMinutes % 60).padStart(2, '0')} in Seoul`);
  console.log(`median of ${RUNS} runs in ms: render() alone, and through the next frame's paint`);
  console.log(`${''.padEnd(46)}${'default'.padEnd(17)}  1 processor, single-threaded GC`);
  console.log(`${''.padEnd(46)}render  +frame     render  +frame`);
  const lines = [
    ['1 first render (empty cache)', 'first'],
    ['2 again, nothing changed', 'same'],
    [`3 one recipient's row reviewed (goal ≤ ${GOAL_MS})`, 'one'],
    ['4a bare: CareRfid.view + analyze over the view', 'bareView'],
    [`4b bare: ${plain.cards} cards, ${plain.lines} lines built with el`, 'bareDom'],
    ['frame alone (nothing drawn)', 'frameAlone'],
  ];
  for (const [label, key] of lines) console.log(`${label.padEnd(46)}${cell(plain[key])}   ${cell(pinned[key])}`);
  for (const [name, set] of [['default', plain], ['pinned', pinned]]) {
    const ratio = (set.one.ms / set.bareView.ms).toFixed(2);
    console.log(`${name}: counts after 1 ${JSON.stringify(set.firstCounts)}, after 2 ${JSON.stringify(set.sameCounts)}, after 3 ${JSON.stringify(set.oneCounts)};`
      + ` 3 / 4a ${ratio}; render 3 ${set.one.ms <= GOAL_MS ? 'within' : 'OVER'} the goal of ${GOAL_MS} ms`);
    if (set.oneOff.length) {
      console.log(`!!! ${name}: ${set.oneOff.length} of ${RUNS} renders after one recipient's change computed another number than 1 recipient: ${JSON.stringify(set.oneOff)}`);
    }
    if (set.bareRows !== set.monthVisits) console.log(`!!! ${name}: the bare view has ${set.bareRows} rows, the render's ${set.monthVisits}`);
    if (set.problems.length) console.log(`!!! ${name}: page errors: ${set.problems.join('; ')}`);
  }
  console.log(`render 3 by step, median in ms (visibleVisits holds the cached view; the rest is the judging loop and grouping;`
    + ` the month has ${plain.issueGroups} open issue groups):`);
  const names = [...new Set([...Object.keys(plain.parts), ...Object.keys(pinned.parts)])].filter((name) => name !== 'total');
  const part = (set, name) => (set.parts[name] === undefined ? '-' : set.parts[name].toFixed(1)).padStart(7);
  for (const name of names) console.log(`  ${name.padEnd(44)}${part(plain, name)}            ${part(pinned, name)}`);
  const rest = (set) => (set.parts.total - names.reduce((sum, name) => sum + (set.parts[name] || 0), 0)).toFixed(1).padStart(7);
  console.log(`  ${'rest of render()'.padEnd(44)}${rest(plain)}            ${rest(pinned)}`);
  console.log(`  ${'whole render()'.padEnd(44)}${part(plain, 'total')}            ${part(pinned, 'total')}`);
  const renderers = pinned.renderers || [];
  console.log(`pinned renderers: ${renderers.length ? renderers.map((cpus) => `processors ${cpus}`).join(', ') : 'none found with --single-threaded-gc'}`);
}

(async () => {
  const sets = [await runSet(false)];
  const browser = pinnedBrowser();
  const before = process.env.CHROMIUM_PATH;
  process.env.CHROMIUM_PATH = browser.script;
  try {
    sets.push(await runSet(true));
  } finally {
    if (before === undefined) delete process.env.CHROMIUM_PATH;
    else process.env.CHROMIUM_PATH = before;
    browser.remove();
  }
  report(sets);
})().catch((error) => {
  console.error(error);
  process.exitCode = 1;
});
