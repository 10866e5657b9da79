#!/usr/bin/env bash
# The programs that take options (the sounding program takes none) answer
# --help with their usage on standard output and --version with their name
# and the project's version, with status 0 and nothing on standard error; an
# answer that cannot be written, or an unknown option, ends with status 2.
#   help_version_test.sh VERSION PROGRAM...
set -u
version=$1
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(dirname "$0")/checks.sh"

for prog in "$@"; do
  name=$(basename "$prog")
  for opt in --help -h; do
    "$prog" "$opt" > "$work/out" 2> "$work/err"
    check "$name $opt: status 0" test $? -eq 0
    check "$name $opt: the usage on standard output" test "$(head -c 7 "$work/out")" = "usage: "
    check "$name $opt: nothing on standard error" test ! -s "$work/err"
  done
  check "$name: -h is --help" test "$("$prog" -h)" = "$("$prog" --help)"
  "$prog" --version > "$work/out" 2> "$work/err"
  check "$name --version: status 0" test $? -eq 0
  check "$name --version: its name and $version (got: $(head -1 "$work/out"))" \
    test "$(cat "$work/out")" = "$name $version"
  check "$name --version: one line" test "$(wc -l < "$work/out")" -eq 1
  check "$name --version: nothing on standard error" test ! -s "$work/err"
  for opt in --help --version; do
    "$prog" "$opt" > /dev/full 2> /dev/null
    check "$name $opt: status 2 when standard output is full" test $? -eq 2
  done
  "$prog" --frobnicate > "$work/out" 2> "$work/err"
  check "$name --frobnicate: status 2" test $? -eq 2
  check "$name --frobnicate: one line on standard error" test "$(wc -l < "$work/err")" -eq 1
  check "$name --frobnicate: names the option" grep -q -e "--frobnicate" "$work/err"
  check "$name --frobnicate: nothing on standard output" test ! -s "$work/out"
done

exit $((fails > 0))
