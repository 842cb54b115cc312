#!/usr/bin/env bash
# Every manual page in MAN_DIR against its program's --help: each option
# (--name) either names is in the other, each command of a program with
# commands has its entry, and man renders the page without a warning.
#   man_matches_help.sh MAN_DIR BIN_DIR...
set -uo pipefail
man_dir=$1
shift
status=0
fail() { echo "FAIL: $*"; status=1; }

options() { grep -o -- '--[a-z][a-z0-9-]*' | sort -u; }

for page in "$man_dir"/*.[1-9]; do
  name=$(basename "${page%.*}")
  prog=
  for dir in "$@"; do [ -x "$dir/$name" ] && prog=$dir/$name && break; done
  [ -n "$prog" ] || { fail "$name: no program for $page"; continue; }
  help=$("$prog" --help) || { fail "$name --help exited $?"; continue; }
  text=$(sed 's/\\-/-/g; s/\\(em/-/g' "$page")

  only_help=$(comm -23 <(options <<< "$help") <(options <<< "$text"))
  only_man=$(comm -13 <(options <<< "$help") <(options <<< "$text"))
  [ -z "$only_help" ] || fail "$name: in --help but not in $page:" $only_help
  [ -z "$only_man" ] || fail "$name: in $page but not in --help:" $only_man

  # Commands: the help's lines "  NAME COMMAND ..." each have a ".B COMMAND" entry.
  for cmd in $(sed -n "s/^ *$name \([a-z][a-z-]*\).*/\1/p" <<< "$help" | sort -u); do
    grep -q "^\.B $cmd\$" <<< "$text" || fail "$name: command $cmd has no entry in $page"
  done
  grep -q '^\.SH EXIT STATUS' "$page" || fail "$name: $page has no EXIT STATUS section"

  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 > /dev/null)
  [ -z "$warnings" ] || fail "$name: man warns about $page: $warnings"
done
[ $status -eq 0 ] && echo "manual pages match --help"
exit $status
