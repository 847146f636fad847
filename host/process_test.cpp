// Process-level tests: they start the real host executable on the fixed port
// 127.0.0.1:43176, so CTest runs them one at a time.
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "process_support.h"
#include "server.h"
#include "test_support.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Starts the real host program against whatever holds its fixed port and checks exit codes,
// standard error and stored data. PortHolder plays another program on that port and records the
// requests it gets, while the fixture clears the port first and gives a test its own folder. Tests
// wait for the host to serve, act on it over HTTP, then ask it to quit and wait for its exit. All
// of them share one port, so a holder or host must be gone before the next one can bind.
constexpr std::uint16_t kPort = kHostPort;
// Searched for as a substring of the host's standard error, so it has to match the host's wording
// exactly.
constexpr const char* kRefusal =
    "이전 금잔화 프로그램이 아직 실행 중입니다. 이전 프로그램을 종료한 뒤 다시 실행해 주세요.";

// A stand-in that holds the port the way an older program would, answering /__health
// with its marker and letting the port go on /__quit when `yields` is true.
class PortHolder {
 public:
  PortHolder(std::string marker, bool yields) : marker_(std::move(marker)), yields_(yields) {
    std::unique_ptr<Listener> listener;
    for (int i = 0; i < 100 && !listenLoopback(kPort, &listener); ++i) std::this_thread::sleep_for(50ms);
    // EXPECT rather than ASSERT, because ASSERT returns from the function and cannot be used in a
    // constructor. After a failure the object stays without a server, which the destructor allows
    // for.
    EXPECT_TRUE(listener) << "port 43176 is busy";
    if (!listener) return;
    server_ = std::make_unique<HttpServer>(
        std::move(listener), [this](const HttpRequest& request, HttpAnswer& answer) {
          // No lane choice is set, so this handler runs on the server's worker threads while the
          // test thread may be reading seen_.
          std::lock_guard lock(mu_);
          // Requests with this header get the marker but are not recorded, so they cannot upset
          // the exact lists that the tests compare with seen().
          if (request.headers.has("X-Test-Probe")) {
            answer.body = marker_;
            return;
          }
          seen_.push_back(request.method + " " + request.path + " origin=" + request.headers.get("Origin"));
          if (request.path == "/__health") {
            answer.body = marker_ + "\n";
          } else if (request.path == "/__quit" && yields_) {
            answer.status = 204;
            // Runs once the write of the 204 has ended, so the asker can get its answer before the
            // port goes.
            answer.afterWrite = [this] {
              quitAt_ = Clock::now();
              // closeNow() waits up to a second for serve() to return. This callback runs on the
              // thread inside serve(), so calling it here directly would hold up the very end it
              // waits for.
              std::thread([this] { server_->closeNow(); }).detach();
            };
          }
        });
    serving_ = std::thread([this] { (void)server_->serve(); });
  }
  ~PortHolder() {
    // serve() returns only after the close, so the join has to come second.
    if (server_) server_->closeNow();
    if (serving_.joinable()) serving_.join();
  }
  std::vector<std::string> seen() {
    std::lock_guard lock(mu_);
    return seen_;
  }

 private:
  std::string marker_;
  bool yields_;
  std::unique_ptr<HttpServer> server_;
  std::thread serving_;
  std::mutex mu_;
  std::vector<std::string> seen_;
  Clock::time_point quitAt_;
};

class HostProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A host left over by an earlier run would make every result here meaningless.
    if (!healthOf().empty()) quitHost();
    // quitHost() does not wait for an answer, so poll until nothing answers: up to 100 pauses of
    // 50 ms, about 5 s.
    for (int i = 0; i < 100 && !healthOf().empty(); ++i) std::this_thread::sleep_for(50ms);
  }
  std::string dataDir() const { return dir_.path() + "/data"; }
  std::string errFile(const char* name) const { return dir_.path() + "/" + name + ".err"; }

  TempDir dir_;
};

TEST_F(HostProcessTest, ServesThenQuitsWithCodeZero) {
  HostProcess host(dataDir(), errFile("host"));
  ASSERT_TRUE(waitServing(10s)) << host.stderrText();
  EXPECT_TRUE(std::ifstream(dataDir() + "/cases").good()) << "the data folder is made at start";
  const std::string page = rawGet(kPort, "/");
  EXPECT_NE(page.find("<script src=\"/desktop-shell.js\"></script></html>"), std::string::npos);
  quitHost();
  EXPECT_EQ(host.waitExit(5s), 0) << host.stderrText();
  EXPECT_TRUE(healthOf().empty());
}

TEST_F(HostProcessTest, ASecondStartLeavesTheFirstServingAndExitsZero) {
  HostProcess first(dataDir(), errFile("first"));
  ASSERT_TRUE(waitServing(10s)) << first.stderrText();
  HostProcess second(dataDir(), errFile("second"));
  EXPECT_EQ(second.waitExit(10s), 0) << second.stderrText();
  EXPECT_EQ(healthOf(), "marigold-session03-desktop-v4");
  // -1 is waitExit's "still running" result, not an exit code.
  EXPECT_EQ(first.waitExit(200ms), -1) << "the first instance keeps running";
  quitHost();
  EXPECT_EQ(first.waitExit(5s), 0);
}

TEST_F(HostProcessTest, AnOlderGenerationIsAskedOnceToQuitAndReplaced) {
  for (const char* marker : {"marigold-unified-desktop-v2", "tally-vale-desktop-prototype-v1"}) {
    SCOPED_TRACE(marker);
    auto holder = std::make_unique<PortHolder>(marker, true);
    HostProcess host(dataDir(), errFile("takeover"));
    ASSERT_TRUE(waitServing(10s)) << host.stderrText();
    // The whole list is compared, so a second quit, a repeated unmarked health request or a quit
    // without the local Origin fails the test.
    EXPECT_EQ(holder->seen(), (std::vector<std::string>{"GET /__health origin=",
                                                        "POST /__quit origin=http://127.0.0.1:43176"}));
    holder.reset();
    quitHost();
    // Waiting for the exit also frees the port for the next round's PortHolder.
    EXPECT_EQ(host.waitExit(5s), 0);
  }
}

TEST_F(HostProcessTest, AForeignHolderOfThePortIsLeftAloneAndStartFails) {
  // The v3 marker differs from the host's own only in its last digit: a similar name is not enough
  // to be asked to quit.
  for (const char* marker : {"some other program", "marigold-session03-desktop-v3", ""}) {
    SCOPED_TRACE(marker);
    // The holder would yield if asked, so a host that wrongly posted a quit would show up in
    // seen().
    PortHolder holder(marker, true);
    HostProcess host(dataDir(), errFile("refused"));
    EXPECT_EQ(host.waitExit(10s), 1);
    EXPECT_NE(host.stderrText().find(kRefusal), std::string::npos) << host.stderrText();
    EXPECT_NE(host.stderrText().find("모란결"), std::string::npos);
    EXPECT_EQ(holder.seen(), (std::vector<std::string>{"GET /__health origin="}))
        << "nothing is posted to a program we do not know";
  }
}

TEST_F(HostProcessTest, AHolderThatNeverAnswersMakesStartFail) {
  // Listens but never accepts: the system still completes the connection, so the host's probe
  // connects and then gets no reply.
  std::unique_ptr<Listener> silent;
  for (int i = 0; i < 100 && !listenLoopback(kPort, &silent); ++i) std::this_thread::sleep_for(50ms);
  ASSERT_TRUE(silent);
  HostProcess host(dataDir(), errFile("silent"));
  EXPECT_EQ(host.waitExit(10s), 1);
  EXPECT_NE(host.stderrText().find(kRefusal), std::string::npos) << host.stderrText();
}

}  // namespace

namespace {

std::string backupBody(int members) {
  std::string list;
  // The comma goes before every member but the first: two members give {"id":"m0"},{"id":"m1"}.
  for (int i = 0; i < members; ++i) list += (i ? "," : "") + std::string("{\"id\":\"m") + std::to_string(i) + "\"}";
  return "{\"revision\":3,\"savedAt\":\"2027-01-05T09:02:00Z\",\"data\":{\"schema\":2,\"members\":[" + list +
         "],\"rows\":[]}}";
}

const HeaderList kFromApp = {{"Host", "127.0.0.1:43176"}, {"Origin", "http://127.0.0.1:43176"}};

}  // namespace

// A power cut while the next copy arrives: the copy before it stays whole and listed,
// and the next start serves it unchanged.
TEST_F(HostProcessTest, AKillWhileACopyArrivesLeavesThePreviousCopyWhole) {
  const std::string first = backupBody(150);
  std::string id;
  {
    HostProcess host(dataDir(), errFile("backup"));
    ASSERT_TRUE(waitServing(10s)) << host.stderrText();
    const HostReply saved = hostRequest("POST", "/api/care-backups", kFromApp, first);
    ASSERT_EQ(saved.status, 201) << saved.body;
    // The 6 skips the characters of "id":" and the 36 is the length of the id that follows.
    id = saved.body.substr(saved.body.find("\"id\":\"") + 6, 36);

    // The next copy: 40 MB announced, a quarter sent, then the process is killed.
    RawClient client(kPort);
    ASSERT_TRUE(client.send("POST /api/care-backups HTTP/1.1\r\nHost: 127.0.0.1:43176\r\n"
                            "Origin: http://127.0.0.1:43176\r\nContent-Length: 41943040\r\n\r\n"
                            "{\"revision\":4,\"savedAt\":\"2027-01-06T09:02:00Z\",\"data\":{\"members\":["));
    // 1 << 20 is 1 MiB, so ten pieces make 10 of the 40 MiB announced. Spaces are legal JSON
    // whitespace, so the body is cut short rather than malformed.
    const std::string piece(1 << 20, ' ');
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(client.send(piece));
    // Also waits for the process to end, so the next host does not meet this one on the port.
    host.kill();
  }
  HostProcess host(dataDir(), errFile("backup-after"));
  ASSERT_TRUE(waitServing(10s)) << host.stderrText();
  const HostReply listed = hostRequest("GET", "/api/care-backups", kFromApp);
  ASSERT_EQ(listed.status, 200);
  EXPECT_NE(listed.body.find("\"id\":\"" + id + "\""), std::string::npos) << listed.body;
  // The 150 is the member count given to backupBody() above.
  EXPECT_NE(listed.body.find("\"members\":150"), std::string::npos);
  // Revision 4 belongs to the interrupted copy, which must not be listed even in part.
  EXPECT_EQ(listed.body.find("\"revision\":4"), std::string::npos);
  const HostReply back = hostRequest("GET", "/api/care-backups/" + id, kFromApp);
  EXPECT_EQ(back.status, 200);
  EXPECT_EQ(back.body, first);
  // Nobody but the page: no Origin is no copy.
  EXPECT_EQ(hostRequest("GET", "/api/care-backups/" + id, {{"Host", "127.0.0.1:43176"}}).status, 403);
  quitHost();
  EXPECT_EQ(host.waitExit(5s), 0);
}
