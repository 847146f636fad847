// The AI drafting service against a fake model API: a loopback server inside the test
// that records every request and answers as each case needs.
#include "ai.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "care_time.h"
#include "bridge.h"
#include "json.h"
#include "page_theme.h"
#include "server.h"
#include "test_support.h"

namespace {

using namespace std::chrono_literals;

constexpr const char* kKey = "sk-ant-test-KEY_0123456789";
constexpr const char* kOrigin = "http://127.0.0.1:43176";
constexpr const char* kModel = "claude-sonnet-fake";
constexpr const char* kRef = "ref-0001";
constexpr const char* kDate = "2026-03-14";

CareJson section(const char* state = "유지", const char* evidence = "보호자 진술로 확인") {
  return CareJson{{"state", state}, {"text", "변화 없음"}, {"evidence", evidence}};
}

CareJson validDraft(const std::string& ref = kRef, const std::string& date = kDate) {
  CareJson sections = CareJson::object();
  for (const char* name : {"nutrition", "walking", "body", "elimination", "hygiene", "daily",
                           "cognitive", "behavior", "environment", "overall"}) {
    sections[name] = section();
  }
  return CareJson{{"schema", "marigold-counseling-draft-v1"},
                  {"recipientRef", ref},
                  {"consultationDate", date},
                  {"mentalState", {{"schema", "care-changes-v1"}, {"sections", sections}}},
                  {"consultation", "보호자와 상담함"},
                  {"futurePlan", "다음 달 재확인"},
                  {"evidenceNotes", ""}};
}

CareJson toolBlock(CareJson input, const char* name = "return_counseling_draft") {
  return CareJson{{"type", "tool_use"}, {"id", "toolu_1"}, {"name", name}, {"input", std::move(input)}};
}

std::string messageAnswer(CareJson content, const char* stop = "tool_use") {
  return careEncode(CareJson{{"id", "msg_1"},
                             {"type", "message"},
                             {"model", "claude-reported-1"},
                             {"stop_reason", stop},
                             {"usage",
                              {{"input_tokens", 1200},
                               {"output_tokens", 800},
                               {"cache_creation_input_tokens", 3},
                               {"cache_read_input_tokens", 4}}},
                             {"content", std::move(content)}});
}

std::string modelList() {
  return careEncode(CareJson{
      {"data",
       {{{"id", "claude-haiku-fake"}, {"display_name", "Claude Haiku"}, {"type", "model"}},
        {{"id", kModel}, {"display_name", "Claude Sonnet"}, {"type", "model"}}}},
      {"has_more", false}});
}

struct Recorded {
  std::string method;
  std::string target;
  HeaderMap headers;
  std::string body;
};

// The fake model API. Its state is shared with the server's handler threads, which may
// outlive a test that failed half-way.
struct FakeState {
  std::mutex mu;
  std::vector<Recorded> requests;
  std::function<void(const HttpRequest&, HttpAnswer&)> answer;
  std::shared_ptr<Gate> gate;  // when set, /v1/messages waits on it
  std::shared_ptr<Gate> modelsGate;
  std::promise<void> arrived;
  bool arrivedSet = false;

  std::size_t count() {
    std::lock_guard lock(mu);
    return requests.size();
  }
};

class FakeModelApi {
 public:
  FakeModelApi() : state_(std::make_shared<FakeState>()) {
    state_->answer = [](const HttpRequest& request, HttpAnswer& answer) {
      answer.headers.set("Content-Type", "application/json");
      if (request.path == "/v1/models") {
        answer.body = modelList();
        return;
      }
      CareJson sent = CareJson::parse(request.body);
      CareJson input = CareJson::parse(sent["messages"][0]["content"].get<std::string>())["input"];
      answer.body = messageAnswer(
          {toolBlock(validDraft(input["recipient"]["ref"], input["consultationDate"]))});
    };
    std::unique_ptr<Listener> listener;
    EXPECT_TRUE(listenLoopback(0, &listener).isOk());
    port_ = listener->port();
    auto state = state_;
    server_ = std::make_unique<HttpServer>(
        std::move(listener), [state](const HttpRequest& request, HttpAnswer& answer) {
          std::function<void(const HttpRequest&, HttpAnswer&)> respond;
          std::shared_ptr<Gate> gate;
          {
            std::lock_guard lock(state->mu);
            state->requests.push_back({request.method, request.target, request.headers, request.body});
            respond = state->answer;
            gate = request.path == "/v1/models" ? state->modelsGate : state->gate;
            if (gate && !state->arrivedSet) {
              state->arrivedSet = true;
              state->arrived.set_value();
            }
          }
          if (gate) gate->pass();
          respond(request, answer);
        });
    serving_ = std::thread([this] { (void)server_->serve(); });
  }
  ~FakeModelApi() {
    openGates();
    server_->closeNow();
    serving_.join();
  }

  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::size_t count() { return state_->count(); }
  Recorded last() {
    std::lock_guard lock(state_->mu);
    return state_->requests.back();
  }
  void answerWith(std::function<void(const HttpRequest&, HttpAnswer&)> answer) {
    std::lock_guard lock(state_->mu);
    state_->answer = std::move(answer);
  }
  void answerMessages(int status, std::string body) {
    answerWith([status, body](const HttpRequest& request, HttpAnswer& answer) {
      answer.headers.set("Content-Type", "application/json");
      answer.status = status;
      answer.body = request.path == "/v1/models" ? modelList() : body;
    });
  }
  // Holds the next /v1/messages (or /v1/models) until the gate opens; answers a future
  // that is ready once the request has arrived.
  std::future<void> hold(std::shared_ptr<Gate> gate, bool models = false) {
    std::lock_guard lock(state_->mu);
    (models ? state_->modelsGate : state_->gate) = std::move(gate);
    state_->arrived = std::promise<void>();
    state_->arrivedSet = false;
    return state_->arrived.get_future();
  }
  void openGates() {
    std::lock_guard lock(state_->mu);
    if (state_->gate) state_->gate->open();
    if (state_->modelsGate) state_->modelsGate->open();
  }

 private:
  std::shared_ptr<FakeState> state_;
  std::uint16_t port_ = 0;
  std::unique_ptr<HttpServer> server_;
  std::thread serving_;
};

CareJson draftInput(const std::string& transcript = "보호자와 통화하여 식사 상태를 확인함") {
  return CareJson{{"recipient", {{"ref", kRef}}},
                  {"consultationDate", kDate},
                  {"transcript", transcript},
                  {"previous", {{"recipientRef", kRef}, {"note", "지난달 기록"}}}};
}

std::string requestId(int n) {
  char text[37];
  std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012d", n);
  return text;
}

class AiTest : public ::testing::Test {
 protected:
  void SetUp() override { makeService(); }

  void makeService(std::chrono::milliseconds timeout = 10s) {
    AiOptions options;
    options.apiBase = fake.base();
    options.callTimeout = timeout;
    ASSERT_TRUE(newAiService(12'288, options, &service).isOk());
    local = newAiLocalRoutes(service);
    bridge = newAiBridgeRoutes(service);
  }

  HttpAnswer post(const std::string& path, const CareJson& body) {
    return postRaw(path, careEncode(body));
  }
  HttpAnswer postRaw(const std::string& path, std::string body) {
    return call(local, makeRequest("POST", path, {{"Origin", kOrigin}}, std::move(body)));
  }
  HttpAnswer setup(const std::string& key = kKey) { return post("/__api/setup", {{"key", key}}); }
  HttpAnswer select(const std::string& model = kModel, const std::string& guidelines = "") {
    return post("/__api/select", {{"model", model}, {"guidelines", guidelines}});
  }
  void configure(const std::string& guidelines = "") {
    ASSERT_EQ(setup().status, 200);
    ASSERT_EQ(select(kModel, guidelines).status, 200);
  }
  HttpAnswer draft(const std::string& id, const CareJson& input = draftInput(),
                   const std::string& expected = kModel) {
    CareJson body{{"requestId", id}, {"expectedModel", expected}, {"input", input}};
    return call(bridge, makeRequest("POST", "/browser-bridge/ai/draft", {}, careEncode(body)));
  }
  CareJson status() {
    HttpAnswer answer = call(bridge, makeRequest("GET", "/browser-bridge/ai/status"));
    EXPECT_EQ(answer.status, 200);
    return CareJson::parse(answer.body);
  }

  FakeModelApi fake;
  std::shared_ptr<AiService> service;
  Handler local;
  Handler bridge;
};


// --- Local routes ------------------------------------------------------------------------

TEST_F(AiTest, SettingsPageServedWithItsHeadersAndTheCurrentLimit) {
  ASSERT_EQ(post("/__api/output-limit", {{"limit", 2048}}).status, 200);
  HttpAnswer page = call(local, makeRequest("GET", "/__api/settings"));
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.headers.get("Content-Type"), "text/html; charset=utf-8");
  EXPECT_EQ(page.headers.get("Cache-Control"), "no-store");
  EXPECT_EQ(page.headers.get("Referrer-Policy"), "no-referrer");
  EXPECT_EQ(page.headers.get("Content-Security-Policy"),
            "default-src 'self'; script-src 'self' 'unsafe-inline'; style-src 'self' "
            "'unsafe-inline'; frame-ancestors 'none'; base-uri 'none'; form-action 'self'");
  EXPECT_NE(page.body.find("value=\"2048\""), std::string::npos);
  EXPECT_EQ(page.body.find("__LIMIT__"), std::string::npos);
  for (const char* text : {"<title>금잔화 API 설정</title>", "이 PC의 Claude API 설정", "상한 적용",
                           "키 적용·모델 조회", "이 모델·지침 사용", "공통 작성 지침 (선택)",
                           "type=\"password\"", "/__heartbeat", "30000"}) {
    EXPECT_NE(page.body.find(text), std::string::npos) << text;
  }
  EXPECT_EQ(call(local, makeRequest("GET", "/__api/settings", {{"Origin", kOrigin}})).status, 200);
}

TEST_F(AiTest, SettingsPageWearsTheAppsLookAndAnswersBesideEachButton) {
  const std::string page = call(local, makeRequest("GET", "/__api/settings")).body;
  EXPECT_NE(page.find(kHostPageStyle), std::string::npos);
  EXPECT_NE(page.find(kHostPageIcons), std::string::npos);
  EXPECT_NE(page.find(std::string("<a class=\"back\" href=\"") + kHostedAppOrigin + "/\">"),
            std::string::npos)
      << "a link back to the app";
  EXPECT_NE(page.find("AI 모델 사용 설정"), std::string::npos);
  EXPECT_NE(page.find("<p id=\"limit-hint\" class=\"hint\">AI가 상담일지 초안 한 번에 쓸 수 있는 최대 분량입니다"),
            std::string::npos)
      << "a line that says what the output limit is";
  // Each button's answer line comes right after the button, before any other field.
  const std::vector<std::vector<const char*>> groups = {
      {"id=\"apply-limit\"", "id=\"limit-note\"", "id=\"key\""},
      {"id=\"lookup\"", "id=\"lookup-status\"", "id=\"model\""},
      {"id=\"save\"", "id=\"status\"", "</main>"},
  };
  for (const auto& group : groups) {
    std::size_t at = 0;
    for (const char* text : group) {
      const auto found = page.find(text, at);
      ASSERT_NE(found, std::string::npos) << "missing or out of order: " << text;
      at = found;
    }
  }
  // Every answer of the script goes through the one function that colours it.
  for (const char* text : {"show(note, failure(error), 'error')", "show(result, failure(error), 'error')",
                           ".result.is-error { color: var(--color-danger)"}) {
    EXPECT_NE(page.find(text), std::string::npos) << text;
  }
}

TEST_F(AiTest, RefusalsBeforeAnyRoute) {
  struct Case {
    const char* name;
    HttpRequest request;
  };
  const Case cases[] = {
      {"foreign host", makeRequest("GET", "/__api/settings", {{"Host", "localhost:43176"}})},
      {"settings from another origin",
       makeRequest("GET", "/__api/settings", {{"Origin", "https://app.example"}})},
      {"settings by HEAD", makeRequest("HEAD", "/__api/settings")},
      {"setup without origin", makeRequest("POST", "/__api/setup", {}, "{\"key\":\"abcdefghijkl\"}")},
      {"setup from localhost",
       makeRequest("POST", "/__api/setup", {{"Origin", "http://localhost:43176"}},
                   "{\"key\":\"abcdefghijkl\"}")},
      {"limit by GET", makeRequest("GET", "/__api/output-limit", {{"Origin", kOrigin}})},
  };
  for (const Case& c : cases) {
    HttpAnswer answer = call(local, c.request);
    EXPECT_EQ(answer.status, 403) << c.name;
    EXPECT_EQ(answer.body, "Forbidden\n") << c.name;
    EXPECT_EQ(answer.headers.get("Cache-Control"), "no-store") << c.name;
    EXPECT_EQ(answer.headers.get("Referrer-Policy"), "no-referrer") << c.name;
  }
  EXPECT_EQ(fake.count(), 0u);
  HttpAnswer unknown = post("/__api/other", CareJson::object());
  EXPECT_EQ(unknown.status, 404);
  EXPECT_EQ(errorOf(unknown), "지원하지 않는 설정입니다");
}

TEST_F(AiTest, OutputLimitRange) {
  struct Case {
    std::string body;
    int status;
  };
  const Case cases[] = {
      {"{\"limit\":1023}", 400}, {"{\"limit\":1024}", 200},     {"{\"limit\":16384}", 200},
      {"{\"limit\":16385}", 400}, {"{\"limit\":\"2048\"}", 400}, {"{\"limit\":2048.5}", 400},
      {"{}", 400},               {"{\"limit\":2048,\"x\":1}", 400},
  };
  for (const Case& c : cases) {
    HttpAnswer answer = postRaw("/__api/output-limit", c.body);
    EXPECT_EQ(answer.status, c.status) << c.body;
    if (c.status == 400) {
      EXPECT_EQ(errorOf(answer), "1,024~16,384 사이의 정수를 입력하세요") << c.body;
    }
  }
  EXPECT_EQ(status()["maxOutputTokens"], 16384);
  EXPECT_EQ(bodyOf(postRaw("/__api/output-limit", "{\"limit\":4096}")), CareJson({{"limit", 4096}}));

  // The limit is what the next drafting run asks for.
  configure();
  ASSERT_EQ(draft(requestId(1)).status, 200);
  EXPECT_EQ(CareJson::parse(fake.last().body)["max_tokens"], 4096);
}

TEST_F(AiTest, KeySetupChecksTheKeyAndReturnsTheListInOrder) {
  const std::string tooLong(1025, 'k');
  for (const std::string& key : {std::string("sk-ant inner space"), std::string("short-key"), tooLong,
                                 std::string("abc\tdefghijkl"), std::string("   ")}) {
    HttpAnswer answer = setup(key);
    EXPECT_EQ(answer.status, 400);
    EXPECT_EQ(errorOf(answer), "API 키 입력을 확인하세요");
  }
  EXPECT_EQ(postRaw("/__api/setup", "{\"key\":1}").status, 400);
  EXPECT_EQ(fake.count(), 0u);

  HttpAnswer answer = setup(std::string("  ") + kKey + "\n");
  ASSERT_EQ(answer.status, 200) << answer.body;
  const CareJson models = bodyOf(answer)["models"];
  ASSERT_EQ(models.size(), 2u);
  EXPECT_EQ(models[0]["id"], "claude-haiku-fake");
  EXPECT_EQ(models[1], CareJson({{"id", kModel}, {"display_name", "Claude Sonnet"}}));
  const Recorded sent = fake.last();
  EXPECT_EQ(sent.method, "GET");
  EXPECT_EQ(sent.target, "/v1/models?limit=100");
  EXPECT_EQ(sent.headers.get("x-api-key"), kKey);
  EXPECT_EQ(sent.headers.get("anthropic-version"), "2023-06-01");
  EXPECT_EQ(answer.body.find(kKey), std::string::npos);
}

TEST_F(AiTest, NewSetupNeedsANewModelChoice) {
  EXPECT_EQ(status()["configured"], false);
  configure();
  EXPECT_EQ(status(), CareJson({{"available", true},
                                {"configured", true},
                                {"model", kModel},
                                {"running", false},
                                {"maxOutputTokens", 12288}}));
  ASSERT_EQ(setup().status, 200);
  EXPECT_EQ(status()["configured"], false);
  EXPECT_EQ(status()["model"], "");

  // A failed setup leaves the key, model and list as they were.
  configure();
  fake.answerWith([](const HttpRequest&, HttpAnswer& answer) { answer.status = 401; });
  EXPECT_EQ(setup("another-key-123").status, 400);
  EXPECT_EQ(status()["configured"], true);
  fake.answerWith([](const HttpRequest&, HttpAnswer& answer) { answer.body = "{\"data\":[]}"; });
  HttpAnswer empty = setup("another-key-123");
  EXPECT_EQ(empty.status, 400);
  EXPECT_EQ(errorOf(empty), "사용 가능한 모델을 확인하지 못했습니다");
  EXPECT_EQ(select(kModel).status, 200);  // the earlier list still holds
}

TEST_F(AiTest, SetupRefusalTextsHaveEveryKeyMasked) {
  fake.answerWith([](const HttpRequest&, HttpAnswer& answer) {
    answer.status = 401;
    answer.body = careEncode(CareJson{
        {"type", "error"},
        {"error",
         {{"type", "authentication_error"},
          {"message", std::string("invalid x-api-key ") + kKey + "\n\n or sk-ant-api03-Other_key-9 ok"}}}});
  });
  HttpAnswer answer = setup();
  EXPECT_EQ(answer.status, 400);
  EXPECT_EQ(errorOf(answer),
            "Claude API HTTP 401: invalid x-api-key [키 숨김] or [키 숨김] ok · 자동 재시도 없음");

  fake.answerWith([](const HttpRequest&, HttpAnswer& answer) { answer.status = 500; });
  EXPECT_EQ(errorOf(setup()), "Claude API HTTP 500: 요청이 거절됐습니다 · 자동 재시도 없음");
  EXPECT_EQ(status()["configured"], false);
}

TEST_F(AiTest, ModelAndGuidelinesSelection) {
  HttpAnswer early = select();
  EXPECT_EQ(early.status, 400);
  EXPECT_EQ(errorOf(early), "조회한 목록의 모델을 선택하세요");
  ASSERT_EQ(setup().status, 200);
  EXPECT_EQ(errorOf(select("claude-unlisted")), "조회한 목록의 모델을 선택하세요");
  EXPECT_EQ(errorOf(select(kModel, std::string("참고 ") + kKey)), "작성 지침에 API 키를 넣지 마세요");

  std::string guidelines;
  for (int i = 0; i < 8000; ++i) guidelines += "가";  // 24,000 bytes
  HttpAnswer fits = select(kModel, guidelines);
  EXPECT_EQ(fits.status, 200);
  EXPECT_EQ(bodyOf(fits), CareJson({{"configured", true}, {"model", kModel}}));
  HttpAnswer over = select(kModel, guidelines + "가");
  EXPECT_EQ(over.status, 400);
  EXPECT_EQ(errorOf(over), "모델·작성 지침 입력을 확인하세요");
  EXPECT_EQ(errorOf(postRaw("/__api/select", "{\"model\":\"x\",\"other\":1}")),
            "모델·작성 지침 입력을 확인하세요");
}

// --- Drafting ----------------------------------------------------------------------------

TEST_F(AiTest, DraftRequestAsSentAndItsAnswer) {
  configure();
  const CareJson input = draftInput();
  HttpAnswer answer = draft(requestId(1), input);
  ASSERT_EQ(answer.status, 200) << answer.body;

  const Recorded sent = fake.last();
  EXPECT_EQ(sent.method, "POST");
  EXPECT_EQ(sent.target, "/v1/messages");
  EXPECT_EQ(sent.headers.get("x-api-key"), kKey);
  EXPECT_EQ(sent.headers.get("anthropic-version"), "2023-06-01");
  EXPECT_EQ(sent.headers.get("Content-Type"), "application/json");
  const CareJson request = CareJson::parse(sent.body);
  const CareJson templ = CareJson::parse(aiRequestTemplate());
  EXPECT_EQ(request["model"], kModel);
  EXPECT_EQ(request["max_tokens"], 12288);
  EXPECT_EQ(request["system"], templ["system"]);
  EXPECT_EQ(request["tools"], templ["tools"]);
  EXPECT_EQ(request["tool_choice"], CareJson({{"type", "auto"}}));
  ASSERT_EQ(request["messages"].size(), 1u);
  EXPECT_EQ(request["messages"][0]["role"], "user");
  const std::string content = request["messages"][0]["content"];
  EXPECT_EQ(content, aiCanonical(CareJson{{"task", "draft"}, {"input", input}}));
  EXPECT_EQ(content.rfind("{\"input\":{\"consultationDate\":", 0), 0u) << content;
  EXPECT_EQ(content.find("projectWritingGuidelines"), std::string::npos);

  const CareJson result = bodyOf(answer);
  EXPECT_EQ(result["output"], validDraft());
  EXPECT_EQ(result["mode"], "live");
  EXPECT_EQ(result["model"], "claude-reported-1");
  EXPECT_EQ(result["requestId"], requestId(1));
  EXPECT_EQ(result["usage"], CareJson({{"inputTokens", 1200},
                                       {"outputTokens", 800},
                                       {"cacheCreationInputTokens", 3},
                                       {"cacheReadInputTokens", 4}}));
  CareTime created;
  EXPECT_TRUE(careParseTime(result["createdAt"].get<std::string>(), &created));
  EXPECT_EQ(answer.body.find(kKey), std::string::npos);
}

TEST_F(AiTest, GuidelinesTravelInsideTheInput) {
  configure("문장은 존댓말로 씁니다");
  ASSERT_EQ(draft(requestId(1)).status, 200);
  const CareJson request = CareJson::parse(fake.last().body);
  const CareJson message = CareJson::parse(request["messages"][0]["content"].get<std::string>());
  EXPECT_EQ(message["input"]["projectWritingGuidelines"], "문장은 존댓말로 씁니다");
  // The hash is of the input as the browser sent it: a repeat replays.
  EXPECT_EQ(draft(requestId(1)).status, 200);
  EXPECT_EQ(fake.count(), 2u);  // the model list and one drafting call
}

TEST_F(AiTest, RefusalsBeforeTheCallRecordNothing) {
  CareJson noTranscript = draftInput();
  noTranscript["transcript"] = " \n\u3000";
  struct Case {
    std::string body;
    int status;
    std::string error;
  };
  auto body = [](const std::string& id, const CareJson& input, const std::string& model = kModel) {
    return careEncode(CareJson{{"requestId", id}, {"expectedModel", model}, {"input", input}});
  };
  HttpAnswer unconfigured = draft(requestId(1));
  EXPECT_EQ(unconfigured.status, 400);
  EXPECT_EQ(errorOf(unconfigured), "PC 안의 API 설정에서 키와 모델을 먼저 설정하세요");
  configure();
  const Case cases[] = {
      {body(requestId(2), draftInput()) + "x", 400, "입력은 JSON 하나만 허용됩니다"},
      {"{\"requestId\":\"" + requestId(2) + "\",\"input\":{},\"more\":1}", 400, "입력 형식을 확인하세요"},
      {body("not-an-id", draftInput()), 400, "실행 연결값을 확인하세요"},
      {body(requestId(2), noTranscript), 400, "전사문을 먼저 입력하세요"},
      {body(requestId(2), draftInput(), ""), 409,
       "미리보기 후 모델 설정이 바뀌었습니다. 다시 미리보기를 준비하세요"},
      {body(requestId(2), draftInput(), "claude-haiku-fake"), 409,
       "미리보기 후 모델 설정이 바뀌었습니다. 다시 미리보기를 준비하세요"},
      {body(requestId(2), draftInput(std::string("녹취 ") + kKey)), 400,
       "전송 자료에 API 키가 포함돼 있어 요청하지 않았습니다. 전사문·자료를 확인하세요"},
  };
  for (const Case& c : cases) {
    HttpAnswer answer =
        call(bridge, makeRequest("POST", "/browser-bridge/ai/draft", {}, c.body));
    EXPECT_EQ(answer.status, c.status) << c.body;
    EXPECT_EQ(errorOf(answer), c.error) << c.body;
  }
  EXPECT_EQ(fake.count(), 1u);  // only the model list
  // The refused ids were not recorded: they run now.
  EXPECT_EQ(draft(requestId(1)).status, 200);
  EXPECT_EQ(draft(requestId(2)).status, 200);
  EXPECT_EQ(fake.count(), 3u);
}

TEST_F(AiTest, AnswersThatFailTheCheck) {
  configure();
  CareJson extra = validDraft();
  extra["mentalState"]["sections"]["hygiene"]["score"] = 3;
  CareJson noEvidence = validDraft();
  noEvidence["mentalState"]["sections"]["body"].erase("evidence");
  CareJson blankEvidence = validDraft();
  blankEvidence["mentalState"]["sections"]["body"] = section("악화", "  ");
  CareJson otherDate = validDraft(kRef, "2026-03-15");
  struct Case {
    const char* name;
    std::string body;
    std::string error;
  };
  const Case cases[] = {
      {"max_tokens", messageAnswer({toolBlock(validDraft())}, "max_tokens"),
       "출력 토큰 상한에 도달해 초안이 중단됐습니다. 불완전한 결과는 저장하지 않았습니다"},
      {"end_turn", messageAnswer({{{"type", "text"}, {"text", "초안입니다"}}}, "end_turn"),
       "응답이 끝까지 완료되지 않았습니다. 부분 결과는 적용하지 않습니다"},
      {"no tool call", messageAnswer({{{"type", "text"}, {"text", "..."}}}),
       "결과가 정확히 한 건이 아닙니다"},
      {"two tool blocks", messageAnswer({toolBlock(validDraft()), toolBlock(validDraft())}),
       "결과가 정확히 한 건이 아닙니다"},
      {"wrong tool name", messageAnswer({toolBlock(validDraft(), "return_writing_review")}),
       "응답 도구 이름이 다릅니다"},
      {"extra key deep down", messageAnswer({toolBlock(extra)}), "허용하지 않은 항목"},
      {"missing evidence", messageAnswer({toolBlock(noEvidence)}), "필수 항목 누락"},
      {"blank evidence", messageAnswer({toolBlock(blankEvidence)}), "상태 판정 근거가 빠졌습니다"},
      {"other date", messageAnswer({toolBlock(otherDate)}), "응답의 수급자·상담일이 요청과 다릅니다"},
  };
  int n = 10;
  for (const Case& c : cases) {
    fake.answerMessages(200, c.body);
    const std::string id = requestId(++n);
    HttpAnswer answer = draft(id);
    EXPECT_EQ(answer.status, 422) << c.name;
    const CareJson result = bodyOf(answer);
    EXPECT_EQ(result["error"],
              c.error + " · 사용 토큰은 발생했을 수 있습니다. 자동 재시도하지 않았습니다")
        << c.name;
    EXPECT_EQ(result["usage"]["outputTokens"], 800) << c.name;
    EXPECT_EQ(result["model"], "claude-reported-1") << c.name;
    EXPECT_EQ(result["requestId"], id) << c.name;
  }
  fake.answerMessages(200, "not json");
  HttpAnswer unreadable = draft(requestId(99));
  EXPECT_EQ(unreadable.status, 422);
  EXPECT_EQ(bodyOf(unreadable)["usage"]["inputTokens"], 0);
  EXPECT_EQ(bodyOf(unreadable)["model"], "");
}

TEST_F(AiTest, CallFailuresAnswer502WithoutRetry) {
  configure();
  struct Case {
    const char* name;
    std::function<void(const HttpRequest&, HttpAnswer&)> answer;
    std::string error;
  };
  const Case cases[] = {
      {"refused with the key inside",
       [](const HttpRequest&, HttpAnswer& answer) {
         answer.status = 429;
         answer.body = careEncode(
             CareJson{{"error", {{"message", std::string("rate limited for ") + kKey}}}});
       },
       "Claude API HTTP 429: rate limited for [키 숨김] · 자동 재시도 없음"},
      {"empty error body", [](const HttpRequest&, HttpAnswer& answer) { answer.status = 503; },
       "Claude API HTTP 503: 요청이 거절됐습니다 · 자동 재시도 없음"},
      {"redirect",
       [](const HttpRequest&, HttpAnswer& answer) {
         answer.status = 307;
         answer.headers.set("Location", "http://127.0.0.1:1/v1/messages");
       },
       "API 연결 실패 또는 제한시간 초과. 자동 재시도하지 않았습니다"},
      {"oversized answer",
       [](const HttpRequest&, HttpAnswer& answer) { answer.body = std::string(600'001, ' '); },
       "API 응답 크기 또는 수신 상태를 확인하세요"},
  };
  int n = 0;
  for (const Case& c : cases) {
    fake.answerWith(c.answer);
    const std::size_t before = fake.count();
    HttpAnswer answer = draft(requestId(++n));
    EXPECT_EQ(answer.status, 502) << c.name;
    EXPECT_EQ(bodyOf(answer), CareJson({{"error", c.error}, {"retryAutomatically", false}}))
        << c.name;
    EXPECT_EQ(fake.count(), before + 1) << c.name;
  }
}

TEST_F(AiTest, SlowAnswerEndsAtTheWholeRequestLimit) {
  makeService(300ms);
  configure();
  auto gate = std::make_shared<Gate>();
  (void)fake.hold(gate);
  HttpAnswer answer = draft(requestId(1));
  gate->open();
  EXPECT_EQ(answer.status, 502);
  EXPECT_EQ(errorOf(answer), "API 연결 실패 또는 제한시간 초과. 자동 재시도하지 않았습니다");
  EXPECT_EQ(status()["running"], false);
}

TEST_F(AiTest, OneDraftAtATimeAndNoChangesWhileItRuns) {
  configure();
  auto gate = std::make_shared<Gate>();
  std::future<void> arrived = fake.hold(gate);
  auto first = std::async(std::launch::async, [&] { return draft(requestId(1)); });
  ASSERT_EQ(arrived.wait_for(10s), std::future_status::ready);

  HttpAnswer second = draft(requestId(2));
  EXPECT_EQ(second.status, 409);
  EXPECT_EQ(errorOf(second), "다른 API 요청이 진행 중입니다. 중복 실행하지 않았습니다");
  EXPECT_EQ(status()["running"], true);
  EXPECT_EQ(errorOf(setup()), "API 실행이 끝난 뒤 설정하세요");
  EXPECT_EQ(errorOf(select()), "작업이 진행 중입니다");
  EXPECT_EQ(errorOf(post("/__api/output-limit", {{"limit", 2048}})), "현재 작성이 끝난 뒤 변경하세요");

  gate->open();
  EXPECT_EQ(first.get().status, 200);
  EXPECT_EQ(status()["running"], false);
  EXPECT_EQ(fake.count(), 2u);  // the model list and one drafting call
  // The refused second id was not recorded.
  EXPECT_EQ(draft(requestId(2)).status, 200);
}
CARE_CONCURRENCY_TEST(AiTest, OneDraftAtATimeAndNoChangesWhileItRuns);

TEST_F(AiTest, SetupTestsBusyAgainAfterTheModelList) {
  configure();
  auto modelsGate = std::make_shared<Gate>();
  std::future<void> listing = fake.hold(modelsGate, true);
  auto newSetup = std::async(std::launch::async, [&] { return setup("second-key-0123"); });
  ASSERT_EQ(listing.wait_for(10s), std::future_status::ready);

  auto draftGate = std::make_shared<Gate>();
  std::future<void> drafting = fake.hold(draftGate);
  auto run = std::async(std::launch::async, [&] { return draft(requestId(1)); });
  ASSERT_EQ(drafting.wait_for(10s), std::future_status::ready);
  modelsGate->open();
  HttpAnswer refused = newSetup.get();
  EXPECT_EQ(refused.status, 409);
  EXPECT_EQ(errorOf(refused), "작업이 진행 중입니다");
  draftGate->open();
  EXPECT_EQ(run.get().status, 200);
  EXPECT_EQ(status()["configured"], true);  // the first key and model stayed
}
CARE_CONCURRENCY_TEST(AiTest, SetupTestsBusyAgainAfterTheModelList);

TEST_F(AiTest, FinishedRunsReplayWithoutACall) {
  configure();
  const HttpAnswer ok = draft(requestId(1));
  ASSERT_EQ(ok.status, 200);
  fake.answerMessages(200, messageAnswer({}, "max_tokens"));
  const HttpAnswer checked = draft(requestId(2));
  ASSERT_EQ(checked.status, 422);
  fake.answerMessages(500, "");
  const HttpAnswer failed = draft(requestId(3));
  ASSERT_EQ(failed.status, 502);
  const std::size_t calls = fake.count();

  int n = 0;
  for (const HttpAnswer* first : {&ok, &checked, &failed}) {
    HttpAnswer again = draft(requestId(++n));
    EXPECT_EQ(again.status, first->status);
    EXPECT_EQ(again.body, first->body);
  }
  EXPECT_EQ(fake.count(), calls);

  HttpAnswer changed = draft(requestId(1), draftInput("다른 전사문"));
  EXPECT_EQ(changed.status, 409);
  EXPECT_EQ(errorOf(changed), "같은 실행 연결값에 다른 자료를 사용할 수 없습니다");
  EXPECT_EQ(fake.count(), calls);
}

TEST_F(AiTest, TwentyFirstJobEvictsTheFirst) {
  configure();
  for (int n = 1; n <= 21; ++n) ASSERT_EQ(draft(requestId(n)).status, 200);
  const std::size_t calls = fake.count();
  EXPECT_EQ(draft(requestId(2)).status, 200);
  EXPECT_EQ(fake.count(), calls);  // still known
  EXPECT_EQ(draft(requestId(1)).status, 200);
  EXPECT_EQ(fake.count(), calls + 1);  // forgotten: a new call
}

TEST_F(AiTest, BridgeRoutes) {
  HttpAnswer unknown = call(bridge, makeRequest("GET", "/browser-bridge/ai/draft"));
  EXPECT_EQ(unknown.status, 404);
  EXPECT_EQ(errorOf(unknown), "지원하지 않는 API 시험 요청입니다");
  EXPECT_EQ(call(bridge, makeRequest("POST", "/browser-bridge/ai/other")).status, 404);
  HttpAnswer answer = call(bridge, makeRequest("GET", "/browser-bridge/ai/status"));
  EXPECT_EQ(answer.headers.get("Content-Type"), "application/json; charset=utf-8");
  EXPECT_EQ(answer.headers.get("Cache-Control"), "no-store");
}

TEST(AiServiceOptions, PlainHttpOnlyForLoopback) {
  std::shared_ptr<AiService> service;
  for (const char* base : {"http://example.com", "http://127.0.0.1:80@example.com",
                           "http://127.0.0.1.example.com", "ftp://127.0.0.1"}) {
    AiOptions options;
    options.apiBase = base;
    EXPECT_FALSE(newAiService(12'288, options, &service).isOk()) << base;
  }
  for (const char* base : {"https://api.example.com", "http://127.0.0.1:8080", "http://[::1]:9"}) {
    AiOptions options;
    options.apiBase = base;
    EXPECT_TRUE(newAiService(12'288, options, &service).isOk()) << base;
  }
}

}  // namespace
