// The JSON answer writer and the strict reader: markup escapes, the two refusals, limits,
// records that fit whole, and every prefix of a valid body.
#include "json.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(CareEncode, EscapesMarkupCharactersInsideStringsOnly) {
  // The library turns a braced list into an object when its elements are pairs that start with a
  // string; {true, nullptr} starts with a boolean, so it stays an array.
  const CareJson value = {{"a<b", "<script>&amp;</script>"}, {"n", 1}, {"list", {true, nullptr}}};
  EXPECT_EQ(careEncode(value),
            "{\"a\\u003cb\":\"\\u003cscript\\u003e\\u0026amp;\\u003c/script\\u003e\","
            "\"n\":1,\"list\":[true,null]}");
  EXPECT_EQ(CareJson::parse(careEncode(value)), value);
}

TEST(CareEncode, ReplacesInvalidUtf8InsteadOfThrowing) {
  // The library's plain dump() throws on bytes that are not UTF-8. The two bad bytes sit
  // mid-string, so the text after them must survive as well.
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

  // The answer filled above is used again on purpose: the body must be replaced, not appended to,
  // and the status overwritten.
  careError(answer, 400, "입력 형식을 확인하세요");
  EXPECT_EQ(answer.status, 400);
  EXPECT_EQ(answer.body, "{\"error\":\"입력 형식을 확인하세요\"}\n");
}

// --- Strict reading -------------------------------------------------------------------------

struct Probe {
  std::string label;
  // A field of the record, unrelated to the byte limit that careDecode takes as its last argument.
  std::int64_t limit = 0;
  bool on = false;
  CareJson evidence;
  CareJson any;
  // Binds one key of each kind to this Probe's own members. The record holds raw pointers, so the
  // Probe must stay in place and outlive it; returning the record by value copies those pointers,
  // not the fields.
  CareRecord record() {
    CareRecord r;
    r.text("label", &label).integer("limit", &limit).flag("on", &on).object("evidence", &evidence)
        .value("any", &any);
    return r;
  }
};

TEST(CareDecode, TellsTheTwoMessagesApart) {
  // 512 nested arrays are within the depth on their own, but the object around them in tooDeep
  // makes 513 levels. The accepted case below uses 511 arrays plus the object, exactly 512.
  const std::string deep = std::string(kCareMaxDepth, '[') + std::string(kCareMaxDepth, ']');
  const std::string tooDeep = "{\"any\":" + deep + "}";
  struct Case {
    std::string body;
    const char* error;  // nullptr: accepted
  };
  // Bodies with a NUL are built with an explicit length, because a string made from a bare literal
  // would end at the first NUL. "{}" followed by NUL is bad input although a whole value precedes
  // it, while "{}" followed by \x01 counts as text after the value. The integer pair marks the
  // 64-bit edge: 2^63-1 is read, 2^63 is refused.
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
    // A new Probe for each body, so that fields filled by an accepted case cannot carry over into
    // the next.
    Probe probe;
    // 1 << 20 bytes is far above the length of these bodies, so a refusal here comes from the
    // content and not from the size limit.
    Status read = careDecode(c.body, probe.record(), 1 << 20);
    if (c.error == nullptr) {
      EXPECT_TRUE(read) << c.body << ": " << read.message();
    } else {
      EXPECT_FALSE(read) << c.body;
      EXPECT_EQ(read.message(), c.error) << c.body;
    }
  }
}

TEST(CareDecode, LimitsTheBodyBeforeReadingIt) {
  // 10 bytes before the letters, 90 letters and 2 bytes after them: 102 bytes.
  const std::string body = "{\"label\":\"" + std::string(90, 'a') + "\"}";
  Probe probe;
  // The limit is inclusive: 102 bytes pass a limit of 102 and fail one of 101.
  EXPECT_TRUE(careDecode(body, probe.record(), body.size()));
  EXPECT_EQ(careDecode(body, probe.record(), body.size() - 1).message(), kCareBadInput);
  // 104 bytes against a limit of 103. White space after the value is otherwise allowed, but it
  // counts towards the length.
  EXPECT_EQ(careDecode(body + "  ", probe.record(), body.size() + 1).message(), kCareBadInput);
}

TEST(CareDecode, FillsFieldsAndPresenceOnlyFromABodyThatFitsWhole) {
  Probe probe;
  probe.label = "before";
  // "label" is valid and comes first, so a reader that stored fields as it went would already have
  // overwritten it when "limit" fails.
  EXPECT_FALSE(careDecode("{\"label\":\"after\",\"limit\":\"x\"}", probe.record(), 1000));
  EXPECT_EQ(probe.label, "before");

  std::string name;
  bool hasName = false, hasSize = false;
  // Not zero, so that a reader resetting absent fields would be noticed.
  std::int64_t size = 5;
  CareRecord record;
  record.text("name", &name, &hasName).integer("size", &size, &hasSize);
  ASSERT_TRUE(careDecode("{\"name\":\"\"}", record, 1000));
  // An empty string is still a given value; presence follows the key, not the content.
  EXPECT_TRUE(hasName);
  EXPECT_FALSE(hasSize);
  EXPECT_EQ(size, 5);  // a key left out leaves its field alone
}

TEST(CareDecode, KeepsAnyValueAsSentInKeyOrder) {
  const std::string evidence =
      "{\"zeta\":1,\"alpha\":{\"y\":[1,2.5,-3,\"<b>\"],\"b\":null},\"가나\":\"다\\n라\","
      "\"big\":18446744073709551615,\"small\":-9223372036854775808,\"f\":1e+21}";
  Probe probe;
  ASSERT_TRUE(careDecode("{\"evidence\": " + evidence + "}", probe.record(), 1 << 20));
  // Compared through dump(), since careEncode would write "<b>" with escapes. The big number is
  // 2^64-1, which would lose digits if it were read as a double, and "zeta" before "alpha" shows
  // that keys are not sorted.
  EXPECT_EQ(probe.evidence.dump(), evidence);
}

TEST(CareDecode, IgnoreUnknownPassesOverExtraKeysButNotBadTypes) {
  std::string id;
  CareRecord record;
  // ignoreUnknown concerns only keys without a field: below, a number for "id" still fails and a
  // second value after the object still gets its own message.
  record.text("id", &id).ignoreUnknown();
  EXPECT_TRUE(careDecode("{\"id\":\"a\",\"newer\":{\"x\":1}}", record, 1000));
  EXPECT_EQ(id, "a");
  EXPECT_FALSE(careDecode("{\"id\":3,\"newer\":1}", record, 1000));
  EXPECT_EQ(careDecode("{\"id\":\"a\"} {}", record, 1000).message(), kCareOneValueOnly);
}

TEST(CareDecode, GivenValueOrNone) {
  std::string caseId;
  CareRecord record;
  record.text("caseId", &caseId);
  EXPECT_EQ(careDecode(nullptr, record).message(), kCareBadInput);
  // A default-made CareJson is JSON null: a value that was given, unlike nullptr above, but not an
  // object.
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
  // The whole body must be accepted first; otherwise the refusals of its prefixes would prove
  // nothing.
  Probe whole;
  ASSERT_TRUE(careDecode(body, whole.record(), 1 << 20));
  for (std::size_t n = 0; n < body.size(); ++n) {
    Probe probe;
    Status read = careDecode(body.substr(0, n), probe.record(), 1 << 20);
    EXPECT_FALSE(read) << n;  // no proper prefix of this object is itself a whole object
  }
  // Bytes flipped one at a time: refused or read, never a crash.
  for (std::size_t i = 0; i < body.size(); ++i) {
    // Each byte is replaced by one that matters to the reader: NUL, a string or container
    // delimiter, the escape sign, or the lead byte of a two-byte UTF-8 sequence. The index runs
    // over bytes, so replacements also land inside the Korean letters.
    for (char c : {'\0', '"', '{', ']', '\\', '\xc3'}) {
      // A fresh copy, so only one position differs from the valid body at a time. The result is
      // not checked because some copies stay valid, such as a quote written over a quote.
      std::string bent = body;
      bent[i] = c;
      Probe probe;
      (void)careDecode(bent, probe.record(), 1 << 20);
    }
  }
}

}  // namespace
