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
  # Files that number their electrodes without places take the spacing;
  # a line that bends (DAS-1's 3D layout) is no Res2DInv line.
  spacing=
  case $name in ohmpi*|prime*) spacing="--spacing 1" ;; esac
  written="res2dinv bert"
  case $name in das-1.data) written=bert ;; esac
  for to in json $written; do
    "$prog" "$f" $spacing --drop void --to "$to" > "$work/stdout" 2> "$work/err"
    st=$?
    check "$name --to $to: status 0 ($(head -1 "$work/err"))" test $st -eq 0
    check "$name --to $to: nothing on standard error" test ! -s "$work/err"
    "$prog" "$f" $spacing --drop void --to "$to" -o "$work/out.$to"
    check "$name --to $to -o: the same as on standard output" cmp -s "$work/stdout" "$work/out.$to"
  done
  if [ "$written" = bert ]; then
    bad "vescurve-convert: $f: the line bends: electrode 1 stands 1.849839142924675 m off the line (the straight line fitted through the electrodes' x and y), more than half the spacing (0.7412721357571241 m); a bent line is no set of soundings (--to res2dinv)" \
      "$prog" "$f" --drop void --to res2dinv
    continue
  fi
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

# A Res2DInv general-array file (code 11, sub-type SUB, 2 m apart) of
# vescurve-forward's readings: res2dinv_line TITLE SUB FORWARD > FILE.
res2dinv_line() {
  printf '%s\n2\n11\n%s\nType of measurement (0=app. resistivity,1=resistance)\n0\n%d\n1\n0\n' "$1" "$2" "$(wc -l < "$3")"
  awk '{ print 4, $1, 0, $2, 0, $3, 0, $4, 0, $5 }' "$3"
  printf '0\n0\n0\n0\n'
}

# A Wenner-Schlumberger line over three layers (a = 2 m, n = 1 to 8, 32
# electrodes) as Res2DInv's general array: its stations, as a survey,
# invert to the layers it was made from.
awk 'BEGIN { a = 2; for (n = 1; n <= 8; n++) for (x = 0; x + (2 * n + 1) * a <= 62; x += a)
             print x, x + (2 * n + 1) * a, x + n * a, x + (n + 1) * a }' > "$work/electrodes"
"$FORWARD" --rho 100,20,300 --thk 3,8 --electrodes "$work/electrodes" > "$work/forward"
res2dinv_line "Wenner-Schlumberger line" 7 "$work/forward" > "$work/ws-line.dat"
"$prog" "$work/ws-line.dat" --to survey --min-readings 7 -o "$work/survey.csv"
check "the survey names its array" test "$(head -1 "$work/survey.csv")" = "# vescurve-invert --profile FILE --array schlumberger"
check "17 stations of 7 readings or more" test "$(tail -n +3 "$work/survey.csv" | cut -d, -f1 | sort -u | wc -l)" -eq 17
"$INVERT" --profile "$work/survey.csv" --array schlumberger --layers 3 > "$work/profile" 2> "$work/err"
check "the survey inverts as a profile ($(head -1 "$work/err"))" test ! -s "$work/err"
check "every station finds the layers it was made from" \
  test "$(grep -c ' 100 / 3 / 20 / 11 / 300 ' "$work/profile")" -eq 17
# The line file itself, given to --profile, inverts the same: the stations
# of the 6 readings three layers need, the array from the electrodes.
awk 'NR == 24 { $10 = -$10 } { print }' "$work/ws-line.dat" > "$work/ws-negative.dat"
"$INVERT" --profile "$work/ws-negative.dat" --layers 3 > "$work/direct" 2> "$work/err"
check "a line file inverts as a profile" test "$(grep -c ' 100 / 3 / 20 / 11 / 300 ' "$work/direct")" -eq 19
check "what the line gave is said ($(cat "$work/err"))" test "$(cat "$work/err")" = \
  "vescurve-invert: $work/ws-negative.dat: a res2dinv line of 176 readings, 1 negative set aside: 19 stations of 145 schlumberger readings, 10 stations with too few readings left out"
awk 'BEGIN { for (a = 2; a <= 6; a += 2) for (n = 1; n <= 6; n++) for (x = 0; x + (n + 2) * a <= 62; x += 2)
             print x, x + a, x + (n + 1) * a, x + (n + 2) * a }' > "$work/dd-electrodes"
"$FORWARD" --rho 100,20,300 --thk 3,8 --electrodes "$work/dd-electrodes" > "$work/dd-forward"
res2dinv_line "Dipole-dipole line" 0 "$work/dd-forward" > "$work/dd-line.dat"
"$INVERT" --profile "$work/dd-line.dat" --layers 3 --json > "$work/dd.json" 2> /dev/null
check "a dipole-dipole line inverts as dipole-dipole readings" python3 -c '
import json, sys
r = json.load(open(sys.argv[1]))
assert len(r["stations"]) == 33, len(r["stations"])
for s in r["stations"]:
    rho = [l["resistivity"] for l in s["layers"]]
    assert s["array"] == "dipole-dipole", s["array"]
    assert all(abs(a - b) < 1e-6 * b for a, b in zip(rho, [100, 20, 300])), (s["name"], rho)' "$work/dd.json"
bad "vescurve-invert: $work/dd-line.dat: its readings are dipole-dipole readings, not schlumberger: the line's electrodes say its array; leave out --array" \
  "$INVERT" --profile "$work/dd-line.dat" --array schlumberger
bad "vescurve-invert: $work/ws-line.dat: no station of the line has the 20 readings the inversion needs of each (the most is 8)" \
  "$INVERT" --profile "$work/ws-line.dat" --layers 10
bad "vescurve-convert: --min-readings goes with --to survey (vescurve-convert --help for the options)" \
  "$prog" "$work/ws-line.dat" --min-readings 7 --to json

# A line of mixed arrays (dipole-dipole, a = 2 to 6 m and n = 1 to 6, and
# Wenner-Schlumberger, a = 2 m and n = 1 to 8, on 64 electrodes 2 m apart)
# over three layers (interfaces at 3 and 11 m, as in the profile example):
# its stations hold readings of both, each by its own electrodes, and every
# station given to --profile finds the layers, even at the line's ends,
# whose readings reach only 7 m: the ties carry the deeper interface there.
awk 'BEGIN { for (a = 2; a <= 6; a += 2) for (n = 1; n <= 6; n++) for (x = 0; x + (n + 2) * a <= 126; x += 2)
               print x, x + a, x + (n + 1) * a, x + (n + 2) * a
             for (n = 1; n <= 8; n++) for (x = 0; x + (2 * n + 1) * 2 <= 126; x += 2)
               print x, x + (2 * n + 1) * 2, x + n * 2, x + (n + 1) * 2 }' > "$work/mixed-electrodes"
"$FORWARD" --rho 100,20,300 --thk 3,8 --electrodes "$work/mixed-electrodes" > "$work/mixed-forward"
res2dinv_line "Mixed line" 0 "$work/mixed-forward" > "$work/mixed-line.dat"
"$INVERT" --profile "$work/mixed-line.dat" --layers 3 --json > "$work/mixed.json" 2> "$work/err"
check "a mixed line inverts as a profile: what it gave is said ($(cat "$work/err"))" test "$(cat "$work/err")" = \
  "vescurve-invert: $work/mixed-line.dat: a res2dinv line of 1386 readings: 111 stations of 1356 readings of mixed arrays, by their electrodes, 10 stations with too few readings left out"
recovers='
import json, sys
r = json.load(open(sys.argv[1]))
assert len(r["stations"]) == int(sys.argv[2]), len(r["stations"])
for s in r["stations"]:
    rho = [l["resistivity"] for l in s["layers"]]
    thk = [l["thickness"] for l in s["layers"][:-1]]
    assert all(abs(a - b) < 1e-4 * b for a, b in zip(rho + thk, map(float, sys.argv[3].split(",")))), (s["name"], rho, thk)'
check "every station of the mixed line finds the layers" python3 -c "$recovers" "$work/mixed.json" 111 100,20,300,3,8
# As a survey, the readings by their electrodes relative to the station's x:
# read back, and again as a spreadsheet saves it (byte-order mark, CR LF,
# semicolons and decimal commas), the same profile.
"$prog" "$work/mixed-line.dat" --to survey --min-readings 6 -o "$work/mixed.csv"
check "a mixed survey names no array" test "$(head -1 "$work/mixed.csv")" = "# vescurve-invert --profile FILE"
check "a mixed survey gives the electrodes" test "$(sed -n 2p "$work/mixed.csv")" = "station,x,elevation,xa,xb,xm,xn,rhoa"
check "relative to the station, dipole-dipole beside Wenner-Schlumberger" \
  sh -c "grep -q '^9,9,0,-9,-3,3,9,' '$work/mixed.csv' && grep -q '^9,9,0,-9,9,-1,1,' '$work/mixed.csv'"
"$INVERT" --profile "$work/mixed.csv" --layers 3 --json > "$work/mixed-survey.json" 2> "$work/err"
check "the mixed survey inverts ($(head -1 "$work/err"))" test ! -s "$work/err"
check "every station of the mixed survey finds the layers" python3 -c "$recovers" "$work/mixed-survey.json" 111 100,20,300,3,8
# Readings by their electrodes are of no one array: an --array given is
# refused, for the line file and for its survey alike.
for f in mixed-line.dat mixed.csv; do
  bad "vescurve-invert: $work/$f: its readings are placed by their own electrodes (xa, xb, xm, xn), not dipole-dipole readings: each reading's electrodes say its array; leave out --array" \
    "$INVERT" --profile "$work/$f" --layers 3 --array dipole-dipole
done
{ printf '\357\273\277'; sed 's/,/;/g; s/\./,/g; s/$/\r/' "$work/mixed.csv"; } > "$work/mixed-excel.csv"
"$INVERT" --profile "$work/mixed-excel.csv" --layers 3 --json > "$work/mixed-excel.json" 2> "$work/err"
check "as a spreadsheet saves it, the same profile ($(head -1 "$work/err"))" cmp -s "$work/mixed-survey.json" "$work/mixed-excel.json"
# A remote electrode as inf or as an empty field: pole-dipole readings
# (B remote) beside Wenner-Schlumberger ones at one station.
awk 'BEGIN { for (n = 1; n <= 6; n++) print -n * 2 - 1, "inf", 1 - 2, 1
             for (n = 1; n <= 8; n++) print -(2 * n + 1), 2 * n + 1, -1, 1 }' > "$work/remote-electrodes"
"$FORWARD" --rho 100,20,300 --thk 2,4 --electrodes "$work/remote-electrodes" > "$work/remote-forward"
{ echo 'station,x,xa,xb,xm,xn,rhoa'; awk '{ print "s,10," $1 "," $2 "," $3 "," $4 "," $5 }' "$work/remote-forward"; } > "$work/remote-inf.csv"
sed 's/,inf,/,,/' "$work/remote-inf.csv" > "$work/remote-empty.csv"
"$INVERT" --profile "$work/remote-inf.csv" --layers 3 --json > "$work/remote-inf.json" 2> "$work/err"
check "a remote electrode as inf ($(head -1 "$work/err"))" python3 -c "$recovers" "$work/remote-inf.json" 1 100,20,300,2,4
"$INVERT" --profile "$work/remote-empty.csv" --layers 3 --json > "$work/remote-empty.json" 2> "$work/err"
check "a remote electrode as an empty field, the same ($(head -1 "$work/err"))" cmp -s "$work/remote-inf.json" "$work/remote-empty.json"
# An instrument's line of two arrays (the unified format's, with topography).
"$prog" "$fixtures/bert-topo.ohm" --to survey > "$work/topo.csv" 2> "$work/err"
check "a line of two arrays becomes a survey by electrodes ($(head -1 "$work/err"))" \
  test "$(sed -n 2p "$work/topo.csv")" = "station,x,elevation,xa,xb,xm,xn,rhoa"
# The instruments' files too: a row cut short, a line's electrode beyond the table.
{ head -16 "$fixtures/ares-dd.2dm"; printf '0\t1\t2'; } > "$work/cut.2dm"
bad "vescurve-convert: $work/cut.2dm:17: expected 13 fields as the header names them, found 3" \
  "$prog" "$work/cut.2dm" --to json
LC_ALL=C sed 's/^     5     4     5     7     6 /     5     4     5     9     6 /' "$fixtures/lippmann-dd.tx0" > "$work/far.tx0"
bad "vescurve-convert: $work/far.tx0:31: electrode '9' (M) is none of the file's 8 electrodes" \
  "$prog" "$work/far.tx0" --to json

# Electrodes numbered without places: 1 m apart with a warning, or at the
# spacing given.
"$prog" "$fixtures/ohmpi-wenner.csv" --to json > "$work/numbered" 2> "$work/err"
check "numbered electrodes: status 0" test $? -eq 0
check "numbered electrodes: a warning that names the spacing taken" test "$(cat "$work/err")" = \
  "vescurve-convert: warning: $fixtures/ohmpi-wenner.csv numbers its electrodes without places: they are taken 1 m apart in the order of their numbers (--spacing M gives the survey's)"
check "numbered electrodes: 1 m apart" grep -q '"electrodes": \[\[0, 0, 0\], \[1, 0, 0\], \[2, 0, 0\]' "$work/numbered"
"$prog" "$fixtures/prime-reciprocal.dat" --spacing 2.5 --to json > "$work/numbered" 2> "$work/err"
check "--spacing: no warning" test ! -s "$work/err"
check "--spacing 2.5: 2.5 m apart" grep -q '"electrodes": \[\[0, 0, 0\], \[2.5, 0, 0\], \[5, 0, 0\]' "$work/numbered"
bad "vescurve-convert: --spacing: the syscal file gives its electrodes' places; a spacing is for files that number them only" \
  "$prog" "$fixtures/syscal-bin.csv" --spacing 2 --to json
for v in 0 -1 1,5 x 1e6 ''; do
  bad "vescurve-convert: --spacing needs a length in m above 0 and below 1e6 (vescurve-convert --help for the options)" \
    "$prog" "$fixtures/ohmpi-wenner.csv" --spacing "$v" --to json
done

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
