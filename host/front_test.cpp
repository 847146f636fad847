/*
 * Drives the handler built by `newHandler` directly, with no socket: a test makes a request,
 * passes it through `call` and checks the `HttpAnswer`. `Front` supplies a small in-memory file
 * tree, a stop signal, an activity clock and a stub for the case exchange, so effects beyond the
 * answer can be read afterwards. The lifetime tests run in real time against shortened delays, and
 * their sleeps and waits are chosen to fall on either side of those delays. The last tests use the
 * real built-in files instead of the small tree.
 */
#include "front.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "test_support.h"

namespace {

using namespace std::chrono_literals;

// Holds `</html>` twice, the second inside a trailing comment, so inserting the script tag before
// the last match or before every match would change the expected page.
constexpr const char* kIndex =
    "<!doctype html><html><body><script src=\"bootstrap.js\"></script></body></html>\n"
    "<style>p{}</style><!-- </html> -->\n";

// A handler with everything it touches. The stop signal and the clock have default initializers,
// so they exist before the constructor body hands them to the options.
struct Front {
  // Passing a tree replaces the default files entirely; the start page test relies on this to
  // leave out index.html.
  explicit Front(std::shared_ptr<FileTree> tree = nullptr) {
    if (!tree) {
      tree = std::make_shared<FileTree>();
      tree->add("index.html", kIndex, "\"idx\"");
      tree->add("app.js", "console.log('app');\n", "\"app-tag\"");
      tree->add("theme.css", "body{}", "\"css\"");
      tree->add("vendor/xlsx.full.min.js", "/* xlsx */", "\"x\"");
      tree->add("templates/staff-change.xlsx", "PK\x03\x04", "\"t\"");
      // Ten bytes whose value equals their offset, so an expected range body shows directly which
      // bytes were chosen.
      tree->add("digits.txt", "0123456789", "\"digits\"");
    }
    WebFrontOptions options;
    options.files = tree;
    options.stop = stop;
    options.clock = clock;
    // The lambda keeps `this`, so a `Front` must stay where it was built: a copy's handler would
    // still record into the first object. The vector has no lock, so a test must send its exchange
    // requests one at a time.
    options.caseExchange = [this](const HttpRequest& request, HttpAnswer& answer) {
      caseExchangeSeen.push_back(request.path);
      // No other answer expected in these tests has status 299, so seeing it proves that the stub
      // was reached.
      answer.status = 299;
    };
    // The wait must stay longer than the quiet time. /__closing itself moves the clock, so at the
    // check after 300 ms that activity is 300 ms old, which exceeds 200 ms and allows the stop.
    // With a wait below 200 ms a lone closing would count as recent activity.
    options.closingWait = 300ms;
    options.closingQuiet = 200ms;
    options.quitDelay = 50ms;
    // No `EarlyCheck` is passed, so the refusals tested here are the ones the handler itself
    // makes.
    handler = newHandler(options);
  }
  // Without a Host in `headers`, the request still carries the accepted one from `makeRequest`;
  // otherwise each call would end in 403.
  HttpAnswer get(const std::string& target,
                 std::initializer_list<std::pair<std::string, std::string>> headers = {}) {
    return call(handler, makeRequest("GET", target, headers));
  }

  std::shared_ptr<StopSignal> stop = std::make_shared<StopSignal>();
  std::shared_ptr<ActivityClock> clock = std::make_shared<ActivityClock>();
  std::vector<std::string> caseExchangeSeen;
  Handler handler;
};

// Compares whole values, so an added or reordered directive fails too. The policy is compared with
// `kCsp` itself, so editing that constant does not fail here.
void expectSecurityHeaders(const HttpAnswer& answer) {
  EXPECT_EQ(answer.headers.get("Cache-Control"), "no-store");
  EXPECT_EQ(answer.headers.get("X-Content-Type-Options"), "nosniff");
  EXPECT_EQ(answer.headers.get("Content-Security-Policy"), kCsp);
}

TEST(WebFront, RefusesEveryRouteUnderAnotherHostBeforeSettingHeaders) {
  Front front;
  const std::vector<std::string> hosts = {"localhost:43176", "127.0.0.1", "127.0.0.1:43177",
                                          "127.0.0.1:43176.evil", "LOCALHOST:43176", ""};
  const std::vector<std::pair<std::string, std::string>> routes = {
      {"GET", "/"},           {"GET", "/app.js"},         {"GET", "/__health"},
      {"POST", "/__quit"},    {"POST", "/__heartbeat"},   {"GET", "/desktop-shell.js"},
      {"GET", "/api/care-mcp/cases"}, {"GET", "/missing"}};
  for (const auto& host : hosts) {
    for (const auto& [method, target] : routes) {
      // The Origin is the allowed one, so the 403 on the window-lifetime routes can come only from
      // the Host.
      auto request = makeRequest(method, target, {{"Host", host}, {"Origin", kLocalOrigin}});
      if (host.empty()) request.headers.remove("Host");
      HttpAnswer answer = call(front.handler, request);
      SCOPED_TRACE(host + " " + method + " " + target);
      EXPECT_EQ(answer.status, 403);
      EXPECT_EQ(answer.body, "Host not allowed\n");
      EXPECT_EQ(answer.headers.get("Content-Type"), "text/plain; charset=utf-8");
      // Missing security headers show that the Host check answers before `setSecurityHeaders` has
      // run.
      EXPECT_FALSE(answer.headers.has("Content-Security-Policy"));
      EXPECT_FALSE(answer.headers.has("Cache-Control"));
    }
  }
  EXPECT_TRUE(front.caseExchangeSeen.empty());
  // 100 ms outlasts the 50 ms quit delay, so a stop started by the handler itself would show up
  // here.
  EXPECT_FALSE(front.stop->waitFor(100ms)) << "a refused quit must not stop the host";
}

TEST(WebFront, StartPageCarriesTheShellTagBeforeTheFirstClosingTagOnly) {
  Front front;
  const std::string expected =
      "<!doctype html><html><body><script src=\"bootstrap.js\"></script></body>"
      "<script src=\"/desktop-shell.js\"></script></html>\n"
      "<style>p{}</style><!-- </html> -->\n";
  // The query plays no part in choosing the start page, and / and /index.html give the same
  // injected bytes.
  for (const char* target : {"/", "/index.html", "/?v=1", "/index.html?connectFolder=1"}) {
    HttpAnswer answer = front.get(target);
    SCOPED_TRACE(target);
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.headers.get("Content-Type"), "text/html; charset=utf-8");
    EXPECT_EQ(answer.body, expected);
    expectSecurityHeaders(answer);
  }
  // The length must include the injected tag; the size of the stored index.html would be too
  // short.
  HttpAnswer head = call(front.handler, makeRequest("HEAD", "/"));
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.body.size(), expected.size()) << "HEAD answers the GET length";
}

// A tree without index.html is a broken installation and not a wrong address, hence 500 where
// other absent files give 404. The security headers are set even so.
TEST(WebFront, StartPageWithoutIndexIsAnError) {
  auto tree = std::make_shared<FileTree>();
  tree->add("app.js", "x", "\"a\"");
  Front front(tree);
  HttpAnswer answer = front.get("/");
  EXPECT_EQ(answer.status, 500);
  EXPECT_EQ(answer.body, "App files missing\n");
  expectSecurityHeaders(answer);
}

TEST(WebFront, ServesAppFilesWithTheirTypesAndRefusesTheRest) {
  Front front;
  struct Case {
    const char* method;
    const char* target;
    int status;
    const char* type;
    const char* body;
  };
  // Paths are decoded and cleaned before the lookup: /%61pp.js and /vendor/../app.js both reach
  // app.js, while climbing above the root finds nothing. Directories are not listed.
  // /app.js%00.txt must not be cut at the NUL, which would turn it into app.js. The method is
  // checked before the file is looked up, so DELETE on a missing file gives 405, not 404.
  const Case cases[] = {
      {"GET", "/app.js", 200, "text/javascript; charset=utf-8", "console.log('app');\n"},
      {"GET", "/app.js?v=behavior-label-20261214", 200, "text/javascript; charset=utf-8",
       "console.log('app');\n"},
      {"GET", "/theme.css", 200, "text/css; charset=utf-8", "body{}"},
      {"GET", "/vendor/xlsx.full.min.js", 200, "text/javascript; charset=utf-8", "/* xlsx */"},
      {"GET", "/templates/staff-change.xlsx", 200,
       "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", "PK\x03\x04"},
      {"GET", "/vendor/../app.js", 200, "text/javascript; charset=utf-8", "console.log('app');\n"},
      {"GET", "/%61pp.js", 200, "text/javascript; charset=utf-8", "console.log('app');\n"},
      {"GET", "/../../etc/passwd", 404, "text/plain; charset=utf-8", "404 page not found\n"},
      {"GET", "/vendor", 404, "text/plain; charset=utf-8", "404 page not found\n"},
      {"GET", "/vendor/", 404, "text/plain; charset=utf-8", "404 page not found\n"},
      {"GET", "/missing.js", 404, "text/plain; charset=utf-8", "404 page not found\n"},
      {"GET", "/app.js%00.txt", 404, "text/plain; charset=utf-8", "404 page not found\n"},
      {"GET", "/bad%zzescape", 404, "text/plain; charset=utf-8", "404 page not found\n"},
      {"POST", "/app.js", 405, "text/plain; charset=utf-8", "Method not allowed\n"},
      {"PUT", "/", 405, "text/plain; charset=utf-8", "Method not allowed\n"},
      {"DELETE", "/missing.js", 405, "text/plain; charset=utf-8", "Method not allowed\n"},
  };
  for (const auto& c : cases) {
    HttpAnswer answer = call(front.handler, makeRequest(c.method, c.target));
    SCOPED_TRACE(std::string(c.method) + " " + c.target);
    EXPECT_EQ(answer.status, c.status);
    EXPECT_EQ(answer.headers.get("Content-Type"), c.type);
    EXPECT_EQ(answer.body, c.body);
    expectSecurityHeaders(answer);
  }
}

// Conditions are settled before the range is applied. A stale If-Range drops the range and sends
// the whole file, If-None-Match ignores the W/ prefix and searches the whole list, and a failed
// If-Match gives 412 with an empty body.
TEST(WebFront, AnswersRangesAndConditionalRequests) {
  Front front;
  struct Case {
    std::vector<std::pair<std::string, std::string>> headers;
    int status;
    std::string body;
    std::string contentRange;
  };
  // With 10 bytes the last offset is 9: 7- gives 7-9, -2 gives 8-9, and 5-100 is clipped to 5-9. A
  // suffix longer than the file, -50, gives all of it but still as 206. 10-12 starts past the end
  // and gives 416, whereas an unknown unit or the reversed 3-1 is ignored and gives 200.
  const std::vector<Case> cases = {
      {{}, 200, "0123456789", ""},
      {{{"Range", "bytes=0-3"}}, 206, "0123", "bytes 0-3/10"},
      {{{"Range", "bytes=7-"}}, 206, "789", "bytes 7-9/10"},
      {{{"Range", "bytes=-2"}}, 206, "89", "bytes 8-9/10"},
      {{{"Range", "bytes=5-100"}}, 206, "56789", "bytes 5-9/10"},
      {{{"Range", "bytes=-50"}}, 206, "0123456789", "bytes 0-9/10"},
      {{{"Range", "bytes=10-12"}}, 416, "invalid range: failed to overlap\n", "bytes */10"},
      {{{"Range", "items=0-3"}}, 200, "0123456789", ""},
      {{{"Range", "bytes=3-1"}}, 200, "0123456789", ""},
      {{{"Range", "bytes=0-3"}, {"If-Range", "\"digits\""}}, 206, "0123", "bytes 0-3/10"},
      {{{"Range", "bytes=0-3"}, {"If-Range", "\"old\""}}, 200, "0123456789", ""},
      {{{"If-None-Match", "\"digits\""}}, 304, "", ""},
      {{{"If-None-Match", "W/\"digits\", \"other\""}}, 304, "", ""},
      {{{"If-None-Match", "*"}}, 304, "", ""},
      {{{"If-None-Match", "\"other\""}}, 200, "0123456789", ""},
      {{{"If-Match", "\"other\""}}, 412, "", ""},
      {{{"If-Match", "\"digits\""}}, 200, "0123456789", ""},
  };
  for (const auto& c : cases) {
    auto request = makeRequest("GET", "/digits.txt");
    std::string trace;
    for (const auto& [name, value] : c.headers) {
      request.headers.add(name, value);
      trace += name + ": " + value + "; ";
    }
    SCOPED_TRACE(trace);
    HttpAnswer answer = call(front.handler, request);
    EXPECT_EQ(answer.status, c.status);
    EXPECT_EQ(answer.body, c.body);
    EXPECT_EQ(answer.headers.get("Content-Range"), c.contentRange);
    // The 412 and 416 cases leave the tag unchecked.
    if (c.status == 200 || c.status == 206 || c.status == 304) {
      EXPECT_EQ(answer.headers.get("ETag"), "\"digits\"");
    }
    expectSecurityHeaders(answer);
  }
}

TEST(WebFront, AnswersTheWholeFileToMoreRangesThanAFewParts) {
  Front front;
  std::string sixteen = "bytes=0-0", seventeen;
  // Appends 1-1 to 15-15 to the first 0-0, which makes 16 ranges.
  for (int i = 1; i < 16; ++i) sixteen += "," + std::to_string(i) + "-" + std::to_string(i);
  seventeen = sixteen + ",16-16";
  HttpAnswer parts = call(front.handler, makeRequest("GET", "/app.js", {{"Range", sixteen}}));
  EXPECT_EQ(parts.status, 206);
  HttpAnswer whole = call(front.handler, makeRequest("GET", "/app.js", {{"Range", seventeen}}));
  EXPECT_EQ(whole.status, 200);
  EXPECT_EQ(whole.body, "console.log('app');\n");
  EXPECT_EQ(whole.headers.get("Content-Range"), "");
}

TEST(WebFront, AnswersSeveralRangesAsMultipartParts) {
  Front front;
  auto request = makeRequest("GET", "/digits.txt", {{"Range", "bytes=0-1,8-9"}});
  HttpAnswer answer = call(front.handler, request);
  // Asserted, since the boundary is cut out of the Content-Type below and a plain answer has none.
  ASSERT_EQ(answer.status, 206);
  const std::string type = answer.headers.get("Content-Type");
  ASSERT_EQ(type.rfind("multipart/byteranges; boundary=", 0), 0u) << type;
  // The boundary is read from the answer, so the test does not depend on how it is chosen. The
  // prefix checked above guarantees that the first equals sign is the one before it.
  const std::string boundary = type.substr(type.find('=') + 1);
  EXPECT_EQ(answer.body, "\r\n--" + boundary +
                             "\r\nContent-Type: text/plain; charset=utf-8\r\n"
                             "Content-Range: bytes 0-1/10\r\n\r\n01"
                             "\r\n--" + boundary +
                             "\r\nContent-Type: text/plain; charset=utf-8\r\n"
                             "Content-Range: bytes 8-9/10\r\n\r\n89"
                             "\r\n--" + boundary + "--\r\n");
}

TEST(WebFront, HealthAnswersTheExactMarkerToGetOnly) {
  Front front;
  HttpAnswer answer = front.get("/__health");
  EXPECT_EQ(answer.status, 200);
  // The marker is spelled out instead of using `kInstanceMarker`, so changing the constant fails
  // here. It has no trailing newline, unlike the plain-text refusals.
  EXPECT_EQ(answer.body, "marigold-session03-desktop-v4");
  EXPECT_EQ(answer.body.size(), 29u);
  expectSecurityHeaders(answer);
  // HEAD is refused here although the app files accept it.
  for (const char* method : {"HEAD", "POST", "PUT"}) {
    HttpAnswer refused = call(front.handler, makeRequest(method, "/__health"));
    SCOPED_TRACE(method);
    EXPECT_EQ(refused.status, 405);
    EXPECT_EQ(refused.body, "Method not allowed\n");
  }
}

TEST(WebFront, DesktopShellScriptAnswersAnyMethod) {
  Front front;
  for (const char* method : {"GET", "HEAD", "POST"}) {
    HttpAnswer answer = call(front.handler, makeRequest(method, "/desktop-shell.js"));
    SCOPED_TRACE(method);
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.headers.get("Content-Type"), "text/javascript; charset=utf-8");
    EXPECT_NE(answer.body.find("/__heartbeat"), std::string::npos);
    EXPECT_NE(answer.body.find("프로그램 종료"), std::string::npos);
    expectSecurityHeaders(answer);
  }
}

// The prefix counts only with its final slash. The stub sees the path without the query, so
// /api/care-mcp/tool?x=1 is recorded as /api/care-mcp/tool, and the slashless request leaves no
// entry.
TEST(WebFront, CaseExchangeGetsEveryPathBelowItsPrefix) {
  Front front;
  for (const char* target : {"/api/care-mcp/", "/api/care-mcp/cases", "/api/care-mcp/tool?x=1"}) {
    EXPECT_EQ(front.get(target).status, 299) << target;
  }
  EXPECT_EQ(front.get("/api/care-mcp").status, 404) << "the prefix without its slash is a file";
  EXPECT_EQ(front.caseExchangeSeen,
            (std::vector<std::string>{"/api/care-mcp/", "/api/care-mcp/cases", "/api/care-mcp/tool"}));
}

// The origin must equal `kLocalOrigin` exactly: a trailing slash, https, another host name and the
// literal null are each refused. The wrong-method cases carry the allowed origin, so their 405
// depends on the method alone.
TEST(WindowLifetime, RoutesCheckMethodThenOriginAndMoveTheClockOnlyWhenAllowed) {
  struct Case {
    const char* method;
    const char* origin;  // nullptr: no Origin header
    int status;
    const char* body;
  };
  const Case cases[] = {
      {"GET", kLocalOrigin, 405, "Method not allowed\n"},
      {"PUT", kLocalOrigin, 405, "Method not allowed\n"},
      {"POST", nullptr, 403, "Origin not allowed\n"},
      {"POST", "http://localhost:43176", 403, "Origin not allowed\n"},
      {"POST", "http://127.0.0.1:43176/", 403, "Origin not allowed\n"},
      {"POST", "https://127.0.0.1:43176", 403, "Origin not allowed\n"},
      {"POST", "null", 403, "Origin not allowed\n"},
      {"POST", kLocalOrigin, 204, ""},
  };
  for (const char* path : {"/__heartbeat", "/__closing", "/__quit"}) {
    for (const auto& c : cases) {
      // A fresh front for each case, so a stop or clock change from an accepted request cannot
      // reach the next one.
      Front front;
      // A value far below any real time stamp: if the request counts as activity, `last()` rises
      // above 1, otherwise it stays exactly 1.
      front.clock->set(1);
      auto request = makeRequest(c.method, path);
      if (c.origin) request.headers.add("Origin", c.origin);
      HttpAnswer answer = call(front.handler, request);
      SCOPED_TRACE(std::string(path) + " " + c.method + " " + (c.origin ? c.origin : "(none)"));
      EXPECT_EQ(answer.status, c.status);
      EXPECT_EQ(answer.body, c.body);
      expectSecurityHeaders(answer);
      if (c.status == 204) {
        EXPECT_GT(front.clock->last(), 1);
      } else {
        EXPECT_EQ(front.clock->last(), 1);
        // A refused request leaves no work for after the write, so a refused quit cannot stop the
        // host later.
        EXPECT_FALSE(answer.afterWrite);
      }
    }
  }
}
CARE_CONCURRENCY_TEST(WindowLifetime, RoutesCheckMethodThenOriginAndMoveTheClockOnlyWhenAllowed);

TEST(WindowLifetime, QuitStopsOnlyAfterTheAnswerWasWrittenAndTheDelay) {
  Front front;
  HttpAnswer answer = call(front.handler, makeRequest("POST", "/__quit", {{"Origin", kLocalOrigin}}));
  ASSERT_EQ(answer.status, 204);
  // Asserted because the test calls it below, and calling an empty function would throw.
  ASSERT_TRUE(answer.afterWrite);
  // 150 ms is three times the quit delay, so a delay counted from the request instead of from the
  // write would already have ended.
  EXPECT_FALSE(front.stop->waitFor(150ms)) << "nothing happens before the answer is written";
  const auto written = std::chrono::steady_clock::now();
  // The test plays the server's part here: running `afterWrite` is what starts the 50 ms delay.
  answer.afterWrite();
  EXPECT_TRUE(front.stop->waitFor(2s));
  // `written` was taken before the call, so the span covers the whole delay; 45 ms leaves a margin
  // of 5 ms under the configured 50. The 2 s above is only an upper bound.
  EXPECT_GE(std::chrono::steady_clock::now() - written, 45ms);
}
CARE_CONCURRENCY_TEST(WindowLifetime, QuitStopsOnlyAfterTheAnswerWasWrittenAndTheDelay);

// One check follows each closing, 300 ms later, and looks at how old the last activity is by then.
TEST(WindowLifetime, ClosingStopsAfterTheWaitUnlessActivityArrived) {
  {
    Front front;  // closing wait 300 ms, quiet 200 ms
    call(front.handler, makeRequest("POST", "/__closing", {{"Origin", kLocalOrigin}}));
    EXPECT_FALSE(front.stop->waitFor(150ms));
    EXPECT_TRUE(front.stop->waitFor(2s)) << "a window closed alone stops the host";
  }
  {
    Front front;
    call(front.handler, makeRequest("POST", "/__closing", {{"Origin", kLocalOrigin}}));
    // The heartbeat has to land between 100 and 300 ms after the closing. Sent at 150 ms, it is
    // 150 ms old at the check, which is under the 200 ms quiet time.
    std::this_thread::sleep_for(150ms);
    // A reload sends a heartbeat at once.
    call(front.handler, makeRequest("POST", "/__heartbeat", {{"Origin", kLocalOrigin}}));
    // This wait runs until about 750 ms after the closing, well past the check at 300 ms, so a
    // wrong stop would be seen.
    EXPECT_FALSE(front.stop->waitFor(600ms)) << "activity within the quiet time keeps it running";
  }
}
CARE_CONCURRENCY_TEST(WindowLifetime, ClosingStopsAfterTheWaitUnlessActivityArrived);

// Ties the shipped page to what the injection expects: a closing tag must exist, and exactly one,
// so that the first match is the real end of the document.
TEST(BuiltinFiles, WebTreeHoldsAStartPageWithOneClosingTag) {
  FileTree web;
  ASSERT_TRUE(builtinFiles().subtree("web", &web).isOk());
  const BuiltinFile* index = web.find("index.html");
  ASSERT_NE(index, nullptr);
  const std::string page(index->data);
  const auto first = page.find("</html>");
  // Must hold before the next search: `npos + 1` wraps to 0 and would search the page from its
  // start.
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(page.find("</html>", first + 1), std::string::npos);
  EXPECT_NE(page.find("<style", first), std::string::npos) << "a style block trails the tag";
  // Tags are stored with their quotes, the form in which the ETag header and the conditional
  // requests use them.
  EXPECT_EQ(index->etag.front(), '"');

  FileTree none;
  // An unknown directory is reported as a failure, so a mistyped name does not pass as an empty
  // tree.
  EXPECT_FALSE(builtinFiles().subtree("nothing", &none).isOk());
}

// Browsers ask every origin for /favicon.ico, and the start page names its icons: each is
// a built-in file, answered as an image under the front's usual headers, never a 404.
TEST(BuiltinFiles, AppIconsAreServedAsImages) {
  auto web = std::make_shared<FileTree>();
  ASSERT_TRUE(builtinFiles().subtree("web", web.get()).isOk());
  Front front(web);

  const HttpAnswer ico = front.get("/favicon.ico");
  EXPECT_EQ(ico.status, 200);
  EXPECT_EQ(ico.headers.get("Content-Type"), "image/x-icon");
  // Guards the reads below: the fixed ICO header is 6 bytes long, and indexing a shorter body
  // would be invalid.
  ASSERT_GE(ico.body.size(), 6u);
  // The length is passed explicitly because the literal starts with a NUL and would otherwise give
  // an empty string.
  EXPECT_EQ(ico.body.substr(0, 4), std::string("\0\0\1\0", 4)) << "an icon file's header";
  // Byte 4 is the low byte of the little-endian image count. The cast keeps a value above 127 from
  // turning negative where `char` is signed.
  EXPECT_GT(static_cast<unsigned char>(ico.body[4]), 0u) << "at least one image";
  expectSecurityHeaders(ico);

  const HttpAnswer svg = front.get("/favicon.svg");
  EXPECT_EQ(svg.status, 200);
  EXPECT_EQ(svg.headers.get("Content-Type"), "image/svg+xml");
  EXPECT_EQ(svg.body.rfind("<svg", 0), 0u);
  expectSecurityHeaders(svg);

  // Whatever icon the start page names is there.
  const std::string page = front.get("/").body;
  // Matches this exact attribute order and spacing; a link written differently is not followed or
  // counted.
  constexpr std::string_view kIcon = "<link rel=\"icon\" href=\"";
  int named = 0;
  for (auto at = page.find(kIcon); at != std::string::npos; at = page.find(kIcon, at + 1)) {
    const auto start = at + kIcon.size();
    // Takes the text up to the closing quote. The request below puts a slash in front, so
    // favicon.svg is asked for as /favicon.svg and the page's links are expected to be relative.
    const std::string href = page.substr(start, page.find('"', start) - start);
    ++named;
    EXPECT_EQ(front.get("/" + href).status, 200) << href;
  }
  // Without this the loop could match nothing and the test would still pass.
  EXPECT_GE(named, 2) << "the start page names its icons";
}

}  // namespace
