'use strict';
// Reads one attendance workbook off the page's thread. The page starts this worker for a
// single file, hands it the bytes, and ends it after the answer or at its time limit; the
// worker's own global scope also keeps whatever a hostile file does to the spreadsheet
// library away from the page. The scripts lie beside this file.
importScripts('vendor/xlsx.full.min.js', 'care-core.js', 'dates-core.js', 'excel-core.js', 'excel-reader.js');

const MSG_UNREAD = '엑셀을 읽지 못했습니다.';

self.onmessage = (event) => {
  let answer;
  try {
    const bytes = event.data && event.data.bytes;
    if (!(bytes instanceof ArrayBuffer)) throw new Error(MSG_UNREAD);
    const result = CareWorkbook.parseAttendance(CareWorkbook.book(XLSX, bytes), XLSX);
    answer = { ok: true, ...result };
  } catch (error) {
    answer = { ok: false, error: (error && error.message) || MSG_UNREAD };
  }
  self.postMessage(answer);
};
