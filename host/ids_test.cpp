// Identifiers and secrets: UUIDs, the id and month checks, character counts.
#include "ids.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// Draws 500 ids and checks the fixed positions of each one, then that no two were equal.
TEST(CareUUID, IsVersion4InLowerCaseAndAcceptedAsAnId) {
  std::set<std::string> seen;
  for (int i = 0; i < 500; ++i) {
    std::string id;
    ASSERT_TRUE(careUUID(&id));
    // Must be an ASSERT: it ends the test before the indexes below, up to 23, could run past a
    // short id.
    ASSERT_EQ(id.size(), 36u);
    for (std::size_t dash : {8u, 13u, 18u, 23u}) EXPECT_EQ(id[dash], '-') << id;
    EXPECT_EQ(id[14], '4') << id;
    EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos) << id;
    EXPECT_TRUE(careIdValid(id)) << id;
    seen.insert(id);
  }
  // A set drops duplicates, so a single repeated id would leave fewer than 500.
  EXPECT_EQ(seen.size(), 500u);
}

TEST(CareIdValid, AcceptsOnlyThirtySixHexDigitsAndDashes) {
  struct Case {
    std::string id;
    bool valid;
  };
  // The row with a NUL passes its length explicitly; built from the bare literal, the string would
  // end at the NUL with 35 characters and only test the length.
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

TEST(CareMonthValid, FourDigitsHyphenAndMonth) {
  // The year may be any four digits, so "0000" passes.
  for (const char* month : {"2026-01", "2026-12", "0000-09"}) EXPECT_TRUE(careMonthValid(month)) << month;
  // The full-width digits take three bytes each, so that month looks seven characters long but has
  // 15 bytes.
  for (const char* month : {"2026-13", "2026-00", "2026-1", "26-01", "2026/01", "2026-01-01",
                            "２０２６-01", ""}) {
    EXPECT_FALSE(careMonthValid(month)) << month;
  }
}

TEST(CareCodePoints, CountsCharactersNotBytes) {
  EXPECT_EQ(careCodePoints(""), 0u);
  EXPECT_EQ(careCodePoints("abc"), 3u);
  // Four Hangul syllables of three bytes each: 12 bytes, of which 8 are continuation bytes.
  EXPECT_EQ(careCodePoints("상담일지"), 4u);
  // The emoji is one code point in four bytes, so six bytes count as three.
  EXPECT_EQ(careCodePoints("a😀b"), 3u);
}

}  // namespace
