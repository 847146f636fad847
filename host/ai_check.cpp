// The pure pieces of a drafting run: the input check, the canonical JSON form, the
// strict check of a model answer with its schema checker, and the masking of refusal
// texts. Nothing here touches the service's state.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <utility>
#include <vector>

#include "ai.h"
#include "ids.h"
#include "json.h"

namespace {

constexpr const char* kToolName = "return_counseling_draft";
constexpr const char* kKeyMask = "[키 숨김]";
constexpr const char* kEchoWithheld = "(키가 보일 수 있어 응답 내용을 숨겼습니다)";
constexpr std::string_view kKeyPrefix = "sk-ant-";
constexpr const char* kUnconfirmed = "미확인";

// --- Unicode white space ------------------------------------------------------------------

// The code point at `pos` of UTF-8 text and its length in bytes; a broken sequence counts
// as one byte of its own (the text came from the JSON reader, which refuses those).
char32_t codePointAt(std::string_view text, std::size_t pos, std::size_t* length) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[pos + i]); };
  const unsigned char first = byte(0);
  std::size_t n = first < 0x80 ? 1 : first >> 5 == 0x6 ? 2 : first >> 4 == 0xE ? 3 : first >> 3 == 0x1E ? 4 : 1;
  if (pos + n > text.size()) n = 1;
  char32_t value = n == 1 ? first : first & (0x7F >> n);
  for (std::size_t i = 1; i < n; ++i) value = (value << 6) | (byte(i) & 0x3F);
  *length = n;
  return value;
}

// Unicode's White_Space property: what a person sees as blank, the full-width space of
// Korean text included.
bool isSpace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

bool hasVisible(std::string_view text) {
  for (std::size_t pos = 0, n = 0; pos < text.size(); pos += n) {
    if (!isSpace(codePointAt(text, pos, &n))) return true;
  }
  return false;
}

// Every run of white space becomes one space; none remains at either end.
std::string foldSpaces(std::string_view text) {
  std::string folded;
  bool pending = false;
  for (std::size_t pos = 0, n = 0; pos < text.size(); pos += n) {
    if (isSpace(codePointAt(text, pos, &n))) {
      pending = !folded.empty();
      continue;
    }
    if (pending) folded.push_back(' ');
    pending = false;
    folded.append(text.substr(pos, n));
  }
  return folded;
}

// The first `limit` code points of UTF-8 text.
std::string firstChars(std::string_view text, std::size_t limit) {
  std::size_t pos = 0, n = 0;
  for (std::size_t count = 0; pos < text.size() && count < limit; pos += n, ++count) {
    codePointAt(text, pos, &n);
  }
  return std::string(text.substr(0, pos));
}

// --- Key masking --------------------------------------------------------------------------

// Unicode's format characters (general category Cf): invisible, so that a key split by
// one still reads as the key to a person, yet a plain search misses it.
bool isFormat(char32_t c) {
  return c == 0xAD || (c >= 0x600 && c <= 0x605) || c == 0x61C || c == 0x6DD || c == 0x70F ||
         c == 0x890 || c == 0x891 || c == 0x8E2 || c == 0x180E || (c >= 0x200B && c <= 0x200F) ||
         (c >= 0x202A && c <= 0x202E) || (c >= 0x2060 && c <= 0x2064) ||
         (c >= 0x2066 && c <= 0x206F) || c == 0xFEFF || (c >= 0xFFF9 && c <= 0xFFFB) ||
         c == 0x110BD || c == 0x110CD || (c >= 0x13430 && c <= 0x1343F) ||
         (c >= 0x1BCA0 && c <= 0x1BCA3) || (c >= 0x1D173 && c <= 0x1D17A) || c == 0xE0001 ||
         (c >= 0xE0020 && c <= 0xE007F);
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Text as it is searched for the key: percent escapes decoded, format characters left
// out, ASCII letters in lower case. Byte i of `text` stands for bytes [from[i], to[i])
// of the original, so that a match found here masks what the original shows.
struct SearchView {
  std::string text;
  std::vector<std::size_t> from, to;
  void add(char c, std::size_t start, std::size_t end) {
    text.push_back(c);
    from.push_back(start);
    to.push_back(end);
  }
};

SearchView searchViewOf(std::string_view original) {
  SearchView decoded;
  for (std::size_t pos = 0; pos < original.size();) {
    if (original[pos] == '%' && pos + 2 < original.size() &&
        hexDigit(original[pos + 1]) >= 0 && hexDigit(original[pos + 2]) >= 0) {
      decoded.add(static_cast<char>(hexDigit(original[pos + 1]) * 16 + hexDigit(original[pos + 2])),
                  pos, pos + 3);
      pos += 3;
    } else {
      decoded.add(original[pos], pos, pos + 1);
      ++pos;
    }
  }
  SearchView view;
  for (std::size_t pos = 0, n = 0; pos < decoded.text.size(); pos += n) {
    const char32_t c = codePointAt(decoded.text, pos, &n);
    if (isFormat(c)) continue;
    for (std::size_t k = pos; k < pos + n; ++k) {
      view.add(lower(decoded.text[k]), decoded.from[pos], decoded.to[pos + n - 1]);
    }
  }
  return view;
}

bool isKeyChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// Replaces every echo of `key` (in any case, split by format characters, percent
// encoded) and anything in the API's key form by the mask.
std::string maskKeys(const std::string& text, std::string_view key) {
  const SearchView view = searchViewOf(text);
  std::vector<std::pair<std::size_t, std::size_t>> ranges;  // in the original
  auto mark = [&](std::size_t at, std::size_t length) {
    ranges.emplace_back(view.from[at], view.to[at + length - 1]);
  };
  std::string wanted;
  for (char c : key) wanted.push_back(lower(c));
  if (!wanted.empty()) {
    for (std::size_t at = view.text.find(wanted); at != std::string::npos;
         at = view.text.find(wanted, at + wanted.size())) {
      mark(at, wanted.size());
    }
  }
  // Any key of the API's form, not only the configured one: an error may quote another.
  for (std::size_t at = view.text.find(kKeyPrefix); at != std::string::npos;
       at = view.text.find(kKeyPrefix, at + 1)) {
    std::size_t end = at + kKeyPrefix.size();
    while (end < view.text.size() && isKeyChar(view.text[end])) ++end;
    mark(at, end - at);
  }
  if (ranges.empty()) return text;
  std::sort(ranges.begin(), ranges.end());
  std::string masked;
  std::size_t done = 0;
  for (auto [start, end] : ranges) {
    if (end <= done) continue;
    if (start < done) start = done;
    masked.append(text, done, start - done);
    masked += kKeyMask;
    done = end;
  }
  masked.append(text, done, std::string::npos);
  return masked;
}

std::string withoutFormatChars(std::string_view text) {
  std::string out;
  for (std::size_t pos = 0, n = 0; pos < text.size(); pos += n) {
    if (!isFormat(codePointAt(text, pos, &n))) out.append(text.substr(pos, n));
  }
  return out;
}

// A key's stretch that long left in the text is more than chance: an echo altered in a
// way the masking does not know (one character changed, another encoding).
constexpr std::size_t kNearEchoChars = 12;

bool holdsNearEcho(std::string_view text, std::string_view key) {
  if (key.size() < kNearEchoChars) return false;
  const std::string view = searchViewOf(text).text;
  std::string wanted;
  for (char c : key) wanted.push_back(lower(c));
  for (std::size_t at = 0; at + kNearEchoChars <= wanted.size(); ++at) {
    if (view.find(std::string_view(wanted).substr(at, kNearEchoChars)) != std::string::npos) {
      return true;
    }
  }
  return false;
}

// --- Input --------------------------------------------------------------------------------

bool dateValid(const std::string& text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  int parts[3] = {0, 0, 0};
  const std::size_t starts[3] = {0, 5, 8};
  const std::size_t lengths[3] = {4, 2, 2};
  for (int i = 0; i < 3; ++i) {
    for (std::size_t k = 0; k < lengths[i]; ++k) {
      const char c = text[starts[i] + k];
      if (c < '0' || c > '9') return false;
      parts[i] = parts[i] * 10 + (c - '0');
    }
  }
  const std::chrono::year_month_day date{std::chrono::year{parts[0]},
                                         std::chrono::month{static_cast<unsigned>(parts[1])},
                                         std::chrono::day{static_cast<unsigned>(parts[2])}};
  return date.ok();
}

// --- Answer -------------------------------------------------------------------------------

// Reads an optional field the way a typed decoder would: absent or null leaves the zero
// value, a value of another type refuses the whole answer.
bool optionalText(const CareJson& object, const char* key, std::string* out) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return true;
  if (!it->is_string()) return false;
  *out = it->get<std::string>();
  return true;
}

bool optionalCount(const CareJson& object, const char* key, std::int64_t* out) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return true;
  if (!it->is_number_integer()) return false;
  if (it->is_number_unsigned() && it->get<std::uint64_t>() > INT64_MAX) return false;
  *out = it->get<std::int64_t>();
  return true;
}

struct Block {
  std::string type;
  std::string name;
  CareJson input;
};

struct Answer {
  std::string model;
  std::string stopReason;
  AiUsage usage;
  std::vector<Block> content;
};

bool readAnswer(std::string_view body, Answer* out) {
  CareJson doc;
  if (!careParse(body, kAiAnswerBodyBytes, &doc) || !doc.is_object()) return false;
  Answer answer;
  if (!optionalText(doc, "model", &answer.model) ||
      !optionalText(doc, "stop_reason", &answer.stopReason)) {
    return false;
  }
  if (const auto usage = doc.find("usage"); usage != doc.end() && !usage->is_null()) {
    if (!usage->is_object() ||
        !optionalCount(*usage, "input_tokens", &answer.usage.inputTokens) ||
        !optionalCount(*usage, "output_tokens", &answer.usage.outputTokens) ||
        !optionalCount(*usage, "cache_creation_input_tokens",
                       &answer.usage.cacheCreationInputTokens) ||
        !optionalCount(*usage, "cache_read_input_tokens", &answer.usage.cacheReadInputTokens)) {
      return false;
    }
  }
  if (const auto content = doc.find("content"); content != doc.end() && !content->is_null()) {
    if (!content->is_array()) return false;
    for (const CareJson& item : *content) {
      Block block;
      if (!item.is_null()) {
        if (!item.is_object() || !optionalText(item, "type", &block.type) ||
            !optionalText(item, "name", &block.name)) {
          return false;
        }
        if (const auto input = item.find("input"); input != item.end()) block.input = *input;
      }
      answer.content.push_back(std::move(block));
    }
  }
  *out = std::move(answer);
  return true;
}

}  // namespace

std::string aiInputValid(const CareJson& input) {
  const auto recipient = input.find("recipient");
  if (recipient == input.end() || !recipient->is_object()) return "수급자 연결값이 필요합니다";
  const auto ref = recipient->find("ref");
  if (ref == recipient->end() || !ref->is_string() || ref->get_ref<const std::string&>().empty() ||
      ref->get_ref<const std::string&>().size() > 120) {
    return "수급자 연결값이 올바르지 않습니다";
  }
  const auto date = input.find("consultationDate");
  if (date == input.end() || !date->is_string()) return "상담일이 필요합니다";
  if (!dateValid(date->get<std::string>())) return "상담일을 확인하세요";
  const auto transcript = input.find("transcript");
  if (transcript == input.end() || !transcript->is_string() ||
      !hasVisible(transcript->get_ref<const std::string&>())) {
    return "전사문을 먼저 입력하세요";
  }
  for (const char* name : {"previous", "needsAssessment", "provisionPlan"}) {
    const auto material = input.find(name);
    if (material == input.end() || !material->is_object()) continue;
    const auto other = material->find("recipientRef");
    if (other != material->end() && *other != *ref) return "참고자료의 수급자 연결값이 다릅니다";
  }
  return {};
}

std::string aiCanonical(const CareJson& value) {
  // The unordered form keeps object keys sorted by their bytes.
  const nlohmann::json sorted = value;
  return sorted.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string aiSchema(const CareJson& value, const CareJson& schema) {
  if (!schema.is_object()) return {};
  if (const auto constant = schema.find("const"); constant != schema.end()) {
    if (!value.is_string() || value != *constant) return "스키마 표시 불일치";
  }
  if (const auto allowed = schema.find("enum"); allowed != schema.end()) {
    if (!value.is_string()) return "상태 형식 불일치";
    bool listed = false;
    if (allowed->is_array()) {
      for (const CareJson& item : *allowed) listed = listed || item == value;
    }
    if (!listed) return "지원하지 않는 상태 값";
  }
  const auto type = schema.find("type");
  if (type == schema.end() || !type->is_string()) return {};
  if (*type == "string") {
    if (!value.is_string()) return "문장 형식 불일치";
    const auto maxLength = schema.find("maxLength");
    if (maxLength != schema.end() && maxLength->is_number() &&
        static_cast<double>(careCodePoints(value.get_ref<const std::string&>())) >
            maxLength->get<double>()) {
      return "문장 길이 초과";
    }
  } else if (*type == "object") {
    if (!value.is_object()) return "항목 형식 불일치";
    if (const auto required = schema.find("required"); required != schema.end() &&
                                                        required->is_array()) {
      for (const CareJson& name : *required) {
        if (!name.is_string() || !value.contains(name.get<std::string>())) return "필수 항목 누락";
      }
    }
    static const CareJson kNoProperties = CareJson::object();
    const auto properties = schema.find("properties");
    const CareJson& known =
        properties != schema.end() && properties->is_object() ? *properties : kNoProperties;
    for (const auto& [key, item] : value.items()) {
      const auto property = known.find(key);
      if (property == known.end()) return "허용하지 않은 항목";
      if (std::string failure = aiSchema(item, *property); !failure.empty()) return failure;
    }
  }
  return {};
}

CareJson toJson(const AiUsage& usage) {
  CareJson value = CareJson::object();
  value["inputTokens"] = usage.inputTokens;
  value["outputTokens"] = usage.outputTokens;
  value["cacheCreationInputTokens"] = usage.cacheCreationInputTokens;
  value["cacheReadInputTokens"] = usage.cacheReadInputTokens;
  return value;
}

AiParsed aiParse(std::string_view body, const CareJson& input, const CareJson& request) {
  AiParsed parsed;
  Answer answer;
  if (!readAnswer(body, &answer)) {
    parsed.error = "API 응답 JSON을 읽지 못했습니다";
    return parsed;
  }
  parsed.usage = answer.usage;
  parsed.model = answer.model;
  auto fail = [&parsed](const char* message) {
    parsed.error = message;
    parsed.output = nullptr;
    return parsed;
  };
  if (answer.stopReason == "max_tokens") {
    return fail("출력 토큰 상한에 도달해 초안이 중단됐습니다. 불완전한 결과는 저장하지 않았습니다");
  }
  if (answer.stopReason != "tool_use") {
    return fail("응답이 끝까지 완료되지 않았습니다. 부분 결과는 적용하지 않습니다");
  }
  int count = 0;
  CareJson output;
  for (Block& block : answer.content) {
    if (block.type != "tool_use") continue;
    if (block.name != kToolName) return fail("응답 도구 이름이 다릅니다");
    ++count;
    output = std::move(block.input);
  }
  if (count != 1) return fail("결과가 정확히 한 건이 아닙니다");

  static const CareJson kNoSchema = CareJson::object();
  const CareJson* schema = &kNoSchema;
  if (const auto tools = request.find("tools");
      tools != request.end() && tools->is_array() && !tools->empty() && (*tools)[0].is_object()) {
    if (const auto node = (*tools)[0].find("input_schema"); node != (*tools)[0].end()) {
      schema = &*node;
    }
  }
  if (std::string failure = aiSchema(output, *schema); !failure.empty()) {
    parsed.error = failure;
    return parsed;
  }
  if (!output.is_object()) return fail("항목 형식 불일치");

  static const CareJson kMissing;
  const CareJson* ref = &kMissing;
  if (const auto recipient = input.find("recipient");
      recipient != input.end() && recipient->is_object()) {
    if (const auto found = recipient->find("ref"); found != recipient->end()) ref = &*found;
  }
  const auto outRef = output.find("recipientRef");
  const auto outDate = output.find("consultationDate");
  const auto inDate = input.find("consultationDate");
  if (ref->is_null() || outRef == output.end() || *outRef != *ref || outDate == output.end() ||
      inDate == input.end() || *outDate != *inDate) {
    return fail("응답의 수급자·상담일이 요청과 다릅니다");
  }
  const auto mental = output.find("mentalState");
  if (mental == output.end()) return fail("필수 항목 누락");
  if (careCodePoints(aiCanonical(*mental)) > kAiMentalStateChars) {
    return fail("심신상태 응답이 앱 입력 길이를 초과했습니다");
  }
  if (const auto sections = mental->find("sections");
      sections != mental->end() && sections->is_object()) {
    for (const auto& [name, section] : sections->items()) {
      if (!section.is_object()) continue;
      const auto state = section.find("state");
      if (state != section.end() && *state == kUnconfirmed) continue;
      const auto evidence = section.find("evidence");
      if (evidence == section.end() || !evidence->is_string() ||
          !hasVisible(evidence->get_ref<const std::string&>())) {
        return fail("상태 판정 근거가 빠졌습니다");
      }
    }
  }
  parsed.output = std::move(output);
  return parsed;
}

std::string aiRefusal(int status, std::string_view body, std::string_view key) {
  std::string text;
  CareJson doc;
  if (careParse(body, kAiAnswerBodyBytes, &doc) && doc.is_object()) {
    const auto error = doc.find("error");
    if (error != doc.end() && error->is_object()) {
      const auto message = error->find("message");
      if (message != error->end() && message->is_string()) text = message->get<std::string>();
    }
  }
  text = withoutFormatChars(maskKeys(text, key));
  // When in doubt the API's words go and only its status stays.
  if (holdsNearEcho(text, key)) text = kEchoWithheld;
  text = firstChars(foldSpaces(text), kAiErrorChars);
  if (text.empty()) text = "요청이 거절됐습니다";
  return "Claude API HTTP " + std::to_string(status) + ": " + text + " · 자동 재시도 없음";
}
