#include "fuzz_world.h"

#include <cctype>
#include <cstdlib>

#include "care_time.h"
#include "case_exchange.h"
#include "case_store.h"
#include "json.h"
#include "platform/platform.h"
#include "session03.h"

FuzzWorld& FuzzWorld::get() {
  static FuzzWorld world;
  return world;
}

FuzzWorld::FuzzWorld() {
  if (!newCareStore(dir_.path(), &store_) || !readBridgeKey(dir_.path(), &key_)) std::abort();
  auto receiver = std::make_shared<Session03Receiver>();
  exchange_ = newCaseExchange(store_, session03Tools(receiver));
  BridgeRoutes routes;
  routes.key = key_;
  routes.caseExchange = exchange_;
  routes.session03 = newSession03BrowserRoutes(store_, receiver);
  // No key is set, so a drafting run stops before any model call.
  routes.ai = newAiBridgeRoutes(newAiService(4'096));
  bridge_ = newBridgeHandler(std::move(routes));
  reset();
}

void FuzzWorld::tick() {
  if (++runs_ % 256 == 0) reset();
}

bool FuzzWorld::mayEcho(const HttpRequest& request, const std::string& secret) {
  if (fuzzRequestCarries(request, secret)) handedIn_.insert(secret);
  return handedIn_.count(secret) > 0;
}

void FuzzWorld::reset() {
  handedIn_.clear();
  (void)platform::removeTree(store_->casesDir());
  (void)platform::removeTree(platform::joinPath(dir_.path(), "session03"));
  (void)platform::makeDirs(store_->casesDir());
  const CareTime now = CareTime::now();
  sharedCase known{kFuzzCaseId, "fuzz", "2026-12", CareJson{{"note", "가상 자료"}},
                   careTimestamp(now), careTimestamp(now.plusSeconds(CareStore::kCaseLifeSeconds))};
  if (!store_->write(store_->caseFile(kFuzzCaseId), toJson(known))) std::abort();
}

namespace {

const char* const kMethods[] = {"GET", "POST", "DELETE", "OPTIONS", "PUT", "HEAD", "PATCH"};
const char* const kPrefixes[] = {"",
                                 "/api/care-mcp/",
                                 "/api/care-mcp/cases/",
                                 "/browser-bridge/",
                                 "/browser-bridge/cases/",
                                 "/browser-bridge/session03/",
                                 "/browser-bridge/ai/",
                                 "/__pair"};

std::string pickOf(std::uint8_t pick, FuzzInput& in, std::initializer_list<const char*> fixed) {
  const std::size_t index = pick % (fixed.size() + 1);
  if (index == fixed.size()) return in.line();
  return *(fixed.begin() + index);
}

}  // namespace

HttpRequest fuzzRequest(FuzzInput& in, const std::string& secretHeader, const std::string& secret) {
  const std::uint8_t methodPick = in.byte(), hostPick = in.byte(), originPick = in.byte(),
                     refererPick = in.byte(), secretPick = in.byte(), prefixPick = in.byte();
  HttpRequest request;
  constexpr std::size_t kMethodCount = sizeof(kMethods) / sizeof(kMethods[0]);
  request.method = methodPick % (kMethodCount + 1) == kMethodCount ? in.line()
                                                                   : kMethods[methodPick % (kMethodCount + 1)];
  const std::string host =
      pickOf(hostPick, in, {"127.0.0.1:43176", "localhost:43176", "127.0.0.1:8080", "", "evil.example"});
  if (!host.empty()) request.headers.add("Host", host);
  const std::string origin = pickOf(
      originPick, in, {"", "http://127.0.0.1:43176", kHostedAppOrigin, "http://evil.example", "null"});
  if (!origin.empty()) request.headers.add("Origin", origin);
  const std::string referer =
      pickOf(refererPick, in, {"", "http://127.0.0.1:43176/", "http://evil.example/"});
  if (!referer.empty()) request.headers.add("Referer", referer);
  switch (secretPick % 6) {
    case 0: break;
    case 1: request.headers.add(secretHeader, secret); break;
    case 2: request.headers.add(secretHeader, std::string(secret.size(), '0')); break;
    case 3: request.headers.add(secretHeader, secret.substr(1)); break;
    case 4: {
      std::string upper = secret;
      for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      request.headers.add(secretHeader, upper);
      break;
    }
    default: request.headers.add(secretHeader, in.line()); break;
  }
  constexpr std::size_t kPrefixCount = sizeof(kPrefixes) / sizeof(kPrefixes[0]);
  request.target = kPrefixes[prefixPick % kPrefixCount] + in.line();
  request.splitTarget();
  request.body = in.rest();
  return request;
}

bool fuzzAnswerReadable(const HttpAnswer& answer) {
  if (answer.headers.get("Content-Type") != "application/json; charset=utf-8") return true;
  CareJson value;
  return !answer.body.empty() && answer.body.back() == '\n' &&
         careParse(answer.body, std::string::npos, &value).isOk();
}

bool fuzzRequestCarries(const HttpRequest& request, const std::string& secret) {
  return request.method.find(secret) != std::string::npos ||
         request.target.find(secret) != std::string::npos ||
         request.body.find(secret) != std::string::npos;
}
