#!/usr/bin/env bash
# The trace tool built for WebAssembly, under node, prints the same bytes as the native one:
# on the stirred scene, the golden digest and a crowded store far larger than the block, with
# no flags and at every instruction-set level the WebAssembly build has. Hostile input gets the
# same message and exit status from both (a crowd that does not fit in memory among it), and
# node reads a pipe, a FIFO and /dev/stdin as the native tool does.
# usage: compare_node.sh NATIVE_PLIVORA_TRACE PLIVORA_TRACE_JS TEST_DATA_DIRECTORY
set -euo pipefail
native=$1 web=$2 data=$3
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
node=$(command -v node) || { echo "node not found"; exit 1; }

printf 'step 1000\ndigest\n' > "$out/golden.trace"
"$(dirname "$0")/../tools/crowded_trace.sh" > "$out/crowded.trace"

for script in "$data/stirred.trace" "$out/golden.trace" "$out/crowded.trace"; do
  name=$(basename "$script")
  "$native" "$script" > "$out/expected"
  [ -s "$out/expected" ] || { echo "$name: no output from $native"; exit 1; }
  "$node" "$web" "$script" > "$out/web" || { echo "$name: node run failed"; exit 1; }
  cmp "$out/expected" "$out/web" || { echo "$name: node, no flags, differs"; exit 1; }
  for level in portable simd128; do
    "$node" "$web" --instruction-set "$level" "$script" > "$out/web"
    cmp "$out/expected" "$out/web" || { echo "$name: node at $level differs"; exit 1; }
  done
  echo "identical: $name ($(wc -l < "$out/expected") lines) at no flag, portable and simd128"
done
golden=$(awk '$1 == "block-after-1000-steps" { print $2 }' "$data/golden_digests.txt")
[ -n "$golden" ] || { echo "no golden digest in $data/golden_digests.txt"; exit 1; }
"$node" "$web" "$out/golden.trace" | grep -qx "digest $golden" ||
  { echo "the golden digest differs"; exit 1; }
for level in sse2 avx2; do
  if "$node" "$web" --instruction-set $level "$out/golden.trace" > /dev/null 2> "$out/err"; then
    echo "WebAssembly claims to run $level"; exit 1
  fi
  grep -q "cannot run" "$out/err" || { cat "$out/err"; exit 1; }
done
echo "sse2 and avx2 refused under WebAssembly, as they should be"

# Refusals and failures, each with its message and status as the native tool gives them.
printf 'step 1\nstepp 5\n' > "$out/bad.trace"
printf 'digest\n\001\000' > "$out/binary.trace"
head -c 20000 /dev/urandom > "$out/random.trace"
{ printf 'dump\nstep '; head -c 70000 /dev/zero | tr '\0' 7; echo; } > "$out/long.trace"
# 200 million pairs: more than a WebAssembly memory holds
awk 'BEGIN { print "reset"; for (k = 0; k < 20000; k++) print "add 50 50 50 50";
             print "step 1"; print "digest" }' > "$out/crowd.trace"
for script in bad binary random long crowd missing; do
  set +e
  # natively within the 4 GiB a WebAssembly memory may have at most
  (ulimit -v 4194304; "$native" "$out/$script.trace") > "$out/expected" 2> "$out/expected-err"
  want=$?
  "$node" "$web" "$out/$script.trace" > "$out/web" 2> "$out/web-err"; got=$?
  set -e
  [ "$want" -ne 0 ] || { echo "$script: the native tool took it"; exit 1; }
  if [ "$got" -ne "$want" ] || ! cmp -s "$out/expected" "$out/web" ||
     ! cmp -s "$out/expected-err" "$out/web-err"; then
    echo "$script: node says (exit $got):"; cat "$out/web-err"
    echo "the native tool (exit $want):"; cat "$out/expected-err"; exit 1
  fi
  echo "the same refusal: $script, exit $got: $(head -c 100 "$out/web-err")"
done

# Input that cannot be read at a position.
expected=$("$native" "$out/golden.trace")
mkfifo "$out/fifo"
cat "$out/golden.trace" > "$out/fifo" &
for how in pipe stdin-path process-substitution fifo; do
  case "$how" in
    pipe) got=$("$node" "$web" < "$out/golden.trace") ;;
    stdin-path) got=$(cat "$out/golden.trace" | "$node" "$web" /dev/stdin) ;;
    process-substitution) got=$("$node" "$web" <(cat "$out/golden.trace")) ;;
    fifo) got=$("$node" "$web" "$out/fifo") ;;
  esac
  [ "$got" = "$expected" ] || { echo "node reading a $how: $got"; exit 1; }
  echo "node reads a $how"
done
