#!/usr/bin/env bash
# The cost of --frames: the same headless voyage (NED from the built-in
# start, the engine on, PASSES passes) with and without a PNG frame for
# every page shown, five times each, taking the fastest of each.
#
#   bench/frames.sh [VESKO] [PASSES]     (defaults: build/vesko, 2000)
#
# Prints one line "frames: without X ms, with Y ms, ratio R (N frames)".
set -euo pipefail

vesko=${1:-build/vesko}
passes=${2:-2000}
[ -x "$vesko" ] || { echo "frames: no vesko at $vesko" >&2; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

run() {  # extra arguments; prints the elapsed ms
  local t0 t1
  t0=$(date +%s%N)
  "$vesko" --headless --seed 1 --no-title --keys "s{wait $passes}" "$@" > /dev/null
  t1=$(date +%s%N)
  echo $(((t1 - t0) / 1000000))
}

without=999999999
with=999999999
for _ in 1 2 3 4 5; do
  t=$(run); [ "$t" -lt "$without" ] && without=$t
  rm -rf "$tmp/f" && mkdir "$tmp/f"
  t=$(run --frames "$tmp/f"); [ "$t" -lt "$with" ] && with=$t
done
n=$(find "$tmp/f" -name 'frame-*.png' | wc -l)
awk -v a="$without" -v b="$with" -v n="$n" \
  'BEGIN { printf "frames: without %d ms, with %d ms, ratio %.1f (%d frames)\n", a, b, b / (a > 0 ? a : 1), n }'
