// UTC time stamps: the instant type of stored records and lanes, and its RFC 3339 text
// as the records and answers carry it.
// Thread-safety: the functions touch no shared state.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

// A UTC instant with nanoseconds. Seconds count from 1970-01-01T00:00:00Z and may be
// negative, so that the zero time of stored records (year 1) is representable.
struct CareTime {
  std::int64_t seconds = 0;
  std::int32_t nanos = 0;  // 0 to 999,999,999

  static CareTime now();
  CareTime plusSeconds(std::int64_t delta) const { return {seconds + delta, nanos}; }
  auto operator<=>(const CareTime&) const = default;
};

// 0001-01-01T00:00:00Z, the "not set" value of time stamps in stored records.
inline constexpr CareTime kCareZeroTime{-62'135'596'800, 0};

// RFC 3339 in UTC with up to nine fraction digits, trailing zeros (and a zero fraction)
// left out: 2026-12-03T01:02:03.5Z.
std::string careTimestamp(CareTime time);

// Reads an RFC 3339 time stamp ("Z" or a numeric offset, optional fraction of up to nine
// digits). False when the text is not one.
bool careParseTime(std::string_view text, CareTime* out);
