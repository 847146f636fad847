'use strict';
// The guard before the spreadsheet library: ZIP archives are checked on their directory and
// inflated under their declared sizes, compound files on their chains, and the library then
// reads a workbook exactly as it would have read the original.
const test = require('node:test');
const assert = require('node:assert/strict');
const XLSX = require('xlsx');
const { corePage, plain } = require('./helpers/page');
const { sheetsWorkbook, recipientWorkbook, sampleRecipients, dailyTransmission, centerMonth } = require('../fixtures/workbooks');
const {
  MIB, spaceRun, zipArchive, workbookEntries, plainWorkbook, sheetBomb, manyEntries, compoundFile, END,
} = require('../fixtures/hostile-workbooks');

const TOO_LARGE = '압축을 푼 크기가 너무 큰 엑셀 파일입니다. 엑셀에서 열어 필요한 시트만 새 파일로 저장한 뒤 다시 선택해 주세요.';
const UNREADABLE = '엑셀 파일을 읽지 못했습니다. 파일이 손상되지 않았는지 확인해 주세요.';

// A page whose decompression counts what it hands out: how far an inflate ran.
function guardPage() {
  const counted = { bytes: 0 };
  class CountingDecompression {
    constructor(format) {
      const inner = new DecompressionStream(format);
      const count = new TransformStream({ transform(chunk, controller) { counted.bytes += chunk.length; controller.enqueue(chunk); } });
      inner.readable.pipeTo(count.writable).catch(() => {});
      this.writable = inner.writable;
      this.readable = count.readable;
    }
  }
  const page = corePage({ globals: { DecompressionStream: CountingDecompression } }).load('excel-reader.js');
  const guarded = (bytes) => page.run('CareWorkbook').guarded(page.run('(b) => Uint8Array.from(b)')(bytes));
  return { page, counted, guarded };
}

async function outcome(promise) {
  try {
    return { value: await promise };
  } catch (error) {
    return { error: error.message };
  }
}

test('a workbook passes the guard whole: the library reads the same cells from what it lets through', async () => {
  const { guarded } = guardPage();
  const books = [
    ['a recipient list', recipientWorkbook({ members: sampleRecipients(3) })],
    ['a month of attendance', dailyTransmission(centerMonth({ month: '2026-03', recipients: 2 }))],
    ['an old .xls', sheetsWorkbook([{ name: '명단', rows: [['성명'], ['김하나']] }], { bookType: 'xls' })],
    ['a .xlsb', sheetsWorkbook([{ name: '명단', rows: [['성명'], ['김하나']] }], { bookType: 'xlsb' })],
    ['an .ods', sheetsWorkbook([{ name: '명단', rows: [['성명'], ['김하나']] }], { bookType: 'ods' })],
    ['a text file', Buffer.from('성명,인정번호\n김하나,L0000000001\n')],
    ['zlib-deflated entries', zipArchive(workbookEntries(plainWorkbook()))],
  ];
  for (const [name, bytes] of books) {
    const through = Buffer.from(await guarded(bytes));
    const sheetsOf = (data) => {
      const book = XLSX.read(data, { type: 'buffer', raw: true });
      return book.SheetNames.map((sheet) => XLSX.utils.sheet_to_json(book.Sheets[sheet], { header: 1, raw: true }));
    };
    assert.deepEqual(sheetsOf(through), sheetsOf(bytes), name);
  }
});

test('a ZIP that unfolds past the bound is refused: on its directory when it says so, under its cap when it lies', async () => {
  const cases = [
    // name, bytes, message, the most the inflate may have produced
    ['1 GiB declared honestly', sheetBomb({ mebibytes: 1024 }), TOO_LARGE, 0],
    ['2 GiB declared honestly', sheetBomb({ mebibytes: 2048 }), TOO_LARGE, 0],
    ['1 GiB declared as 64 KiB', sheetBomb({ mebibytes: 1024, declared: 64 * 1024 }), TOO_LARGE, 64 * 1024 + 8 * MIB],
    ['1 GiB declared as 100 MiB (a ratio of 100)', sheetBomb({ mebibytes: 1024, declared: 100 * MIB }), TOO_LARGE, 108 * MIB],
    ['one entry of 64 MiB at a ratio near 1,000', sheetBomb({ mebibytes: 64 }), TOO_LARGE, 0],
    ['161 entries of 1 MiB each, honest', manyEntries(161), TOO_LARGE, 160 * MIB],
  ];
  for (const [name, bytes, message, most] of cases) {
    const { guarded, counted } = guardPage();
    assert.ok(bytes.length < 3 * MIB, `${name}: a small file`);
    assert.deepEqual(await outcome(guarded(bytes)), { error: message }, name);
    assert.ok(counted.bytes <= most, `${name}: inflated ${counted.bytes} bytes, at most ${most}`);
  }
  // Entries of 1 MiB are as small as a real workbook's; 150 of them stay within the bound.
  const { guarded } = guardPage();
  assert.ok((await guarded(manyEntries(150))).length > 150 * MIB);
});

test('an archive whose directory contradicts itself or the file is unreadable, before anything is inflated', async () => {
  const entries = () => workbookEntries(plainWorkbook());
  const edited = (edit) => zipArchive(entries(), edit);
  const good = zipArchive(entries());
  const cases = [
    ['cut short', good.subarray(0, good.length - 40)],
    ['no end record', good.subarray(0, good.length - 22)],
    ['the directory past its end record', edited(({ bytes, endAt }) => bytes.writeUInt32LE(endAt + 10, endAt + 16))],
    ['entry counts that differ', edited(({ bytes, endAt }) => bytes.writeUInt16LE(2, endAt + 8))],
    ['a local header at the wrong place', edited(({ bytes, centralAt }) => bytes.writeUInt32LE(7, centralAt[1] + 42))],
    ['a local name other than the directory\'s', edited(({ bytes, localAt }) => { bytes[localAt[0] + 30] ^= 1; })],
    ['an encrypted entry', edited(({ bytes, centralAt }) => bytes.writeUInt16LE(1, centralAt[0] + 8))],
    ['an unknown method', edited(({ bytes, centralAt }) => bytes.writeUInt16LE(12, centralAt[0] + 10))],
    ['a stored entry whose sizes differ', zipArchive([{ name: 'a.xml', data: Buffer.from('abc'), method: 0, size: 4 }])],
    ['an entry longer than the file', edited(({ bytes, centralAt }) => bytes.writeUInt32LE(0x7fffffff, centralAt[0] + 20))],
    ['the same name twice', zipArchive([...entries(), entries()[0]])],
    ['two entries sharing their data', edited(({ bytes, centralAt, localAt }) => bytes.writeUInt32LE(localAt[1] + 4, centralAt[0] + 20))],
    ['a declared size larger than the data unfolds to', zipArchive(entries().map((entry, index) => (index ? entry : { ...entry, size: entry.size + 1 })))],
    ['a deflate stream that breaks off', zipArchive(entries().map((entry, index) => (index ? entry : { ...entry, data: entry.data.subarray(0, 3) })))],
  ];
  for (const [name, bytes] of cases) {
    const { guarded } = guardPage();
    assert.deepEqual(await outcome(guarded(bytes)), { error: UNREADABLE }, name);
  }
  // A size one byte short of what the entry unfolds to is the lie the cap stops.
  const { guarded } = guardPage();
  const short = zipArchive(entries().map((entry, index) => (index ? entry : { ...entry, size: entry.size - 1 })));
  assert.deepEqual(await outcome(guarded(short)), { error: TOO_LARGE });
});

test('a compound file passes only with simple chains, streams within them and a directory tree', async () => {
  const NONE = 0xffffffff;
  const { guarded } = guardPage();
  const through = async (bytes) => (await outcome(guarded(bytes))).error || 'passes';
  const cases = [
    ['a chain in order', compoundFile({ length: 1200 }), 'passes'],
    ['a chain laid out backwards (the library\'s walks: 720,000 sector copies)', compoundFile({ length: 1200, first: 1199, next: (i) => (i ? i - 1 : END) }), UNREADABLE],
    ['a short backward chain (4,950 copies)', compoundFile({ length: 100, first: 99, next: (i) => (i ? i - 1 : END) }), 'passes'],
    ['a stream that starts inside a loop', compoundFile({ length: 16, first: 3, next: (i) => (i + 1) % 16 }), UNREADABLE],
    ['a chain that leaves the file', compoundFile({ length: 16, next: (i) => (i < 15 ? i + 1 : 4000) }), UNREADABLE],
    ['a DIFAT chain that points at itself', compoundFile({ length: 16, difatLoop: true }), UNREADABLE],
    ['a sibling that is its own sibling', compoundFile({ directory: (entries) => { entries[1].L = 1; } }), UNREADABLE],
    ['a child that is the root', compoundFile({ directory: (entries) => { entries[1].C = 0; } }), UNREADABLE],
    ['an entry in use that the tree does not reach', compoundFile({ directory: (entries) => { entries[2] = { ...entries[1], name: 'Book' }; } }), UNREADABLE],
    ['an unused entry that links', compoundFile({ directory: (entries) => { entries[3].C = 1; } }), UNREADABLE],
    ['a root of another type', compoundFile({ directory: (entries) => { entries[0].type = 1; } }), UNREADABLE],
    ['a stream longer than its chain', compoundFile({ directory: (entries) => { entries[1].size = 17 * 512; } }), UNREADABLE],
    ['a stream as long as its chain', compoundFile({ directory: (entries) => { entries[1].size = 16 * 512 - 7; } }), 'passes'],
    ['a sibling past the directory', compoundFile({ directory: (entries) => { entries[1].R = 9; entries[1].C = NONE; } }), UNREADABLE],
  ];
  for (const [name, bytes, expected] of cases) assert.equal(await through(bytes), expected, name);
});

test('the worker refuses a bomb before its library reads it, on every job', async () => {
  const fs = require('node:fs');
  const path = require('node:path');
  const vm = require('node:vm');
  const WEB = path.join(__dirname, '..', '..', 'web');
  const context = vm.createContext({ console, URL, ReadableStream, DecompressionStream });
  context.self = vm.runInContext('globalThis', context);
  const posted = [];
  context.postMessage = (message) => posted.push(message);
  let libraryReads = 0;
  context.importScripts = (...names) => names.forEach((name) => {
    const file = name.startsWith('vendor/') ? require.resolve('xlsx/dist/xlsx.full.min.js') : path.join(WEB, name.split('?')[0]);
    vm.runInContext(fs.readFileSync(file, 'utf8'), context, { filename: file });
    if (name.startsWith('vendor/')) {
      const read = vm.runInContext('XLSX.read', context);
      context.XLSX.read = (...args) => { libraryReads += 1; return read(...args); };
    }
  });
  vm.runInContext(fs.readFileSync(path.join(WEB, 'excel-worker.js'), 'utf8'), context);
  for (const job of ['workbook', 'attendance']) {
    for (const bytes of [sheetBomb({ mebibytes: 2048 }), sheetBomb({ mebibytes: 1024, declared: 4096 })]) {
      const buffer = vm.runInContext('(n) => new ArrayBuffer(n)', context)(bytes.length);
      new Uint8Array(buffer).set(bytes);
      await context.onmessage({ data: { job, bytes: buffer } });
      assert.deepEqual(plain(posted.at(-1)), { ok: false, error: TOO_LARGE }, job);
    }
  }
  assert.equal(libraryReads, 0);
});

test('the run of spaces the bombs are made of inflates to what it says', async () => {
  const zlib = require('node:zlib');
  assert.equal(zlib.inflateRawSync(spaceRun(3)).length, 3 * MIB);
});
