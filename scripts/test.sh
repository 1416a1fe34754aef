#!/usr/bin/env bash
# Builds and runs every test: the browser build, then Release (unit, trace, soak, memcheck, the
# real window under Xvfb, and the browser build's trace under node and its pages in Chromium,
# Firefox and WebKit), Debug and clang (their traces compared byte for byte with Release's),
# the trace tool cross-built for aarch64 under qemu (its NEON level byte for byte the portable
# level's), the unit tests and a stirred trace under AddressSanitizer and
# UndefinedBehaviorSanitizer, and a short fuzz.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${WINDOW_PACKAGES[@]}" \
  "${FUZZ_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}" "${WEB_PACKAGES[@]}" "${BROWSER_PACKAGES[@]}" \
  "${CROSS_PACKAGES[@]}"
jobs=$(nproc)
export NODE_PATH=/usr/share/nodejs  # emscripten's optimizer finds node-acorn there

# Each stage says how long the one before it took, and the end says the whole.
stage_name=""
stage() {
  [ -z "$stage_name" ] || echo "   (that took $((SECONDS - stage_start)) s)"
  stage_name=$1 stage_start=$SECONDS
  [ "$1" = "end" ] || echo "== $1"
}

stage "puppeteer-core for the Firefox tests, as the lock file pins it (no browser download)"
(cd tests/web && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)

stage "The browser build"
cmake --preset web >/dev/null
cmake --build --preset web -j"$jobs"

stage "Release"
cmake --preset release -DPLIVORA_WEB_BUILD="$PWD/build/web" >/dev/null
cmake --build --preset release -j"$jobs"
ctest --preset release -j"$jobs"

stage "Debug"
cmake --preset debug -DPLIVORA_COMPARE_TRACE="$PWD/build/release/plivora-trace" >/dev/null
cmake --build --preset debug -j"$jobs"
ctest --preset debug -j"$jobs" --label-exclude 'window|memcheck|package'

stage "clang: the same trace, byte for byte, at every instruction-set level"
cmake --preset clang >/dev/null
cmake --build --preset clang -j"$jobs"
tests/compare_traces.sh build/release/plivora-trace build/clang/plivora-trace \
  tests/data/stirred.trace

stage "aarch64 under qemu: the NEON level, byte for byte the portable level's"
cmake --preset aarch64 >/dev/null
cmake --build --preset aarch64 -j"$jobs"
tests/compare_aarch64.sh build/release/plivora-trace build/aarch64/plivora-trace tests/data

stage "AddressSanitizer and UndefinedBehaviorSanitizer"
cmake --preset asan >/dev/null
cmake --build --preset asan -j"$jobs"
ctest --preset asan -j"$jobs"

stage "The script reader fuzzed for a minute (scripts/fuzz.sh SECONDS for longer)"
scripts/fuzz.sh 60 > build/fuzz.log 2>&1 || { tail -n 80 build/fuzz.log; exit 1; }
grep -E '^#[0-9]+[[:space:]]+DONE|^stat::' build/fuzz.log
stage end
# The README says how long this takes on two cores; a test holds it to that.
python3 tests/readme_figures.py time . "$SECONDS" "$jobs"
echo "All tests passed in $SECONDS s."
