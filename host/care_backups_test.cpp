// The center's copies in backups/: the routes called in-process, the refused callers,
// bodies streamed through the real server past its whole-body limit, the cap, the
// compression round trip, rotation over thirty simulated days, and what an interrupted
// write leaves for the next start.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <thread>

#include <sys/stat.h>

#include "address.h"
#include "bridge.h"
#include "care_backups.h"
#include "care_time.h"
#include "front.h"
#include "ids.h"
#include "json.h"
#include "main.h"
#include "server.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The port is part of the text the host compares, not the port in use. `BackupServer` listens
// wherever the system puts it and still sends 43176 in Host and Origin.
constexpr const char* kLocal = "http://127.0.0.1:43176";

// 2027-01-04 was a Monday; 18:00 in Seoul is 09:00 UTC.
CareTime seoulEvening(int dayFromJan4) {
  // Days are added as fixed steps of 86,400 seconds. Seoul keeps one UTC offset through the year,
  // so the result stays at 18:00 there; a negative argument reaches back before January 4, as
  // `at(-400)` does further down.
  CareTime monday;
  EXPECT_TRUE(careParseTime("2027-01-04T09:00:00Z", &monday));
  return monday.plusSeconds(std::int64_t{86'400} * dayFromJan4);
}

// Builds a body the host accepts, with counts the caller can check again in the meta. Both lists
// start as explicit arrays, so a count of zero still sends `[]` and not null. The member names
// carry the word that the refused-caller test searches answers for.
std::string document(int members, int rows, std::int64_t revision = 7,
                     const std::string& savedAt = "2027-01-05T09:02:00.000Z") {
  CareJson data{{"schema", 2}, {"rows", CareJson::array()}, {"members", CareJson::array()}};
  for (int i = 0; i < members; ++i) {
    data["members"].push_back({{"id", "m" + std::to_string(i)}, {"name", "수급자 <" + std::to_string(i) + ">"}});
  }
  for (int i = 0; i < rows; ++i) data["rows"].push_back({{"date", "2027-01-05"}, {"n", i}});
  return CareJson{{"revision", revision}, {"savedAt", savedAt}, {"data", data}}.dump();
}

// Calls the routes in-process, with no server between. The clock handed to `CareBackups` reads
// `now` at each call, so a test moves time simply by assigning that field before its next request.
class Backups : public ::testing::Test {
 protected:
  void SetUp() override {
    backups = std::make_shared<CareBackups>(temp.path(), [this] { return now; });
    ASSERT_TRUE(backups->open());
  }

  // Sends the local Origin so that the header checks pass, and puts the body into the request
  // itself, so a POST here takes the unstreamed way through `handle`.
  HttpAnswer app(const std::string& method, const std::string& target, std::string body = {}) {
    HttpAnswer answer;
    backups->handle(makeRequest(method, target, {{"Origin", kLocal}}, std::move(body)), answer);
    return answer;
  }

  // The iterator gives no fixed order, hence the sort before names are compared. Names starting
  // with a dot are included, so a leftover temporary file would show up in the checks that use
  // this.
  std::vector<std::string> files() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(backups->folder())) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  TempDir temp;
  CareTime now = seoulEvening(0);
  std::shared_ptr<CareBackups> backups;
};

TEST_F(Backups, ACopyIsListedAndAnsweredAsItWasHandedOver) {
  const std::string body = document(150, 40, 12);
  const HttpAnswer saved = app("POST", "/api/care-backups", body);
  ASSERT_EQ(saved.status, 201) << saved.body;
  const CareJson meta = bodyOf(saved);
  EXPECT_TRUE(careIdValid(meta["id"].get<std::string>()));
  EXPECT_EQ(meta["members"], 150);
  EXPECT_EQ(meta["rows"], 40);
  EXPECT_EQ(meta["revision"], 12);
  EXPECT_EQ(meta["savedAt"], "2027-01-05T09:02:00.000Z");
  // The size is that of the body before compression, not of the .gz file on disk.
  EXPECT_EQ(meta["bytes"], static_cast<std::int64_t>(body.size()));

  const CareJson listed = bodyOf(app("GET", "/api/care-backups"));
  ASSERT_EQ(listed["backups"].size(), 1u);
  // The whole entry is compared, so the answer to a POST and the listing must agree in each field,
  // `id` and `storedAt` included.
  EXPECT_EQ(listed["backups"][0], meta);

  const HttpAnswer back = app("GET", "/api/care-backups/" + meta["id"].get<std::string>());
  EXPECT_EQ(back.status, 200);
  EXPECT_EQ(back.headers.get("Content-Type"), "application/json; charset=utf-8");
  // Compared as text and not as parsed JSON: a copy that was parsed and written out again could
  // differ in key order or spacing and would fail here.
  EXPECT_EQ(back.body, body);

  // Stored compressed and owner-only, in a folder that is the owner's alone.
  const std::string packed = readText(backups->folder() + "/" + meta["id"].get<std::string>() + ".gz");
  // Stops the test before the two lines below index into a missing or empty file. Those bytes,
  // 0x1f 0x8b, are the mark that opens a gzip stream.
  ASSERT_GE(packed.size(), 2u);
  EXPECT_EQ(static_cast<unsigned char>(packed[0]), 0x1f);
  EXPECT_EQ(static_cast<unsigned char>(packed[1]), 0x8b);
  EXPECT_LT(packed.size(), body.size() / 3);
  for (const auto& name : files()) {
    struct stat info {};
    ASSERT_EQ(stat((backups->folder() + "/" + name).c_str(), &info), 0);
    // The mask drops the file type bits that `st_mode` also carries, leaving the permissions to
    // compare.
    EXPECT_EQ(info.st_mode & 0777, 0600u) << name;
  }
  struct stat folder {};
  ASSERT_EQ(stat(backups->folder().c_str(), &folder), 0);
  EXPECT_EQ(folder.st_mode & 0777, 0700u);
}

TEST_F(Backups, ABodyOfAnotherShapeIsRefusedAndNothingIsStored) {
  // A valid body, used doubled in the cases: the first value parses completely, so only a check
  // for the end of the input can refuse the second.
  const std::string good = document(1, 1);
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"not JSON", "{revision: 1"},
      {"empty", ""},
      {"two values", good + good},
      {"a fourth key", R"({"revision":1,"savedAt":"2027-01-05T09:02:00Z","data":{},"path":"x"})"},
      {"a key twice", R"({"revision":1,"revision":2,"savedAt":"2027-01-05T09:02:00Z","data":{}})"},
      {"no data", R"({"revision":1,"savedAt":"2027-01-05T09:02:00Z"})"},
      {"data not an object", R"({"revision":1,"savedAt":"2027-01-05T09:02:00Z","data":[]})"},
      {"negative revision", R"({"revision":-1,"savedAt":"2027-01-05T09:02:00Z","data":{}})"},
      {"revision as text", R"({"revision":"1","savedAt":"2027-01-05T09:02:00Z","data":{}})"},
      {"savedAt no time", R"({"revision":1,"savedAt":"어제","data":{}})"},
      {"another schema", R"({"revision":1,"savedAt":"2027-01-05T09:02:00Z","data":{"schema":3}})"},
      {"members not a list", R"({"revision":1,"savedAt":"2027-01-05T09:02:00Z","data":{"members":{}}})"},
      {"an array outside", "[1,2]"},
  };
  for (const auto& [name, body] : cases) {
    const HttpAnswer answer = app("POST", "/api/care-backups", body);
    EXPECT_EQ(answer.status, 400) << name;
    EXPECT_EQ(errorOf(answer), kCareBackupBadBody) << name;
  }
  // Looks at the folder and not at the listing, because a data file without its meta, or a
  // temporary file, would not be listed and would still be a leftover.
  EXPECT_TRUE(files().empty());
}

TEST_F(Backups, CallersWithoutTheChecksGetNothing) {
  // One copy has to exist first, so that a caller who got through would have member names to
  // receive and a real id to ask for.
  ASSERT_EQ(app("POST", "/api/care-backups", document(3, 0)).status, 201);
  const std::string id = bodyOf(app("GET", "/api/care-backups"))["backups"][0]["id"];
  const std::vector<std::pair<std::string, HeaderMap>> callers = [] {
    std::vector<std::pair<std::string, HeaderMap>> list;
    auto with = [&](std::string name, std::initializer_list<std::pair<std::string, std::string>> fields) {
      HeaderMap headers;
      // The right Host is set first so that most cases fail on their Origin or Referer alone. The
      // rebound case turns this round: it keeps the local Origin and replaces the Host.
      headers.set("Host", "127.0.0.1:43176");
      for (const auto& [key, value] : fields) headers.set(key, value);
      list.emplace_back(std::move(name), std::move(headers));
    };
    with("no Origin, no Referer", {});
    with("another site", {{"Origin", "https://example.test"}});
    // (The hosted app's origin is refused too, except in a build whose hosted app is
    // served from the host's own address.)
    if (std::string(kHostedAppOrigin) != kLocal) with("the hosted app directly", {{"Origin", kHostedAppOrigin}});
    with("localhost by name", {{"Origin", "http://localhost:43176"}});
    // A Referer counts only when there is no Origin at all. Here it names the local origin, and it
    // must not make up for the foreign Origin beside it.
    with("another site whatever its Referer", {{"Origin", "https://example.test"}, {"Referer", "http://127.0.0.1:43176/"}});
    with("a Referer of another site", {{"Referer", "https://example.test/"}});
    with("rebound host name", {{"Host", "evil.test:43176"}, {"Origin", kLocal}});
    return list;
  }();
  for (const auto& [name, headers] : callers) {
    for (const auto& [method, target] : std::vector<std::pair<std::string, std::string>>{
             {"GET", "/api/care-backups"}, {"GET", "/api/care-backups/" + id}, {"POST", "/api/care-backups"}}) {
      HttpRequest request = makeRequest(method, target, {}, document(1, 0));
      // Replaces the whole header map, so nothing `makeRequest` filled in can help a caller pass.
      request.headers = headers;
      HttpAnswer answer;
      backups->handle(request, answer);
      EXPECT_EQ(answer.status, 403) << name << " " << method << " " << target;
      EXPECT_EQ(answer.body.find("수급자"), std::string::npos) << name;
    }
  }
  // Still the one copy from the start: the refused POSTs carried a valid body, so a check that ran
  // after saving would raise this count.
  EXPECT_EQ(bodyOf(app("GET", "/api/care-backups"))["backups"].size(), 1u);
  // A Referer of the local origin alone passes, as at the case exchange.
  HttpAnswer referred;
  backups->handle(makeRequest("GET", "/api/care-backups", {{"Referer", "http://127.0.0.1:43176/"}}), referred);
  EXPECT_EQ(referred.status, 200);
}

TEST_F(Backups, AnIdIsTheHostsNameNeverAPath) {
  // Lies one level above backups/, exactly where `../secret` plus `.json` would lead if an id were
  // joined to the folder unchecked.
  writeText(temp.path() + "/secret.json", "{}");
  for (const std::string& id : {std::string("../secret"), std::string("..%2Fsecret"),
                                std::string("ABCDEF00-0000-4000-8000-000000000000"),
                                std::string("../../../../../../../../../../etc/passwd"),
                                std::string("0000000-0000-4000-8000-0000000000000/")}) {
    const HttpAnswer answer = app("GET", "/api/care-backups/" + id);
    EXPECT_EQ(answer.status, 404) << id;
  }
  // This id has the right shape but belongs to no copy, so it passes the shape check and must fail
  // at the lookup, with the message for a missing copy.
  const HttpAnswer unknown = app("GET", "/api/care-backups/00000000-0000-4000-8000-000000000000");
  EXPECT_EQ(unknown.status, 404);
  EXPECT_EQ(errorOf(unknown), kCareBackupMissing);
  EXPECT_EQ(app("DELETE", "/api/care-backups").status, 404);
}

TEST_F(Backups, RotationOverThirtyDaysKeepsFourteenDaysAndOnePerWeek) {
  // Holds the id of the last copy of each day. The earlier copy made on days 0, 7, 14, 21 and 28
  // is left out on purpose, so finding an unknown id in the listing means rotation kept the wrong
  // one.
  std::map<std::string, int> dayOf;
  for (int day = 0; day < 30; ++day) {
    now = seoulEvening(day);
    // Two copies on the first day of each week: only the later one stays for that day.
    if (day % 7 == 0) {
      now = now.plusSeconds(-3600);
      ASSERT_EQ(app("POST", "/api/care-backups", document(day, 0)).status, 201);
      now = seoulEvening(day);
    }
    // Rotation works on what earlier saves left, so a week's newest copy has to survive each step.
    // At day 20 the daily rule covers days 7 to 20, and day 6 stays only as the newest of its
    // week.
    const HttpAnswer saved = app("POST", "/api/care-backups", document(day, 0));
    ASSERT_EQ(saved.status, 201);
    dayOf[bodyOf(saved)["id"]] = day;
  }
  std::set<int> kept;
  const CareJson listed = bodyOf(app("GET", "/api/care-backups"));
  for (const auto& copy : listed["backups"]) {
    ASSERT_TRUE(dayOf.count(copy["id"])) << "an earlier copy of a day was kept";
    kept.insert(dayOf[copy["id"]]);
  }
  // Day 29 is Tuesday 2027-02-02: days 16 to 29 daily, and the Sundays of the weeks of
  // January 4 and 11 (days 6 and 13) as their weeks' newest copies.
  std::set<int> expected{6, 13};
  for (int day = 16; day <= 29; ++day) expected.insert(day);
  EXPECT_EQ(kept, expected);
  // Two files for each of the 16 kept copies, 32 in all; a removal that forgot the .gz or the
  // .json would leave more.
  EXPECT_EQ(files().size(), 2 * expected.size());
}

TEST(BackupRotation, KeepsWhatTheRulesName) {
  // Hours count from 18:00 in Seoul, so `at(0, 5)` is 23:00 (14:00 UTC) and `at(0, 6)` is midnight
  // of the next day (15:00 UTC).
  auto at = [](int day, int hour = 0) { return seoulEvening(day).plusSeconds(3600 * hour); };
  struct Case {
    const char* name;
    std::vector<careBackupStamp> copies;
    CareTime now;
    std::set<std::string> removed;
  };
  std::vector<careBackupStamp> sparse;
  // w0 is the newest and w19 is 133 days old. Days without a copy do not use up the daily rule, so
  // w0 to w13 stay; the weekly rule reaches only w0 to w7, which are among them, and w14 to w19
  // go.
  for (int i = 0; i < 20; ++i) sparse.push_back({"w" + std::to_string(i), at(-7 * i)});
  std::set<std::string> sparseRemoved;
  for (int i = 14; i < 20; ++i) sparseRemoved.insert("w" + std::to_string(i));
  const std::vector<Case> cases = {
      {"none", {}, at(0), {}},
      {"one old copy stays the newest", {{"a", at(-400)}}, at(0), {}},
      {"the earlier of one day goes", {{"a", at(0, -2)}, {"b", at(0)}}, at(0), {"a"}},
      // Once a week for twenty weeks: the fourteen newest days are fourteen weeks.
      {"weekly use keeps fourteen", sparse, at(0), sparseRemoved},
      // 23:00 and 00:00 in Seoul are two days, though one UTC date.
      {"days are Seoul's", {{"late", at(0, 5)}, {"early", at(0, 6)}}, at(1), {}},
  };
  for (const auto& c : cases) {
    const auto removed = careBackupsToRemove(c.copies, c.now);
    // Compared as sets, so the order in which ids are returned does not matter.
    EXPECT_EQ(std::set<std::string>(removed.begin(), removed.end()), c.removed) << c.name;
  }
}

TEST(BackupCompression, RoundTripsAndRefusesDamage) {
  std::string large;
  // The largest product, 199,999 * 7919, is about 1.58 billion and still fits a 32-bit int; a much
  // higher count would overflow.
  for (int i = 0; i < 200'000; ++i) large += "{\"이름\":\"수급자\",\"n\":" + std::to_string(i * 7919 % 1000) + "},";
  // The length 12 is needed because the text holds a NUL, where the constructor without a length
  // would stop: six bytes of Hangul, a space, the NUL, a space and three letters.
  for (const std::string& text : {std::string(), std::string("a"), std::string("한글 \0 NUL", 12), large}) {
    std::string packed, back;
    ASSERT_TRUE(careGzip(text, &packed));
    ASSERT_TRUE(careGunzip(packed, text.size() + 1, &back));
    EXPECT_EQ(back, text);
  }
  std::string packed, back;
  ASSERT_TRUE(careGzip(large, &packed));
  // One byte less than the text needs, so the limit has to be applied to the output exactly and
  // not roughly.
  EXPECT_FALSE(careGunzip(packed, large.size() - 1, &back)) << "past the limit";
  EXPECT_FALSE(careGunzip(packed.substr(0, packed.size() / 2), large.size(), &back)) << "cut short";
  std::string flipped = packed;
  // XOR with a nonzero value is certain to change the byte. The damage may break the compressed
  // data itself or come to light only in the checksum at the end of the gzip stream.
  flipped[flipped.size() / 2] ^= 0x55;
  EXPECT_FALSE(careGunzip(flipped, large.size(), &back)) << "damaged";
  EXPECT_FALSE(careGunzip(packed + "x", large.size(), &back)) << "something after it";
}

TEST_F(Backups, AStartRemovesWhatAnInterruptedWriteLeftAndKeepsTheCopies) {
  const HttpAnswer saved = app("POST", "/api/care-backups", document(5, 2));
  ASSERT_EQ(saved.status, 201);
  const std::string id = bodyOf(saved)["id"];
  const std::string before = app("GET", "/api/care-backups/" + id).body;
  // A data file whose meta never followed, and a temporary file cut off before its rename.
  writeText(backups->folder() + "/11111111-1111-4111-8111-111111111111.gz", "half");
  writeText(backups->folder() + "/.write-0123456789abcdef", "half");
  // A second object over the same folder plays the next start. It has nothing in memory from the
  // first, so what it lists and answers must come from the files.
  auto again = std::make_shared<CareBackups>(temp.path());
  ASSERT_TRUE(again->open());
  EXPECT_EQ(files(), (std::vector<std::string>{id + ".gz", id + ".json"}));
  HttpAnswer back;
  again->handle(makeRequest("GET", "/api/care-backups/" + id, {{"Origin", kLocal}}), back);
  EXPECT_EQ(back.body, before);
}

// Through the real server: the body streams past the server's whole-body limit, the
// cap is the route's, and the bridge reaches the same copies with its key only.
class BackupServer : public ::testing::Test {
 protected:
  // Wires the real server as the host would: one `CareBackups` behind both the local routes and
  // the bridge. The streams and the early check are set before the serving thread starts.
  void SetUp() override {
    backups = std::make_shared<CareBackups>(temp.path());
    ASSERT_TRUE(backups->open());
    Handler routes = [this](const HttpRequest& request, HttpAnswer& answer) { backups->handle(request, answer); };
    BridgeRoutes bridgeRoutes;
    bridgeRoutes.key = std::string(64, 'a');
    bridgeRoutes.careBackups = routes;
    EarlyCheck bridgeCheck;
    // Fills `bridgeCheck` as well as returning the handler, so it must run before the early check
    // below copies that function into its capture.
    Handler bridge = newBridgeHandler(bridgeRoutes, &bridgeCheck);
    Handler dispatcher = [routes, bridge](const HttpRequest& request, HttpAnswer& answer) {
      if (request.path.rfind("/browser-bridge/", 0) == 0) return bridge(request, answer);
      routes(request, answer);
    };
    std::unique_ptr<Listener> listener;
    ASSERT_TRUE(listenLoopback(0, &listener));
    port = listener->port();
    ServerLimits limits;
    // 64 KiB, far below the bodies sent here, so a large upload can succeed only through the
    // streams and not as a whole body in memory.
    limits.maxBodyBytes = 64 << 10;
    server = std::make_unique<HttpServer>(std::move(listener), dispatcher, limits);
    server->setStreams(newBackupStreams(backups));
    // Runs on the header, before the body. Bridge paths are judged here; for other paths the empty
    // result lets the request go on to the stream or the handler.
    server->setEarlyCheck([bridgeCheck](const HttpRequest& header) -> std::optional<HttpAnswer> {
      if (header.path.rfind("/browser-bridge/", 0) == 0) return bridgeCheck(header);
      return std::nullopt;
    });
    serving = std::thread([this] { (void)server->serve(); });
  }
  // Closing makes `serve` return, and only then can the join end. The thread and the handlers use
  // the fixture through `this`, so both steps must be done before its members are destroyed.
  void TearDown() override {
    server->closeNow();
    serving.join();
  }

  // `headers` holds complete lines, each with its own CRLF. The request asks for the connection to
  // be closed, so the end of the connection marks the end of the answer.
  std::string post(const std::string& path, const std::string& headers, const std::string& body) {
    RawClient client(port);
    client.send("POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1:43176\r\n" + headers +
                "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n");
    client.send(body);
    std::string got;
    client.waitClosed(10s, &got);
    return got;
  }

  TempDir temp;
  std::shared_ptr<CareBackups> backups;
  std::uint16_t port = 0;
  std::unique_ptr<HttpServer> server;
  std::thread serving;
};

TEST_F(BackupServer, ABodyFarAboveTheServersLimitStreamsIntoACopy) {
  const std::string body = document(4000, 30'000);
  // Guards the test's own premise: if `document` ever shrank below the server's limit, the upload
  // would pass without proving that it was streamed.
  ASSERT_GT(body.size(), std::size_t{1} << 20);
  const std::string got = post("/api/care-backups", "Origin: http://127.0.0.1:43176\r\n", body);
  ASSERT_NE(got.find("201 Created"), std::string::npos) << got.substr(0, 300);
  const auto copies = backups->list();
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(copies[0].members, 4000);
  EXPECT_EQ(copies[0].rows, 30'000);
  HttpAnswer back;
  backups->handle(makeRequest("GET", "/api/care-backups/" + copies[0].id, {{"Origin", kLocal}}), back);
  EXPECT_EQ(back.body, body);
  // Another route still has the server's own limit.
  EXPECT_NE(post("/api/other", "", std::string(100 << 10, 'x')).find("413"), std::string::npos);
}

TEST_F(BackupServer, ABodyOverTheCapIsRefusedBeforeItIsRead) {
  // Announces 268,435,457 bytes, one above the cap, and sends a single one. A host that waited for
  // the body would not answer within the three seconds.
  RawClient client(port);
  client.send("POST /api/care-backups HTTP/1.1\r\nHost: 127.0.0.1:43176\r\nOrigin: http://127.0.0.1:43176\r\n"
              "Content-Length: " + std::to_string(kCareBackupMaxBytes + 1) + "\r\n\r\n{");
  EXPECT_NE(client.readUntil("\r\n\r\n", 3s).find("413"), std::string::npos);
  EXPECT_TRUE(backups->list().empty());
}

TEST_F(BackupServer, TheBridgeReachesTheCopiesWithItsKeyOnly) {
  const std::string body = document(4, 1);
  const std::string hosted = std::string("Origin: ") + kHostedAppOrigin + "\r\n";
  // The bridge asks for both the hosted Origin and the key, and each refusal here has just one of
  // them wrong. This key has the right length, so its value must be what is refused.
  EXPECT_NE(post("/browser-bridge/care-backups", hosted + "X-Marigold-Browser-Key: " + std::string(64, 'b') + "\r\n", body)
                .find("403"),
            std::string::npos);
  EXPECT_NE(post("/browser-bridge/care-backups", "Origin: https://example.test\r\nX-Marigold-Browser-Key: " +
                                                     std::string(64, 'a') + "\r\n", body)
                .find("403"),
            std::string::npos);
  // Checked before the accepted upload, so that a copy stored by either refused request cannot be
  // mistaken for the one that follows.
  EXPECT_TRUE(backups->list().empty());
  const std::string got =
      post("/browser-bridge/care-backups", hosted + "X-Marigold-Browser-Key: " + std::string(64, 'a') + "\r\n", body);
  ASSERT_NE(got.find("201 Created"), std::string::npos) << got;
  // Without this header the browser would not let the hosted page read the answer, even though the
  // copy had been stored.
  EXPECT_NE(got.find(std::string("Access-Control-Allow-Origin: ") + kHostedAppOrigin), std::string::npos);
  ASSERT_EQ(backups->list().size(), 1u);
  EXPECT_EQ(backups->list()[0].members, 4);
}

}  // namespace
