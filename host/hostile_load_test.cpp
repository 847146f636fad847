// The real host executable against what other programs on the PC can do in bulk or
// with raw bytes: many large foreign bodies at once, floods of one cheap request,
// more idle connections than the host has descriptors, and requests that HTTP readers
// disagree about. The host must stay within bounded memory and threads, keep
// answering its own window, and refuse the ambiguous requests outright.
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "json.h"
#include "process_support.h"
#include "test_support.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr const char* kLocal = "http://127.0.0.1:43176";
constexpr const char* kRightHost = "127.0.0.1:43176";
constexpr const char* kForeign = "http://evil.example";
// The descriptor limit most systems give a program; the host runs with it here so that
// a flood of connections meets the limit it would meet on a user's PC.
constexpr rlim_t kUsualDescriptors = 1024;

// A value of /proc/<pid>/status in its unit (kB for memory), -1 when absent.
long procStatus(pid_t pid, const std::string& field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field + ":", 0) == 0) return std::atol(line.c_str() + field.size() + 1);
  }
  return -1;
}

std::size_t caseFolders(const std::string& dataDir) {
  std::size_t count = 0;
  if (!fs::exists(dataDir + "/cases")) return 0;
  for (const auto& entry : fs::directory_iterator(dataDir + "/cases")) count += entry.is_directory();
  return count;
}

// The status of the first answer in a raw reply, 0 when none came.
int statusOf(const std::string& reply) {
  if (reply.rfind("HTTP/1.1 ", 0) != 0) return 0;
  return std::atoi(reply.c_str() + 9);
}

// One raw request on a fresh connection; everything received until the host closes it
// or `limit` passes.
std::string rawExchange(const std::string& text, std::chrono::milliseconds limit = 5s) {
  RawClient client(kHostPort);
  if (!client.connected()) return "";
  client.send(text);
  std::string got;
  client.waitClosed(limit, &got);
  return got;
}

class HostileLoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!healthOf().empty()) quitHost();
    for (int i = 0; i < 100 && !healthOf().empty(); ++i) std::this_thread::sleep_for(50ms);
    // The host inherits the limit at its start; this process may then open more.
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limits_), 0);
    rlimit usual = limits_;
    usual.rlim_cur = std::min(kUsualDescriptors, limits_.rlim_max);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &usual), 0);
    host_ = std::make_unique<HostProcess>(dataDir(), dir_.path() + "/host.err");
    rlimit wide = limits_;
    wide.rlim_cur = std::max<rlim_t>(limits_.rlim_cur, std::min<rlim_t>(limits_.rlim_max, 8192));
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &wide), 0);
    ASSERT_TRUE(waitServing(10s)) << host_->stderrText();
    key_ = readSecret(dataDir(), "browser-bridge-key.txt");
    ASSERT_EQ(key_.size(), 64u);
  }
  void TearDown() override {
    ::setrlimit(RLIMIT_NOFILE, &limits_);
    if (!host_) return;
    EXPECT_EQ(host_->waitExit(0ms), -1) << "the host ended under load: " << host_->stderrText();
    EXPECT_EQ(healthOf(5s), kHostMarker);
    quitHost();
    EXPECT_EQ(host_->waitExit(5s), 0) << host_->stderrText();
  }

  std::string dataDir() const { return dir_.path() + "/data"; }
  HeaderList app() const { return {{"Host", kRightHost}, {"Origin", kLocal}}; }

  TempDir dir_;
  rlimit limits_{};
  std::unique_ptr<HostProcess> host_;
  std::string key_;
};

// --- Resources --------------------------------------------------------------------------

TEST_F(HostileLoadTest, ParallelForeignBodiesAreRefusedWithoutBeingHeldInMemory) {
  constexpr int kSenders = 200;
  constexpr std::size_t kBody = 4u << 20;  // the server's own cap: not refused for size
  const std::vector<std::string> heads = {
      std::string("POST /api/care-mcp/cases HTTP/1.1\r\nHost: ") + kRightHost + "\r\nOrigin: " + kForeign,
      std::string("POST /browser-bridge/cases HTTP/1.1\r\nHost: ") + kRightHost + "\r\nOrigin: " + kForeign,
      std::string("POST /__api/setup HTTP/1.1\r\nHost: ") + kRightHost + "\r\nOrigin: " + kForeign,
      "POST /__closing HTTP/1.1\r\nHost: evil.example:43176\r\nOrigin: " + std::string(kLocal),
  };
  const long before = procStatus(host_->pid(), "VmRSS");
  ASSERT_GT(before, 0);
  std::atomic<bool> done{false};
  std::atomic<long> peak{before};
  std::thread sampler([&] {
    while (!done) {
      const long now = procStatus(host_->pid(), "VmRSS");
      if (now > peak) peak = now;
      std::this_thread::sleep_for(10ms);
    }
  });
  StartLine line;
  std::atomic<int> accepted{0};
  std::vector<std::thread> senders;
  const std::string chunk(64u << 10, 'x');
  for (int i = 0; i < kSenders; ++i) {
    senders.emplace_back([&, i] {
      RawClient client(kHostPort);
      line.wait();
      if (!client.send(heads[i % heads.size()] + "\r\nContent-Type: text/plain\r\nContent-Length: " +
                       std::to_string(kBody) + "\r\n\r\n")) {
        return;
      }
      for (std::size_t sent = 0; sent < kBody && client.send(chunk); sent += chunk.size()) {
      }
      const int status = statusOf(client.readUntil("\r\n\r\n", 10s));
      if (status >= 200 && status < 300) ++accepted;
    });
  }
  line.release();
  for (auto& sender : senders) sender.join();
  done = true;
  sampler.join();
  const long highWater = procStatus(host_->pid(), "VmHWM");
  EXPECT_EQ(accepted.load(), 0) << "a foreign request got through";
  // Read whole, the bodies alone would take 800 MB.
  EXPECT_LT(peak.load(), 300'000) << "kB resident at the peak; " << before << " kB before";
  EXPECT_LT(highWater, 300'000) << "kB resident at the high-water mark";
  EXPECT_EQ(caseFolders(dataDir()), 0u);
  EXPECT_EQ(healthOf(2s), kHostMarker);
}

TEST_F(HostileLoadTest, AFloodOfClosingRequestsKeepsTheThreadsBounded) {
  constexpr int kConnections = 20, kEach = 100;  // 2,000 in all
  const std::string closing = std::string("POST /__closing HTTP/1.1\r\nHost: ") + kRightHost +
                              "\r\nOrigin: " + kLocal + "\r\nContent-Length: 0\r\n\r\n";
  std::atomic<int> answered{0};
  std::vector<std::thread> clients;
  for (int c = 0; c < kConnections; ++c) {
    clients.emplace_back([&] {
      RawClient client(kHostPort);
      for (int i = 0; i < kEach; ++i) {
        if (!client.send(closing)) return;
        if (client.readUntil("\r\n\r\n", 5s).find("HTTP/1.1 204") != std::string::npos) ++answered;
      }
    });
  }
  for (auto& client : clients) client.join();
  EXPECT_EQ(answered.load(), kConnections * kEach);
  const long threads = procStatus(host_->pid(), "Threads");
  EXPECT_GT(threads, 0);
  EXPECT_LE(threads, 48) << "threads of the host after 2,000 closing requests";
  // The window's heartbeat still keeps the host: the flood changed nothing else.
  EXPECT_EQ(hostRequest("POST", "/__heartbeat", app()).status, 204);
}

TEST_F(HostileLoadTest, MoreIdleConnectionsThanDescriptorsLeaveTheWindowServed) {
  constexpr int kKeptAlive = 750, kSilent = 750;
  const std::string health = std::string("GET /__health HTTP/1.1\r\nHost: ") + kRightHost + "\r\n\r\n";
  std::vector<std::unique_ptr<RawClient>> idle;
  for (int i = 0; i < kKeptAlive; ++i) {
    idle.push_back(std::make_unique<RawClient>(kHostPort));
    // Past the host's connection cap older idle ones may be let go; either is fine.
    idle.back()->send(health);
    idle.back()->readUntil(kHostMarker, 2s);
  }
  for (int i = 0; i < kSilent; ++i) idle.push_back(std::make_unique<RawClient>(kHostPort));
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(healthOf(5s), kHostMarker);
  EXPECT_EQ(hostRequest("GET", "/api/care-mcp/cases", app(), {}, 5s).status, 200);
  EXPECT_EQ(hostRequest("POST", "/__heartbeat", app(), {}, 5s).status, 204);
}

// --- Protocol ---------------------------------------------------------------------------

TEST_F(HostileLoadTest, RefusesRequestsThatReadersOfTheSameBytesCouldReadDifferently) {
  const std::string host = std::string("Host: ") + kRightHost + "\r\n";
  {  // A second Host after the good one: which one would the checks have seen?
    const std::string got =
        rawExchange("GET /__health HTTP/1.1\r\n" + host + "Host: evil.example\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(statusOf(got), 400) << got;
  }
  {  // A folded line continues the field before it.
    const std::string got = rawExchange("GET /__health HTTP/1.1\r\n" + host +
                                        "X-Note: one\r\n two\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(statusOf(got), 400) << got;
  }
  {  // "identity" would read as no body, and the body as a second request.
    const std::string got = rawExchange(
        "POST /__heartbeat HTTP/1.1\r\n" + host + "Origin: " + kLocal +
        "\r\nTransfer-Encoding: identity\r\n\r\nGET /__health HTTP/1.1\r\n" + host + "\r\n");
    EXPECT_EQ(statusOf(got), 400) << got;
    EXPECT_EQ(got.find(kHostMarker), std::string::npos) << "the body was served as a request: " << got;
  }
  {  // Trailer fields would come after every check ran on the header: a share that ends in
     // one is refused and not stored, whatever the header allowed.
    const std::string share =
        careEncode(CareJson{{"label", "trailer"}, {"month", "2026-12"}, {"evidence", {{"note", "a"}}}});
    char size[16];
    std::snprintf(size, sizeof size, "%zx", share.size());
    const std::string got = rawExchange(
        "POST /api/care-mcp/cases HTTP/1.1\r\n" + host + "Origin: " + kLocal +
        "\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n" + size +
        "\r\n" + share + "\r\n0\r\nOrigin: http://evil.example\r\n\r\n");
    EXPECT_EQ(statusOf(got), 400) << got;
    EXPECT_EQ(caseFolders(dataDir()), 0u);
  }
}

TEST_F(HostileLoadTest, ThousandsOfRangesGetTheFileOnce) {
  const HostReply whole = hostRequest("GET", "/theme.css", {{"Host", kRightHost}});
  ASSERT_EQ(whole.status, 200);
  ASSERT_GT(whole.body.size(), 5'000u);
  std::string ranges = "bytes=0-0";
  for (int i = 1; i < 5'000; ++i) ranges += "," + std::to_string(i) + "-" + std::to_string(i);
  const HostReply many = hostRequest("GET", "/theme.css", {{"Host", kRightHost}, {"Range", ranges}});
  EXPECT_EQ(many.status, 200);
  EXPECT_EQ(many.body, whole.body);
  const HostReply few = hostRequest("GET", "/theme.css", {{"Host", kRightHost}, {"Range", "bytes=0-9,20-29"}});
  EXPECT_EQ(few.status, 206) << "a few ranges are still answered in parts";
}

TEST_F(HostileLoadTest, EveryAnswerOfTheHostForbidsTypeSniffing) {
  const HeaderList right = {{"Host", kRightHost}};
  const HeaderList hosted = {{"Host", kRightHost}, {"Origin", CARE_HOSTED_APP_ORIGIN}, {"X-Marigold-Browser-Key", key_}};
  struct Probe {
    const char* name;
    const char* method;
    const char* target;
    HeaderList headers;
    int status;
  };
  const std::vector<Probe> probes = {
      {"pairing page", "GET", "/__pair", right, 200},
      {"settings page", "GET", "/__api/settings", right, 200},
      {"bridge status", "GET", "/browser-bridge/status", hosted, 200},
      {"bridge refusal", "GET", "/browser-bridge/status", {{"Host", kRightHost}, {"Origin", kForeign}}, 403},
      {"bridge unknown route", "GET", "/browser-bridge/nothing", hosted, 404},
      {"settings refusal", "POST", "/__api/setup", {{"Host", kRightHost}, {"Origin", kForeign}}, 403},
      {"start page", "GET", "/", right, 200},
      {"health", "GET", "/__health", right, 200},
      {"missing file", "GET", "/nothing.js", right, 404},
      {"rebinding", "GET", "/", {{"Host", "evil.example"}}, 403},
  };
  for (const Probe& probe : probes) {
    SCOPED_TRACE(probe.name);
    const HostReply reply = hostRequest(probe.method, probe.target, probe.headers);
    EXPECT_EQ(reply.status, probe.status) << reply.head;
    EXPECT_EQ(reply.header("X-Content-Type-Options"), "nosniff") << reply.head;
  }
  const std::string bad = rawExchange("NOT HTTP\r\n\r\n");
  EXPECT_EQ(statusOf(bad), 400) << bad;
  EXPECT_NE(bad.find("X-Content-Type-Options: nosniff"), std::string::npos) << bad;
}

}  // namespace
