#include "bridge.h"

Status newBrowserBridge(std::shared_ptr<CareStore> /*store*/, std::shared_ptr<AiService> /*ai*/,
                        Handler* out) {
  *out = [](const HttpRequest&, HttpAnswer& answer) {
    answer.status = 404;
    answer.headers.set("Content-Type", "application/json; charset=utf-8");
    answer.headers.set("Cache-Control", "no-store");
    answer.body = "{\"error\":\"지원하지 않는 요청입니다\"}\n";
  };
  return Status::ok();
}
