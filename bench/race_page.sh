#!/usr/bin/env bash
# The web page among a fleet: a page in Chromium subscribed to every yacht's
# reports through mosquitto's WebSockets listener, beside a client over TCP,
# while YACHTS simulated yachts (bench/race_load.cpp, each at its own offset
# in the second) publish for SECONDS: how many reports the page got, and how
# much later than over TCP (bench/race_page.js).
#
#   bench/race_page.sh BUILD_DIR WEB_BUILD_DIR [YACHTS [SECONDS]]   (defaults 200, 30)
set -euo pipefail
build=${1:-build}
web=${2:-build-web}
yachts=${3:-200}
seconds=${4:-30}
work=$(mktemp -d)
source "$(dirname "$0")/broker.sh"
broker=
page=
trap 'kill $page "$broker" 2> /dev/null; wait 2> /dev/null; rm -rf "$work"' EXIT
start_broker "$work" websockets
node "$(dirname "$0")/race_page.js" "$web" "$port" "$ws_port" load "$seconds" > "$work/page.txt" &
page=$!
until grep -q listening "$work/page.txt" 2> /dev/null; do sleep 0.1; done
# One of the fleet listens as well: the broker's fan-out is then the page's,
# the TCP client's and that one's.
"$build/bench/race_load" "$port" "$broker" "$yachts" "$seconds" 1 spread load | sed 's/^/  load: /'
wait "$page"
page=
grep -v listening "$work/page.txt"
