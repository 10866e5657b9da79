#!/usr/bin/env bash
# vescurve-invert end to end: the bundled field data give their stored
# results, both spellings of the data file agree, and every kind of bad input
# ends with status 2 and one line naming the file and line.
#   invert_program_test.sh PROGRAM EXAMPLES-DIR
set -u
prog=$1 ex=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(dirname "$0")/checks.sh"

"$prog" "$ex/field-sounding.dat" > "$work/human"
check "the report of field-sounding.dat is the stored one" cmp -s "$work/human" "$ex/field-sounding.inverted"
# The chargeability example: vescurve-forward's soundings, as the README
# makes them, and the joint fit telling the sulphide from the clay that
# resistivity alone cannot.
for row in sulphide:150 clay:20; do
  (echo 'ab2 rhoa ma'; "$FORWARD" --rho 200,20,600 --thk 4,12 --array schlumberger \
     --ab2 1,1.5,2.2,3.2,4.6,6.8,10,15,22,32,46,68,100,150,220 --chargeability "10,${row#*:},10") > "$work/ip.dat"
  check "examples/ip-${row%%:*}.dat is vescurve-forward's" cmp -s "$work/ip.dat" "$ex/ip-${row%%:*}.dat"
  check "the joint fit finds its middle layer's ${row#*:} mV/V" \
    sh -c "'$prog' --layers 3 '$ex/ip-${row%%:*}.dat' | grep -q '^2      20 (.*  ${row#*:} ('"
  "$prog" --layers 3 --columns ab2,rhoa,- "$ex/ip-${row%%:*}.dat" > "$work/rho-${row%%:*}"
done
check "and resistivity alone gives the two one model" cmp -s "$work/rho-sulphide" "$work/rho-clay"
"$prog" "$ex/field-sounding.dat" --json > "$work/a.json"
"$prog" "$ex/field-sounding-semicolon.csv" --json > "$work/b.json"
check "the JSON of field-sounding.dat is the stored one" cmp -s "$work/a.json" "$ex/field-sounding.json"
check "semicolons and decimal commas read the same numbers" cmp -s "$work/a.json" "$work/b.json"
for member in '"layers": \[' '"resistivity": ' '"resistivity_interval": \[' '"thickness": ' '"thickness_interval": \[' \
              '"chi2": ' '"n": 23' '"rms_percent": ' '"iterations": ' '"converged": true'; do
  check "the JSON has $member" grep -q "$member" "$work/a.json"
done

# Three layers on the field data leave thicknesses open: one verdict each,
# the equivalence range where asked for, and no interval past the limits.
# Their misfit shows errors 10.6 times the stated ones, which the intervals
# and ranges take.
"$prog" --layers 3 "$ex/field-sounding.dat" > "$work/open"
"$prog" --layers 3 --equivalence "$ex/field-sounding.dat" > "$work/open-eq"
check "an open thickness says so, without its interval" grep -q '^1      83.18 (74.77 .. 92.54)       22.4 (not resolved) ' "$work/open"
check "a parameter at its limit says so" grep -q '^2      4896 (at its limit) ' "$work/open"
check "with ranges the range is the verdict" grep -q '^1      83.18 (equiv. 65.19 .. 104.8)  22.4 (equiv. 12.37 .. 54.42) ' "$work/open-eq"
check "and no line calls a ranged parameter unresolved" sh -c "! grep -q '^layer [0-9]*:\|unresolved' '$work/open-eq'"
check "the intervals say they take the errors the misfit shows" grep -q '^(the misfit shows errors 10.6 times the stated ones' "$work/open"
check "no number past the limits" sh -c "! grep -q 'e[-+][0-9][0-9][0-9]' '$work/open' '$work/open-eq'"

# Constraints take effect.
"$prog" --layers 4 --fix h1=2.5 --bound rho2=20:25 --json "$ex/field-sounding.dat" > "$work/c.json"
check "--fix holds h1" grep -q '"thickness": 2.5, "thickness_interval": \[2.5, 2.5\]' "$work/c.json"
check "--start sets the layers" sh -c "'$prog' --start 150,30,300,10/2,5,30 '$ex/field-sounding.dat' | grep -q '^4\*'"

# The fitted curve.
"$prog" --curve "$work/curve" "$ex/field-sounding.dat" > /dev/null
check "--curve writes AB/2 and rhoa from 1.5 to 300" sh -c "head -1 '$work/curve' | grep -q '^1.5 ' && tail -1 '$work/curve' | grep -q '^300 '"

# A finite MN/2 in segments: the stored reports with and without the shifts,
# and the shifts' effect on the fit.
"$prog" --layers 3 "$ex/segmented-sounding.dat" > "$work/seg"
"$prog" --layers 3 --segment-shift "$ex/segmented-sounding.dat" > "$work/seg-shifted"
check "the report of segmented-sounding.dat is the stored one" cmp -s "$work/seg" "$ex/segmented-sounding.inverted"
check "and with --segment-shift" cmp -s "$work/seg-shifted" "$ex/segmented-sounding-shifted.inverted"
check "without shifts the segments cannot be fitted" grep -q '^chi2/N 12' "$work/seg"
check "with them the fit is within the errors" grep -q '^chi2/N 0\.3' "$work/seg-shifted"
check "the report lists both shifts" sh -c "grep -c '^[23]        [0-9]' '$work/seg-shifted' | grep -qx 2"
"$prog" --layers 3 --segment-shift --curve "$work/seg-curve" "$ex/segmented-sounding.dat" > /dev/null
check "--curve gives each reading's AB/2, MN/2 and rhoa" sh -c "head -1 '$work/seg-curve' | grep -q '^1.5 0.5 '"

# Other arrays, and columns named on the command line.
if [ -n "${FORWARD:-}" ]; then
  "$FORWARD" --rho 50,500 --thk 8 --array wenner --a 1,1.5,2,3,5,8,12,20,30,50,80,120,200 > "$work/wenner.dat"
  "$prog" --array wenner --layers 2 --json "$work/wenner.dat" > "$work/wenner.json"
  check "a Wenner sounding gives its model back" grep -q '"thickness": \(8\.0\{4\}\|7\.9\{4\}\)' "$work/wenner.json"
  check "and the JSON names the array" grep -q '"array": "wenner"' "$work/wenner.json"
  "$FORWARD" --rho 50,500 --thk 8 --array dipole-dipole --a 2 --n 1,2,3,4,5,6,8,10,15,20,30 |
    awk '{print $3, $1, $2}' > "$work/dd.dat"
  "$prog" --array dipole-dipole --columns rhoa,a,n --layers 2 --json "$work/dd.dat" > "$work/dd.json"
  check "a dipole-dipole sounding with --columns gives its model back" grep -q '"thickness": \(8\.0\{4\}\|7\.9\{4\}\)' "$work/dd.json"
fi
bad "vescurve-invert: --array: expected schlumberger, wenner, dipole-dipole, pole-dipole or pole-pole (vescurve-invert --help for the options)" \
    "$prog" --array gradient "$ex/field-sounding.dat"
bad "vescurve-invert: --columns: unknown column 'rhox' (expected ab2 or a, mn2 or n, rhoa, err, or - to pass one over)" \
    "$prog" --columns ab2,rhox "$ex/field-sounding.dat"
bad "vescurve-invert: $ex/field-sounding.dat: segment shifts need a segment of 3 or more readings at an MN/2 other than the reference's" \
    "$prog" --segment-shift "$ex/field-sounding.dat"
bad "vescurve-invert: $ex/segmented-sounding.dat:4: wenner takes no second spacing" \
    "$prog" --array wenner "$ex/segmented-sounding.dat"

# Bad input: status 2 and exactly one line.
printf '1 10\n2 11\n3 x\n' > "$work/x.dat"
printf '1 10\n2 -1\n' > "$work/neg.dat"
printf '1 10 0.1 5\n' > "$work/wide.dat"
printf '1 10\n2 20\n' > "$work/few.dat"
bad "vescurve-invert: $work/missing.dat: cannot read the file: No such file or directory" "$prog" "$work/missing.dat"
bad "vescurve-invert: $work/x.dat:3: rhoa 'x' is not a number" "$prog" "$work/x.dat"
bad "vescurve-invert: $work/neg.dat:2: rhoa '-1' must be positive" "$prog" "$work/neg.dat"
bad "vescurve-invert: $work/wide.dat:1: expected 2 or 3 fields (AB/2, rhoa and an optional relative error), found 4" "$prog" "$work/wide.dat"
bad "vescurve-invert: $work/few.dat: 2 readings are fewer than the 3 free parameters of 2 layers" "$prog" --layers 2 "$work/few.dat"
bad "vescurve-invert: $ex/field-sounding.dat: --fix h3: a model of 3 layers has no such parameter (rho1 .. rho3, h1 .. h2, z1 .. z2)" "$prog" \
    --layers 3 --fix h3=1 "$ex/field-sounding.dat"
bad "vescurve-invert: --bound rho1=5:2: LOW must be below HIGH (vescurve-invert --help for the options)" "$prog" \
    --bound rho1=5:2 "$ex/field-sounding.dat"
bad "vescurve-invert: unknown option --frobnicate (vescurve-invert --help for the options)" "$prog" --frobnicate "$ex/field-sounding.dat"

# A count of one takes the singular, in every refusal that counts: readings,
# free parameters and layers, 1 and 2 of each.
printf '10 100\n' > "$work/one.dat"
printf '10 100\n20 110\n40 130\n' > "$work/three.dat"
while IFS='|' read -r args want; do
  # shellcheck disable=SC2086
  bad "vescurve-invert: $want" "$prog" $args
done <<TABLE
--layers 1 $work/one.dat|$work/one.dat: 1 reading leaves no degree of freedom beside the 1 free parameter of 1 layer
--layers 2 $work/one.dat|$work/one.dat: 1 reading is fewer than the 3 free parameters of 2 layers
--layers 3 $work/few.dat|$work/few.dat: 2 readings are fewer than the 5 free parameters of 3 layers
--layers 2 $work/three.dat|$work/three.dat: 3 readings leave no degree of freedom beside the 3 free parameters of 2 layers
--layers 1 --fix h1=5 $work/few.dat|$work/few.dat: --fix h1: a model of 1 layer has no such parameter (rho1 .. rho1)
--layers 2 --bound h2=1:5 $work/three.dat|$work/three.dat: --bound h2: a model of 2 layers has no such parameter (rho1 .. rho2, h1 .. h1, z1 .. z1)
--start 100 --layers 2 $work/few.dat|--start gives 1 layer, --layers 2 (vescurve-invert --help for the options)
--layers 3 --start 100 $work/few.dat|--start gives 1 layer, --layers 3 (vescurve-invert --help for the options)
--layers 3 --start 100,10/5 $work/few.dat|--start gives 2 layers, --layers 3 (vescurve-invert --help for the options)
TABLE

bad "vescurve-invert: --fix =5: expected NAME=VALUE (vescurve-invert --help for the options)" "$prog" --fix =5 "$ex/field-sounding.dat"
bad "vescurve-invert: --bound =1:2: expected NAME=LOW:HIGH (vescurve-invert --help for the options)" "$prog" --bound =1:2 "$ex/field-sounding.dat"
bad "vescurve-invert: --curve needs a file name (vescurve-invert --help for the options)" "$prog" --curve '' "$ex/field-sounding.dat"
bad "vescurve-invert: --start gives 2 layers, --layers 3 (vescurve-invert --help for the options)" \
    "$prog" --start 100,10/5 --layers 3 "$ex/field-sounding.dat"
bad "vescurve-invert: --start $(printf '1,%.0s' $(seq 40))...: 150 layers; expected a count from 1 to 100, or auto (vescurve-invert --help for the options)" \
    "$prog" --start "$(printf '1,%.0s' $(seq 149))1/$(printf '1,%.0s' $(seq 148))1" "$ex/field-sounding.dat"
bad "vescurve-invert: $ex/field-sounding.dat: --fix h1: given twice" "$prog" --layers 2 --fix h1=10 --fix h1=10 "$ex/field-sounding.dat"
bad "vescurve-invert: $ex/field-sounding.dat: --bound rho1: both fixed and bounded; give one" \
    "$prog" --layers 2 --fix rho1=5 --bound rho1=10:20 "$ex/field-sounding.dat"
bad "vescurve-invert: $ex/field-sounding.dat: --fix rho1: 1e+39 is outside the values the model takes (1e-30 to 1e30)" \
    "$prog" --layers 2 --fix rho1=1e39 "$ex/field-sounding.dat"
# Careless input that reads: a warning on standard error, and the result.
awk 'NR > 3 { print $1, $2, 3 }' "$ex/field-sounding.dat" > "$work/percent.dat"
"$prog" "$work/percent.dat" > "$work/out" 2> "$work/err"
check "errors in percent give a result" test -s "$work/out"
check "and a warning" grep -qx "vescurve-invert: warning: $work/percent.dat: every relative error is 1 (100%) or more: errors are fractions (0.03 is 3%), not percent" "$work/err"
printf 'a n rhoa\n5 1 10\n5 2 11\n5 3 13\n' > "$work/an.dat"
"$prog" --layers 1 "$work/an.dat" > /dev/null 2> "$work/err"
check "a and n columns with the Schlumberger array are warned of" grep -q "the columns name a and n, the dipole arrays' words, but the array is schlumberger" "$work/err"
printf 'a rhoa\n5 10\n10 12\n20 15\n' > "$work/a.dat"
"$prog" --layers 1 "$work/a.dat" > /dev/null 2> "$work/err"
check "a Wenner file's a under the Schlumberger array is warned of" grep -q "the columns name a, the Wenner and dipole arrays' spacing, but the array is schlumberger: a is read as AB/2" "$work/err"
"$prog" --layers 1 --array wenner "$work/a.dat" > /dev/null 2> "$work/err"
check "and under the Wenner array it is not" test ! -s "$work/err"
printf 'ab2 mn2 rhoa err\n5 1 10 0.03\n7 1 11 0.03\n10 1 13 0.03\n14 1 15 0.03\n' > "$work/mn2.dat"
"$prog" --layers 1 --array dipole-dipole "$work/mn2.dat" > /dev/null 2> "$work/err"
check "an mn2 column with a dipole array is warned of" grep -q "the columns name mn2, Schlumberger's MN/2, but the array is dipole-dipole" "$work/err"
bad "vescurve-invert: --units needs m or ft (every length in the file shares it) (vescurve-invert --help for the options)" \
    "$prog" --units km "$ex/field-sounding.dat"
bad "vescurve-invert: $ex/segmented-sounding.dat: no reading has the reference MN/2 3" \
    "$prog" --layers 3 --segment-shift --segment-reference 3 "$ex/segmented-sounding.dat"
printf '1.5 58\n1.5 60\n3 50\n3 50.5\n6 40\n10 35\n20 40\n40 60\n' > "$work/repeats.dat"
"$prog" --layers 2 "$work/repeats.dat" > /dev/null 2> "$work/err"
check "repeated readings are flagged" grep -q "2 spacings are read more than once" "$work/err"
"$prog" --layers 2 --average-repeats --json "$work/repeats.dat" > "$work/avg.json" 2> "$work/err"
check "and averaged on request, to 6 readings" grep -q '"n": 6' "$work/avg.json"
check "without the flag's warning" test ! -s "$work/err"
awk 'BEGIN { for (i = 1; i <= 2001; i++) printf "%g %g\n", 1 + i / 100, 50 + (i % 7) }' > "$work/many.dat"
bad "vescurve-invert: $work/many.dat:2001: more than 2000 readings: a sounding takes at most that many" "$prog" "$work/many.dat"
bad "vescurve-invert: $work: is a folder, not a file" "$prog" "$work"
bad "vescurve-invert: /dev/zero: not a file or a pipe (a device or a socket); not a file this program reads" "$prog" /dev/zero
bad "vescurve-invert: standard output: No space left on device" sh -c "'$prog' '$ex/field-sounding.dat' > /dev/full"

# Profiles: the survey inverted together, its JSON, CSV and GeoJSON, and the
# refusals, each naming the survey's line.
"$prog" --profile "$ex/profile-survey.csv" --json --csv "$work/layers.csv" > "$work/profile.json"
check "--profile gives every station in order of x" sh -c "grep -o '\"name\": \"S[0-9]*\"' '$work/profile.json' | head -1 | grep -q S01 && test \$(grep -o '\"investigation_depth\"' '$work/profile.json' | wc -l) -eq 30"
check "--profile's JSON carries the constraint" grep -q '"lateral": 5, ' "$work/profile.json"
check "--csv writes a row a station and layer" test "$(wc -l < "$work/layers.csv")" -eq 91
"$prog" --profile "$ex/profile-survey.csv" --lateral 0 --json > "$work/alone.json"
check "--lateral 0 inverts each station alone" grep -q '"lateral": 0, ' "$work/alone.json"
printf 'station;x;y;elevation;ab2;rhoa\r\nA;0;5;10;1,5;100\r\nA;0;5;10;3;90\r\nA;0;5;10;10;60\r\nA;0;5;10;30;80\r\nA;0;5;10;100;200\r\nA;0;5;10;300;500\r\n' > "$work/one.csv"
"$prog" --profile "$work/one.csv" --geojson "$work/one.geojson" > /dev/null
check "--geojson writes the stations with x and y" grep -q '"coordinates": \[0, 5, 10\]' "$work/one.geojson"
printf 'station,x,ab2,rhoa\nA,0,1,10\nA,0,2,-1\n' > "$work/badsurvey.csv"
bad "vescurve-invert: $work/badsurvey.csv:3: station 'A': rhoa '-1' must be positive" "$prog" --profile "$work/badsurvey.csv"
mkdir -p "$work/table"
cp "$ex/field-sounding.dat" "$work/table/a.dat"
printf 'station,x,file\nA,0,a.dat\nB,10,a.dat\n' > "$work/table/stations.csv"
"$prog" --profile "$work/table/stations.csv" --layers 2 --json > "$work/table.json"
check "a station table reads each station's file beside it" grep -q '"n": 46, ' "$work/table.json"
printf 'station,x,file\nA,0,a.dat\nB,10,none.dat\n' > "$work/table/missing.csv"
bad "vescurve-invert: $work/table/missing.csv:3: $work/table/none.dat: cannot read the file: No such file or directory" \
    "$prog" --profile "$work/table/missing.csv"
"$prog" --profile "$ex/profile-survey.csv" --smooth --json > "$work/smooth.json"
check "--profile --smooth gives 25 layers a station and its roughness weight" \
  sh -c "grep -q '\"layers\": 25, \"lateral\": 5, \"smooth\": true, \"roughness_weight\": ' '$work/smooth.json'"
# --error for readings that give none, and --array for the survey's stations.
printf 'station,x,a,rhoa\nA,0,1,100\nA,0,2,95\nA,0,4,80\nA,0,8,60\nA,0,16,55\nA,0,32,80\nA,0,64,140\nB,10,1,101\nB,10,2,94\nB,10,4,81\nB,10,8,61\nB,10,16,54\nB,10,32,82\nB,10,64,139\n' > "$work/wenner.csv"
chi2_of() { sed -n 's/.*"chi2_per_n": \([^,]*\),.*"lateral_chi2".*/\1/p' "$1"; }
"$prog" --profile "$work/wenner.csv" --array wenner --layers 2 --json > "$work/w3.json"
"$prog" --profile "$work/wenner.csv" --array wenner --layers 2 --error 0.3 --json > "$work/w30.json"
check "--error sets the error of readings that give none" \
  awk -v a="$(chi2_of "$work/w3.json")" -v b="$(chi2_of "$work/w30.json")" 'BEGIN { exit !(a > 50 * b) }'
check "--array takes the survey's spacings as Wenner's a" grep -q '"array": "wenner"' "$work/w3.json"
bad "vescurve-invert: --lateral: expected a number from 0 to 1e+06 (0: each station alone) (vescurve-invert --help for the options)" \
    "$prog" --profile "$ex/profile-survey.csv" --lateral -1
bad "vescurve-invert: --layers: expected a count from 1 to 100 (vescurve-invert --help for the options)" \
    "$prog" --profile "$ex/profile-survey.csv" --layers auto
bad "vescurve-invert: --lateral goes with --profile SURVEY (vescurve-invert --help for the options)" \
    "$prog" --lateral 3 "$ex/field-sounding.dat"

# One sounding of readings by their electrodes (dipole-dipole beside
# Wenner-Schlumberger about one midpoint): no array applies to them.
printf 'xa,xb,xm,xn,rhoa\n-3,-1,1,3,80.5\n-4,-2,2,4,60.2\n-3,3,-1,1,95.1\n-5,5,-1,1,70.3\n-7,7,-1,1,66.8\n' > "$work/placed.csv"
bad "vescurve-invert: $work/placed.csv: its readings are placed by their own electrodes (xa, xb, xm, xn), not wenner readings: each reading's electrodes say its array; leave out --array" \
    "$prog" --layers 2 --array wenner "$work/placed.csv"
"$prog" --layers 2 "$work/placed.csv" > /dev/null 2> "$work/err"
check "one sounding by its electrodes inverts ($(head -1 "$work/err"))" test ! -s "$work/err"

if command -v gnuplot > /dev/null; then
  "$prog" --plot "$work/p.png" "$ex/field-sounding.dat" > /dev/null
  check "--plot writes a PNG" sh -c "head -c 8 '$work/p.png' | od -An -c | grep -q 'P   N   G'"
  # Names reach gnuplot as data, never as its program: neither the picture's
  # name nor the data file's (the title) runs a command.
  mkdir "$work/plant"
  cp "$ex/field-sounding.dat" "$work/plant/"$'x\nsystem("touch PWNED1")\n#.dat'
  (cd "$work/plant" && "$prog" --layers 2 --plot $'p.png\nsystem("touch PWNED2")\n#.png' \
     "$ex/field-sounding.dat" > /dev/null && "$prog" --layers 2 --plot q.svg ./x* > /dev/null)
  check "a planted data file name runs nothing" test ! -e "$work/plant/PWNED1"
  check "a planted picture name runs nothing" test ! -e "$work/plant/PWNED2"
  check "and the pictures are written" test "$(find "$work/plant" -type f -printf x | wc -c)" -eq 3
  bad "vescurve-invert: --plot $work/none/p.png: No such file or directory" \
      "$prog" --plot "$work/none/p.png" "$ex/field-sounding.dat"
  # Data with chargeability: a second row of panels, m_a with its fit and
  # the model's m, for the ideal array and at the readings of another; a
  # planted name runs nothing here either.
  "$prog" --layers 3 --plot "$work/ip.svg" "$ex/ip-sulphide.dat" > /dev/null
  check "--plot on chargeability draws m_a and the model's m" \
    sh -c "grep -q 'apparent chargeability (mV/V)' '$work/ip.svg' && grep -q 'chargeability (mV/V)' '$work/ip.svg' &&
           grep -q 'apparent resistivity (ohm-m)' '$work/ip.svg'"
  printf 'a rhoa ma\n1 100 5\n2 90 9\n4 70 20\n8 60 31\n16 75 25\n32 120 12\n64 180 8\n' > "$work/plant/wenner-ip.txt"
  cp "$ex/ip-sulphide.dat" "$work/plant/"$'y\nsystem("touch PWNED5")\n#.dat'
  (cd "$work/plant" && "$prog" --layers 3 --array wenner --plot w.svg wenner-ip.txt > /dev/null &&
     "$prog" --layers 3 --plot $'i.png\nsystem("touch PWNED6")\n#.png' ./y* > /dev/null)
  check "--plot on chargeability at Wenner readings" grep -q 'apparent chargeability (mV/V)' "$work/plant/w.svg"
  check "a planted name runs nothing in the chargeability's picture" test ! -e "$work/plant/PWNED5" -a ! -e "$work/plant/PWNED6"
  rm "$work/plant/wenner-ip.txt" "$work/plant/w.svg" "$work/plant/"y* "$work/plant/"i.png*
  # The posterior's picture, with the same care for names.
  # The noise factor: sampled by default where the file gives no errors,
  # not where it does; on or off when asked; a warning where the file's own
  # errors are far from the best misfit.
  cut -f1,2 "$ex/field-sounding.dat" > "$work/no-errors.dat"
  sed 's/\t0\.03$/\t0.004/' "$ex/field-sounding.dat" > "$work/tight.dat"
  for row in "no-errors.dat::true" "no-errors.dat:off:false" "no-errors.dat:on:true" \
             "field-sounding.dat::false" "field-sounding.dat:on:true" "field-sounding.dat:off:false"; do
    file=${row%%:*} rest=${row#*:} asked=${rest%%:*} want=${rest#*:}
    dir=$work; [ "$file" = field-sounding.dat ] && dir=$ex
    "$prog" --sample --samples 300 ${asked:+--noise-scale $asked} --json "$dir/$file" > "$work/noise.json" 2> "$work/noise.err"
    check "--noise-scale ${asked:-left out} on $file samples the noise: $want" grep -q "\"noise_scale\": $want" "$work/noise.json"
    check "and warns of nothing" test ! -s "$work/noise.err"
  done
  "$prog" --sample --samples 300 --json "$work/tight.dat" > "$work/tight.json" 2> "$work/tight.err"
  check "errors of the file far below the misfit: the noise sampled, and said so" \
    grep -q "^vescurve-invert: warning: .*tight.dat: the best fit's chi2/N is .* with the data's own errors (they understate.*--noise-scale off" "$work/tight.err"
  check "and the JSON says the noise was sampled" grep -q '"noise_scale": true' "$work/tight.json"
  "$prog" --sample --samples 300 --noise-scale off "$work/tight.dat" > /dev/null 2> "$work/tight.err"
  check "kept as stated, the errors are warned of" \
    grep -q "^vescurve-invert: warning: .*tight.dat: the best model's chi2/N is .* with the data's own errors (they understate" "$work/tight.err"
  "$prog" --sample --samples 300 --json "$ex/segmented-sounding.dat" > "$work/seg.json"
  check "the segmented example's segments are shifted by default" grep -q '"segment_shifts": \[' "$work/seg.json"
  "$prog" --sample --samples 300 --segment-shift off --json "$ex/segmented-sounding.dat" > "$work/seg.json"
  check "and not with --segment-shift off" sh -c "! grep -q segment_shifts '$work/seg.json'"
  "$prog" --sample --samples 300 --plot "$work/post.svg" "$ex/field-sounding.dat" > /dev/null
  check "--sample --plot draws the posterior's density and layer count, shaded below its DOI" \
    sh -c "grep -q 'share of samples' '$work/post.svg' && grep -q 'posterior probability' '$work/post.svg' && grep -q 'below the depth of investigation' '$work/post.svg'"
  (cd "$work/plant" && "$prog" --sample --samples 300 --plot $'s.png\nsystem("touch PWNED3")\n#.png' ./x* > /dev/null)
  check "a planted name runs nothing in the posterior's picture" test ! -e "$work/plant/PWNED3"
  # The section, and a station name that would be gnuplot's program.
  printf 'station,x,ab2,rhoa\n%s,0,1.5,100\n%s,0,3,90\n%s,0,10,60\n%s,0,30,80\n%s,0,100,200\n' \
    'x"; system("touch PWNED4"); "' 'x"; system("touch PWNED4"); "' 'x"; system("touch PWNED4"); "' \
    'x"; system("touch PWNED4"); "' 'x"; system("touch PWNED4"); "' > "$work/plant/named.csv"
  (cd "$work/plant" && "$prog" --profile named.csv --layers 2 --section named.svg > /dev/null)
  check "a planted station name runs nothing in the section" test ! -e "$work/plant/PWNED4"
  "$prog" --profile "$ex/profile-survey.csv" --section "$work/section.svg" > /dev/null
  "$prog" --profile "$ex/profile-survey.csv" --units ft --section "$work/section-ft.svg" > /dev/null
  check "--units ft labels the section's lengths in feet" grep -q 'distance (ft)' "$work/section-ft.svg"
  check "--section draws the stations and the colour bar" \
    sh -c "grep -q 'resistivity (ohm-m)' '$work/section.svg' && grep -q 'S30' '$work/section.svg'"
  check "--section draws the readings' pseudo-section and the misfit's" \
    sh -c "grep -q 'median depth (Edwards 1977)' '$work/section.svg' && grep -q 'in errors' '$work/section.svg'"
  check "a layered profile marks no station as failing" sh -c "! grep -q 'not layered here' '$work/section.svg'"
  # One station's readings zigzag by half their value, as no layered earth
  # does: it is marked as where a layered earth fails.
  awk -F, 'BEGIN { OFS = "," } $1 == "S15" { k++; $5 = $5 * (k % 2 ? 1.5 : 0.67) } { print }' \
    "$ex/profile-survey.csv" > "$work/zigzag.csv"
  "$prog" --profile "$work/zigzag.csv" --section "$work/zigzag.svg" > /dev/null
  check "a station no layered earth fits is marked" grep -q 'not layered here' "$work/zigzag.svg"
fi
# Readings with chargeability: the joint fit, a column in the report, the
# two misfits in the JSON; the same readings from a spreadsheet (BOM, CR LF,
# semicolons, decimal commas) and in ms give the same numbers.
if [ -n "${FORWARD:-}" ]; then
  "$FORWARD" --rho 100,15,400 --thk 6,14 --chargeability 5,80,10 --array schlumberger \
    --ab2 1.3,1.8,2.4,3.2,4.2,5.6,7.5,10,13,18,24,32,42,56,75,100,130,180,240,320 > "$work/ip.out"
  { echo "ab2 rhoa ma"; cat "$work/ip.out"; } > "$work/ip.dat"
  { printf '\xef\xbb\xbfAB/2;rhoa;ma (ms)\r\n'; awk '{ printf "%s;%s;%.17g\r\n", $1, $2, 4 * $3 }' "$work/ip.out" | tr . ,; } > "$work/ip-ms.csv"
  "$prog" --layers 3 "$work/ip.dat" > "$work/ip.human"
  check "the report has a column of chargeability" grep -q "m, mV/V (68% interval)" "$work/ip.human"
  check "the report gives the clay's 80 mV/V" sh -c "grep '^2 ' '$work/ip.human' | grep -q ' 80 ('"
  "$prog" --layers 3 --json "$work/ip.dat" > "$work/ip.json"
  for member in '"chargeability": ' '"chargeability_interval": \[' '"chi2_rhoa": ' '"chi2_ip": '; do
    check "the joint JSON has $member" grep -q "$member" "$work/ip.json"
  done
  "$prog" --layers 3 --json --ms-per-mv 4 "$work/ip-ms.csv" > "$work/ip-ms.json"
  check "ms with --ms-per-mv, from a spreadsheet, fits as mV/V does" \
    sh -c "grep -o '\"chargeability\": [0-9.]*' '$work/ip.json' | cut -c18-22 > '$work/a'; \
           grep -o '\"chargeability\": [0-9.]*' '$work/ip-ms.json' | cut -c18-22 > '$work/b'; cmp -s '$work/a' '$work/b'"
  check "resistivity-only JSON keeps its members" sh -c "! grep -q chargeability '$work/a.json'"
  bad "vescurve-invert: $work/ip-ms.csv:1: column 'ma (ms)' is integral chargeability in ms: give --ms-per-mv, the ms of 1 mV/V" \
    "$prog" --layers 3 "$work/ip-ms.csv"
  bad "vescurve-invert: --ip-error needs a positive number (mV/V) (vescurve-invert --help for the options)" "$prog" --ip-error 0 "$work/ip.dat"
  bad "vescurve-invert: --ms-per-mv needs a positive number (ms per mV/V) (vescurve-invert --help for the options)" "$prog" --ms-per-mv -2 "$work/ip.dat"
  bad "vescurve-invert: --sample takes resistivity alone; the data carry chargeability" "$prog" --sample "$work/ip.dat"
  # A survey with chargeability: the joint profile, m of each station and
  # layer in the report, the CSV and the JSON; the area and the section,
  # which draw resistivity alone, refuse it.
  { echo "station,x,ab2,rhoa,ma"; for i in 0 1 2 3; do
      awk -v i=$i '{ printf "S%d,%d,%s,%s,%.17g\n", i, 20 * i, $1, $2, $3 * (1 + 0.1 * i) }' "$work/ip.out"; done; } > "$work/ip-survey.csv"
  "$prog" --profile "$work/ip-survey.csv" --layers 3 --csv "$work/ip-survey-m.csv" > "$work/ip-survey.human"
  check "the joint profile reports each station's m" grep -q "chargeability, mV/V, of each layer (68% interval)" "$work/ip-survey.human"
  check "the joint profile's CSV has m columns" sh -c "head -1 '$work/ip-survey-m.csv' | grep -q ',chi2,doi_likely,doi_possible,held,m,m_low,m_high\$' && [ \$(wc -l < '$work/ip-survey-m.csv') -eq 13 ]"
  "$prog" --profile "$work/ip-survey.csv" --layers 3 --json > "$work/ip-survey.json"
  check "the joint profile's JSON has each layer's chargeability" sh -c "[ \$(grep -o '\"chargeability\": ' '$work/ip-survey.json' | wc -l) -eq 12 ] && grep -q '\"chi2_ip\": ' '$work/ip-survey.json'"
  bad "vescurve-invert: --area takes resistivity alone; the survey carries chargeability" "$prog" --area "$work/ip-survey.csv"
  bad "vescurve-invert: --section draws resistivity alone; the survey carries chargeability" \
    "$prog" --profile "$work/ip-survey.csv" --section "$work/ip-section.svg"
  bad "vescurve-invert: $work/ip-survey.csv: the joint profile of chargeability takes a layer count and the lateral strength, without the smooth model, segment shifts or constraints at stations" \
    "$prog" --profile "$work/ip-survey.csv" --fix S1:h1=6
  bad "vescurve-invert: $work/ip-survey.csv: the joint profile of chargeability takes a layer count and the lateral strength, without the smooth model, segment shifts or constraints at stations" \
    "$prog" --profile "$work/ip-survey.csv" --smooth
  # The smooth model with chargeability: its resistivity that of the same
  # readings without m_a, each layer's m beside it, the clay's peak (6 to
  # 20 m) at its depth; constraints on m and segment shifts refused.
  "$prog" --smooth --json "$work/ip.dat" > "$work/ip-smooth.json"
  cut -d' ' -f1,2 "$work/ip.dat" > "$work/ip-rho.dat"
  "$prog" --smooth --json "$work/ip-rho.dat" > "$work/rho-smooth.json"
  check "--smooth with chargeability keeps the resistivity's smooth model" \
    sh -c "grep -o '\"resistivity\": [0-9][^,]*' '$work/ip-smooth.json' > '$work/a'; grep -o '\"resistivity\": [0-9][^,]*' '$work/rho-smooth.json' > '$work/b';
           [ \$(wc -l < '$work/a') -eq 25 ] && cmp -s '$work/a' '$work/b'"
  check "--smooth with chargeability gives each layer's m and its weight" \
    sh -c "[ \$(grep -o '\"chargeability\": ' '$work/ip-smooth.json' | wc -l) -eq 25 ] && grep -q '\"chargeability_lambda\": ' '$work/ip-smooth.json'"
  "$prog" --smooth "$work/ip.dat" > "$work/ip-smooth.human"
  check "--smooth's m peaks within the clay" \
    sh -c "awk '\$1 ~ /^[0-9]+\$/ && NF >= 12 && \$6 + 0 > best { best = \$6 + 0; depth = \$12 + 0.5 * \$10 } END { exit !(depth > 6 && depth < 20 && best > 40) }' '$work/ip-smooth.human'"
  bad "vescurve-invert: $work/ip.dat: --fix m2: the smooth model fits each layer's chargeability alone; leave out constraints on m" \
    "$prog" --smooth --fix m2=5 "$work/ip.dat"
  bad "vescurve-invert: $work/ip.dat: the joint fit of chargeability takes no segment shifts" \
    "$prog" --segment-shift "$work/ip.dat"
  "$prog" --layers 3 --equivalence --json "$work/ip.dat" > "$work/ip-equiv.json"
  check "--equivalence gives each layer's m its range" \
    sh -c "[ \$(grep -o '\"chargeability_range\": \[' '$work/ip-equiv.json' | wc -l) -eq 3 ] && grep -q '\"not_run\": \"the sampler takes no chargeability\"' '$work/ip-equiv.json'"
  "$prog" --layers 3 --equivalence "$work/ip.dat" > "$work/ip-equiv.human"
  check "the report gives the clay's m its equivalence range" sh -c "grep '^2 ' '$work/ip-equiv.human' | grep -q ' 80 (equiv. '"
  # Constraints on m (mV/V) beside those on rho and h: held, bounded, the
  # bounds named in the JSON and the report; bad ones refused by name.
  "$prog" --layers 3 --json --fix m1=5 --bound m2=0:50 --bound rho2=10:20 "$work/ip.dat" > "$work/ip-fix.json"
  check "--fix m1 holds the cover's m" grep -q '"chargeability": 5, "chargeability_interval": \[5, 5\], "chargeability_fixed": true' "$work/ip-fix.json"
  check "--bound m2 below the clay's 80 mV/V holds it at its limit" \
    grep -q '"chargeability_at_limit": true, "chargeability_limits": \[0, 50\]' "$work/ip-fix.json"
  "$prog" --layers 3 --fix m3=0 "$work/ip.dat" > "$work/ip-fix.human"
  check "the report says the basement's m is held" sh -c "grep '^3\* ' '$work/ip-fix.human' | grep -q ' 0 (fixed)'"
  bad "vescurve-invert: $work/ip.dat: --fix m4: a model of 3 layers has no such parameter (m1 .. m3)" "$prog" --layers 3 --fix m4=5 "$work/ip.dat"
  bad "vescurve-invert: $work/ip.dat: --fix m2: 1000 mV/V is no chargeability: it must be at least 0 and below 1000" "$prog" --layers 3 --fix m2=1000 "$work/ip.dat"
  bad "vescurve-invert: --bound m2=-5:50: expected NAME=LOW:HIGH with numbers of at least 0 (vescurve-invert --help for the options)" \
    "$prog" --layers 3 --bound m2=-5:50 "$work/ip.dat"
  bad "vescurve-invert: $work/ip.dat: --fix z1: the joint fit of chargeability takes thicknesses, not depths; constrain h1" \
    "$prog" --layers 3 --fix z1=6 "$work/ip.dat"
  check "--layers auto fits the chargeable sounding's three layers" \
    sh -c "'$prog' --json '$work/ip.dat' | grep -o '\"chargeability\": ' | wc -l | grep -qx 3"
fi
# Readings with a phase at one frequency: vescurve-forward's |rhoa*| and
# phase fitted together, each layer's Pelton m coming back at the tau and c
# given; the same readings from a spreadsheet (BOM, CR LF, semicolons,
# decimal commas, a phase_err column) give the same model; and what does
# not go together is refused with its reason.
if [ -n "${FORWARD:-}" ]; then
  "$FORWARD" --rho 100,15,400 --thk 6,14 --m 0.01,0.2,0.02 --tau 0.05,0.05,0.05 --c 0.5,0.5,0.5 --frequency 4 \
    --array schlumberger --ab2 1.3,1.8,2.4,3.2,4.2,5.6,7.5,10,13,18,24,32,42,56,75,100,130,180,240,320 > "$work/ph.out"
  { echo "ab2 - rhoa phase"; cat "$work/ph.out"; } > "$work/ph.dat"
  { printf '\xef\xbb\xbfAB/2;Rhoa (Ohm m);Phase (mrad);Phase_err (mrad)\r\n'
    awk '{ printf "%s;%s;%s;1\r\n", $1, $3, $4 }' "$work/ph.out" | tr . ,; } > "$work/ph.csv"
  ph="--frequency 4 --tau 0.05 --c 0.5"
  # shellcheck disable=SC2086
  "$prog" --layers 3 $ph "$work/ph.dat" > "$work/ph.human"
  check "the phase fit's report has a column of m" grep -q "Pelton m, mV/V (68% interval)" "$work/ph.human"
  check "the phase fit's report gives the sulphide's 200 mV/V" sh -c "grep '^2 ' '$work/ph.human' | grep -q ' 200 ('"
  # shellcheck disable=SC2086
  "$prog" --layers 3 $ph --curve "$work/ph.curve" "$work/ph.dat" > /dev/null
  check "--curve holds the fit's |rhoa*| and phase at each reading" \
    sh -c "test \$(wc -l < '$work/ph.curve') -eq 20 && paste -d ' ' '$work/ph.out' '$work/ph.curve' |
           awk '{ if (\$1 != \$5 || \$3 / \$7 - 1 > 1e-6 || \$7 / \$3 - 1 > 1e-6 || \$4 - \$8 > 1e-3 || \$8 - \$4 > 1e-3) exit 1 }'"
  check "the phase fit's report names tau and c" grep -q "at the Pelton tau 0.05, 0.05, 0.05 s and c 0.5, 0.5, 0.5, held" "$work/ph.human"
  # shellcheck disable=SC2086
  "$prog" --layers 3 --json $ph "$work/ph.dat" > "$work/ph.json"
  for member in '"chargeability": ' '"chargeability_interval": \[' '"tau": 0.05' '"c": 0.5' '"frequency": 4' '"chi2_rhoa": ' '"chi2_ip": '; do
    check "the phase JSON has $member" grep -q "$member" "$work/ph.json"
  done
  # shellcheck disable=SC2086
  "$prog" --layers 3 --json $ph --tau 0.05,0.05,0.05 "$work/ph.csv" > "$work/ph-csv.json"
  check "a spreadsheet's phases, one tau a layer, fit as the plain file's do" \
    sh -c "grep -o '\"chargeability\": [0-9.]*' '$work/ph.json' | cut -c18-22 > '$work/a'; \
           grep -o '\"chargeability\": [0-9.]*' '$work/ph-csv.json' | cut -c18-22 > '$work/b'; cmp -s '$work/a' '$work/b'"
  # shellcheck disable=SC2086
  check "--layers auto fits the phase sounding's three layers" \
    sh -c "'$prog' --json $ph '$work/ph.dat' | grep -o '\"tau\": ' | wc -l | grep -qx 3"
  bad "vescurve-invert: $work/ph.dat: the readings carry a phase: give --frequency F (with --tau and --c) to fit it, or pass the column over with --columns" \
    "$prog" "$work/ph.dat"
  # shellcheck disable=SC2086
  bad "vescurve-invert: $work/ip.dat: --frequency fits a column phase (mrad), which the readings lack" "$prog" $ph "$work/ip.dat"
  bad "vescurve-invert: --sample takes resistivity alone; the data carry a phase" "$prog" --sample "$work/ph.dat"
  bad "vescurve-invert: --frequency fits each layer's Pelton m at the tau and c given: give --tau and --c (vescurve-invert --help for the options)" \
    "$prog" --frequency 4 --tau 0.05 "$work/ph.dat"
  bad "vescurve-invert: --c goes with --frequency F, the phase's frequency (vescurve-invert --help for the options)" "$prog" --c 0.5 "$work/ph.dat"
  bad "vescurve-invert: --frequency needs a positive number (Hz) (vescurve-invert --help for the options)" "$prog" --frequency 0 "$work/ph.dat"
  bad "vescurve-invert: --c: exponent 1 (1.5) must be above 0 and at most 1" "$prog" --frequency 4 --tau 0.05 --c 1.5 "$work/ph.dat"
  bad "vescurve-invert: --tau: tau takes one value for every layer with the automatic count, not 2" \
    "$prog" --frequency 4 --tau 0.05,1 --c 0.5 "$work/ph.dat"
  # shellcheck disable=SC2086
  bad "vescurve-invert: --sample takes resistivity alone; --frequency goes with a fit of one sounding (vescurve-invert --help for the options)" "$prog" --sample $ph "$work/ph.dat"
  # shellcheck disable=SC2086
  bad "vescurve-invert: --plot draws the DC curve, not the fit of |rhoa*| at --frequency; leave it out (vescurve-invert --help for the options)" \
    "$prog" $ph --plot "$work/ph.svg" "$work/ph.dat"
  # shellcheck disable=SC2086
  bad "vescurve-invert: $work/ph.dat: the joint fit of the phase takes a layer count (--layers N or auto) alone, without the smooth model, segment shifts, constraints or equivalence ranges" \
    "$prog" --smooth $ph "$work/ph.dat"
fi
((fails == 0)) && echo "vescurve-invert: all checks passed"
exit $((fails > 0))
