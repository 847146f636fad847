#include "ai.h"

class AiService {
 public:
  int outputLimit = 0;
};

std::shared_ptr<AiService> newAiService(int outputLimit) {
  auto service = std::make_shared<AiService>();
  service->outputLimit = outputLimit;
  return service;
}

Handler newAiLocalRoutes(std::shared_ptr<AiService> /*service*/) {
  return [](const HttpRequest&, HttpAnswer& answer) {
    answer.status = 404;
    answer.headers.set("Content-Type", "application/json; charset=utf-8");
    answer.headers.set("Cache-Control", "no-store");
    answer.body = "{\"error\":\"지원하지 않는 요청입니다\"}\n";
  };
}

Handler newAiBridgeRoutes(std::shared_ptr<AiService> /*service*/) {
  return [](const HttpRequest&, HttpAnswer& answer) {
    answer.status = 404;
    answer.headers.set("Content-Type", "application/json; charset=utf-8");
    answer.headers.set("Cache-Control", "no-store");
    answer.body = "{\"error\":\"지원하지 않는 요청입니다\"}\n";
  };
}
