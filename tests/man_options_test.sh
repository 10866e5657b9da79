#!/bin/sh
# The manual page's option list is the program's: every option of
# vescurve-invert --help (whose table-held lines come from the option
# tables, vescurve/options.h) heads an entry of man/vescurve-invert.1, and
# the page heads no option the program lacks.
#   man_options_test.sh VESCURVE-INVERT MAN-PAGE
set -u
prog=$1
page=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$prog" --help | sed -n 's/^ *\(--[a-z][a-z-]*\).*/\1/p' | sort -u > "$work/usage"
# The heads: the line after each .TP, its escaped hyphens read as hyphens.
awk 'head { print; head = 0 } /^\.TP/ { head = 1 }' "$page" | sed 's/\\-/-/g' |
  grep -o -- '--[a-z][a-z-]*' | sort -u > "$work/page"
[ -s "$work/usage" ] && [ -s "$work/page" ] || { echo "no options read"; exit 1; }
if ! diff -u "$work/usage" "$work/page" > "$work/diff"; then
  echo "the manual page's options differ from the program's (- the program's, + the page's):"
  cat "$work/diff"
  exit 1
fi
echo "the manual page heads the program's $(wc -l < "$work/usage") options"
