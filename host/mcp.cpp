// The case store and the host's JSON helpers; the routes and tools over the store are
// in mcp_exchange.cpp.
#include "mcp.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <unordered_set>
#include <utility>

#include "platform/platform.h"

namespace {

// Names inside the data folder. Existing data is found by them, so changing one leaves the earlier
// token, cases or drafts behind.
constexpr const char* kTokenFile = "mcp-token.txt";
constexpr const char* kCasesDir = "cases";
constexpr const char* kCaseFile = "case.json";
constexpr const char* kDraftsDir = "drafts";
constexpr const char* kLanesDir = "session03";
// `CareStore::write` names its files with this prefix and `sweepTemporaries` deletes by it, so no
// lasting file in the swept folders may start with it.
constexpr const char* kTempPrefix = ".write-";
// 8 bytes become 16 hexadecimal digits, as in .write-00112233445566ff.
constexpr std::size_t kTempSuffixBytes = 8;
constexpr int kTempNameAttempts = 8;
constexpr std::int64_t kSecondsPerDay = 86'400;

// The high half of each byte comes first, so 0x0A becomes "0a" and the text is exactly twice
// `size` long.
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

// `out` is written only after the random source has succeeded, so a failed draw leaves it as it
// was.
Status randomHex(std::size_t bytes, std::string* out) {
  std::vector<unsigned char> raw(bytes);
  if (Status drawn = platform::randomBytes(raw.data(), raw.size()); !drawn) return drawn;
  *out = hexOf(raw.data(), raw.size());
  return Status::ok();
}

std::string trimmed(const std::string& text) {
  const char* space = " \t\r\n\f\v";
  const auto first = text.find_first_not_of(space);
  // Text of white space alone has no first position; without this test substr would be called with
  // npos and throw.
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(space);
  return text.substr(first, last - first + 1);
}

// Tests ASCII only. std::isdigit would be undefined for the negative char values that UTF-8 bytes
// can have.
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads `count` decimal digits at `pos` of `text`.
bool readDigits(std::string_view text, std::size_t pos, std::size_t count, int* out) {
  // A range past the end is a plain false, so callers need no length test of their own for the
  // digits. Signs and spaces fail as well, and `out` is changed only when all `count` characters
  // are digits.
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

// Pads to two places, so 7 gives "07"; of a larger number only the last two digits remain.
std::string twoDigits(unsigned value) {
  return std::string{static_cast<char>('0' + value / 10 % 10), static_cast<char>('0' + value % 10)};
}

// --- Strict reader ------------------------------------------------------------------------

// Builds the value from the parser's events and refuses what the library would let
// through: repeated keys (it keeps the last silently), nesting deep enough to exhaust a
// thread's stack when the value is written out again, binary values and non-finite
// numbers. It also tells text after a complete value from a malformed value.
class StrictBuilder : public nlohmann::json_sax<CareJson> {
 public:
  // The value is built in place in `root`, which must outlive the parse and may hold half a value
  // after a refusal. `parseStrict` therefore passes a local and hands it on only when it is
  // usable.
  explicit StrictBuilder(CareJson* root) : root_(root) {}

  bool null() override { return put(CareJson(nullptr)); }
  bool boolean(bool value) override { return put(CareJson(value)); }
  bool number_integer(number_integer_t value) override { return put(CareJson(value)); }
  bool number_unsigned(number_unsigned_t value) override { return put(CareJson(value)); }
  bool number_float(number_float_t value, const string_t& /*text*/) override {
    if (!std::isfinite(value)) return refuse();
    return put(CareJson(value));
  }
  bool string(string_t& value) override { return put(CareJson(std::move(value))); }
  bool binary(binary_t& /*value*/) override { return refuse(); }

  bool start_object(std::size_t /*elements*/) override {
    // The container is opened first, so that a refusal for depth leaves `keys_` alone. `keys_` has
    // one set for each open object and none for arrays, which is why only `end_object` pops it.
    if (!open(CareJson::object())) return false;
    keys_.emplace_back();
    return true;
  }
  bool key(string_t& name) override {
    // The set belongs to the innermost object: {"a":{"a":1}} passes, {"a":1,"a":2} is refused at
    // the second key.
    if (!keys_.back().insert(name).second) return refuse();
    pendingKey_ = std::move(name);
    return true;
  }
  bool end_object() override {
    keys_.pop_back();
    return close();
  }
  bool start_array(std::size_t /*elements*/) override { return open(CareJson::array()); }
  bool end_array() override { return close(); }

  bool parse_error(std::size_t /*position*/, const std::string& /*lastToken*/,
                   const nlohmann::detail::exception& /*error*/) override {
    // The parser reports leftover text through this same event once the outermost value is closed.
    // {} x therefore arrives with `complete_` set and counts as trailing, while {"a": arrives
    // without it and counts as malformed.
    if (complete_) trailing_ = true;
    else malformed_ = true;
    return false;
  }

  // Input without a value is malformed too, since nothing has set `complete_`. Trailing text alone
  // does not make it true.
  bool malformed() const { return malformed_ || !complete_; }
  bool trailing() const { return trailing_; }

 private:
  // Places a value where the parser stands and answers where it went. Members go
  // straight to the end of the object's list: the repeated-key test above already ran,
  // and the object's own insert would search the whole list for every key.
  CareJson* place(CareJson value) {
    if (open_.empty()) {
      *root_ = std::move(value);
      return root_;
    }
    // The pointers in `open_` stay valid although the lists are vectors that move when they grow:
    // only the innermost container grows, and a parent gets its next item after the child was
    // closed and popped.
    CareJson* top = open_.back();
    if (top->is_array()) {
      auto& items = top->get_ref<CareJson::array_t&>();
      items.push_back(std::move(value));
      return &items.back();
    }
    auto& members = top->get_ref<CareJson::object_t&>();
    // Depends on ordered_json, whose object type derives from a vector of pairs. The cast reaches
    // that vector's emplace_back and bypasses the object's own.
    auto& list = static_cast<CareJson::object_t::Container&>(members);
    list.emplace_back(std::move(pendingKey_), std::move(value));
    return &list.back().second;
  }

  bool put(CareJson value) {
    place(std::move(value));
    // A single value as the whole text, such as 7, is complete here; inside a container,
    // completion waits for `close`.
    if (open_.empty()) complete_ = true;
    return true;
  }
  bool open(CareJson container) {
    // Tested before anything is placed: the 512th nested container is still accepted and the 513th
    // is refused.
    if (open_.size() >= static_cast<std::size_t>(kCareMaxDepth)) return refuse();
    open_.push_back(place(std::move(container)));
    return true;
  }
  bool close() {
    open_.pop_back();
    if (open_.empty()) complete_ = true;
    return true;
  }
  bool refuse() {
    // Returning false stops the parser without a call of `parse_error`, so the flag has to be set
    // here or the refusal would go unnoticed.
    malformed_ = true;
    return false;
  }

  CareJson* root_;
  // The containers the parser is inside of, outermost first; empty before the value starts and
  // again once it is complete.
  std::vector<CareJson*> open_;
  std::vector<std::unordered_set<std::string>> keys_;
  // Set by `key` and moved out by the next `place` into that object, whether the value is a scalar
  // or a container.
  std::string pendingKey_;
  bool complete_ = false;
  bool malformed_ = false;
  bool trailing_ = false;
};

// How far a value fits a record: outcome of the type test of one field.
bool fits(CareRecord::Kind kind, const CareJson& value) {
  switch (kind) {
    case CareRecord::Kind::text:
      return value.is_string();
    case CareRecord::Kind::integer:
      // The library keeps non-negative integers read from text as unsigned, and is_number_integer
      // answers true for both sorts. Negative ones fit as they are; unsigned ones fit up to
      // 9223372036854775807, so 9223372036854775808 is refused instead of wrapping to a negative
      // number.
      if (value.is_number_integer() && !value.is_number_unsigned()) return true;
      return value.is_number_unsigned() &&
             value.get<std::uint64_t>() <=
                 static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    case CareRecord::Kind::flag:
      return value.is_boolean();
    case CareRecord::Kind::object:
      return value.is_object();
    case CareRecord::Kind::value:
      return true;
  }
  return false;
}

// `target` has lost its type, so the casts rely on the typed methods of `CareRecord` having paired
// each kind with the right field, and on `fits` having passed for this value.
void assign(const CareRecord::Field& field, const CareJson& value) {
  switch (field.kind) {
    case CareRecord::Kind::text:
      *static_cast<std::string*>(field.target) = value.get<std::string>();
      break;
    case CareRecord::Kind::integer:
      *static_cast<std::int64_t*>(field.target) =
          value.is_number_unsigned() ? static_cast<std::int64_t>(value.get<std::uint64_t>())
                                     : value.get<std::int64_t>();
      break;
    case CareRecord::Kind::flag:
      *static_cast<bool*>(field.target) = value.get<bool>();
      break;
    case CareRecord::Kind::object:
    case CareRecord::Kind::value:
      *static_cast<CareJson*>(field.target) = value;
      break;
  }
  if (field.present) *field.present = true;
}

// --- Records ------------------------------------------------------------------------------

CareRecord sharedCaseRecord(sharedCase* c) {
  // The record holds pointers into `c`, so `c` must stay in place for as long as the record is
  // used.
  CareRecord record;
  record.text("id", &c->id)
      .text("label", &c->label)
      .text("month", &c->month)
      .object("evidence", &c->evidence)
      .text("createdAt", &c->createdAt)
      .text("expiresAt", &c->expiresAt)
      .ignoreUnknown();
  return record;
}

// Removes the files of writes that a crash or power cut interrupted before their rename.
void sweepTemporaries(const std::string& dir) {
  std::vector<platform::DirEntry> entries;
  // A folder that cannot be listed, for example drafts not yet created, is passed over, and a
  // failed removal is ignored as well: leftovers must not keep the host from starting.
  if (!platform::listDir(dir, &entries)) return;
  for (const auto& entry : entries) {
    if (!entry.isDir && entry.name.rfind(kTempPrefix, 0) == 0) {
      (void)platform::removeFile(platform::joinPath(dir, entry.name));
    }
  }
}

// Temporary files sit in the folder of their target: each case's folder, its drafts
// and the lanes. Only these folders are visited: the data folder may be one that the
// user chose and that holds other files.
void sweepStore(const std::string& root) {
  const std::string cases = platform::joinPath(root, kCasesDir);
  std::vector<platform::DirEntry> entries;
  if (platform::listDir(cases, &entries)) {
    for (const auto& entry : entries) {
      // Folder names have to pass the same test as identifiers from requests, so foreign folders
      // under cases/ are not entered.
      if (!entry.isDir || !careIdValid(entry.name)) continue;
      const std::string dir = platform::joinPath(cases, entry.name);
      sweepTemporaries(dir);
      sweepTemporaries(platform::joinPath(dir, kDraftsDir));
    }
  }
  sweepTemporaries(platform::joinPath(root, kLanesDir));
}

}  // namespace

// --- Identifiers ----------------------------------------------------------------------------

bool careIdValid(std::string_view id) {
  // Only length and alphabet are tested, not where the hyphens stand. Dot, slash and backslash are
  // outside the alphabet, which rules out ".." and nested paths.
  if (id.size() != 36) return false;
  return std::all_of(id.begin(), id.end(), [](char c) {
    return isDigit(c) || (c >= 'a' && c <= 'f') || c == '-';
  });
}

bool careMonthValid(std::string_view month) {
  int year = 0, number = 0;
  // The length test comes first because it makes month[4] a valid access. 2026-12 passes; 2026-00
  // and 2026-13 have the right form and fail on the range.
  return month.size() == 7 && readDigits(month, 0, 4, &year) && month[4] == '-' &&
         readDigits(month, 5, 2, &number) && number >= 1 && number <= 12;
}

Status careUUID(std::string* out) {
  unsigned char bytes[16];
  if (Status drawn = platform::randomBytes(bytes, sizeof bytes); !drawn) return drawn;
  // Puts the version into the high half of byte 6 and keeps the random low half: 0xAB becomes
  // 0x4B, so the third group starts with 4.
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
  // Sets the top two bits of byte 8 to the variant 10: 0xFF becomes 0xBF, so the fourth group
  // starts with 8, 9, a or b.
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
  const std::string hex = hexOf(bytes, sizeof bytes);
  *out = hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" +
         hex.substr(16, 4) + "-" + hex.substr(20);
  return Status::ok();
}

std::size_t careCodePoints(std::string_view utf8) {
  // UTF-8 continuation bytes have the form 10xxxxxx and are skipped; the remaining bytes each
  // start one code point. A Korean syllable of three bytes counts once.
  return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// --- Time stamps ----------------------------------------------------------------------------

CareTime CareTime::now() {
  using namespace std::chrono;
  const auto since = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
  std::int64_t seconds = since / 1'000'000'000;
  std::int64_t nanos = since % 1'000'000'000;
  // Division truncates toward zero, so an instant before 1970 leaves a negative remainder. One
  // nanosecond before the epoch gives 0 and -1, which becomes second -1 with 999,999,999
  // nanoseconds, as the range of `nanos` demands.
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
  // The same correction for days: -1 second gives day 0 and -1, which becomes day -1 and second
  // 86,399, that is 1969-12-31T23:59:59Z.
  if (inDay < 0) {
    inDay += kSecondsPerDay;
    days -= 1;
  }
  const year_month_day date{sys_days{std::chrono::days{days}}};
  const int year = static_cast<int>(date.year());
  std::string text = std::to_string(year);
  // The zero time lies in year 1 and must come out as 0001, since `careParseTime` expects four
  // digits.
  if (year >= 0 && text.size() < 4) text.insert(0, 4 - text.size(), '0');
  text += "-" + twoDigits(static_cast<unsigned>(date.month())) + "-" +
          twoDigits(static_cast<unsigned>(date.day())) + "T" +
          twoDigits(static_cast<unsigned>(inDay / 3600)) + ":" +
          twoDigits(static_cast<unsigned>(inDay / 60 % 60)) + ":" +
          twoDigits(static_cast<unsigned>(inDay % 60));
  if (time.nanos > 0) {
    std::string fraction = std::to_string(time.nanos);
    // Leading zeros restore the place value before the trailing ones are cut: 5,000,000 ns becomes
    // 005000000 and then .005. As `nanos` is above zero here, there is a digit other than 0 to
    // stop at.
    fraction.insert(0, 9 - fraction.size(), '0');
    fraction.erase(fraction.find_last_not_of('0') + 1);
    text += "." + fraction;
  }
  return text + "Z";
}

bool careParseTime(std::string_view text, CareTime* out) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  // The length test stands before the first direct index. 20 characters is the shortest form,
  // 2026-12-03T01:02:03Z, and covers the fixed positions up to the seconds.
  if (!readDigits(text, 0, 4, &year) || text.size() < 20 || text[4] != '-' ||
      !readDigits(text, 5, 2, &month) || text[7] != '-' || !readDigits(text, 8, 2, &day) ||
      text[10] != 'T' || !readDigits(text, 11, 2, &hour) || text[13] != ':' ||
      !readDigits(text, 14, 2, &minute) || text[16] != ':' || !readDigits(text, 17, 2, &second)) {
    return false;
  }
  using namespace std::chrono;
  const year_month_day date{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                            std::chrono::day{static_cast<unsigned>(day)}};
  // `ok` knows month lengths and leap years, so 2026-02-30 is refused. A leap second written as 60
  // is refused too.
  if (!date.ok() || hour > 23 || minute > 59 || second > 59) return false;

  std::size_t pos = 19;
  std::int64_t nanos = 0;
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    const std::size_t start = pos;
    std::int64_t scale = 100'000'000;
    // `scale` starts at tenths of a second: .25 adds 2 × 100,000,000 and 5 × 10,000,000, giving
    // 250,000,000. After nine digits it has reached 0, so longer fractions are cut, not rounded.
    while (pos < text.size() && isDigit(text[pos])) {
      nanos += (text[pos] - '0') * scale;  // digits past the ninth add nothing
      scale /= 10;
      ++pos;
    }
    // A point must be followed by at least one digit.
    if (pos == start) return false;
  }
  std::int64_t offset = 0;
  if (pos < text.size() && text[pos] == 'Z') {
    ++pos;
  } else if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    int offsetHours = 0, offsetMinutes = 0;
    // Two digits after the sign prove only that the text reaches pos + 3, so the test for pos + 3
    // has to precede the access to the colon.
    if (!readDigits(text, pos + 1, 2, &offsetHours) || pos + 3 >= text.size() ||
        text[pos + 3] != ':' || !readDigits(text, pos + 4, 2, &offsetMinutes) ||
        offsetHours > 23 || offsetMinutes > 59) {
      return false;
    }
    // The offset is local time minus UTC and is subtracted at the end: 09:00:00+09:00 gives 32,400
    // and so 00:00:00Z.
    offset = (offsetHours * 3600 + offsetMinutes * 60) * (text[pos] == '-' ? -1 : 1);
    pos += 6;
  } else {
    return false;
  }
  // The whole text must be used up; anything after the zone refuses it. `out` is still unchanged
  // at this point.
  if (pos != text.size()) return false;

  const std::int64_t days = sys_days{date}.time_since_epoch().count();
  out->seconds = days * kSecondsPerDay + hour * 3600 + minute * 60 + second - offset;
  out->nanos = static_cast<std::int32_t>(nanos);
  return true;
}

// --- JSON writing ---------------------------------------------------------------------------

std::string careEncode(const CareJson& value) {
  const std::string plain = value.dump(-1, ' ', false, CareJson::error_handler_t::replace);
  // Outside strings compact JSON has no "<", ">" or "&", so every one found is inside
  // a string and may be escaped there.
  std::string text;
  text.reserve(plain.size());
  for (char c : plain) {
    switch (c) {
      case '<': text += "\\u003c"; break;
      case '>': text += "\\u003e"; break;
      case '&': text += "\\u0026"; break;
      default: text.push_back(c);
    }
  }
  return text;
}

void careJSON(HttpAnswer& answer, int status, const CareJson& value) {
  answer.status = status;
  answer.headers.set("Content-Type", "application/json; charset=utf-8");
  answer.headers.set("Cache-Control", "no-store");
  answer.body = careEncode(value);
  answer.body += '\n';
}

void careError(HttpAnswer& answer, int status, std::string_view message) {
  CareJson value = CareJson::object();
  // The message is encoded like other values, so quotes or line breaks in it cannot break the
  // JSON.
  value["error"] = std::string(message);
  careJSON(answer, status, value);
}

// --- Strict reading -------------------------------------------------------------------------

CareRecord& CareRecord::add(std::string key, Kind kind, void* target, bool* present) {
  // Keeps plain pointers, so the bound fields must outlive the record. Returning the record itself
  // is what allows the calls to be chained.
  fields_.push_back({std::move(key), kind, target, present});
  return *this;
}
CareRecord& CareRecord::text(std::string key, std::string* field, bool* present) {
  return add(std::move(key), Kind::text, field, present);
}
CareRecord& CareRecord::integer(std::string key, std::int64_t* field, bool* present) {
  return add(std::move(key), Kind::integer, field, present);
}
CareRecord& CareRecord::flag(std::string key, bool* field, bool* present) {
  return add(std::move(key), Kind::flag, field, present);
}
CareRecord& CareRecord::object(std::string key, CareJson* field, bool* present) {
  return add(std::move(key), Kind::object, field, present);
}
CareRecord& CareRecord::value(std::string key, CareJson* field, bool* present) {
  return add(std::move(key), Kind::value, field, present);
}
CareRecord& CareRecord::ignoreUnknown() {
  ignoreUnknown_ = true;
  return *this;
}

namespace {

// `trailing` still comes with the value that was read, `malformed` with none; `careDecode` needs
// this difference to test the fit first.
enum class ParseOutcome { ok, malformed, trailing };

ParseOutcome parseStrict(std::string_view body, std::size_t limit, CareJson* out) {
  // The library stops at a NUL byte as if the text ended there, and would then accept
  // whatever garbage follows it.
  if (body.size() > limit || body.find('\0') != std::string_view::npos) {
    return ParseOutcome::malformed;
  }
  CareJson value;
  StrictBuilder builder(&value);
  try {
    // The returned bool is dropped on purpose: it is false for a refusal and for trailing text
    // alike, and only the builder's flags tell them apart.
    CareJson::sax_parse(body.begin(), body.end(), &builder);
  } catch (const std::exception&) {
    // Whatever is thrown while parsing or building counts as bad input and does not reach the
    // caller.
    return ParseOutcome::malformed;
  }
  if (builder.malformed()) return ParseOutcome::malformed;
  *out = std::move(value);
  return builder.trailing() ? ParseOutcome::trailing : ParseOutcome::ok;
}

}  // namespace

// `out` keeps its old value on kCareBadInput, but has already been replaced when kCareOneValueOnly
// is returned.
Status careParse(std::string_view body, std::size_t limit, CareJson* out) {
  switch (parseStrict(body, limit, out)) {
    case ParseOutcome::ok: return Status::ok();
    case ParseOutcome::trailing: return Status::error(kCareOneValueOnly);
    case ParseOutcome::malformed: break;
  }
  return Status::error(kCareBadInput);
}

Status careDecode(const CareJson* value, const CareRecord& record) {
  if (value == nullptr || !value->is_object()) return Status::error(kCareBadInput);
  const auto& fields = record.fields();
  // Collects first and assigns afterwards. The pointers lead into `value` and the record's field
  // list, which both stay unchanged until the assignments are done.
  std::vector<std::pair<const CareRecord::Field*, const CareJson*>> matches;
  for (const auto& [key, member] : value->items()) {
    const auto field = std::find_if(fields.begin(), fields.end(),
                                    [&key = key](const auto& f) { return f.key == key; });
    if (field == fields.end()) {
      if (record.ignoresUnknown()) continue;
      return Status::error(kCareBadInput);
    }
    if (!fits(field->kind, member)) return Status::error(kCareBadInput);
    matches.emplace_back(&*field, &member);
  }
  // Only a body that fits as a whole changes the record.
  for (const auto& [field, member] : matches) assign(*field, *member);
  return Status::ok();
}

Status careDecode(std::string_view body, const CareRecord& record, std::size_t limit) {
  CareJson value;
  const ParseOutcome outcome = parseStrict(body, limit, &value);
  if (outcome == ParseOutcome::malformed) return Status::error(kCareBadInput);
  // Fit is tested before trailing text: [] x answers kCareBadInput, {} x with an empty record
  // answers kCareOneValueOnly. In the second case the fields have already been assigned, so
  // callers must go by the status and not by the fields.
  if (Status fitted = careDecode(&value, record); !fitted) return fitted;
  if (outcome == ParseOutcome::trailing) return Status::error(kCareOneValueOnly);
  return Status::ok();
}

// --- Records --------------------------------------------------------------------------------

CareJson toJson(const sharedCase& record) {
  // The keys must stay the same as in `sharedCaseRecord`, which reads the file back: it passes
  // over unknown keys, so a key renamed here alone would be lost without an error.
  return CareJson{{"id", record.id},           {"label", record.label},
                  {"month", record.month},     {"evidence", record.evidence},
                  {"createdAt", record.createdAt}, {"expiresAt", record.expiresAt}};
}

CareJson toJson(const localDraft& record) {
  // `parseDraft` reads these keys back under the same condition, so change both together. The
  // order here is the order in the file.
  return CareJson{{"id", record.id},
                  {"caseId", record.caseId},
                  {"createdAt", record.createdAt},
                  {"mentalState", record.mentalState},
                  {"consultation", record.consultation},
                  {"futurePlan", record.futurePlan},
                  {"evidenceNotes", record.evidenceNotes}};
}

CareJson toJson(const caseSummary& summary) {
  return CareJson{{"caseId", summary.caseId},
                  {"label", summary.label},
                  {"month", summary.month},
                  {"createdAt", summary.createdAt},
                  {"expiresAt", summary.expiresAt}};
}

caseSummary summaryOf(const sharedCase& record) {
  return {record.id, record.label, record.month, record.createdAt, record.expiresAt};
}

Status parseDraft(std::string_view text, localDraft* out) {
  // Filled in a local first, so that a failed read leaves `out` as it was. Keys missing from the
  // file give empty fields, not an error.
  localDraft draft;
  CareRecord record;
  record.text("id", &draft.id)
      .text("caseId", &draft.caseId)
      .text("createdAt", &draft.createdAt)
      .text("mentalState", &draft.mentalState)
      .text("consultation", &draft.consultation)
      .text("futurePlan", &draft.futurePlan)
      .text("evidenceNotes", &draft.evidenceNotes)
      .ignoreUnknown();
  // The size limit is for request bodies; a file from the data folder is read at whatever length
  // it has.
  if (Status read = careDecode(text, record, std::numeric_limits<std::size_t>::max()); !read) {
    return read;
  }
  *out = std::move(draft);
  return Status::ok();
}

// --- The store ------------------------------------------------------------------------------

CareStore::CareStore(std::string root, std::string token)
    : root_(std::move(root)), token_(std::move(token)) {}

std::string CareStore::casesDir() const { return platform::joinPath(root_, kCasesDir); }

// Joins without testing `caseId`; `caseFile` and `draftsDir` build on this path and share the
// precondition.
std::string CareStore::caseDir(const std::string& caseId) const {
  return platform::joinPath(casesDir(), caseId);
}

std::string CareStore::caseFile(const std::string& caseId) const {
  return platform::joinPath(caseDir(caseId), kCaseFile);
}

std::string CareStore::draftsDir(const std::string& caseId) const {
  return platform::joinPath(caseDir(caseId), kDraftsDir);
}

Status CareStore::write(const std::string& path, const CareJson& value) const {
  std::string text;
  // Encoding comes before any file work, so a failure here leaves the disk untouched.
  try {
    text = careEncode(value);
  } catch (const std::exception& error) {
    return Status::error(error.what());
  }
  // The temporary file goes into the target's own folder, because a rename is atomic only within
  // one file system.
  const std::string dir = platform::parentDir(path);
  if (Status made = platform::makeDirs(dir); !made) return made;

  std::string temp;
  // Draws a new name up to eight times and stops at the first free one; an empty `temp` after the
  // loop means that all of them were taken.
  for (int attempt = 0; attempt < kTempNameAttempts && temp.empty(); ++attempt) {
    std::string suffix;
    if (Status drawn = randomHex(kTempSuffixBytes, &suffix); !drawn) return drawn;
    const std::string candidate = platform::joinPath(dir, kTempPrefix + suffix);
    // A name in use belongs to another write; the exclusive creation below would fail
    // on it, and our clean-up must never remove someone else's file.
    if (!platform::isFile(candidate) && !platform::isDir(candidate)) temp = candidate;
  }
  if (temp.empty()) return Status::error("임시 파일 이름을 만들지 못했습니다");

  // Created owner-only and flushed to disk before the rename, so the rename publishes
  // only a complete file.
  if (Status written = platform::writeNewFile(temp, text, /*exclusive=*/true); !written) {
    (void)platform::removeFile(temp);
    return written;
  }
  // The rename is the commit point: readers see the old file or the new one.
  if (Status renamed = platform::replaceFile(temp, path); !renamed) {
    (void)platform::removeFile(temp);
    return renamed;
  }
  return Status::ok();
}

Status CareStore::load(const std::string& caseId, sharedCase* out) const {
  // Runs before a path is built from `caseId`, so an identifier that fails cannot reach the file
  // system.
  if (!careIdValid(caseId)) return Status::error(kCareBadCaseId);
  std::string text;
  // Every kind of read failure is answered as a missing case, not only an absent file.
  if (platform::readFile(caseFile(caseId), &text) != platform::ReadResult::ok) {
    return Status::error(kCareCaseMissing);
  }
  sharedCase record;
  if (!careDecode(text, sharedCaseRecord(&record), std::numeric_limits<std::size_t>::max())) {
    return Status::error(kCareCaseUnreadable);
  }
  CareTime expires;
  // The case is still live at the exact moment of expiry and ends after it. A time stamp that
  // cannot be parsed counts as expired, so a damaged date cannot keep a case alive without end.
  if (!careParseTime(record.expiresAt, &expires) || CareTime::now() > expires) {
    return Status::error(kCareCaseExpired);
  }
  *out = std::move(record);
  return Status::ok();
}

std::vector<caseSummary> CareStore::list() const {
  std::vector<platform::DirEntry> entries;
  std::vector<caseSummary> summaries;
  // A cases folder that cannot be listed gives an empty list, since this method has no way to
  // report an error.
  if (!platform::listDir(casesDir(), &entries)) return summaries;
  for (const auto& entry : entries) {
    if (!entry.isDir) continue;
    sharedCase record;
    // `load` tests the folder name, the content and the expiry, so stray folders, damaged records
    // and expired cases drop out without spoiling the rest. Nothing is deleted here.
    if (load(entry.name, &record)) summaries.push_back(summaryOf(record));
  }
  // Compares the stamps as text. In the form that `careTimestamp` writes, year to second have
  // fixed places, so text order follows time down to the second.
  std::sort(summaries.begin(), summaries.end(),
            [](const caseSummary& a, const caseSummary& b) { return a.createdAt > b.createdAt; });
  return summaries;
}

Status newCareStore(const std::string& root, std::shared_ptr<CareStore>* out) {
  // Must come first: making cases/ also creates the data folder that the token file needs.
  if (Status made = platform::makeDirs(platform::joinPath(root, kCasesDir)); !made) return made;

  const std::string tokenPath = platform::joinPath(root, kTokenFile);
  std::string text, readError;
  const platform::ReadResult read = platform::readFile(tokenPath, &text, &readError);
  // Only an absent file may lead to a new token. Going on after another read error could part the
  // host from an extension that holds the existing one.
  if (read == platform::ReadResult::failed) return Status::error(readError);
  if (read == platform::ReadResult::notFound) {
    // Half the token length in bytes, 32, gives the 64 digits that the test below expects.
    if (Status drawn = randomHex(CareStore::kTokenLength / 2, &text); !drawn) return drawn;
    // Exclusive: should another process create the token meanwhile, we fail rather than
    // replace a token that an extension may already hold.
    if (Status written = platform::writeNewFile(tokenPath, text, /*exclusive=*/true); !written) {
      return written;
    }
  }
  // A line break at the end of the file, as an editor may add, is dropped here. A token created
  // just now takes the same path.
  std::string token = trimmed(text);
  // Only the length is tested, not the digits. A file of the wrong length stops the start and is
  // left as it is, not replaced.
  if (token.size() != CareStore::kTokenLength) return Status::error(kCareTokenInvalid);

  // Only one instance builds a store (a second start hands over before this point), so
  // a temporary file found now belongs to no running write.
  sweepStore(root);
  *out = std::make_shared<CareStore>(root, std::move(token));
  return Status::ok();
}

// Opens the helper of the unnamed namespace to other files, so that secrets are drawn in one way
// throughout.
Status careRandomHex(std::size_t bytes, std::string* out) { return randomHex(bytes, out); }

// Shares the rule used for the token above, so other secret files can be read back in the same
// way.
std::string careTrimmed(const std::string& text) { return trimmed(text); }
