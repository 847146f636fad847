// The strict body reader on every record shape the host reads: the first byte picks
// the shape, the rest is the body. A body that is accepted must read back the same
// after the host writes it again, since shared material is stored "unchanged except
// for insignificant white space".
#include <cstdint>
#include <string>

#include "fuzz_input.h"
#include "case_store.h"
#include "json.h"

namespace {

struct Fields {
  std::string a, b, c, d, e, f;
  std::int64_t n = 0, m = 0;
  bool flag = false;
  CareJson object, value;
};

CareRecord shapeOf(std::uint8_t pick, Fields& x) {
  CareRecord record;
  switch (pick % 10) {
    case 0: return record.text("name", &x.a).value("arguments", &x.value);           // tool call
    case 1: return record.text("label", &x.a).text("month", &x.b).object("evidence", &x.object);  // share
    case 2: return record.integer("limit", &x.n).integer("offset", &x.m);            // list tool
    case 3: return record.text("caseId", &x.a);                                      // read tool
    case 4:
      return record.text("caseId", &x.a).text("mentalState", &x.b).text("consultation", &x.c)
          .text("futurePlan", &x.d).text("evidenceNotes", &x.e);                     // submit tool
    case 5: return record.text("channel", &x.a).text("caseId", &x.b);                // session-03
    case 6:
      return record.text("requestId", &x.a).text("expectedModel", &x.b).object("input", &x.object);
    case 7: return record.integer("limit", &x.n);                                    // output limit
    case 8: return record.text("key", &x.a).text("model", &x.b).flag("x", &x.flag);  // settings
    default:                                                                          // stored case
      return record.text("id", &x.a).text("label", &x.b).text("month", &x.c)
          .object("evidence", &x.object).text("createdAt", &x.d).text("expiresAt", &x.e)
          .ignoreUnknown();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput in(data, size);
  const std::uint8_t pick = in.byte();
  const std::string body = in.rest();

  Fields fields;
  const CareRecord record = shapeOf(pick, fields);
  const Status read = careDecode(body, record, 350'000);
  if (!read) {
    FUZZ_CHECK(read.message() == kCareBadInput || read.message() == kCareOneValueOnly);
  }

  CareJson value;
  if (careParse(body, 350'000, &value)) {
    // What the host writes, it must read back as the same value.
    const std::string written = careEncode(value);
    CareJson again;
    FUZZ_CHECK(careParse(written, std::string::npos, &again));
    FUZZ_CHECK(again == value);
    FUZZ_CHECK(written.find_first_of("<>&") == std::string::npos);
  }

  std::string draftText = body;
  localDraft draft;
  (void)parseDraft(draftText, &draft);
  return 0;
}
