#!/usr/bin/env bash
# Builds and runs every test: the browser build and the Release build, then Release's tests
# (unit, trace, soak, memcheck, the real window under Xvfb, and the browser build's trace under
# node and its pages in Chromium, Firefox and WebKit) and, beside them, Debug and clang (their
# traces compared byte for byte with Release's), the trace tool cross-built for aarch64 under
# qemu (its NEON level byte for byte the portable level's), the unit tests and a stirred trace
# under AddressSanitizer and UndefinedBehaviorSanitizer, and a short fuzz. Any failure fails
# the whole; every stage's output and time are shown.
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

stage "The Release build"
cmake --preset release -DPLIVORA_WEB_BUILD="$PWD/build/web" >/dev/null
cmake --build --preset release -j"$jobs"

# The other stages need only the Release build's trace tool, not its tests: they run beside the
# Release tests, in chains that end before them (so that none is left running alone at the
# end), each stage into a log of its own that is shown, with its time, once the Release tests
# are done.
debug_stage() {
  cmake --preset debug -DPLIVORA_COMPARE_TRACE="$PWD/build/release/plivora-trace" >/dev/null
  cmake --build --preset debug -j"$jobs"
  ctest --preset debug -j"$jobs" --label-exclude 'window|memcheck|package'
}
clang_stage() {
  cmake --preset clang >/dev/null
  cmake --build --preset clang -j"$jobs"
  tests/tools/compare_traces.sh build/release/plivora-trace build/clang/plivora-trace \
    tests/data/stirred.trace
}
aarch64_stage() {
  cmake --preset aarch64 >/dev/null
  cmake --build --preset aarch64 -j"$jobs"
  tests/tools/compare_aarch64.sh build/release/plivora-trace build/aarch64/plivora-trace tests/data
}
asan_stage() {
  cmake --preset asan >/dev/null
  cmake --build --preset asan -j"$jobs"
  ctest --preset asan -j"$jobs"
}
fuzz_stage() {
  scripts/fuzz.sh 60 > build/fuzz.log 2>&1 || { tail -n 80 build/fuzz.log; return 1; }
  grep -E '^#[0-9]+[[:space:]]+DONE|^stat::' build/fuzz.log
}
beside=(
  "debug_stage:Debug"
  "clang_stage:clang: the same trace, byte for byte, at every instruction-set level"
  "aarch64_stage:aarch64 under qemu: the NEON level, byte for byte the portable level's"
  "asan_stage:AddressSanitizer and UndefinedBehaviorSanitizer"
  "fuzz_stage:The script reader fuzzed for a minute (scripts/fuzz.sh SECONDS for longer)"
)
# On a few cores, two chains: Debug, aarch64 and the fuzz; the sanitizers and clang. On many,
# one chain ends well before the Release tests, and two would run two wide builds at once.
if [ "$jobs" -le 4 ]; then chains=("0 2 4" "3 1"); else chains=("0 1 2 3 4"); fi
logs=build/stages
rm -rf "$logs" && mkdir -p "$logs"
run_chain() {
  set +e  # each stage runs to its end even when one before it failed, so every result shows
  for k in $1; do
    started=$SECONDS
    (set -e; "${beside[$k]%%:*}") > "$logs/$k.log" 2>&1 </dev/null
    status=$?
    verdict=passed
    [ "$status" -eq 0 ] || verdict=FAILED
    echo "$verdict $((SECONDS - started))" > "$logs/$k.result"
  done
}
others=()
for chain in "${chains[@]}"; do
  run_chain "$chain" &
  others+=($!)
done

stage "Release: its tests (with the stages below built and run beside them)"
release=passed
ctest --preset release -j"$jobs" || release=FAILED
stage_name=""  # the stages beside it print their own times
echo "   (that took $((SECONDS - stage_start)) s; $release)"

wait "${others[@]}" || true
failed=()
[ "$release" = passed ] || failed+=("Release")
for k in "${!beside[@]}"; do
  name=${beside[$k]#*:}
  echo "== $name"
  cat "$logs/$k.log"
  read -r verdict took < "$logs/$k.result" 2>/dev/null || verdict=FAILED took=?
  echo "   (that took $took s; $verdict)"
  [ "$verdict" = passed ] || failed+=("${name%%:*}")
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "FAILED: ${failed[*]} (after $SECONDS s)"
  exit 1
fi
# The README says how long this takes on two cores; a test holds it to that.
python3 tests/docs/readme_figures.py time . "$SECONDS" "$jobs"
echo "All tests passed in $SECONDS s."
