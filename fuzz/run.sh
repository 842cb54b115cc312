#!/usr/bin/env bash
# Builds the fuzz targets with clang++ in build-fuzz and runs each one for
# SECONDS (default 600), one after the other. Fails on the first crash, leak,
# sanitizer report, broken rule, timeout or memory blow-up, and says where
# the input that did it is.
#
#   fuzz/run.sh [SECONDS [TARGET...]]      TARGET: scenery_loader scenery_text key_script voyage route
#
# Each target starts from its committed seeds (fuzz/corpus/TARGET) and its
# stored findings (fuzz/regressions/TARGET); what it learns is kept in
# build-fuzz/corpus/TARGET, so later runs go on from there.
set -euo pipefail

seconds=${1:-600}
shift || true
root=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(scenery_loader scenery_text key_script voyage route)

# The largest input worth trying: a full scenery file with some bytes after
# it; the text of a few hundred records; a long key script.
declare -A max_len=([scenery_loader]=28000 [scenery_text]=16384 [key_script]=2048 [voyage]=4096 [route]=2048)

cmake -S "$root/fuzz" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

for t in "${targets[@]}"; do
  [ -n "${max_len[$t]:-}" ] || { echo "fuzz: no target $t" >&2; exit 2; }
  work=$build/corpus/$t
  artifacts=$build/artifacts/$t
  mkdir -p "$work" "$artifacts"
  dirs=("$work" "$root/fuzz/corpus/$t")
  [ -d "$root/fuzz/regressions/$t" ] && dirs+=("$root/fuzz/regressions/$t")
  dict=()
  [ -f "$root/fuzz/$t.dict" ] && dict=(-dict="$root/fuzz/$t.dict")
  log=$build/$t.log
  echo "fuzz: $t for ${seconds} s"
  if ! "$build/${t}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
       -max_len="${max_len[$t]}" -print_final_stats=1 -artifact_prefix="$artifacts/" \
       "${dict[@]}" "${dirs[@]}" >"$log" 2>&1; then
    tail -n 60 "$log" >&2
    echo "fuzz: $t found a fault; the input is in $artifacts/ (full log: $log)." >&2
    echo "fuzz: replay it with $build/${t}_fuzz FILE, then store it in fuzz/regressions/$t/." >&2
    exit 1
  fi
  grep -E '^(#[0-9]+[[:space:]]+DONE|stat::number_of_executed_units|stat::average_exec_per_sec|stat::peak_rss_mb)' "$log" |
    sed "s/^/fuzz: $t: /"
done
