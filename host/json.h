// JSON in the host: the value type of every route and record, the answer writer that
// every JSON route of the host uses (`careJSON`, `careError`) and the strict reader of
// request bodies and stored records (`careParse`, `careDecode` through a `CareRecord`).
// The reader refuses what a lenient parser would let through: repeated keys, text after
// the value, deep nesting, NUL bytes; library exceptions stay inside this unit.
// Thread-safety: the functions touch no shared state; a CareRecord belongs to the
// thread that fills it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "http.h"
#include "status.h"

// JSON values of the host's routes and records. Objects keep their keys in the order in
// which they were read or written, so shared material comes back as it was sent.
using CareJson = nlohmann::ordered_json;

// The two refusals of the reader, answered as they are by every route.
inline constexpr const char* kCareBadInput = "입력 형식을 확인하세요";
inline constexpr const char* kCareOneValueOnly = "입력은 JSON 하나만 허용됩니다";

// --- Writing ----------------------------------------------------------------------------
// Compact JSON text in which "<", ">" and "&" are written as \u003c, \u003e and \u0026,
// so that an answer can never be mistaken for markup. Invalid UTF-8 in strings (which a
// value built from outside text might hold) is replaced, never thrown.
std::string careEncode(const CareJson& value);

// The JSON answer: Content-Type "application/json; charset=utf-8", Cache-Control
// "no-store", the status, then the value and one line break.
void careJSON(HttpAnswer& answer, int status, const CareJson& value);

// The error answer of every JSON route: {"error": message}.
void careError(HttpAnswer& answer, int status, std::string_view message);

// --- Strict reading ---------------------------------------------------------------------
// The shape of a record that `careDecode` reads: a JSON object whose keys are bound to
// fields. A key left out of the body leaves its field as it was (and its `present` flag,
// when given, false). A key the record does not name, a value of another type, or a key
// given twice refuses the whole body, and then no field is changed.
class CareRecord {
 public:
  CareRecord& text(std::string key, std::string* field, bool* present = nullptr);
  // A JSON integer that fits 64 bits; 2.0 or 1e3 are not integers here.
  CareRecord& integer(std::string key, std::int64_t* field, bool* present = nullptr);
  CareRecord& flag(std::string key, bool* field, bool* present = nullptr);
  // Any JSON object, kept as it was read.
  CareRecord& object(std::string key, CareJson* field, bool* present = nullptr);
  // Any JSON value, null included.
  CareRecord& value(std::string key, CareJson* field, bool* present = nullptr);
  // Keys the record does not name are passed over instead of refused (for records read
  // back from disk, which a newer version may have written with more keys).
  CareRecord& ignoreUnknown();

  enum class Kind { text, integer, flag, object, value };
  struct Field {
    std::string key;
    Kind kind;
    void* target;
    bool* present;
  };
  const std::vector<Field>& fields() const { return fields_; }
  bool ignoresUnknown() const { return ignoreUnknown_; }

 private:
  CareRecord& add(std::string key, Kind kind, void* target, bool* present);
  std::vector<Field> fields_;
  bool ignoreUnknown_ = false;
};

// Reads exactly one JSON value from `body`. Fails with kCareBadInput when the body is
// longer than `limit` bytes, holds a NUL byte, is empty, malformed, nested deeper than
// kCareMaxDepth or repeats a key within one object; with kCareOneValueOnly when anything
// but white space follows the value.
inline constexpr int kCareMaxDepth = 512;
Status careParse(std::string_view body, std::size_t limit, CareJson* out);

// careParse, then the value into `record` (kCareBadInput when it does not fit). A value
// that does not fit wins over text after it, as a reader that stops at the first value
// would see it.
Status careDecode(std::string_view body, const CareRecord& record, std::size_t limit);

// An already read value into `record`; nullptr stands for a value that was not given
// (kCareBadInput). Used for the arguments of a tool call.
Status careDecode(const CareJson* value, const CareRecord& record);
