'use strict';
// The recipient screen's redraw in Chromium: 300 recipients with generated schedule layer
// stacks and a year of attendance rows (about 110,000), stored and loaded back as the page
// loads the center document, then `renderMemberViews()` timed next to a bare baseline in the
// same page: a table of as many lines and cells built with the page's `el`, the floor any
// list of that size pays. The list draws a screenful at once and the rest between frames:
// both the time until the screen answers and the time until the whole list stands are printed.
//   node bench/members-bench.js [recipients] [rounds] [--no-build]
// The host is built (unless --no-build) and started with its built-in page on a data folder
// of its own; port 43176 must be free (or run it in a network namespace of its own).
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { stack, random } = require('../test/web/helpers/schedule-stacks');

const args = process.argv.slice(2).filter((arg) => !arg.startsWith('--'));
const RECIPIENTS = Number(args[0]) || 300;
const ROUNDS = Number(args[1]) || 15;
const REPO = path.resolve(__dirname, '..');
const YEAR = 2026;
const MONTHS = Array.from({ length: 12 }, (_, index) => `${YEAR}-${String(index + 1).padStart(2, '0')}`);

if (!process.argv.includes('--no-build')) {
  execFileSync('cmake', ['-S', REPO, '-B', path.join(REPO, 'build'), '-G', 'Ninja', '-DCMAKE_BUILD_TYPE=Release'], { stdio: 'ignore' });
  execFileSync('ninja', ['-C', path.join(REPO, 'build'), 'marigold-host'], { stdio: 'ignore' });
}
process.env.CARE_HOST_BINARY = process.env.CARE_HOST_BINARY || path.join(REPO, 'build', 'host', 'marigold-host');
const { startSession, openApp } = require('../test/e2e/harness');

// Seeded: the same center every run.
const next = random(20270102);
const pad = (n) => String(n).padStart(2, '0');
const members = Array.from({ length: RECIPIENTS }, (_, index) => ({
  ...stack(index + 1, MONTHS),
  contractStart: '2026-01-01', contractEnd: index % 7 ? '2027-06-30' : '2026-11-30', lastInputDate: '2026-12-10',
  assignedWorker: '가은', guardianName: '보호자', eligibilityMonths: { '2026-12': { qualification: index % 5 ? '일반' : '감경 60%' } },
}));
const rows = [];
for (const month of MONTHS) {
  const days = new Date(Date.UTC(YEAR, Number(month.slice(5)), 0)).getUTCDate();
  for (let day = 1; day <= days; day += 1) {
    const date = `${month}-${pad(day)}`;
    for (const member of members) {
      if (next() > 0.95) continue;
      rows.push({
        id: `row-${rows.length}`, date, person: member.name, personId: member.personId, worker: '가은', workerPhone: '010-1111-2222',
        start: '09:00', end: '11:00', actualStart: '09:02', actualEnd: '11:01', usage: '사용', source: 'excel', benefit: '방문요양',
      });
    }
  }
}

(async () => {
  const session = await startSession();
  try {
    const page = await session.newPage();
    await openApp(page);
    const stored = await page.evaluate(async (text) => {
      const data = JSON.parse(text);
      rows = data.rows;
      centerMembers = data.members;
      return save();
    }, JSON.stringify({ rows, members }));
    if (!stored) throw new Error('the center was not stored');
    // Loaded back from the store, as an office opens its center each morning.
    await page.reload();
    await page.waitForFunction(() => document.documentElement.dataset.boot === 'ready');
    const figures = await page.evaluate((rounds) => {
      showMaster();
      const time = (work) => {
        for (let round = 0; round < 3; round += 1) work();
        const times = [];
        for (let round = 0; round < rounds; round += 1) {
          const start = performance.now();
          work();
          document.body.offsetHeight;   // the layout belongs to the redraw
          times.push(performance.now() - start);
        }
        times.sort((a, b) => a - b);
        return times[Math.floor(times.length / 2)];
      };
      const lines = CareMemberList.listRows(centerMembers, rows, { month: memberToday().slice(0, 7), today: memberToday() }).length;
      const renderMs = time(() => renderMemberViews());
      const bare = document.createElement('div');
      document.getElementById('membersView').after(bare);
      const bareMs = time(() => {
        const table = el('table', '', 'data-table');
        const body = table.createTBody();
        for (let line = 0; line < lines; line += 1) {
          const tr = document.createElement('tr');
          for (let cell = 0; cell < 8; cell += 1) tr.append(el('td', `수급자 ${line} · ${cell}`));
          body.append(tr);
        }
        bare.replaceChildren(table);
      });
      bare.remove();
      return { lines, renderMs, bareMs, rows: rows.length };
    }, ROUNDS);
    // The whole list: its later slices are drawn between frames; the time until the last one
    // stands, laid out.
    const completeMs = await page.evaluate(async (rounds) => {
      const view = document.getElementById('membersView');
      const times = [];
      for (let round = 0; round < rounds; round += 1) {
        const start = performance.now();
        renderMemberViews();
        while (view.dataset.complete !== 'true') await new Promise((resolve) => setTimeout(resolve, 0));
        document.body.offsetHeight;
        times.push(performance.now() - start);
      }
      times.sort((a, b) => a - b);
      return times[Math.floor(times.length / 2)];
    }, ROUNDS);
    console.log(`${RECIPIENTS} recipients, ${figures.rows} attendance rows of ${YEAR}; ${figures.lines} lines listed; median of ${ROUNDS} rounds in Chromium`);
    console.log(`renderMemberViews until the screen answers (first lines drawn and laid out): ${figures.renderMs.toFixed(1)} ms`);
    console.log(`renderMemberViews until the whole list stands: ${completeMs.toFixed(1)} ms`);
    console.log(`bare table of ${figures.lines} lines × 8 cells: ${figures.bareMs.toFixed(1)} ms`);
    console.log(`render / bare: ${(figures.renderMs / figures.bareMs).toFixed(2)}`);
  } finally {
    await session.close();
  }
})().catch((error) => {
  console.error(error);
  process.exitCode = 1;
});
