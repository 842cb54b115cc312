# Sourced by the race benchmarks: Debian's mosquitto on free loopback ports,
# its configuration in WORK: a listener for the programs, and with
# "websockets" one for web pages too. Sets port, ws_port (or empty) and
# broker (its pid), and returns once it listens.
#
#   start_broker WORK [websockets]
free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
start_broker() {
  local work=$1 mosquitto=/usr/sbin/mosquitto
  port=$(free_port)
  ws_port=
  {
    printf 'allow_anonymous true\npersistence false\nlog_dest none\n'
    printf 'listener %s 127.0.0.1\nmax_connections -1\n' "$port"
    if [ "${2:-}" = websockets ]; then
      ws_port=$(free_port)
      printf 'listener %s 127.0.0.1\nprotocol websockets\nmax_connections -1\n' "$ws_port"
    fi
  } > "$work/mosquitto.conf"
  [ -x "$mosquitto" ] || mosquitto=mosquitto
  # Enough descriptors for every yacht's connection on both sides.
  ulimit -n 4096
  "$mosquitto" -c "$work/mosquitto.conf" &
  broker=$!
  for _ in $(seq 100); do
    (exec 3<> "/dev/tcp/127.0.0.1/$port") 2> /dev/null && return 0
    sleep 0.05
  done
  echo "mosquitto did not start" >&2
  return 1
}
