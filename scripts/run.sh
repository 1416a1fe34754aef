#!/usr/bin/env bash
# Builds Plivora (Release) and opens its window. Arguments go to GLUT (e.g. -display :1).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
ensure_packages "${BUILD_PACKAGES[@]}"
cmake --preset release >/dev/null
cmake --build --preset release -j"$(nproc)" --target plivora
exec ./build/release/plivora "$@"
