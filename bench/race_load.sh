#!/usr/bin/env bash
# A live race's load on one local broker: starts Debian's mosquitto on a free
# loopback port and sails YACHTS simulated yachts through it for SECONDS
# (bench/race_load.cpp): the delay from a report's publish to its arrival at
# every other yacht, and the broker's CPU.
#
#   bench/race_load.sh BUILD_DIR [YACHTS [SECONDS [LISTENERS [spread|even]]]]
#
# (defaults 200 yachts, 30 s, all listening, all publishing at once; with
# "spread" each at its own offset in the second, as the programs do; with
# "even" one after the other over 900 ms)
set -euo pipefail
build=${1:-build}
yachts=${2:-200}
seconds=${3:-30}
work=$(mktemp -d)
source "$(dirname "$0")/broker.sh"
broker=
trap 'kill "$broker" 2> /dev/null; wait "$broker" 2> /dev/null; rm -rf "$work"' EXIT
start_broker "$work"
"$build/bench/race_load" "$port" "$broker" "$yachts" "$seconds" "${4:-0}" "${5:-}"
