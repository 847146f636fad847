#!/usr/bin/env bash
# Builds the fuzz targets (clang's libFuzzer, ASan + UBSan) in build-fuzz, writes their
# seed corpus and runs each target for a bounded time. A crash or a broken check stops
# the script with the failing input saved in build-fuzz/findings/.
# Usage: host/fuzz/run.sh [seconds per target, default 60] [target ...]
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-60}
shift || true
targets=("$@")
((${#targets[@]})) || targets=(decode time ai exchange bridge)

cmake -S . -B build-fuzz -G Ninja -DCARE_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++-14 \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz -j"$(nproc)"

corpus=build-fuzz/corpus
mkdir -p "$corpus" build-fuzz/findings
build-fuzz/host/fuzz/care-fuzz-seeds "$corpus"
for target in "${targets[@]}"; do
  printf -- '--- fuzz_%s for %ss\n' "$target" "$seconds"
  log="build-fuzz/findings/$target.log"
  if ! UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ASAN_OPTIONS=detect_leaks=1 \
    "build-fuzz/host/fuzz/fuzz_$target" -max_total_time="$seconds" -max_len=65536 -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="build-fuzz/findings/$target-" \
    "$corpus/$target" >"$log" 2>&1; then
    grep -E 'check failed|ERROR|SUMMARY|runtime error|^    #[0-9] ' "$log" | head -30
    echo "fuzz_$target failed; the input is in build-fuzz/findings/, the log in $log"
    exit 1
  fi
  grep -E '^stat::number_of_executed_units' "$log"
done
