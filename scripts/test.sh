#!/usr/bin/env bash
# Builds and runs every test: Release (unit, trace, soak, memcheck and the real window under
# Xvfb), Debug (and its traces compared byte for byte with Release's), and the unit tests and
# a stirred trace under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${WINDOW_PACKAGES[@]}"
jobs=$(nproc)

echo "== Release"
cmake --preset release >/dev/null
cmake --build --preset release -j"$jobs"
ctest --preset release -j"$jobs"

echo "== Debug"
cmake --preset debug -DPLIVORA_COMPARE_TRACE="$PWD/build/release/plivora-trace" >/dev/null
cmake --build --preset debug -j"$jobs"
ctest --preset debug -j"$jobs" --label-exclude 'window|memcheck'

echo "== AddressSanitizer and UndefinedBehaviorSanitizer"
cmake --preset asan >/dev/null
cmake --build --preset asan -j"$jobs"
ctest --preset asan -j"$jobs"
