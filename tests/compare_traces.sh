#!/usr/bin/env bash
# Runs one trace script through two builds of plivora-trace and fails unless their outputs are
# identical byte for byte (and the script ran at all).
set -euo pipefail
first=$1 second=$2 script=$3
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
"$first" "$script" > "$out/first"
"$second" "$script" > "$out/second"
[ -s "$out/first" ] || { echo "no output from $first"; exit 1; }
if ! cmp "$out/first" "$out/second"; then
  diff "$out/first" "$out/second" | head -n 6
  exit 1
fi
echo "identical: $(wc -l < "$out/first") lines from $first and $second"
