#!/usr/bin/env bash
# Start-up time to the title screen, and peak memory.
#
#   bench/startup.sh [VESKO] [RUNS]     (defaults: build/vesko, 20)
#
# Each run starts vesko with the key script "{shot FILE}": the shot is taken
# when the title screen, drawn and shown, first waits for a key, so the time
# from just before exec to the shot file's modification time is the start-up
# to the title screen, with the writing of one PNG (well under a
# millisecond) on top. Headless the run then ends (the script is used up);
# in the window host, under Xvfb, it is ended by SIGTERM once the shot is
# there. Peak memory is the largest resident set: /usr/bin/time's for the
# headless run, VmHWM for the window run.
#
# Prints the median and the fastest of RUNS runs for each host.
set -euo pipefail

vesko=$(readlink -f "${1:-build/vesko}")
runs=${2:-20}
[ -x "$vesko" ] || { echo "startup: no vesko at ${1:-build/vesko}" >&2; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

now_ns() { date +%s%N; }
mtime_ns() { stat -c %.9Y "$1" | tr -d .; }
summary() {  # name, file of ms values, peak kB
  sort -n "$2" | awk -v name="$1" -v kb="$3" '{ v[NR] = $1 } END {
    m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "startup: %-16s to the title screen: median %.1f ms, fastest %.1f ms (%d runs); peak memory %d kB\n", name, m, v[1], NR, kb }'
}

# Headless.
: > "$tmp/headless.ms"
peak=0
for ((i = 0; i < runs; ++i)); do
  shot=$tmp/h$i.png
  t0=$(now_ns)
  /usr/bin/time -f %M -o "$tmp/rss" "$vesko" --headless --keys "{shot $shot}" >/dev/null
  [ -f "$shot" ] || { echo "startup: headless run $i took no shot" >&2; exit 1; }
  echo "$(( ($(mtime_ns "$shot") - t0) / 1000 ))" | awk '{ print $1 / 1000 }' >> "$tmp/headless.ms"
  kb=$(cat "$tmp/rss"); [ "$kb" -gt "$peak" ] && peak=$kb
done
summary headless "$tmp/headless.ms" "$peak"

# The window host under Xvfb.
if command -v xvfb-run >/dev/null; then
  export VESKO_BIN=$vesko RUNS=$runs TMPD=$tmp
  xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
    set -euo pipefail
    now_ns() { date +%s%N; }
    mtime_ns() { stat -c %.9Y "$1" | tr -d .; }
    : > "$TMPD/window.ms"; : > "$TMPD/window.kb"
    for ((i = 0; i < RUNS; ++i)); do
      shot=$TMPD/w$i.png
      t0=$(now_ns)
      SDL_AUDIODRIVER=dummy "$VESKO_BIN" --keys "{shot $shot}" &
      pid=$!
      k=0
      while [ ! -s "$shot" ] && [ "$k" -lt 1000 ]; do sleep 0.01; k=$((k + 1)); done
      [ -s "$shot" ] || { echo "startup: window run $i took no shot" >&2; kill -TERM "$pid"; exit 1; }
      awk "/^VmHWM/ { print \$2 }" "/proc/$pid/status" >> "$TMPD/window.kb"
      kill -TERM "$pid"
      wait "$pid"
      echo "$(( ($(mtime_ns "$shot") - t0) / 1000 ))" | awk "{ print \$1 / 1000 }" >> "$TMPD/window.ms"
    done
  '
  summary window "$tmp/window.ms" "$(sort -n "$tmp/window.kb" | tail -n 1)"
else
  echo "startup: xvfb-run is missing; the window host is not measured" >&2
fi
