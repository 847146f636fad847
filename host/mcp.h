// The case store and the case exchange. The store keeps shared cases and their drafts
// as one JSON file per record in the data folder; every write replaces its target
// atomically (temporary ".write-" file, then a rename), so a crash leaves either the
// old record or the new one, never half of either. The case exchange is the HTTP
// interface below /api/care-mcp/: the web app shares, lists and revokes cases and
// fetches drafts; the assistant's tool extension calls the tools behind /tool.
//
// This header also holds the host's JSON answer writer (`careJSON`), its strict body
// reader (`careDecode`), identifiers (`careUUID`) and UTC time stamps, which every JSON
// route of the host uses.
//
// Thread-safety: the free functions touch no shared state. The store takes no lock
// itself: every route of the case exchange and of the session-03 lanes holds `mu` for
// its whole request, so that writes, listings and the live-case count never interleave.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "http.h"
#include "status.h"

// JSON values of the host's routes and records. Objects keep their keys in the order in
// which they were read or written, so shared material comes back as it was sent.
using CareJson = nlohmann::ordered_json;

// --- Messages ---------------------------------------------------------------------------
inline constexpr const char* kCareBadInput = "입력 형식을 확인하세요";
inline constexpr const char* kCareOneValueOnly = "입력은 JSON 하나만 허용됩니다";
inline constexpr const char* kCareTokenInvalid = "로컬 MCP 연결정보를 확인하세요";
inline constexpr const char* kCareBadCaseId = "자료 ID 형식을 확인하세요";
inline constexpr const char* kCareCaseMissing = "공유 자료가 없거나 철회되었습니다";
inline constexpr const char* kCareCaseUnreadable = "공유 자료를 읽지 못했습니다";
inline constexpr const char* kCareCaseExpired =
    "자료 공유 기간이 만료되었습니다. 앱에서 다시 공유하세요";

// --- Identifiers ------------------------------------------------------------------------
// Whether an identifier from outside (case id, request id, lane channel) may be used:
// exactly 36 characters, each of "a-f", "0-9" or "-". This test is also what keeps an
// identifier from naming a path outside its folder, so run it before any file access.
bool careIdValid(std::string_view id);

// "YYYY-MM" with a month 01 to 12.
bool careMonthValid(std::string_view month);

// A new random version-4 UUID in lower case (36 characters), from the platform's
// cryptographic random source. Fails only when that source fails.
Status careUUID(std::string* out);

// Unicode code points of valid UTF-8 text (what the limits of labels and drafts count).
std::size_t careCodePoints(std::string_view utf8);

// `bytes` bytes of the cryptographic random source as lower-case hexadecimal digits
// (the secrets of the data folder).
Status careRandomHex(std::size_t bytes, std::string* out);

// `text` without surrounding white space (how secret files are read back).
std::string careTrimmed(const std::string& text);

// --- Time stamps ------------------------------------------------------------------------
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

// --- JSON writing -----------------------------------------------------------------------
// Compact JSON text in which "<", ">" and "&" are written as \u003c, \u003e and \u0026,
// so that an answer can never be mistaken for markup. Invalid UTF-8 in strings (which a
// value built from outside text might hold) is replaced, never thrown.
std::string careEncode(const CareJson& value);

// The JSON answer: Content-Type "application/json; charset=utf-8", Cache-Control
// "no-store", the status, then the value and one line break.
void careJSON(HttpAnswer& answer, int status, const CareJson& value);

// The error answer of every JSON route: {"error": message}.
void careError(HttpAnswer& answer, int status, std::string_view message);

// --- Strict JSON reading ----------------------------------------------------------------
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

// --- Records ----------------------------------------------------------------------------
// The content of a case's case.json.
struct sharedCase {
  std::string id;
  std::string label;
  std::string month;
  CareJson evidence = CareJson::object();
  std::string createdAt;
  std::string expiresAt;
};

// One submitted draft, cases/(case id)/drafts/(draft id).json.
struct localDraft {
  std::string id;
  std::string caseId;
  std::string createdAt;
  std::string mentalState;
  std::string consultation;
  std::string futurePlan;
  std::string evidenceNotes;
};

// A case as the listings show it.
struct caseSummary {
  std::string caseId;
  std::string label;
  std::string month;
  std::string createdAt;
  std::string expiresAt;
};

CareJson toJson(const sharedCase& record);
CareJson toJson(const localDraft& record);
CareJson toJson(const caseSummary& summary);
caseSummary summaryOf(const sharedCase& record);

// Reads a draft file's text (keys the record lacks are passed over).
Status parseDraft(std::string_view text, localDraft* out);

// --- The store --------------------------------------------------------------------------
class CareStore {
 public:
  static constexpr std::size_t kMaxBodyBytes = 350'000;
  static constexpr std::size_t kMaxLiveCases = 30;
  static constexpr std::int64_t kCaseLifeSeconds = 604'800;  // 7 days
  static constexpr std::size_t kTokenLength = 64;

  CareStore(std::string root, std::string token);
  CareStore(const CareStore&) = delete;
  CareStore& operator=(const CareStore&) = delete;

  const std::string& root() const { return root_; }
  // The assistant token, shared with the tool extension through mcp-token.txt.
  const std::string& token() const { return token_; }

  // Paths below the data folder. `caseId` must have passed careIdValid.
  std::string casesDir() const;
  std::string caseDir(const std::string& caseId) const;
  std::string caseFile(const std::string& caseId) const;
  std::string draftsDir(const std::string& caseId) const;

  // Replaces `path` atomically with the compact JSON of `value`, creating its folder
  // when missing. On every failure the previous file is left as it was and no
  // temporary file remains.
  Status write(const std::string& path, const CareJson& value) const;

  // The live case `caseId`, or one of the four messages above (bad id, missing,
  // unreadable, expired).
  Status load(const std::string& caseId, sharedCase* out) const;

  // Summaries of every live case, newest first; cases that do not load are left out.
  std::vector<caseSummary> list() const;

  // Held by every route of the case exchange and of the session-03 lanes from after
  // its guard until its answer is complete.
  std::mutex mu;
  // The connection screen's last check of a session-03 lane; memory only, guarded by mu.
  std::string active03Channel;
  CareTime active03At;

 private:
  std::string root_;
  std::string token_;
};

// Creates cases/ below `root` (0700) and reads the assistant token, creating it (64
// random lower-case hexadecimal digits, file 0600, created exclusively) on the first
// start. Leftovers of writes that a crash interrupted are removed. Fails with the
// platform's error when a folder or the token file cannot be made or read, and with
// kCareTokenInvalid when the token is not 64 characters after trimming.
Status newCareStore(const std::string& root, std::shared_ptr<CareStore>* out);

// --- The case exchange ------------------------------------------------------------------
// A tool behind POST /api/care-mcp/tool. `arguments` is nullptr when the call had none.
// Fills `result` (answered 200) or fails with the message that is answered 400. Runs
// with the store's `mu` held.
using CareTool =
    std::function<Status(CareStore& store, const CareJson* arguments, CareJson* result)>;

// The handler of every path below /api/care-mcp/. `moreTools` adds tools to the built-in
// ones (the session-03 lanes add theirs); a name that is in neither answers
// "허용되지 않은 도구입니다".
Handler newCaseExchange(std::shared_ptr<CareStore> store,
                        std::map<std::string, CareTool> moreTools = {});

// Constant-time comparison of secrets: unequal lengths fail at once, equal lengths are
// compared byte by byte with the differences accumulated.
bool careSameSecret(std::string_view given, std::string_view expected);
