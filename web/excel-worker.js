'use strict';
// Reads one user workbook off the page's thread. The page starts this worker for a single
// file, hands it the bytes and the job, and ends it after the answer or at its time limit.
// The worker's own global scope keeps whatever a hostile file does to the spreadsheet library
// away from the page, and a fresh worker per file keeps it away from the next file too.
// Jobs: "attendance" answers the attendance parse; "workbook" the plain copy of the workbook
// (`CareWorkbook.plainBook`), which holds all that the page's other imports read.
// The scripts lie beside this file and are loaded with its release label.
const RELEASE = (self.location && self.location.search) || '';
importScripts(...['vendor/xlsx.full.min.js', 'care-core.js', 'dates-core.js', 'sheet-core.js', 'excel-core.js', 'workbook-guard-core.js', 'excel-reader.js']
  .map((name) => name + RELEASE));

const MSG_UNREAD = '엑셀을 읽지 못했습니다.';

// The scripts are in: a failure from here on is the file's, not the tool's.
self.postMessage({ ready: true });

// The library reads only what the guard let through: a ZIP archive already inflated under its
// caps, so that a compression bomb is refused here, in bounded memory, before it can take the
// tab's process down with the worker.
self.onmessage = async (event) => {
  let answer;
  try {
    const job = event.data && typeof event.data === 'object' ? event.data : {};
    if (!(job.bytes instanceof ArrayBuffer) || (job.job !== 'attendance' && job.job !== 'workbook')) throw new Error(MSG_UNREAD);
    const workbook = CareWorkbook.book(XLSX, await CareWorkbook.guarded(job.bytes));
    answer = job.job === 'workbook'
      ? { ok: true, workbook: CareWorkbook.plainBook(workbook) }
      : { ok: true, ...CareWorkbook.parseAttendance(workbook, XLSX) };
  } catch (error) {
    answer = { ok: false, error: (error && error.message) || MSG_UNREAD };
  }
  self.postMessage(answer);
};
