/*
 * Builds requests and runs handlers on them in-process, reads their JSON answers, and keeps
 * scratch files for tests. A second path goes through a real loopback socket, where reads are
 * bounded by a deadline so a silent server cannot hang a test. The list of marked tests is the one
 * piece of state shared across test files; it fills during static initialization and is read
 * later.
 */
#include "test_support.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

HttpRequest makeRequest(const std::string& method, const std::string& target,
                        std::initializer_list<std::pair<std::string, std::string>> headers,
                        std::string body) {
  HttpRequest request;
  request.method = method;
  request.target = target;
  request.splitTarget();
  bool hostGiven = false;
  // An empty Host value is a way to ask for no Host at all: {"Host", ""} sets hostGiven, so no
  // default is added, yet the header itself is skipped. Other headers are added even when empty.
  for (const auto& [name, value] : headers) {
    if (equalsIgnoreCase(name, "Host")) hostGiven = true;
    if (!value.empty() || !equalsIgnoreCase(name, "Host")) request.headers.add(name, value);
  }
  if (!hostGiven) request.headers.add("Host", "127.0.0.1:43176");
  request.body = std::move(body);
  return request;
}

HttpAnswer call(const Handler& handler, const HttpRequest& request) {
  HttpAnswer answer;
  handler(request, answer);
  return answer;
}

namespace {

// Filled while the test files' constants are made, before main runs.
std::vector<std::string>& marked() {
  // A function-local static is built on first use, so marks in other source files can append to it
  // whatever order their static initializers run in.
  static std::vector<std::string> tests;
  return tests;
}

}  // namespace

bool markConcurrencyTest(const char* fullName, std::size_t /*testClassSize*/) {
  marked().emplace_back(fullName);
  return true;
}

const std::vector<std::string>& concurrencyTests() { return marked(); }

CareJson bodyOf(const HttpAnswer& answer) { return CareJson::parse(answer.body); }

std::string errorOf(const HttpAnswer& answer) {
  // With exceptions turned off, a body that is not JSON parses to a discarded value; is_object()
  // is then false and the fallback text is returned.
  const CareJson body = CareJson::parse(answer.body, nullptr, false);
  return body.is_object() && body.contains("error") && body["error"].is_string()
             ? body["error"].get<std::string>()
             : "(no error: " + answer.body + ")";
}

std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  // If the file did not open, this insertion only sets a fail state and the text stays empty, so a
  // missing file and an empty one look alike.
  text << in.rdbuf();
  return text.str();
}

void writeText(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  // The temporary stream is closed at the end of this statement, so the text is flushed before the
  // function returns.
  std::ofstream(path, std::ios::binary) << text;
}

TempDir::TempDir() {
  std::random_device random;
  auto base = std::filesystem::temp_directory_path();
  path_ = (base / ("marigold-test-" + std::to_string(random()) + std::to_string(random()))).string();
  std::filesystem::remove_all(path_);
  std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
  // The error_code overload keeps a failed removal from throwing out of the destructor, which
  // would end the test process.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

RawClient::RawClient(std::uint16_t port) {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

RawClient::~RawClient() {
  if (fd_ >= 0) ::close(fd_);
}

bool RawClient::send(const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a SIGPIPE that
    // kills the process. One call may take only part of the data, hence the loop.
    ssize_t n = ::send(fd_, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Returns all bytes received, including any after the needle, and also partial text on timeout or
// close, so callers must check the content. Searching the whole buffer finds a needle split across
// two reads.
std::string RawClient::readUntil(const std::string& needle, std::chrono::milliseconds limit) {
  std::string got;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (got.find(needle) == std::string::npos) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // A negative timeout would make poll wait without end, so an expired deadline has to stop
    // here.
    if (left.count() <= 0) break;
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    char buffer[4096];
    ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    got.append(buffer, static_cast<std::size_t>(n));
  }
  return got;
}

bool RawClient::waitClosed(std::chrono::milliseconds limit, std::string* received) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
    char buffer[4096];
    ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    // A receive error, such as a connection reset, counts as closed just like an orderly end.
    if (n <= 0) return true;
    if (received) received->append(buffer, static_cast<std::size_t>(n));
  }
}

std::string rawGet(std::uint16_t port, const std::string& path, std::chrono::milliseconds limit) {
  RawClient client(port);
  if (!client.connected()) return {};
  client.send("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:43176\r\nConnection: close\r\n\r\n");
  std::string got;
  // The result is ignored: if the limit passes first, whatever arrived by then is returned.
  client.waitClosed(limit, &got);
  return got;
}
