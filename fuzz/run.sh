#!/usr/bin/env bash
# Builds the fuzz targets with clang++ in build-fuzz and runs each one for
# SECONDS (default 600), side by side. Fails on a crash, leak, sanitizer
# report, broken rule, timeout or memory blow-up, and says where the input
# that did it is.
#
#   fuzz/run.sh [SECONDS [TARGET...]]      TARGET: scenery_loader scenery_text key_script voyage
#                                          georef nmea_url utc import_texts gpx route course
#                                          race_message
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
[ ${#targets[@]} -eq 0 ] && targets=(scenery_loader scenery_text key_script voyage georef nmea_url utc import_texts gpx route
                                            course race_message)

# The largest input worth trying: a full scenery file with some bytes after
# it; the text of a few hundred records; a long key script; a sidecar, a URL
# and a time are short; a coast, zones or features file and a trace of
# some dozen passes; a few route sentences; a course of some dozen marks; a
# race message well past a report's size.
declare -A max_len=([scenery_loader]=28000 [scenery_text]=16384 [key_script]=2048 [voyage]=4096
                    [georef]=512 [nmea_url]=256 [utc]=64 [import_texts]=8192 [gpx]=8192 [route]=2048
                    [course]=2048 [race_message]=4096)

cmake -S "$root/fuzz" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# The targets run side by side (each for SECONDS), and are reported in
# order once all have ended.
for t in "${targets[@]}"; do
  [ -n "${max_len[$t]:-}" ] || { echo "fuzz: no target $t" >&2; exit 2; }
done
pids=()
for t in "${targets[@]}"; do
  work=$build/corpus/$t
  artifacts=$build/artifacts/$t
  mkdir -p "$work" "$artifacts"
  dirs=("$work" "$root/fuzz/corpus/$t")
  [ -d "$root/fuzz/regressions/$t" ] && dirs+=("$root/fuzz/regressions/$t")
  dict=()
  [ -f "$root/fuzz/$t.dict" ] && dict=(-dict="$root/fuzz/$t.dict")
  echo "fuzz: $t for ${seconds} s"
  "$build/${t}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -max_len="${max_len[$t]}" -print_final_stats=1 -artifact_prefix="$artifacts/" \
    "${dict[@]}" "${dirs[@]}" >"$build/$t.log" 2>&1 &
  pids+=($!)
done
failed=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  log=$build/$t.log
  if ! wait "${pids[$i]}"; then
    tail -n 60 "$log" >&2
    echo "fuzz: $t found a fault; the input is in $build/artifacts/$t/ (full log: $log)." >&2
    echo "fuzz: replay it with $build/${t}_fuzz FILE, then store it in fuzz/regressions/$t/." >&2
    failed=1
    continue
  fi
  grep -E '^(#[0-9]+[[:space:]]+DONE|stat::number_of_executed_units|stat::average_exec_per_sec|stat::peak_rss_mb)' "$log" |
    sed "s/^/fuzz: $t: /"
done
exit $failed
