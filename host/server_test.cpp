/*
 * Drives a real HttpServer over loopback sockets and checks what a client sees: the answers, the
 * closings and their timing. Most tests build a ServerFixture, which binds a free port and runs
 * `serve` on a thread of its own, then talk to it through raw connections, so that unfinished or
 * malformed requests can be sent byte for byte. Handlers run on the server's threads, so they
 * report back through atomics, and a test that needs a busy handler holds it at a gate and waits
 * for its flag before looking. The tests at the end cover the listener and the loopback client.
 */
#include "server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "test_support.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A server on a free port, served on a thread of its own.
class ServerFixture {
 public:
  // `prepare` sets what must be set before the server serves.
  ServerFixture(Handler handler, ServerLimits limits = {},
                const std::function<void(HttpServer&)>& prepare = {}) {
    std::unique_ptr<Listener> listener;
    EXPECT_TRUE(listenLoopback(0, &listener).isOk());
    // Must be read before the next line moves the listener into the server, which leaves this
    // pointer null.
    port = listener->port();
    server = std::make_unique<HttpServer>(std::move(listener), std::move(handler), limits);
    if (prepare) prepare(*server);
    // Started in the constructor body because the lambda writes `result`, which is declared after
    // `serving`: by now every member exists. The socket already listens, so a client that connects
    // before `serve` runs waits in the system's queue instead of being refused.
    serving = std::thread([this] { result = server->serve(); });
  }
  // `closeNow` makes `serve` return, which lets the join end. Without the join, destroying the
  // running std::thread would terminate the whole test program.
  ~ServerFixture() {
    server->closeNow();
    serving.join();
  }

  std::uint16_t port = 0;
  std::unique_ptr<HttpServer> server;
  std::thread serving;
  Status result;
};

// Writes what the server parsed back into the body: `GET /a.js?v=1` comes back as `GET /a.js q=v=1
// b=`. The request body stands last, so a client that has read up to the end of it holds the whole
// answer.
Handler echoHandler() {
  return [](const HttpRequest& request, HttpAnswer& answer) {
    answer.status = 200;
    answer.headers.set("Content-Type", "text/plain");
    answer.body = request.method + " " + request.path + " q=" + request.query + " b=" + request.body;
  };
}

// The limits are far enough apart for the elapsed time to tell which one closed a connection: a
// request cut after 900 ms was not cut by the 400 ms header limit. The body cap is small so that a
// 5000 byte body exceeds it.
ServerLimits shortLimits() {
  ServerLimits limits;
  limits.header = 400ms;
  limits.request = 900ms;
  limits.write = 1500ms;
  limits.idle = 600ms;
  limits.maxBodyBytes = 1000;
  return limits;
}

TEST(HttpServer, AnswersRequestsAndKeepsConnectionsAlive) {
  ServerFixture fixture(echoHandler());
  RawClient client(fixture.port);
  ASSERT_TRUE(client.connected());
  client.send("GET /a.js?v=1 HTTP/1.1\r\nHost: x\r\n\r\n");
  // With an empty body `b=` ends the answer, so nothing of it is left over to be mistaken for the
  // second one.
  std::string first = client.readUntil("b=", 2s);
  EXPECT_NE(first.find("HTTP/1.1 200 OK"), std::string::npos) << first;
  EXPECT_NE(first.find("GET /a.js q=v=1 b="), std::string::npos) << first;
  // Goes out on the same socket. HTTP/1.1 keeps a connection open unless told otherwise, so
  // neither request carries a Connection field.
  client.send("POST /p HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\nhello");
  std::string second = client.readUntil("b=hello", 2s);
  EXPECT_NE(second.find("POST /p q= b=hello"), std::string::npos) << second;
}
CARE_CONCURRENCY_TEST(HttpServer, AnswersRequestsAndKeepsConnectionsAlive);

TEST(HttpServer, HeadAnswersCarryTheLengthButNoBody) {
  ServerFixture fixture([](const HttpRequest&, HttpAnswer& answer) {
    answer.status = 200;
    answer.body = "0123456789";
  });
  RawClient client(fixture.port);
  // `Connection: close` makes the closing mark the end of the answer, so a body sent by mistake
  // would be in `got` too.
  client.send("HEAD / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  std::string got;
  ASSERT_TRUE(client.waitClosed(2s, &got));
  EXPECT_NE(got.find("Content-Length: 10\r\n"), std::string::npos) << got;
  // The 4 skips the blank line that ends the header; whatever follows it would be a body.
  EXPECT_EQ(got.substr(got.find("\r\n\r\n") + 4), "");
}
CARE_CONCURRENCY_TEST(HttpServer, HeadAnswersCarryTheLengthButNoBody);

TEST(HttpServer, ABlockedHandlerDoesNotStallOtherClients) {
  Gate gate;
  std::atomic<bool> slowStarted{false};
  ServerFixture fixture([&](const HttpRequest& request, HttpAnswer& answer) {
    if (request.path == "/slow") {
      // Set before the gate, so once the test sees the flag the handler is known to occupy its
      // thread.
      slowStarted = true;
      gate.pass();
    }
    answer.body = request.path;
  });
  RawClient slow(fixture.port);
  slow.send("GET /slow HTTP/1.1\r\nHost: x\r\n\r\n");
  while (!slowStarted) std::this_thread::sleep_for(5ms);
  // The slow request is still inside its handler while these are answered.
  for (int i = 0; i < 3; ++i) {
    EXPECT_NE(rawGet(fixture.port, "/fast").find("/fast"), std::string::npos);
  }
  // Only now can the first handler return; its client has been waiting on the same connection all
  // along.
  gate.open();
  EXPECT_NE(slow.readUntil("/slow", 2s).find("/slow"), std::string::npos);
}
CARE_CONCURRENCY_TEST(HttpServer, ABlockedHandlerDoesNotStallOtherClients);

TEST(HttpServer, CutsOffATricklingHeaderAtTheHeaderDeadlineWhileServingOthers) {
  // The real limits: 5 s for the header, whatever the pace of the bytes.
  ServerFixture fixture(echoHandler());
  RawClient trickler(fixture.port);
  const auto started = Clock::now();
  std::atomic<bool> cut{false};
  // Sends a byte every 100 ms. The 40 bytes of `header` last about 4 s, then endless `a`s lengthen
  // the field value, so the header never completes and no gap is long enough for an inactivity
  // timer. The 8 s bound ends the loop even if the server never cuts the connection.
  std::thread dripping([&] {
    const std::string header = "GET /drip HTTP/1.1\r\nHost: x\r\nX-Padding: ";
    for (std::size_t i = 0; !cut && Clock::now() - started < 8s; ++i) {
      if (!trickler.send(i < header.size() ? header.substr(i, 1) : std::string("a"))) break;
      std::this_thread::sleep_for(100ms);
    }
  });
  // Others are served meanwhile.
  std::this_thread::sleep_for(1s);
  EXPECT_NE(rawGet(fixture.port, "/other").find("GET /other"), std::string::npos);
  std::string got;
  // Reads on this thread while the other one still sends. The wait begins about 1 s in, so it
  // reaches to about 8 s, well past the 5 s deadline.
  const bool closed = trickler.waitClosed(7s, &got);
  const auto after = Clock::now() - started;
  // Stops the sender at its next turn, so the join need not wait for its 8 s bound.
  cut = true;
  dripping.join();
  EXPECT_TRUE(closed);
  EXPECT_EQ(got, "") << "a cut-off request gets no answer";
  // The server counts from the accept, which may lie slightly before `started`, so the lower bound
  // is 200 ms under the limit. The upper one leaves room for a slow machine.
  EXPECT_GE(after, 4800ms);
  EXPECT_LE(after, 6500ms);
}
CARE_CONCURRENCY_TEST(HttpServer, CutsOffATricklingHeaderAtTheHeaderDeadlineWhileServingOthers);

TEST(HttpServer, AppliesTheRequestIdleAndBodyLimits) {
  ServerFixture fixture(echoHandler(), shortLimits());
  {  // The header arrives in time, the body never completes: cut at the request deadline.
    RawClient client(fixture.port);
    const auto started = Clock::now();
    // The header is whole at once, which satisfies the 400 ms limit, but just 3 of the 10
    // announced bytes follow, so the 900 ms request limit is the one that ends it.
    client.send("POST /p HTTP/1.1\r\nHost: x\r\nContent-Length: 10\r\n\r\nabc");
    std::string got;
    EXPECT_TRUE(client.waitClosed(3s, &got));
    EXPECT_EQ(got, "");
    // 800 ms is below the request limit but twice the header limit, so a cut by the wrong deadline
    // fails here.
    EXPECT_GE(Clock::now() - started, 800ms);
  }
  {  // An idle kept-alive connection is closed after the idle limit.
    RawClient client(fixture.port);
    client.send("GET /one HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_NE(client.readUntil("b=", 2s).find("GET /one"), std::string::npos);
    // Taken when the client has the answer, a little after the server finished writing it; hence
    // 500 ms below for an idle limit of 600 ms.
    const auto answered = Clock::now();
    EXPECT_TRUE(client.waitClosed(3s));
    EXPECT_GE(Clock::now() - answered, 500ms);
  }
  {  // A body above the server's cap is refused before any handler runs.
    RawClient client(fixture.port);
    // 5000 announced bytes against the cap of 1000.
    client.send("POST /p HTTP/1.1\r\nHost: x\r\nContent-Length: 5000\r\n\r\n" + std::string(5000, 'x'));
    std::string got;
    // The result is dropped: this case is about the 413, not about when the connection closes.
    client.waitClosed(3s, &got);
    EXPECT_NE(got.find("HTTP/1.1 413"), std::string::npos) << got;
  }
  {  // Garbage is answered 400 and the connection ends.
    RawClient client(fixture.port);
    client.send("NOT HTTP AT ALL\r\n\r\n");
    std::string got;
    EXPECT_TRUE(client.waitClosed(3s, &got));
    EXPECT_NE(got.find("HTTP/1.1 400"), std::string::npos) << got;
  }
}
CARE_CONCURRENCY_TEST(HttpServer, AppliesTheRequestIdleAndBodyLimits);

TEST(HttpServer, DropsAnAnswerThatMissesTheWriteDeadline) {
  ServerLimits limits = shortLimits();
  limits.write = 300ms;
  ServerFixture fixture(
      [](const HttpRequest&, HttpAnswer& answer) {
        // The write deadline runs from the end of the request header and includes the handler. It
        // passes at about 300 ms, so the answer finished at 600 ms comes too late.
        std::this_thread::sleep_for(600ms);
        answer.body = "late";
      },
      limits);
  RawClient client(fixture.port);
  client.send("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
  std::string got;
  EXPECT_TRUE(client.waitClosed(3s, &got));
  EXPECT_EQ(got.find("late"), std::string::npos) << got;
}
CARE_CONCURRENCY_TEST(HttpServer, DropsAnAnswerThatMissesTheWriteDeadline);

TEST(HttpServer, AfterWriteRunsOnceTheAnswerWasSent) {
  std::promise<void> ran;
  ServerFixture fixture([&](const HttpRequest&, HttpAnswer& answer) {
    answer.status = 204;
    // `set_value` throws when called a second time, so the promise also stands for a single run.
    answer.afterWrite = [&] { ran.set_value(); };
  });
  std::string got = rawGet(fixture.port, "/quit");
  EXPECT_NE(got.find("HTTP/1.1 204"), std::string::npos) << got;
  // The client may hold the answer before the callback has run, so this waits for it instead of
  // checking at once.
  EXPECT_EQ(ran.get_future().wait_for(2s), std::future_status::ready);
}
CARE_CONCURRENCY_TEST(HttpServer, AfterWriteRunsOnceTheAnswerWasSent);

TEST(HttpServer, GracefulShutdownLetsRunningRequestsFinishAndClosesIdleOnes) {
  Gate gate;
  std::atomic<bool> started{false};
  std::unique_ptr<Listener> listener;
  ASSERT_TRUE(listenLoopback(0, &listener).isOk());
  const auto port = listener->port();
  // Built without the fixture because the test stops the server itself and then checks what
  // `serve` returned.
  HttpServer server(std::move(listener), [&](const HttpRequest& request, HttpAnswer& answer) {
    if (request.path == "/work") {
      started = true;
      gate.pass();
    }
    answer.body = "done " + request.path;
  });
  Status served;
  std::thread serving([&] { served = server.serve(); });

  RawClient idle(port);
  idle.send("GET /first HTTP/1.1\r\nHost: x\r\n\r\n");
  // The answer must have arrived first: only then is this connection kept alive and idle rather
  // than in the middle of a request.
  ASSERT_NE(idle.readUntil("done /first", 2s).find("done /first"), std::string::npos);
  RawClient busy(port);
  busy.send("GET /work HTTP/1.1\r\nHost: x\r\n\r\n");
  while (!started) std::this_thread::sleep_for(5ms);

  // `shutdown` blocks until the running request is done, and that request waits for a gate this
  // thread opens, so the call needs a thread of its own.
  auto stopping = std::async(std::launch::async, [&] { return server.shutdown(3s); });
  EXPECT_TRUE(idle.waitClosed(1s)) << "an idle connection is closed at once";
  // Leaves the stop some time in which it could wrongly cut the busy connection. Together with the
  // wait above it stays within the 3 s grace.
  std::this_thread::sleep_for(200ms);
  gate.open();
  EXPECT_NE(busy.readUntil("done /work", 2s).find("done /work"), std::string::npos);
  EXPECT_TRUE(stopping.get().isOk());
  // `served` is written by the serving thread, so it may be read only after this join.
  serving.join();
  EXPECT_TRUE(served.isOk());
  EXPECT_FALSE(RawClient(port).connected()) << "no new connections after the stop";
}
CARE_CONCURRENCY_TEST(HttpServer, GracefulShutdownLetsRunningRequestsFinishAndClosesIdleOnes);

TEST(HttpServer, GracefulShutdownReportsRequestsThatOutlastTheGrace) {
  // The handler thread may still be leaving the gate after the test has returned, so
  // it shares the gate and the flag instead of pointing into this frame.
  auto gate = std::make_shared<Gate>();
  auto started = std::make_shared<std::atomic<bool>>(false);
  std::unique_ptr<Listener> listener;
  ASSERT_TRUE(listenLoopback(0, &listener).isOk());
  const auto port = listener->port();
  HttpServer server(std::move(listener), [gate, started](const HttpRequest&, HttpAnswer&) {
    *started = true;
    gate->pass();
  });
  std::thread serving([&] { (void)server.serve(); });
  RawClient busy(port);
  busy.send("GET /stuck HTTP/1.1\r\nHost: x\r\n\r\n");
  while (!*started) std::this_thread::sleep_for(5ms);
  // The handler is held at the gate for the whole 300 ms, so the grace must run out.
  Status stopped = server.shutdown(300ms);
  EXPECT_FALSE(stopped.isOk());
  // Returns although a handler is still stuck, because serving has ended even when `shutdown`
  // answers an error.
  serving.join();
  gate->open();  // the handler thread may finish after the server has gone
}
CARE_CONCURRENCY_TEST(HttpServer, GracefulShutdownReportsRequestsThatOutlastTheGrace);

TEST(HttpServer, APeerTheCheckRefusesIsClosedBeforeAnythingIsRead) {
  std::atomic<bool> admit{false};
  std::atomic<int> handled{0};
  // Guards `asked`, which the check fills on the I/O thread and the test reads on its own.
  std::mutex mu;
  std::vector<std::pair<std::uint16_t, std::uint16_t>> asked;
  ServerFixture fixture(
      [&](const HttpRequest&, HttpAnswer& answer) {
        ++handled;
        answer.body = "served";
      },
      {},
      [&](HttpServer& server) {
        server.setPeerCheck([&](std::uint16_t peerPort, std::uint16_t localPort) {
          std::lock_guard lock(mu);
          asked.emplace_back(peerPort, localPort);
          return admit.load();
        });
      });
  {
    RawClient refused(fixture.port);
    ASSERT_TRUE(refused.connected());
    refused.send("GET /x HTTP/1.1\r\nHost: x\r\n\r\n");
    std::string got;
    EXPECT_TRUE(refused.waitClosed(2s, &got));
    EXPECT_EQ(got, "") << "a refused peer gets no answer";
  }
  // Checked before `admit` changes, so the zero belongs to the refused connection alone.
  EXPECT_EQ(handled.load(), 0);
  admit = true;
  EXPECT_NE(rawGet(fixture.port, "/x").find("served"), std::string::npos);
  EXPECT_EQ(handled.load(), 1);
  // Declared after the fixture and therefore released before the fixture's destructor stops the
  // server, so a check waiting for the lock could not block that stop.
  std::lock_guard lock(mu);
  // One question per connection: the refused one and the admitted one.
  ASSERT_EQ(asked.size(), 2u);
  for (const auto& [peerPort, localPort] : asked) {
    EXPECT_EQ(localPort, fixture.port);
    // The peer port is the client's own, picked by the system. This and the next line would catch
    // the two ports being swapped or left unset.
    EXPECT_NE(peerPort, 0);
    EXPECT_NE(peerPort, fixture.port);
  }
}
CARE_CONCURRENCY_TEST(HttpServer, APeerTheCheckRefusesIsClosedBeforeAnythingIsRead);

// The raw answer of one request on a fresh connection, read until the server closes.
std::string exchangeRaw(std::uint16_t port, const std::string& text) {
  RawClient client(port);
  client.send(text);
  std::string got;
  // A connection still open after 3 s is not reported, so callers send `Connection: close` or a
  // request they expect to be refused.
  client.waitClosed(3s, &got);
  return got;
}

TEST(HttpServer, RefusesWhatTwoReadersOfTheSameBytesCouldReadDifferently) {
  std::atomic<int> handled{0};
  ServerFixture fixture([&](const HttpRequest& request, HttpAnswer& answer) {
    ++handled;
    // Repeats the fields the cases play with, so a request that slips through shows which value
    // the handler was given.
    answer.body = "seen " + request.headers.get("Host") + " " + request.headers.get("X-Late") + " b=" +
                  request.body;
  });
  // Each text has two plausible readings. In the identity case, for example, one reader takes the
  // bytes after the blank line as the body, while another sees an empty body followed by a second
  // request for /smuggled. The server must pick neither and answer 400.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"a second Host after the good one",
       "GET / HTTP/1.1\r\nHost: 127.0.0.1:43176\r\nHost: evil.example\r\nConnection: close\r\n\r\n"},
      {"a folded line", "GET / HTTP/1.1\r\nHost: x\r\nX-A: one\r\n two\r\nConnection: close\r\n\r\n"},
      {"a folded line with a tab", "GET / HTTP/1.1\r\nHost: x\r\nX-A: one\r\n\ttwo\r\nConnection: close\r\n\r\n"},
      {"identity coding",
       "POST / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: identity\r\n\r\nGET /smuggled HTTP/1.1\r\nHost: x\r\n\r\n"},
      {"gzip then chunked", "POST / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: gzip, chunked\r\n\r\n0\r\n\r\n"},
      {"trailer fields",
       "POST / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n"
       "2\r\nab\r\n0\r\nX-Late: yes\r\n\r\n"},
  };
  for (const auto& [name, text] : cases) {
    SCOPED_TRACE(name);
    const std::string got = exchangeRaw(fixture.port, text);
    // `rfind` with position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(got.rfind("HTTP/1.1 400", 0), 0u) << got;
    EXPECT_EQ(got.find("seen"), std::string::npos) << got;
    // The search starts at index 1 to step over the first status line; a hit would mean that the
    // rest of the bytes was answered as a request of its own.
    EXPECT_EQ(got.find("HTTP/1.1", 1), std::string::npos) << "one answer only: " << got;
  }
  EXPECT_EQ(handled.load(), 0);
  // Plain chunked bodies and single Host fields still pass.
  const std::string chunked = exchangeRaw(
      fixture.port,
      "POST / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: Chunked\r\nConnection: close\r\n\r\n2\r\nab\r\n0\r\n\r\n");
  // The two spaces surround the absent X-Late, which reads as empty. The coding was sent as
  // `Chunked`, so its name must be matched without regard to case.
  EXPECT_NE(chunked.find("seen x  b=ab"), std::string::npos) << chunked;
}
CARE_CONCURRENCY_TEST(HttpServer, RefusesWhatTwoReadersOfTheSameBytesCouldReadDifferently);

TEST(HttpServer, EveryAnswerForbidsTypeSniffing) {
  ServerFixture fixture([](const HttpRequest&, HttpAnswer& answer) { answer.body = "<b>x</b>"; },
                        shortLimits());
  // One answer from each source: the handler, the refusal of a malformed request, and the refusal
  // of a body above the cap (5000 against 1000). The last two are made without the handler, so the
  // field cannot depend on it.
  for (const std::string& text :
       {std::string("GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"),
        std::string("NOT HTTP\r\n\r\n"),
        std::string("POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 5000\r\n\r\n")}) {
    const std::string got = exchangeRaw(fixture.port, text);
    EXPECT_NE(got.find("X-Content-Type-Options: nosniff\r\n"), std::string::npos) << got;
  }
}
CARE_CONCURRENCY_TEST(HttpServer, EveryAnswerForbidsTypeSniffing);

TEST(HttpServer, AnEarlyRefusalIsAnsweredWithoutReadingTheBody) {
  std::atomic<int> handled{0};
  std::atomic<int> looked{0};
  ServerFixture fixture(
      [&](const HttpRequest& request, HttpAnswer& answer) {
        ++handled;
        answer.body = "handled b=" + request.body;
      },
      {},
      [&](HttpServer& server) {
        server.setEarlyCheck([&](const HttpRequest& header) -> std::optional<HttpAnswer> {
          ++looked;
          EXPECT_EQ(header.body, "");
          // An empty optional lets the request go on to its body and the handler; an answer ends
          // it here.
          if (header.headers.get("Origin") == "http://ok") return std::nullopt;
          HttpAnswer refusal;
          plainText(refusal, 403, "refused early");
          return refusal;
        });
      });
  {  // The body is announced but never sent: the answer comes anyway, and the end.
    RawClient client(fixture.port);
    // 4000000 is just under the default cap of 4194304 bytes, so the refusal must come from the
    // early check and not be a 413.
    client.send("POST /p HTTP/1.1\r\nHost: x\r\nOrigin: http://evil\r\nContent-Length: 4000000\r\n\r\nabc");
    std::string got;
    EXPECT_TRUE(client.waitClosed(2s, &got));
    EXPECT_EQ(got.rfind("HTTP/1.1 403", 0), 0u) << got;
    EXPECT_NE(got.find("refused early"), std::string::npos) << got;
    // The announced body stays unread, so the server could not tell where a next request on this
    // connection begins.
    EXPECT_NE(got.find("Connection: close"), std::string::npos) << got;
  }
  {  // No 100 Continue for a refused request.
    RawClient client(fixture.port);
    // Has no Origin, so the check refuses it as well.
    client.send("POST /p HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\nContent-Length: 10\r\n\r\n");
    // Reads up to the refusal's text, so an interim answer sent ahead of it would be in `got`.
    const std::string got = client.readUntil("refused early", 2s);
    EXPECT_EQ(got.find("100 Continue"), std::string::npos) << got;
    EXPECT_NE(got.find("403"), std::string::npos) << got;
  }
  EXPECT_EQ(handled.load(), 0);
  RawClient client(fixture.port);
  client.send("POST /p HTTP/1.1\r\nHost: x\r\nOrigin: http://ok\r\nContent-Length: 5\r\n\r\nhello");
  EXPECT_NE(client.readUntil("b=hello", 2s).find("handled b=hello"), std::string::npos);
  EXPECT_EQ(handled.load(), 1);
  // Two refusals and one request let through: the check looks once at each, while the handler ran
  // once.
  EXPECT_EQ(looked.load(), 3);
}
CARE_CONCURRENCY_TEST(HttpServer, AnEarlyRefusalIsAnsweredWithoutReadingTheBody);

TEST(HttpServer, AFullPoolAnswers503WhileTheOtherLanesGoOn) {
  auto gate = std::make_shared<Gate>();
  auto inside = std::make_shared<std::atomic<int>>(0);
  // The work pool holds three requests (two threads, one place to wait) and the slow pool exactly
  // one, so a few connections fill both.
  ServerLimits limits;
  limits.workThreads = 2;
  limits.workQueue = 1;
  limits.slowThreads = 1;
  limits.slowQueue = 0;
  ServerFixture fixture(
      [gate, inside](const HttpRequest& request, HttpAnswer& answer) {
        // /quick must not reach the gate: it runs on the I/O thread, and blocking there would
        // stall every connection.
        if (request.path != "/quick") {
          ++*inside;
          gate->pass();
        }
        answer.body = "done " + request.path;
      },
      limits,
      [](HttpServer& server) {
        server.setLanes([](const HttpRequest& header) {
          if (header.path == "/quick") return Lane::io;
          return header.path == "/slow" ? Lane::slow : Lane::work;
        });
      });
  // Keeps the held connections open until their answers are read at the end.
  std::vector<std::unique_ptr<RawClient>> held;
  auto send = [&](const std::string& path) {
    held.push_back(std::make_unique<RawClient>(fixture.port));
    held.back()->send("GET " + path + " HTTP/1.1\r\nHost: x\r\n\r\n");
  };
  send("/slow");
  while (inside->load() < 1) std::this_thread::sleep_for(5ms);
  for (int i = 0; i < 3; ++i) send("/work");  // two threads and one waiting
  while (inside->load() < 3) std::this_thread::sleep_for(5ms);
  std::this_thread::sleep_for(100ms);
  // Three are inside: one slow and two work requests. The third /work sits in the queue, and the
  // pause gave it time to start if a thread had wrongly taken it.
  EXPECT_EQ(inside->load(), 3) << "the waiting request waits";
  // A fourth work request finds two running and one waiting, so there is no place left.
  const std::string refused = rawGet(fixture.port, "/work");
  EXPECT_NE(refused.find("HTTP/1.1 503"), std::string::npos) << refused;
  EXPECT_NE(rawGet(fixture.port, "/slow").find("HTTP/1.1 503"), std::string::npos);
  // The quick lane never waits for a pool; a full slow lane leaves the work pool alone.
  EXPECT_NE(rawGet(fixture.port, "/quick").find("done /quick"), std::string::npos);
  gate->open();
  // All four are answered, including the one that was queued and never reached the gate before it
  // opened.
  for (std::size_t i = 0; i < held.size(); ++i) {
    EXPECT_NE(held[i]->readUntil("done /", 2s).find("done /"), std::string::npos) << i;
  }
}
CARE_CONCURRENCY_TEST(HttpServer, AFullPoolAnswers503WhileTheOtherLanesGoOn);

TEST(HttpServer, PastTheConnectionCapTheLongestIdleGoesAndBusyOnesStay) {
  auto gate = std::make_shared<Gate>();
  auto inside = std::make_shared<std::atomic<int>>(0);
  ServerLimits limits;
  limits.maxConnections = 3;
  ServerFixture fixture(
      [gate, inside](const HttpRequest& request, HttpAnswer& answer) {
        if (request.path == "/hold") {
          ++*inside;
          gate->pass();
        }
        answer.body = "done " + request.path;
      },
      limits);
  RawClient keptAlive(fixture.port);
  keptAlive.send("GET /first HTTP/1.1\r\nHost: x\r\n\r\n");
  // Waiting for the answer makes this connection idle before the others open, so it is the one
  // that has waited longest later on.
  ASSERT_NE(keptAlive.readUntil("done /first", 2s).find("done /first"), std::string::npos);
  // Connects but sends nothing, which makes it the first to go although `keptAlive` has been idle
  // for longer.
  RawClient silent(fixture.port);
  RawClient busy(fixture.port);
  busy.send("GET /hold HTTP/1.1\r\nHost: x\r\n\r\n");
  while (inside->load() < 1) std::this_thread::sleep_for(5ms);
  // Full: the silent one goes first, then the kept-alive one; the busy one stays.
  EXPECT_NE(rawGet(fixture.port, "/a").find("done /a"), std::string::npos);
  EXPECT_TRUE(silent.waitClosed(2s));
  // Takes the place `silent` left: `keptAlive`, `busy` and this one make three.
  RawClient later(fixture.port);
  later.send("GET /later HTTP/1.1\r\nHost: x\r\n\r\n");
  ASSERT_NE(later.readUntil("done /later", 2s).find("done /later"), std::string::npos);
  // Both `keptAlive` and `later` are idle now, and the new connection must cost the one that has
  // waited longer.
  EXPECT_NE(rawGet(fixture.port, "/b").find("done /b"), std::string::npos);
  EXPECT_TRUE(keptAlive.waitClosed(2s)) << "the longest idle goes";
  // Shows that the younger idle connection was spared and still works.
  later.send("GET /again HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_NE(later.readUntil("done /again", 2s).find("done /again"), std::string::npos);
  // With every connection busy a new one is closed unread.
  RawClient busy2(fixture.port);
  busy2.send("GET /hold HTTP/1.1\r\nHost: x\r\n\r\n");
  while (inside->load() < 2) std::this_thread::sleep_for(5ms);
  // Opened only after `busy2` is inside its handler; a connection that had not sent anything yet
  // would itself count as idle. The idle one left to give way is `later`.
  RawClient busy3(fixture.port);
  busy3.send("GET /hold HTTP/1.1\r\nHost: x\r\n\r\n");
  while (inside->load() < 3) std::this_thread::sleep_for(5ms);
  RawClient refused(fixture.port);
  refused.send("GET /c HTTP/1.1\r\nHost: x\r\n\r\n");
  std::string got;
  EXPECT_TRUE(refused.waitClosed(2s, &got));
  // `busy`, `busy2` and `busy3` are all in their handlers, so nothing can give way and the
  // newcomer is closed without even a 503.
  EXPECT_EQ(got, "");
  gate->open();
  EXPECT_NE(busy.readUntil("done /hold", 2s).find("done /hold"), std::string::npos);
}
CARE_CONCURRENCY_TEST(HttpServer, PastTheConnectionCapTheLongestIdleGoesAndBusyOnesStay);

TEST(HttpServer, BodiesInFlightStayWithinTheBudget) {
  ServerLimits limits;
  limits.maxBodyBytesInFlight = 1000;
  std::atomic<int> handled{0};
  ServerFixture fixture(
      [&](const HttpRequest& request, HttpAnswer& answer) {
        ++handled;
        answer.body = "b=" + request.body;
      },
      limits);
  RawClient first(fixture.port);
  // Announces 800 bytes but sends 10: the budget counts what is announced, so 800 of the 1000 are
  // taken already.
  first.send("POST /p HTTP/1.1\r\nHost: x\r\nContent-Length: 800\r\n\r\n" + std::string(10, 'a'));
  std::this_thread::sleep_for(200ms);  // its body is being read
  // 800 + 300 = 1100 exceeds the 1000, so this is refused although its own body would fit.
  const std::string second = exchangeRaw(
      fixture.port, "POST /p HTTP/1.1\r\nHost: x\r\nContent-Length: 300\r\n\r\n");
  EXPECT_EQ(second.rfind("HTTP/1.1 503", 0), 0u) << second;
  // Completes the 800 bytes, which shows that the refusal next to it left this request alone.
  first.send(std::string(790, 'a'));
  EXPECT_NE(first.readUntil("aaaa", 2s).find("b=aaa"), std::string::npos);
  // Once the first is answered its share is free again.
  const std::string third = exchangeRaw(
      fixture.port, "POST /p HTTP/1.1\r\nHost: x\r\nContent-Length: 300\r\nConnection: close\r\n\r\n" +
                        std::string(300, 'c'));
  EXPECT_NE(third.find("b=ccc"), std::string::npos) << third;
  // The first and the third; the refused one never reached the handler.
  EXPECT_EQ(handled.load(), 2);
}
CARE_CONCURRENCY_TEST(HttpServer, BodiesInFlightStayWithinTheBudget);

TEST(Listener, ASecondListenOnAHeldPortFails) {
  std::unique_ptr<Listener> first, second;
  ASSERT_TRUE(listenLoopback(0, &first).isOk());
  // `first` is still alive and holds the port, so asking for the same number must fail.
  EXPECT_FALSE(listenLoopback(first->port(), &second).isOk());
}

TEST(LoopbackClient, ReadsAtMostTheAskedBytesAndHonoursItsDeadline) {
  ServerFixture fixture([](const HttpRequest& request, HttpAnswer& answer) {
    answer.status = 202;
    // 5000 bytes of filler put the Origin far behind the 1024 bytes asked for, so none of it may
    // show up in the answer.
    answer.body = std::string(5000, 'm') + request.headers.get("Origin");
  });
  LoopbackAnswer answer;
  HeaderMap headers;
  headers.set("Origin", "http://127.0.0.1:43176");
  // A body longer than the limit is cut and still answers ok: 1024 of at least 5000 bytes arrive.
  ASSERT_TRUE(loopbackRequest(fixture.port, "GET", "/__health", headers, 2s, 1024, &answer).isOk());
  EXPECT_EQ(answer.status, 202);
  EXPECT_EQ(answer.body, std::string(1024, 'm'));

  // A holder of the port that accepts but never answers.
  std::unique_ptr<Listener> silent;
  // No server runs on this listener, but the system completes connections to a listening socket by
  // itself, so the client connects and then waits for an answer that never comes.
  ASSERT_TRUE(listenLoopback(0, &silent).isOk());
  const auto started = Clock::now();
  EXPECT_FALSE(loopbackRequest(silent->port(), "GET", "/__health", {}, 300ms, 1024, &answer).isOk());
  // Well above the 300 ms deadline to allow for a slow machine, yet low enough to catch a call
  // that ignores it.
  EXPECT_LT(Clock::now() - started, 2s);
}

}  // namespace
