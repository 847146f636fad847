'use strict';
// How long one `save` and one `load` of the center document take in Chromium, for
// generated documents of 10,000, 50,000 and 200,000 attendance rows, each next to its
// floor: for `save` a bare JSON.stringify of the same document plus one IndexedDB put of
// it, for `load` one get of that record plus a JSON.parse of the document's text (in a
// database of its own, same durability). Runs against the real host serving the built-in
// page.
//
//   node bench/save-bench.js [--runs 5] [--sizes 10000,50000,200000] [--no-build]
//
// Prints the median of the runs in milliseconds.

const { spawnSync } = require('node:child_process');
const path = require('node:path');
const { startSession, openApp } = require('../test/e2e/harness');

const REPO = path.resolve(__dirname, '..');

function option(name, fallback) {
  const index = process.argv.indexOf(`--${name}`);
  return index >= 0 ? process.argv[index + 1] : fallback;
}

const RUNS = Number(option('runs', '5'));
const SIZES = option('sizes', '10000,50000,200000').split(',').map(Number);

// Runs in the page: a center document with `size` attendance rows shaped like imported
// ones (both workbook layouts, some reviewed, some updated by a later import).
function generateDocument(size) {
  const pad = (n, width = 2) => String(n).padStart(width, '0');
  const memberCount = Math.max(30, Math.round(size / 250));
  const workers = Array.from({ length: Math.ceil(memberCount / 3) }, (_, i) => ({
    name: `요양${String.fromCharCode(0xac00 + ((i * 37) % 11172))}${i}`,
    phone: `010${pad(1000 + i, 4)}${pad(5000 + i, 4)}`,
  }));
  const members = Array.from({ length: memberCount }, (_, i) => ({
    id: `id:L${pad(1000000000 + i, 10)}`,
    name: `수급${String.fromCharCode(0xac00 + ((i * 53) % 11172))}${i}`,
    personId: `L${pad(1000000000 + i, 10)}`,
    status: 'active',
    contractStart: '2024-01-01',
    contractEnd: '2026-12-31',
    guardianName: '보호자',
    guardianPhone: '01012345678',
    address: '서울특별시 중구 세종대로 110',
    note: '',
    careGrade: `${(i % 5) + 1}등급`,
    assignedWorker: workers[i % workers.length].name,
    createdAt: '2024-01-01',
    lastInputDate: '2026-03-01',
  }));
  const start = Date.UTC(2020, 0, 1);
  const rows = [];
  for (let i = 0; i < size; i += 1) {
    const member = members[i % memberCount];
    const worker = workers[i % workers.length];
    const day = new Date(start + Math.floor(i / memberCount) * 86400000).toISOString().slice(0, 10);
    const hour = 9 + (i % 2) * 5;
    const time = (h, m) => `${pad(h)}:${pad(m)}`;
    const monthly = i % 5 === 0;
    const row = {
      id: crypto.randomUUID(),
      date: day,
      person: member.name,
      personId: member.personId,
      worker: worker.name,
      workerPhone: monthly ? '' : worker.phone,
      benefit: '방문요양',
      start: monthly ? '' : time(hour, 0),
      end: monthly ? '' : time(hour + 3, 0),
      startAt: monthly ? '' : `${day}T${time(hour, 0)}:00`,
      endAt: monthly ? '' : `${day}T${time(hour + 3, 0)}:00`,
      actualStart: time(hour, i % 7),
      actualEnd: time(hour + 3, i % 11),
      actualStartAt: `${day}T${time(hour, i % 7)}:00`,
      actualEndAt: `${day}T${time(hour + 3, i % 11)}:00`,
      reportedMinutes: '180',
      transmission: monthly ? '태그' : 'RFID',
      usage: '사용',
      source: 'excel',
      sourceFormat: monthly ? 'monthly-rfid' : 'daily-transmission',
      excelGroup: `${day}|${member.personId}|${worker.phone}|방문요양`,
      sourceRawId: monthly ? '' : `T${pad(i, 9)}`,
      excelRow: (i % 400) + 2,
      sourcePersonName: `${member.name}(${member.careGrade})`,
      sourceCareGrade: member.careGrade,
    };
    if (monthly) {
      row.contractMissing = true;
      row.monthlyDetails = { 순번: String(i % 400), 수급자명: member.name, 요양보호사: worker.name, 급여종류: '방문요양', 시작: row.actualStart, 종료: row.actualEnd, 사용여부: 'Y', 구분: '요양보호사' };
    }
    if (i % 7 === 0) {
      row.review = { reason: '정상 확인', memo: '보호자 통화로 방문 확인', otherReason: '', manualCare: null, at: `${day}T05:00:00.000Z`, comparisonSignature: `${row.actualStartAt}|${row.actualEndAt}` };
    }
    if (i % 13 === 0) {
      const before = { actualStart: time(hour, 0), actualEnd: '' };
      row.attendanceHistory = [{ at: `${day}T06:00:00.000Z`, sourceFormat: row.sourceFormat, changedFields: ['actualEnd', 'actualEndAt'], before, after: { actualStart: row.actualStart, actualEnd: row.actualEnd } }];
      row.sourceTagHistory = [{ at: `${day}T06:00:00.000Z`, sourceFormat: row.sourceFormat, ...before, actualStartAt: '', actualEndAt: '' }];
    }
    rows.push(row);
  }
  return {
    schema: 2,
    rows,
    members,
    history: [],
    reports: [],
    staffReports: [],
    employees: workers.map((w, i) => ({ id: `employee:${i}`, name: w.name, phone: w.phone, note: '', sourceKeys: [`phone:${w.phone}`], createdAt: '2024-01-01', lastSeenDate: '2026-03-01' })),
    officeTasks: { tasks: [], completions: {} },
    centerProfile: { name: '금잔화재가장기요양(센터)', institutionCode: '' },
  };
}

// Runs in the page: one timed run of the floor, `save` and `load` for the document.
async function timeOnce() {
  const doc = globalThis.benchDocument;
  const floorDb = globalThis.benchFloorDb || (globalThis.benchFloorDb = await new Promise((resolve, reject) => {
    const request = indexedDB.open('bench-floor', 1);
    request.onupgradeneeded = () => request.result.createObjectStore('state');
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error);
  }));
  let t0 = performance.now();
  JSON.stringify(doc);
  await new Promise((resolve, reject) => {
    const tx = floorDb.transaction('state', 'readwrite', { durability: 'strict' });
    tx.objectStore('state').put({ revision: 1, data: doc }, 'main');
    tx.oncomplete = resolve;
    tx.onabort = () => reject(tx.error);
  });
  const floor = performance.now() - t0;

  rows = doc.rows;
  centerMembers = doc.members;
  employeeDirectory = doc.employees;
  t0 = performance.now();
  const saved = await save();
  const saveTime = performance.now() - t0;
  if (!saved) throw new Error(`save failed: ${document.getElementById('message')?.textContent || ''}`);

  t0 = performance.now();
  await CareStorage.load();
  const load = performance.now() - t0;

  t0 = performance.now();
  await new Promise((resolve, reject) => {
    const request = floorDb.transaction('state', 'readonly').objectStore('state').get('main');
    request.onsuccess = () => resolve(request.result);  // Chromium builds the value only when it is read
    request.onerror = () => reject(request.error);
  });
  JSON.parse(globalThis.benchText);
  const loadFloor = performance.now() - t0;
  return { floor, save: saveTime, loadFloor, load };
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}

async function main() {
  if (!process.argv.includes('--no-build')) {
    const built = spawnSync('cmake', ['--build', 'build', '--target', 'marigold-host'], { cwd: REPO, stdio: 'inherit' });
    if (built.status !== 0) throw new Error('building marigold-host failed');
  }
  const session = await startSession();
  try {
    const page = await session.newPage();
    const boot = await openApp(page);
    const ready = await page.evaluate(() => typeof save === 'function' && typeof CareStorage === 'object');
    if (!ready) throw new Error(`the page has no save (boot: ${boot}; ${page.problems.join('; ')})`);
    console.log(`boot ${boot}; ${RUNS} runs per size, median in ms`);
    console.log('rows      JSON Mch  floor     save      save/floor  get+parse load      load/(get+parse)');
    for (const size of SIZES) {
      const megabytes = await page.evaluate(`(() => {
        globalThis.benchDocument = (${generateDocument})(${size});
        globalThis.benchText = JSON.stringify(globalThis.benchDocument);
        return globalThis.benchText.length / 1e6;
      })()`);
      await page.evaluate(timeOnce);  // untimed: the stored document now has this size
      const runs = [];
      for (let i = 0; i < RUNS; i += 1) runs.push(await page.evaluate(timeOnce));
      const floor = median(runs.map((r) => r.floor));
      const saveTime = median(runs.map((r) => r.save));
      const loadFloor = median(runs.map((r) => r.loadFloor));
      const load = median(runs.map((r) => r.load));
      console.log([
        String(size).padEnd(10), megabytes.toFixed(1).padEnd(10), floor.toFixed(0).padEnd(10),
        saveTime.toFixed(0).padEnd(10), (saveTime / floor).toFixed(2).padEnd(12),
        loadFloor.toFixed(0).padEnd(10), load.toFixed(0).padEnd(10), (load / loadFloor).toFixed(2),
      ].join(''));
      await page.evaluate(() => { globalThis.benchDocument = null; globalThis.benchText = null; });
    }
  } finally {
    await session.close();
  }
}

main().catch((error) => {
  console.error(error);
  process.exitCode = 1;
});
