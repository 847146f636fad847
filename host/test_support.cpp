#include "test_support.h"

#include <cstdlib>
#include <filesystem>
#include <random>

HttpRequest makeRequest(const std::string& method, const std::string& target,
                        std::initializer_list<std::pair<std::string, std::string>> headers,
                        std::string body) {
  HttpRequest request;
  request.method = method;
  request.target = target;
  request.splitTarget();
  bool hostGiven = false;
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

TempDir::TempDir() {
  std::random_device random;
  auto base = std::filesystem::temp_directory_path();
  path_ = (base / ("marigold-test-" + std::to_string(random()) + std::to_string(random()))).string();
  std::filesystem::remove_all(path_);
  std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}
