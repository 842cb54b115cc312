#!/usr/bin/env bash
# CPU use of a paced real-time run in the window host: vesko sails under Xvfb
# (engine on, the title skipped, no keys after "s") and its user + system
# time is read from /proc/<pid>/stat at the start and the end of a window of
# SECONDS seconds, as a share of one core. The X server's share is shown
# beside it; the peak memory of vesko is its VmHWM at the end.
#
#   bench/cpu_window.sh [VESKO] [SECONDS]     (defaults: build/vesko, 60)
#
# Prints one line "cpu_window: vesko X.XX % of a core, Xvfb Y.YY %, over S s,
# peak memory M kB, W wake-ups/s" (and exits 1 if vesko did not run to the
# end); the wake-ups are the context switches of all of vesko's threads.
# VESKO_ARGS replaces the arguments, quoted as on a command line (default:
# --no-title --keys "s{wait 100000}", sailing with the engine on;
# --keys "{wait 100000}" rests on the title). XVFB_SCREEN sets the X screen
# (default 1024x768x24; a larger --scale needs a larger one to fit).
set -euo pipefail

vesko=${1:-build/vesko}
window=${2:-60}
[ -x "$vesko" ] || { echo "cpu_window: no vesko at $vesko" >&2; exit 1; }
command -v xvfb-run >/dev/null || { echo "cpu_window: xvfb-run is missing (Debian's xvfb)" >&2; exit 1; }

export VESKO_BIN=$(readlink -f "$vesko") WINDOW_S=$window
[ -n "${VESKO_ARGS:-}" ] || VESKO_ARGS='--no-title --keys "s{wait 100000}"'
export VESKO_ARGS
exec xvfb-run -a -s "-screen 0 ${XVFB_SCREEN:-1024x768x24}" bash -c '
  set -euo pipefail
  hz=$(getconf CLK_TCK)
  # utime + stime of all threads of a process, in clock ticks.
  ticks() { awk "{ print \$14 + \$15 }" "/proc/$1/stat"; }
  # Context switches of every thread of a process.
  switches() { cat /proc/$1/task/*/status | awk "/ctxt_switches/ { n += \$2 } END { print n }"; }
  now() { date +%s.%N; }

  eval "set -- $VESKO_ARGS"  # the arguments as a shell would split them
  SDL_AUDIODRIVER=dummy "$VESKO_BIN" "$@" &
  pid=$!
  xvfb=$(pgrep -P "$PPID" Xvfb | head -n 1 || true)
  [ -n "$xvfb" ] || echo "cpu_window: the X server was not found; its share reads 0" >&2
  sleep 3  # the window opens and the first passes are drawn
  kill -0 "$pid" 2>/dev/null || { echo "cpu_window: vesko ended early" >&2; exit 1; }

  t0=$(now); v0=$(ticks "$pid"); w0=$(switches "$pid"); x0=$( [ -n "$xvfb" ] && ticks "$xvfb" || echo 0)
  sleep "$WINDOW_S"
  t1=$(now); v1=$(ticks "$pid"); w1=$(switches "$pid"); x1=$( [ -n "$xvfb" ] && ticks "$xvfb" || echo 0)
  hwm=$(awk "/^VmHWM/ { print \$2 }" "/proc/$pid/status")

  kill -TERM "$pid"
  status=0
  wait "$pid" || status=$?
  awk -v v="$((v1 - v0))" -v x="$((x1 - x0))" -v w="$((w1 - w0))" -v hz="$hz" -v t0="$t0" -v t1="$t1" -v m="$hwm" \
    "BEGIN { s = t1 - t0; printf \"cpu_window: vesko %.2f %% of a core, Xvfb %.2f %%, over %.1f s, peak memory %d kB, %.0f wake-ups/s\n\", 100 * v / hz / s, 100 * x / hz / s, s, m, w / s }"
  [ "$status" -eq 0 ] || { echo "cpu_window: vesko ended with status $status after SIGTERM" >&2; exit 1; }
'
