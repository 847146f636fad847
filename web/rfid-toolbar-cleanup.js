'use strict';
// The last arrangement of the calendar's toolbar, once every module that adds to it has
// run: the heading, then the export (when that module is there), the recipient information
// with its count, and the reset of all data at the end.
//
// Uses: nothing of other files (the toolbar's elements only).
(() => {
  const toolbar = document.getElementById('attendanceToolbar');
  if (!toolbar) return;
  const order = ['calendarTitle', 'attendanceExport', 'recipientInfoButton', 'attendanceReset'];
  for (const id of order) {
    const item = document.getElementById(id);
    if (item) toolbar.append(item);
  }
})();
