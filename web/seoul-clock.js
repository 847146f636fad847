'use strict';
// The one clock of the page: today's date and the present moment in Asia/Seoul, whatever
// the computer's zone. It is the only file of the page that reads the machine's time; the
// cores find it through the registry like any collaborator (so a test puts a fixed clock
// in its place), and a time a caller hands in always wins over it. It uses no other core:
// it stands at the bottom of their chain.
//
// Uses: careDefine (care-core.js), to register as the cores' clock.
const CareClock = Object.freeze({
  /** Today, "YYYY-MM-DD" in Asia/Seoul. */
  today() {
    return new Intl.DateTimeFormat('en-CA', { timeZone: 'Asia/Seoul', year: 'numeric', month: '2-digit', day: '2-digit' }).format(new Date());
  },
  /** The present moment as an ISO 8601 UTC time stamp (times of saving). */
  now() {
    return new Date().toISOString();
  },
  /** The Seoul wall-clock time with milliseconds and its offset, "YYYY-MM-DDTHH:MM:SS.mmm+09:00" (Seoul keeps no summer time). */
  seoulStamp() {
    return new Date(Date.now() + 9 * 3600 * 1000).toISOString().slice(0, 23) + '+09:00';
  },
});
careDefine('CareClock', CareClock);
