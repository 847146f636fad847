'use strict';
// The one place the app opens a user's workbook. The spreadsheet library is large, so it is
// loaded on first use, not with the page; every import (employees, eligibility, attendance)
// reads its bytes through `CareWorkbook.book` so the reading options are the same everywhere:
// cells raw (dates as serial numbers or text), formulas and formatting ignored, and a
// bounded number of rows, so a hostile or broken file cannot make the page build millions.

const CareWorkbook = (() => {
  const LOAD_MS = 15 * 1000;
  const MAX_ROWS = 100003;
  const MSG_LOAD_SLOW = '엑셀 도구를 불러오지 못했습니다. 새로고침 후 다시 선택해 주세요.';
  const MSG_LOAD_EMPTY = '엑셀 도구가 초기화되지 않았습니다.';
  const MSG_LOAD_FAILED = '엑셀 도구를 불러오지 못했습니다.';
  const MSG_UNREADABLE = '엑셀 파일을 읽지 못했습니다. 파일이 손상되지 않았는지 확인해 주세요.';

  // The library lies beside this file, wherever the page itself is served from.
  const here = (typeof document !== 'undefined' && document.currentScript && document.currentScript.src) || '';
  const libraryAddress = () => new URL('vendor/xlsx.full.min.js', here || document.baseURI).href;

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
      script.src = libraryAddress();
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
   * A workbook read from a file's bytes with the app's reading options.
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
        cellNF: false, cellStyles: false, cellText: false, sheetRows: MAX_ROWS,
      });
    } catch (error) {
      throw new Error(MSG_UNREADABLE);
    }
  }

  /**
   * Reads a chosen file: its bytes, the library, and the workbook.
   * @param {Blob} file
   * @returns {Promise<{X: object, workbook: object}>}
   */
  async function open(file) {
    const [X, bytes] = await Promise.all([load(), file.arrayBuffer()]);
    return { X, workbook: book(X, bytes) };
  }

  // ---- attendance workbooks -------------------------------------------------------------

  const WORKER_MS = 10 * 1000;
  const MAX_ROW_INDEX = 100000;        // last row index (0-based) of a sheet that is read
  const MAX_COLUMN_INDEX = 100;
  const MSG_EMPTY_BOOK = '빈 엑셀 파일입니다.';
  const MSG_TOO_LARGE = '시트 크기가 지원 범위를 초과합니다.';
  const MSG_WORKER_REFUSED = '파일을 읽지 못했습니다.';
  const workerAddress = () => new URL('excel-worker.js', here || document.baseURI).href;
  const excel = () => careCore('CareExcel');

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
      if (whole.e.r > MAX_ROW_INDEX || whole.e.c > MAX_COLUMN_INDEX) throw new Error(MSG_TOO_LARGE);
      rows = matrixOf(sheet);
    }
    return { ...excel().parseMatrix(rows), sheetName };
  }

  // The raw values of a sheet's cells as rows from A1, row i being sheet row i + 1: built
  // from the cells present, so a sheet that claims a large extent but holds few cells is
  // read as quickly as its cells allow (a walk over the extent would not be).
  function matrixOf(sheet) {
    const rows = [];
    for (const address in sheet) {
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

  // A failure of the file itself, which the folder watch skips instead of stopping.
  function fileProblem(error, fallback) {
    const problem = new Error((error && error.message) || fallback);
    problem.fileParse = true;
    return problem;
  }

  // The worker's answer, or null when the worker could not do the read (it failed to start,
  // broke, or took too long): the page then reads the file itself.
  function inWorker(bytes, onWorker) {
    let worker;
    try {
      worker = new Worker(workerAddress());
    } catch (error) {
      return Promise.resolve(null);
    }
    return new Promise((resolve) => {
      let settled = false;
      const finish = (answer) => {
        if (settled) return;
        settled = true;
        clearTimeout(timer);
        worker.terminate();
        onWorker(null);
        resolve(answer);
      };
      const timer = setTimeout(() => finish(null), WORKER_MS);
      worker.onmessage = (event) => finish(event.data && typeof event.data === 'object' ? event.data : null);
      worker.onerror = (event) => {
        if (event && typeof event.preventDefault === 'function') event.preventDefault();
        finish(null);
      };
      worker.onmessageerror = () => finish(null);
      onWorker(worker);
      // A copy is handed over, so the caller keeps its bytes for the import's record.
      const copy = bytes.slice(0);
      try {
        worker.postMessage({ bytes: copy }, [copy]);
      } catch (error) {
        finish(null);
      }
    });
  }

  const bufferOf = (bytes) => (bytes instanceof ArrayBuffer ? bytes
    : bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength));

  /**
   * An attendance workbook's parse, read in a worker when the browser offers one (off the
   * page's thread, with a time limit), else on the page.
   * @param {ArrayBuffer|Uint8Array} bytes the file's bytes; left as they are
   * @param {(worker: Worker|null) => void} [onWorker] told of the worker while it runs, then null
   * @returns {Promise<object>} `parseAttendance`'s result
   * @throws {Error} with `fileParse` true when the file is unreadable or of another layout
   */
  async function attendance(bytes, onWorker) {
    const data = bufferOf(bytes);
    const report = typeof onWorker === 'function' ? onWorker : () => {};
    if (typeof Worker === 'function') {
      const answer = await inWorker(data, report);
      if (answer && answer.ok === true) {
        const { ok, ...result } = answer;
        return result;
      }
      if (answer) throw fileProblem({ message: typeof answer.error === 'string' ? answer.error : '' }, MSG_WORKER_REFUSED);
    }
    // Without the library the file is not at fault: that failure is no file problem.
    const X = await load();
    try {
      return parseAttendance(book(X, data), X);
    } catch (error) {
      throw fileProblem(error, MSG_UNREADABLE);
    }
  }

  return {
    load, book, open, parseAttendance, attendance, MAX_ROWS,
    MESSAGES: { unreadable: MSG_UNREADABLE, emptyBook: MSG_EMPTY_BOOK, tooLarge: MSG_TOO_LARGE },
  };
})();
