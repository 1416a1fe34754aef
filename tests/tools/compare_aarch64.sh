#!/usr/bin/env bash
# The trace tool cross-built for aarch64, under qemu-aarch64, prints the same bytes at its NEON
# level and its portable level as the native tool at the portable level: on the stirred scene
# and on a crowd larger than the block; and it refuses the x86 levels.
# usage: compare_aarch64.sh NATIVE_PLIVORA_TRACE AARCH64_PLIVORA_TRACE TEST_DATA_DIRECTORY
set -euo pipefail
native=$1 cross=$2 data=$3
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
run=(qemu-aarch64 -L /usr/aarch64-linux-gnu "$cross")
"$(dirname "$0")/crowded_trace.sh" > "$out/crowded.trace"

for script in "$data/stirred.trace" "$out/crowded.trace"; do
  name=$(basename "$script")
  "$native" --instruction-set portable "$script" > "$out/expected"
  [ -s "$out/expected" ] || { echo "$name: no output from $native"; exit 1; }
  for level in neon portable; do
    "${run[@]}" --instruction-set "$level" "$script" > "$out/cross" ||
      { echo "$name: aarch64 at $level failed"; exit 1; }
    cmp "$out/expected" "$out/cross" || { echo "$name: aarch64 at $level differs"; exit 1; }
  done
  echo "identical: $name ($(wc -l < "$out/expected") lines) on aarch64 at neon and portable"
done
if "${run[@]}" --instruction-set avx2 "$out/crowded.trace" > /dev/null 2> "$out/err"; then
  echo "aarch64 claims to run AVX2"; exit 1
fi
grep -q "cannot run" "$out/err" || { cat "$out/err"; exit 1; }
echo "avx2 refused on aarch64, as it should be"
