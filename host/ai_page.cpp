// The settings page of the AI drafting service. Its script posts to the three local
// routes on the same origin and writes every text with textContent, so nothing that an
// answer holds can become markup.
#include "ai.h"

namespace {

constexpr std::string_view kPage = R"html(<!doctype html>
<html lang="ko">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>금잔화 API 설정</title>
<style>
  body { font-family: system-ui, "Malgun Gothic", sans-serif; margin: 0; background: #f6f5f0; color: #222; }
  main { max-width: 640px; margin: 32px auto; padding: 24px 28px; background: #fff; border-radius: 10px;
         box-shadow: 0 1px 4px rgba(0,0,0,.12); }
  h1 { font-size: 1.35rem; margin: 0 0 12px; }
  .notice { background: #fff7e0; border: 1px solid #ecd48a; border-radius: 8px; padding: 10px 14px; line-height: 1.55; }
  section { margin-top: 20px; }
  label { display: block; font-weight: 600; margin-bottom: 6px; }
  input, select, textarea { font: inherit; box-sizing: border-box; width: 100%; padding: 7px 9px;
         border: 1px solid #bbb; border-radius: 6px; }
  input[type=number] { width: 10em; }
  .row { display: flex; gap: 8px; align-items: center; }
  .row input[type=password] { flex: 1; }
  button { font: inherit; padding: 7px 14px; border-radius: 6px; border: 1px solid #7a6a2c; background: #f3d36b; cursor: pointer; }
  button:disabled { opacity: .5; cursor: default; }
  .note { color: #555; font-size: .92rem; margin-top: 6px; }
  #status { white-space: pre-line; margin-top: 20px; min-height: 1.5em; font-weight: 600; }
</style>
</head>
<body>
<main>
<h1>이 PC의 Claude API 설정</h1>
<p class="notice">API 키는 이 프로그램이 실행되는 동안 메모리에만 보관되며, 파일이나 웹앱 저장소에는 저장되지 않습니다.
프로그램을 종료하면 다시 입력해야 합니다. API 키와 이 화면은 채팅으로 보내지 마세요.</p>

<section>
  <label for="limit">출력 상한 (토큰)</label>
  <div class="row">
    <input id="limit" type="number" min="1024" max="16384" step="1" value="__LIMIT__">
    <button id="apply-limit" type="button">상한 적용</button>
  </div>
  <p id="limit-note" class="note">다음 작성부터 적용됩니다. 변경 후 작성 미리보기를 다시 여세요.</p>
</section>

<section>
  <label for="key">API 키</label>
  <div class="row">
    <input id="key" type="password" autocomplete="off" spellcheck="false" autocapitalize="off">
    <button id="lookup" type="button">키 적용·모델 조회</button>
  </div>
</section>

<section>
  <label for="model">모델</label>
  <select id="model" disabled></select>
</section>

<section>
  <label for="guidelines">공통 작성 지침 (선택)</label>
  <textarea id="guidelines" rows="7" placeholder="Claude 03번 프로젝트의 공통 작성 기준을 붙여넣으세요. 해당 대화·프로젝트를 API가 자동으로 읽지는 않습니다."></textarea>
</section>

<section>
  <button id="save" type="button" disabled>이 모델·지침 사용</button>
</section>

<p id="status" role="status"></p>
</main>
<script>
'use strict';
(() => {
  const $ = (id) => document.getElementById(id);
  const status = $('status');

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
      note.textContent = '적용 완료 · 출력 상한 ' + data.limit + '토큰. 작성 미리보기를 다시 열어 확인하세요.';
    } catch (error) {
      note.textContent = failure(error);
    }
  });

  $('lookup').addEventListener('click', async () => {
    const keyField = $('key');
    const key = keyField.value;
    keyField.value = '';
    const lookup = $('lookup');
    const save = $('save');
    const list = $('model');
    status.textContent = '모델 조회 중…';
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
      status.textContent = '목록 조회 완료. 모델과 지침을 선택하고 아래 버튼으로 적용하세요. 아직 글 생성 요청은 보내지 않았습니다.';
    } catch (error) {
      status.textContent = failure(error);
    } finally {
      lookup.disabled = false;
    }
  });

  $('save').addEventListener('click', async () => {
    try {
      const data = await post('/__api/select', { model: $('model').value, guidelines: $('guidelines').value });
      status.textContent = '설정 완료: ' + data.model + '\n이 창을 닫고 금잔화 앱에서 [API로 상담일지 작성(시험)]을 누르세요. 실제 호출 전에 전송 자료를 확인합니다.';
    } catch (error) {
      status.textContent = failure(error);
    }
  });

  // Keeps the host running while this window is open; the host stops after a quiet spell.
  setInterval(() => { fetch('/__heartbeat', { method: 'POST' }).catch(() => {}); }, 30000);
})();
</script>
</body>
</html>
)html";

}  // namespace

std::string_view aiSettingsPage() { return kPage; }
