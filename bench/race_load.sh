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
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
cat > "$work/mosquitto.conf" <<CONF
listener $port 127.0.0.1
allow_anonymous true
persistence false
max_connections -1
log_dest none
CONF
mosquitto=/usr/sbin/mosquitto
[ -x "$mosquitto" ] || mosquitto=mosquitto
# Enough descriptors for every yacht's connection on both sides.
ulimit -n 4096
"$mosquitto" -c "$work/mosquitto.conf" &
broker=$!
trap 'kill "$broker" 2> /dev/null; wait "$broker" 2> /dev/null; rm -rf "$work"' EXIT
for _ in $(seq 100); do
  (exec 3<> "/dev/tcp/127.0.0.1/$port") 2> /dev/null && break
  sleep 0.05
done
"$build/bench/race_load" "$port" "$broker" "$yachts" "$seconds" "${4:-0}" "${5:-}"
