#!/usr/bin/env bash
# The Release suite, as the test command runs it, on loaded two-core machines: RUNS times (3 by
# default), each confined to a pair of cores beside busy loops, so that a test that fails only
# under load (valgrind, the soak, the other browsers) fails here too. Trust a window or browser
# test only once it passes here every time. Uses the builds that scripts/test.sh made.
#
#   [STRESS_CORES=A,B] scripts/stress-tests.sh [--slow-motion] [--label REGEX] [--pairs N|auto]
#                                              [--busy N] [--shard] [RUNS]
#
#   --slow-motion  every browser runs its pages slowly (PLIVORA_SLOW_MOTION, tests/kit): a read
#                  that only works while frames come quickly fails every time
#   --label REGEX  only the tests with these ctest labels, such as 'web|window'
#   --pairs N      the runs side by side on N pairs of cores (0,1, 2,3, ...); auto: as many as
#                  the machine has; 1 by default, cores 0 and 1 or the two STRESS_CORES names
#   --busy N       busy loops in each pair, one a core: 2 by default, 1 or 0 for less load
#   --shard        each run's tests divided among the pairs, the longest first to the pair
#                  with the least (by ctest's last times), not the whole suite on each pair:
#                  the runs then go one after another, each across every pair
#
# A pair is a cpuset control group when one can be made (root), which holds every process the
# tests start, even one that moves its own threads (Chromium's GPU process does); elsewhere the
# affinity alone (taskset). Exit status 0 only when every run passed.
set -euo pipefail
cd "$(dirname "$0")/.."
usage() {
  echo "usage: scripts/stress-tests.sh [--slow-motion] [--label REGEX] [--pairs N|auto]" \
       "[--busy N] [--shard] [RUNS]" >&2
  exit 2
}
runs=3 slow="" label="" pairs=1 busy_per_pair=2 shard=""
while [ $# -gt 0 ]; do
  case "$1" in
    --slow-motion) slow=1 ;;
    --label) [ $# -ge 2 ] || usage; label=$2; shift ;;
    --pairs) [ $# -ge 2 ] || usage; pairs=$2; shift ;;
    --busy) [ $# -ge 2 ] || usage; busy_per_pair=$2; shift ;;
    --shard) shard=1 ;;
    -*) usage ;;
    *) runs=$1 ;;
  esac
  shift
done
case "$runs" in ''|*[!0-9]*|0) usage ;; esac
case "$busy_per_pair" in 0|1|2) ;; *) usage ;; esac
[ "$pairs" = auto ] && pairs=$(( $(nproc) / 2 > 0 ? $(nproc) / 2 : 1 ))
case "$pairs" in ''|*[!0-9]*|0) usage ;; esac
[ -n "$shard" ] || [ "$pairs" -le "$runs" ] || pairs=$runs
[ -f build/release/CTestTestfile.cmake ] && [ -d tests/web/node_modules ] || {
  echo "stress-tests.sh: run scripts/test.sh once first (it builds the Release and browser" \
       "builds and installs the browser tests' driver)" >&2
  exit 1
}

# The cores of pair k: STRESS_CORES for a single pair, else 2k and 2k+1.
pair_cores() {
  if [ "$pairs" -eq 1 ] && [ -n "${STRESS_CORES:-}" ]; then
    [[ "$STRESS_CORES" =~ ^[0-9]+,[0-9]+$ ]] || { echo "STRESS_CORES names two cores, as 2,3" >&2; exit 2; }
    echo "$STRESS_CORES"
  else
    echo "$((2 * $1)),$((2 * $1 + 1))"
  fi
}

# A cpuset control group for CORES; prints the file that takes a process into it, or nothing
# where none can be made. Its name is mktemp's, not the pid's, which another pid namespace may
# have too.
cpuset_group() {
  local cores=$1 root group
  if [ -f /sys/fs/cgroup/cgroup.controllers ]; then
    root=/sys/fs/cgroup
    echo +cpuset > "$root/cgroup.subtree_control" 2>/dev/null || return 0
    group=$(mktemp -d -p "$root" plivora-stress-XXXXXX 2>/dev/null) || return 0
    echo "$cores" > "$group/cpuset.cpus" 2>/dev/null || { rmdir "$group"; return 0; }
  elif [ -d /sys/fs/cgroup/cpuset ]; then
    root=/sys/fs/cgroup/cpuset
    group=$(mktemp -d -p "$root" plivora-stress-XXXXXX 2>/dev/null) || return 0
    { echo "$cores" > "$group/cpuset.cpus" && cat "$root/cpuset.mems" > "$group/cpuset.mems"; } \
      2>/dev/null || { rmdir "$group"; return 0; }
  else
    return 0
  fi
  echo "$group/cgroup.procs"
}

# COMMAND... run inside pair k: its group, or its cores by affinity.
in_pair() {
  local procs=${groups[$1]} cores=${cores_of[$1]}
  shift
  if [ -n "$procs" ]; then
    sh -c 'echo $$ > "$0" && exec "$@"' "$procs" "$@"
  else
    taskset -c "$cores" "$@"
  fi
}

busy=() groups=() cores_of=()
cleanup() {
  [ ${#busy[@]} -eq 0 ] || kill "${busy[@]}" 2>/dev/null || true
  wait 2>/dev/null || true
  # What is left in a pair's group (and the groups the kit made inside it) is this run's: a
  # browser's helper that outlived its test. Ended, so that the groups can go.
  local procs group tries
  for procs in "${groups[@]}"; do
    [ -n "$procs" ] || continue
    group=$(dirname "$procs")
    for tries in 1 2 3 4 5 6 7 8 9 10; do
      find "$group" -name cgroup.procs -exec cat {} + 2>/dev/null | xargs -r kill -9 2>/dev/null
      find "$group" -depth -type d -exec rmdir {} + 2>/dev/null && break
      sleep 0.5
    done
  done
}
trap cleanup EXIT
for k in $(seq 0 $((pairs - 1))); do
  cores=$(pair_cores "$k")
  cores_of[$k]=$cores
  groups[$k]=$(cpuset_group "$cores")
  loops=0
  for core in ${cores/,/ }; do
    [ "$loops" -lt "$busy_per_pair" ] || break
    # Busy until this script ends, however it ends.
    taskset -c "$core" sh -c 'while kill -0 "$0" 2>/dev/null; do i=0;
      while [ $i -lt 20000 ]; do i=$((i + 1)); done; done' "$$" &
    busy+=($!)
    loops=$((loops + 1))
  done
done

# The site once, before the runs: each run then skips the fixture that would build it, so that
# no run rebuilds it under another's pages.
NODE_PATH=/usr/share/nodejs cmake --build build/web >/dev/null
selection=(-FS web-site -E '^web-site-built$')
[ -z "$label" ] || selection+=(-L "$label")
export PLIVORA_SLOW_MOTION=${slow:+${PLIVORA_SLOW_MOTION:-4}}
[ -n "$PLIVORA_SLOW_MOTION" ] || unset PLIVORA_SLOW_MOTION

mkdir -p build/stress
echo "stress: $runs runs${label:+ of the tests labelled $label}${slow:+, in slow motion}, on" \
     "$pairs pair(s) of cores side by side, $busy_per_pair busy loop(s) a pair" \
     "($([ -n "${groups[0]}" ] && echo "cpuset control groups" || echo "taskset"))"
one_run() {
  local run=$1 k=$2 log=build/stress/run-$1${3:+-pair-$k}.log start=$SECONDS verdict
  local only=()
  [ -z "${3:-}" ] || only=(-R "$3")
  if in_pair "$k" ctest --test-dir build/release -j2 --output-on-failure "${selection[@]}" \
       "${only[@]}" > "$log" 2>&1; then
    verdict=passed
  else
    verdict="FAILED ($(grep -E '^\s+[0-9]+ - ' "$log" | sed 's/^ *//' | tr '\n' ';'))"
  fi
  echo "run $run of $runs${3:+ (its share)}, cores ${cores_of[$k]}: $verdict in" \
       "$((SECONDS - start)) s ($log)"
  [ "$verdict" = passed ]
}
# Pair k takes runs k+1, k+1+pairs, ... one after another.
pair_runs() {
  local k=$1 failed=0 run
  for run in $(seq $((k + 1)) "$pairs" "$runs"); do
    one_run "$run" "$k" || failed=$((failed + 1))
  done
  return "$failed"
}
# A run's tests in `pairs` shares of about equal length, by ctest's last times (the longest
# first, each to the share with the least so far; run R starts the turn at share R, so that a
# test meets other neighbours from run to run): one regular expression a share.
shares() {
  local names
  names=$(ctest --test-dir build/release -N "${selection[@]}" | sed -n 's/^ *Test *#[0-9]*: //p')
  printf '%s\n' "$names" | python3 -c '
import re, sys
pairs, turn, costs = int(sys.argv[1]), int(sys.argv[2]), {}
try:
    for line in open(sys.argv[3]):
        fields = line.split()
        if len(fields) == 3:
            costs[fields[0]] = float(fields[2])
except OSError:
    pass
names = sorted((n for n in sys.stdin.read().split() if n), key=lambda n: -costs.get(n, 60))
shares, totals = [[] for _ in range(pairs)], [0.0] * pairs
for name in names:
    k = min(range(pairs), key=lambda k: (totals[k], (k - turn) % pairs))
    shares[k].append(name)
    totals[k] += costs.get(name, 60)
for share in shares:
    print("^(" + "|".join(re.escape(n) for n in share) + ")$" if share else "^$")
' "$pairs" "$1" build/release/Testing/Temporary/CTestCostData.txt
}
failed=0
if [ -n "$shard" ]; then
  for run in $(seq 1 "$runs"); do
    mapfile -t regexes < <(shares "$run")
    workers=()
    for k in $(seq 0 $((pairs - 1))); do
      one_run "$run" "$k" "${regexes[$k]}" &
      workers+=($!)
    done
    for worker in "${workers[@]}"; do
      wait "$worker" || failed=$((failed + 1))
    done
  done
  echo "$runs runs, each in $pairs shares side by side: $failed shares failed, in $SECONDS s"
  [ "$failed" -eq 0 ]
  exit
fi
workers=()
for k in $(seq 0 $((pairs - 1))); do
  pair_runs "$k" &
  workers+=($!)
done
for worker in "${workers[@]}"; do
  wait "$worker" || failed=$((failed + $?))
done
echo "$((runs - failed)) of $runs runs passed in $SECONDS s"
[ "$failed" -eq 0 ]
