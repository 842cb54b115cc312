#!/usr/bin/env bash
# Checks the Debian package as a user's system would meet it: lintian, the
# desktop entry, the AppStream metadata and the manual pages as installed;
# then installs it into a scratch root, runs what it installed (the version,
# a headless voyage on the installed NED from another directory, man -w, the
# desktop entry's command in a window), removes it and looks for leftovers.
#   check_deb.sh PACKAGE.deb
set -uo pipefail
deb=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
fail() { echo "FAIL: $*"; status=1; }
step() { echo "== $*"; }

step "lintian"
lintian --fail-on error --display-level '>=warning' --tag-display-limit 0 "$deb" || fail "lintian reports errors"

step "the package's relations"
# make needs gmt and its coastlines, make --relief GDAL's library, which it
# opens only then: recommended, never depended on.
recommends=$(dpkg-deb -f "$deb" Recommends)
for p in gmt gmt-gshhg-full 'libgdal[0-9]+'; do
  echo "$recommends" | tr ',' '\n' | sed 's/^ *//; s/ .*//' | grep -qxE "$p" || fail "Recommends lacks $p: $recommends"
done
! dpkg-deb -f "$deb" Depends | grep -q gdal || fail "Depends names GDAL: $(dpkg-deb -f "$deb" Depends)"

step "the package's files"
dpkg-deb -x "$deb" "$work/unpacked"
desktop=$(ls "$work"/unpacked/usr/share/applications/*.desktop)
metainfo=$(ls "$work"/unpacked/usr/share/metainfo/*.metainfo.xml)
desktop-file-validate "$desktop" || fail "desktop-file-validate $desktop"
appstreamcli validate --no-net --pedantic "$metainfo" || fail "appstreamcli validate $metainfo"
for page in "$work"/unpacked/usr/share/man/man*/*.gz; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 > /dev/null)
  [ -z "$warnings" ] || fail "man warns about $(basename "$page"): $warnings"
done
for size in 48 128 256; do
  icon=$(ls "$work"/unpacked/usr/share/icons/hicolor/${size}x${size}/apps/*.png 2>/dev/null)
  [ -n "$icon" ] && file "$icon" | grep -q "$size x $size" || fail "no $size x $size icon"
done

step "install into a scratch root"
root=$work/root
admin=$root/var/lib/dpkg
mkdir -p "$admin/info" "$admin/updates" && touch "$admin/status"
pkg() { dpkg --instdir="$root" --admindir="$admin" --force-not-root --force-depends --log=/dev/null "$@"; }
pkg -i "$deb" > "$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg -i"; }

bin=$root/usr/games
"$bin/vesko" --version | grep -q '^vesko [0-9]' || fail "vesko --version"
mkdir -p "$work/elsewhere"
(cd "$work/elsewhere" && "$bin/vesko" --headless --no-title --seed 1 --keys 's{wait 5}{esc}' --trace run.jsonl) ||
  fail "vesko --headless on the installed NED"
grep -q '"scenery": "NED", "npunt": 2647' "$work/elsewhere/run.jsonl" &&
  tail -n 1 "$work/elsewhere/run.jsonl" | grep -q '"event": "end"' ||
  fail "the headless voyage's trace"
for prog in "$root"/usr/games/* "$root"/usr/bin/*; do "$prog" --help > /dev/null || fail "$(basename "$prog") --help"; done
page=$(MANPATH=$root/usr/share/man man -w vesko) && [[ $page == $root/* ]] || fail "man -w vesko gave '$page'"

exec_line=$(sed -n 's/^Exec=//p' "$desktop")
command=${exec_line%% *}
if command -v xvfb-run > /dev/null; then
  # The window host in a window of its own; SIGTERM ends it in order (exit 0).
  SDL_AUDIODRIVER=dummy xvfb-run -a timeout --preserve-status -s TERM 3 "$bin/$command" ${exec_line#"$command"} ||
    fail "the desktop entry's command '$exec_line' in a window"
else
  echo "xvfb-run missing: the desktop entry's command was not started"
fi

step "remove"
pkg -r vesko > "$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg -r"; }
left=$(find "$root" -mindepth 1 -not -path "$root/var" -not -path "$root/var/lib" -not -path "$admin" -not -path "$admin/*")
[ -z "$left" ] || fail "left behind after dpkg -r: $left"

[ $status -eq 0 ] && echo "package checks passed"
exit $status
