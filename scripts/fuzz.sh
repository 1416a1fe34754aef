#!/usr/bin/env bash
# Fuzzes the trace script reader for SECONDS (default 600) with libFuzzer under AddressSanitizer
# and UndefinedBehaviorSanitizer, seeded with the test scripts. New inputs it finds go to
# build/fuzz/corpus; a crash leaves its input in build/fuzz/ and fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
ensure_packages "${BUILD_PACKAGES[@]}" "${FUZZ_PACKAGES[@]}"
seconds=${1:-600}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j"$(nproc)"
mkdir -p build/fuzz/corpus
cd build/fuzz
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ./plivora-fuzz-trace -max_total_time="$seconds" \
  -max_len=4096 -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 corpus ../../tests/fuzz/seeds
