// Small helpers shared by the host tests: requests as the browser would send them, a
// temporary folder that cleans itself, a handler call in one line, the body and the
// error message of a JSON answer, files read and written directly, a gate that holds a
// handler until the test lets it go, and a start line that lets racing threads go
// together.
// Thread-safety: Gate and StartLine are made to be shared between threads; the rest
// belongs to the calling thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "http.h"
#include "json.h"

// --- The ThreadSanitizer run -----------------------------------------------------------
// The tests that race threads against each other are marked where they are written:
//   CARE_CONCURRENCY_TEST(Exchange, ConcurrentSharesNeverPassThirtyLiveCases);
// right after the test, in the same namespace. The mark names the test's own class, so
// a test renamed without its mark fails to compile instead of dropping out of the run.
// `host_tests --concurrency-only` runs exactly the marked tests; CTest runs that as the
// entry labelled tsan.
#define CARE_CONCURRENCY_TEST(suite, name)                                          \
  [[maybe_unused]] const bool careConcurrencyMark_##suite##_##name =               \
      markConcurrencyTest(#suite "." #name, sizeof(suite##_##name##_Test))

// Records a marked test ("Suite.Name"); answers true so that the mark can be a constant.
bool markConcurrencyTest(const char* fullName, std::size_t testClassSize);
// The marked tests, in the order their marks ran.
const std::vector<std::string>& concurrencyTests();

// A request to the local front: Host "127.0.0.1:43176" unless `headers` names another.
HttpRequest makeRequest(const std::string& method, const std::string& target,
                        std::initializer_list<std::pair<std::string, std::string>> headers = {},
                        std::string body = {});

HttpAnswer call(const Handler& handler, const HttpRequest& request);

// The JSON body of an answer; a body that is not JSON throws, which fails the test.
CareJson bodyOf(const HttpAnswer& answer);

// The message of a JSON error answer ({"error": message}); for any other answer a text
// that starts with "(no error" and shows the body, so that a failed comparison says
// what came instead.
std::string errorOf(const HttpAnswer& answer);

// The whole file, byte for byte; "" when it cannot be read.
std::string readText(const std::string& path);
// Writes `text` as the whole file, creating its folders.
void writeText(const std::string& path, const std::string& text);

// A fresh folder below the system's temporary folder, removed again with everything in
// it when the object goes (and before use, should a stale one exist).
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// A bare TCP client for loopback tests that need to misbehave: send half a header,
// trickle bytes, or sit idle.
class RawClient {
 public:
  explicit RawClient(std::uint16_t port);
  ~RawClient();
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;
  bool connected() const { return fd_ >= 0; }
  // False once the server has closed the connection.
  bool send(const std::string& data);
  // Reads until `needle` has arrived, the peer closed, or `limit` passed.
  std::string readUntil(const std::string& needle, std::chrono::milliseconds limit);
  // Reads until the peer closes or `limit` passes; answers whether it closed.
  bool waitClosed(std::chrono::milliseconds limit, std::string* received = nullptr);

 private:
  int fd_ = -1;
};

// One whole GET on a fresh connection; the raw answer text ("" on failure).
std::string rawGet(std::uint16_t port, const std::string& path,
                   std::chrono::milliseconds limit = std::chrono::seconds(5));

// A gate that blocked handlers wait on until the test opens it.
class Gate {
 public:
  void open() {
    std::lock_guard lock(mu_);
    open_ = true;
    cv_.notify_all();
  }
  void pass() {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return open_; });
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool open_ = false;
};

// Holds racing threads until the test lets them all go at once, so that their requests
// really overlap. The threads spin rather than sleep: woken one by one through a
// condition variable's mutex they would set off staggered.
class StartLine {
 public:
  void wait() const {
    while (!go_.load()) std::this_thread::yield();
  }
  void release() { go_.store(true); }

 private:
  std::atomic<bool> go_{false};
};
