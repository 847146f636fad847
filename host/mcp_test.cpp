// The case store and the host's JSON helpers: identifiers, time stamps, the answer
// writer, the strict reader, atomic writes, loading and listing over a temporary folder.
#include "mcp.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "mcp_test_support.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

// Returns only the nine rwx permission bits, so a result compares directly with octal values such
// as 0700 or 0600. A path that cannot be read gives -1, which equals no masked mode, so a missing
// file fails the comparison instead of passing as mode 0.
int modeOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return -1;
  return static_cast<int>(st.st_mode & 0777);
}

// Walks the whole tree under dir and returns the full path of each entry whose file name starts
// with ".write-", the prefix of the store's half-written files. The error_code overload makes a
// folder that cannot be opened give an empty list rather than an exception.
std::vector<std::string> temporariesIn(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::recursive_directory_iterator(dir, ec)) {
    const std::string name = entry.path().filename().string();
    // rfind with start position 0 can match only at the front, so this is a prefix test:
    // "a.write-1" does not count.
    if (name.rfind(".write-", 0) == 0) names.push_back(entry.path().string());
  }
  return names;
}

// --- Identifiers ----------------------------------------------------------------------------

TEST(CareUUID, IsVersion4InLowerCaseAndAcceptedAsAnId) {
  // A set drops duplicates, so its final size equals the number of rounds only if no identifier
  // was handed out twice.
  std::set<std::string> seen;
  for (int i = 0; i < 500; ++i) {
    std::string id;
    ASSERT_TRUE(careUUID(&id));
    // The length is asserted, not just expected, because the lines below index up to position 23.
    // 36 is 32 hex digits plus 4 dashes.
    ASSERT_EQ(id.size(), 36u);
    for (std::size_t dash : {8u, 13u, 18u, 23u}) EXPECT_EQ(id[dash], '-') << id;
    // Position 14 opens the third group and holds the UUID version.
    EXPECT_EQ(id[14], '4') << id;
    // Position 19 opens the fourth group. The RFC variant fixes its top two bits to 10, which
    // leaves the hex digits 8 (1000) to b (1011).
    EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos) << id;
    EXPECT_TRUE(careIdValid(id)) << id;
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 500u);
}

// The rule is about length and alphabet, not layout: 36 characters, each a lower-case hex digit or
// a dash. That alone keeps dots, slashes, backslashes and NUL out of an id that later becomes part
// of a path.
TEST(CareIdValid, AcceptsOnlyThirtySixHexDigitsAndDashes) {
  struct Case {
    std::string id;
    bool valid;
  };
  // The path-like entries are exactly 36 characters long, so the length check cannot be what
  // refuses them. The entry with the NUL passes an explicit length of 36, since building it from
  // the bare literal would stop at the NUL and leave 35 characters.
  const Case cases[] = {
      {"0123abcd-4567-4def-89ab-0123456789ab", true},
      {"------------------------------------", true},  // any arrangement
      {"0123456789abcdef0123456789abcdef0123", true},
      {"0123ABCD-4567-4DEF-89AB-0123456789AB", false},  // upper case
      {"../../../../../../../../../../../etc", false},
      {"....................................", false},
      {"0123abcd-4567-4def-89ab-0123456789a", false},    // 35
      {"0123abcd-4567-4def-89ab-0123456789abc", false},  // 37
      {"0123abcd-4567-4def-89ab-0123456789a/", false},
      {"0123abcd-4567-4def-89ab-0123456789a\\", false},
      {std::string("0123abcd-4567-4def-89ab-0123456789a\0", 36), false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(careIdValid(c.id), c.valid) << c.id;
}

// The month must lie between 01 and 12, while the year may be any four ASCII digits, even 0000.
// The full-width digits look like a year but take three bytes each in UTF-8, and they are refused.
TEST(CareMonthValid, FourDigitsHyphenAndMonth) {
  for (const char* month : {"2026-01", "2026-12", "0000-09"}) EXPECT_TRUE(careMonthValid(month)) << month;
  for (const char* month : {"2026-13", "2026-00", "2026-1", "26-01", "2026/01", "2026-01-01",
                            "２０２６-01", ""}) {
    EXPECT_FALSE(careMonthValid(month)) << month;
  }
}

// Lengths are counted in Unicode code points: the four Hangul syllables take 12 bytes yet count as
// 4, and "a😀b" takes 6 bytes yet counts as 3.
TEST(CareCodePoints, CountsCharactersNotBytes) {
  EXPECT_EQ(careCodePoints(""), 0u);
  EXPECT_EQ(careCodePoints("abc"), 3u);
  EXPECT_EQ(careCodePoints("상담일지"), 4u);
  EXPECT_EQ(careCodePoints("a😀b"), 3u);
}

// --- Time stamps ----------------------------------------------------------------------------

TEST(CareTimestamp, WritesRfc3339WithoutTrailingZeros) {
  struct Case {
    CareTime time;
    const char* text;
  };
  // The fraction is the nanoseconds padded to nine digits with the zeros at the end cut off:
  // 120'000'000 becomes .12, while 1 keeps its leading zeros as .000000001. A zero fraction drops
  // the point as well. Seconds may be negative, so -1 is the last second of 1969.
  const Case cases[] = {
      {{0, 0}, "1970-01-01T00:00:00Z"},
      {{1796259723, 500'000'000}, "2026-12-03T01:02:03.5Z"},
      {{1796259723, 120'000'000}, "2026-12-03T01:02:03.12Z"},
      {{1796259723, 1}, "2026-12-03T01:02:03.000000001Z"},
      {{1796259723, 999'999'999}, "2026-12-03T01:02:03.999999999Z"},
      {{1709251199, 0}, "2024-02-29T23:59:59Z"},
      {{-1, 0}, "1969-12-31T23:59:59Z"},
      {kCareZeroTime, "0001-01-01T00:00:00Z"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(careTimestamp(c.time), c.text);
    // Each text is also read back, so writer and reader must agree exactly: ".5" has to return as
    // 500'000'000 nanoseconds, not 5.
    CareTime back;
    ASSERT_TRUE(careParseTime(c.text, &back)) << c.text;
    EXPECT_EQ(back, c.time) << c.text;
  }
}

TEST(CareParseTime, ReadsOffsetsAndRefusesWhatIsNotRfc3339) {
  CareTime time;
  // The offset is subtracted to reach UTC: 10:02:03 at +09:00 is 01:02:03Z. The next case runs the
  // other way, where 23:32:03.25 at -01:30 gains 90 minutes and crosses into the following day.
  ASSERT_TRUE(careParseTime("2026-12-03T10:02:03+09:00", &time));
  EXPECT_EQ(careTimestamp(time), "2026-12-03T01:02:03Z");
  ASSERT_TRUE(careParseTime("2026-12-02T23:32:03.25-01:30", &time));
  EXPECT_EQ(careTimestamp(time), "2026-12-03T01:02:03.25Z");
  ASSERT_TRUE(careParseTime("2026-12-03T01:02:03.1234567891Z", &time));  // tenth digit dropped
  EXPECT_EQ(time.nanos, 123'456'789);

  // Days are checked against the calendar, so 2025-02-29 is refused while the leap day of 2024 is
  // accepted above. The reader is narrower than RFC 3339 in places: a lower-case t or z and a
  // second of 60 are refused. Nothing may precede or follow the stamp, not even a space.
  for (const char* text :
       {"", "2026-12-03", "2026-12-03T01:02:03", "2026-12-03 01:02:03Z", "2026-12-03t01:02:03Z",
        "2026-12-03T01:02:03z", "2026-02-30T00:00:00Z", "2025-02-29T00:00:00Z",
        "2026-13-01T00:00:00Z", "2026-12-03T24:00:00Z", "2026-12-03T01:60:00Z",
        "2026-12-03T01:02:60Z", "2026-12-03T01:02:03.Z", "2026-12-03T01:02:03Z ",
        "2026-12-03T01:02:03+0900", "2026-12-03T01:02:03+24:00", "+2026-12-03T01:02:03Z",
        "2026-1-03T01:02:03Z"}) {
    EXPECT_FALSE(careParseTime(text, &time)) << text;
  }
}

TEST(CareTime, NowFormatsAndParsesBackUnchanged) {
  const CareTime now = CareTime::now();
  CareTime back;
  ASSERT_TRUE(careParseTime(careTimestamp(now), &back));
  EXPECT_EQ(back, now);
  // 1'700'000'000 seconds falls in November 2023, so this catches a clock that returns zero or
  // counts in another unit that gives small numbers.
  EXPECT_GT(now.seconds, 1'700'000'000);
}

// --- JSON writing ---------------------------------------------------------------------------

TEST(CareEncode, EscapesMarkupCharactersInsideStringsOnly) {
  // The markup characters stand in a key as well as in a value, because both must be escaped. "n"
  // comes before "list" to show that keys are written in the order given, not sorted.
  const CareJson value = {{"a<b", "<script>&amp;</script>"}, {"n", 1}, {"list", {true, nullptr}}};
  EXPECT_EQ(careEncode(value),
            "{\"a\\u003cb\":\"\\u003cscript\\u003e\\u0026amp;\\u003c/script\\u003e\","
            "\"n\":1,\"list\":[true,null]}");
  EXPECT_EQ(CareJson::parse(careEncode(value)), value);
}

TEST(CareEncode, ReplacesInvalidUtf8InsteadOfThrowing) {
  // The bytes 0xff and 0xfe never occur in valid UTF-8. The readable text around them has to
  // survive, and the result must still be acceptable JSON.
  const CareJson value = {{"error", std::string("open \xff\xfe: failed")}};
  std::string text;
  ASSERT_NO_THROW(text = careEncode(value));
  EXPECT_NE(text.find("failed"), std::string::npos);
  EXPECT_TRUE(CareJson::accept(text));
}

TEST(CareJSON, SetsHeadersStatusAndOneLineBreak) {
  HttpAnswer answer;
  careJSON(answer, 201, CareJson{{"cases", CareJson::array()}});
  EXPECT_EQ(answer.status, 201);
  EXPECT_EQ(answer.headers.get("Content-Type"), "application/json; charset=utf-8");
  EXPECT_EQ(answer.headers.get("Cache-Control"), "no-store");
  EXPECT_EQ(answer.body, "{\"cases\":[]}\n");

  careError(answer, 400, "입력 형식을 확인하세요");
  EXPECT_EQ(answer.status, 400);
  EXPECT_EQ(answer.body, "{\"error\":\"입력 형식을 확인하세요\"}\n");
}

// --- Strict reading -------------------------------------------------------------------------

struct Probe {
  std::string label;
  std::int64_t limit = 0;
  bool on = false;
  CareJson evidence;
  CareJson any;
  // The record holds pointers to this object's members and no values of its own, so the Probe must
  // outlive any decode that uses the record.
  CareRecord record() {
    CareRecord r;
    r.text("label", &label).integer("limit", &limit).flag("on", &on).object("evidence", &evidence)
        .value("any", &any);
    return r;
  }
};

// kCareOneValueOnly is reserved for a first value that fits the record and is followed by
// something other than white space. All other refusals give kCareBadInput, and a NUL byte does so
// even after a complete object: "{}\0" is bad input, but "{}\n\x01" is a second value.
TEST(CareDecode, TellsTheTwoMessagesApart) {
  // The object around "any" counts as one level. kCareMaxDepth brackets inside it therefore make
  // one level too many, while the accepted case below uses kCareMaxDepth - 1 and lands exactly on
  // the limit.
  const std::string deep = std::string(kCareMaxDepth, '[') + std::string(kCareMaxDepth, ']');
  const std::string tooDeep = "{\"any\":" + deep + "}";
  struct Case {
    std::string body;
    const char* error;  // nullptr: accepted
  };
  const Case cases[] = {
      {"{}", nullptr},
      {" \r\n\t{\"label\":\"a\"} \n\t\r", nullptr},
      {"{\"label\":\"x\",\"limit\":-7,\"on\":true,\"evidence\":{},\"any\":null}", nullptr},
      {"{\"limit\":9223372036854775807}", nullptr},
      {"{\"any\":" + std::string(kCareMaxDepth - 1, '[') + std::string(kCareMaxDepth - 1, ']') + "}",
       nullptr},
      {"", kCareBadInput},
      {"   ", kCareBadInput},
      {"{", kCareBadInput},
      {"{\"label\":\"x\"", kCareBadInput},
      {"{\"label\":\"x\",}", kCareBadInput},
      {"{'label':'x'}", kCareBadInput},
      {"{\"other\":1}", kCareBadInput},                 // a key the record lacks
      {"{\"label\":1}", kCareBadInput},                 // wrong type
      {"{\"label\":null}", kCareBadInput},
      {"{\"limit\":2.0}", kCareBadInput},               // not an integer
      {"{\"limit\":1e3}", kCareBadInput},
      {"{\"limit\":9223372036854775808}", kCareBadInput},
      {"{\"on\":\"true\"}", kCareBadInput},
      {"{\"evidence\":[]}", kCareBadInput},
      {"{\"label\":\"a\",\"label\":\"b\"}", kCareBadInput},  // a key given twice
      {"{\"any\":{\"k\":1,\"k\":2}}", kCareBadInput},
      {"{\"any\":1e999}", kCareBadInput},
      {"{\"label\":\"\xff\"}", kCareBadInput},          // invalid UTF-8
      {"{\"label\":\"\\ud800\"}", kCareBadInput},        // lone surrogate
      {"null", kCareBadInput},
      {"[]", kCareBadInput},
      {"\"text\"", kCareBadInput},
      {"[1] [2]", kCareBadInput},  // a value that does not fit wins over what follows it
      {tooDeep, kCareBadInput},
      {std::string("{}\0", 3), kCareBadInput},
      {std::string("{\"label\":\"a\"}\0{\"garbage", 22), kCareBadInput},
      {std::string("{\"label\":\"a\0b\"}", 15), kCareBadInput},
      {"{}{}", kCareOneValueOnly},
      {"{} {\"label\":\"x\"}", kCareOneValueOnly},
      {"{}x", kCareOneValueOnly},
      {"{} ]", kCareOneValueOnly},
      {"{}\n\x01", kCareOneValueOnly},
  };
  for (const auto& c : cases) {
    Probe probe;
    // The limit of 1 << 20 bytes (1,048,576) is set high so that the content of the body decides
    // the result, not its length.
    Status read = careDecode(c.body, probe.record(), 1 << 20);
    if (c.error == nullptr) {
      EXPECT_TRUE(read) << c.body << ": " << read.message();
    } else {
      EXPECT_FALSE(read) << c.body;
      EXPECT_EQ(read.message(), c.error) << c.body;
    }
  }
}

// The limit is inclusive and counts the whole body, white space included. The body is 10 + 90 + 2
// = 102 bytes: a limit of 102 accepts it and 101 does not. With two trailing spaces it is 104
// bytes and fails against 103, although the spaces themselves would be allowed.
TEST(CareDecode, LimitsTheBodyBeforeReadingIt) {
  const std::string body = "{\"label\":\"" + std::string(90, 'a') + "\"}";
  Probe probe;
  EXPECT_TRUE(careDecode(body, probe.record(), body.size()));
  EXPECT_EQ(careDecode(body, probe.record(), body.size() - 1).message(), kCareBadInput);
  EXPECT_EQ(careDecode(body + "  ", probe.record(), body.size() + 1).message(), kCareBadInput);
}

TEST(CareDecode, FillsFieldsAndPresenceOnlyFromABodyThatFitsWhole) {
  Probe probe;
  probe.label = "before";
  // "label" is valid and comes first, yet it must not be stored, because the wrong type of "limit"
  // refuses the body. Fields are written only once everything has been checked, so a caller never
  // sees a half-filled target.
  EXPECT_FALSE(careDecode("{\"label\":\"after\",\"limit\":\"x\"}", probe.record(), 1000));
  EXPECT_EQ(probe.label, "before");

  std::string name;
  bool hasName = false, hasSize = false;
  std::int64_t size = 5;
  CareRecord record;
  // The optional last argument receives whether the key was in the body. It lets a caller tell an
  // empty string that was sent from a key that was left out.
  record.text("name", &name, &hasName).integer("size", &size, &hasSize);
  ASSERT_TRUE(careDecode("{\"name\":\"\"}", record, 1000));
  EXPECT_TRUE(hasName);
  EXPECT_FALSE(hasSize);
  EXPECT_EQ(size, 5);  // a key left out leaves its field alone
}

TEST(CareDecode, KeepsAnyValueAsSentInKeyOrder) {
  // "zeta" before "alpha" would show any sorting. The two large numbers are the greatest unsigned
  // and the least signed 64-bit integers, which a detour through double would round.
  const std::string evidence =
      "{\"zeta\":1,\"alpha\":{\"y\":[1,2.5,-3,\"<b>\"],\"b\":null},\"가나\":\"다\\n라\","
      "\"big\":18446744073709551615,\"small\":-9223372036854775808,\"f\":1e+21}";
  Probe probe;
  ASSERT_TRUE(careDecode("{\"evidence\": " + evidence + "}", probe.record(), 1 << 20));
  EXPECT_EQ(probe.evidence.dump(), evidence);
}

TEST(CareDecode, IgnoreUnknownPassesOverExtraKeysButNotBadTypes) {
  std::string id;
  CareRecord record;
  // ignoreUnknown() lifts only the refusal of undeclared keys. Declared keys keep their type
  // check, and the rule of one value per body still holds.
  record.text("id", &id).ignoreUnknown();
  EXPECT_TRUE(careDecode("{\"id\":\"a\",\"newer\":{\"x\":1}}", record, 1000));
  EXPECT_EQ(id, "a");
  EXPECT_FALSE(careDecode("{\"id\":3,\"newer\":1}", record, 1000));
  EXPECT_EQ(careDecode("{\"id\":\"a\"} {}", record, 1000).message(), kCareOneValueOnly);
}

// This overload takes a value that is already parsed, by pointer. No value at all (nullptr) and a
// JSON null are refused with the same message, so callers need not test for either first.
TEST(CareDecode, GivenValueOrNone) {
  std::string caseId;
  CareRecord record;
  record.text("caseId", &caseId);
  EXPECT_EQ(careDecode(nullptr, record).message(), kCareBadInput);
  const CareJson null;
  EXPECT_EQ(careDecode(&null, record).message(), kCareBadInput);
  const CareJson given = {{"caseId", "x"}};
  ASSERT_TRUE(careDecode(&given, record));
  EXPECT_EQ(caseId, "x");
}

TEST(CareDecode, EveryPrefixOfAValidBodyParsesOrRefuses) {
  const std::string body =
      "{\"label\":\"상담 \\\"a\\\" \\u00e9\",\"limit\":12,\"on\":false,"
      "\"evidence\":{\"k\":[1,{\"x\":\"y\"},[],{}],\"t\":true},\"any\":-0.5e-3}";
  Probe whole;
  ASSERT_TRUE(careDecode(body, whole.record(), 1 << 20));
  // The loop stops one short of the full length, because the complete body is the one input that
  // must be accepted, as checked just above.
  for (std::size_t n = 0; n < body.size(); ++n) {
    Probe probe;
    Status read = careDecode(body.substr(0, n), probe.record(), 1 << 20);
    EXPECT_FALSE(read) << n;  // no proper prefix of this object is itself a whole object
  }
  // Bytes flipped one at a time: refused or read, never a crash.
  for (std::size_t i = 0; i < body.size(); ++i) {
    // These bytes hit the places where a parser changes state: string ends, nesting, escapes, NUL
    // and the start of a two-byte UTF-8 sequence. The result is dropped because some changes leave
    // a valid body, for instance a quote written over a quote.
    for (char c : {'\0', '"', '{', ']', '\\', '\xc3'}) {
      std::string bent = body;
      bent[i] = c;
      Probe probe;
      (void)careDecode(bent, probe.record(), 1 << 20);
    }
  }
}

// --- The store ------------------------------------------------------------------------------

TEST(NewCareStore, FirstStartMakesFoldersAndTokenSecondStartReadsIt) {
  TempDir temp;
  // Neither "data" nor "MCP" exists yet, so the store has to create the parent folders too.
  const std::string root = temp.path() + "/data/MCP";
  std::shared_ptr<CareStore> first, second;
  ASSERT_TRUE(newCareStore(root, &first));
  EXPECT_TRUE(fs::is_directory(root + "/cases"));
  EXPECT_EQ(modeOf(root), 0700);
  EXPECT_EQ(modeOf(root + "/cases"), 0700);

  const std::string token = readText(root + "/mcp-token.txt");
  EXPECT_EQ(token.size(), 64u);
  EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos) << token;
  EXPECT_EQ(first->token(), token);
  EXPECT_EQ(modeOf(root + "/mcp-token.txt"), 0600);

  // The second store opens the same root while the token file exists. It must take over that
  // token, since a new one would lock out clients set up with the first.
  ASSERT_TRUE(newCareStore(root, &second));
  EXPECT_EQ(second->token(), token);
  EXPECT_EQ(second->root(), root);
}

// White space is trimmed at both ends before the length is compared with 64. The entry of 63
// characters, a space and one more shows that inner white space stays and counts: it makes 65
// characters and is refused.
TEST(NewCareStore, TokenFileIsTrimmedAndMustHold64Characters) {
  struct Case {
    std::string content;
    bool accepted;
  };
  const std::string digits(64, 'a');
  const Case cases[] = {
      {digits + "\n", true},
      {" \t" + digits + "\r\n", true},
      {std::string(64, 'Z'), true},  // the characters themselves are not tested
      {std::string(63, 'a'), false},
      {std::string(65, 'a'), false},
      {std::string(63, 'a') + " a", false},
      {"", false},
  };
  for (const auto& c : cases) {
    TempDir temp;
    writeText(temp.path() + "/mcp-token.txt", c.content);
    std::shared_ptr<CareStore> store;
    Status made = newCareStore(temp.path(), &store);
    EXPECT_EQ(made.isOk(), c.accepted) << c.content;
    if (!c.accepted) {
      EXPECT_EQ(made.message(), kCareTokenInvalid) << c.content;
    }
  }
}

TEST(NewCareStore, FailsWithThePlatformErrorWhenFolderOrTokenCannotBeMade) {
  TempDir temp;
  std::shared_ptr<CareStore> store;

  // A plain file stands where the root folder should be, so no folder can be created beneath it.
  writeText(temp.path() + "/file", "x");
  Status made = newCareStore(temp.path() + "/file", &store);
  EXPECT_FALSE(made);
  EXPECT_FALSE(made.message().empty());

  fs::create_directories(temp.path() + "/tokendir/mcp-token.txt");  // unreadable as a file
  made = newCareStore(temp.path() + "/tokendir", &store);
  EXPECT_FALSE(made);
  // A token that cannot be read must not be reported as a token with bad content. The two messages
  // point the user to different repairs.
  EXPECT_NE(made.message(), kCareTokenInvalid);
  EXPECT_FALSE(store);
}

TEST(CareStoreWrite, ReplacesTheTargetOwnerOnlyAndLeavesNoTemporary) {
  TempDir temp;
  auto store = makeStore(temp.path());
  const std::string path = store->root() + "/session03/lane.json";
  ASSERT_TRUE(store->write(path, CareJson{{"caseId", "<one>"}}));
  // The second write hits a file that already exists, so it tests replacement rather than
  // creation.
  ASSERT_TRUE(store->write(path, CareJson{{"caseId", "two"}, {"claimed", "x"}}));
  // A record is stored without a closing line break, unlike an HTTP answer from careJSON, which
  // ends in one.
  EXPECT_EQ(readText(path), "{\"caseId\":\"two\",\"claimed\":\"x\"}");
  EXPECT_EQ(modeOf(path), 0600);
  EXPECT_EQ(modeOf(store->root() + "/session03"), 0700);
  EXPECT_TRUE(temporariesIn(store->root()).empty());
}

// The new content goes to a temporary file first and is then renamed over the target. When the
// rename fails, the write must report it, remove its temporary file and leave what stood at the
// target as it was.
TEST(CareStoreWrite, FailedRenameLeavesTheTargetAndNoTemporary) {
  TempDir temp;
  auto store = makeStore(temp.path());
  // A target that is a folder with content cannot be replaced by a file.
  const std::string target = store->root() + "/cases/x/case.json";
  fs::create_directories(target + "/inside");
  Status written = store->write(target, CareJson{{"a", 1}});
  EXPECT_FALSE(written);
  EXPECT_TRUE(fs::is_directory(target + "/inside"));
  EXPECT_TRUE(temporariesIn(store->root()).empty());
}

// The parent of the target is a regular file, so the write fails before there is a place for a
// temporary file. It must not delete or replace the file in its way.
TEST(CareStoreWrite, FailsWhenTheFolderCannotBeMade) {
  TempDir temp;
  auto store = makeStore(temp.path());
  writeText(store->root() + "/blocked", "a file where a folder should be");
  EXPECT_FALSE(store->write(store->root() + "/blocked/record.json", CareJson{{"a", 1}}));
  EXPECT_EQ(readText(store->root() + "/blocked"), "a file where a folder should be");
}

TEST(CareStoreWrite, AWriteCutOffBeforeItsRenameLeavesTheOldRecordAndIsSweptAtRestart) {
  TempDir temp;
  auto store = makeStore(temp.path());
  const std::string id = shareDirect(*store, "2026-12-01T00:00:00Z", inDays(7));
  const std::string before = readText(store->caseFile(id));
  // What a power cut during the next write of this case (and of a draft and a lane)
  // leaves behind: half-written temporary files next to their targets.
  writeText(store->caseDir(id) + "/.write-0011223344556677", "{\"id\":\"" + id + "\",\"lab");
  fs::create_directories(store->draftsDir(id));
  writeText(store->draftsDir(id) + "/.write-8899aabbccddeeff", "{\"id\":");
  fs::create_directories(store->root() + "/session03");
  writeText(store->root() + "/session03/.write-0123456789abcdef", "{");
  // This file has the right prefix but lies directly in the root, outside the case, draft and
  // session03 folders. It marks the limit of the sweep and must still be there at the end.
  writeText(store->root() + "/.write-notours", "left alone");

  sharedCase loaded;
  ASSERT_TRUE(store->load(id, &loaded));  // still the old record
  EXPECT_EQ(store->list().size(), 1u);

  // Opening a second store on the same folder plays the part of a restart, since the sweep runs
  // when a store is created. The record itself must come through byte for byte.
  auto restarted = makeStore(temp.path());
  EXPECT_EQ(readText(restarted->caseFile(id)), before);
  ASSERT_TRUE(restarted->load(id, &loaded));
  EXPECT_EQ(loaded.label, "label");
  const auto left = temporariesIn(restarted->root());
  ASSERT_EQ(left.size(), 1u);  // the store sweeps only its own folders
  EXPECT_NE(left[0].find(".write-notours"), std::string::npos);
}

TEST(CareStoreLoad, RefusesIdsThatCouldNameAnotherPathBeforeTouchingTheDisk) {
  TempDir temp;
  auto store = makeStore(temp.path());
  // A live case placed where a path-like id would lead: cases/../(33 a) is (33 a).
  const std::string decoy(33, 'a');
  // The decoy is a complete case that has not expired. Without the id check, the first id below
  // would load it successfully, so the refusal cannot come from a missing file.
  writeText(store->root() + "/" + decoy + "/case.json",
            caseJson(decoy, "2026-12-01T00:00:00Z", inDays(7)));
  sharedCase loaded;
  for (const std::string& id :
       {"../" + decoy, std::string(36, '.'), std::string("..//..//..//..//..//..//..//..//..//"),
        std::string("0123ABCD-4567-4DEF-89AB-0123456789AB")}) {
    // Each id has the full 36 characters, so only the character check can refuse it.
    // kCareBadCaseId also differs from kCareCaseMissing, which a lookup on disk would give.
    ASSERT_EQ(id.size(), 36u);
    EXPECT_EQ(store->load(id, &loaded).message(), kCareBadCaseId) << id;
  }
}

TEST(CareStoreLoad, ReportsMissingDamagedAndExpiredCases) {
  TempDir temp;
  auto store = makeStore(temp.path());
  const std::string live = shareDirect(*store, "2026-12-01T00:00:00Z", inDays(7));
  const std::string expired = shareDirect(*store, "2026-11-01T00:00:00Z", inSeconds(-1));
  // An expiry that cannot be parsed counts as expired, so a damaged date never keeps a case open.
  const std::string badTime = shareDirect(*store, "2026-11-01T00:00:00Z", "next week");
  const std::string damaged = newId();
  writeText(store->caseFile(damaged), "{\"id\":\"" + damaged + "\",");
  const std::string wrongType = newId();
  // This is valid JSON, but "evidence" must be an object. It is reported as unreadable, just like
  // the file that breaks off in the middle.
  writeText(store->caseFile(wrongType), "{\"id\":\"x\",\"evidence\":[1]}");
  const std::string newer = newId();
  writeText(store->caseFile(newer),
            "{\"id\":\"" + newer + "\",\"label\":\"\",\"month\":\"2026-12\",\"evidence\":{\"k\":1},"
            "\"createdAt\":\"2026-12-02T00:00:00Z\",\"expiresAt\":\"" + inDays(1) +
                "\",\"addedLater\":true}");

  sharedCase loaded;
  // The fields are compared right after this load, because the later loads reuse the same struct.
  ASSERT_TRUE(store->load(live, &loaded));
  EXPECT_EQ(loaded.id, live);
  EXPECT_EQ(loaded.month, "2026-12");
  EXPECT_EQ(loaded.evidence, (CareJson{{"transcript", "상담 내용"}}));
  EXPECT_TRUE(store->load(newer, &loaded));  // keys the record lacks are passed over
  EXPECT_EQ(store->load(newId(), &loaded).message(), kCareCaseMissing);
  EXPECT_EQ(store->load(expired, &loaded).message(), kCareCaseExpired);
  EXPECT_EQ(store->load(badTime, &loaded).message(), kCareCaseExpired);
  EXPECT_EQ(store->load(damaged, &loaded).message(), kCareCaseUnreadable);
  EXPECT_EQ(store->load(wrongType, &loaded).message(), kCareCaseUnreadable);
}

TEST(CareStoreList, NewestFirstAndSkipsWhatDoesNotLoad) {
  TempDir temp;
  auto store = makeStore(temp.path());
  EXPECT_TRUE(store->list().empty());

  // The cases are created in the order older, newest, middle, so neither creation order nor its
  // reverse gives the expected list. Only sorting by createdAt does.
  const std::string older = shareDirect(*store, "2026-12-01T00:00:00Z", inDays(7));
  const std::string newest = shareDirect(*store, "2026-12-03T00:00:00.5Z", inDays(7));
  const std::string middle = shareDirect(*store, "2026-12-02T00:00:00Z", inDays(7));
  (void)shareDirect(*store, "2026-12-04T00:00:00Z", inSeconds(-1));  // expired
  fs::create_directories(store->caseDir(newId()));                   // no case.json
  writeText(store->caseFile(newId()), "not json");
  fs::create_directories(store->casesDir() + "/not-an-id");
  writeText(store->casesDir() + "/" + newId(), "a file, not a folder");

  const auto summaries = store->list();
  ASSERT_EQ(summaries.size(), 3u);
  EXPECT_EQ(summaries[0].caseId, newest);
  EXPECT_EQ(summaries[1].caseId, middle);
  EXPECT_EQ(summaries[2].caseId, older);
  EXPECT_EQ(summaries[0].label, "label");
  EXPECT_EQ(summaries[0].createdAt, "2026-12-03T00:00:00.5Z");
}

// list() returns only summaries and no status. A cases folder that cannot be read therefore looks
// the same to the caller as one without cases.
TEST(CareStoreList, AnUnreadableCasesFolderGivesNoCases) {
  TempDir temp;
  auto store = makeStore(temp.path());
  fs::remove_all(store->casesDir());
  writeText(store->casesDir(), "a file where the folder was");
  EXPECT_TRUE(store->list().empty());
}

}  // namespace
