#include "main.h"

#include <thread>

#include "ai.h"
#include "bridge.h"
#include "builtin.h"
#include "address.h"
#include "front.h"
#include "care_backups.h"
#include "case_exchange.h"
#include "case_store.h"
#include "ids.h"
#include "platform/platform.h"
#include "server.h"
#include "session03.h"
#include "unified.h"

namespace {

constexpr auto kProbeTimeout = std::chrono::seconds(2);
constexpr std::size_t kProbeBodyBytes = 1024;
constexpr int kListenRetries = 20;
constexpr auto kListenRetryGap = std::chrono::milliseconds(100);
constexpr auto kShutdownGrace = std::chrono::seconds(3);

bool isOlderGeneration(const std::string& marker) {
  for (const char* older : kOlderMarkers) {
    if (marker == older) return true;
  }
  return false;
}

constexpr const char* kForeignOnPort =
    "다른 사용자 계정의 프로그램이 금잔화 연결 주소(127.0.0.1:43176)를 쓰고 있어 시작하지 "
    "않았습니다. 연결정보는 보내지 않았습니다. PC를 다시 시작한 뒤 실행해 주세요.";

// Whether what listens on the port is this account's: the loopback port is open to
// every account of the PC, and only our own instance may be asked to quit or be handed
// the window (whose address carries the bridge key). An owner that cannot be learnt
// counts as foreign.
bool portHeldByUs() {
  bool same = false;
  return platform::loopbackListenerIsOwnUser(kPort, &same) && same;
}

enum class Claim { held, otherInstance, foreign, failed };

// Steps 1–3 of start-up: hold the port, or learn that this generation already runs.
Claim claimAddress(std::unique_ptr<Listener>* listener) {
  if (listenLoopback(kPort, listener)) return Claim::held;
  if (!portHeldByUs()) return Claim::foreign;
  LoopbackAnswer probe;
  if (!loopbackRequest(kPort, "GET", "/__health", {}, kProbeTimeout, kProbeBodyBytes, &probe)) {
    return Claim::failed;
  }
  const std::string marker = careTrimmed(probe.body);
  if (marker == kInstanceMarker) return Claim::otherInstance;
  if (!isOlderGeneration(marker)) return Claim::failed;
  if (!portHeldByUs()) return Claim::foreign;
  HeaderMap headers;
  headers.set("Origin", kLocalOrigin);
  LoopbackAnswer ignored;
  (void)loopbackRequest(kPort, "POST", "/__quit", headers, kProbeTimeout, 0, &ignored);
  for (int attempt = 0; attempt < kListenRetries; ++attempt) {
    std::this_thread::sleep_for(kListenRetryGap);
    if (listenLoopback(kPort, listener)) return Claim::held;
  }
  return Claim::failed;
}

}  // namespace

std::string careDataDir() {
  std::string override = platform::getEnv("MARIGOLD_MCP_DATA_DIR");
  // The override is used as it stands, without the two subfolders added below.
  if (!override.empty()) return override;
  std::string base = platform::getEnv("LOCALAPPDATA");
  if (base.empty()) base = platform::userConfigDir();
  return platform::joinPath(platform::joinPath(base, "TallyValePrototype"), "MCP");
}

Handler newDispatcher(std::shared_ptr<ActivityClock> clock, Handler ai, Handler bridge,
                      Handler front) {
  // Captured by value, so the handler shares ownership of the clock and may outlive this call.
  return [clock, ai, bridge, front](const HttpRequest& request, HttpAnswer& answer) {
    const std::string& path = request.path;
    if (path.rfind("/__api/", 0) == 0) {
      clock->touch();
      ai(request, answer);
    } else if (path == "/__pair" || path.rfind("/browser-bridge/", 0) == 0) {
      clock->touch();
      bridge(request, answer);
    } else {
      // No touch here: the front handler is given the same clock in its options and decides itself
      // what counts as activity.
      front(request, answer);
    }
  };
}

EarlyCheck newEarlyCheck(std::shared_ptr<ActivityClock> clock, EarlyCheck bridge, EarlyCheck front) {
  return [clock, bridge, front](const HttpRequest& header) -> std::optional<HttpAnswer> {
    const std::string& path = header.path;
    std::optional<HttpAnswer> refusal;
    if (path.rfind("/__api/", 0) == 0) {
      HttpAnswer answer;
      if (aiLocalRefuses(header, answer)) refusal = std::move(answer);
    } else if (path == "/__pair" || path.rfind("/browser-bridge/", 0) == 0) {
      refusal = bridge(header);
    } else {
      return front(header);
    }
    if (refusal) clock->touch();
    return refusal;
  };
}

Lane laneOf(const HttpRequest& header) {
  const std::string& path = header.path;
  if (path.rfind("/__api/", 0) == 0 || path.rfind("/browser-bridge/ai/", 0) == 0) return Lane::slow;
  if (path.rfind("/browser-bridge/", 0) == 0) {
    return path == "/browser-bridge/status" || header.method == "OPTIONS" ? Lane::io : Lane::work;
  }
  if (path.rfind("/api/care-mcp/", 0) == 0) return Lane::work;
  if (path == kCareBackupsPath || path.rfind(std::string(kCareBackupsPath) + "/", 0) == 0) {
    return Lane::work;
  }
  return Lane::io;
}

StreamChoice newBackupStreams(std::shared_ptr<CareBackups> backups) {
  return [backups](const HttpRequest& header, std::size_t* maxBytes) -> std::shared_ptr<BodySink> {
    if (header.method != "POST") return nullptr;
    if (header.path != kCareBackupsPath && header.path != kCareBackupsBridgePath) return nullptr;
    *maxBytes = kCareBackupMaxBytes;
    return backups->newUpload();
  };
}

void runIdleWatcher(const ActivityClock& clock, StopSignal& stop, std::chrono::milliseconds tick,
                    std::chrono::milliseconds limit) {
  for (;;) {
    // Doubles as the sleep between checks and the way out: a trigger ends it at once, so joining
    // this thread need not wait for a full tick.
    if (stop.waitFor(tick)) return;
    if (clock.quietFor() > limit) {
      stop.trigger();
      return;
    }
  }
}

Status run(const std::vector<std::string>& args) {
  std::unique_ptr<Listener> listener;
  const Claim claim = claimAddress(&listener);
  if (claim == Claim::otherInstance) {
    // Looked at again: the instance that answered may have ended and left the port.
    if (!portHeldByUs()) return Status::error(kForeignOnPort);
    return openApp(careDataDir(), args);
  }
  if (claim == Claim::foreign) return Status::error(kForeignOnPort);
  if (claim == Claim::failed) return Status::error(kStillRunning);

  const std::string dataDir = careDataDir();
  std::shared_ptr<CareStore> store;
  if (Status made = newCareStore(dataDir, &store); !made) return made;

  auto ai = newAiService(kOutputLimitTokens);
  // One receiver for the lane tools of both ways in: the assistant's checks arrive at
  // the local front, the web app asks through the bridge.
  auto receiver = std::make_shared<Session03Receiver>();

  auto backups = std::make_shared<CareBackups>(dataDir);
  if (Status opened = backups->open(); !opened) return opened;
  Handler backupRoutes = [backups](const HttpRequest& request, HttpAnswer& answer) {
    backups->handle(request, answer);
  };

  Handler bridge;
  EarlyCheck bridgeCheck;
  if (Status made = newBrowserBridge(store, ai, receiver, &bridge, &bridgeCheck, backupRoutes); !made) {
    return made;
  }

  auto files = std::make_shared<FileTree>();
  if (Status taken = builtinFiles().subtree("web", files.get()); !taken) return taken;

  auto stop = std::make_shared<StopSignal>();
  auto clock = std::make_shared<ActivityClock>();
  clock->touch();

  WebFrontOptions front;
  front.files = files;
  front.stop = stop;
  front.clock = clock;
  front.caseExchange = newCaseExchange(store, session03Tools(receiver), &front.caseExchangeGuard);
  front.careBackups = backupRoutes;
  front.careBackupsGuard = [backups](const HttpRequest& header, HttpAnswer& answer) {
    return backups->refuses(header, answer);
  };
  EarlyCheck frontCheck;
  Handler aiLocal = newAiLocalRoutes(ai);
  Handler dispatcher = newDispatcher(clock, aiLocal, bridge, newHandler(front, &frontCheck));

  HttpServer server(std::move(listener), dispatcher);
  // Every program of every account on the PC can reach the loopback port; only this
  // account's are served. A connection whose owner cannot be learnt is refused.
  server.setPeerCheck([](std::uint16_t peerPort, std::uint16_t localPort) {
    bool same = false;
    return platform::loopbackPeerIsOwnUser(peerPort, localPort, &same) && same;
  });
  server.setEarlyCheck(newEarlyCheck(clock, bridgeCheck, frontCheck));
  server.setLanes(laneOf);
  server.setStreams(newBackupStreams(backups));
  // Set before the server thread wakes the main thread, so the main thread can tell a
  // server that died from one that was asked to stop.
  std::atomic<bool> serverEnded{false};
  Status serverResult;
  std::thread serving([&] {
    serverResult = server.serve();
    serverEnded.store(true);
    stop->trigger();
  });
  std::thread idle([clock, stop] { runIdleWatcher(*clock, *stop); });

  Status result;
  if (Status opened = openApp(dataDir, args); !opened) {
    server.closeNow();
    result = opened;
  } else {
    while (!stop->waitFor(std::chrono::hours(1))) {
    }
    if (serverEnded.load()) {
      result = serverResult.isOk() ? Status::error("서버가 예기치 않게 멈췄습니다") : serverResult;
    } else {
      result = server.shutdown(kShutdownGrace);
    }
  }
  stop->trigger();  // ends the idle watcher and every waiting closing check
  serving.join();
  idle.join();
  return result;
}
