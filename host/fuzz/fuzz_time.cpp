// The RFC 3339 reader, and the writer against it: every accepted text names an instant
// that the host writes back in a form it reads as the same instant.
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_input.h"
#include "care_time.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  CareTime time;
  if (careParseTime(text, &time)) {
    FUZZ_CHECK(time.nanos >= 0 && time.nanos <= 999'999'999);
    // Offsets may carry an instant past year 9999 or before year 1; those are not
    // written back in four digits, so the round trip holds inside that range only.
    if (time >= kCareZeroTime && time.seconds < 253'402'300'800) {
      CareTime again;
      const std::string written = careTimestamp(time);
      FUZZ_CHECK(careParseTime(written, &again));
      FUZZ_CHECK(again == time);
    }
  }
  if (size >= 12) {
    std::int64_t seconds;
    std::int32_t nanos;
    std::memcpy(&seconds, data, 8);
    std::memcpy(&nanos, data + 8, 4);
    const CareTime any{kCareZeroTime.seconds +
                           static_cast<std::int64_t>(static_cast<std::uint64_t>(seconds) %
                                                     315'537'897'600ULL),
                       static_cast<std::int32_t>(static_cast<std::uint32_t>(nanos) % 1'000'000'000U)};
    CareTime back;
    FUZZ_CHECK(careParseTime(careTimestamp(any), &back));
    FUZZ_CHECK(back == any);
  }
  return 0;
}
