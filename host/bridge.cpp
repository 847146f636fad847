#include "bridge.h"

#include <string_view>
#include <utility>

#include "address.h"
#include "case_exchange.h"
#include "ids.h"
#include "json.h"
#include "page_theme.h"
#include "platform/platform.h"
#include "session03.h"

namespace {

constexpr std::string_view kBridgePrefix = "/browser-bridge";
constexpr std::string_view kSession03Prefix = "/browser-bridge/session03/";
constexpr std::string_view kAiPrefix = "/browser-bridge/ai/";
constexpr std::string_view kCasesPrefix = "/browser-bridge/cases";
constexpr std::string_view kStatusPath = "/browser-bridge/status";
constexpr std::string_view kPairPath = "/__pair";
constexpr std::string_view kCaseExchangeBase = "/api/care-mcp";
constexpr std::string_view kBackupsPrefix = "/browser-bridge/care-backups";
constexpr std::string_view kBackupsBase = "/api/care-backups";
constexpr std::string_view kToolSuffix = "/tool";
constexpr std::size_t kKeyRandomBytes = kBridgeKeyLength / 2;
constexpr const char* kOldKeyTemp = ".write-new";

constexpr const char* kPairCsp =
    "default-src 'none'; style-src 'unsafe-inline'; frame-ancestors 'none'; "
    "form-action 'none'; base-uri 'none'";

// The hosted origin receives the key through the window's address: it must be an
// origin only (no path, no trailing slash), and served over TLS unless it is this
// machine's loopback address, where nobody on the network can stand in for it.
constexpr bool hostedOriginShapeValid(std::string_view origin) {
  constexpr std::string_view tls = "https://";
  constexpr std::string_view loopback = "http://127.0.0.1";
  std::string_view authority;
  if (origin.substr(0, tls.size()) == tls) {
    authority = origin.substr(tls.size());
    if (authority.empty()) return false;
  } else if (origin.substr(0, loopback.size()) == loopback) {
    std::string_view port = origin.substr(loopback.size());
    if (port.empty()) return true;
    if (port[0] != ':' || port.size() < 2) return false;
    for (char c : port.substr(1)) {
      if (c < '0' || c > '9') return false;
    }
    return true;
  } else {
    return false;
  }
  for (char c : authority) {
    if (c == '/' || c == '?' || c == '#' || c == '@' || c == '\\' || c <= ' ') return false;
  }
  return true;
}
static_assert(hostedOriginShapeValid(CARE_HOSTED_APP_ORIGIN),
              "CARE_HOSTED_APP_ORIGIN must be an https origin without a path (or the loopback "
              "address over http)");

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

bool endsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

std::string htmlEscaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

// The page reloads itself every minute: each reload passes the dispatcher, which keeps
// the host alive while the page is open. It runs no script, so the key leaves it only
// by the user's own copy. It wears the app's look (page_theme.h) but names no icon: its
// policy admits no image.
std::string pairingPage(const std::string& key, const std::string& hostedOrigin) {
  std::string page =
      "<!DOCTYPE html>\n"
      "<html lang=\"ko\">\n"
      "<head>\n"
      "<meta charset=\"utf-8\">\n"
      "<meta http-equiv=\"refresh\" content=\"60\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<title>금잔화 클로드 연결</title>\n";
  page += kHostPageStyle;
  page +=
      "</head>\n"
      "<body>\n"
      "<main>\n"
      "<p class=\"eyebrow\">금잔화 어시스트</p>\n"
      "<h1>금잔화 클로드 연결 보조 프로그램</h1>\n"
      "<p>이 창을 열어 두세요. [연결코드 보기]를 눌러 코드를 복사한 뒤 웹앱의 상담일지에서 "
      "[Claude Desktop 연결]을 누르고 입력하세요.</p>\n"
      "<details>\n"
      "<summary>연결코드 보기</summary>\n"
      "<label for=\"bridge-key\">연결코드</label>\n"
      "<textarea id=\"bridge-key\" class=\"code\" rows=\"3\" readonly>";
  page += htmlEscaped(key);
  page +=
      "</textarea>\n"
      "<p class=\"hint\">복사한 뒤 [연결코드 보기]를 다시 눌러 숨겨 주세요.</p>\n"
      "</details>\n"
      "<p class=\"notice\">연결코드는 다른 사람에게 보내지 마세요. Claude 설정에 입력하는 API 키가 "
      "아닙니다.</p>\n"
      "<p class=\"open-app\"><a href=\"";
  page += htmlEscaped(hostedOrigin);
  page +=
      "/\" target=\"_blank\" rel=\"noopener noreferrer\">금잔화 웹앱 열기</a></p>\n"
      "<p>Claude Desktop에는 함께 받은 금잔화-로컬-MCP.mcpb 확장을 설치하세요.</p>\n"
      "</main>\n"
      "</body>\n"
      "</html>\n";
  return page;
}

class Bridge {
 public:
  explicit Bridge(BridgeRoutes routes) : routes_(std::move(routes)) {}

  void handle(const HttpRequest& request, HttpAnswer& answer) const {
    if (refuses(request, answer)) return;
    if (request.path == kPairPath) return pair(answer);
    if (request.method == "OPTIONS") {
      answer.headers.set("Access-Control-Allow-Methods", "GET, POST, DELETE, OPTIONS");
      answer.headers.set("Access-Control-Allow-Headers", "Content-Type, X-Marigold-Browser-Key");
      answer.headers.set("Access-Control-Allow-Private-Network", "true");
      answer.status = 204;
      answer.body.clear();
      return;
    }
    route(request, answer);
  }

  // Every check of the bridge, all on the header: the early check and the handler both
  // run it, so a request is refused alike whether its body was read or not. Fills the
  // refusal and answers true.
  bool refuses(const HttpRequest& request, HttpAnswer& answer) const {
    answer.headers.set("Cache-Control", "no-store");
    answer.headers.set("Referrer-Policy", "no-referrer");
    if (request.headers.get("Host") != kLocalHost) {
      plainText(answer, 403, "Host not allowed");
      return true;
    }
    // Typed into the address bar the pairing page comes without an Origin; fetched by a
    // page it carries that page's origin, and only the host's own pages may read the key.
    if (request.path == kPairPath) {
      const bool fromHere =
          !request.headers.has("Origin") || request.headers.get("Origin") == kLocalOrigin;
      if (request.method == "GET" && fromHere) return false;
      plainText(answer, 403, "Forbidden");
      return true;
    }
    if (!request.headers.has("Origin") ||
        request.headers.get("Origin") != routes_.hostedOrigin) {
      careError(answer, 403, kBridgeOriginRefused);
      return true;
    }
    answer.headers.set("Access-Control-Allow-Origin", routes_.hostedOrigin);
    answer.headers.set("Vary", "Origin");
    if (request.method == "OPTIONS") return false;
    if (!careSameSecret(request.headers.get(kBridgeKeyHeader), routes_.key)) {
      careError(answer, 403, kBridgeKeyRefused);
      return true;
    }
    return false;
  }

 private:
  void pair(HttpAnswer& answer) const {
    answer.status = 200;
    answer.headers.set("Content-Type", "text/html; charset=utf-8");
    answer.headers.set("Content-Security-Policy", kPairCsp);
    answer.body = pairingPage(routes_.key, routes_.hostedOrigin);
  }

  void route(const HttpRequest& request, HttpAnswer& answer) const {
    const std::string& path = request.path;
    if (startsWith(path, kSession03Prefix)) return routes_.session03(request, answer);
    if (startsWith(path, kAiPrefix)) return routes_.ai(request, answer);
    if (path == kStatusPath && request.method == "GET") {
      careJSON(answer, 200, CareJson{{"connected", true}, {"transport", "local-browser-bridge"}});
      return;
    }
    // The tools answer only to the assistant's token, which a browser cannot send this
    // way; a tool path is not even passed on.
    if (startsWith(path, kCasesPrefix) && !endsWith(path, kToolSuffix)) {
      return relay(request, answer);
    }
    const bool backups = path == kBackupsPrefix ||
                         startsWith(path, std::string(kBackupsPrefix) + "/");
    if (backups && routes_.careBackups) {
      HttpRequest copy = request;
      copy.target = std::string(kBackupsBase) + request.target.substr(kBackupsPrefix.size());
      copy.splitTarget();
      copy.headers.set("Origin", kLocalOrigin);
      return routes_.careBackups(copy, answer);
    }
    careError(answer, 404, kBridgeUnknownRoute);
  }

  // The copy speaks as the host's own window, so the case exchange's app test passes;
  // it goes straight to the exchange, so the answer keeps the bridge's headers.
  void relay(const HttpRequest& request, HttpAnswer& answer) const {
    HttpRequest copy = request;
    copy.target = std::string(kCaseExchangeBase) + request.target.substr(kBridgePrefix.size());
    copy.splitTarget();
    copy.headers.set("Origin", kLocalOrigin);
    routes_.caseExchange(copy, answer);
  }

  BridgeRoutes routes_;
};

}  // namespace

Status readBridgeKey(const std::string& dataDir, std::string* key) {
  const std::string path = platform::joinPath(dataDir, kBridgeKeyFile);
  // The fixed temporary name of older versions: whatever sits there now (a link, say)
  // is removed itself and never written through.
  const std::string oldTemp = path + kOldKeyTemp;
  const platform::EntryKind oldKind = platform::entryKind(oldTemp);
  if (oldKind == platform::EntryKind::file || oldKind == platform::EntryKind::other) {
    (void)platform::removeFile(oldTemp);
  }
  if (Status kept = careKeepPrivate(path); !kept) return kept;
  std::string text;
  bool notFound = false;
  if (Status read = platform::readFile(path, &text, &notFound); !read && !notFound) return read;
  // A file without a whole key is what a crash during an older version's first write
  // left (empty or cut short): no window can be paired with it, so a new key takes
  // nothing from anyone, and the window pairs again by itself.
  if (notFound || careTrimmed(text).size() != kBridgeKeyLength) {
    if (Status drawn = careRandomHex(kKeyRandomBytes, &text); !drawn) return drawn;
    if (Status written = careReplaceFile(path, text); !written) return written;
  }
  std::string trimmed = careTrimmed(text);
  if (trimmed.size() != kBridgeKeyLength) return Status::error(kBridgeKeyMalformed);
  *key = std::move(trimmed);
  return Status::ok();
}

Handler newBridgeHandler(BridgeRoutes routes, EarlyCheck* check) {
  auto bridge = std::make_shared<const Bridge>(std::move(routes));
  if (check) {
    *check = [bridge](const HttpRequest& header) -> std::optional<HttpAnswer> {
      HttpAnswer answer;
      if (bridge->refuses(header, answer)) return answer;
      return std::nullopt;
    };
  }
  return [bridge](const HttpRequest& request, HttpAnswer& answer) { bridge->handle(request, answer); };
}

Status newBrowserBridge(std::shared_ptr<CareStore> store, std::shared_ptr<AiService> ai,
                        std::shared_ptr<Session03Receiver> receiver, Handler* out,
                        EarlyCheck* check, Handler careBackups) {
  BridgeRoutes routes;
  if (Status read = readBridgeKey(store->root(), &routes.key); !read) return read;
  routes.caseExchange = newCaseExchange(store, session03Tools(receiver));
  routes.session03 = newSession03BrowserRoutes(store, std::move(receiver));
  routes.ai = newAiBridgeRoutes(std::move(ai));
  routes.careBackups = std::move(careBackups);
  *out = newBridgeHandler(std::move(routes), check);
  return Status::ok();
}
