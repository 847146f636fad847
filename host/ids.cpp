// Identifiers and secrets.
#include "ids.h"

#include <algorithm>
#include <vector>

#include "platform/platform.h"

namespace {

// Writes the high half of each byte first, so 0x4F becomes "4f" and the text is exactly twice as
// long as the input.
std::string hexOf(const unsigned char* bytes, std::size_t size) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  text.reserve(size * 2);
  for (std::size_t i = 0; i < size; ++i) {
    text.push_back(digits[bytes[i] >> 4]);
    text.push_back(digits[bytes[i] & 0x0F]);
  }
  return text;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool careIdValid(std::string_view id) {
  if (id.size() != 36) return false;
  return std::all_of(id.begin(), id.end(), [](char c) {
    return isDigit(c) || (c >= 'a' && c <= 'f') || c == '-';
  });
}

bool careMonthValid(std::string_view month) {
  // The length test comes first, because the fixed indexes below are only in range for seven
  // characters.
  if (month.size() != 7 || month[4] != '-') return false;
  for (std::size_t i : {0, 1, 2, 3, 5, 6}) {
    if (!isDigit(month[i])) return false;
  }
  // Both places are known to be digits here, so "2026-13" gives 1 * 10 + 3 = 13 and is refused.
  const int number = (month[5] - '0') * 10 + (month[6] - '0');
  return number >= 1 && number <= 12;
}

Status careUUID(std::string* out) {
  unsigned char bytes[16];
  if (Status drawn = platform::randomBytes(bytes, sizeof bytes); !drawn) return drawn;
  // Keeps the low four random bits and sets the high four to the version: 0xA7 becomes 0x47, so
  // the third group starts with "4".
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
  // Fixes the top two bits to binary 10: 0xFF becomes 0xBF, so the fourth group starts with 8, 9,
  // a or b.
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
  const std::string hex = hexOf(bytes, sizeof bytes);
  *out = hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" +
         hex.substr(16, 4) + "-" + hex.substr(20);
  return Status::ok();
}

std::size_t careCodePoints(std::string_view utf8) {
  // Counts the bytes that start a character; UTF-8 continuation bytes have the form 10xxxxxx and
  // are skipped.
  return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

Status careRandomHex(std::size_t bytes, std::string* out) {
  std::vector<unsigned char> raw(bytes);
  // A failed draw returns before `*out` is written, so the caller's string keeps its old value.
  if (Status drawn = platform::randomBytes(raw.data(), raw.size()); !drawn) return drawn;
  *out = hexOf(raw.data(), raw.size());
  return Status::ok();
}

std::string careTrimmed(const std::string& text) {
  const char* space = " \t\r\n\f\v";
  const auto first = text.find_first_not_of(space);
  // Empty or all-blank text ends here; substr would throw if given npos as its start.
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(space);
  return text.substr(first, last - first + 1);
}

bool careSameSecret(std::string_view given, std::string_view expected) {
  if (given.size() != expected.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < given.size(); ++i) {
    // OR keeps a bit once it is set, so a later equal byte cannot hide an earlier difference.
    difference |= static_cast<unsigned char>(given[i] ^ expected[i]);
  }
  return difference == 0;
}
