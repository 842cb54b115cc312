#!/usr/bin/env bash
# Installs the Debian packages Vesko needs to build, run and test, when they
# are missing. As root it runs apt-get; as another user it prints the exact
# command to run and stops.
set -euo pipefail

packages=(
  cmake make g++ pkg-config
  libsdl2-dev libpng-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xdotool xauth x11-utils
  clang libclang-rt-14-dev
  libpixman-1-dev
  emscripten binaryen nodejs chromium
  gpsd gpsd-clients python3-gps gpsbabel libxml2-utils
  libmosquitto-dev mosquitto mosquitto-clients openssl
  gmt gmt-gshhg-full gmt-gshhg-high
  libgdal-dev gdal-bin
  lintian desktop-file-utils appstream man-db dpkg-dev fakeroot
)

# npm comes with the machine's Node.js; where it is missing, Debian's.
command -v npm > /dev/null || packages+=(npm)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

# From npm, pinned by each folder's package-lock.json: the test clients
# (tests/node: puppeteer-core, Signal K's parser, a Signal K server and its
# signalk-to-nmea0183 plugin; puppeteer drives Debian's Chromium and never
# downloads a browser of its own) and what the web page bundles (web: the
# MQTT client by which it joins a live race).
npm_packages() {
  local dir=$1
  [ -d "$dir/node_modules" ] && [ "$dir/node_modules/.package-lock.json" -nt "$dir/package-lock.json" ] && return 0
  (cd "$dir" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
}
npm_clients() {
  npm_packages tests/node
  npm_packages web
}
cd "$(dirname "$0")/.."

if [ ${#missing[@]} -eq 0 ]; then
  npm_clients
  exit 0
fi

line="apt-get update && apt-get install -y --no-install-recommends ${missing[*]}"
if [ "$(id -u)" -ne 0 ]; then
  echo "Vesko needs these Debian packages: ${missing[*]}" >&2
  echo "Install them as root with:" >&2
  echo "  $line" >&2
  exit 1
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
npm_clients
