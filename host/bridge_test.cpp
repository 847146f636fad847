// The browser bridge, called in-process: the key file, every refusal in its order, the
// preflight, the pairing page, and the relay into a real case exchange, with the hosted
// app on an origin of its own (as published) and on the local origin (the default).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>

#include "bridge.h"
#include "case_exchange.h"
#include "case_store.h"
#include "case_store_test_support.h"
#include "json.h"
#include "page_theme.h"
#include "session03.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

// Differs from kLocal in scheme, host and port, so a handler that mixed up the two origins would
// fail these tests.
constexpr const char* kHosted = "https://app.example.test";
// The relay test expects this value as the Origin of a relayed request, and one store test passes
// it as the hosted origin itself.
constexpr const char* kLocal = "http://127.0.0.1:43176";
// Sixty-four lower-case hex digits. A letter is used because the refusal table sends the same key
// in capitals and expects it to fail, which a key of digits could not show.
const std::string kKey(64, 'c');

// --- The key file -------------------------------------------------------------------------

TEST(BridgeKey, FirstStartWritesAnOwnerOnlyKeyThatLaterStartsReuse) {
  // An empty folder stands for the first start, so the key must be made and written by the call
  // itself.
  TempDir temp;
  std::string first, second;
  ASSERT_TRUE(readBridgeKey(temp.path(), &first));
  const std::string path = temp.path() + "/browser-bridge-key.txt";
  // The file holds exactly the returned text, with no line end added.
  EXPECT_EQ(readText(path), first);
  ASSERT_EQ(first.size(), 64u);
  // Generated keys use lower-case hex digits; npos means that no other character was found.
  EXPECT_EQ(first.find_first_not_of("0123456789abcdef"), std::string::npos) << first;
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The mask drops the file type bits that stat also reports and leaves the permissions: read and
  // write for the owner, nothing for group or others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Counts the folder's entries. A temporary file left over from the write would make it 2.
  EXPECT_EQ(std::distance(fs::directory_iterator(temp.path()), fs::directory_iterator()), 1)
      << "nothing but the key file is left";

  // The second call finds the file and must return its key. A new key at each start would break
  // the pairing of a window that still holds the old one.
  ASSERT_TRUE(readBridgeKey(temp.path(), &second));
  EXPECT_EQ(second, first);

  // A second empty folder must give another key, which rules out a constant built into the
  // program.
  TempDir other;
  std::string third;
  ASSERT_TRUE(readBridgeKey(other.path(), &third));
  EXPECT_NE(third, first);
}

// The file may carry white space around the key. The caller gets the trimmed text, while the bytes
// on disk stay as they were.
TEST(BridgeKey, AWholeKeyIsTrimmedAndKept) {
  struct Case {
    std::string text;
    std::string key;
  };
  // The second row has two spaces before and CR LF after 64 zeros, and the caller must get the 64
  // zeros alone. The last row shows that capitals count as a whole key here, although generated
  // keys have none.
  const Case cases[] = {
      {std::string(64, 'a') + "\n", std::string(64, 'a')},
      {"  " + std::string(64, '0') + "\r\n", std::string(64, '0')},
      {std::string(64, 'A'), std::string(64, 'A')},  // the window refuses it, not the bridge
  };
  for (const Case& c : cases) {
    TempDir temp;
    writeText(temp.path() + "/browser-bridge-key.txt", c.text);
    // A value that no key can have, so a call that reports success without filling its output is
    // caught.
    std::string key = "unchanged";
    const Status read = readBridgeKey(temp.path(), &key);
    EXPECT_TRUE(read) << c.text << ": " << read.message();
    EXPECT_EQ(key, c.key);
    EXPECT_EQ(readText(temp.path() + "/browser-bridge-key.txt"), c.text) << "a whole key is never rewritten";
  }
}

// Nothing, or a key cut short by a crash of an older version's first write: a new key, and
// the window pairs again by itself.
TEST(BridgeKey, AKeyFileWithoutAWholeKeyIsReplacedByANewKey) {
  // The lengths 63 and 65 sit on either side of the 64 characters a whole key needs; the first two
  // texts have nothing left after trimming.
  for (const std::string& text : {std::string(""), std::string("\n\n"), std::string(63, 'a'), std::string(65, 'a')}) {
    TempDir temp;
    writeText(temp.path() + "/browser-bridge-key.txt", text);
    std::string key;
    ASSERT_TRUE(readBridgeKey(temp.path(), &key)) << text;
    EXPECT_EQ(key.size(), 64u);
    // The new key must also be on disk, or the next start would make yet another one.
    EXPECT_EQ(readText(temp.path() + "/browser-bridge-key.txt"), key);
  }
}

TEST(BridgeKey, AnUnreadableFileStopsStartUpWithTheSystemsError) {
  TempDir temp;
  // A folder in the key file's place exists but cannot be read as a file, so this case differs
  // from a missing or cut-short key: nothing is replaced and the call fails.
  fs::create_directories(temp.path() + "/browser-bridge-key.txt");
  std::string key;
  const Status read = readBridgeKey(temp.path(), &key);
  EXPECT_FALSE(read);
  // The failure must carry the cause of the read error, not the text about a malformed key.
  EXPECT_NE(read.message(), kBridgeKeyMalformed);
  EXPECT_FALSE(read.message().empty());
}

TEST(BridgeKey, ACutShortKeyDoesNotStopTheBridge) {
  TempDir temp;
  auto store = makeStore(temp.path());
  writeText(temp.path() + "/browser-bridge-key.txt", std::string(65, 'a'));
  Handler bridge;
  // Goes through the full set-up instead of readBridgeKey alone, to show that the replacement of a
  // 65-character key also happens on that path and start-up succeeds.
  const Status made = newBrowserBridge(store, newAiService(100), std::make_shared<Session03Receiver>(), &bridge);
  EXPECT_TRUE(made) << made.message();
  EXPECT_EQ(readText(temp.path() + "/browser-bridge-key.txt").size(), 64u);
}

// --- Requests -----------------------------------------------------------------------------

// What reached a route behind the bridge.
struct Seen {
  int calls = 0;
  // A copy of the latest request, so a test can look at it after the call has returned.
  HttpRequest request;
};

// The lambda holds its own shared pointer, so the handler and the test see the same counter, and
// the counter lives as long as either of them.
Handler recorder(std::shared_ptr<Seen> seen, int status) {
  return [seen, status](const HttpRequest& request, HttpAnswer& answer) {
    ++seen->calls;
    seen->request = request;
    careJSON(answer, status, CareJson{{"seen", request.path}});
  };
}

// Puts three recorders behind a real bridge handler. A test can then tell which route was reached,
// how often and with what request, without a store or an AI service.
class Bridge : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture object for each test, so the counters start at zero. The
  // recorders below are already initialised when this runs and can be captured here.
  void SetUp() override {
    BridgeRoutes routes;
    routes.key = kKey;
    routes.hostedOrigin = kHosted;
    routes.caseExchange = recorder(cases, 200);
    routes.session03 = recorder(lanes, 200);
    routes.ai = recorder(ai, 200);
    handler = newBridgeHandler(std::move(routes));
  }

  HttpAnswer send(const std::string& method, const std::string& target,
                  std::initializer_list<std::pair<std::string, std::string>> headers,
                  std::string body = {}) {
    return call(handler, makeRequest(method, target, headers, std::move(body)));
  }

  // Zero after a series of requests proves that the bridge answered them all itself.
  int routed() const { return cases->calls + lanes->calls + ai->calls; }

  std::shared_ptr<Seen> cases = std::make_shared<Seen>();
  std::shared_ptr<Seen> lanes = std::make_shared<Seen>();
  std::shared_ptr<Seen> ai = std::make_shared<Seen>();
  Handler handler;
};

// Each row breaks one rule, and the rows follow the order of the checks: Host, pairing page,
// Origin, key, route. The expected text shows which check answered, since several of them share
// status 403.
TEST_F(Bridge, RefusalsComeInTheirOrderAndReachNoRoute) {
  const std::string upperKey(64, 'C');
  struct Case {
    const char* what;
    std::string method, target;
    std::vector<std::pair<std::string, std::string>> headers;
    int status;
    std::string plain;  // the plain-text answer, or "" when a JSON error is expected
    std::string error;
    // True from the key check onwards. By then the Origin has been accepted, and without the
    // header the browser would hide the error from the hosted app's own page.
    bool allowOrigin;
  };
  // This table hides the fixture's recorder of the same name inside this test; routed() still
  // reads the recorder. The first row sends a good Origin and a good key, so its 403 can come from
  // the Host alone.
  const Case cases[] = {
      {"foreign Host before all", "GET", "/browser-bridge/status",
       {{"Host", "localhost:43176"}, {"Origin", kHosted}, {"X-Marigold-Browser-Key", kKey}}, 403,
       "Host not allowed\n", "", false},
      {"foreign Host on the pairing page", "GET", "/__pair", {{"Host", "127.0.0.1:43177"}}, 403,
       "Host not allowed\n", "", false},
      {"pairing page by POST", "POST", "/__pair", {}, 403, "Forbidden\n", "", false},
      {"pairing page fetched by the hosted app", "GET", "/__pair", {{"Origin", kHosted}}, 403,
       "Forbidden\n", "", false},
      {"pairing page fetched as localhost", "GET", "/__pair", {{"Origin", "http://localhost:43176"}},
       403, "Forbidden\n", "", false},
      {"Origin missing", "GET", "/browser-bridge/status", {{"X-Marigold-Browser-Key", kKey}}, 403, "",
       kBridgeOriginRefused, false},
      {"Origin of another site", "GET", "/browser-bridge/status",
       {{"Origin", "https://evil.example"}, {"X-Marigold-Browser-Key", kKey}}, 403, "",
       kBridgeOriginRefused, false},
      {"Origin with a trailing slash", "GET", "/browser-bridge/status",
       {{"Origin", std::string(kHosted) + "/"}, {"X-Marigold-Browser-Key", kKey}}, 403, "",
       kBridgeOriginRefused, false},
      {"the local origin is not the hosted one", "GET", "/browser-bridge/cases",
       {{"Origin", kLocal}, {"X-Marigold-Browser-Key", kKey}}, 403, "", kBridgeOriginRefused, false},
      {"preflight from another origin", "OPTIONS", "/browser-bridge/status",
       {{"Origin", "https://evil.example"}}, 403, "", kBridgeOriginRefused, false},
      {"key missing", "GET", "/browser-bridge/status", {{"Origin", kHosted}}, 403, "",
       kBridgeKeyRefused, true},
      {"key in upper case", "GET", "/browser-bridge/status",
       {{"Origin", kHosted}, {"X-Marigold-Browser-Key", upperKey}}, 403, "", kBridgeKeyRefused, true},
      {"key one character short", "GET", "/browser-bridge/cases",
       {{"Origin", kHosted}, {"X-Marigold-Browser-Key", kKey.substr(1)}}, 403, "", kBridgeKeyRefused,
       true},
      {"unknown bridge route", "GET", "/browser-bridge/unknown",
       {{"Origin", kHosted}, {"X-Marigold-Browser-Key", kKey}}, 404, "", kBridgeUnknownRoute, true},
      {"status by POST", "POST", "/browser-bridge/status",
       {{"Origin", kHosted}, {"X-Marigold-Browser-Key", kKey}}, 404, "", kBridgeUnknownRoute, true},
      {"a tool path is never relayed", "POST", "/browser-bridge/cases/tool",
       {{"Origin", kHosted}, {"X-Marigold-Browser-Key", kKey}}, 404, "", kBridgeUnknownRoute, true},
      {"nor one with a query", "POST", "/browser-bridge/cases/x/tool?name=read",
       {{"Origin", kHosted}, {"X-Marigold-Browser-Key", kKey}}, 404, "", kBridgeUnknownRoute, true},
      {"the AI prefix needs its slash", "POST", "/browser-bridge/ai",
       {{"Origin", kHosted}, {"X-Marigold-Browser-Key", kKey}}, 404, "", kBridgeUnknownRoute, true},
      {"the lane prefix needs its slash", "GET", "/browser-bridge/session03",
       {{"Origin", kHosted}, {"X-Marigold-Browser-Key", kKey}}, 404, "", kBridgeUnknownRoute, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HttpRequest request = makeRequest(c.method, c.target);
    // Sets the row's headers over those makeRequest put in, so a row that names a Host replaces
    // the default one. Rows without a Host get past that check.
    for (const auto& [name, value] : c.headers) request.headers.set(name, value);
    const HttpAnswer answer = call(handler, request);
    EXPECT_EQ(answer.status, c.status);
    // Host and pairing page refusals are plain text; the refusals of bridge paths are JSON. An
    // empty text in the row selects the JSON branch.
    if (!c.plain.empty()) {
      EXPECT_EQ(answer.body, c.plain);
      EXPECT_EQ(answer.headers.get("Content-Type"), "text/plain; charset=utf-8");
    } else {
      EXPECT_EQ(errorOf(answer), c.error);
      EXPECT_EQ(answer.headers.get("Content-Type"), "application/json; charset=utf-8");
    }
    EXPECT_EQ(answer.headers.get("Cache-Control"), "no-store");
    EXPECT_EQ(answer.headers.get("Referrer-Policy"), "no-referrer");
    // An accepted origin is echoed, and a refused one gets no such header at all. Vary must come
    // and go with it, because an answer that depends on the Origin must not be reused for another
    // one.
    EXPECT_EQ(answer.headers.get("Access-Control-Allow-Origin"), c.allowOrigin ? kHosted : "");
    EXPECT_EQ(answer.headers.has("Vary"), c.allowOrigin);
    // The list of methods belongs to preflight answers, so not even a refused OPTIONS request may
    // carry it.
    EXPECT_FALSE(answer.headers.has("Access-Control-Allow-Methods"));
  }
  // Checked once after the whole table: no refusal may have called a handler behind the bridge.
  EXPECT_EQ(routed(), 0);
}

// A browser sends the preflight itself and leaves custom headers out, so asking for the key here
// would block the real request before it is sent.
TEST_F(Bridge, PreflightFromTheHostedAppNeedsNoKey) {
  // The unknown path is among them because a preflight is answered before the route is looked up;
  // the real request then gets the 404.
  for (const char* target : {"/browser-bridge/status", "/browser-bridge/cases/x/drafts",
                             "/browser-bridge/ai/draft", "/browser-bridge/unknown"}) {
    SCOPED_TRACE(target);
    const HttpAnswer answer =
        send("OPTIONS", target,
             {{"Origin", kHosted}, {"Access-Control-Request-Method", "DELETE"},
              {"Access-Control-Request-Private-Network", "true"}});
    EXPECT_EQ(answer.status, 204);
    EXPECT_EQ(answer.body, "");
    EXPECT_EQ(answer.headers.get("Access-Control-Allow-Origin"), kHosted);
    EXPECT_EQ(answer.headers.get("Vary"), "Origin");
    EXPECT_EQ(answer.headers.get("Access-Control-Allow-Methods"), "GET, POST, DELETE, OPTIONS");
    EXPECT_EQ(answer.headers.get("Access-Control-Allow-Headers"), "Content-Type, X-Marigold-Browser-Key");
    // Answers the request header of the matching name, with which a browser asks whether a public
    // site may reach a private address.
    EXPECT_EQ(answer.headers.get("Access-Control-Allow-Private-Network"), "true");
    EXPECT_EQ(answer.headers.get("Cache-Control"), "no-store");
  }
  EXPECT_EQ(routed(), 0);
}

TEST_F(Bridge, StatusAnswersTheHostedAppWithItsKey) {
  const HttpAnswer answer =
      send("GET", "/browser-bridge/status", {{"Origin", kHosted}, {"X-Marigold-Browser-Key", kKey}});
  EXPECT_EQ(answer.status, 200);
  // The whole body is compared, so the order of the fields and the closing line feed are part of
  // what is tested.
  EXPECT_EQ(answer.body, "{\"connected\":true,\"transport\":\"local-browser-bridge\"}\n");
  EXPECT_EQ(answer.headers.get("Content-Type"), "application/json; charset=utf-8");
  EXPECT_EQ(answer.headers.get("Access-Control-Allow-Origin"), kHosted);
  EXPECT_EQ(answer.headers.get("Vary"), "Origin");
  EXPECT_EQ(answer.headers.get("Referrer-Policy"), "no-referrer");
}

// The lane and AI routes see the path unchanged, while the case route sees it with /browser-bridge
// replaced by /api/care-mcp.
TEST_F(Bridge, RoutesByPrefixInTheirOrder) {
  struct Case {
    std::string method, target;
    const char* route;
    std::string path;  // as the route sees it
  };
  // The second row contains "cases" but belongs to the lanes, so the prefix at the front decides.
  // The last row shows that the case prefix needs no slash after it: casesx is still relayed.
  const Case rows[] = {
      {"POST", "/browser-bridge/session03/lanes", "lanes", "/browser-bridge/session03/lanes"},
      {"GET", "/browser-bridge/session03/cases", "lanes", "/browser-bridge/session03/cases"},
      {"POST", "/browser-bridge/ai/draft", "ai", "/browser-bridge/ai/draft"},
      {"GET", "/browser-bridge/ai/status", "ai", "/browser-bridge/ai/status"},
      {"GET", "/browser-bridge/cases", "cases", "/api/care-mcp/cases"},
      {"GET", "/browser-bridge/casesx", "cases", "/api/care-mcp/casesx"},
  };
  for (const Case& c : rows) {
    SCOPED_TRACE(c.target);
    // The conversion to std::string makes this a comparison of text; two const char pointers would
    // be compared by address.
    Seen& seen = *(c.route == std::string("lanes") ? lanes : c.route == std::string("ai") ? ai : cases);
    // Each recorder serves two rows, so the test looks for a rise by one and not for a fixed
    // count.
    const int before = seen.calls;
    const HttpAnswer answer =
        send(c.method, c.target, {{"Origin", kHosted}, {"X-Marigold-Browser-Key", kKey}});
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(seen.calls, before + 1);
    EXPECT_EQ(seen.request.path, c.path);
    EXPECT_EQ(answer.headers.get("Access-Control-Allow-Origin"), kHosted);
  }
  // Six rows and six calls in total: no request reached a second route as well.
  EXPECT_EQ(routed(), 6);
}

// Uses DELETE with a query and a body, so that a relay which dropped any of these parts would be
// noticed.
TEST_F(Bridge, RelayRewritesPathAndOriginAndKeepsTheRest) {
  const std::string id = "0f8fad5b-d9cb-469f-a165-70867728950e";
  const HttpAnswer answer =
      send("DELETE", "/browser-bridge/cases/" + id + "/drafts?since=2",
           {{"Origin", kHosted}, {"X-Marigold-Browser-Key", kKey}, {"Content-Type", "application/json"},
            {"Referer", "https://app.example.test/page"}},
           "{\"a\":1}");
  ASSERT_EQ(cases->calls, 1);
  // Refers to the copy kept by the recorder, which the fixture owns until the test ends.
  const HttpRequest& copy = cases->request;
  EXPECT_EQ(copy.method, "DELETE");
  // The request holds its address three times. The target with its query, the bare path and the
  // query must still agree after the prefix has been replaced.
  EXPECT_EQ(copy.target, "/api/care-mcp/cases/" + id + "/drafts?since=2");
  EXPECT_EQ(copy.path, "/api/care-mcp/cases/" + id + "/drafts");
  EXPECT_EQ(copy.query, "since=2");
  // The hosted origin was checked by the bridge and is replaced by the local one. The Referer
  // below stays, although it still names the hosted app.
  EXPECT_EQ(copy.headers.get("Origin"), kLocal);
  EXPECT_EQ(copy.headers.get("Host"), "127.0.0.1:43176");
  EXPECT_EQ(copy.headers.get("Content-Type"), "application/json");
  EXPECT_EQ(copy.headers.get("Referer"), "https://app.example.test/page");
  EXPECT_EQ(copy.headers.get(kBridgeKeyHeader), kKey);
  EXPECT_EQ(copy.body, "{\"a\":1}");
  // The route's answer keeps the bridge's headers.
  EXPECT_EQ(answer.headers.get("Access-Control-Allow-Origin"), kHosted);
  // The recorder sets neither of these two headers, so they must come from the bridge.
  EXPECT_EQ(answer.headers.get("Referrer-Policy"), "no-referrer");
}

// An address typed by the user is sent without an Origin, and a page of the host may send the
// local one. Both get the page; the refusal table covers the other origins.
TEST_F(Bridge, PairingPageShowsTheKeyToTheAddressBarAndTheHostsOwnPages) {
  for (bool withLocalOrigin : {false, true}) {
    SCOPED_TRACE(withLocalOrigin ? "Origin of the host" : "no Origin");
    const HttpAnswer answer = withLocalOrigin ? send("GET", "/__pair", {{"Origin", kLocal}})
                                              : send("GET", "/__pair", {});
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.headers.get("Content-Type"), "text/html; charset=utf-8");
    // Compared in full, because each directive counts: nothing loads by default, inline styles are
    // the one exception, and the page can neither be framed nor send a form.
    EXPECT_EQ(answer.headers.get("Content-Security-Policy"),
              "default-src 'none'; style-src 'unsafe-inline'; frame-ancestors 'none'; "
              "form-action 'none'; base-uri 'none'");
    EXPECT_EQ(answer.headers.get("Cache-Control"), "no-store");
    EXPECT_EQ(answer.headers.get("Referrer-Policy"), "no-referrer");
    // Without this header a browser keeps the page, and the key in it, from scripts of other
    // origins.
    EXPECT_FALSE(answer.headers.has("Access-Control-Allow-Origin"));
    const std::string& page = answer.body;
    // The texts in the order the page shows them.
    const char* texts[] = {
        "<meta http-equiv=\"refresh\" content=\"60\">",
        "<title>금잔화 클로드 연결</title>",
        "<h1>금잔화 클로드 연결 보조 프로그램</h1>",
        "이 창을 열어 두세요. [연결코드 보기]를 눌러 코드를 복사한 뒤 웹앱의 상담일지에서 "
        "[Claude Desktop 연결]을 누르고 입력하세요.",
        "<details>",
        "<summary>연결코드 보기</summary>",
        ">연결코드</label>",
        "rows=\"3\" readonly>" ,
        kKey.c_str(),
        "</textarea>",
        "복사한 뒤 [연결코드 보기]를 다시 눌러 숨겨 주세요.",
        "</details>",
        "연결코드는 다른 사람에게 보내지 마세요. Claude 설정에 입력하는 API 키가 아닙니다.",
        "<a href=\"https://app.example.test/\" target=\"_blank\" rel=\"noopener noreferrer\">금잔화 웹앱 "
        "열기</a>",
        "Claude Desktop에는 함께 받은 금잔화-로컬-MCP.mcpb 확장을 설치하세요.",
    };
    // Each search starts where the last text was found, so a text that stands too early counts as
    // missing. After a miss the position stays put, and one missing text does not make the later
    // ones fail too.
    std::size_t at = 0;
    for (const char* text : texts) {
      const auto found = page.find(text, at);
      EXPECT_NE(found, std::string::npos) << "missing or out of order: " << text;
      if (found != std::string::npos) at = found;
    }
    EXPECT_EQ(page.find("<script"), std::string::npos);
    EXPECT_EQ(page.find("<form"), std::string::npos);
  }
}

// Its policy admits inline styles only: the page carries the app's look inline and names
// nothing to load, not even an icon (which the browser would refuse, with a console error).
TEST_F(Bridge, PairingPageWearsTheAppsLookAndLoadsNothing) {
  const std::string page = send("GET", "/__pair", {}).body;
  EXPECT_NE(page.find(kHostPageStyle), std::string::npos);
  // The last entry looks for loads from within the style sheet, the others for loads from the
  // markup.
  for (const char* loader : {"<link", "<img", "<script", "<iframe", "url("}) {
    EXPECT_EQ(page.find(loader), std::string::npos) << loader;
  }
}

TEST(BridgePairing, KeyTextIsEscapedInTheMarkup) {
  BridgeRoutes routes;
  // 58 letters and six special characters make 64, the length of a real key. The handler takes the
  // key from the routes as given, so the test can use a text that readBridgeKey would not
  // generate.
  routes.key = std::string(58, 'a') + "</x>&\"";
  routes.hostedOrigin = kHosted;
  const HttpAnswer answer = call(newBridgeHandler(routes), makeRequest("GET", "/__pair"));
  // The raw tag must appear nowhere in the page, not just be missing from the text box.
  EXPECT_EQ(answer.body.find("</x>"), std::string::npos);
  EXPECT_NE(answer.body.find(std::string(58, 'a') + "&lt;/x&gt;&amp;&quot;"), std::string::npos);
}

// --- Through the real case exchange -------------------------------------------------------

class BridgeOverStore : public ::testing::Test {
 protected:
  // A method called by the tests and not SetUp, because each test chooses its hosted origin. It
  // returns void, as the ASSERT macros require of the function they stand in.
  void build(const std::string& hostedOrigin) {
    store = makeStore(temp.path());
    BridgeRoutes routes;
    ASSERT_TRUE(readBridgeKey(temp.path(), &routes.key));
    // Copied now, because the routes are moved into the handler below.
    key = routes.key;
    routes.hostedOrigin = hostedOrigin;
    routes.caseExchange = newCaseExchange(store);
    // A stub with its own error text: a case request that went to the wrong route would end in a
    // 404 and fail the round trip.
    routes.session03 = [](const HttpRequest&, HttpAnswer& answer) { careError(answer, 404, "lanes"); };
    routes.ai = routes.session03;
    handler = newBridgeHandler(std::move(routes));
    origin = hostedOrigin;
  }

  // Sends the headers that the hosted app would send and checks the bridge's own headers on each
  // answer, so the steps of the round trip need not repeat it.
  HttpAnswer send(const std::string& method, const std::string& target, std::string body = {}) {
    HttpAnswer answer = call(handler, makeRequest(method, target,
                                                  {{"Origin", origin},
                                                   {"X-Marigold-Browser-Key", key},
                                                   {"Content-Type", "application/json"}},
                                                  std::move(body)));
    EXPECT_EQ(answer.headers.get("Access-Control-Allow-Origin"), origin) << target;
    EXPECT_EQ(answer.headers.get("Referrer-Policy"), "no-referrer") << target;
    return answer;
  }

  // Share, list, read drafts, revoke, list again: what the drafting panel does.
  void caseRoundTrip() {
    const HttpAnswer shared = send(
        "POST", "/browser-bridge/cases",
        careEncode(CareJson{{"label", "김○○ 12월"}, {"month", "2026-12"}, {"evidence", {{"memo", "상담"}}}}));
    // ASSERT ends the round trip here, since the later steps cannot work without the id in this
    // answer.
    ASSERT_EQ(shared.status, 201) << shared.body;
    const std::string id = CareJson::parse(shared.body)["caseId"].get<std::string>();

    const HttpAnswer listed = send("GET", "/browser-bridge/cases");
    ASSERT_EQ(listed.status, 200) << listed.body;
    const CareJson list = CareJson::parse(listed.body)["cases"];
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["caseId"], id);

    const HttpAnswer drafts = send("GET", "/browser-bridge/cases/" + id + "/drafts");
    EXPECT_EQ(drafts.status, 200) << drafts.body;
    // A case that was just shared has an empty list of drafts, not a missing field.
    EXPECT_EQ(CareJson::parse(drafts.body)["drafts"], CareJson::array()) << drafts.body;

    const HttpAnswer revoked = send("DELETE", "/browser-bridge/cases/" + id);
    EXPECT_EQ(revoked.status, 200) << revoked.body;
    // Revoking must remove the folder on disk; being gone from the list would not prove that.
    EXPECT_FALSE(fs::exists(store->caseDir(id)));
    EXPECT_EQ(CareJson::parse(send("GET", "/browser-bridge/cases").body)["cases"].size(), 0u);
  }

  // Declared first and so destroyed last: the folder outlives the store and the handler that use
  // it.
  TempDir temp;
  std::shared_ptr<CareStore> store;
  Handler handler;
  std::string key, origin;
};

TEST_F(BridgeOverStore, HostedAppOnItsOwnOriginSharesListsReadsAndRevokes) {
  build(kHosted);
  caseRoundTrip();
}

TEST_F(BridgeOverStore, BuiltInCopyAsTheHostedAppDoesTheSame) {
  // The local origin is accepted here because it was configured as the hosted one. In the fixture
  // above, with another hosted origin, the same value is refused.
  build(kLocal);
  caseRoundTrip();
}

// Key and token are both valid, so the 404 can come from the path alone: the bridge does not know
// tool calls as a route and relays none.
TEST_F(BridgeOverStore, ToolsStayClosedEvenWithTheAssistantsToken) {
  build(kHosted);
  const HttpAnswer answer = call(
      handler, makeRequest("POST", "/browser-bridge/cases/tool",
                           {{"Origin", kHosted}, {"X-Marigold-Browser-Key", key},
                            {"X-Marigold-MCP-Token", store->token()}},
                           "{\"name\":\"list_shared_care_cases\"}"));
  EXPECT_EQ(answer.status, 404);
  EXPECT_EQ(errorOf(answer), kBridgeUnknownRoute);
}

TEST_F(BridgeOverStore, NewBrowserBridgeServesWithTheStoresKey) {
  // Makes the store without build(), because newBrowserBridge reads or writes the key file itself.
  store = makeStore(temp.path());
  Handler bridge;
  ASSERT_TRUE(newBrowserBridge(store, newAiService(100), std::make_shared<Session03Receiver>(), &bridge));
  // Read after the bridge was made, since that call writes the file in this fresh folder.
  std::string fileKey = readText(temp.path() + "/browser-bridge-key.txt");
  const HttpAnswer answer =
      call(bridge, makeRequest("GET", "/browser-bridge/status",
                               {{"Origin", kHostedAppOrigin}, {"X-Marigold-Browser-Key", fileKey}}));
  EXPECT_EQ(answer.status, 200) << answer.body;
  const HttpAnswer lanes =
      call(bridge, makeRequest("GET", "/browser-bridge/session03/lanes",
                               {{"Origin", kHostedAppOrigin}, {"X-Marigold-Browser-Key", fileKey}}));
  // The lanes are served: a GET is no lane request.
  EXPECT_EQ(lanes.status, 400);
  EXPECT_EQ(errorOf(lanes), "요청 형식을 확인하세요");
}

}  // namespace
