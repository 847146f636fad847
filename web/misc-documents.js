'use strict';
// The "기타" area: its menu and the related-documents list. Documents of their own
// modules join the list through openTermsChangeEditor() and openCognitiveWorkbook().

function showMisc() {
  showCenterScreen('miscModule');
}

function showRelatedDocuments() {
  document.getElementById('termsChangeEditor').hidden = true;
  const list = document.getElementById('relatedDocumentsList');
  list.hidden = false;
  // Built on each visit: a document module that loaded later enables its card.
  const action = (open) => (typeof open === 'function' ? () => open() : null);
  const ready = '새 서류가 들어올 자리입니다.';
  list.replaceChildren();
  recipientMenuCard(list, 'relatedDocumentCard', 1, '준비 중', ready, null);
  recipientMenuCard(list, 'relatedDocumentCard', 2, '준비 중', ready, null);
  recipientMenuCard(list, 'relatedDocumentCard', 3, '표준약관변경사유서(시간표 영구변경)', '시간표 영구변경 사유서 작성 · 인쇄',
    action(typeof openTermsChangeEditor === 'function' ? openTermsChangeEditor : null));
  recipientMenuCard(list, 'relatedDocumentCard', 4, '준비 중', ready, null);
  recipientMenuCard(list, 'relatedDocumentCard', 5, '인지훈련 워크북', '월별 인지활동 워크북 만들기 · 인쇄',
    action(typeof openCognitiveWorkbook === 'function' ? openCognitiveWorkbook : null));
  recipientMenuCard(list, 'relatedDocumentCard', 6, '준비 중', ready, null);
  showCenterScreen('relatedDocumentsModule');
}

(() => {
  const cards = document.getElementById('miscCards');
  recipientMenuCard(cards, 'miscCard', 1, '직원관리', '직원정보 · 직원변경 상담일지', () => {
    if (typeof showStaffMenu === 'function') showStaffMenu();
    else showCenterScreen('staffModule');
  });
  recipientMenuCard(cards, 'miscCard', 2, '관련서류', '서류 작성 · 저장 · 인쇄', () => showRelatedDocuments());
})();
