#!/usr/bin/env bash
# Builds and runs every test: host (plain and under ASan+UBSan), the Windows cross-build
# with its smoke run under Wine, front-end cores in Node, the assistant extension, and
# the browser tests in Chromium.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --browser --windows

jobs=$(nproc)
step() { printf '\n=== %s ===\n' "$*"; }

step "host: build"
cmake -S . -B build -G Ninja -DCARE_BUILD_TESTS=ON >/dev/null
cmake --build build -j"$jobs"
step "host: tests"
ctest --test-dir build -L host -j"$jobs" --output-on-failure

step "host: build with AddressSanitizer + UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -G Ninja -DCARE_BUILD_TESTS=ON -DCARE_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build-asan -j"$jobs"
step "host: tests under sanitizers"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan -L host -j"$jobs" --output-on-failure

step "host: concurrency tests under ThreadSanitizer"
cmake -S . -B build-tsan -G Ninja -DCARE_BUILD_TESTS=ON -DCARE_TSAN=ON -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build-tsan -j"$jobs" --target host_tests
# The tests marked CARE_CONCURRENCY_TEST (host/test_support.h), as the entry labelled tsan.
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  ctest --test-dir build-tsan -L tsan --output-on-failure

step "host: fuzz targets, 10 s each"
host/fuzz/run.sh 10

step "windows: cross-build"
CARE_SKIP_SETUP=1 scripts/build-windows.sh
step "windows: smoke run under Wine"
# 77: Wine cannot run programs on this machine; the script said why, the build stands.
wine_status=0
scripts/wine-smoke.sh || wine_status=$?
if ((wine_status == 77)); then echo "(skipped)"; elif ((wine_status)); then exit "$wine_status"; fi

if [[ -d test/web ]]; then
  step "front-end cores and the source structure (node --test)"
  node --test test/web/ test/structure/
fi

if [[ -f extension/package.json ]]; then
  step "assistant extension"
  (cd extension && npm test)
fi

if [[ -d test/e2e ]]; then
  step "browser tests (Chromium)"
  # They use the host's fixed port, one file at a time.
  node --test --test-concurrency=1 test/e2e/
fi
