// Session-03 lanes, called in-process with a clock of the test's own: the browser's four
// routes and the assistant's two tools over one store, the claim lapse and the receiver
// window at their edges, a draft turning every answer "submitted", queue/claim/retry
// from several threads on one channel, and the way in through the real bridge.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "bridge.h"
#include "care_time.h"
#include "case_exchange.h"
#include "case_store.h"
#include "case_store_test_support.h"
#include "json.h"
#include "session03.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

// These texts repeat constants that are private to session03.cpp, so a change of wording there has
// to be made here too.
constexpr const char* kBadRequest = "요청 형식을 확인하세요";
constexpr const char* kEarlierWaits =
    "앞 요청이 대기 중입니다. 기존 요청을 완료하거나 대기를 취소하세요.";
constexpr const char* kTargetChanged = "대상이 바뀌었습니다. 다시 확인하세요.";
constexpr const char* kNothingToRetry = "다시 전달할 작성 요청을 확인하세요.";
constexpr const char* kReadFailed = "03번 대기 상태를 읽지 못했습니다";
// How an unclaimed lane's time looks in its file.
constexpr const char* kZeroTime = "0001-01-01T00:00:00Z";

// Drives the tools and the browser routes as HTTP handlers over one store, one receiver and one
// adjustable clock. Every test gets its own folder and a fresh channel, so no lane carries over.
class Lanes : public ::testing::Test {
 protected:
  void SetUp() override {
    store = makeStore(temp.path());
    now = CareTime::now();
    // Captures the fixture, not a time, so assigning `now` moves the lane tools and the routes
    // together. The case exchange itself is given no clock, only the tools made with this one.
    Session03Clock clock = [this] { return now; };
    receiver = std::make_shared<Session03Receiver>();
    // The same receiver goes to the tools and to the routes below. With two, a screen's check
    // would never show up as receiverActive.
    exchange = newCaseExchange(store, session03Tools(receiver, clock));
    lanes = newSession03BrowserRoutes(store, receiver, clock);
    channel = newId();
  }

  HttpAnswer route(const std::string& action, const CareJson& body, const std::string& method = "POST") {
    return call(lanes, makeRequest(method, "/browser-bridge/session03/" + action, {}, careEncode(body)));
  }
  // Sends the caseId key even when the id is empty, which the cancel route tells apart from a
  // missing key.
  HttpAnswer route(const std::string& action, const std::string& caseId) {
    return route(action, CareJson{{"channel", channel}, {"caseId", caseId}});
  }
  // The route's 200 answer; a failure shows its status and body instead.
  CareJson lane(const std::string& action, const std::string& caseId = "") {
    const HttpAnswer answer = caseId.empty() ? route(action, CareJson{{"channel", channel}})
                                             : route(action, caseId);
    EXPECT_EQ(answer.status, 200) << action << ": " << answer.body;
    return CareJson::parse(answer.body, nullptr, false);
  }
  std::string stateOf() { return lane("status").value("state", std::string("?")); }

  // Goes through the exchange's HTTP route with the store's token, so a tool's error Status is
  // seen here as an HTTP answer.
  HttpAnswer tool(const std::string& name, const CareJson& arguments) {
    return call(exchange, makeRequest("POST", "/api/care-mcp/tool",
                                      {{"X-Marigold-MCP-Token", store->token()}},
                                      careEncode(CareJson{{"name", name}, {"arguments", arguments}})));
  }
  // An empty `on` means the fixture's own channel. Unlike take, this call also marks the channel
  // as receiving.
  CareJson widget(const std::string& on = "") { return toolResult("check_session03_widget", on); }
  CareJson take(const std::string& on = "") { return toolResult("take_session03_case", on); }
  CareJson toolResult(const std::string& name, const std::string& on) {
    const HttpAnswer answer = tool(name, CareJson{{"channel", on.empty() ? channel : on}});
    EXPECT_EQ(answer.status, 200) << name << ": " << answer.body;
    return CareJson::parse(answer.body, nullptr, false);
  }

  // Stores a case through the exchange as a page would and returns its id. It does not touch the
  // lane; queueing is a separate step.
  std::string share(const CareJson& evidence = CareJson{{"transcript", "상담 내용"}}) {
    const HttpAnswer answer =
        call(exchange, makeRequest("POST", "/api/care-mcp/cases", {{"Origin", "http://127.0.0.1:43176"}},
                                   careEncode(CareJson{{"label", "03번 상담"},
                                                       {"month", "2026-12"},
                                                       {"evidence", evidence}})));
    EXPECT_EQ(answer.status, 201) << answer.body;
    return CareJson::parse(answer.body).value("caseId", std::string());
  }
  // Returns nothing because ASSERT_EQ can only be used in a void function. One accepted draft is
  // enough to turn the case's lane to "submitted".
  void submit(const std::string& caseId) {
    const HttpAnswer answer = tool("submit_counseling_draft", CareJson{{"caseId", caseId},
                                                                       {"mentalState", "양호"},
                                                                       {"consultation", "상담"},
                                                                       {"futurePlan", "계획"},
                                                                       {"evidenceNotes", ""}});
    ASSERT_EQ(answer.status, 200) << answer.body;
  }
  std::string queued() {
    const std::string caseId = share();
    EXPECT_EQ(lane("queue", caseId)["state"], "queued");
    return caseId;
  }
  // The raw text shows whether a call rewrote the file at all; laneRecord below is for comparing
  // what the file says.
  std::string laneFile() { return readText(lanePath(*store, channel)); }
  CareJson laneRecord() { return CareJson::parse(laneFile(), nullptr, false); }

  // Declared first and so destroyed last: the store and the handlers are gone before the folder
  // is.
  TempDir temp;
  std::shared_ptr<CareStore> store;
  std::shared_ptr<Session03Receiver> receiver;
  // A plain value without a lock. The tests with several threads must not change it while their
  // threads run, since the routes and tools read it through the clock.
  CareTime now;
  Handler exchange, lanes;
  std::string channel;
};

// --- Browser routes -------------------------------------------------------------------------

TEST_F(Lanes, AnUnusedChannelIsIdleWithNoCaseAndNoReceiver) {
  // Comparing the whole object also proves that the answer has no further keys.
  EXPECT_EQ(lane("status"), (CareJson{{"state", "idle"}, {"caseId", ""}, {"receiverActive", false}}));
  EXPECT_FALSE(fs::exists(lanePath(*store, channel)));
}

TEST_F(Lanes, RequestsThatAreNotALaneRequestAreRefusedBeforeTheLaneIsRead) {
  // A lane file that cannot be read would answer 500: a 400 shows the body was refused first.
  writeText(lanePath(*store, channel), "{");
  const std::string good = careEncode(CareJson{{"channel", channel}});
  struct Case {
    std::string method, action, body;
  };
  // The rows cover wrong methods, missing or trailing JSON, an unknown key, a wrong type, a
  // repeated key and ids of the wrong shape. The last row is a good body padded with spaces to
  // 2,001 bytes and sent to an unlisted action, so its 400 shows that the size is checked before
  // the path.
  const Case cases[] = {
      {"GET", "status", good},
      {"DELETE", "cancel", good},
      {"OPTIONS", "queue", good},
      {"POST", "status", ""},
      {"POST", "status", "{}"},
      {"POST", "status", "[]"},
      {"POST", "status", good + " {}"},
      {"POST", "status", "{\"channel\":\"" + channel + "\",\"other\":1}"},
      {"POST", "status", "{\"channel\":\"" + channel + "\",\"caseId\":7}"},
      {"POST", "status", "{\"channel\":\"" + channel + "\",\"channel\":\"" + channel + "\"}"},
      {"POST", "status", careEncode(CareJson{{"channel", "ABCDEF01-2345-4678-9ABC-DEF012345678"}})},
      {"POST", "status", careEncode(CareJson{{"channel", "../../../../../../../../mcp-token"}})},
      {"POST", "status", careEncode(CareJson{{"channel", channel.substr(1)}})},
      {"POST", "queue",
       careEncode(CareJson{{"channel", channel}, {"caseId", std::string(2'000, 'a')}})},
      {"POST", "nowhere", good + std::string(2'001 - good.size(), ' ')},
  };
  for (const auto& c : cases) {
    const HttpAnswer answer = call(
        lanes, makeRequest(c.method, "/browser-bridge/session03/" + c.action, {}, c.body));
    EXPECT_EQ(answer.status, 400) << c.method << " " << c.body.substr(0, 80);
    EXPECT_EQ(errorOf(answer), kBadRequest) << c.body.substr(0, 80);
  }
  // Exactly 2,000 bytes is still a lane request.
  fs::remove(lanePath(*store, channel));
  const HttpAnswer padded = call(lanes, makeRequest("POST", "/browser-bridge/session03/status", {},
                                                    good + std::string(2'000 - good.size(), ' ')));
  EXPECT_EQ(padded.status, 200) << padded.body;
}

TEST_F(Lanes, AValidRequestToAnUnlistedLanePathIsNotFound) {
  // Actions are matched whole and by case, so a closing slash, a capital letter or an extra
  // segment is a different path. The empty string requests the bare prefix.
  for (const char* action : {"nowhere", "status/", "Status", "queue/x", ""}) {
    const HttpAnswer answer = route(action, CareJson{{"channel", channel}});
    EXPECT_EQ(answer.status, 404) << action;
    EXPECT_EQ(answer.body, "404 page not found\n") << action;
  }
  EXPECT_FALSE(fs::exists(lanePath(*store, channel)));
}

TEST_F(Lanes, QueueHoldsOneRequestPerChannel) {
  const std::string first = share();
  EXPECT_EQ(lane("queue", first),
            (CareJson{{"state", "queued"}, {"caseId", first}, {"receiverActive", false}}));
  // The comparison covers the whole record, so it also shows that a fresh lane has no widgetClaim
  // key.
  EXPECT_EQ(laneRecord(), (CareJson{{"caseId", first}, {"claimed", kZeroTime}}));
  // The mask drops the special bits and leaves the nine permission bits: the file is readable and
  // writable by its owner alone.
  EXPECT_EQ(fs::status(lanePath(*store, channel)).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);

  const std::string written = laneFile();
  EXPECT_EQ(lane("queue", first)["state"], "queued");
  EXPECT_EQ(laneFile(), written) << "the same case again leaves the lane as it was";

  const std::string second = share();
  HttpAnswer answer = route("queue", second);
  EXPECT_EQ(answer.status, 409);
  EXPECT_EQ(errorOf(answer), kEarlierWaits);

  // The claim turns the lane to "working", so the same two queue calls can be tried against the
  // other state that refuses a new case.
  ASSERT_EQ(widget()["state"], "ready");
  const std::string claimed = laneFile();
  answer = route("queue", second);
  EXPECT_EQ(answer.status, 409) << "a working lane is not taken over either";
  EXPECT_EQ(lane("queue", first)["state"], "working");
  // A new claim or a reset would change the stored time or drop the flag, and the text would
  // differ.
  EXPECT_EQ(laneFile(), claimed) << "queueing the case being worked on claims nothing anew";
}

TEST_F(Lanes, QueueOfACaseThatDoesNotLoadAnswersItsMessage) {
  const std::string expired = share();
  sharedCase record;
  ASSERT_TRUE(store->load(expired, &record));
  record.expiresAt = inSeconds(-1);
  // Writing the case file directly gives a case that exists but has expired, which sharing alone
  // would not produce here.
  ASSERT_TRUE(store->write(store->caseFile(expired), toJson(record)));
  struct Case {
    CareJson body;
    const char* message;
  };
  // One row for each way a load fails: no id, an id of the wrong shape, a well-formed id never
  // shared, and the expired case. Each message has to reach the browser unchanged.
  const Case cases[] = {
      {CareJson{{"channel", channel}}, kCareBadCaseId},
      {CareJson{{"channel", channel}, {"caseId", "../../../../../../../../../../x"}}, kCareBadCaseId},
      {CareJson{{"channel", channel}, {"caseId", newId()}}, kCareCaseMissing},
      {CareJson{{"channel", channel}, {"caseId", expired}}, kCareCaseExpired},
  };
  for (const auto& c : cases) {
    const HttpAnswer answer = route("queue", c.body);
    EXPECT_EQ(answer.status, 400) << c.body.dump();
    EXPECT_EQ(errorOf(answer), c.message) << c.body.dump();
  }
  // The load comes before the write, so four refused requests have left no lane behind.
  EXPECT_FALSE(fs::exists(lanePath(*store, channel)));
}

TEST_F(Lanes, ANewQueueReplacesALaneThatIsSubmittedOrWhoseCaseIsGone) {
  const std::string answered = queued();
  // The screen's claim sets widgetClaim in the file. Without it the later check that the flag is
  // gone would prove nothing.
  ASSERT_EQ(widget()["state"], "ready");
  submit(answered);
  const std::string next = share();
  EXPECT_EQ(lane("queue", next)["state"], "queued");
  EXPECT_EQ(laneRecord(), (CareJson{{"caseId", next}, {"claimed", kZeroTime}}))
      << "the widget's claim of the answered case does not carry over";

  ASSERT_EQ(widget()["state"], "ready");
  // Revokes the case while the lane is working, so the lane file now names a case that no longer
  // loads.
  ASSERT_EQ(call(exchange, makeRequest("DELETE", "/api/care-mcp/cases/" + next,
                                       {{"Origin", "http://127.0.0.1:43176"}}))
                .status,
            200);
  // The receiver is still active because the screen has just checked and the clock has not moved;
  // it depends on the channel and not on the case.
  EXPECT_EQ(lane("status"), (CareJson{{"state", "idle"}, {"caseId", ""}, {"receiverActive", true}}));
  EXPECT_TRUE(fs::exists(lanePath(*store, channel))) << "a revoked case leaves its lane file";
  EXPECT_EQ(widget(), (CareJson{{"state", "idle"}}));
  EXPECT_EQ(take(), (CareJson{{"state", "idle"}}));
  // The old file is still there, but the lane reads idle and holds no case id, so the new request
  // simply overwrites it.
  const std::string third = share();
  EXPECT_EQ(lane("queue", third)["state"], "queued");
}

TEST_F(Lanes, CancelNeedsTheLanesOwnCase) {
  // An empty lane holds the empty case id; cancelling it is no failure.
  const HttpAnswer empty = route("cancel", CareJson{{"channel", channel}, {"caseId", ""}});
  EXPECT_EQ(empty.status, 200) << empty.body;
  EXPECT_EQ(empty.body, "{\"state\":\"idle\",\"caseId\":\"\",\"receiverActive\":false}\n");
  const std::string caseId = queued();
  // A missing id, another live case and an explicit empty id. The last one succeeded on the idle
  // lane above and is refused now that the lane holds a case.
  for (const CareJson& body : {CareJson{{"channel", channel}},
                               CareJson{{"channel", channel}, {"caseId", share()}},
                               CareJson{{"channel", channel}, {"caseId", ""}}}) {
    const HttpAnswer answer = route("cancel", body);
    EXPECT_EQ(answer.status, 409) << body.dump();
    EXPECT_EQ(errorOf(answer), kTargetChanged) << body.dump();
  }
  // Claimed first, to show that a working request can be cancelled and not just a waiting one.
  ASSERT_EQ(widget()["state"], "ready");
  EXPECT_EQ(lane("cancel", caseId), (CareJson{{"state", "idle"}, {"caseId", ""}, {"receiverActive", true}}));
  EXPECT_FALSE(fs::exists(lanePath(*store, channel)));
  // The lane's case id is empty again, so the old id no longer matches and the second cancel is
  // refused.
  EXPECT_EQ(route("cancel", caseId).status, 409) << "nothing waits any more";
  EXPECT_EQ(lane("queue", caseId)["state"], "queued") << "a cancelled case may be queued again";
  // The claim made before the cancel went with the file, so the screen has its one claim again.
  EXPECT_FALSE(laneRecord().contains("widgetClaim"));
}

TEST_F(Lanes, RetryReleasesOnlyAWorkingRequest) {
  const std::string caseId = queued();
  HttpAnswer answer = route("retry", caseId);
  EXPECT_EQ(answer.status, 409) << "a queued request is not released";
  EXPECT_EQ(errorOf(answer), kNothingToRetry);

  ASSERT_EQ(widget()["state"], "ready");
  // The lane is working by now, so these refusals come from the case id alone.
  for (const CareJson& body : {CareJson{{"channel", channel}},
                               CareJson{{"channel", channel}, {"caseId", share()}}}) {
    answer = route("retry", body);
    EXPECT_EQ(answer.status, 409) << body.dump();
    EXPECT_EQ(errorOf(answer), kNothingToRetry);
  }
  EXPECT_EQ(stateOf(), "working");

  EXPECT_EQ(lane("retry", caseId)["state"], "queued");
  EXPECT_EQ(laneRecord(), (CareJson{{"caseId", caseId}, {"claimed", kZeroTime}}));
  // Had retry cleared only the time, the screen would get "queued" here instead of the case.
  EXPECT_EQ(widget(), (CareJson{{"state", "ready"}, {"caseId", caseId}}))
      << "the connection screen may claim a released request again";

  // The last claim was made at the old `now`, so this is exactly 300 seconds later and the lane
  // already reads "queued".
  now = now.plusSeconds(kSession03ClaimSeconds);
  answer = route("retry", caseId);
  EXPECT_EQ(answer.status, 409) << "a lapsed claim is queued already";
}

// --- Tools and the claim rules -------------------------------------------------------------

TEST_F(Lanes, AConnectionScreenClaimsOnceAndATakeHandsTheCaseOutAgain) {
  // Angle brackets, an ampersand, Korean text and an empty array have to survive storing and
  // encoding, since the take below compares the evidence as a whole.
  const CareJson evidence{{"transcript", "어르신과 <상담> & 확인"}, {"previousCorrections", CareJson::array()}};
  const std::string caseId = share(evidence);
  ASSERT_EQ(lane("queue", caseId)["state"], "queued");

  EXPECT_EQ(widget(), (CareJson{{"state", "ready"}, {"caseId", caseId}})) << "no material for the screen";
  EXPECT_EQ(laneRecord(),
            (CareJson{{"widgetClaim", true}, {"caseId", caseId}, {"claimed", careTimestamp(now)}}));
  EXPECT_EQ(stateOf(), "working");
  EXPECT_EQ(widget(), (CareJson{{"state", "working"}}));

  const std::string claimed = laneFile();
  // Moves the clock so that a renewed claim would show: it would store a time 30 seconds later and
  // the file text would change.
  now = now.plusSeconds(30);
  EXPECT_EQ(take(), (CareJson{{"state", "ready"},
                             {"caseId", caseId},
                             {"month", "2026-12"},
                             {"evidence", evidence},
                             {"rules", kSession03TakeRules}}));
  EXPECT_EQ(laneFile(), claimed) << "handing out a working case is no new claim";
}

TEST_F(Lanes, AClaimLapsesAfter300SecondsAndOnlyATakeClaimsAgain) {
  const std::string caseId = queued();
  const CareTime start = now;
  ASSERT_EQ(widget()["state"], "ready");

  struct Step {
    std::int64_t after;  // seconds since the claim
    std::string state;
  };
  // 299 and 300 are the two sides of the lapse. The state is worked out at each read, so moving
  // the clock is enough and nothing has to be written.
  for (const Step& step : {Step{0, "working"}, Step{299, "working"}, Step{300, "queued"},
                           Step{3'600, "queued"}}) {
    now = start.plusSeconds(step.after);
    EXPECT_EQ(stateOf(), step.state) << step.after << " s";
  }
  now = start.plusSeconds(kSession03ClaimSeconds);
  // Steps back one nanosecond, borrowing a second when there is none to take: 100 s and 0 ns
  // becomes 99 s and 999,999,999 ns.
  if (now.nanos > 0) {
    --now.nanos;
  } else {
    now = {now.seconds - 1, 999'999'999};
  }
  EXPECT_EQ(stateOf(), "working") << "a nanosecond before the lapse";

  now = start.plusSeconds(300);
  const std::string lapsed = laneFile();
  // The lane reads "queued", but the file still carries the screen's flag, so the screen is told
  // the state and is not given the case.
  EXPECT_EQ(widget(), (CareJson{{"state", "queued"}})) << "a connection screen claims only once";
  EXPECT_EQ(laneFile(), lapsed);

  EXPECT_EQ(take()["state"], "ready");
  EXPECT_EQ(laneRecord(),
            (CareJson{{"widgetClaim", true}, {"caseId", caseId}, {"claimed", careTimestamp(now)}}))
      << "the take claims anew and leaves the screen's flag";
  // The take started a new 300 seconds, so the lane is working again although the first claim has
  // lapsed.
  EXPECT_EQ(stateOf(), "working");
  EXPECT_EQ(widget(), (CareJson{{"state", "working"}}));
}

TEST_F(Lanes, ATakeClaimsWithoutUsingUpTheScreensClaim) {
  const std::string caseId = queued();
  EXPECT_EQ(take()["state"], "ready");
  EXPECT_EQ(laneRecord(), (CareJson{{"caseId", caseId}, {"claimed", careTimestamp(now)}}));
  EXPECT_EQ(widget(), (CareJson{{"state", "working"}}));
  // Lets the take's claim lapse. No widgetClaim was stored, so the screen still has its one claim
  // and is handed the case.
  now = now.plusSeconds(kSession03ClaimSeconds);
  EXPECT_EQ(widget(), (CareJson{{"state", "ready"}, {"caseId", caseId}}));
}

TEST_F(Lanes, ADraftTurnsEveryRouteAndToolToSubmitted) {
  const std::string caseId = queued();
  ASSERT_EQ(widget()["state"], "ready");
  submit(caseId);
  // Kept to show at the end of the checks that none of these calls writes the lane: "submitted"
  // comes from the drafts and not from the file.
  const std::string file = laneFile();

  EXPECT_EQ(lane("status"), (CareJson{{"state", "submitted"}, {"caseId", caseId}, {"receiverActive", true}}));
  EXPECT_EQ(lane("queue", caseId)["state"], "submitted");
  EXPECT_EQ(widget(), (CareJson{{"state", "submitted"}}));
  EXPECT_EQ(take(), (CareJson{{"state", "submitted"}}));
  // Without the draft this step would bring the lane back to "queued".
  now = now.plusSeconds(kSession03ClaimSeconds);
  EXPECT_EQ(stateOf(), "submitted") << "a lapse does not bring an answered request back";
  const HttpAnswer retry = route("retry", caseId);
  EXPECT_EQ(retry.status, 409);
  EXPECT_EQ(errorOf(retry), kNothingToRetry);
  EXPECT_EQ(laneFile(), file);
  // An answered lane still holds its case id, so the page can clear it by naming that case.
  EXPECT_EQ(lane("cancel", caseId)["state"], "idle");
}

TEST_F(Lanes, ToolsOnAnIdleLaneAnswerIdleAndClaimNothing) {
  EXPECT_EQ(widget(), (CareJson{{"state", "idle"}}));
  EXPECT_EQ(take(), (CareJson{{"state", "idle"}}));
  EXPECT_FALSE(fs::exists(lanePath(*store, channel)));
  // The caseId a conversation passes along changes nothing.
  const std::string other = share();
  const HttpAnswer answer =
      tool("take_session03_case", CareJson{{"channel", channel}, {"caseId", other}});
  EXPECT_EQ(answer.body, "{\"state\":\"idle\"}\n");
}

TEST_F(Lanes, ToolsRefuseAnythingButALaneRequest) {
  // Upper-case and malformed ids, no channel, an unknown key, a wrong type, and arguments that are
  // no object. Both tools must give the same message for all of them.
  const CareJson cases[] = {
      CareJson{{"channel", "ABCDEF01-2345-4678-9ABC-DEF012345678"}},
      CareJson{{"channel", "not-a-channel"}},
      CareJson::object(),
      CareJson{{"channel", channel}, {"other", 1}},
      CareJson{{"channel", channel}, {"caseId", 1}},
      CareJson::array(),
      CareJson(nullptr),
  };
  for (const char* name : {"check_session03_widget", "take_session03_case"}) {
    for (const auto& arguments : cases) {
      const HttpAnswer answer = tool(name, arguments);
      EXPECT_EQ(answer.status, 400) << name << " " << arguments.dump();
      EXPECT_EQ(errorOf(answer), kSession03BadChannel) << name << " " << arguments.dump();
      // The receiver can only be asked about rows that carry a channel as text. Two of them carry
      // the fixture's valid channel and are refused for another key, so they too must record
      // nothing.
      if (arguments.is_object() && arguments.contains("channel") && arguments["channel"].is_string()) {
        EXPECT_FALSE(receiver->activeOn(arguments["channel"].get<std::string>(), now))
            << "a refused check records no receiver: " << name << " " << arguments.dump();
      }
    }
    // Here the "arguments" key is left out altogether, which differs from the null in the list
    // above.
    const HttpAnswer bare =
        call(exchange, makeRequest("POST", "/api/care-mcp/tool", {{"X-Marigold-MCP-Token", store->token()}},
                                   careEncode(CareJson{{"name", name}})));
    EXPECT_EQ(errorOf(bare), kSession03BadChannel) << name << " without arguments";
  }
}

TEST_F(Lanes, TheReceiverIsActiveFor15SecondsAfterAScreensCheckOnTheSameChannel) {
  const CareTime checked = now;
  ASSERT_EQ(widget()["state"], "idle");
  struct Step {
    std::int64_t after;
    bool active;
  };
  // The check at second 0 counts up to 14 and no longer at 15. Reading the status must not renew
  // the window, or the later steps would find it still open.
  for (const Step& step : {Step{0, true}, Step{14, true}, Step{15, false}, Step{600, false}}) {
    now = checked.plusSeconds(step.after);
    EXPECT_EQ(lane("status")["receiverActive"], step.active) << step.after << " s";
  }
  // Goes back to the time of the check and then on to 20 seconds, with a take at each. Had either
  // tool call counted as a check, the second one would make the channel active.
  now = checked;
  EXPECT_EQ(take()["state"], "idle");
  now = checked.plusSeconds(20);
  EXPECT_EQ(take()["state"], "idle");
  EXPECT_EQ(lane("status")["receiverActive"], false) << "a take is no connection screen";

  ASSERT_EQ(widget()["state"], "idle");
  const std::string elsewhere = newId();
  // The receiver remembers one channel, so this check pushes out the one made just before at the
  // same time.
  ASSERT_EQ(widget(elsewhere)["state"], "idle");
  EXPECT_EQ(lane("status")["receiverActive"], false) << "the screen moved to another channel";
  // Uses route because lane sends the fixture's channel. The literal body also fixes the order of
  // the keys and the closing newline.
  EXPECT_EQ(route("status", CareJson{{"channel", elsewhere}}).body,
            "{\"state\":\"idle\",\"caseId\":\"\",\"receiverActive\":true}\n");
}

// --- Storage failures -----------------------------------------------------------------------

TEST_F(Lanes, ALaneThatCannotBeReadFailsEveryRouteAndTool) {
  const std::string caseId = share();
  struct Case {
    const char* name;
    std::function<void()> damage;
  };
  // The first three rows fail while the lane file is parsed, the folder fails when it is read, and
  // the last has a good lane file but a plain file in place of the drafts folder.
  const Case cases[] = {
      {"not JSON", [&] { writeText(lanePath(*store, channel), "{\"caseId\":"); }},
      {"not a lane", [&] { writeText(lanePath(*store, channel), "[1]"); }},
      {"claimed not a time",
       [&] { writeText(lanePath(*store, channel), "{\"caseId\":\"" + caseId + "\",\"claimed\":\"soon\"}"); }},
      {"a folder", [&] { fs::create_directories(lanePath(*store, channel)); }},
      {"drafts not a folder",
       [&] {
         // A valid, unclaimed lane, so that reading gets past the file and the case and fails only
         // at the drafts.
         writeText(lanePath(*store, channel), careEncode(toJson(session03Lane{false, caseId, kCareZeroTime})));
         writeText(store->draftsDir(caseId), "a file where the drafts belong");
       }},
  };
  for (const auto& c : cases) {
    // Clears what the row before left, which may be a file or a folder; remove_all handles both
    // and does not mind when nothing is there.
    fs::remove_all(lanePath(*store, channel));
    fs::remove_all(store->draftsDir(caseId));
    c.damage();
    // Every action fails alike because the lane is read before the action is looked at. The
    // matching case id rules out a refusal for a changed target.
    for (const char* action : {"status", "queue", "cancel", "retry"}) {
      const HttpAnswer answer = route(action, caseId);
      EXPECT_EQ(answer.status, 500) << c.name << " " << action;
      EXPECT_EQ(errorOf(answer), kReadFailed) << c.name << " " << action;
    }
    for (const char* name : {"check_session03_widget", "take_session03_case"}) {
      const HttpAnswer answer = tool(name, CareJson{{"channel", channel}});
      // The same failure is 500 on the browser routes and 400 here, because the exchange turns the
      // tool's error Status into its own answer.
      EXPECT_EQ(answer.status, 400) << c.name << " " << name;
      // Searching backwards from position 0 tests for a prefix: a result of 0 would mean that the
      // text starts with "(no error".
      EXPECT_NE(errorOf(answer).rfind("(no error", 0), 0u) << c.name << " " << name;
    }
  }
}

TEST_F(Lanes, UnknownKeysOfALaneFileArePassedOver) {
  const std::string caseId = share();
  // `claimed` is the present moment, so "working" shows that the record was really read and not
  // dropped because of the unknown key.
  writeText(lanePath(*store, channel),
            "{\"caseId\":\"" + caseId + "\",\"claimed\":\"" + careTimestamp(now) + "\",\"note\":[1]}");
  EXPECT_EQ(stateOf(), "working");
  writeText(lanePath(*store, channel), "{\"caseId\":\"" + caseId + "\"}");
  EXPECT_EQ(stateOf(), "queued") << "a lane without claimed is not claimed";
}

// --- Concurrency ----------------------------------------------------------------------------

// Screens, retries, re-queues of the same case and status reads race on one channel.
// Under the store's lock the lane moves strictly between queued and working: every
// claim a screen got was released by exactly one accepted retry, except perhaps the
// last one, which then leaves the lane working.
TEST_F(Lanes, ClaimsAndRetriesFromSeveralThreadsAlternateStrictly) {
  const std::string caseId = queued();
  // 8 threads of 60 rounds make 480 calls. Each thread cycles through four kinds of call, which
  // gives 120 of each.
  constexpr int kThreads = 8;
  constexpr int kRounds = 60;
  std::atomic<int> readies{0}, retries{0}, failures{0};
  // Holds the threads until all are started, so that they overlap instead of running one after
  // another.
  StartLine start;
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      start.wait();
      for (int round = 0; round < kRounds; ++round) {
        HttpAnswer answer;
        // Adding the thread's number staggers the kinds, so in any one round two threads are on
        // each of the four.
        switch ((i + round) % 4) {
          case 0:
            answer = tool("check_session03_widget", CareJson{{"channel", channel}});
            if (answer.body.find("\"ready\"") != std::string::npos) ++readies;
            break;
          case 1:
            answer = route("retry", caseId);
            if (answer.status == 200) ++retries;
            else if (answer.status != 409) ++failures;
            break;
          case 2:
            answer = route("queue", caseId);
            break;
          default:
            answer = route("status", CareJson{{"channel", channel}});
        }
        // 409 is expected, since a retry can meet a lane that is queued. Anything else counts as a
        // failure, and counting keeps the assertions on the main thread.
        if (answer.status != 200 && answer.status != 409) ++failures;
      }
    });
  }
  start.release();
  for (auto& thread : threads) thread.join();

  EXPECT_EQ(failures.load(), 0);
  // Keeps the test from passing on a run in which no screen ever got the case.
  EXPECT_GT(readies.load(), 0);
  const bool working = stateOf() == "working";
  // With 40 claims there must be 40 retries if the lane ends queued, or 39 if it ends working. The
  // clock stands still, so no claim lapses and a retry is the only way back to "queued".
  EXPECT_EQ(readies.load(), retries.load() + (working ? 1 : 0))
      << readies.load() << " claims, " << retries.load() << " retries";
  EXPECT_EQ(laneRecord().value("caseId", std::string()), caseId);
}
CARE_CONCURRENCY_TEST(Lanes, ClaimsAndRetriesFromSeveralThreadsAlternateStrictly);

TEST_F(Lanes, ConcurrentQueuesOfDifferentCasesLeaveOneRequest) {
  constexpr int kThreads = 8;
  std::vector<std::string> cases;
  // The cases are made before the threads start, so only the queue calls race, each with a case of
  // its own.
  for (int i = 0; i < kThreads; ++i) cases.push_back(share());
  std::atomic<int> accepted{0}, refused{0};
  StartLine start;
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      start.wait();
      const HttpAnswer answer = route("queue", cases[static_cast<std::size_t>(i)]);
      if (answer.status == 200) ++accepted;
      if (answer.status == 409) ++refused;
    });
  }
  start.release();
  for (auto& thread : threads) thread.join();
  // The first request to gain the lock fills the idle lane; the others then find it queued with a
  // different case. One accepted and seven refused also accounts for all eight answers.
  EXPECT_EQ(accepted.load(), 1);
  EXPECT_EQ(refused.load(), kThreads - 1);
  EXPECT_EQ(stateOf(), "queued");
}
CARE_CONCURRENCY_TEST(Lanes, ConcurrentQueuesOfDifferentCasesLeaveOneRequest);

// --- The way in ---------------------------------------------------------------------------

// The host's bridge serves the lanes behind its origin and key checks, and its case
// exchange knows the lane tools.
TEST(LanesThroughTheBridge, AHostedPageQueuesAndTheAssistantClaims) {
  TempDir temp;
  auto store = makeStore(temp.path());
  Handler bridge;
  auto receiver = std::make_shared<Session03Receiver>();
  // The bridge gets the receiver that the tools below are given, which is what lets the last
  // status see the screen's check.
  ASSERT_TRUE(newBrowserBridge(store, newAiService(1'000), receiver, &bridge));
  std::string key;
  ASSERT_TRUE(readBridgeKey(temp.path(), &key));
  const std::string channel = newId();
  // Sends a request as the hosted page does, with its origin and a bridge key. The key is a
  // parameter so that a wrong one can be tried.
  auto page = [&](const std::string& target, const CareJson& body, const std::string& givenKey) {
    return call(bridge, makeRequest("POST", target,
                                    {{"Origin", kHostedAppOrigin}, {kBridgeKeyHeader, givenKey}},
                                    careEncode(body)));
  };

  HttpAnswer answer = page("/browser-bridge/cases",
                           CareJson{{"label", ""}, {"month", "2026-12"}, {"evidence", {{"k", 1}}}}, key);
  ASSERT_EQ(answer.status, 201) << answer.body;
  const std::string caseId = CareJson::parse(answer.body)["caseId"];

  answer = page("/browser-bridge/session03/queue", CareJson{{"channel", channel}, {"caseId", caseId}},
                std::string(64, '0'));
  EXPECT_EQ(answer.status, 403) << "the key is still needed";
  answer = page("/browser-bridge/session03/queue", CareJson{{"channel", channel}, {"caseId", caseId}}, key);
  EXPECT_EQ(answer.status, 200) << answer.body;
  EXPECT_EQ(answer.headers.get("Access-Control-Allow-Origin"), kHostedAppOrigin);
  EXPECT_EQ(CareJson::parse(answer.body)["state"], "queued");

  // This exchange is built apart from the bridge. The two meet only in the store and the receiver,
  // so the claim made here must show in the bridge's next status.
  const Handler exchange = newCaseExchange(store, session03Tools(receiver));
  answer = call(exchange, makeRequest("POST", "/api/care-mcp/tool", {{"X-Marigold-MCP-Token", store->token()}},
                                      careEncode(CareJson{{"name", "check_session03_widget"},
                                                          {"arguments", {{"channel", channel}}}})));
  EXPECT_EQ(answer.body, "{\"state\":\"ready\",\"caseId\":\"" + caseId + "\"}\n");
  answer = page("/browser-bridge/session03/status", CareJson{{"channel", channel}}, key);
  EXPECT_EQ(answer.body, "{\"state\":\"working\",\"caseId\":\"" + caseId + "\",\"receiverActive\":true}\n");
}

}  // namespace
