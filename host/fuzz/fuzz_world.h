// What the request fuzzers run against: a case store in a temporary folder with one
// live case of a known id (so that the tools reach their writes), the case exchange
// with the session-03 tools, and the bridge over the real routes. The store is
// emptied now and then so that a long run does not fill the disk.
// Thread-safety: one fuzzer thread.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "ai.h"
#include "bridge.h"
#include "case_store.h"
#include "fuzz_input.h"
#include "test_support.h"

inline constexpr const char* kFuzzCaseId = "00000000-0000-4000-8000-000000000000";
inline constexpr const char* kFuzzChannel = "11111111-1111-4111-8111-111111111111";

class FuzzWorld {
 public:
  static FuzzWorld& get();

  // Called before every input: empties the store every few hundred inputs.
  void tick();

  const Handler& exchange() const { return exchange_; }
  const Handler& bridge() const { return bridge_; }
  const std::string& token() const { return store_->token(); }
  const std::string& key() const { return key_; }

  // Whether an answer to `request` may hold `secret`: when the request carries it, or when
  // an earlier request since the store was last emptied did, since what a caller sent
  // may be stored as data and read back (no leak). Call once per input and secret.
  bool mayEcho(const HttpRequest& request, const std::string& secret);

 private:
  FuzzWorld();
  void reset();

  TempDir dir_;
  std::shared_ptr<CareStore> store_;
  std::string key_;
  Handler exchange_;
  Handler bridge_;
  unsigned runs_ = 0;
  std::set<std::string> handedIn_;   // secrets some request carried since the last reset
};

// A request from the fuzzer's bytes: method, Host, Origin, Referer, the secret header
// `secretHeader` (missing, right, wrong of the same length, of another length, in upper
// case), a path below one of the host's prefixes, and the body.
HttpRequest fuzzRequest(FuzzInput& in, const std::string& secretHeader, const std::string& secret);

// Whether the request's method, target or body carries `secret` (answers may echo
// what the caller sent, which is no leak).
bool fuzzRequestCarries(const HttpRequest& request, const std::string& secret);

// JSON answers must be one JSON value the host itself can read.
bool fuzzAnswerReadable(const HttpAnswer& answer);
