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

  return { load, book, open, MAX_ROWS, MESSAGES: { unreadable: MSG_UNREADABLE } };
})();
