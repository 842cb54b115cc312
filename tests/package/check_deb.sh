#!/usr/bin/env bash
# Checks the Debian package as a user's system would meet it: lintian, the
# desktop entry, the AppStream metadata (also with its home page reachable),
# the manual pages and the documentation's links as installed; then installs
# it into a scratch root, runs what it installed (the version, a headless
# voyage on the installed NED from another directory, man -w, the desktop
# entry's command in a window of the entry's class), removes it and looks for
# leftovers.
#   check_deb.sh PACKAGE.deb
set -uo pipefail
deb=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
fail() { echo "FAIL: $*"; status=1; }
step() { echo "== $*"; }

step "lintian"
# Everything lintian says, down to its pedantic remarks, fails the check:
# what the package keeps on purpose is in its overrides, with the reasons.
lintian --pedantic --fail-on error,warning,info,pedantic --display-level '>=pedantic' --tag-display-limit 0 "$deb" ||
  fail "lintian has remarks beyond the package's overrides"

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
for size in 16 24 32 48 64 128 256; do
  icon=$(ls "$work"/unpacked/usr/share/icons/hicolor/${size}x${size}/apps/*.png 2>/dev/null)
  [ -n "$icon" ] && file "$icon" | grep -q "$size x $size" || fail "no $size x $size icon"
done
# The documentation's links and pictures lead to files the package has.
doc=$work/unpacked/usr/share/doc/vesko
while IFS= read -r -d '' md; do
  for target in $(grep -o '](\([^)#]*\))' "$md" | sed 's/^](//; s/)$//' | grep -v '^[a-z]*:'); do
    [ -e "$(dirname "$md")/$target" ] || fail "${md#"$doc"/} links $target, which the package does not have"
  done
done < <(find "$doc" -name '*.md' -print0)
[ -n "$(grep -l '](docs/' "$doc/README.md")" ] || fail "the README's pictures are not found"

step "AppStream with the home page reachable"
# Offline the metainfo is valid; its home page and screenshot are the
# distributor's (-DVESKO_HOMEPAGE): put the shipped screenshot at a home
# page on this machine and AppStream accepts the whole, fetching both.
homepage=$(sed -n 's:.*<url type="homepage">\(.*\)</url>.*:\1:p' "$metainfo")
grep -q "<image>$homepage/screenshot.png</image>" "$metainfo" || fail "the screenshot is not at the home page"
if command -v node > /dev/null; then
  site=$work/site
  mkdir -p "$site" && cp "$doc/docs/screenshot.png" "$site/" && echo '<!doctype html><title>Vesko</title>' > "$site/index.html"
  node -e '
    const http = require("http"), fs = require("fs"), path = require("path");
    const root = process.argv[1];
    const server = http.createServer((req, res) => {
      const file = path.join(root, path.basename(req.url === "/" ? "index.html" : req.url));
      fs.readFile(file, (err, data) => { res.writeHead(err ? 404 : 200); res.end(err ? "" : data); });
    });
    server.listen(0, "127.0.0.1", () => console.log(server.address().port));
    setTimeout(() => server.close(), 60000).unref();
    process.on("SIGTERM", () => process.exit(0));' "$site" > "$work/port" &
  server=$!
  for _ in $(seq 50); do [ -s "$work/port" ] && break; sleep 0.1; done
  local_home=http://127.0.0.1:$(cat "$work/port")
  sed "s|$homepage|$local_home|g" "$metainfo" > "$work/nl.vesko.Vesko.metainfo.xml"
  timeout 60 appstreamcli validate --pedantic "$work/nl.vesko.Vesko.metainfo.xml" > "$work/appstream.log" 2>&1 ||
    { cat "$work/appstream.log"; fail "appstreamcli validate with the home page at $local_home"; }
  kill "$server" 2> /dev/null
  wait "$server" 2> /dev/null
else
  echo "node missing: the metainfo was checked offline only"
fi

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
wm_class=$(sed -n 's/^StartupWMClass=//p' "$desktop")
if command -v xvfb-run > /dev/null && command -v xdotool > /dev/null && command -v xprop > /dev/null; then
  # The window host in a window of its own, its class the entry's
  # StartupWMClass; SIGTERM ends it in order (exit 0).
  SDL_AUDIODRIVER=dummy xvfb-run -a sh -c '
    "$@" & vesko=$!
    window=$(timeout 10 xdotool search --sync --name "^Vesko\$" | head -n 1)
    [ -n "$window" ] && xprop -id "$window" WM_CLASS
    kill -TERM $vesko
    wait $vesko' sh "$bin/$command" ${exec_line#"$command"} > "$work/window.log" 2>&1 ||
    { cat "$work/window.log"; fail "the desktop entry's command '$exec_line' in a window"; }
  grep -qxF "WM_CLASS(STRING) = \"$wm_class\", \"$wm_class\"" "$work/window.log" ||
    { cat "$work/window.log"; fail "the window's class is not the entry's StartupWMClass '$wm_class'"; }
else
  echo "xvfb-run, xdotool or xprop missing: the desktop entry's command was not started"
fi

step "remove"
pkg -r vesko > "$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg -r"; }
left=$(find "$root" -mindepth 1 -not -path "$root/var" -not -path "$root/var/lib" -not -path "$admin" -not -path "$admin/*")
[ -z "$left" ] || fail "left behind after dpkg -r: $left"

[ $status -eq 0 ] && echo "package checks passed"
exit $status
