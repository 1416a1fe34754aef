#!/usr/bin/env bash
# Runs one trace script through two builds of plivora-trace, at every instruction-set level
# this processor can run, and fails unless every output is identical byte for byte to the
# first build's at its widest level (and the script ran at all).
set -euo pipefail
first=$1 second=$2 script=$3
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
"$first" "$script" > "$out/expected"
[ -s "$out/expected" ] || { echo "no output from $first"; exit 1; }
compared=0
for level in portable sse2 avx2 avx512 neon simd128; do
  if ! "$first" --instruction-set "$level" "$script" > "$out/first" 2> "$out/err"; then
    grep -q "cannot run" "$out/err" || { cat "$out/err"; exit 1; }
    echo "skipped: this processor cannot run $level"
    continue
  fi
  "$second" --instruction-set "$level" "$script" > "$out/second"
  for run in first second; do
    if ! cmp "$out/expected" "$out/$run"; then
      echo "$run build, $level:"
      diff "$out/expected" "$out/$run" | head -n 6
      exit 1
    fi
  done
  compared=$((compared + 1))
done
[ "$compared" -gt 0 ] || { echo "no level could be compared"; exit 1; }
echo "identical: $(wc -l < "$out/expected") lines from $first and $second at $compared levels"
