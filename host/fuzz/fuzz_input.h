// Reads a fuzzer's bytes as a small structured request: selector bytes, text lines and
// the rest. Short inputs read as zero bytes and empty texts, so every input is usable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

class FuzzInput {
 public:
  FuzzInput(const std::uint8_t* data, std::size_t size)
      : text_(reinterpret_cast<const char*>(data), size) {}

  std::uint8_t byte() {
    if (at_ >= text_.size()) return 0;
    return static_cast<std::uint8_t>(text_[at_++]);
  }
  // Up to the next line break (which is consumed).
  std::string line() {
    const auto end = text_.find('\n', at_);
    const auto stop = end == std::string_view::npos ? text_.size() : end;
    std::string out(text_.substr(at_, stop - at_));
    at_ = end == std::string_view::npos ? text_.size() : end + 1;
    return out;
  }
  std::string rest() {
    std::string out(text_.substr(at_));
    at_ = text_.size();
    return out;
  }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

// A broken promise of the code under test: the fuzzer records the input as a crash.
#define FUZZ_CHECK(condition)                                                      \
  do {                                                                             \
    if (!(condition)) {                                                            \
      std::fprintf(stderr, "check failed: %s (%s:%d)\n", #condition, __FILE__, __LINE__); \
      std::abort();                                                                \
    }                                                                              \
  } while (0)
