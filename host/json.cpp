// The JSON answer writer and the strict reader.
#include "json.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <unordered_set>
#include <utility>

namespace {

// --- Strict reader ------------------------------------------------------------------------

// Builds the value from the parser's events and refuses what the library would let
// through: repeated keys (it keeps the last silently), nesting deep enough to exhaust a
// thread's stack when the value is written out again, binary values and non-finite
// numbers. It also tells text after a complete value from a malformed value.
class StrictBuilder : public nlohmann::json_sax<CareJson> {
 public:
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
    if (!open(CareJson::object())) return false;
    keys_.emplace_back();
    return true;
  }
  bool key(string_t& name) override {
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
    if (complete_) trailing_ = true;
    else malformed_ = true;
    return false;
  }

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
    CareJson* top = open_.back();
    if (top->is_array()) {
      auto& items = top->get_ref<CareJson::array_t&>();
      items.push_back(std::move(value));
      return &items.back();
    }
    auto& members = top->get_ref<CareJson::object_t&>();
    auto& list = static_cast<CareJson::object_t::Container&>(members);
    list.emplace_back(std::move(pendingKey_), std::move(value));
    return &list.back().second;
  }

  bool put(CareJson value) {
    place(std::move(value));
    if (open_.empty()) complete_ = true;
    return true;
  }
  bool open(CareJson container) {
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
    malformed_ = true;
    return false;
  }

  CareJson* root_;
  std::vector<CareJson*> open_;
  std::vector<std::unordered_set<std::string>> keys_;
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

}  // namespace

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
  value["error"] = std::string(message);
  careJSON(answer, status, value);
}

// --- Strict reading -------------------------------------------------------------------------

CareRecord& CareRecord::add(std::string key, Kind kind, void* target, bool* present) {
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
    CareJson::sax_parse(body.begin(), body.end(), &builder);
  } catch (const std::exception&) {
    return ParseOutcome::malformed;
  }
  if (builder.malformed()) return ParseOutcome::malformed;
  *out = std::move(value);
  return builder.trailing() ? ParseOutcome::trailing : ParseOutcome::ok;
}

}  // namespace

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
  if (Status fitted = careDecode(&value, record); !fitted) return fitted;
  if (outcome == ParseOutcome::trailing) return Status::error(kCareOneValueOnly);
  return Status::ok();
}
