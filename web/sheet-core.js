'use strict';
// The reading steps every workbook import shares: walking a SheetJS workbook's sheets into
// rows, finding a sheet's header, and telling the calendar day a date cell names. What an
// import accepts (its columns, limits, messages, date patterns) stays with the import; it
// hands those in. Only the largest sheet that any import reads is set here, once, for the
// reader (which hands a larger sheet over without its cells) and for every import.
// Pure: no DOM, no storage, no clock (the caller hands in the SheetJS library).

// Uses: CareDates (calendar days).
const CareSheets = (() => {
  const { text, trimmed, squeeze, list, object } = CareValues;
  const dates = careUses('CareDates');

  // 9999-12-31, the last day a serial can name.
  const LAST_SERIAL = 2958465;
  // The largest sheet any import reads: a header, 100,000 records and two rows of titles, in
  // at most 101 columns. A larger sheet is refused whole, never read in part.
  const MAX_SHEET_ROWS = 100003;
  const MAX_SHEET_COLUMNS = 101;
  const MSG_SHEET_TOO_LARGE = '시트 크기가 지원 범위를 초과합니다.';

  const pad = (number, width) => String(number).padStart(width, '0');

  /** "YYYY-MM-DD" of a year, month and day (numbers or digits), or "" when the calendar has no such day. */
  function calendarDay(year, month, day) {
    const value = `${pad(year, 4)}-${pad(month, 2)}-${pad(day, 2)}`;
    return dates().dateValid(value) ? value : '';
  }

  /**
   * The calendar day of a spreadsheet serial, or "": a time of day in it is dropped, and the
   * serial 60 of the 1900 system names a day that never was (1900-02-29).
   * @param {object} X the SheetJS library
   * @param {number} serial
   * @param {boolean} [date1904] the workbook counts its days from 1904
   */
  function serialDay(X, serial, date1904) {
    if (!Number.isFinite(serial) || serial < 1 || serial >= LAST_SERIAL + 1) return '';
    const code = X.SSF.parse_date_code(Math.floor(serial), date1904 ? { date1904: true } : undefined);
    return code ? calendarDay(code.y, code.m, code.d) : '';
  }

  /**
   * A date cell as "YYYY-MM-DD": a serial, or trimmed text that `pattern` (no `g` flag)
   * matches with year, month and day as its first three groups; "" when it names no day.
   */
  function cellDay(X, value, pattern, date1904) {
    if (typeof value === 'number') return serialDay(X, value, date1904);
    const found = pattern.exec(trimmed(value));
    return found ? calendarDay(found[1], found[2], found[3]) : '';
  }

  /** True when the workbook counts its date serials from 1904. */
  const uses1904 = (book) => Boolean(object(object(object(book).Workbook).WBProps).date1904);

  /**
   * True when a sheet's real extent (`!fullref`, kept when the reader stopped at its row
   * limit, else `!ref`) lies within the largest sheet any import reads.
   */
  function sheetFits(X, sheet) {
    if (!sheet || !sheet['!ref']) return true;
    const extent = X.utils.decode_range(sheet['!fullref'] || sheet['!ref']);
    return extent.e.r < MAX_SHEET_ROWS && extent.e.c < MAX_SHEET_COLUMNS;
  }

  /**
   * A sheet's cells row by row as SheetJS reads them raw (blank rows kept, so that an index
   * gives the row number), and the sheet row of the first of them, from 0.
   * @param {number} [maxColumns] the columns read at the most, counted from the range's first
   * @throws {Error} "시트 크기가 지원 범위를 초과합니다." for a sheet larger than any import reads:
   *   the reader hands such a sheet over without its cells, so reading it would cut it
   */
  function sheetRows(X, sheet, maxColumns) {
    if (!sheet || !sheet['!ref']) return { rows: [], first: 0 };
    if (!sheetFits(X, sheet)) throw new Error(MSG_SHEET_TOO_LARGE);
    const range = X.utils.decode_range(sheet['!ref']);
    const options = { header: 1, raw: true, defval: '', blankrows: true };
    if (maxColumns !== undefined) {
      range.e.c = Math.min(range.e.c, range.s.c + maxColumns - 1);
      options.range = range;
    }
    return { rows: X.utils.sheet_to_json(sheet, options), first: range.s.r };
  }

  /**
   * The index of the first row that `isHeader` accepts among the sheet's first `headerRows`
   * rows, or -1. `first` is the sheet row of `rows[0]` (0 counts from the first row read).
   */
  function headerIndex(rows, first, headerRows, isHeader) {
    return list(rows).findIndex((row, at) => first + at < headerRows && Array.isArray(row) && isHeader(row));
  }

  /**
   * The column of each field in a header row, or -1: the first cell that, without its white
   * space, is one of the field's names.
   * @param {any[]} header
   * @param {Object<string, string[]>} names the names of each field
   * @returns {Object<string, number>}
   */
  function fieldColumns(header, names) {
    const cells = list(header).map(squeeze);
    const columns = {};
    for (const [field, aliases] of Object.entries(names)) columns[field] = cells.findIndex((cell) => aliases.includes(cell));
    return columns;
  }

  /**
   * The sheets of a workbook that have a header, in the workbook's order, one at a time: a
   * sheet is checked and read only when the one before has been handled, so an import's
   * own refusal of an earlier sheet comes before the size refusal of a later one. Missing
   * and empty sheets are passed over.
   * @param {object} X the SheetJS library
   * @param {object} book a workbook as SheetJS reads it
   * @param {{isHeader: (row: any[]) => boolean, headerRows?: number, maxRows?: number, maxColumns?: number,
   *   tooLarge?: string}} options the header must stand within the first `headerRows` rows of the
   *   sheet; a sheet whose real extent (`!fullref`, kept by a reader limited to fewer rows)
   *   passes `maxRows` or `maxColumns` stops the reading with the message `tooLarge`
   * @returns {Generator<{name: string, rows: any[][], first: number, header: number}>} `first`: the
   *   sheet row of `rows[0]`, from 0; `header`: the header's index in `rows`
   * @throws {Error} `tooLarge`
   */
  function* sheetTables(X, book, options) {
    const { isHeader, headerRows = Infinity, maxRows = Infinity, maxColumns = Infinity, tooLarge } = object(options);
    const workbook = object(book);
    const sheets = object(workbook.Sheets);
    for (const sheetName of list(workbook.SheetNames)) {
      const name = text(sheetName);
      if (!Object.prototype.hasOwnProperty.call(sheets, name)) continue;
      const sheet = sheets[name];
      if (!sheet || !sheet['!ref']) continue;
      const extent = X.utils.decode_range(sheet['!fullref'] || sheet['!ref']);
      if (extent.e.r + 1 > maxRows || extent.e.c + 1 > maxColumns) throw new Error(tooLarge);
      const { rows, first } = sheetRows(X, sheet);
      const header = headerIndex(rows, first, headerRows, isHeader);
      if (header >= 0) yield { name, rows, first, header };
    }
  }

  /** Reading problems `{sheet, row, message}` as lines "시트 3행: …", the first `limit` of them. */
  function errorLines(errors, limit) {
    return list(errors).slice(0, limit).map((error) => `${text(error.sheet)} ${text(error.row)}행: ${text(error.message)}`);
  }

  /** True when a chosen file's trimmed name matches `ending` and its size is 0 to `maxBytes`. */
  function fileFits(fileName, size, ending, maxBytes) {
    const bytes = Number(size);
    return ending.test(trimmed(fileName)) && Number.isFinite(bytes) && bytes >= 0 && bytes <= maxBytes;
  }

  return {
    LAST_SERIAL, MAX_SHEET_ROWS, MAX_SHEET_COLUMNS, MESSAGES: { sheetTooLarge: MSG_SHEET_TOO_LARGE },
    sheetFits, calendarDay, serialDay, cellDay, uses1904, sheetRows, headerIndex, fieldColumns, sheetTables, errorLines, fileFits,
  };
})();
careDefine('CareSheets', CareSheets);
