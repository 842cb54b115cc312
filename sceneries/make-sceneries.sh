#!/usr/bin/env bash
# Remakes the bundled sceneries NED, FJORD and EILAND from the GSHHG
# shorelines of Debian's gmt-gshhg-full package. Run by hand, not by the
# build:
#   apt-get install gmt gmt-gshhg-full
#   cmake --build build --target vesko-scenery
#   sceneries/make-sceneries.sh [path/to/vesko-scenery]
# Writes NAME.txt (the text source), NAME (the scenery) and docs/NAME-map.png
# for each, then checks each scenery.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
tool=$(realpath "${1:-$here/../build/tools/vesko-scenery}")
cd "$here"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# make NAME REGION IMPORT-OPTIONS... -- MAP-OPTIONS...
make() {
  local name=$1 region=$2
  shift 2
  local import=() map=()
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do import+=("$1"); shift; done
  [ $# -gt 0 ] && shift
  map=("$@")
  # Full resolution shorelines, level 1 only (land against sea: lakes and
  # islands in lakes dropped), every area, one segment per GSHHG piece.
  (cd "$work" && gmt coast -R"$region" -Df -W -M -A0/0/1 --FORMAT_FLOAT_OUT=%.12g > "$name.gmt")
  "$tool" import "$work/$name.gmt" "$name.txt" --region "$region" --name "$name" \
    --zones "sources/$name.zones" --features "sources/$name.features" "${import[@]}"
  # The scenery's own start (the map's --start) goes into its header, and so
  # into its .geo.
  local i
  for ((i = 0; i < ${#map[@]}; i++)); do
    if [ "${map[$i]}" = --start ]; then
      sed -i "/^origin /a start ${map[$((i + 1))]} ${map[$((i + 2))]}" "$name.txt"
    fi
  done
  "$tool" compile "$name.txt" "$name"
  "$tool" check "$name"
  "$tool" map "$name" "../docs/$(echo "$name" | tr '[:upper:]' '[:lower:]')-map.png" "${map[@]}"
}

make NED 3.2/7.05/51.2/53.7 \
  --origin 2.4158 51.0520 --reference-latitude 52.45 --points 2600 --max-line 2 \
  -- --start 158.7 214.51
make FJORD 5.95/6.70/58.83/59.08 \
  --origin 5.95 58.8255 --reference-latitude 58.955 --points 600 --max-line 2 \
  -- --start 16 18
make EILAND 14.55/15.25/54.95/55.35 \
  --origin 14.5579 54.95 --reference-latitude 55.15 --points 300 --max-line 2 \
  -- --start 7 17
