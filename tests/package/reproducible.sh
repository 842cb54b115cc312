#!/usr/bin/env bash
# Builds the sources a second time, from a copy of the source tree at another
# place and in a build tree of another name outside it, and compares the bytes
# with a build already made: the same sources must give the same programs,
# package and web page wherever they are built, and none of them may hold a
# path of the machine they were built on.
#   reproducible.sh native BUILD       vesko, the tools and the .deb of BUILD
#                                      (made by `make build package`)
#   reproducible.sh web WEB_BUILD      vesko.wasm, vesko.js and the web-dist
#                                      tarball of WEB_BUILD (`make web-dist`)
# The second build gets the same SOURCE_DATE_EPOCH as the environment gives
# this script (none: the release's time, as for the first).
set -uo pipefail
kind=$1
first=$(realpath "$2")
source=$(realpath "$(dirname "$0")/../..")
jobs=${JOBS:-$(nproc)}
work=$(mktemp -d /tmp/vesko-reproducible.XXXXXX)
trap 'rm -rf "$work"' EXIT
status=0
fail() { echo "FAIL: $*"; status=1; }
step() { echo "== $*"; }

# The copy: what git tracks and what it would track, or the whole tree less
# its build trees where there is no git.
copy=$work/a/much/longer/path/to/another/vesko
mkdir -p "$copy"
if git -C "$source" rev-parse --is-inside-work-tree > /dev/null 2>&1; then
  (cd "$source" && git ls-files -z --cached --others --exclude-standard |
     xargs -0 sh -c 'for f; do [ -e "$f" ] && printf "%s\0" "$f"; done' sh |
     tar --null -T - -cf -) | tar -xf - -C "$copy"
else
  tar -C "$source" --exclude='./build*' --exclude='./tests/node/node_modules' --exclude='./web/node_modules' -cf - . | tar -xf - -C "$copy"
fi
second=$work/second-build
build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$first/CMakeCache.txt")

# Every path of either build that must not be in what was built.
paths=("$source" "$first" "$copy" "$second")
no_paths() {
  local what=$1
  shift
  for p in "${paths[@]}"; do
    if grep -rlaF -- "$p" "$@" > "$work/found" 2>/dev/null; then
      fail "$what holds the path $p: $(tr '\n' ' ' < "$work/found")"
    fi
  done
}
same() {
  local a=$1 b=$2
  if [ ! -f "$a" ] || [ ! -f "$b" ]; then
    fail "missing: $([ -f "$a" ] || echo "$a") $([ -f "$b" ] || echo "$b")"
  elif ! cmp -s "$a" "$b"; then
    fail "$(basename "$a") differs between the builds ($(cmp "$a" "$b" 2>&1 | head -n 1))"
  fi
}

if [ "$kind" = native ]; then
  step "the second build, in $second from $copy"
  cmake -S "$copy" -B "$second" -DCMAKE_BUILD_TYPE="$build_type" -DVESKO_BENCH=OFF \
        -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON > "$work/configure.log" 2>&1 ||
    { cat "$work/configure.log"; exit 1; }
  cmake --build "$second" -j "$jobs" --target vesko vesko-scenery vesko-polar vesko-race vesko_package_files \
        > "$work/build.log" 2>&1 || { tail -n 40 "$work/build.log"; exit 1; }
  (cd "$second" && cpack -G DEB > "$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; exit 1; }

  step "the programs as built, debug information and all"
  for prog in vesko vesko-polar vesko-race tools/vesko-scenery; do
    same "$first/$prog" "$second/$prog"
    no_paths "$prog" "$second/$prog"
  done

  step "the package"
  deb_first=$(ls "$first"/vesko_*.deb) deb_second=$(ls "$second"/vesko_*.deb)
  same "$deb_first" "$deb_second"
  for side in first second; do
    deb=$deb_first
    [ $side = second ] && deb=$deb_second
    mkdir -p "$work/$side/control"
    dpkg-deb -x "$deb" "$work/$side/files" && dpkg-deb -e "$deb" "$work/$side/control"
  done
  diff -r "$work/first" "$work/second" > "$work/diff" 2>&1 ||
    fail "the packages' files differ: $(head -n 5 "$work/diff" | tr '\n' ' ')"
  no_paths "the package" "$work/second"

  step "SOURCE_DATE_EPOCH"
  # Every file and both archives carry the one time stamp: the release's or
  # the one given.
  epoch=${SOURCE_DATE_EPOCH:-$(sed -n 's/^set(VESKO_RELEASE_EPOCH \([0-9]*\))$/\1/p' "$source/CMakeLists.txt")}
  check_dates() {
    local deb=$1 want=$2 d
    local tar_date ar_date
    tar_date=$(date -u -d "@$want" '+%Y-%m-%d %H:%M:%S')
    ar_date=$(LC_ALL=C date -u -d "@$want" '+%b %-d %H:%M %Y')
    while read -r d; do
      [ "$d" = "$tar_date" ] || fail "$(basename "$deb"): a file dated $d, not $tar_date"
    done < <(dpkg-deb --fsys-tarfile "$deb" | tar -tvf - --full-time | awk '{ print $4, $5 }' | sort -u)
    while read -r d; do
      [ "$d" = "$ar_date" ] || fail "$(basename "$deb"): a member dated $d, not $ar_date"
    done < <(TZ=UTC0 LC_ALL=C ar tv "$deb" | awk '{ print $4, $5, $6, $7 }' | sort -u)
  }
  check_dates "$deb_second" "$epoch"
  other=$((epoch + 86400 * 400 + 3600))
  (cd "$second" && SOURCE_DATE_EPOCH=$other cpack -G DEB > "$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; exit 1; }
  check_dates "$(ls "$second"/vesko_*.deb)" "$other"
elif [ "$kind" = web ]; then
  step "the second web build, in $second from $copy"
  # The page's pinned npm package, as the set-up installed it (not tracked).
  cp -a "$source/web/node_modules" "$copy/web/"
  export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
  emcmake cmake -S "$copy" -B "$second" -DCMAKE_BUILD_TYPE="$build_type" > "$work/configure.log" 2>&1 ||
    { cat "$work/configure.log"; exit 1; }
  cmake --build "$second" -j "$jobs" --target web-dist > "$work/build.log" 2>&1 ||
    { tail -n 40 "$work/build.log"; exit 1; }
  step "the page"
  for file in vesko.wasm vesko.js; do
    same "$first/$file" "$second/$file"
    no_paths "$file" "$second/$file"
  done
  tarball=$(cd "$first/dist" && ls vesko-web-*.tar.gz)
  same "$first/dist/$tarball" "$second/dist/$tarball"
  no_paths "the web tarball" "$second/dist"
else
  echo "usage: reproducible.sh native BUILD | web WEB_BUILD" >&2
  exit 2
fi

[ $status -eq 0 ] && echo "the second $kind build is byte for byte the first"
exit $status
