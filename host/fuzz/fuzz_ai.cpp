// The strict check of model answers. The first byte picks what the rest is: a whole
// answer body for aiParse, a tool input for aiSchema against the draft tool's schema,
// or an error body for aiRefusal, which must never let the key through.
#include <cstdint>
#include <string>

#include "ai.h"
#include "fuzz_input.h"
#include "json.h"
#include "samples.h"

namespace {

constexpr const char* kKey = "fuzz-secret-key-0123456789";

const CareJson& request() {
  static const CareJson value = sampleDraftRequest();
  return value;
}

const CareJson& input() {
  static const CareJson value = sampleDraftInput();
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput in(data, size);
  const std::uint8_t pick = in.byte();
  const std::string body = in.rest();
  switch (pick % 3) {
    case 0: {
      const AiParsed parsed = aiParse(body, input(), request());
      if (parsed.error.empty()) {
        // An accepted answer is a draft of the recipient and date that were asked for.
        FUZZ_CHECK(parsed.output.is_object());
        FUZZ_CHECK(parsed.output.value("recipientRef", CareJson()) == input()["recipient"]["ref"]);
        FUZZ_CHECK(parsed.output.value("consultationDate", CareJson()) == input()["consultationDate"]);
        FUZZ_CHECK(aiSchema(parsed.output, request()["tools"][0]["input_schema"]).empty());
      }
      break;
    }
    case 1: {
      CareJson value;
      if (careParse(body, 600'000, &value)) {
        (void)aiSchema(value, request()["tools"][0]["input_schema"]);
        // The checker must stand any schema node too, not only the draft tool's.
        (void)aiSchema(CareJson("text"), value);
        (void)aiSchema(value, value);
      }
      break;
    }
    default: {
      const std::string text = aiRefusal(400 + pick, body, kKey);
      FUZZ_CHECK(text.find(kKey) == std::string::npos);
      FUZZ_CHECK(text.size() < 1'200 * 4 + 200);
      break;
    }
  }
  return 0;
}
