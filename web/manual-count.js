'use strict';
// "이번달 수기": how many visible visits of the shown month were reviewed as done without
// tags and recorded by hand.
//
// Uses: CareAttendance (the hand-recorded visits), app.js: CARE_RENDER_STEPS (the count after
//   every render).
CARE_RENDER_STEPS.manualCount = (month) => {
  const stat = document.getElementById('statManual');
  if (!stat) return;
  const count = CareAttendance.manualCount(month.visits);
  const [year, number] = month.month.split('-').map(Number);
  stat.querySelector('dd').textContent = String(count);
  stat.title = `${year}년 ${number}월 · ${String(month.filter || '').trim() ? '조회 중인 수급자' : '전체 수급자'}`
    + ` · 태그누락(수기)로 저장된 방문 ${count}건 · 같은 날 오전·오후는 각각 계산`;
};
