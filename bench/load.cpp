// A small loopback load client against the real host executable. It starts the host on
// a fresh data folder (port 43176, so no other host may run), then drives kept-alive
// connections and prints requests per second and latency percentiles of the health
// probe, a case share, the case list with 30 live cases and the bridge status, each
// with 1, 8 and 64 concurrent connections, and the host's resident memory when idle
// and after 10,000 requests. The health probe is also driven against the bare server
// of bench/bare_server.cpp (started here on the next port), in the same run and right
// after the host's run of each count, and the ratio of the two is printed. Prints
// figures only; run on demand.
// Usage: host-load [seconds per run, default 2]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "json.h"
#include "process_support.h"
#include "samples.h"
#include "test_support.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr std::uint16_t kBarePort = kHostPort + 1;

// The bare server, as a child process for the length of the run.
class BareServer {
 public:
  BareServer() {
    pid_ = ::fork();
    if (pid_ == 0) {
      const std::string port = std::to_string(kBarePort);
      ::execl(CARE_BARE_SERVER_EXE, CARE_BARE_SERVER_EXE, port.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  ~BareServer() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  BareServer(const BareServer&) = delete;
  BareServer& operator=(const BareServer&) = delete;

 private:
  pid_t pid_ = -1;
};

// One kept-alive connection that sends a request and reads its whole answer
// (Content-Length bodies, as the host sends them).
class Connection {
 public:
  explicit Connection(std::uint16_t port = kHostPort) : port_(port) { open(); }
  ~Connection() { close(); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // The status, or 0 when the exchange failed (the connection is opened again).
  int exchange(const std::string& request, std::string* body) {
    // The second attempt covers a kept-alive connection that broke between requests: the first
    // send or read fails, the socket is closed and the request goes out again on a new one. A
    // request whose answer got lost is therefore sent twice, and the caller's timing spans both
    // attempts. A refusal such as 403 is still an answer and is returned without a repeat.
    for (int attempt = 0; attempt < 2; ++attempt) {
      if (fd_ < 0) open();
      if (fd_ >= 0 && sendAll(request)) {
        const int status = readAnswer(body);
        if (status > 0) return status;
      }
      close();
    }
    return 0;
  }

 private:
  void open() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port_);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) close();
    buffer_.clear();
  }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  bool sendAll(const std::string& data) {
    for (std::size_t done = 0; done < data.size();) {
      const ssize_t n = ::send(fd_, data.data() + done, data.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return true;
  }
  bool fill() {
    char chunk[16384];
    const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    buffer_.append(chunk, static_cast<std::size_t>(n));
    return true;
  }
  int readAnswer(std::string* body) {
    std::size_t end;
    while ((end = buffer_.find("\r\n\r\n")) == std::string::npos) {
      if (!fill()) return 0;
    }
    const std::string head = buffer_.substr(0, end);
    std::size_t length = 0;
    for (std::size_t at = 0; (at = head.find("\r\n", at)) != std::string::npos;) {
      at += 2;
      if (head.compare(at, 15, "Content-Length:") == 0 || head.compare(at, 15, "content-length:") == 0) {
        length = std::strtoul(head.c_str() + at + 15, nullptr, 10);
      }
    }
    while (buffer_.size() < end + 4 + length) {
      if (!fill()) return 0;
    }
    *body = buffer_.substr(end + 4, length);
    buffer_.erase(0, end + 4 + length);
    if (head.find("Connection: close") != std::string::npos) close();
    return std::atoi(head.c_str() + 9);
  }

  std::uint16_t port_;
  int fd_ = -1;
  std::string buffer_;
};

std::string request(const std::string& method, const std::string& target, const HeaderList& headers,
                    const std::string& body = {}) {
  std::string text = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1:43176\r\n";
  for (const auto& [name, value] : headers) text += name + ": " + value + "\r\n";
  if (!body.empty()) text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  return text + "\r\n" + body;
}

// Reads the VmRSS line that Linux keeps for the process, given in kB. The result is -1 when the
// process has gone or the line is absent.
long residentKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

// One kind of request: `run` sends it on a connection and answers whether it got the
// expected status (and does any untimed clean-up after it).
struct Scenario {
  const char* name;
  std::function<bool(Connection&, Clock::duration*)> run;
  std::uint16_t port = kHostPort;
};

struct Figures {
  double perSecond = 0;
  double p50 = 0, p99 = 0, max = 0;  // milliseconds
  long failed = 0;
  long count = 0;
};

Figures drive(const Scenario& scenario, int connections, std::chrono::milliseconds length) {
  std::mutex mu;
  std::vector<double> latencies;
  std::atomic<long> failed{0};
  const auto began = Clock::now();
  const auto stop = began + length;
  std::vector<std::thread> threads;
  for (int i = 0; i < connections; ++i) {
    threads.emplace_back([&] {
      Connection connection(scenario.port);
      std::vector<double> mine;
      while (Clock::now() < stop) {
        Clock::duration took{};
        if (!scenario.run(connection, &took)) ++failed;
        mine.push_back(std::chrono::duration<double, std::milli>(took).count());
      }
      std::lock_guard lock(mu);
      latencies.insert(latencies.end(), mine.begin(), mine.end());
    });
  }
  for (auto& thread : threads) thread.join();
  const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
  Figures figures;
  figures.count = static_cast<long>(latencies.size());
  figures.failed = failed;
  figures.perSecond = static_cast<double>(latencies.size()) / seconds;
  std::sort(latencies.begin(), latencies.end());
  if (!latencies.empty()) {
    figures.p50 = latencies[latencies.size() / 2];
    figures.p99 = latencies[std::min(latencies.size() - 1, latencies.size() * 99 / 100)];
    figures.max = latencies.back();
  }
  return figures;
}

template <typename F>
bool timed(Clock::duration* took, F f) {
  const auto began = Clock::now();
  const bool ok = f();
  *took = Clock::now() - began;
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  const auto length = std::chrono::milliseconds(static_cast<long>(1000 * (argc > 1 ? std::atof(argv[1]) : 2.0)));
  if (!healthOf().empty()) {
    std::fprintf(stderr, "a host already runs on 127.0.0.1:43176; quit it first\n");
    return 1;
  }
  BareServer bare;
  TempDir dir;
  const std::string dataDir = dir.path() + "/data";
  HostProcess host(dataDir, dir.path() + "/host.err");
  if (!waitServing(10s)) {
    std::fprintf(stderr, "the host did not start: %s\n", host.stderrText().c_str());
    return 1;
  }
  const std::string key = readSecret(dataDir, "browser-bridge-key.txt");
  const HeaderList app = {{"Origin", "http://127.0.0.1:43176"}};
  const HeaderList bridge = {{"Origin", CARE_HOSTED_APP_ORIGIN}, {"X-Marigold-Browser-Key", key}};
  const std::string share = sampleShareBody(10'000);

  const std::string health = request("GET", "/__health", {});
  const std::string list = request("GET", "/api/care-mcp/cases", app);
  const std::string status = request("GET", "/browser-bridge/status", bridge);
  const std::string shareRequest = request("POST", "/api/care-mcp/cases", app, share);

  auto shareAndRevoke = [&](Connection& connection, Clock::duration* took) {
    std::string body;
    const bool ok = timed(took, [&] { return connection.exchange(shareRequest, &body) == 201; });
    CareJson answer;
    if (ok && careParse(body, std::string::npos, &answer) && answer.contains("caseId")) {
      std::string ignored;
      connection.exchange(request("DELETE", "/api/care-mcp/cases/" + answer["caseId"].get<std::string>(), app),
                          &ignored);
    }
    return ok;
  };
  auto simple = [](const std::string& text, int expected) {
    return [text, expected](Connection& connection, Clock::duration* took) {
      std::string body;
      return timed(took, [&] { return connection.exchange(text, &body) == expected; });
    };
  };

  std::printf("host resident memory, idle after start: %ld KiB\n", residentKiB(host.pid()));

  // 10,000 requests of the four kinds, then the memory again.
  {
    Connection connection;
    std::string body;
    long bad = 0;
    for (int i = 0; i < 10'000; ++i) {
      Clock::duration took;
      switch (i % 4) {
        case 0: bad += !simple(health, 200)(connection, &took); break;
        case 1: bad += !simple(list, 200)(connection, &took); break;
        case 2: bad += !simple(status, 200)(connection, &took); break;
        default: bad += !shareAndRevoke(connection, &took); break;
      }
    }
    std::this_thread::sleep_for(500ms);
    std::printf("host resident memory after 10,000 requests (%ld failed): %ld KiB\n\n", bad,
                residentKiB(host.pid()));
  }

  auto report = [&](const Scenario& scenario) {
    for (int connections : {1, 8, 64}) {
      const Figures f = drive(scenario, connections, length);
      std::printf("%-34s %5d %10.0f %9.3f %9.3f %9.3f %8ld\n", scenario.name, connections, f.perSecond, f.p50,
                  f.p99, f.max, f.failed);
      std::fflush(stdout);
    }
  };
  // The host and the bare server one after the other at each count, so that the
  // machine's pace of the moment is the same for both.
  std::printf("%-34s %5s %10s %9s %9s %9s %8s\n", "GET /__health: host vs bare", "conns", "req/s", "p50 ms",
              "p99 ms", "max ms", "refused");
  for (int connections : {1, 8, 64}) {
    const Figures h = drive({"host", simple(health, 200)}, connections, length);
    const Figures b = drive({"bare", simple(health, 200), kBarePort}, connections, length);
    std::printf("%-34s %5d %10.0f %9.3f %9.3f %9.3f %8ld\n", "  host", connections, h.perSecond, h.p50, h.p99,
                h.max, h.failed);
    std::printf("%-34s %5d %10.0f %9.3f %9.3f %9.3f %8ld\n", "  bare asynchronous server", connections,
                b.perSecond, b.p50, b.p99, b.max, b.failed);
    std::printf("%-34s %5d %10.2fx\n", "  host / bare", connections, b.perSecond > 0 ? h.perSecond / b.perSecond : 0);
    std::fflush(stdout);
  }
  std::printf("\n");
  std::printf("%-34s %5s %10s %9s %9s %9s %8s\n", "request", "conns", "req/s", "p50 ms", "p99 ms", "max ms",
              "refused");
  report({"GET /__health", simple(health, 200)});
  report({"POST case share (10 KB), revoked", shareAndRevoke});
  report({"GET /browser-bridge/status", simple(status, 200)});
  {
    Connection connection;
    std::string body;
    for (int i = 0; i < 30; ++i) {
      if (connection.exchange(shareRequest, &body) != 201) std::fprintf(stderr, "a share was refused: %s\n", body.c_str());
    }
  }
  report({"GET case list, 30 live cases", simple(list, 200)});
  std::printf("\nhost resident memory at the end: %ld KiB\n", residentKiB(host.pid()));
  quitHost();
  return host.waitExit(5s) == 0 ? 0 : 1;
}
