/*
 * Runs the host program as a child process and speaks HTTP to it over loopback, for tests. A
 * HostProcess holds the child from fork until its exit status is collected, while the free
 * functions talk to whatever listens on kHostPort and know nothing of that object. A test
 * therefore starts the process, waits until waitServing succeeds, sends its requests, and ends
 * with quitHost and waitExit; the destructor kills a child not yet collected.
 */
#include "process_support.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "http.h"
#include "ids.h"
#include "server.h"
#include "test_support.h"

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

HostProcess::HostProcess(const std::string& dataDir, const std::string& errFile) : errFile_(errFile) {
  pid_ = ::fork();
  // Only the child enters here. If execl fails it leaves with 127, which waitExit then reports
  // like an ordinary exit code.
  if (pid_ == 0) {
    int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(err, 2);
    ::setenv("CARE_DESKTOP_TEST", "1", 1);
    ::setenv("MARIGOLD_MCP_DATA_DIR", dataDir.c_str(), 1);
    ::execl(CARE_HOST_EXE, CARE_HOST_EXE, static_cast<char*>(nullptr));
    ::_exit(127);
  }
}

HostProcess::~HostProcess() {
  if (pid_ > 0 && !exited_) kill();
}

// Gives the exit code, or 128 plus the signal number (SIGKILL, 9, gives 137), or -1 when the limit
// passes with the child still running.
int HostProcess::waitExit(std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  while (Clock::now() < deadline) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      exited_ = true;
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    std::this_thread::sleep_for(10ms);
  }
  return -1;
}

void HostProcess::kill() {
  // Once collected, the pid may belong to another process, so it must not be signalled again.
  if (pid_ <= 0 || exited_) return;
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
  exited_ = true;
}

std::string HostProcess::stderrText() const { return readText(errFile_); }

std::string healthOf(std::chrono::milliseconds limit) {
  LoopbackAnswer answer;
  HeaderMap headers;
  headers.set("Host", "127.0.0.1:43176");
  headers.set("X-Test-Probe", "1");  // the port holders leave the test's own probes out
  if (!loopbackRequest(kHostPort, "GET", "/__health", headers, limit, 1024, &answer)) return {};
  return answer.body;
}

bool waitServing(std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  while (Clock::now() < deadline) {
    // The whole body must equal the marker, so another program answering on the port does not
    // count.
    if (healthOf() == kHostMarker) return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

void quitHost() {
  LoopbackAnswer answer;
  HeaderMap headers;
  headers.set("Origin", "http://127.0.0.1:43176");
  (void)loopbackRequest(kHostPort, "POST", "/__quit", headers, 2s, 0, &answer);
}

std::string HostReply::header(const std::string& name) const {
  std::istringstream lines(head);
  std::string line;
  std::getline(lines, line);  // the status line
  while (std::getline(lines, line)) {
    const auto colon = line.find(':');
    if (colon == std::string::npos || !equalsIgnoreCase(line.substr(0, colon), name)) continue;
    std::string value = line.substr(colon + 1);
    return careTrimmed(value);
  }
  return {};
}

HostReply hostRequest(const std::string& method, const std::string& target,
                      const HeaderList& headers, const std::string& body,
                      std::chrono::milliseconds limit) {
  HostReply reply;
  RawClient client(kHostPort);
  if (!client.connected()) return reply;
  std::string request = method + " " + target + " HTTP/1.1\r\n";
  for (const auto& [name, value] : headers) request += name + ": " + value + "\r\n";
  if (!body.empty() || method == "POST") request += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  // Closing marks the end of the answer, which waitClosed below waits for.
  request += "Connection: close\r\n\r\n";
  // A host that refuses early may close before the whole body is sent; its answer
  // still counts.
  (void)client.send(request + body);
  std::string got;
  (void)client.waitClosed(limit, &got);
  const auto end = got.find("\r\n\r\n");
  if (got.rfind("HTTP/1.1 ", 0) != 0 || end == std::string::npos) return reply;
  // "HTTP/1.1 " is 9 characters long, so "HTTP/1.1 403 Forbidden" gives 403.
  reply.status = std::atoi(got.c_str() + 9);
  reply.head = got.substr(0, end);
  reply.body = got.substr(end + 4);
  return reply;
}

std::string readSecret(const std::string& dataDir, const std::string& file) {
  return careTrimmed(readText(dataDir + "/" + file));
}
