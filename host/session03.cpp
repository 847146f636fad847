// Session-03 lanes: the lane file, the derivation of its state, the assistant's two lane
// tools and the browser's four lane routes.
#include "session03.h"

#include <limits>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

#include "ids.h"
#include "platform/platform.h"

namespace {

constexpr const char* kLanesDir = "session03";
// The prefix keeps its closing slash, so what follows it in a path is the bare action:
// "/browser-bridge/session03/queue" leaves "queue".
constexpr std::string_view kRoutePrefix = "/browser-bridge/session03/";

constexpr const char* kIdle = "idle";
constexpr const char* kQueued = "queued";
constexpr const char* kWorking = "working";
constexpr const char* kSubmitted = "submitted";
// Appears only in tool answers. readLane never derives it, so a status read of a lane just handed
// out says "working".
constexpr const char* kReady = "ready";

constexpr const char* kLaneDamaged = "03번 대기 파일의 형식을 확인하세요";
constexpr const char* kBadRequest = "요청 형식을 확인하세요";
constexpr const char* kReadFailed = "03번 대기 상태를 읽지 못했습니다";
constexpr const char* kEarlierWaits =
    "앞 요청이 대기 중입니다. 기존 요청을 완료하거나 대기를 취소하세요.";
constexpr const char* kQueueFailed = "요청을 보관하지 못했습니다";
constexpr const char* kTargetChanged = "대상이 바뀌었습니다. 다시 확인하세요.";
constexpr const char* kCancelFailed = "대기를 취소하지 못했습니다";
constexpr const char* kNothingToRetry = "다시 전달할 작성 요청을 확인하세요.";
constexpr const char* kRetryFailed = "요청을 다시 전달하지 못했습니다";
constexpr const char* kNoSuchRoute = "404 page not found";

// Whether the case's drafts folder holds anything. A folder that is not there yet
// holds nothing; one that is there but cannot be listed is an error, since reading it
// as empty would hand out a request that was already answered.
Status hasDrafts(const CareStore& store, const std::string& caseId, bool* any) {
  const std::string dir = store.draftsDir(caseId);
  std::vector<platform::DirEntry> entries;
  if (Status listed = platform::listDir(dir, &entries); !listed) {
    // The isFile half catches a plain file sitting where the folder belongs. Without it that
    // failure would pass for "no drafts" and the lane could be claimed.
    if (platform::isDir(dir) || platform::isFile(dir)) return listed;
    *any = false;
    return Status::ok();
  }
  *any = !entries.empty();
  return Status::ok();
}

// Decodes into a local lane and moves it out only when everything parsed, so `out` is untouched on
// failure. An absent `claimed` is allowed and leaves the zero time, which means not claimed.
Status parseLane(std::string_view text, session03Lane* out) {
  session03Lane lane;
  std::string claimed;
  bool hasClaimed = false;
  CareRecord record;
  record.flag("widgetClaim", &lane.widgetClaim)
      .text("caseId", &lane.caseId)
      .text("claimed", &claimed, &hasClaimed)
      .ignoreUnknown();
  // The host's own file is read without a size limit, unlike the browser's bodies. `hasClaimed`
  // keeps a missing time from being parsed as an empty one.
  if (!careDecode(text, record, std::numeric_limits<std::size_t>::max()) ||
      (hasClaimed && !careParseTime(claimed, &lane.claimed))) {
    return Status::error(kLaneDamaged);
  }
  *out = std::move(lane);
  return Status::ok();
}

bool claimSet(const session03Lane& lane) { return lane.claimed != kCareZeroTime; }

// --- Tools ----------------------------------------------------------------------------------

Status session03Take(CareStore& store, Session03Receiver& receiver, const CareJson* arguments,
                     CareJson* result, bool widget, CareTime now) {
  std::string channel, caseId;  // the case id is accepted for the conversation's sake only
  // The channel becomes a file name in lanePath, so it is checked here before the receiver or the
  // lane is touched.
  if (!careDecode(arguments, CareRecord().text("channel", &channel).text("caseId", &caseId)) ||
      !careIdValid(channel)) {
    return Status::error(kSession03BadChannel);
  }
  if (widget) {
    // Recorded before the lane is read: the screen is receiving whatever the lane holds.
    receiver.checked(channel, now);
  }
  session03Lane lane;
  std::string state;
  if (Status read = readLane(store, channel, now, &lane, &state); !read) return read;

  if (state == kQueued && widget && lane.widgetClaim) {
    // A connection screen claims a request once; after a lapse only a take or a retry
    // hands it out again, so that an unattended screen cannot loop over the same case.
    *result = CareJson{{"state", kQueued}};
    return Status::ok();
  }
  // A take is not stopped here: it falls through and gets the material of a working case again.
  if (state == kWorking && widget) {
    *result = CareJson{{"state", kWorking}};
    return Status::ok();
  }
  // Past this point the lane is queued, or it is working and the caller is a take.
  if (state == kIdle || state == kSubmitted) {
    *result = CareJson{{"state", state}};
    return Status::ok();
  }

  // readLane loaded the case only to see that it is live, so it is loaded again for its content.
  // This comes before the claim is written, so a failed load claims nothing.
  sharedCase record;
  if (Status loaded = store.load(lane.caseId, &record); !loaded) return loaded;
  // Only a queued lane gets a new claim time. A take 30 seconds into a claim leaves the file
  // alone, and the claim still lapses 300 seconds after it began.
  if (state == kQueued) {
    lane.claimed = now;
    if (widget) lane.widgetClaim = true;
    // The claim must be on disk before the case is handed out. If the write fails the caller gets
    // the error and the lane stays queued.
    if (Status written = store.write(lanePath(store, channel), toJson(lane)); !written) {
      return written;
    }
  }
  if (widget) {
    *result = CareJson{{"state", kReady}, {"caseId", record.id}};
  } else {
    *result = CareJson{{"state", kReady},
                       {"caseId", record.id},
                       {"month", record.month},
                       {"evidence", std::move(record.evidence)},
                       {"rules", kSession03TakeRules}};
  }
  return Status::ok();
}

// --- Browser routes -------------------------------------------------------------------------

class BrowserRoutes {
 public:
  BrowserRoutes(std::shared_ptr<CareStore> store, std::shared_ptr<Session03Receiver> receiver,
                Session03Clock clock)
      : store_(std::move(store)), receiver_(std::move(receiver)), clock_(std::move(clock)) {}

  // Checks run in a fixed order: method, body and channel (400), then the lane itself (500), then
  // the action (404). The branches keep `lane` and `state` in step with what they write, so the
  // shared answer at the end needs no second read.
  void handle(const HttpRequest& request, HttpAnswer& answer) const {
    std::string channel, caseId;
    bool hasCaseId = false;
    CareRecord body;
    body.text("channel", &channel).text("caseId", &caseId, &hasCaseId);
    if (request.method != "POST" || !careDecode(request.body, body, kSession03MaxBodyBytes) ||
        !careIdValid(channel)) {
      careError(answer, 400, kBadRequest);
      return;
    }

    // Held until the answer is built, so reading the state, deciding on it and writing the file
    // are one step to other requests and to the tools.
    std::lock_guard<std::mutex> lock(store_->mutex());
    // Read after the lock is gained, so time spent waiting for it cannot make a lapsed claim look
    // alive.
    const CareTime now = clock_();
    session03Lane lane;
    std::string state;
    if (!readLane(*store_, channel, now, &lane, &state)) {
      careError(answer, 500, kReadFailed);
      return;
    }
    const std::string_view path = request.path;
    const std::string_view action =
        path.substr(0, kRoutePrefix.size()) == kRoutePrefix ? path.substr(kRoutePrefix.size())
                                                            : std::string_view();
    const std::string file = lanePath(*store_, channel);
    if (action == "status") {
      // reports the lane as read
    } else if (action == "queue") {
      sharedCase record;
      // A request without a caseId arrives here with an empty one and is refused by the load,
      // whose own message goes to the browser.
      if (Status loaded = store_->load(caseId, &record); !loaded) {
        careError(answer, 400, loaded.message());
        return;
      }
      // Queueing the case the lane already holds writes nothing, so a running claim or a submitted
      // state is reported as it stands.
      if (lane.caseId != caseId) {
        if (state == kWorking || state == kQueued) {
          careError(answer, 409, kEarlierWaits);
          return;
        }
        // Starts from an empty lane so that neither the old claim time nor the screen's used-up
        // claim passes to the new case.
        session03Lane fresh;
        fresh.caseId = caseId;
        if (!store_->write(file, toJson(fresh))) {
          careError(answer, 500, kQueueFailed);
          return;
        }
        lane = std::move(fresh);
        state = kQueued;
      }
    } else if (action == "cancel") {
      // An idle lane has the empty case id. Sending caseId "" matches it and succeeds, while
      // leaving the key out is refused, which is why presence is tested separately.
      if (!hasCaseId || caseId != lane.caseId) {
        careError(answer, 409, kTargetChanged);
        return;
      }
      // A lane whose file is already gone is cancelled: only a file that stays counts
      // as a failure.
      if (!platform::removeFile(file) && platform::isFile(file)) {
        careError(answer, 500, kCancelFailed);
        return;
      }
      lane = session03Lane();
      state = kIdle;
    } else if (action == "retry") {
      if (!hasCaseId || caseId != lane.caseId || state != kWorking) {
        careError(answer, 409, kNothingToRetry);
        return;
      }
      // Both fields have to be cleared: the zero time makes the lane read "queued", and the flag
      // would otherwise keep the connection screen from claiming it again.
      lane.claimed = kCareZeroTime;
      lane.widgetClaim = false;
      if (!store_->write(file, toJson(lane))) {
        careError(answer, 500, kRetryFailed);
        return;
      }
      state = kQueued;
    } else {
      plainText(answer, 404, kNoSuchRoute);
      return;
    }
    careJSON(answer, 200,
             CareJson{{"state", state},
                      {"caseId", lane.caseId},
                      {"receiverActive", receiver_->activeOn(channel, now)}});
  }

 private:
  std::shared_ptr<CareStore> store_;
  std::shared_ptr<Session03Receiver> receiver_;
  Session03Clock clock_;
};

}  // namespace

// There is one slot for the whole host, so a check on a second channel ends the first channel's
// receiving at once.
void Session03Receiver::checked(const std::string& channel, CareTime at) {
  std::lock_guard<std::mutex> lock(mu_);
  channel_ = channel;
  at_ = at;
}

bool Session03Receiver::activeOn(const std::string& channel, CareTime now) const {
  std::lock_guard<std::mutex> lock(mu_);
  // The window is open at its end: after a check at second 0 the channel is active at 14 and no
  // longer at 15. Before any check `channel_` is empty and matches no valid channel.
  return channel_ == channel && now < at_.plusSeconds(kSession03ReceiverSeconds);
}

CareJson toJson(const session03Lane& lane) {
  CareJson value = CareJson::object();
  // The flag is written only when set; parseLane takes its absence as false. `claimed` is written
  // even when it is the zero time.
  if (lane.widgetClaim) value["widgetClaim"] = true;
  value["caseId"] = lane.caseId;
  value["claimed"] = careTimestamp(lane.claimed);
  return value;
}

std::string lanePath(const CareStore& store, const std::string& channel) {
  return platform::joinPath(platform::joinPath(store.root(), kLanesDir), channel + ".json");
}

Status readLane(const CareStore& store, const std::string& channel, CareTime now,
                session03Lane* lane, std::string* state) {
  *lane = session03Lane();
  *state = kIdle;
  std::string text;
  bool notFound = false;
  if (Status read = platform::readFile(lanePath(store, channel), &text, &notFound); !read) {
    return notFound ? Status::ok() : read;
  }
  session03Lane stored;
  if (Status parsed = parseLane(text, &stored); !parsed) return parsed;
  // A revoked or expired case leaves its lane file behind; the lane is idle all the same.
  sharedCase record;
  // Any load failure ends here, with `lane` still empty, so callers never see the id of a case
  // they could not load.
  if (!store.load(stored.caseId, &record)) return Status::ok();
  bool drafted = false;
  if (Status listed = hasDrafts(store, stored.caseId, &drafted); !listed) return listed;
  // Drafts are looked at before the claim, so an answered case stays "submitted" whether its claim
  // runs or has lapsed. Without drafts, a claim made at 12:00:00 reads "working" at 12:04:59 and
  // "queued" from 12:05:00.
  if (drafted) {
    *state = kSubmitted;
  } else if (claimSet(stored) &&
             now < stored.claimed.plusSeconds(kSession03ClaimSeconds)) {
    *state = kWorking;
  } else {
    *state = kQueued;
  }
  *lane = std::move(stored);
  return Status::ok();
}

std::map<std::string, CareTool> session03Tools(std::shared_ptr<Session03Receiver> receiver,
                                               Session03Clock clock) {
  // Both tools are the same function with `widget` fixed. The clock is called at each tool call,
  // not when the tools are made.
  auto tool = [receiver, clock](bool widget) -> CareTool {
    return [receiver, clock, widget](CareStore& store, const CareJson* arguments,
                                     CareJson* result) {
      return session03Take(store, *receiver, arguments, result, widget, clock());
    };
  };
  return {{"check_session03_widget", tool(true)}, {"take_session03_case", tool(false)}};
}

Handler newSession03BrowserRoutes(std::shared_ptr<CareStore> store,
                                  std::shared_ptr<Session03Receiver> receiver, Session03Clock clock) {
  // The handler holds the routes through a shared pointer, so copies of it use the same store,
  // receiver and clock.
  auto routes = std::make_shared<const BrowserRoutes>(std::move(store), std::move(receiver),
                                                      std::move(clock));
  return [routes](const HttpRequest& request, HttpAnswer& answer) { routes->handle(request, answer); };
}
