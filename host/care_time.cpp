// UTC time stamps and their RFC 3339 text.
#include "care_time.h"

#include <chrono>

namespace {

// Converts between an instant, held as whole seconds since 1970 plus 0 to 999,999,999 nanoseconds,
// and its RFC 3339 text. Reading the clock and writing text both round the division down, so that
// an instant before 1970 keeps a non-negative remainder. The parser takes the fixed-width date and
// time first, then an optional fraction, then a zone that must end the text, and it writes its
// result after the last check has passed.
constexpr std::int64_t kSecondsPerDay = 86'400;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads `count` decimal digits at `pos` of `text`.
bool readDigits(std::string_view text, std::size_t pos, std::size_t count, int* out) {
  // Checked before any indexing, so a text that ends too early fails instead of being read past
  // its end.
  if (pos + count > text.size()) return false;
  int value = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const char c = text[pos + i];
    if (!isDigit(c)) return false;
    value = value * 10 + (c - '0');
  }
  *out = value;
  return true;
}

std::string twoDigits(unsigned value) {
  return std::string{static_cast<char>('0' + value / 10 % 10), static_cast<char>('0' + value % 10)};
}

}  // namespace

CareTime CareTime::now() {
  using namespace std::chrono;
  const auto since = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
  std::int64_t seconds = since / 1'000'000'000;
  std::int64_t nanos = since % 1'000'000'000;
  // Division truncates toward zero: -1 ns gives 0 s and -1 ns, which becomes -1 s and 999,999,999
  // ns.
  if (nanos < 0) {
    nanos += 1'000'000'000;
    seconds -= 1;
  }
  return {seconds, static_cast<std::int32_t>(nanos)};
}

std::string careTimestamp(CareTime time) {
  using namespace std::chrono;
  std::int64_t days = time.seconds / kSecondsPerDay;
  std::int64_t inDay = time.seconds % kSecondsPerDay;
  // Same rounding for days: second -1 is day -1 at 86,399, thus 23:59:59 on 1969-12-31.
  if (inDay < 0) {
    inDay += kSecondsPerDay;
    days -= 1;
  }
  const year_month_day date{sys_days{std::chrono::days{days}}};
  const int year = static_cast<int>(date.year());
  std::string text = std::to_string(year);
  if (year >= 0 && text.size() < 4) text.insert(0, 4 - text.size(), '0');
  text += "-" + twoDigits(static_cast<unsigned>(date.month())) + "-" +
          twoDigits(static_cast<unsigned>(date.day())) + "T" +
          twoDigits(static_cast<unsigned>(inDay / 3600)) + ":" +
          twoDigits(static_cast<unsigned>(inDay / 60 % 60)) + ":" +
          twoDigits(static_cast<unsigned>(inDay % 60));
  if (time.nanos > 0) {
    std::string fraction = std::to_string(time.nanos);
    // Leading zeros give each digit its place: 1 becomes "000000001", and 120,000,000 is trimmed
    // to "12".
    fraction.insert(0, 9 - fraction.size(), '0');
    fraction.erase(fraction.find_last_not_of('0') + 1);
    text += "." + fraction;
  }
  return text + "Z";
}

bool careParseTime(std::string_view text, CareTime* out) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  // Twenty characters is the shortest form, 19 plus "Z"; this test comes before the fixed
  // positions are indexed.
  if (!readDigits(text, 0, 4, &year) || text.size() < 20 || text[4] != '-' ||
      !readDigits(text, 5, 2, &month) || text[7] != '-' || !readDigits(text, 8, 2, &day) ||
      text[10] != 'T' || !readDigits(text, 11, 2, &hour) || text[13] != ':' ||
      !readDigits(text, 14, 2, &minute) || text[16] != ':' || !readDigits(text, 17, 2, &second)) {
    return false;
  }
  using namespace std::chrono;
  const year_month_day date{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                            std::chrono::day{static_cast<unsigned>(day)}};
  // The calendar check refuses 30 February; second 60 is refused too, so leap seconds do not
  // parse.
  if (!date.ok() || hour > 23 || minute > 59 || second > 59) return false;

  std::size_t pos = 19;
  std::int64_t nanos = 0;
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    const std::size_t start = pos;
    std::int64_t scale = 100'000'000;
    while (pos < text.size() && isDigit(text[pos])) {
      nanos += (text[pos] - '0') * scale;  // digits past the ninth add nothing
      scale /= 10;
      ++pos;
    }
    if (pos == start) return false;
  }
  std::int64_t offset = 0;
  if (pos < text.size() && text[pos] == 'Z') {
    ++pos;
  } else if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    int offsetHours = 0, offsetMinutes = 0;
    if (!readDigits(text, pos + 1, 2, &offsetHours) || pos + 3 >= text.size() ||
        text[pos + 3] != ':' || !readDigits(text, pos + 4, 2, &offsetMinutes) ||
        offsetHours > 23 || offsetMinutes > 59) {
      return false;
    }
    // Local time minus UTC, hence subtracted below: 10:02:03+09:00 gives 32,400 and ends as
    // 01:02:03Z.
    offset = (offsetHours * 3600 + offsetMinutes * 60) * (text[pos] == '-' ? -1 : 1);
    pos += 6;
  } else {
    return false;
  }
  // Anything after the zone, even a space, makes the text invalid.
  if (pos != text.size()) return false;

  const std::int64_t days = sys_days{date}.time_since_epoch().count();
  out->seconds = days * kSecondsPerDay + hour * 3600 + minute * 60 + second - offset;
  out->nanos = static_cast<std::int32_t>(nanos);
  return true;
}

