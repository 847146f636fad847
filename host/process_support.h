// Helpers of the tests that start the real host executable on the fixed port
// 127.0.0.1:43176: a run of the executable with its own data folder, the health probe,
// the quit, and whole requests with any headers and body over a fresh connection.
// Thread-safety: a HostProcess belongs to one test thread; the request helpers may be
// called from any thread.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

inline constexpr std::uint16_t kHostPort = 43176;
inline constexpr const char* kHostMarker = "marigold-session03-desktop-v4";

// One run of the host executable (CARE_HOST_EXE of the test's build) with its own data
// folder; standard error goes to a file that the test reads afterwards. The process is
// killed when the object goes and it still runs.
class HostProcess {
 public:
  HostProcess(const std::string& dataDir, const std::string& errFile);
  ~HostProcess();
  HostProcess(const HostProcess&) = delete;
  HostProcess& operator=(const HostProcess&) = delete;

  pid_t pid() const { return pid_; }
  // The exit code, or -1 when it still runs after `limit`.
  int waitExit(std::chrono::milliseconds limit);
  // SIGKILL, as a power cut or the task manager would end it, and wait for the end.
  void kill();
  std::string stderrText() const;

 private:
  pid_t pid_ = -1;
  bool exited_ = false;
  std::string errFile_;
};

// The body of GET /__health, "" when nothing answers within `limit`.
std::string healthOf(std::chrono::milliseconds limit = std::chrono::milliseconds(300));
// Whether a host of this generation answers within `limit`.
bool waitServing(std::chrono::milliseconds limit);
// POST /__quit from the local origin; the answer is not waited for.
void quitHost();

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct HostReply {
  int status = 0;  // 0 when no answer arrived
  std::string head;
  std::string body;
  // The value of the first header `name` (any case), "" when absent.
  std::string header(const std::string& name) const;
};

// One request on a fresh connection to the host ("Connection: close"). `headers` are
// sent as given, so a test decides the Host header itself (none when left out).
HostReply hostRequest(const std::string& method, const std::string& target,
                      const HeaderList& headers, const std::string& body = {},
                      std::chrono::milliseconds limit = std::chrono::seconds(10));

// The trimmed text of a secret file of the data folder (the token, the bridge key).
std::string readSecret(const std::string& dataDir, const std::string& file);
