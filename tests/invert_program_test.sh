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
"$prog" "$ex/field-sounding.dat" --json > "$work/a.json"
"$prog" "$ex/field-sounding-semicolon.csv" --json > "$work/b.json"
check "the JSON of field-sounding.dat is the stored one" cmp -s "$work/a.json" "$ex/field-sounding.json"
check "semicolons and decimal commas read the same numbers" cmp -s "$work/a.json" "$work/b.json"
for member in '"layers": \[' '"resistivity": ' '"resistivity_interval": \[' '"thickness": ' '"thickness_interval": \[' \
              '"chi2": ' '"n": 23' '"rms_percent": ' '"iterations": ' '"converged": true'; do
  check "the JSON has $member" grep -q "$member" "$work/a.json"
done

# Constraints take effect.
"$prog" --layers 4 --fix h1=2.5 --bound rho2=20:25 --json "$ex/field-sounding.dat" > "$work/c.json"
check "--fix holds h1" grep -q '"thickness": 2.5, "thickness_interval": \[2.5, 2.5\]' "$work/c.json"
check "--start sets the layers" sh -c "'$prog' --start 150,30,300,10/2,5,30 '$ex/field-sounding.dat' | grep -q '^4\*'"

# The fitted curve.
"$prog" --curve "$work/curve" "$ex/field-sounding.dat" > /dev/null
check "--curve writes AB/2 and rhoa from 1.5 to 300" sh -c "head -1 '$work/curve' | grep -q '^1.5 ' && tail -1 '$work/curve' | grep -q '^300 '"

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
bad "vescurve-invert: $ex/field-sounding.dat: --fix h3: a model of 3 layers has no such parameter (rho1 .. rho3, h1 .. h2)" "$prog" \
    --layers 3 --fix h3=1 "$ex/field-sounding.dat"
bad "vescurve-invert: --bound rho1=5:2: LOW must be below HIGH (vescurve-invert --help for the options)" "$prog" \
    --bound rho1=5:2 "$ex/field-sounding.dat"
bad "vescurve-invert: unknown option --frobnicate (vescurve-invert --help for the options)" "$prog" --frobnicate "$ex/field-sounding.dat"

if command -v gnuplot > /dev/null; then
  "$prog" --plot "$work/p.png" "$ex/field-sounding.dat" > /dev/null
  check "--plot writes a PNG" sh -c "head -c 8 '$work/p.png' | od -An -c | grep -q 'P   N   G'"
fi
((fails == 0)) && echo "vescurve-invert: all checks passed"
exit $((fails > 0))
