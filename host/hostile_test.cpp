// The real host executable under attack and under a crash. Every request and
// connection here is one that any program or web page on the PC can make to the
// loopback port; none may crash the host, reach what it should not, or leave a partial
// file in the data folder. The crash test kills the host in the middle of a stream of
// shares and drafts and checks that every acknowledged record survived whole.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ids.h"
#include "json.h"
#include "process_support.h"
#include "test_support.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr const char* kLocal = "http://127.0.0.1:43176";
constexpr const char* kRightHost = "127.0.0.1:43176";
constexpr const char* kForeign = "http://evil.example";

// Every file below the data folder is complete JSON (the two secrets are plain text of
// 64 characters) and no temporary ".write-" file is left. Answers the problems found.
std::vector<std::string> dataFolderProblems(const std::string& dataDir) {
  std::vector<std::string> problems;
  for (const auto& entry : fs::recursive_directory_iterator(dataDir)) {
    if (!entry.is_regular_file()) continue;
    const std::string name = entry.path().filename().string();
    const std::string text = readText(entry.path().string());
    if (name.rfind(".write-", 0) == 0) {
      problems.push_back("left over: " + entry.path().string());
    } else if (name == "mcp-token.txt" || name == "browser-bridge-key.txt") {
      if (careTrimmed(text).size() != 64) problems.push_back("secret damaged: " + name);
    } else {
      CareJson value;
      if (!careParse(text, std::string::npos, &value)) problems.push_back("not JSON: " + entry.path().string());
    }
  }
  return problems;
}

std::size_t caseFolders(const std::string& dataDir) {
  std::size_t count = 0;
  for (const auto& entry : fs::directory_iterator(dataDir + "/cases")) count += entry.is_directory();
  return count;
}

// A share body of exactly `bytes` bytes: the JSON of one case, padded with white
// space after the value (which the reader allows).
std::string shareOfSize(std::size_t bytes, std::size_t textBytes) {
  std::string body = careEncode(CareJson{{"label", "크기 시험"}, {"month", "2026-12"},
                                         {"evidence", {{"note", std::string(textBytes, 'a')}}}});
  if (body.size() < bytes) body.append(bytes - body.size(), ' ');
  return body;
}

std::string padded(const CareJson& value, std::size_t bytes) {
  std::string body = careEncode(value);
  if (body.size() < bytes) body.append(bytes - body.size(), ' ');
  return body;
}

// One host per test, on a fresh data folder; the test fails if the host did not
// survive to be asked to quit.
class HostileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!healthOf().empty()) quitHost();
    for (int i = 0; i < 100 && !healthOf().empty(); ++i) std::this_thread::sleep_for(50ms);
    start();
  }
  void TearDown() override {
    if (!host_) return;
    EXPECT_EQ(host_->waitExit(0ms), -1) << "the host ended under attack: " << host_->stderrText();
    EXPECT_EQ(healthOf(2s), kHostMarker);
    quitHost();
    EXPECT_EQ(host_->waitExit(5s), 0) << host_->stderrText();
    EXPECT_EQ(dataFolderProblems(dataDir()), std::vector<std::string>{});
  }

  void start() {
    host_ = std::make_unique<HostProcess>(dataDir(), dir_.path() + "/host.err");
    ASSERT_TRUE(waitServing(10s)) << host_->stderrText();
    token_ = readSecret(dataDir(), "mcp-token.txt");
    key_ = readSecret(dataDir(), "browser-bridge-key.txt");
    ASSERT_EQ(token_.size(), 64u);
    ASSERT_EQ(key_.size(), 64u);
  }

  std::string dataDir() const { return dir_.path() + "/data"; }

  // Headers of the web app's own page, of the assistant, and of the hosted app.
  HeaderList app() const { return {{"Host", kRightHost}, {"Origin", kLocal}}; }
  HeaderList assistant() const { return {{"Host", kRightHost}, {"X-Marigold-MCP-Token", token_}}; }
  HeaderList hosted() const {
    return {{"Host", kRightHost}, {"Origin", CARE_HOSTED_APP_ORIGIN}, {"X-Marigold-Browser-Key", key_}};
  }

  TempDir dir_;
  std::unique_ptr<HostProcess> host_;
  std::string token_;
  std::string key_;
};

// --- Refusals ---------------------------------------------------------------------------

struct Attack {
  const char* name;
  const char* method;
  const char* target;
  HeaderList headers;  // "{token}" and "{key}" stand for the data folder's secrets
  int status;
  const char* bodyHas;  // "" for no test of the body
};

TEST_F(HostileTest, RefusesWhatAForeignPageOrProgramSends) {
  const std::string bridgeKeyWrong(64, '0');
  const std::vector<Attack> attacks = {
      // A page that reached the port under another name (DNS rebinding) sends its name.
      {"rebinding health", "GET", "/__health", {{"Host", "evil.example:43176"}}, 403, "Host not allowed"},
      {"localhost health", "GET", "/__health", {{"Host", "localhost:43176"}}, 403, "Host not allowed"},
      {"other port", "GET", "/__health", {{"Host", "127.0.0.1:8080"}}, 403, "Host not allowed"},
      {"no host", "GET", "/", {}, 403, ""},
      {"rebinding start page", "GET", "/", {{"Host", "evil.example"}}, 403, "Host not allowed"},
      {"rebinding pairing", "GET", "/__pair", {{"Host", "localhost:43176"}}, 403, "Host not allowed"},
      {"rebinding cases", "GET", "/api/care-mcp/cases", {{"Host", "localhost:43176"}, {"Origin", kLocal}}, 403,
       "Host not allowed"},
      {"rebinding bridge", "GET", "/browser-bridge/status",
       {{"Host", "localhost:43176"}, {"Origin", CARE_HOSTED_APP_ORIGIN}, {"X-Marigold-Browser-Key", "{key}"}}, 403,
       "Host not allowed"},
      {"rebinding settings", "GET", "/__api/settings", {{"Host", "localhost:43176"}}, 403, "Forbidden"},
      {"rebinding tool", "POST", "/api/care-mcp/tool",
       {{"Host", "evil.example"}, {"X-Marigold-MCP-Token", "{token}"}}, 403, "Host not allowed"},
      // Cross-origin requests of a foreign page, with and without a preflight.
      {"foreign preflight", "OPTIONS", "/browser-bridge/cases",
       {{"Host", kRightHost}, {"Origin", kForeign}, {"Access-Control-Request-Method", "POST"}}, 403,
       "허용된 웹앱에서만 연결할 수 있습니다"},
      {"foreign bridge status", "GET", "/browser-bridge/status",
       {{"Host", kRightHost}, {"Origin", kForeign}, {"X-Marigold-Browser-Key", "{key}"}}, 403,
       "허용된 웹앱에서만 연결할 수 있습니다"},
      {"null origin bridge", "GET", "/browser-bridge/cases",
       {{"Host", kRightHost}, {"Origin", "null"}, {"X-Marigold-Browser-Key", "{key}"}}, 403, ""},
      {"foreign simple post", "POST", "/api/care-mcp/cases",
       {{"Host", kRightHost}, {"Origin", kForeign}, {"Content-Type", "text/plain"}}, 403,
       "프로그램 창 또는 허용된 로컬 MCP에서만 접근할 수 있습니다"},
      {"foreign list", "GET", "/api/care-mcp/cases", {{"Host", kRightHost}, {"Origin", kForeign}}, 403, ""},
      {"foreign origin, local referer", "GET", "/api/care-mcp/cases",
       {{"Host", kRightHost}, {"Origin", kForeign}, {"Referer", "http://127.0.0.1:43176/"}}, 403, ""},
      {"foreign quit", "POST", "/__quit", {{"Host", kRightHost}, {"Origin", kForeign}}, 403, "Origin not allowed"},
      {"foreign closing", "POST", "/__closing", {{"Host", kRightHost}, {"Origin", kForeign}}, 403, ""},
      {"foreign key", "GET", "/browser-bridge/status",
       {{"Host", kRightHost}, {"Origin", CARE_HOSTED_APP_ORIGIN}, {"X-Marigold-Browser-Key", bridgeKeyWrong}}, 403,
       "연결코드를 확인해 주세요"},
      {"short key", "GET", "/browser-bridge/status",
       {{"Host", kRightHost}, {"Origin", CARE_HOSTED_APP_ORIGIN}, {"X-Marigold-Browser-Key", "abc"}}, 403,
       "연결코드를 확인해 주세요"},
      // A foreign page reading the pairing page or the settings page.
      {"foreign pairing", "GET", "/__pair", {{"Host", kRightHost}, {"Origin", kForeign}}, 403, "Forbidden"},
      {"pairing by post", "POST", "/__pair", {{"Host", kRightHost}}, 403, "Forbidden"},
      {"foreign settings", "GET", "/__api/settings", {{"Host", kRightHost}, {"Origin", kForeign}}, 403, "Forbidden"},
      {"foreign setup", "POST", "/__api/setup", {{"Host", kRightHost}, {"Origin", kForeign}}, 403, "Forbidden"},
      // The tool route without the token, or with one of the wrong length.
      {"tool, no token", "POST", "/api/care-mcp/tool", {{"Host", kRightHost}, {"Origin", kLocal}}, 403,
       "프로그램 창 또는 허용된 로컬 MCP에서만 접근할 수 있습니다"},
      {"tool, short token", "POST", "/api/care-mcp/tool",
       {{"Host", kRightHost}, {"X-Marigold-MCP-Token", "{token-short}"}}, 403, ""},
      {"tool, long token", "POST", "/api/care-mcp/tool",
       {{"Host", kRightHost}, {"X-Marigold-MCP-Token", "{token}0"}}, 403, ""},
      {"tool, upper-case token", "POST", "/api/care-mcp/tool",
       {{"Host", kRightHost}, {"X-Marigold-MCP-Token", "{token-upper}"}}, 403, ""},
      {"tool, bridge key as token", "POST", "/api/care-mcp/tool",
       {{"Host", kRightHost}, {"X-Marigold-MCP-Token", "{key}"}}, 403, ""},
      {"tool through the bridge", "POST", "/browser-bridge/cases/tool",
       {{"Host", kRightHost}, {"Origin", CARE_HOSTED_APP_ORIGIN}, {"X-Marigold-Browser-Key", "{key}"},
        {"X-Marigold-MCP-Token", "{token}"}},
       404, "지원하지 않는 요청입니다"},
  };

  auto expand = [&](std::string value) {
    std::string upper = token_;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::map<std::string, std::string> secrets = {
        {"{token-short}", token_.substr(1)}, {"{token-upper}", upper}, {"{token}", token_}, {"{key}", key_}};
    for (const auto& [name, secret] : secrets) {
      if (const auto at = value.find(name); at != std::string::npos) value.replace(at, name.size(), secret);
    }
    return value;
  };
  const std::string body = careEncode(CareJson{{"name", "care_connection_test"}});
  for (const Attack& attack : attacks) {
    SCOPED_TRACE(attack.name);
    HeaderList headers;
    for (const auto& [name, value] : attack.headers) headers.emplace_back(name, expand(value));
    const HostReply reply =
        hostRequest(attack.method, attack.target, headers, std::string(attack.method) == "POST" ? body : "");
    EXPECT_EQ(reply.status, attack.status) << reply.head << "\n" << reply.body;
    EXPECT_NE(reply.body.find(attack.bodyHas), std::string::npos) << reply.body;
    EXPECT_EQ(reply.body.find(key_), std::string::npos) << "the bridge key reached a foreign caller";
    EXPECT_EQ(reply.body.find(token_), std::string::npos) << "the token reached a foreign caller";
    // The hosted app may read its own refusals; no other origin may read any.
    bool fromHostedApp = false;
    for (const auto& [name, value] : headers) fromHostedApp |= name == "Origin" && value == CARE_HOSTED_APP_ORIGIN;
    if (!fromHostedApp) {
      EXPECT_EQ(reply.header("Access-Control-Allow-Origin"), "") << "a refusal opened CORS";
    }
  }
  EXPECT_EQ(caseFolders(dataDir()), 0u) << "no refused request stored a case";

  // The right callers still get through, so the refusals above were the checks' doing.
  EXPECT_NE(hostRequest("GET", "/__pair", {{"Host", kRightHost}}).body.find(key_), std::string::npos);
  EXPECT_EQ(hostRequest("POST", "/api/care-mcp/tool", assistant(), body).status, 200);
  EXPECT_EQ(hostRequest("GET", "/browser-bridge/status", hosted()).status, 200);
}

// --- Oversized bodies -------------------------------------------------------------------

struct Limit {
  const char* name;
  const char* target;
  int headers;  // 0 app, 1 assistant, 2 hosted app through the bridge
  std::size_t limit;
  std::string atLimit;  // a body of exactly `limit` bytes that passes the reader
  int atLimitStatus;
  const char* overMessage;  // how the route refuses a body it could not read
};

TEST_F(HostileTest, RefusesABodyOverEachRoutesLimitAndTakesOneAtIt) {
  const std::string channel = "11111111-1111-4111-8111-111111111111";
  const CareJson draftRequest{
      {"requestId", "22222222-2222-4222-8222-222222222222"},
      {"expectedModel", "m"},
      {"input", {{"recipient", {{"ref", "r-1"}}}, {"consultationDate", "2026-12-03"}, {"transcript", "상담"}}}};
  const std::vector<Limit> limits = {
      {"share", "/api/care-mcp/cases", 0, 350'000, shareOfSize(350'000, 349'000), 201, kCareBadInput},
      {"share through the bridge", "/browser-bridge/cases", 2, 350'000, shareOfSize(350'000, 349'000), 201,
       kCareBadInput},
      {"tool call", "/api/care-mcp/tool", 1, 350'000,
       padded(CareJson{{"name", "care_connection_test"}}, 350'000), 200, kCareBadInput},
      // Not configured: the run stops after the reader, before any model call.
      {"drafting run", "/browser-bridge/ai/draft", 2, 500'000, padded(draftRequest, 500'000), 400, kCareBadInput},
      {"session-03 lane", "/browser-bridge/session03/status", 2, 2'000,
       padded(CareJson{{"channel", channel}}, 2'000), 200, "요청 형식을 확인하세요"},
      {"output limit", "/__api/output-limit", 0, 40'000, padded(CareJson{{"limit", 4096}}, 40'000), 200,
       "1,024~16,384 사이의 정수를 입력하세요"},
      {"model key", "/__api/setup", 0, 40'000, padded(CareJson{{"key", "short"}}, 40'000), 400, kCareBadInput},
      {"model choice", "/__api/select", 0, 40'000, padded(CareJson{{"model", "none"}}, 40'000), 400,
       "모델·작성 지침 입력을 확인하세요"},
  };
  for (const Limit& route : limits) {
    SCOPED_TRACE(route.name);
    const HeaderList headers = route.headers == 0 ? app() : route.headers == 1 ? assistant() : hosted();
    ASSERT_EQ(route.atLimit.size(), route.limit);
    const HostReply at = hostRequest("POST", route.target, headers, route.atLimit);
    EXPECT_EQ(at.status, route.atLimitStatus) << at.body;
    EXPECT_EQ(at.body.find(route.overMessage), std::string::npos) << "a body at the limit is read: " << at.body;

    const HostReply over = hostRequest("POST", route.target, headers, route.atLimit + " ");
    EXPECT_EQ(over.status, 400) << over.body;
    EXPECT_NE(over.body.find(route.overMessage), std::string::npos) << over.body;
    EXPECT_EQ(over.header("Content-Type"), "application/json; charset=utf-8");
  }
  EXPECT_EQ(caseFolders(dataDir()), 2u) << "only the two shares at the limit were stored";

  // Above what any route takes, the server refuses before a handler runs, also when
  // the body never comes.
  const HostReply huge = hostRequest("POST", "/api/care-mcp/cases", app(), std::string((4u << 20) + 1, 'a'));
  EXPECT_EQ(huge.status, 413);
  RawClient promise(kHostPort);
  ASSERT_TRUE(promise.connected());
  promise.send("POST /api/care-mcp/cases HTTP/1.1\r\nHost: 127.0.0.1:43176\r\nOrigin: http://127.0.0.1:43176\r\n"
               "Content-Length: 10000000000\r\n\r\n");
  EXPECT_NE(promise.readUntil("\r\n\r\n", 5s).find("HTTP/1.1 413"), std::string::npos);
  EXPECT_EQ(caseFolders(dataDir()), 2u);
}

// --- Slow and idle clients --------------------------------------------------------------

TEST_F(HostileTest, ATrickledHeaderIsCutAtItsLimitWhileOthersAreServed) {
  constexpr int kSlow = 8;
  std::vector<std::unique_ptr<RawClient>> slow;
  for (int i = 0; i < kSlow; ++i) {
    slow.push_back(std::make_unique<RawClient>(kHostPort));
    ASSERT_TRUE(slow.back()->connected());
  }
  const std::string header = "GET /__health HTTP/1.1\r\nHost: 127.0.0.1:43176\r\nX-Slow: " + std::string(40, 'a');
  const auto began = Clock::now();
  std::atomic<int> stillOpen{kSlow};
  std::vector<Clock::duration> cutAfter(kSlow, Clock::duration::zero());
  std::thread trickler([&] {
    std::vector<bool> open(kSlow, true);
    for (std::size_t sent = 0; sent < header.size() && stillOpen > 0; ++sent) {
      for (int i = 0; i < kSlow; ++i) {
        if (open[i] && !slow[i]->send(std::string(1, header[sent]))) {
          open[i] = false;
          cutAfter[i] = Clock::now() - began;
          --stillOpen;
        }
      }
      std::this_thread::sleep_for(1s);
    }
  });
  // Meanwhile everyone else is answered at once.
  int served = 0;
  while (stillOpen > 0 && Clock::now() - began < 20s) {
    if (healthOf(1s) == kHostMarker) ++served;
    std::this_thread::sleep_for(200ms);
  }
  trickler.join();
  EXPECT_EQ(stillOpen.load(), 0) << "a trickled header was never cut";
  EXPECT_GE(served, 10);
  for (int i = 0; i < kSlow; ++i) {
    // The header deadline is 5 s; the cut shows at the next byte sent after it.
    EXPECT_GE(cutAfter[i], 4s);
    EXPECT_LE(cutAfter[i], 12s);
  }
}

TEST_F(HostileTest, ManyIdleConnectionsLeaveTheHostAnswering) {
  constexpr int kKeptAlive = 300, kSilent = 300;
  std::vector<std::unique_ptr<RawClient>> idle;
  const std::string request = "GET /__health HTTP/1.1\r\nHost: 127.0.0.1:43176\r\n\r\n";
  for (int i = 0; i < kKeptAlive; ++i) {
    idle.push_back(std::make_unique<RawClient>(kHostPort));
    ASSERT_TRUE(idle.back()->connected());
    ASSERT_TRUE(idle.back()->send(request));
    ASSERT_NE(idle.back()->readUntil(kHostMarker, 5s).find(kHostMarker), std::string::npos) << i;
  }
  for (int i = 0; i < kSilent; ++i) {
    idle.push_back(std::make_unique<RawClient>(kHostPort));
    ASSERT_TRUE(idle.back()->connected());
  }
  std::this_thread::sleep_for(500ms);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(healthOf(2s), kHostMarker);
  EXPECT_EQ(hostRequest("GET", "/api/care-mcp/cases", app()).status, 200);
  // A kept-alive connection still serves its next request.
  ASSERT_TRUE(idle.front()->send(request));
  EXPECT_NE(idle.front()->readUntil(kHostMarker, 5s).find(kHostMarker), std::string::npos);
}

// --- Crash safety -----------------------------------------------------------------------

// What the clients were told was stored, and what they asked to revoke.
struct Acknowledged {
  std::mutex mu;
  std::set<std::string> cases;
  std::map<std::string, std::vector<std::string>> drafts;  // case id → draft ids
  std::set<std::string> revoking;
};

TEST_F(HostileTest, AKillInTheMiddleOfSharesAndDraftsLosesNothingAcknowledged) {
  Acknowledged told;
  std::mt19937 random(12345);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::atomic<bool> hostUp{true};
    auto client = [&](int which) {
      std::vector<std::string> mine;
      const std::string share = shareOfSize(0, 20'000 + 1'000 * which);
      while (hostUp) {
        const HostReply shared = hostRequest("POST", "/api/care-mcp/cases", app(), share, 3s);
        if (shared.status != 201) break;
        CareJson answer;
        ASSERT_TRUE(careParse(shared.body, std::string::npos, &answer));
        const std::string id = answer["caseId"];
        {
          std::lock_guard lock(told.mu);
          told.cases.insert(id);
        }
        mine.push_back(id);
        for (int d = 0; d < 2; ++d) {
          const CareJson call{{"name", "submit_counseling_draft"},
                              {"arguments",
                               {{"caseId", id}, {"mentalState", std::string(3'000, 'm')},
                                {"consultation", "상담 내용"}, {"futurePlan", "계획"}, {"evidenceNotes", ""}}}};
          const HostReply submitted = hostRequest("POST", "/api/care-mcp/tool", assistant(), careEncode(call), 3s);
          if (submitted.status != 200) return;
          CareJson receipt;
          ASSERT_TRUE(careParse(submitted.body, std::string::npos, &receipt));
          std::lock_guard lock(told.mu);
          told.drafts[id].push_back(receipt["draftId"]);
        }
        if (mine.size() > 5) {
          {
            std::lock_guard lock(told.mu);
            told.revoking.insert(mine.front());
          }
          (void)hostRequest("DELETE", "/api/care-mcp/cases/" + mine.front(), app(), {}, 3s);
          mine.erase(mine.begin());
        }
      }
    };
    std::vector<std::thread> clients;
    for (int i = 0; i < 4; ++i) clients.emplace_back(client, i);
    std::this_thread::sleep_for(std::chrono::milliseconds(400 + random() % 800));
    host_->kill();
    hostUp = false;
    for (auto& thread : clients) thread.join();

    start();
    EXPECT_EQ(dataFolderProblems(dataDir()), std::vector<std::string>{});
    std::lock_guard lock(told.mu);
    EXPECT_GT(told.cases.size(), 0u) << "the stream never got going";
    const HostReply listed = hostRequest("GET", "/api/care-mcp/cases", app());
    for (const std::string& id : told.cases) {
      if (told.revoking.count(id)) continue;
      EXPECT_TRUE(fs::exists(dataDir() + "/cases/" + id + "/case.json")) << id;
      EXPECT_NE(listed.body.find(id), std::string::npos) << id;
      for (const std::string& draft : told.drafts[id]) {
        EXPECT_TRUE(fs::exists(dataDir() + "/cases/" + id + "/drafts/" + draft + ".json")) << draft;
      }
    }
    // Start the next round below the limit of live cases.
    for (const std::string& id : told.cases) {
      EXPECT_EQ(hostRequest("DELETE", "/api/care-mcp/cases/" + id, app()).status, 200);
    }
    told.cases.clear();
    told.drafts.clear();
    told.revoking.clear();
  }
}

}  // namespace
