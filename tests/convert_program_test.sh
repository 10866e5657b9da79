#!/usr/bin/env bash
# vescurve-convert end to end: every fixture converts to each format, the
# written files convert to themselves again, an output is written whole or
# not at all, a broken file is refused by its name and line, and a line
# made by vescurve-forward, converted to a survey, inverts as a profile.
#   FORWARD=vescurve-forward INVERT=vescurve-invert convert_program_test.sh PROGRAM FIXTURES
set -u
prog=$1
fixtures=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(dirname "$0")/checks.sh"

for f in "$fixtures"/*; do
  name=$(basename "$f")
  for to in json res2dinv bert; do
    "$prog" "$f" --drop void --to "$to" > "$work/stdout" 2> "$work/err"
    st=$?
    check "$name --to $to: status 0 ($(head -1 "$work/err"))" test $st -eq 0
    check "$name --to $to: nothing on standard error" test ! -s "$work/err"
    "$prog" "$f" --drop void --to "$to" -o "$work/out.$to"
    check "$name --to $to -o: the same as on standard output" cmp -s "$work/stdout" "$work/out.$to"
  done
  # A written file read back gives the same file again.
  for to in res2dinv bert; do
    "$prog" "$work/out.$to" --to "$to" > "$work/again"
    check "$name --to $to: read back, written again the same" cmp -s "$work/out.$to" "$work/again"
  done
  # The unified format has no title and no spacing: the rest is the same.
  "$prog" "$work/out.bert" --to res2dinv | tail -n +3 > "$work/via"
  check "$name: by the unified format to Res2DInv the same" \
    sh -c "tail -n +3 '$work/out.res2dinv' | cmp -s - '$work/via'"
done
check "the JSON parses" python3 -c "import json,sys; json.load(open(sys.argv[1]))" "$work/out.json"

# A Wenner-Schlumberger line over three layers (a = 2 m, n = 1 to 8, 32
# electrodes) as Res2DInv's general array: its stations, as a survey,
# invert to the layers it was made from.
awk 'BEGIN { a = 2; for (n = 1; n <= 8; n++) for (x = 0; x + (2 * n + 1) * a <= 62; x += a)
             print x, x + (2 * n + 1) * a, x + n * a, x + (n + 1) * a }' > "$work/electrodes"
"$FORWARD" --rho 100,20,300 --thk 3,8 --electrodes "$work/electrodes" > "$work/forward"
{
  printf 'Wenner-Schlumberger line\n2\n11\n7\nType of measurement (0=app. resistivity,1=resistance)\n0\n%d\n1\n0\n' \
    "$(wc -l < "$work/forward")"
  awk '{ print 4, $1, 0, $2, 0, $3, 0, $4, 0, $5 }' "$work/forward"
  printf '0\n0\n0\n0\n'
} > "$work/ws-line.dat"
"$prog" "$work/ws-line.dat" --to survey --min-readings 7 -o "$work/survey.csv"
check "the survey names its array" test "$(head -1 "$work/survey.csv")" = "# vescurve-invert --profile FILE --array schlumberger"
check "17 stations of 7 readings or more" test "$(tail -n +3 "$work/survey.csv" | cut -d, -f1 | sort -u | wc -l)" -eq 17
"$INVERT" --profile "$work/survey.csv" --array schlumberger --layers 3 > "$work/profile" 2> "$work/err"
check "the survey inverts as a profile ($(head -1 "$work/err"))" test ! -s "$work/err"
check "every station finds the layers it was made from" \
  test "$(grep -c ' 100 / 3 / 20 / 11 / 300 ' "$work/profile")" -eq 17
bad "vescurve-convert: --min-readings goes with --to survey (vescurve-convert --help for the options)" \
  "$prog" "$work/ws-line.dat" --min-readings 7 --to json
bad "vescurve-convert: $fixtures/bert-topo.ohm:14: a dipole-dipole reading among schlumberger readings: a survey takes one array (--to survey)" \
  "$prog" "$fixtures/bert-topo.ohm" --to survey
# The instruments' files too: a row cut short, a line's electrode beyond the table.
{ head -16 "$fixtures/ares-dd.2dm"; printf '0\t1\t2'; } > "$work/cut.2dm"
bad "vescurve-convert: $work/cut.2dm:17: expected 13 fields as the header names them, found 3" \
  "$prog" "$work/cut.2dm" --to json
LC_ALL=C sed 's/^     5     4     5     7     6 /     5     4     5     9     6 /' "$fixtures/lippmann-dd.tx0" > "$work/far.tx0"
bad "vescurve-convert: $work/far.tx0:31: electrode '9' (M) is none of the file's 8 electrodes" \
  "$prog" "$work/far.tx0" --to json

# The quality report of a file with reciprocals.
"$prog" "$fixtures/bert-reciprocal.ohm" --qc > "$work/qc"
check "--qc counts by fault and fits the pairs" test "$(cat "$work/qc")" = "$fixtures/bert-reciprocal.ohm: 15 readings (bert)
void: 1
negative: 1
zero: 1
reciprocal pairs: 6
error model: |dR| = 0.0010000000000000703 ohm + 0.01999999999999999 |R|"
bad "vescurve-convert: --drop: unknown reason 'noisy' (void, negative, zero or all)" \
  "$prog" "$fixtures/bert-reciprocal.ohm" --drop void,noisy --to json
bad "vescurve-convert: --qc prints a report: give --to in another run (vescurve-convert --help for the options)" \
  "$prog" "$fixtures/bert-reciprocal.ohm" --qc --to json

# Whole or not at all: a refused conversion leaves the file as it was and no
# temporary file beside it.
printf '3\n0 0\n1 0\n2 0\n2\n#a b m n r\n1 0 2 0 5\n1 0 1 0 5\n' > "$work/void.ohm"
echo "kept" > "$work/kept"
bad "vescurve-convert: $work/void.ohm:8: a reading without an apparent resistivity, which a Res2DInv file cannot hold (--to res2dinv)" \
  "$prog" "$work/void.ohm" --to res2dinv -o "$work/kept"
check "a refused conversion leaves the output as it was" test "$(cat "$work/kept")" = "kept"
check "and no temporary file" test "$(ls "$work" | grep -c '^kept')" -eq 1
bad "vescurve-convert: $work/no/such/out: No such file or directory" \
  "$prog" "$fixtures/bert-ip.dat" --to bert -o "$work/no/such/out"
chmod 0644 "$work/kept"
"$prog" "$fixtures/bert-ip.dat" --to bert -o "$work/kept"
"$prog" "$fixtures/bert-ip.dat" --to bert -o "$work/want"
check "an output replaced whole" cmp -s "$work/kept" "$work/want"
cp "$fixtures/bert-ip.dat" "$work/in.dat"
bad "vescurve-convert: -o $work/in.dat: the same file as the input $work/in.dat; name another file" \
  "$prog" "$work/in.dat" --to bert -o "$work/in.dat"
check "an output named as the input leaves it as it was" cmp -s "$work/in.dat" "$fixtures/bert-ip.dat"
check "with the permissions of a new file" test "$(stat -c %a "$work/kept")" = "$(umask -S > /dev/null; touch "$work/new"; stat -c %a "$work/new")"

# Refusals: the file and the line; options by name.
printf 't\n1\n1\n2\n0\n0\n0 1 100\n1 1 1O1\n0\n' > "$work/broken.dat"
bad "vescurve-convert: $work/broken.dat:8: '1O1' is not a number" "$prog" "$work/broken.dat" --to json
printf 'hello\n' > "$work/hello.txt"
bad "vescurve-convert: $work/hello.txt:1: not a line file of any format read here (res2dinv, bert, abem-lund, sting, syscal, ares, lippmann, electra, ohmpi, das-1, prime); give --format NAME if it is one" \
  "$prog" "$work/hello.txt" --to json
: > "$work/empty.dat"
bad "vescurve-convert: $work/empty.dat: an empty file: no line holds anything" "$prog" "$work/empty.dat" --to json
bad "vescurve-convert: $fixtures/bert-ip.dat:2: the unit electrode spacing '#\\x09x\\x09y\\x09z' is not a number" \
  "$prog" "$fixtures/bert-ip.dat" --format res2dinv --to json
bad "vescurve-convert: --format: unknown format 'csv' (one of res2dinv, bert, abem-lund, sting, syscal, ares, lippmann, electra, ohmpi, das-1, prime) (vescurve-convert --help for the options)" \
  "$prog" "$fixtures/bert-ip.dat" --format csv --to json
bad "vescurve-convert: --to needs json, survey, res2dinv or bert (vescurve-convert --help for the options)" \
  "$prog" "$fixtures/bert-ip.dat" --to xml
bad "vescurve-convert: --to is needed: json, survey, res2dinv or bert (vescurve-convert --help for the options)" \
  "$prog" "$fixtures/bert-ip.dat"
bad "vescurve-convert: no line file given (vescurve-convert --help for the options)" "$prog" --to json
bad "vescurve-convert: $work/none.dat: cannot read the file: No such file or directory" "$prog" "$work/none.dat" --to json

exit $((fails > 0))
