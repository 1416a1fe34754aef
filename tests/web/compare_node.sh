#!/usr/bin/env bash
# The trace tool built for WebAssembly, under node, prints the same bytes as the native one:
# on the stirred scene, the golden digest and a crowded store far larger than the block, with
# no flags and at every instruction-set level the WebAssembly build has.
# usage: compare_node.sh NATIVE_PLIVORA_TRACE PLIVORA_TRACE_JS TEST_DATA_DIRECTORY
set -euo pipefail
native=$1 web=$2 data=$3
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
node=$(command -v node) || { echo "node not found"; exit 1; }

printf 'step 1000\ndigest\n' > "$out/golden.trace"
# 800 particles in a 5 x 5 box from a fixed generator: the pair storage grows on the first step.
awk 'BEGIN { s = 12345; print "reset";
             for (k = 0; k < 800; k++) {
               s = (s * 1103515245 + 12345) % 2147483648; x = (s % 50000) / 10000 - 2.5;
               s = (s * 1103515245 + 12345) % 2147483648; y = 1 + (s % 50000) / 10000;
               printf "add %.4f %.4f %.4f %.4f\n", x, y, x, y }
             print "step 3"; print "dump"; print "digest" }' > "$out/crowded.trace"

for script in "$data/stirred.trace" "$out/golden.trace" "$out/crowded.trace"; do
  name=$(basename "$script")
  "$native" "$script" > "$out/expected"
  [ -s "$out/expected" ] || { echo "$name: no output from $native"; exit 1; }
  "$node" "$web" "$script" > "$out/web" || { echo "$name: node run failed"; exit 1; }
  cmp "$out/expected" "$out/web" || { echo "$name: node, no flags, differs"; exit 1; }
  for level in portable sse2; do
    "$node" "$web" --instruction-set "$level" "$script" > "$out/web"
    cmp "$out/expected" "$out/web" || { echo "$name: node at $level differs"; exit 1; }
  done
  echo "identical: $name ($(wc -l < "$out/expected") lines) at no flag, portable and sse2"
done
"$node" "$web" "$out/golden.trace" | grep -qx 'digest 0x1f9b1e85ae4a57ec' ||
  { echo "the golden digest differs"; exit 1; }
if "$node" "$web" --instruction-set avx2 "$out/golden.trace" > /dev/null 2> "$out/err"; then
  echo "WebAssembly claims to run AVX2"; exit 1
fi
grep -q "cannot run" "$out/err" || { cat "$out/err"; exit 1; }
echo "avx2 refused under WebAssembly, as it should be"
