// Start-up, single instance and shutdown of the host. `run` claims 127.0.0.1:43176
// (asking an older generation to quit when it holds the address), builds the pieces,
// serves until the stop signal or the server's end, and stops within 3 s.
// Thread-safety: `run` is called once, from the main thread; the dispatcher it builds
// is called concurrently by the server.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "http.h"
#include "lifecycle.h"
#include "status.h"

inline constexpr std::uint16_t kPort = 43176;
inline constexpr const char* kOlderMarkers[] = {"tally-vale-desktop-prototype-v1",
                                                "marigold-unified-desktop-v2"};
inline constexpr const char* kStillRunning =
    "이전 금잔화 프로그램이 아직 실행 중입니다. 이전 프로그램을 종료한 뒤 다시 실행해 주세요.";
inline constexpr int kOutputLimitTokens = 12'288;

// MARIGOLD_MCP_DATA_DIR when set; otherwise LOCALAPPDATA (or the platform's per-user
// folder) joined with TallyValePrototype and MCP.
std::string careDataDir();

// The top-level dispatcher: /__api/ to the AI service, /__pair and /browser-bridge/ to
// the bridge (both set the activity clock first), everything else to the web front.
Handler newDispatcher(std::shared_ptr<ActivityClock> clock, Handler ai, Handler bridge,
                      Handler front);

// The dispatcher's early check (see EarlyCheck), by the same paths: the bridge's and
// the front's own checks, and the AI service's local routes' gate (aiLocalRefuses). A
// refusal on the AI or bridge paths sets the activity clock, as the dispatcher does.
EarlyCheck newEarlyCheck(std::shared_ptr<ActivityClock> clock, EarlyCheck bridge, EarlyCheck front);

// The server lane of each route (see Lane): the AI service's local routes and drafting
// routes wait on the model API and take the slow lane; the case exchange, the bridge's
// relays and the lanes take the store's lock and write files, and take the work pool;
// the rest (built-in files, the health probe, the window lifetime, the pairing page,
// the bridge status and preflights) never wait and are answered on the I/O thread.
Lane laneOf(const HttpRequest& header);

class CareBackups;
// The requests whose bodies stream (see StreamChoice): a POST of a center's copy, at the
// local front or through the bridge, into a new upload of `backups`, up to its cap.
StreamChoice newBackupStreams(std::shared_ptr<CareBackups> backups);

// Ends the host after more than `limit` without activity, checking every `tick`; ends
// without stopping when the stop signal fires for another reason.
void runIdleWatcher(const ActivityClock& clock, StopSignal& stop,
                    std::chrono::milliseconds tick = std::chrono::seconds(10),
                    std::chrono::milliseconds limit = std::chrono::seconds(900));

// The whole life of the process. `args` are the arguments after the program name.
// An ok answer means exit code 0; an error is shown in the message box (exit code 1).
Status run(const std::vector<std::string>& args);
