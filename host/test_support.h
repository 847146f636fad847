// Small helpers shared by the host tests: requests as the browser would send them, a
// temporary folder that cleans itself, and a handler call in one line.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>

#include "http.h"

// A request to the local front: Host "127.0.0.1:43176" unless `headers` names another.
HttpRequest makeRequest(const std::string& method, const std::string& target,
                        std::initializer_list<std::pair<std::string, std::string>> headers = {},
                        std::string body = {});

HttpAnswer call(const Handler& handler, const HttpRequest& request);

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
