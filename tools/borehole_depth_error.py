#!/usr/bin/env python3
"""What one borehole does for its neighbours: the synthetic profile
(tools/synthetic_profile.py) inverted with and without the basement's true
depth fixed at one station, over noise draws, and the RMS relative error of
the depths at the stations within 3 station spacings of it (itself left out).

  tools/borehole_depth_error.py FORWARD INVERT [DRAWS [NOISE [MODEL [STATION [LATERAL]]]]]

MODEL is synthetic_profile.py's (thin by default: a clay whose bottom the
data resolve poorly; step: the examples' profile).  The borehole stands at
S08 (x = 70 m) by default, away from the step's basement at x = 150 m, so
that its neighbours share its depth; it gives the clay's bottom, z2.  Prints a line a
draw and the RMS over all of them, without and with the borehole, and
their ratio.
"""
import json
import math
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, __file__.rsplit("/", 1)[0])
from synthetic_profile import STATIONS, truth  # noqa: E402

REACH = 3  # station spacings


def depth_errors(result, near, model):
    """Squared relative errors of z1 and z2 at the stations near, summed."""
    sums = [0.0, 0.0]
    for st in result["stations"]:
        if st["name"] not in near:
            continue
        _, z = truth(st["x"], model)
        depths = [layer["depth"] for layer in st["layers"][1:]]
        for k in range(2):
            sums[k] += (depths[k] / z[k] - 1) ** 2
    return sums


def invert(invert_program, survey, lateral, extra):
    out = subprocess.run([invert_program, "--profile", survey, "--layers", "3", "--lateral", lateral, "--json", *extra],
                         check=True, capture_output=True, text=True).stdout
    return json.loads(out)


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    forward, invert_program = sys.argv[1], sys.argv[2]
    draws = int(sys.argv[3]) if len(sys.argv) > 3 else 10
    noise = float(sys.argv[4]) if len(sys.argv) > 4 else 0.03
    model = sys.argv[5] if len(sys.argv) > 5 else "thin"
    hole = int(sys.argv[6][1:]) if len(sys.argv) > 6 else 8
    lateral = sys.argv[7] if len(sys.argv) > 7 else "5"
    name = f"S{hole:02d}"
    x0 = STATIONS[hole - 1]
    spacing = STATIONS[1] - STATIONS[0]
    near = {f"S{i + 1:02d}" for i, x in enumerate(STATIONS) if 0 < abs(x - x0) <= REACH * spacing + 1e-9}
    _, z = truth(x0, model)
    fix = ["--fix", f"{name}:z2={z[1]:g}"]
    here = os.path.dirname(os.path.abspath(__file__))
    totals = {"without": [0.0, 0.0], "with": [0.0, 0.0]}
    halved = 0  # draws whose z2 error the borehole halves at least
    print(f"model {model}, lateral {lateral}: borehole {name} (x = {x0:g} m) z2 = {z[1]:g} m; {len(near)} stations "
          f"within {REACH} spacings; {draws} draws, noise {noise:g}, seeds 1..{draws}")
    with tempfile.TemporaryDirectory() as d:
        for seed in range(1, draws + 1):
            survey = os.path.join(d, f"survey{seed}.csv")
            text = subprocess.run([sys.executable, os.path.join(here, "synthetic_profile.py"), forward, str(noise), str(seed),
                                   model],
                                  check=True, capture_output=True, text=True).stdout
            with open(survey, "w") as f:
                f.write(text)
            line = [f"seed {seed}"]
            draw = {}
            for label, extra in (("without", []), ("with", fix)):
                sums = draw[label] = depth_errors(invert(invert_program, survey, lateral, extra), near, model)
                for k in range(2):
                    totals[label][k] += sums[k]
                line.append(f"{label}: z1 {100 * math.sqrt(sums[0] / len(near)):.1f}% "
                            f"z2 {100 * math.sqrt(sums[1] / len(near)):.1f}%")
            halved += draw["with"][1] <= 0.25 * draw["without"][1]  # squared errors
            print("  ".join(line), flush=True)
    n = draws * len(near)
    rms = {label: [math.sqrt(s / n) for s in sums] for label, sums in totals.items()}
    for label in ("without", "with"):
        print(f"{label:8s} RMS over {n} station-draws: z1 {100 * rms[label][0]:.2f}%  z2 {100 * rms[label][1]:.2f}%")
    print(f"ratio with/without: z1 {rms['with'][0] / rms['without'][0]:.3f}  z2 {rms['with'][1] / rms['without'][1]:.3f}; "
          f"z2's error at least halved in {halved} of {draws} draws")


if __name__ == "__main__":
    main()
