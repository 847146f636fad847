// The entry of host_tests: GoogleTest's usual run, or with --concurrency-only the tests
// marked CARE_CONCURRENCY_TEST alone (the ThreadSanitizer run; see test_support.h).
#include <gtest/gtest.h>

#include <cstring>
#include <iostream>
#include <string>

#include "test_support.h"

namespace {

constexpr const char* kConcurrencyOnly = "--concurrency-only";

}  // namespace

int main(int argc, char** argv) {
  bool concurrencyOnly = false;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], kConcurrencyOnly) == 0) {
      concurrencyOnly = true;
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  ::testing::InitGoogleTest(&argc, argv);
  if (concurrencyOnly) {
    if (concurrencyTests().empty()) {
      std::cerr << kConcurrencyOnly << ": no test is marked CARE_CONCURRENCY_TEST\n";
      return 1;
    }
    // Set after InitGoogleTest, so the marks decide even when a filter was given too.
    std::string filter;
    for (const std::string& name : concurrencyTests()) {
      filter += (filter.empty() ? "" : ":") + name;
    }
    GTEST_FLAG_SET(filter, filter);
  }
  return RUN_ALL_TESTS();
}
