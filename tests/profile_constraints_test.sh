#!/usr/bin/env bash
# vescurve-invert --profile with constraints at stations: a fixed depth
# holds at its station and draws its neighbours towards it, a constraints
# file as a spreadsheet saves it reads as the options do, and every fault
# ends with status 2 and one line naming the option, or the file and line.
#   profile_constraints_test.sh PROGRAM EXAMPLES-DIR
set -u
prog=$1 ex=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(dirname "$0")/checks.sh"
survey=$ex/profile-survey.csv

# The depth to the second interface at a station, from the JSON.
z2() { python3 -c 'import json, sys
r = json.load(open(sys.argv[1]))
print(next(s for s in r["stations"] if s["name"] == sys.argv[2])["layers"][2]["depth"])' "$1" "$2"; }

"$prog" --profile "$survey" --json > "$work/free.json"
"$prog" --profile "$survey" --fix S08:z2=40 --json > "$work/held.json"
check "the fixed depth holds at its station" python3 -c "import sys; sys.exit(not abs($(z2 "$work/held.json" S08) - 40) < 1e-9)"
for s in S07 S09; do
  check "a neighbour ($s) is drawn deeper, towards the borehole" \
    python3 -c "import sys; sys.exit(not float('$(z2 "$work/held.json" $s)') > float('$(z2 "$work/free.json" $s)') + 1)"
done
check "a station far from it (S30) stays within a hundredth" \
  python3 -c "import sys; a, b = $(z2 "$work/held.json" S30), $(z2 "$work/free.json" S30); sys.exit(not abs(a - b) < 0.01 * b)"

# A spreadsheet's file (byte-order mark, CR LF, semicolons and decimal
# commas, blank cells, a comment and a blank line) gives what the options give.
printf '\xef\xbb\xbfStation;Parameter;Value;Lo;Hi\r\n# the borehole\r\nS08;z2;40,5;;\r\n\r\nS20;rho1;;120;140,5\r\n' > "$work/c.csv"
"$prog" --profile "$survey" --constraints "$work/c.csv" --json > "$work/file.json"
"$prog" --profile "$survey" --fix S08:z2=40.5 --bound S20:rho1=120:140.5 --json > "$work/options.json"
check "a constraints file reads as --fix and --bound" cmp -s "$work/file.json" "$work/options.json"
"$prog" --profile "$survey" --fix S08:z2=15 --bound S08:z2=13:16 --json > "$work/both.json"
check "a fixed value within its bound holds" python3 -c "import sys; sys.exit(not abs($(z2 "$work/both.json" S08) - 15) < 1e-9)"

# Every refusal, one line each: the option or the file and line, then the station.
printf 'station,parameter,value,lo,hi\nS08,z2,14,13,16\n' > "$work/both.csv"
printf 'station,parameter,value,lo,hi\nS08,z2,14\nS99,z2,4\n' > "$work/unknown.csv"
printf 'station,parameter,value,lo,hi\nS08,z2,1x4\n' > "$work/number.csv"
printf 'station,parameter,value,lo\nS08,z2,14\n' > "$work/header.csv"
while IFS='|' read -r args want; do
  # shellcheck disable=SC2086
  bad "vescurve-invert: $want" "$prog" --profile "$survey" $args
done <<LIST
--fix S99:z2=3|--fix station 'S99': no station of the survey has this name
--fix S08:z4=3|--fix station 'S08': z4: a model of 3 layers has no such parameter (rho1 .. rho3, h1 .. h2, z1 .. z2)
--bound S08:z2=16:13|--bound station 'S08': z2: the bounds must satisfy 0 < LOW < HIGH
--fix S08:z1=20 --fix S08:z2=10|--fix station 'S08': z2: 10 is not below the depth 20 that the constraints above it give
--fix S08:z2=17 --bound S08:z2=13:16|--fix station 'S08': z2: the fixed value 17 lies outside its bound 13:16
--fix S08:z2=-1|--fix station 'S08': z2: the value must be positive
--fix S08:z2=1 --fix S08:z2=2|--fix station 'S08': z2: given twice
--smooth --fix S08:z2=1|--fix station 'S08': z2: the smooth model's interfaces are its own; a depth needs a layer count
--fix S08z2=17|--fix 'S08z2=17': expected STATION:NAME=VALUE (vescurve-invert --help for the options)
--bound S08:z2=13|--bound 'S08:z2=13': expected STATION:NAME=LOW:HIGH, LOW and HIGH numbers (vescurve-invert --help for the options)
--constraints $work/both.csv|--constraints $work/both.csv:2: give either value (fixed) or lo and hi (bounded)
--constraints $work/unknown.csv|--constraints $work/unknown.csv:3: station 'S99': no station of the survey has this name
--constraints $work/number.csv|--constraints $work/number.csv:2: value '1x4' is not a finite number
--constraints $work/header.csv|--constraints $work/header.csv:1: the first line must name the columns station, parameter, value, lo and hi
--constraints $work/none.csv|--constraints $work/none.csv: cannot read the file: No such file or directory
LIST
bad "vescurve-invert: --constraints goes with --profile SURVEY; a sounding takes --fix and --bound (vescurve-invert --help for the options)" \
  "$prog" --constraints "$work/both.csv" "$ex/field-sounding.dat"

[ "$fails" -eq 0 ] && echo "all constraint checks passed"
exit "$fails"
