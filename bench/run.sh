#!/usr/bin/env bash
# Runs every measurement of bench/README.md and prints the figures and how
# they stand against the goals.
#
#   bench/run.sh [BUILD_DIR] [CPU_SECONDS]     (defaults: build, 60)
#
# BUILD_DIR must hold a built vesko and the benchmarks (make bench builds
# them). Benchmark times are the median and the fastest of nine
# repetitions, in microseconds.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build}
cpu_seconds=${2:-60}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# name, median, fastest (us) of every benchmark in a CSV report.
table() {
  awk -F, 'NR > 1 {
      name = $1; gsub(/"/, "", name)
      stat = name; sub(/.*_/, "", stat); sub(/\/repeats:[0-9]+_[a-z]+$/, "", name)
      sub(/\/min_time:[0-9.]+/, "", name)
      if (stat == "median") { med[name] = $3; order[++n] = name }
      if (stat == "min") fast[name] = $3
    } END {
      for (i = 1; i <= n; ++i) {
        f = (order[i] in fast) ? sprintf("%10.1f", fast[order[i]]) : sprintf("%10s", "-")
        printf "%-60s %10.1f %s\n", order[i], med[order[i]], f
      }
    }' "$1"
}

run_bench() {  # binary, csv
  "$1" --benchmark_format=csv > "$2" 2> "$tmp/stderr" || { cat "$tmp/stderr" >&2; return 1; }
  printf "%-60s %10s %10s\n" "benchmark" "median us" "fastest us"
  table "$2"
  echo
}

echo "== One full pass (bench/pass_bench)"
run_bench "$build/bench/pass_bench" "$tmp/pass.csv"
echo "== The walls of a pass, ours against pixman (bench/paint_bench)"
if [ -x "$build/bench/paint_bench" ]; then
  run_bench "$build/bench/paint_bench" "$tmp/paint.csv"
else
  echo "paint_bench was not built (pixman missing)"
fi
if [ -x "$build/bench/view_bench" ]; then
  echo "== The outside view alone (bench/view_bench)"
  run_bench "$build/bench/view_bench" "$tmp/view.csv"
fi
echo "== vesko-polar, the whole default table (bench/polar_bench)"
run_bench "$build/bench/polar_bench" "$tmp/polar.csv"
# The program itself, from exec to its three files written.
polar_out="$tmp/polar"
mkdir -p "$polar_out"
polar_ms=()
for _ in 1 2 3 4 5 6 7 8 9; do
  start=$(date +%s%N)
  "$build/vesko-polar" "$polar_out/d.pol" --csv "$polar_out/d.csv" --png "$polar_out/d.png"
  polar_ms+=($(( ($(date +%s%N) - start) / 1000000 )))
done
polar_median=$(printf '%s\n' "${polar_ms[@]}" | sort -n | sed -n 5p)
echo "vesko-polar d.pol --csv d.csv --png d.png, nine runs: median ${polar_median} ms (all: ${polar_ms[*]})"
echo
# The window host twice: as it is, and with SDL's software renderer, which
# spares a machine without a graphics card the start of Mesa's llvmpipe.
software=(env SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0)
echo "== CPU use while sailing in real time (bench/cpu_window.sh, $cpu_seconds s)"
"$here/cpu_window.sh" "$build/vesko" "$cpu_seconds" | tee "$tmp/cpu.txt"
echo "   with ${software[*]:1}:"
"${software[@]}" "$here/cpu_window.sh" "$build/vesko" "$cpu_seconds" | sed 's/vesko/vesko(software)/' | tee -a "$tmp/cpu.txt"
echo
echo "   resting on the title (silent):"
VESKO_ARGS='--keys "{wait 100000}"' "$here/cpu_window.sh" "$build/vesko" "$cpu_seconds" | sed 's/vesko/vesko(title)/' | tee "$tmp/rest.txt"
echo "   sailing at --scale 3:"
XVFB_SCREEN=2048x1600x24 VESKO_ARGS='--no-title --scale 3 --keys "s{wait 100000}"' "$here/cpu_window.sh" "$build/vesko" "$cpu_seconds" | sed 's/vesko/vesko(scale3)/' | tee "$tmp/scale3.txt"
echo
echo "== PNG frames (bench/frames.sh)"
"$here/frames.sh" "$build/vesko" 2000 | tee "$tmp/frames.txt"
echo
echo "== Start-up and peak memory (bench/startup.sh)"
"$here/startup.sh" "$build/vesko" 20 | tee "$tmp/startup.txt"
echo "   with ${software[*]:1}:"
"${software[@]}" "$here/startup.sh" "$build/vesko" 20 | grep window | sed 's/window  /window(software)/' | tee -a "$tmp/startup.txt"
echo

echo "== A live race's fleet in a pass (bench/fleet_bench)"
run_bench "$build/bench/fleet_bench" "$tmp/fleet.csv"
echo "== 200 yachts through one local broker (bench/race_load.sh, 30 s)"
"$here/race_load.sh" "$build" 200 30 | tee "$tmp/race_load.txt"
echo "   the same, each yacht publishing at its own offset in the second (as the programs sail):"
"$here/race_load.sh" "$build" 200 30 0 spread | tee "$tmp/race_load_spread.txt"
echo "== A program racing among 200 yachts (bench/race_pass.sh, 60 passes each way)"
"$here/race_pass.sh" "$build" 200 60 | tee "$tmp/race_pass.txt"
echo

# The web page, when make web has built it beside BUILD_DIR.
web_build=${VESKO_WEB_BUILD:-build-web}
if [ -f "$web_build/vesko.wasm" ]; then
  echo "== The web page in headless Chromium (bench/web.js)"
  node "$here/web.js" "$web_build" 60
  echo
fi

echo "== Against the goals"
# Each pass against one memset of a page, measured in the same run.
table "$tmp/pass.csv" | awk '
    $1 == "page_memset" { m = $2 }
    $1 ~ /^pass\/NED_/ { if ($1 == "pass/NED_start") start = $2; if ($2 > busy) { busy = $2; busy_name = $1 } }
    $1 == "pass/front_2700" { front = $2 }
    END {
      printf "NED pass at the start:      %.1f x one page memset (%.1f us / %.2f us) (goal: at most 6) %s\n", start / m, start, m, (start / m <= 6 ? "met" : "MISSED")
      printf "NED busiest pass:           %.1f x one page memset (%s, %.1f us) (goal: at most 20) %s\n", busy / m, busy_name, busy, (busy / m <= 20 ? "met" : "MISSED")
      printf "worst case, front_2700:     %.1f x one page memset (%.1f us) (goal: at most 75) %s\n", front / m, front, (front / m <= 75 ? "met" : "MISSED")
      # Before these changes the start took 13 page memsets.
      printf "headless passes per second at the start: %.1f times those of 13 page memsets a pass (goal: at least 2) %s\n", 13 * m / start, (13 * m / start >= 2 ? "met" : "MISSED")
    }'
# A race on NED's busiest spot: eight ghosts in sight against the pass alone.
table "$tmp/pass.csv" | awk '
    $1 == "pass/NED_busy_vis50" { solo = $2 }
    $1 == "race/NED_busy_vis50_0_ghosts" { none = $2 }
    $1 == "race/NED_busy_vis50_8_ghosts" { eight = $2 }
    END {
      printf "race, 8 ghosts in sight:    %.2f x the pass alone on NED_busy_vis50 (%.1f us / %.1f us; racing alone %.1f us) (goal: at most 1.5) %s\n", eight / solo, eight, solo, none, (eight / solo <= 1.5 ? "met" : "MISSED")
    }'
table "$tmp/pass.csv" | awk '{ if ($2 > worst) { worst = $2; fast = $3; name = $1 } }
  END { printf "full pass, worst case:      %s: median %.0f us, fastest %.0f us (goal: under 1000 us) %s\n",
        name, worst, fast, (worst < 1000 ? "met" : (fast < 1000 ? "met only by the fastest run" : "MISSED")) }'
if [ -f "$tmp/paint.csv" ]; then
  # The same job as ours: one call a wall, painted in order; the best of
  # pixman's variants that do it.
  table "$tmp/paint.csv" | awk '{
      split($1, p, "/"); scene = p[3]; variant = p[2]
      if (variant == "ours_fillpoly") ours[scene] = $2
      else if (variant ~ /^pixman_(traps_a1|triangles_a1|traps_a1_into_x8r8g8b8)$/ &&
               (!(scene in best) || $2 < best[scene])) { best[scene] = $2; which[scene] = variant }
      if (variant ~ /batched/ && (!(scene in batched) || $2 < batched[scene])) batched[scene] = $2
    } END {
      for (s in ours)
        printf "wall painting, %-18s pixman %s / ours = %.1f (goal: at least 1) %s; pixman batched / ours = %.2f\n",
               s ":", which[s], best[s] / ours[s], (best[s] >= ours[s] ? "met" : "MISSED"), batched[s] / ours[s]
    }'
fi
echo "$polar_median" | awk '{ printf "vesko-polar, default table:  median %d ms from exec to the files written (goal: under 1000 ms) %s\n", $1, ($1 < 1000 ? "met" : "MISSED") }'
awk '{ printf "CPU while sailing, %-16s %.2f %% of a core (goal: under 2 %%) %s\n", $2 ":", $3, ($3 < 2 ? "met" : "MISSED") }' "$tmp/cpu.txt"
head -n 1 "$tmp/cpu.txt" | awk '{ printf "CPU while sailing at scale 1: %.2f %% of a core (goal: at most 0.3 %%) %s\n", $3, ($3 <= 0.3 ? "met" : "MISSED") }'
awk '{ w = $(NF - 1); printf "CPU resting on the title:    %.2f %% of a core, %d wake-ups/s (goals: at most 0.2 %%, at most 25 a second) %s\n", $3, w, ($3 <= 0.2 && w <= 25 ? "met" : "MISSED") }' "$tmp/rest.txt"
awk '{ printf "CPU while sailing, --scale 3: %.2f %% of a core (goal: at most 0.6 %%) %s\n", $3, ($3 <= 0.6 ? "met" : "MISSED") }' "$tmp/scale3.txt"
awk '{ r = $(NF - 2); printf "--frames against a run without: %.1f x (goal: at most 10) %s\n", r, (r <= 10 ? "met" : "MISSED") }' "$tmp/frames.txt"
awk '/^startup:/ { for (i = 1; i <= NF; ++i) if ($i == "median") m = $(i + 1);
    printf "start-up to the title, %-17s median %s ms (goal: under 200 ms) %s\n", $2 ":", m, (m < 200 ? "met" : "MISSED") }' "$tmp/startup.txt"
# The pass of a program racing among 200 yachts against its pass racing alone.
awk '/^a pass racing alone/ { r = $(NF - 4) + 0;
    printf "a pass seeing 200 yachts:   %.2f x the pass alone (goal: under 2) %s\n", r, (r < 2 ? "met" : "MISSED") }' "$tmp/race_pass.txt"
awk '/^delay/ { for (i = 1; i <= NF; ++i) if ($i == "p99") p = $(i + 1) + 0;
    printf "200 yachts at their offsets, publish to arrival: p99 %.1f ms (goal: under 100 ms) %s\n", p, (p < 100 ? "met" : "MISSED") }' "$tmp/race_load_spread.txt"
