#!/usr/bin/env bash
# vescurve-invert --area: the profile example's first twelve stations laid
# on a 4 x 3 grid give each station's model, the triangulation's edges in
# the JSON and the GeoJSON, a row a station and layer in the CSV, and the
# same bytes twice; a borehole holds at its station; a survey that is no
# area is refused in one line naming what is missing.
#   area_program_test.sh PROGRAM EXAMPLES-DIR
set -u
prog=$1 ex=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(dirname "$0")/checks.sh"

# The stations S01 .. S12 at (25 i, 25 j), spacings not exact in float32;
# the line one stays on the profile's x alone.
python3 - "$ex/profile-survey.csv" "$work" <<'PY'
import sys
rows = open(sys.argv[1]).read().splitlines()
grid, line = ["station,x,y,elevation,ab2,rhoa,err"], ["station,x,y,ab2,rhoa,err"]
for r in rows[1:]:
    f = r.split(",")
    k = int(f[0][1:]) - 1
    if k >= 12:
        continue
    grid.append(",".join([f[0], str(25.1 * (k % 4)), str(25.1 * (k // 4)), *f[2:]]))
    line.append(",".join([f[0], f[1], "7.3", *f[3:]]))
open(sys.argv[2] + "/grid.csv", "w").write("\r\n".join(grid) + "\r\n")
open(sys.argv[2] + "/line.csv", "w").write("\n".join(line) + "\n")
PY
grid=$work/grid.csv

"$prog" --area "$grid" --json --csv "$work/a.csv" --geojson "$work/a.geojson" > "$work/a.json"
check "the area inverts" test -s "$work/a.json"
check "each station's model and 23 edges (3 x 12 - 3 - 10 on the boundary)" python3 -c '
import json, sys
r = json.load(open(sys.argv[1]))
sys.exit(not (len(r["stations"]) == 12 and len(r["edges"]) == 23 and all(len(s["layers"]) == 3 for s in r["stations"])
              and r["converged"]))' "$work/a.json"
check "a CSV row a station and layer" test "$(wc -l < "$work/a.csv")" -eq 37
check "GeoJSON: 12 points with their layers, 23 edges" python3 -c '
import json, sys
f = json.load(open(sys.argv[1]))["features"]
kinds = [g["geometry"]["type"] for g in f]
sys.exit(not (kinds.count("Point") == 12 and kinds.count("LineString") == 23
              and all("layers" in g["properties"] for g in f if g["geometry"]["type"] == "Point")))' "$work/a.geojson"
"$prog" --area "$grid" --json > "$work/b.json"
check "the same input, the same bytes" cmp -s "$work/a.json" "$work/b.json"
"$prog" --area "$grid" > "$work/report.txt"
check "the report names every station" test "$(grep -c '^S' "$work/report.txt")" -eq 12
"$prog" --area "$grid" --fix S06:z2=40 --json > "$work/held.json"
check "a borehole's depth holds at its station" python3 -c '
import json, sys
r = json.load(open(sys.argv[1]))
sys.exit(not abs(next(s for s in r["stations"] if s["name"] == "S06")["layers"][2]["depth"] - 40) < 1e-9)' "$work/held.json"

# Maps: a PNG and an SVG whole, the picture's data and the input untouched;
# a map onto the survey itself, or of an interface the models lack, refused
# before anything is written.
if command -v gnuplot > /dev/null; then
  "$prog" --area "$grid" --map rho@12 "$work/rho.png" --map depth@2 "$work/depth.svg" --map conductance@1 "$work/cond.png" \
    > /dev/null
  check "the maps are drawn, a PNG whole" python3 -c '
import sys
p = open(sys.argv[1], "rb").read()
sys.exit(not (p.startswith(b"\x89PNG") and p.endswith(b"IEND\xaeB`\x82")))' "$work/rho.png"
  check "an SVG whole, with its title" sh -c 'grep -q "depth to interface 2" "$1" && tail -c 20 "$1" | grep -q "</svg>"' _ "$work/depth.svg"
  check "the conductance's map" test -s "$work/cond.png"
  cp "$grid" "$work/keep.csv"
  ln "$grid" "$work/grid.png"
  bad "vescurve-invert: --map $work/grid.png: the same file as the input $grid; name another file" \
    "$prog" --area "$grid" --map rho@12 "$work/grid.png"
  check "the survey untouched" cmp -s "$grid" "$work/keep.csv"
fi
bad "vescurve-invert: --map $work/d3.png: depth@3: the models have 3 layers, interfaces 1 to 2" \
  "$prog" --area "$grid" --map depth@3 "$work/d3.png"
bad "vescurve-invert: --map 'rho@-1': rho@Z takes a depth Z, a positive number (vescurve-invert --help for the options)" \
  "$prog" --area "$grid" --map rho@-1 "$work/r.png"
bad "vescurve-invert: --map goes with --area SURVEY (vescurve-invert --help for the options)" \
  "$prog" --profile "$ex/profile-survey.csv" --map rho@3 "$work/r.png"
check "no map written on a refusal" sh -c '! ls "$1"/d3.png "$1"/r.png 2> /dev/null' _ "$work"

bad "vescurve-invert: $ex/profile-survey.csv:2: station 'S01' has no y: an area needs each station's x and y" \
  "$prog" --area "$ex/profile-survey.csv"
bad "vescurve-invert: $work/line.csv: the stations lie on one line: invert them with --profile" "$prog" --area "$work/line.csv"
bad "vescurve-invert: --section goes with --profile SURVEY; an area has no section (vescurve-invert --help for the options)" \
  "$prog" --area "$grid" --section "$work/s.png"
bad "vescurve-invert: --profile or --area, not both (vescurve-invert --help for the options)" \
  "$prog" --profile "$grid" --area "$grid"
check "nothing written on a refusal" test ! -e "$work/s.png"

[ "$fails" -eq 0 ] && echo "all area checks passed"
exit "$fails"
