// UTC time stamps: writing, reading and the round trip of the clock's instants.
#include "care_time.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks that the writer and the reader of time stamps agree, on fixed pairs and on the running
// clock. Each fixed pair is tested both ways: the instant must give the exact text, and that text
// must read back as the same instant. Offsets, an over-long fraction and refused spellings are
// tested on the reader.
TEST(CareTimestamp, WritesRfc3339WithoutTrailingZeros) {
  struct Case {
    CareTime time;
    const char* text;
  };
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
    CareTime back;
    ASSERT_TRUE(careParseTime(c.text, &back)) << c.text;
    EXPECT_EQ(back, c.time) << c.text;
  }
}

TEST(CareParseTime, ReadsOffsetsAndRefusesWhatIsNotRfc3339) {
  CareTime time;
  ASSERT_TRUE(careParseTime("2026-12-03T10:02:03+09:00", &time));
  EXPECT_EQ(careTimestamp(time), "2026-12-03T01:02:03Z");
  // A zone of -01:30 is behind UTC, so 23:32:03 plus 90 minutes becomes 01:02:03 on the next day.
  ASSERT_TRUE(careParseTime("2026-12-02T23:32:03.25-01:30", &time));
  EXPECT_EQ(careTimestamp(time), "2026-12-03T01:02:03.25Z");
  ASSERT_TRUE(careParseTime("2026-12-03T01:02:03.1234567891Z", &time));  // tenth digit dropped
  EXPECT_EQ(time.nanos, 123'456'789);

  // Among these are lower-case letters, impossible dates, second 60, a bare point and an offset
  // without its colon.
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
  // This many seconds is reached in November 2023, so a clock left near 1970 fails here.
  EXPECT_GT(now.seconds, 1'700'000'000);
}

}  // namespace
