#!/usr/bin/env bash
# vescurve-plot: a PNG and an SVG of the two-layer example, fields that can't
# be drawn left out with a word on standard error, and a clear error with
# status 2 for files that are not result files.
#   plot_test.sh VESCURVE VESCURVE-PLOT EXAMPLES-DIR
set -u
prog=$1 plot=$2 examples=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failures=0
check() {  # description, then a command that must succeed
  local what=$1
  shift
  if "$@"; then echo "ok: $what"; else echo "FAIL: $what"; failures=$((failures + 1)); fi
}

"$prog" <"$examples/two-layer.txt" >/dev/null
check "plots the example" "$plot" two-layer.out
# A PNG starts with its signature, then the IHDR chunk: width and height.
check "writes a 900 x 640 PNG next to it" test "$(od -An -tx1 -N24 two-layer.out.png | tr -d ' \n')" \
  = "89504e470d0a1a0a0000000d494844520000038400000280"
check "writes an SVG when asked" "$plot" two-layer.out curve.svg
check "the SVG is one" grep -q "<svg" curve.svg
check "the title is the file name" grep -q "two-layer.out" curve.svg

# Asterisks, NaN and Infinity are left out, and the script says so.
sed -e '5s/.\{12\}$/************/' -e '6s/.\{12\}$/         NaN/' -e '7s/.\{12\}$/    Infinity/' \
  two-layer.out >special.out
"$plot" special.out special.png 2>err.txt
check "draws a file with fields it can't plot" test $? -eq 0 -a -s special.png
check "names the lines left out" test "$(grep -c 'is left out of the plot' err.txt)" -eq 3

bad() {  # description, file; must fail with status 2 and one line of error
  "$plot" "$2" "$work/bad.png" 2>err.txt
  local rc=$?
  check "$1: status 2" test "$rc" -eq 2
  check "$1: one line on standard error" test "$(wc -l <err.txt)" -eq 1
  check "$1: says what is wrong" grep -q "vescurve-plot: .*" err.txt
  check "$1: draws nothing" test ! -e "$work/bad.png"
}
head -n 31 two-layer.out >short.out
bad "31 lines" short.out
check "31 lines: counts them" grep -q "(31 lines, not 32)" err.txt
head -n 1 two-layer.out >one.out
bad "one line" one.out
check "one line: counts it" grep -q "(1 line, not 32)" err.txt
sed '3s/10\.0/1x.0/' two-layer.out >letters.out
bad "a field that is not a number" letters.out
printf 'hello\n' >text.out
bad "a text file" text.out
bad "a missing file" missing.out
# Names are data to gnuplot, never its program: a planted name runs nothing.
cp two-layer.out "$(printf 'x\nsystem("touch PWNED1")\n#.out')"
"$plot" x* "$(printf 'p.png\nsystem("touch PWNED2")\n#.png')" 2>err.txt
check "a planted result file name runs nothing" test ! -e PWNED1
check "a planted picture name runs nothing" test ! -e PWNED2
check "and the picture is drawn" sh -c 'ls p.png* > /dev/null'
# Options come first: a file whose name starts with a dash is named after --,
# or as ./NAME.
cp two-layer.out ./--help
"$plot" -- --help 2>err.txt
check "plots a file named --help after --" test $? -eq 0 -a -s ./--help.png
"$plot" ./--help dashed.svg 2>err.txt
check "and named as ./--help" test $? -eq 0 -a -s dashed.svg
check "its title is the file's name" grep -q -e '>--help<' dashed.svg
"$plot" two-layer.out picture.gif 2>err.txt
check "refuses an output that is neither .png nor .svg" test $? -eq 2

exit $((failures > 0))
