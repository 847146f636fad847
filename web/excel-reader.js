'use strict';
// The one place the app opens a user's workbook. Every file is read in a worker
// (excel-worker.js): off the page's thread, within a time limit, and in a global scope of its
// own, so that what a hostile file does to the spreadsheet library (its read path has a known
// prototype pollution, and a regular expression that a crafted file keeps busy) stays there.
// The page receives plain values only: an attendance parse, or a plain copy of the workbook
// that holds what the imports read. Only when the browser cannot start a worker at all does
// the page read the file itself, with the same options and the same copy.
//
// One worker per read, ended after it: each file meets the library in a fresh scope, so what
// one file did to it cannot touch the next; the time limit ends a runaway read by ending its
// worker; and starting one, the library's load in it included, takes under a tenth of a second.
//
// The reading options are the same everywhere: cells raw (dates as serial numbers or text),
// formulas and formatting ignored, and a bounded number of rows, so a hostile or broken file
// cannot make the reader build millions. The library itself is large, so it is loaded on first
// use, not with the page; the page keeps it for its pure helpers (`utils`, `SSF`).

// Uses: careCore (care-core.js) to find CareSheets (the largest sheet read), CareExcel (the
// attendance layouts) and CareWorkbookGuard (the archive checks before the library reads).
const CareWorkbook = (() => {
  const LOAD_MS = 15 * 1000;
  const WORKER_MS = 10 * 1000;
  const MAX_BYTES = 10 * 1024 * 1024;
  const MSG_LOAD_SLOW = '엑셀 도구를 불러오지 못했습니다. 새로고침 후 다시 선택해 주세요.';
  const MSG_LOAD_EMPTY = '엑셀 도구가 초기화되지 않았습니다.';
  const MSG_LOAD_FAILED = '엑셀 도구를 불러오지 못했습니다.';
  const MSG_UNREADABLE = '엑셀 파일을 읽지 못했습니다. 파일이 손상되지 않았는지 확인해 주세요.';
  const MSG_TIMEOUT = '엑셀 파일을 읽는 데 시간이 너무 오래 걸려 중단했습니다. 파일을 확인해 주세요.';
  const MSG_WORKER_REFUSED = '파일을 읽지 못했습니다.';
  const MSG_EMPTY_BOOK = '빈 엑셀 파일입니다.';
  const msgTooBig = (maxBytes) => `${Math.floor(maxBytes / (1024 * 1024))}MB 이하 파일을 선택해 주세요.`;

  const sheets = () => careCore('CareSheets');
  const excel = () => careCore('CareExcel');
  const guard = () => careCore('CareWorkbookGuard');

  // Kept while this script runs, before any file is read: a file that pollutes the prototypes
  // of the worker it is read in cannot change how its copy is made.
  const ownKeys = Object.keys;
  const hasOwn = Object.hasOwn;
  const createBare = () => Object.create(null);

  // The library and the worker lie beside this file, wherever the page itself is served from.
  const here = (typeof document !== 'undefined' && document.currentScript && document.currentScript.src) || '';
  const besideThis = (name) => new URL(name, here || document.baseURI).href;
  // The worker is asked for with this file's own release label, and loads its scripts with it:
  // a cached worker of an older release never answers this reader.
  const workerAddress = () => {
    const address = new URL('excel-worker.js', here || document.baseURI);
    address.search = here ? new URL(here).search : '';
    return address.href;
  };

  let loading = null;

  const present = () => (typeof XLSX === 'object' && XLSX && typeof XLSX.read === 'function' ? XLSX : null);

  function inject() {
    return new Promise((resolve, reject) => {
      const script = document.createElement('script');
      let settled = false;
      const finish = (error) => {
        if (settled) return;
        settled = true;
        clearTimeout(timer);
        if (error) {
          script.remove();
          reject(new Error(error));
          return;
        }
        const library = present();
        if (library) resolve(library);
        else reject(new Error(MSG_LOAD_EMPTY));
      };
      const timer = setTimeout(() => finish(MSG_LOAD_SLOW), LOAD_MS);
      script.src = besideThis('vendor/xlsx.full.min.js');
      script.async = true;
      script.onload = () => finish(null);
      script.onerror = () => finish(MSG_LOAD_FAILED);
      document.head.append(script);
    });
  }

  /**
   * The spreadsheet library, loaded once on first use. After a failure the next call tries
   * again, so a slow network at one moment does not disable imports until a reload.
   * @returns {Promise<object>}
   */
  function load() {
    const library = present();
    if (library) return Promise.resolve(library);
    if (!loading) {
      loading = inject().catch((error) => {
        loading = null;
        throw error;
      });
    }
    return loading;
  }

  /**
   * A workbook read from a file's bytes with the app's reading options. One row more than the
   * largest sheet is read, so that a sheet without a declared extent still shows it is larger.
   * @param {object} X the spreadsheet library
   * @param {ArrayBuffer|Uint8Array} bytes
   * @returns {object} the workbook
   * @throws {Error} a message for the user when the bytes are no workbook
   */
  function book(X, bytes) {
    try {
      const data = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
      return X.read(data, {
        type: 'array', raw: true, cellDates: false, cellFormula: false, cellHTML: false,
        cellNF: false, cellStyles: false, cellText: false, sheetRows: sheets().MAX_SHEET_ROWS + 1,
      });
    } catch (error) {
      throw new Error(MSG_UNREADABLE);
    }
  }

  // ---- the guard before the library ------------------------------------------------------

  // Input is handed to the browser's decompression a little at a time and its output read
  // as it comes, so that no more than one small piece's worth of output (deflate unfolds a
  // byte into 1,032 at most) exists beyond the cap when the reading stops. The browser's
  // own zlib, not a script: the same code every page load, nothing more to ship or keep.
  const INFLATE_PIECE = 4096;

  /**
   * Raw deflate data inflated into exactly `limit` bytes at most; refused the moment the
   * output passes them.
   * @param {Uint8Array} data
   * @param {number} limit
   * @returns {Promise<Uint8Array>}
   */
  async function inflateCapped(data, limit) {
    const out = new Uint8Array(limit);
    let at = 0;
    let fed = 0;
    const source = new ReadableStream({
      pull(controller) {
        if (fed >= data.length) {
          controller.close();
          return;
        }
        controller.enqueue(data.slice(fed, fed + INFLATE_PIECE));
        fed += INFLATE_PIECE;
      },
    }, { highWaterMark: 0 });
    const reader = source.pipeThrough(new DecompressionStream('deflate-raw')).getReader();
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      if (at + value.length > limit) {
        reader.cancel().catch(() => {});
        throw guard().tooLargeError();
      }
      out.set(value, at);
      at += value.length;
    }
    return at === limit ? out : out.subarray(0, at);
  }

  /**
   * The bytes the library may read, from a file's bytes: see workbook-guard-core.js.
   * @param {ArrayBuffer|Uint8Array} bytes
   * @returns {Promise<Uint8Array>}
   * @throws {Error} the too-large or the unreadable message
   */
  function guarded(bytes) {
    const data = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
    return guard().guard(data, inflateCapped);
  }

  // ---- the plain copy ---------------------------------------------------------------------
  //
  // The worker answers each sheet as rows of raw values beside rows of their types (one
  // letter a cell: "s" text, "n" number, "b" true or false, "e" an error's code, "z" an empty
  // stub, " " no cell), which a structured clone carries many times faster than an object of
  // one small object per cell address; the page builds from them a sheet as the library keeps
  // one in its dense mode (rows of cells, `!ref`, `!fullref`, `!merges`), which its
  // `sheet_to_json` reads as any other and which holds no key the file chose. Formatted text,
  // formulas and styles never leave the worker: no import reads them.

  // Sheet names come from the file and become keys of the workbook: one that names a
  // prototype refuses the file, whatever holds it on the way.
  const UNSAFE_NAMES = new Set(['__proto__', 'prototype', 'constructor']);
  const TYPES = 'snbez';

  const field = (value, key) => (value && typeof value === 'object' && hasOwn(value, key) ? value[key] : undefined);

  // Row and column (from 0) of an address such as "AB12", or null for any other text.
  function cellAt(address) {
    if (typeof address !== 'string') return null;
    let at = 0;
    let column = 0;
    for (let code = address.charCodeAt(0); code >= 65 && code <= 90 && at < 3; code = address.charCodeAt(at += 1)) column = column * 26 + code - 64;
    const digits = address.length - at;
    if (!column || digits < 1 || digits > 7 || address.charCodeAt(at) === 48) return null;
    let row = 0;
    for (let index = at; index < address.length; index += 1) {
      const code = address.charCodeAt(index);
      if (code < 48 || code > 57) return null;
      row = row * 10 + code - 48;
    }
    return { r: row - 1, c: column - 1 };
  }

  function rangeOf(ref) {
    if (typeof ref !== 'string') return null;
    const parts = ref.split(':');
    const s = parts.length <= 2 ? cellAt(parts[0]) : null;
    const e = parts.length === 2 ? cellAt(parts[1]) : s;
    return s && e ? { s, e } : null;
  }

  function columnName(column) {
    let name = '';
    for (let n = column + 1; n > 0; n = Math.floor((n - 1) / 26)) name = String.fromCharCode(65 + ((n - 1) % 26)) + name;
    return name;
  }
  const refOf = (range) => `${columnName(range.s.c)}${range.s.r + 1}:${columnName(range.e.c)}${range.e.r + 1}`;

  // The type letter of a cell the imports can read, or "" (a value that does not fit its type).
  function typeOf(type, value) {
    if (type === 's') return typeof value === 'string' ? 's' : '';
    if (type === 'n' || type === 'e') return typeof value === 'number' ? type : '';
    if (type === 'b') return typeof value === 'boolean' ? 'b' : '';
    return type === 'z' ? 'z' : '';
  }

  function plainRange(range, fits) {
    const point = (value) => {
      const r = field(value, 'r');
      const c = field(value, 'c');
      return Number.isInteger(r) && Number.isInteger(c) && r >= 0 && c >= 0 && fits(r, c) ? { r, c } : null;
    };
    const s = point(field(range, 's'));
    const e = point(field(range, 'e'));
    return s && e ? { s, e } : null;
  }

  function plainMerges(merges, fits) {
    const kept = [];
    if (!Array.isArray(merges)) return kept;
    for (let at = 0; at < merges.length; at += 1) {
      const range = plainRange(merges[at], fits);
      if (range) kept.push(range);
    }
    return kept;
  }

  function limits() {
    const { MAX_SHEET_ROWS, MAX_SHEET_COLUMNS } = sheets();
    return { rows: MAX_SHEET_ROWS, columns: MAX_SHEET_COLUMNS, fits: (row, column) => row < MAX_SHEET_ROWS && column < MAX_SHEET_COLUMNS };
  }

  // A sheet larger than any import reads keeps only its extent, `fullRef` the real one
  // (declared, or reached by a cell): every import refuses it by that, none reads it in part.
  function plainSheet(sheet) {
    const { fits } = limits();
    const ref = field(sheet, '!ref');
    const fullRef = field(sheet, '!fullref');
    const declared = rangeOf(fullRef) || rangeOf(ref);
    const empty = { ref: '', fullRef: '', merges: [], values: [], types: [] };
    // Without an extent no import reads a cell of the sheet.
    if (!declared || !rangeOf(ref)) return empty;
    let lastRow = declared.e.r;
    let lastColumn = declared.e.c;
    const values = [];
    const letters = [];
    if (fits(lastRow, lastColumn)) {
      for (const key of ownKeys(sheet)) {
        const at = cellAt(key);
        const cell = at ? sheet[key] : null;
        const value = field(cell, 'v');
        const type = cell ? typeOf(field(cell, 't'), value) : '';
        if (!type) continue;
        lastRow = Math.max(lastRow, at.r);
        lastColumn = Math.max(lastColumn, at.c);
        if (!fits(lastRow, lastColumn)) break;
        if (!values[at.r]) {
          values[at.r] = [];
          letters[at.r] = [];
        }
        if (type !== 'z') values[at.r][at.c] = value;
        letters[at.r][at.c] = type;
      }
    }
    if (!fits(lastRow, lastColumn)) return { ...empty, ref, fullRef: refOf({ s: declared.s, e: { r: lastRow, c: lastColumn } }) };
    const types = [];
    for (let r = 0; r < values.length; r += 1) {
      if (!values[r]) {
        values[r] = [];
        types.push('');
        continue;
      }
      const row = letters[r];
      let line = '';
      for (let c = 0; c < row.length; c += 1) line += row[c] || ' ';
      types.push(line);
    }
    return { ref, fullRef: rangeOf(fullRef) ? fullRef : '', merges: plainMerges(field(sheet, '!merges'), fits), values, types };
  }

  /**
   * The plain copy of a workbook that the imports read, as the worker answers it:
   * `SheetNames`, `Sheets` (per sheet its `ref`, `fullRef`, `merges`, and its cells as rows of
   * raw `values` beside rows of `types`) and `date1904`. Only own fields of the library's
   * workbook are read, and the sheets are kept by name in an object without a prototype.
   * @param {object} workbook as `book` reads it
   * @returns {{SheetNames: string[], Sheets: Object<string, object>, date1904: boolean}}
   * @throws {Error} the unreadable message for a sheet name that names a prototype
   */
  function plainBook(workbook) {
    const names = field(workbook, 'SheetNames');
    const found = field(workbook, 'Sheets');
    const copy = {
      SheetNames: [],
      Sheets: createBare(),
      date1904: field(field(field(workbook, 'Workbook'), 'WBProps'), 'date1904') === true,
    };
    const list = Array.isArray(names) ? names : [];
    for (let at = 0; at < list.length; at += 1) {
      const name = list[at];
      if (typeof name !== 'string' || UNSAFE_NAMES.has(name)) throw new Error(MSG_UNREADABLE);
      if (copy.SheetNames.includes(name)) continue;
      copy.SheetNames.push(name);
      const sheet = field(found, name);
      if (sheet && typeof sheet === 'object') copy.Sheets[name] = plainSheet(sheet);
    }
    return copy;
  }

  // The sheet the imports read, built from its plain copy, every part checked again: the page
  // trusts nothing it receives.
  function sheetOf(plain) {
    const { rows, columns, fits } = limits();
    const sheet = [];
    const ref = field(plain, 'ref');
    const fullRef = field(plain, 'fullRef');
    const values = field(plain, 'values');
    const types = field(plain, 'types');
    if (!Array.isArray(values) || !Array.isArray(types) || values.length !== types.length || values.length > rows) throw new Error(MSG_UNREADABLE);
    if (!rangeOf(ref)) return sheet;
    sheet['!ref'] = ref;
    if (rangeOf(fullRef)) sheet['!fullref'] = fullRef;
    const merges = plainMerges(field(plain, 'merges'), fits);
    if (merges.length) sheet['!merges'] = merges;
    for (let r = 0; r < values.length; r += 1) {
      const line = types[r];
      const given = values[r];
      if (typeof line !== 'string' || line.length > columns || !Array.isArray(given)) throw new Error(MSG_UNREADABLE);
      const row = [];
      for (let c = 0; c < line.length; c += 1) {
        const letter = line[c];
        if (letter === ' ') continue;
        if (letter === 'z') row[c] = { t: 'z' };
        else if (TYPES.includes(letter) && typeOf(letter, given[c])) row[c] = { t: letter, v: given[c] };
        else throw new Error(MSG_UNREADABLE);
      }
      sheet[r] = row;
    }
    // Every row of the extent is there, as blank as it is: the library fills a present row's
    // empty cells as it does a sparse sheet's, but passes over a row that is missing.
    const extent = rangeOf(ref);
    if (fits(extent.e.r, extent.e.c)) for (let r = values.length; r <= extent.e.r; r += 1) sheet[r] = [];
    return sheet;
  }

  /**
   * The workbook the imports read, from its plain copy: `SheetNames`, `Sheets` (by name, in an
   * object without a prototype; each sheet in the library's dense form, read by its
   * `utils.sheet_to_json` like any other) and `Workbook.WBProps.date1904`.
   * @param {object} plain as `plainBook` makes it (after a structured clone)
   * @returns {{SheetNames: string[], Sheets: Object<string, Array>, Workbook: {WBProps: {date1904: boolean}}}}
   * @throws {Error} the unreadable message for a copy that is none
   */
  function workbookOf(plain) {
    const names = field(plain, 'SheetNames');
    const found = field(plain, 'Sheets');
    if (!Array.isArray(names) || !found || typeof found !== 'object') throw new Error(MSG_UNREADABLE);
    const workbook = { SheetNames: [], Sheets: createBare(), Workbook: { WBProps: { date1904: field(plain, 'date1904') === true } } };
    for (const name of names) {
      if (typeof name !== 'string' || UNSAFE_NAMES.has(name) || workbook.SheetNames.includes(name)) throw new Error(MSG_UNREADABLE);
      workbook.SheetNames.push(name);
      const sheet = field(found, name);
      if (sheet !== undefined) workbook.Sheets[name] = sheetOf(sheet);
    }
    return workbook;
  }

  // ---- the worker -------------------------------------------------------------------------

  // A failure of the file itself, which the folder watch skips instead of stopping.
  function fileProblem(message, fallback) {
    const problem = new Error(message || fallback);
    problem.fileParse = true;
    return problem;
  }

  /**
   * The worker's answer to one job, or null when no worker can be started here: the page then
   * reads the file itself. Once a worker runs, the read succeeds or fails there: a worker that
   * breaks on the file or passes its time limit fails it, since reading the same bytes on the
   * page is what the worker keeps the page from. Until the worker says its scripts are in, a
   * failure is the tool's, not the file's.
   * @param {'attendance'|'workbook'} job
   * @param {ArrayBuffer} bytes handed over to the worker (left empty here)
   * @param {(worker: object|null) => void} onWorker
   * @returns {Promise<object|null>}
   */
  function inWorker(job, bytes, onWorker) {
    if (typeof Worker !== 'function') return Promise.resolve(null);
    let worker;
    try {
      worker = new Worker(workerAddress());
    } catch (error) {
      return Promise.resolve(null);
    }
    return new Promise((resolve, reject) => {
      let settled = false;
      let ready = false;
      const finish = (answer, failure) => {
        if (settled) return;
        settled = true;
        clearTimeout(timer);
        worker.terminate();
        onWorker(null);
        if (failure) reject(failure);
        else resolve(answer);
      };
      const broken = () => (ready ? fileProblem(MSG_UNREADABLE) : new Error(MSG_LOAD_FAILED));
      const timer = setTimeout(() => finish(null, ready ? fileProblem(MSG_TIMEOUT) : new Error(MSG_LOAD_SLOW)), WORKER_MS);
      worker.onmessage = (event) => {
        const data = event && event.data;
        if (data && typeof data === 'object' && data.ready === true) ready = true;
        else if (data && typeof data === 'object') finish(data);
        else finish(null, broken());
      };
      worker.onerror = (event) => {
        // Handled here: the page shows the failure in the import's own status line.
        if (event && typeof event.preventDefault === 'function') event.preventDefault();
        finish(null, broken());
      };
      worker.onmessageerror = () => finish(null, fileProblem(MSG_UNREADABLE));
      onWorker(worker);
      try {
        worker.postMessage({ job, bytes }, [bytes]);
      } catch (error) {
        finish(null, broken());
      }
    });
  }

  const refusal = (answer) => fileProblem(typeof answer.error === 'string' ? answer.error : '', MSG_WORKER_REFUSED);

  // A copy of the caller's bytes, which the worker may take over.
  const bufferOf = (bytes) => (bytes instanceof ArrayBuffer ? bytes.slice(0)
    : bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength));

  /**
   * Reads a chosen file in the worker: the library (loaded on the page for its pure helpers)
   * and the plain copy of the workbook.
   * @param {Blob} file
   * @param {{maxBytes?: number}} [options] the largest file read (10 MB unless an import allows more)
   * @returns {Promise<{X: object, workbook: object}>}
   * @throws {Error} the message for the user; nothing is read from a file over the limit
   */
  async function open(file, options) {
    const maxBytes = options && Number.isFinite(options.maxBytes) ? options.maxBytes : MAX_BYTES;
    if (!file || !(Number(file.size) <= maxBytes)) throw fileProblem(msgTooBig(maxBytes));
    const bytes = await file.arrayBuffer();
    if (!(bytes.byteLength <= maxBytes)) throw fileProblem(msgTooBig(maxBytes));
    const [X, workbook] = await Promise.all([load(), copyOf(bytes)]);
    return { X, workbook };
  }

  async function copyOf(bytes) {
    const answer = await inWorker('workbook', bytes, () => {});
    if (answer) {
      if (answer.ok !== true) throw refusal(answer);
      try {
        return workbookOf(answer.workbook);
      } catch (error) {
        throw fileProblem(error.message);
      }
    }
    const X = await load();
    try {
      return workbookOf(plainBook(book(X, await guarded(bytes))));
    } catch (error) {
      throw fileProblem(error.message, MSG_UNREADABLE);
    }
  }

  // ---- attendance workbooks -------------------------------------------------------------

  const MAX_ROW_INDEX = 100000;        // last row index (0-based) of an attendance sheet
  const MAX_COLUMN_INDEX = 100;

  /**
   * The attendance rows of a workbook: its sheet named "전송내용" (white space ignored), else
   * its first, read cell by cell from A1 so that row and column numbers are the sheet's own.
   * @param {object} workbook as `book` reads it
   * @param {object} X the spreadsheet library
   * @returns {object} `CareExcel.parseMatrix`'s result with `sheetName`
   * @throws {Error} a workbook without sheets, a sheet over the size limit, or no layout
   */
  function parseAttendance(workbook, X) {
    const names = workbook && Array.isArray(workbook.SheetNames) ? workbook.SheetNames : [];
    const sheetName = excel().attendanceSheet(names);
    const sheet = sheetName && workbook.Sheets ? workbook.Sheets[sheetName] : null;
    if (!sheet) throw new Error(MSG_EMPTY_BOOK);
    let rows = [];
    if (sheet['!ref']) {
      // The reader keeps the whole extent in "!fullref" when it stopped at its row limit.
      const whole = X.utils.decode_range(sheet['!fullref'] || sheet['!ref']);
      if (whole.e.r > MAX_ROW_INDEX || whole.e.c > MAX_COLUMN_INDEX) throw new Error(sheets().MESSAGES.sheetTooLarge);
      rows = matrixOf(sheet);
    }
    return { ...excel().parseMatrix(rows), sheetName };
  }

  // The raw values of a sheet's cells as rows from A1, row i being sheet row i + 1: built
  // from the cells present, so a sheet that claims a large extent but holds few cells is
  // read as quickly as its cells allow (a walk over the extent would not be).
  function matrixOf(sheet) {
    const rows = [];
    for (const address of ownKeys(sheet)) {
      if (address.charCodeAt(0) === 33) continue;        // "!ref" and the other sheet fields
      let column = 0;
      let at = 0;
      for (let code = address.charCodeAt(at); code >= 65 && code <= 90; code = address.charCodeAt(at += 1)) column = column * 26 + code - 64;
      const row = Number(address.slice(at)) - 1;
      column -= 1;
      if (column < 0 || column > MAX_COLUMN_INDEX || !(row >= 0)) continue;
      const cell = sheet[address];
      // Error cells and empty stubs read as empty: neither holds a value the import could use.
      const value = !cell || cell.t === 'e' || cell.t === 'z' || cell.v === undefined || cell.v === null ? '' : cell.v;
      (rows[row] || (rows[row] = []))[column] = value;
    }
    for (let r = 0; r < rows.length; r += 1) {
      const row = rows[r];
      if (!row) {
        rows[r] = [];
        continue;
      }
      for (let c = 0; c < row.length; c += 1) if (row[c] === undefined) row[c] = '';
    }
    return rows;
  }

  /**
   * An attendance workbook's parse, read in a worker (off the page's thread, with a time
   * limit); on the page only when no worker can be started. The caller has checked the file's
   * size (the import and the folder watch skip a file over 10 MB before reading it).
   * @param {ArrayBuffer|Uint8Array} bytes the file's bytes; left as they are
   * @param {(worker: Worker|null) => void} [onWorker] told of the worker while it runs, then null
   * @returns {Promise<object>} `parseAttendance`'s result
   * @throws {Error} with `fileParse` true when the file is unreadable, of another layout, too
   *   large, or took the worker past its time limit
   */
  async function attendance(bytes, onWorker) {
    const data = bufferOf(bytes);
    const report = typeof onWorker === 'function' ? onWorker : () => {};
    // The copy is handed over, so the caller keeps its bytes for the import's record.
    const answer = await inWorker('attendance', data, report);
    if (answer) {
      if (answer.ok !== true) throw refusal(answer);
      const { ok, ...result } = answer;
      return result;
    }
    // Without the library the file is not at fault: that failure is no file problem.
    const X = await load();
    try {
      return parseAttendance(book(X, await guarded(data)), X);
    } catch (error) {
      throw fileProblem(error.message, MSG_UNREADABLE);
    }
  }

  return {
    load, book, guarded, plainBook, workbookOf, open, parseAttendance, attendance, MAX_BYTES, WORKER_MS,
    MESSAGES: { unreadable: MSG_UNREADABLE, timeout: MSG_TIMEOUT, emptyBook: MSG_EMPTY_BOOK, loadFailed: MSG_LOAD_FAILED, loadSlow: MSG_LOAD_SLOW },
  };
})();
