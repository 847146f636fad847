// The browser bridge: the one door through which the hosted web app, running in the
// user's browser, reaches the host. It admits only requests from the hosted app origin
// that carry the bridge key, answers the browser's cross-origin and private-network
// preflights, and hands each request to the part of the host that serves it: the case
// exchange, the session-03 lanes or the AI drafting routes. It also serves the pairing
// page at /__pair, which shows the key so that a window can be paired by hand.
// Thread-safety: the handler keeps the key and its routes read-only after it is built
// and may be called concurrently; the routes behind it take their own locks.
#pragma once

#include <memory>
#include <string>

#include "address.h"
#include "ai.h"
#include "http.h"
#include "case_store.h"
#include "session03.h"
#include "status.h"

// The bridge key's file in the data folder. The key is 64 lower-case hexadecimal
// digits, made once from 32 random bytes and never changed by the host.
inline constexpr const char* kBridgeKeyFile = "browser-bridge-key.txt";
inline constexpr std::size_t kBridgeKeyLength = 64;
inline constexpr const char* kBridgeKeyHeader = "X-Marigold-Browser-Key";

inline constexpr const char* kBridgeKeyMalformed = "웹앱 연결코드 형식을 확인하세요";
inline constexpr const char* kBridgeOriginRefused = "허용된 웹앱에서만 연결할 수 있습니다";
inline constexpr const char* kBridgeKeyRefused = "연결코드를 확인해 주세요";
inline constexpr const char* kBridgeUnknownRoute = "지원하지 않는 요청입니다";

// Reads the bridge key from `dataDir`, creating its file (owner-only, written
// atomically) on the first start and whenever the file holds no whole key (not 64
// characters after trimming). Fails with kCareFolderForeign when the file is another
// account's or a link, and with the platform's error when it cannot be read or written.
Status readBridgeKey(const std::string& dataDir, std::string* key);

// What the bridge hands requests to, once they passed its checks.
struct BridgeRoutes {
  std::string key;
  std::string hostedOrigin = kHostedAppOrigin;
  Handler caseExchange;  // receives the relayed copy below /api/care-mcp/
  Handler session03;     // everything below /browser-bridge/session03/
  Handler ai;            // everything below /browser-bridge/ai/
  Handler careBackups;   // receives the relayed copy below /api/care-backups
};

// With `check`, also the bridge's early check: every refusal of the bridge, all of
// which its header decides (see EarlyCheck).
Handler newBridgeHandler(BridgeRoutes routes, EarlyCheck* check = nullptr);

// The bridge over the store's data folder (key file, case exchange, session-03 lanes)
// and the AI service's drafting routes. `receiver` is the one the host's other case
// exchange was given with the lane tools, so that the lanes see the screen it records.
Status newBrowserBridge(std::shared_ptr<CareStore> store, std::shared_ptr<AiService> ai,
                        std::shared_ptr<Session03Receiver> receiver, Handler* out,
                        EarlyCheck* check = nullptr, Handler careBackups = nullptr);
