#include "mcp.h"

#include "platform/platform.h"

class CareStore {
 public:
  std::string root;
};

Status newCareStore(const std::string& root, std::shared_ptr<CareStore>* out) {
  Status made = platform::makeDirs(platform::joinPath(root, "cases"));
  if (!made) return made;
  auto store = std::make_shared<CareStore>();
  store->root = root;
  *out = std::move(store);
  return Status::ok();
}

Handler newCaseExchange(std::shared_ptr<CareStore> /*store*/) {
  return [](const HttpRequest& request, HttpAnswer& answer) {
    answer.status = 404;
    answer.headers.set("Content-Type", "application/json; charset=utf-8");
    answer.headers.set("Cache-Control", "no-store");
    answer.body = "{\"error\":\"지원하지 않는 요청입니다 (" + request.method + ")\"}\n";
  };
}
