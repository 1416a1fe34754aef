#!/usr/bin/env bash
# The whole Release suite, as the test command runs it, on a loaded two-core machine: RUNS times
# (3 by default), pinned to two cores (0 and 1, or the two STRESS_CORES names, as "2,3") beside a
# busy loop on each, so that a test that fails only under the full suite's load (valgrind, the
# soak, the other browsers) fails here too. Trust a window or browser test only once it passes
# here every time. Uses the Release build that scripts/test.sh made.
#   [STRESS_CORES=A,B] scripts/stress-tests.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-3}
case "$runs" in ''|*[!0-9]*|0) echo "usage: scripts/stress-tests.sh [RUNS]" >&2; exit 2 ;; esac
[ -f build/release/CTestTestfile.cmake ] && [ -d tests/web/node_modules ] || {
  echo "stress-tests.sh: run scripts/test.sh once first (it builds the Release and browser" \
       "builds and installs the browser tests' driver)" >&2
  exit 1
}

cores=${STRESS_CORES:-0,1}
[[ "$cores" =~ ^[0-9]+,[0-9]+$ ]] || { echo "STRESS_CORES names two cores, as 2,3" >&2; exit 2; }
busy=()
stop_busy() { [ ${#busy[@]} -eq 0 ] || kill "${busy[@]}" 2>/dev/null || true; }
trap stop_busy EXIT
for core in ${cores/,/ }; do
  taskset -c "$core" sh -c 'while :; do :; done' &
  busy+=($!)
done

mkdir -p build/stress
passed=0
for run in $(seq 1 "$runs"); do
  log=build/stress/run-$run.log
  start=$(date +%s)
  if taskset -c "$cores" ctest --test-dir build/release -j2 --output-on-failure > "$log" 2>&1; then
    passed=$((passed + 1))
    verdict=passed
  else
    verdict="FAILED ($(grep -E '^\s+[0-9]+ - ' "$log" | sed 's/^ *//' | tr '\n' ';'))"
  fi
  echo "run $run of $runs: $verdict in $(( $(date +%s) - start )) s ($log)"
done
echo "$passed of $runs runs passed"
[ "$passed" -eq "$runs" ]
