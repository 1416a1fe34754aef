#!/usr/bin/env bash
# The long soak: a seeded random session of 200,000 steps (or $1) through the trace script,
# checking every dump. CI runs a short one as part of the tests.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset release >/dev/null
cmake --build --preset release -j"$(nproc)" --target plivora-soak-tests
PLIVORA_SOAK_STEPS=${1:-200000} ./build/release/tests/plivora-soak-tests
