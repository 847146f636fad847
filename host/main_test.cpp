#include "main.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>
#include <thread>

#include "ai.h"
#include "test_support.h"

namespace {

using namespace std::chrono_literals;

// Sets environment variables for one test and puts the old values back.
class ScopedEnv {
 public:
  // A null `value` removes the variable. The old value is copied before the change, because the
  // pointer from getenv may no longer be valid after setenv.
  void set(const char* name, const char* value) {
    const char* old = std::getenv(name);
    // nullopt records that the variable did not exist, which restoring must tell apart from one
    // that was set but empty.
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    if (value) ::setenv(name, value, 1);
    else ::unsetenv(name);
  }
  ~ScopedEnv() {
    // Newest first, so a name set several times ends with its oldest saved value. The data folder
    // test sets MARIGOLD_MCP_DATA_DIR three times, and only the first entry holds what was there
    // before the test.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) ::setenv(it->first.c_str(), it->second->c_str(), 1);
      else ::unsetenv(it->first.c_str());
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(Dispatcher, RoutesByPathAndSetsTheClockOnlyForAiAndBridge) {
  struct Case {
    const char* target;
    const char* to;
    bool touches;
  };
  // The near misses matter: "/__api" and "/browser-bridge" lack the slash of their prefix, and
  // "/__pair" is matched whole, so "/__pair/" and "/__pairing" go to the front.
  const Case cases[] = {
      {"/__api/setup", "ai", true},
      {"/__api/", "ai", true},
      {"/__api", "front", false},
      {"/__pair", "bridge", true},
      {"/__pair/", "front", false},
      {"/__pairing", "front", false},
      {"/browser-bridge/status", "bridge", true},
      {"/browser-bridge/cases?x=1", "bridge", true},
      {"/browser-bridge", "front", false},
      {"/", "front", false},
      {"/app.js", "front", false},
      {"/__health", "front", false},
      {"/api/care-mcp/tool", "front", false},
      {"/__heartbeat", "front", false},
  };
  for (const auto& c : cases) {
    auto clock = std::make_shared<ActivityClock>();
    // One nanosecond after 1970 serves as a mark: touch() writes the present time, so any other
    // value afterwards means that the clock was set.
    clock->set(1);
    std::string reached;
    // `name` is captured by value because the parameter is gone once the outer lambda returns;
    // `reached` is captured by reference and outlives the dispatcher within each round.
    auto named = [&reached](const char* name) {
      return [&reached, name](const HttpRequest&, HttpAnswer&) { reached = name; };
    };
    Handler dispatch = newDispatcher(clock, named("ai"), named("bridge"), named("front"));
    // A refused Host or a preflight still counts as activity for the first two groups.
    call(dispatch, makeRequest("OPTIONS", c.target, {{"Host", "evil.example"}}));
    SCOPED_TRACE(c.target);
    EXPECT_EQ(reached, c.to);
    EXPECT_EQ(clock->last() != 1, c.touches);
  }
}

TEST(Dispatcher, TheEarlyCheckAsksTheSameWayInAndRefusesForeignSettingsPosts) {
  struct Case {
    const char* method;
    const char* target;
    std::vector<std::pair<std::string, std::string>> headers;
    const char* refusedBy;  // "" when let on
  };
  const Case cases[] = {
      {"POST", "/__api/setup", {{"Origin", "http://evil.example"}}, "ai"},
      {"POST", "/__api/setup", {}, "ai"},
      {"POST", "/__api/setup", {{"Host", "evil.example"}, {"Origin", "http://127.0.0.1:43176"}}, "ai"},
      {"GET", "/__api/settings", {{"Origin", "http://evil.example"}}, "ai"},
      {"GET", "/__api/setup", {{"Origin", "http://127.0.0.1:43176"}}, "ai"},  // only the page is read by GET
      {"POST", "/__api/setup", {{"Origin", "http://127.0.0.1:43176"}}, ""},
      {"GET", "/__api/settings", {}, ""},
      {"POST", "/browser-bridge/cases", {{"Origin", "refuse"}}, "bridge"},
      {"GET", "/__pair", {{"Origin", "refuse"}}, "bridge"},
      {"POST", "/browser-bridge/cases", {}, ""},
      {"POST", "/__closing", {{"Origin", "refuse"}}, "front"},
      {"POST", "/api/care-mcp/cases", {{"Origin", "refuse"}}, "front"},
      {"GET", "/", {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.target);
    auto clock = std::make_shared<ActivityClock>();
    clock->set(1);
    // Builds a check that refuses with its own name as the body, so the answer shows which check
    // was asked.
    auto refusing = [](const char* name) {
      return [name](const HttpRequest& header) -> std::optional<HttpAnswer> {
        if (header.headers.get("Origin") != "refuse") return std::nullopt;
        HttpAnswer answer;
        plainText(answer, 403, name);
        return answer;
      };
    };
    EarlyCheck check = newEarlyCheck(clock, refusing("bridge"), refusing("front"));
    HttpRequest header = makeRequest(c.method, c.target);
    for (const auto& [name, value] : c.headers) header.headers.set(name, value);
    const std::optional<HttpAnswer> refusal = check(header);
    EXPECT_EQ(refusal.has_value(), *c.refusedBy != '\0');
    // A request let on has no answer to look into, so the reads below must not be reached.
    if (!refusal) continue;
    EXPECT_EQ(refusal->status, 403);
    if (std::string(c.refusedBy) == "ai") {
      EXPECT_EQ(refusal->body, "Forbidden\n") << "the service's own refusal";
    } else {
      EXPECT_EQ(refusal->body, std::string(c.refusedBy) + "\n");
    }
    // Bridge and AI refusals set the clock, because the dispatcher does not run for a refused
    // request; a refusal by the front leaves it at 1.
    EXPECT_EQ(clock->last() != 1, std::string(c.refusedBy) != "front");
  }
}

TEST(Dispatcher, SlowRoutesGetTheSlowLaneAndOnlyRoutesThatNeverWaitTheIoThread) {
  // "/browser-bridge/ai/status" is slow although "/browser-bridge/status" is answered on the I/O
  // thread: the ai/ prefix is tested first, and the status exception matches one exact path.
  const std::pair<const char*, Lane> cases[] = {
      {"/browser-bridge/ai/draft", Lane::slow},
      {"/browser-bridge/ai/status", Lane::slow},
      {"/__api/setup", Lane::slow},
      {"/__api/settings", Lane::slow},
      {"/api/care-mcp/cases", Lane::work},
      {"/api/care-mcp/tool", Lane::work},
      {"/browser-bridge/cases", Lane::work},
      {"/browser-bridge/session03/status", Lane::work},
      {"/browser-bridge/status", Lane::io},
      {"/__health", Lane::io},
      {"/__closing", Lane::io},
      {"/__pair", Lane::io},
      {"/", Lane::io},
      {"/app.js", Lane::io},
  };
  for (const auto& [target, lane] : cases) {
    SCOPED_TRACE(target);
    EXPECT_EQ(laneOf(makeRequest("POST", target)), lane);
  }
  // The same path took the work lane in the table above with POST; here the method alone changes
  // the lane.
  EXPECT_EQ(laneOf(makeRequest("OPTIONS", "/browser-bridge/cases")), Lane::io) << "a preflight never waits";
}

TEST(DataFolder, FollowsTheOverrideThenLocalAppDataThenTheUserFolder) {
  ScopedEnv env;
  // LOCALAPPDATA is set as well, to show that the override wins and that no subfolders are joined
  // to it.
  env.set("MARIGOLD_MCP_DATA_DIR", "/srv/care data");
  env.set("LOCALAPPDATA", "/home/u/AppData/Local");
  EXPECT_EQ(careDataDir(), "/srv/care data") << "taken unchanged";

  env.set("MARIGOLD_MCP_DATA_DIR", "");
  EXPECT_EQ(careDataDir(), "/home/u/AppData/Local/TallyValePrototype/MCP");

  env.set("MARIGOLD_MCP_DATA_DIR", nullptr);
  // With both variables out of the way, the base comes from platform::userConfigDir(), which the
  // next lines steer through XDG_CONFIG_HOME and then HOME.
  env.set("LOCALAPPDATA", "");
  env.set("XDG_CONFIG_HOME", "/home/u/.cfg");
  EXPECT_EQ(careDataDir(), "/home/u/.cfg/TallyValePrototype/MCP");

  env.set("XDG_CONFIG_HOME", nullptr);
  env.set("HOME", "/home/u");
  EXPECT_EQ(careDataDir(), "/home/u/.config/TallyValePrototype/MCP");
}

TEST(IdleWatcher, StopsOnlyAfterMoreThanTheLimitWithoutActivity) {
  ActivityClock clock;
  StopSignal stop;
  clock.touch();
  // The thread holds references to the local clock and signal, so it has to be joined before they
  // go out of scope.
  std::thread watcher([&] { runIdleWatcher(clock, stop, 20ms, 300ms); });
  // Activity keeps it running past the limit.
  for (int i = 0; i < 10; ++i) {
    // Ten rounds of 50 ms make about 500 ms, beyond the 300 ms limit, while each quiet gap stays
    // well below it.
    std::this_thread::sleep_for(50ms);
    clock.touch();
  }
  EXPECT_FALSE(stop.triggered());
  // The stop is due a little over 300 ms after the last touch, at the next 20 ms tick; 3 s only
  // bounds the wait on a slow machine.
  EXPECT_TRUE(stop.waitFor(3s)) << "silence beyond the limit stops the host";
  watcher.join();
}
CARE_CONCURRENCY_TEST(IdleWatcher, StopsOnlyAfterMoreThanTheLimitWithoutActivity);

TEST(IdleWatcher, EndsWhenTheStopComesFromElsewhere) {
  ActivityClock clock;
  StopSignal stop;
  clock.touch();
  std::atomic<bool> ended{false};
  std::thread watcher([&] {
    runIdleWatcher(clock, stop, 10s, 900s);
    ended = true;
  });
  // This may run before the watcher has begun to wait. That is fine, since waitFor tests the flag
  // under the lock before sleeping and then returns at once.
  stop.trigger();
  watcher.join();  // would hang for the 10 s tick if the stop were not heard
  EXPECT_TRUE(ended);
}
CARE_CONCURRENCY_TEST(IdleWatcher, EndsWhenTheStopComesFromElsewhere);

}  // namespace
