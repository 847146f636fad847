// The settings page of the AI drafting service. Its script posts to the three local
// routes on the same origin and writes every text with textContent, so nothing that an
// answer holds can become markup. It wears the app's look (page_theme.h) and links back
// to the app.
#include "ai.h"

#include <string>

#include "address.h"
#include "page_theme.h"

namespace {

// The page in three pieces around the shared look and the app's address, joined once.
constexpr std::string_view kPageTop = R"html(<!doctype html>
<html lang="ko">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>금잔화 API 설정</title>
)html";

constexpr std::string_view kPageBodyStart = R"html(</head>
<body>
<main>
<a class="back" href=")html";

constexpr std::string_view kPageRest = R"html(/">← 금잔화 어시스트로 돌아가기</a>
<p class="eyebrow">AI 모델 사용 설정</p>
<h1>이 PC의 Claude API 설정</h1>
<p class="notice">API 키는 이 프로그램이 실행되는 동안 메모리에만 보관되며, 파일이나 웹앱 저장소에는 저장되지 않습니다.
프로그램을 종료하면 다시 입력해야 합니다. API 키와 이 화면은 채팅으로 보내지 마세요.</p>

<section>
  <label for="limit">출력 상한</label>
  <p id="limit-hint" class="hint">AI가 상담일지 초안 한 번에 쓸 수 있는 최대 분량입니다(단위: 토큰, 1,024~16,384).</p>
  <div class="row">
    <input id="limit" type="number" min="1024" max="16384" step="1" value="__LIMIT__" aria-describedby="limit-hint">
    <button id="apply-limit" type="button">상한 적용</button>
  </div>
  <p id="limit-note" class="result" role="status">다음 작성부터 적용됩니다. 변경 후 작성 미리보기를 다시 여세요.</p>
</section>

<section>
  <label for="key">API 키</label>
  <div class="row">
    <input id="key" class="grow" type="password" autocomplete="off" spellcheck="false" autocapitalize="off">
    <button id="lookup" type="button">키 적용·모델 조회</button>
  </div>
  <p id="lookup-status" class="result" role="status"></p>
</section>

<section>
  <label for="model">사용할 AI 모델</label>
  <select id="model" disabled></select>
</section>

<section>
  <label for="guidelines">공통 작성 지침 (선택)</label>
  <textarea id="guidelines" rows="7" placeholder="Claude 03번 프로젝트의 공통 작성 기준을 붙여넣으세요. 해당 대화·프로젝트를 API가 자동으로 읽지는 않습니다."></textarea>
</section>

<section>
  <button id="save" type="button" disabled>이 모델·지침 사용</button>
  <p id="status" class="result" role="status"></p>
</section>
</main>
<script>
'use strict';
(() => {
  const $ = (id) => document.getElementById(id);

  // Each answer shows under the button that asked for it: in progress muted, done in the
  // success colour, a refusal in the error colour.
  function show(line, text, kind) {
    line.textContent = text;
    line.className = kind ? 'result is-' + kind : 'result';
  }

  // Posts JSON; answers the parsed body, or throws with the answer's own error text.
  async function post(path, body) {
    const response = await fetch(path, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify(body),
    });
    let data = null;
    try { data = await response.json(); } catch (_) { data = null; }
    if (!response.ok) throw new Error(data && typeof data.error === 'string' && data.error ? data.error : '설정 실패');
    return data || {};
  }
  const failure = (error) => (error && error.message) || '설정 실패';

  $('apply-limit').addEventListener('click', async () => {
    const note = $('limit-note');
    try {
      const data = await post('/__api/output-limit', { limit: Number($('limit').value) });
      show(note, '적용 완료 · 출력 상한 ' + data.limit + '토큰. 작성 미리보기를 다시 열어 확인하세요.', 'done');
    } catch (error) {
      show(note, failure(error), 'error');
    }
  });

  $('lookup').addEventListener('click', async () => {
    const keyField = $('key');
    const key = keyField.value;
    keyField.value = '';
    const lookup = $('lookup');
    const save = $('save');
    const list = $('model');
    const result = $('lookup-status');
    show(result, '모델 조회 중…', '');
    lookup.disabled = true;
    save.disabled = true;
    try {
      const data = await post('/__api/setup', { key });
      const models = Array.isArray(data.models) ? data.models : [];
      list.replaceChildren();
      let preferred = -1;
      models.forEach((model, index) => {
        const option = document.createElement('option');
        option.value = model.id;
        option.textContent = model.display_name + ' (' + model.id + ')';
        list.appendChild(option);
        if (preferred < 0 && (model.display_name + ' ' + model.id).toLowerCase().includes('sonnet')) preferred = index;
      });
      if (preferred >= 0) list.selectedIndex = preferred;
      list.disabled = false;
      save.disabled = false;
      show(result, '목록 조회 완료. 모델과 지침을 선택하고 아래 버튼으로 적용하세요. 아직 글 생성 요청은 보내지 않았습니다.', 'done');
    } catch (error) {
      show(result, failure(error), 'error');
    } finally {
      lookup.disabled = false;
    }
  });

  $('save').addEventListener('click', async () => {
    const result = $('status');
    try {
      const data = await post('/__api/select', { model: $('model').value, guidelines: $('guidelines').value });
      show(result, '설정 완료: ' + data.model + '\n이 창을 닫고 금잔화 앱에서 [API로 상담일지 작성(시험)]을 누르세요. 실제 호출 전에 전송 자료를 확인합니다.', 'done');
    } catch (error) {
      show(result, failure(error), 'error');
    }
  });

  // Keeps the host running while this window is open; the host stops after a quiet spell.
  setInterval(() => { fetch('/__heartbeat', { method: 'POST' }).catch(() => {}); }, 30000);
})();
</script>
</body>
</html>
)html";

// The app's address goes into an attribute as it is: the build must not make it markup.
constexpr bool attributeSafe(std::string_view text) {
  for (char c : text) {
    if (c == '"' || c == '<' || c == '>' || c == '&' || c == '\'') return false;
  }
  return true;
}
static_assert(attributeSafe(kHostedAppOrigin), "CARE_HOSTED_APP_ORIGIN must hold no markup characters");

}  // namespace

std::string_view aiSettingsPage() {
  static const std::string page = [] {
    std::string text(kPageTop);
    text += kHostPageIcons;
    text += kHostPageStyle;
    text += kPageBodyStart;
    text += kHostedAppOrigin;
    text += kPageRest;
    return text;
  }();
  return page;
}
