// The pure pieces of a drafting run: input check, canonical form, schema checker, answer
// check and the masking of refusal texts.
#include "ai.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "json.h"

namespace {

CareJson input() {
  return CareJson{{"recipient", {{"ref", "r-1"}}},
                  {"consultationDate", "2024-02-29"},
                  {"transcript", "상담 내용"}};
}

CareJson with(CareJson value, const std::string& key, CareJson item) {
  value[key] = std::move(item);
  return value;
}

CareJson without(CareJson value, const std::string& key) {
  value.erase(key);
  return value;
}

TEST(AiInputValid, FirstFailureWins) {
  struct Case {
    CareJson value;
    std::string error;
  };
  const std::string longRef(121, 'r');
  const Case cases[] = {
      {input(), ""},
      {without(input(), "recipient"), "수급자 연결값이 필요합니다"},
      {with(input(), "recipient", "r-1"), "수급자 연결값이 필요합니다"},
      {with(input(), "recipient", {{"ref", ""}}), "수급자 연결값이 올바르지 않습니다"},
      {with(input(), "recipient", {{"ref", 7}}), "수급자 연결값이 올바르지 않습니다"},
      {with(input(), "recipient", {{"ref", longRef}}), "수급자 연결값이 올바르지 않습니다"},
      {with(input(), "recipient", {{"ref", std::string(120, 'r')}}), ""},
      {without(input(), "consultationDate"), "상담일이 필요합니다"},
      {with(input(), "consultationDate", 20260214), "상담일이 필요합니다"},
      {with(input(), "consultationDate", "2026-02-30"), "상담일을 확인하세요"},
      {with(input(), "consultationDate", "2026-2-3"), "상담일을 확인하세요"},
      {with(input(), "consultationDate", "2025-02-29"), "상담일을 확인하세요"},
      {with(input(), "consultationDate", "2026-13-01"), "상담일을 확인하세요"},
      {with(input(), "consultationDate", "2026-01-01 "), "상담일을 확인하세요"},
      {without(input(), "transcript"), "전사문을 먼저 입력하세요"},
      {with(input(), "transcript", "\t \u3000\n"), "전사문을 먼저 입력하세요"},
      {with(input(), "transcript", CareJson::array()), "전사문을 먼저 입력하세요"},
      {with(input(), "previous", {{"recipientRef", "r-2"}}), "참고자료의 수급자 연결값이 다릅니다"},
      {with(input(), "provisionPlan", {{"recipientRef", 1}}), "참고자료의 수급자 연결값이 다릅니다"},
      {with(input(), "needsAssessment", {{"recipientRef", "r-1"}}), ""},
      {with(input(), "previous", "not an object"), ""},
      {with(input(), "previous", {{"note", "no ref"}}), ""},
      // Order: the date is checked before the transcript.
      {with(without(input(), "transcript"), "consultationDate", "x"), "상담일을 확인하세요"},
  };
  for (const Case& c : cases) EXPECT_EQ(aiInputValid(c.value), c.error) << c.value.dump();
}

TEST(AiCanonical, SortedCompactAndStable) {
  const CareJson a = CareJson::parse(R"({"b":{"z":1,"a":[{"y":2,"x":"한글"}]},"a":null})");
  EXPECT_EQ(aiCanonical(a), R"({"a":null,"b":{"a":[{"x":"한글","y":2}],"z":1}})");
  const CareJson b = CareJson::parse(R"({"a":null,"b":{"a":[{"x":"한글","y":2}],"z":1}})");
  EXPECT_EQ(aiCanonical(a), aiCanonical(b));
}

TEST(AiSchema, EachRuleAndItsMessage) {
  const CareJson schema = CareJson::parse(R"({
    "type":"object","additionalProperties":false,"required":["tag","state","note","inner"],
    "properties":{
      "tag":{"type":"string","const":"v1"},
      "state":{"type":"string","enum":["유지","악화"]},
      "note":{"type":"string","maxLength":3},
      "inner":{"type":"object","required":["x"],"properties":{"x":{"type":"string"}}}}})");
  const CareJson good = CareJson::parse(R"({"tag":"v1","state":"유지","note":"한글임","inner":{"x":""}})");
  struct Case {
    CareJson value;
    std::string error;
  };
  CareJson deep = good;
  deep["inner"]["y"] = "";
  const Case cases[] = {
      {good, ""},
      {CareJson::array(), "항목 형식 불일치"},
      {with(good, "tag", "v2"), "스키마 표시 불일치"},
      {with(good, "tag", 1), "스키마 표시 불일치"},
      {with(good, "state", 1), "상태 형식 불일치"},
      {with(good, "state", "호전"), "지원하지 않는 상태 값"},
      {with(good, "note", 5), "문장 형식 불일치"},
      {with(good, "note", "한글이다"), "문장 길이 초과"},  // 4 characters, 12 bytes
      {without(good, "inner"), "필수 항목 누락"},
      {with(good, "inner", "x"), "항목 형식 불일치"},
      {with(good, "extra", 1), "허용하지 않은 항목"},
      {deep, "허용하지 않은 항목"},
  };
  for (const Case& c : cases) EXPECT_EQ(aiSchema(c.value, schema), c.error) << c.value.dump();
}

// The template's schema: every object closed, every property required, ten sections.
TEST(AiRequestTemplate, ParsesWithTheDraftToolOnly) {
  CareJson templ;
  ASSERT_TRUE(careParse(aiRequestTemplate(), aiRequestTemplate().size(), &templ).isOk());
  ASSERT_EQ(templ["tools"].size(), 1u);
  const CareJson& tool = templ["tools"][0];
  EXPECT_EQ(tool["name"], "return_counseling_draft");
  EXPECT_EQ(tool["description"], "Return a counseling draft for review only.");
  const CareJson& sections =
      tool["input_schema"]["properties"]["mentalState"]["properties"]["sections"];
  std::vector<std::string> names;
  for (const auto& [name, item] : sections["properties"].items()) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"nutrition", "walking", "body", "elimination",
                                             "hygiene", "daily", "cognitive", "behavior",
                                             "environment", "overall"}));
  EXPECT_EQ(sections["required"], CareJson(names));
  // Eleven lines of system text.
  const std::string system = templ["system"];
  EXPECT_EQ(std::count(system.begin(), system.end(), '\n'), 10);
  const std::string example = templ["messages"][0]["content"];
  EXPECT_NE(example.find("[가상 자료]"), std::string::npos);
  EXPECT_NE(example.find("synthetic-recipient-001"), std::string::npos);
}

CareJson requestOf() {
  CareJson templ;
  EXPECT_TRUE(careParse(aiRequestTemplate(), aiRequestTemplate().size(), &templ).isOk());
  return templ;
}

std::string answerWith(const CareJson& output) {
  return careEncode(CareJson{{"model", "m"},
                             {"stop_reason", "tool_use"},
                             {"usage", {{"input_tokens", 5}}},
                             {"content", {{{"type", "tool_use"},
                                           {"name", "return_counseling_draft"},
                                           {"input", output}}}}});
}

CareJson draftFor(const CareJson& in) {
  CareJson sections = CareJson::object();
  for (const char* name : {"nutrition", "walking", "body", "elimination", "hygiene", "daily",
                           "cognitive", "behavior", "environment", "overall"}) {
    sections[name] = CareJson{{"state", "미확인"}, {"text", ""}, {"evidence", ""}};
  }
  return CareJson{{"schema", "marigold-counseling-draft-v1"},
                  {"recipientRef", in["recipient"]["ref"]},
                  {"consultationDate", in["consultationDate"]},
                  {"mentalState", {{"schema", "care-changes-v1"}, {"sections", sections}}},
                  {"consultation", ""},
                  {"futurePlan", ""},
                  {"evidenceNotes", ""}};
}

TEST(AiParse, UnconfirmedNeedsNoEvidenceButTheWholeStateHasALimit) {
  const CareJson request = requestOf();
  const CareJson draft = draftFor(input());
  const AiParsed ok = aiParse(answerWith(draft), input(), request);
  EXPECT_EQ(ok.error, "");
  EXPECT_EQ(ok.output, draft);
  EXPECT_EQ(ok.usage.inputTokens, 5);
  EXPECT_EQ(ok.model, "m");

  CareJson big = draft;
  for (const char* name : {"nutrition", "walking", "body"}) {
    big["mentalState"]["sections"][name]["text"] = std::string(5'900, 'a');
  }
  EXPECT_EQ(aiParse(answerWith(big), input(), request).error,
            "심신상태 응답이 앱 입력 길이를 초과했습니다");
}

TEST(AiParse, WrongTypesInTheEnvelopeAreUnreadable) {
  const CareJson request = requestOf();
  for (const char* body : {R"([])", R"({"model":1})", R"({"usage":{"input_tokens":1.5}})",
                           R"({"content":{}})", R"({"content":[{"type":2}]})", R"({"a":1,"a":2})"}) {
    const AiParsed parsed = aiParse(body, input(), request);
    EXPECT_EQ(parsed.error, "API 응답 JSON을 읽지 못했습니다") << body;
    EXPECT_EQ(parsed.usage.inputTokens, 0) << body;
  }
}

TEST(AiParse, EveryPrefixOfAnAnswerParsesOrRefuses) {
  const CareJson request = requestOf();
  const std::string whole = answerWith(draftFor(input()));
  for (std::size_t n = 0; n < whole.size(); n += 7) {
    EXPECT_FALSE(aiParse(whole.substr(0, n), input(), request).error.empty()) << n;
  }
}

TEST(AiRefusal, MaskFoldAndCut) {
  EXPECT_EQ(aiRefusal(400, R"({"error":{"message":"bad key abc-SECRET-123 here"}})", "abc-SECRET-123"),
            "Claude API HTTP 400: bad key [키 숨김] here · 자동 재시도 없음");
  EXPECT_EQ(aiRefusal(401, R"({"error":{"message":"sk-ant-admin01-x_Y-z9.\tnext\n line"}})", ""),
            "Claude API HTTP 401: [키 숨김]. next line · 자동 재시도 없음");
  EXPECT_EQ(aiRefusal(404, "<html>not found</html>", "k"),
            "Claude API HTTP 404: 요청이 거절됐습니다 · 자동 재시도 없음");
  EXPECT_EQ(aiRefusal(400, R"({"error":{"message":"   "}})", "k"),
            "Claude API HTTP 400: 요청이 거절됐습니다 · 자동 재시도 없음");
  std::string korean;
  for (int i = 0; i < 1'300; ++i) korean += "가";
  const std::string cut = aiRefusal(500, careEncode(CareJson{{"error", {{"message", korean}}}}), "k");
  std::string expected;
  for (int i = 0; i < 1'200; ++i) expected += "가";
  EXPECT_EQ(cut, "Claude API HTTP 500: " + expected + " · 자동 재시도 없음");
}

// The model API's refusal may quote the key altered: in another case, split by an
// invisible character, percent-encoded. None of these may reach the window.
TEST(AiRefusal, MasksAlteredEchoesOfTheKey) {
  const std::string key = "sk-ant-api03-Abc123_xyZ-987654321";
  const std::string zwsp = "\u200b", bom = "\ufeff", shy = "\u00ad";
  auto refusal = [&](const std::string& echo) {
    return aiRefusal(401, "{\"error\":{\"message\":\"bad key " + echo + " here\"}}", key);
  };
  std::string percentLower, percentUpper;
  for (unsigned char c : key) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%%%02x", c);
    percentLower += hex;
    std::snprintf(hex, sizeof hex, "%%%02X", c);
    percentUpper += hex;
  }
  const std::string echoes[] = {
      "SK-ANT-API03-ABC123_XYZ-987654321",
      "sk-ant-api03-Abc123" + zwsp + "_xyZ-987654321",
      "s" + zwsp + "k-ant-api03-Abc" + bom + "123_xyZ-98765" + shy + "4321",
      percentLower,
      percentUpper,
      "sk%2dant%2Dapi03-Abc123_xyZ-987654321",
  };
  for (const std::string& echo : echoes) {
    const std::string text = refusal(echo);
    EXPECT_EQ(text, "Claude API HTTP 401: bad key [키 숨김] here · 자동 재시도 없음") << echo;
  }
}

TEST(AiRefusal, ANearEchoOfTheKeyDropsTheApisWords) {
  const std::string key = "fuzz-secret-key-0123456789";
  // One character changed: no exact echo, yet most of the key would show.
  const std::string text =
      aiRefusal(401, R"({"error":{"message":"bad key fuzz-secret-kex-0123456789 here"}})", key);
  EXPECT_EQ(text.find("0123456789"), std::string::npos) << text;
  EXPECT_EQ(text.find("fuzz-secret"), std::string::npos) << text;
  EXPECT_EQ(text.rfind("Claude API HTTP 401: ", 0), 0u) << text;
  // A text with no stretch of the key keeps its words.
  EXPECT_EQ(aiRefusal(401, R"({"error":{"message":"invalid x-api-key"}})", key),
            "Claude API HTTP 401: invalid x-api-key · 자동 재시도 없음");
}

}  // namespace
