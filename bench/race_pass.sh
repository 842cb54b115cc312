#!/usr/bin/env bash
# The pass time of one program that sees a fleet: a headless vesko racing
# through a local mosquitto for PASSES passes, alone and then with YACHTS
# simulated yachts (bench/race_load.cpp) in the same race; the CPU time of a
# pass, each way: its main thread's (the passes) and all its threads' (with
# the race link's, which reads every report), less a run of three passes,
# which is the start-up.
#
#   bench/race_pass.sh BUILD_DIR [YACHTS [PASSES]]     (defaults 200, 60)
set -euo pipefail
build=${1:-build}
yachts=${2:-200}
passes=${3:-60}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
source "$(dirname "$0")/broker.sh"
broker=
load=
trap 'kill $load "$broker" 2> /dev/null; wait 2> /dev/null; rm -rf "$work"' EXIT
start_broker "$work"
url=mqtt://127.0.0.1:$port/load
printf 'course Sprint\nscenery NED\nstart 158.0 214.2 158.0 214.6\nfinish 157.9 214.2 157.9 214.6\n' > "$work/sprint.course"

# The CPU time of one headless racer of n passes, its main thread (the
# passes) and all its threads (with the race link's), in ns from
# schedstat, as last seen before it ended.
race() {  # passes
  local start
  start=$(date -u -d '+2 sec' +%Y-%m-%dT%H:%M:%SZ)
  "$build/vesko-race" create "$url" --scenery NED --course "$work/sprint.course" --start "$start" --countdown 0 \
    --seed 5 --replace > /dev/null
  python3 - "$build/vesko" "$url" "$1" <<'PY'
import os, subprocess, sys, time
vesko, url, n = sys.argv[1], sys.argv[2], int(sys.argv[3])
p = subprocess.Popen([vesko, "--headless", "--no-title", "--race", url, "--name", "Meter",
                      "--keys", "dm{wait %d}{esc}" % max(0, n - 3)],
                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
main = every = 0
while p.poll() is None:
    try:
        tasks = os.listdir("/proc/%d/task" % p.pid)
        run = {t: int(open("/proc/%d/task/%s/schedstat" % (p.pid, t)).read().split()[0]) for t in tasks}
        main, every = run.get(str(p.pid), main), sum(run.values())
    except (OSError, ValueError):
        pass
    time.sleep(0.05)
print(main, every)
PY
}
one_alone=$(race 3)
alone=$(race "$passes")
"$build/bench/race_load" "$port" "$broker" "$yachts" $((passes + 20)) 0 spread load > "$work/load.txt" &
load=$!
sleep 8
one_fleet=$(race 3)
fleet=$(race "$passes")
wait "$load" || true
load=
echo "$one_alone $alone $one_fleet $fleet" | awk -v n="$passes" -v y="$yachts" '{
  # Less the start-up (a run of three passes), per pass, in us.
  ma = ($3 - $1) / (n - 3) / 1e3; aa = ($4 - $2) / (n - 3) / 1e3
  mf = ($7 - $5) / (n - 3) / 1e3; af = ($8 - $6) / (n - 3) / 1e3
  printf "a pass racing alone: %.1f us of the main thread (%.1f us with the race link); seeing %d yachts: %.1f us (%.1f us), %.2f x the pass alone\n", ma, aa, y, mf, af, mf / ma }'
sed 's/^/  load: /' "$work/load.txt"
