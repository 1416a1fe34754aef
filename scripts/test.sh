#!/usr/bin/env bash
# Builds Release and Debug and runs every test: unit, trace, the real window under Xvfb, and
# a byte-for-byte comparison of the two builds' traces.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
ensure_packages "${BUILD_PACKAGES[@]}" "${WINDOW_PACKAGES[@]}"
jobs=$(nproc)

cmake --preset release >/dev/null
cmake --build --preset release -j"$jobs"
ctest --preset release -j"$jobs"

cmake --preset debug -DPLIVORA_COMPARE_TRACE="$PWD/build/release/plivora-trace" >/dev/null
cmake --build --preset debug -j"$jobs"
ctest --preset debug -j"$jobs" --label-exclude window
