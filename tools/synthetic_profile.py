#!/usr/bin/env python3
"""The synthetic profile of the examples: 30 Schlumberger soundings, 10 m
apart, over a dipping clay layer and a basement with a step, computed with
vescurve-forward and given Gaussian noise in ln rhoa.

  tools/synthetic_profile.py FORWARD NOISE SEED [MODEL] > survey.csv
  tools/synthetic_profile.py --truth [MODEL]             > truth.csv

MODEL is "step" (the default, the examples') or "thin": a thin clay, 3 m
of 10 ohm-m under a cover dipping from 5 to 7 m, over a resistive basement,
whose thickness and resistivity the data give only as their ratio (its
conductance): the clay's bottom is then poorly resolved, as where a
borehole helps most.

The truth is also what tools/profile_depth_error.py measures a result against.
"""
import math
import random
import subprocess
import sys

STATIONS = [10.0 * i for i in range(30)]
AB2 = [round(1.5 * (300 / 1.5) ** (k / 19), 3) for k in range(20)]


def truth(x, model="step"):
    """rho (cover, clay, basement) and the depths of the clay and the basement."""
    if model == "thin":
        top = 5.0 + x * 2.0 / 290.0
        return [100.0, 10.0, 1000.0], [top, top + 3.0]
    clay = 4.0 + x * 12.0 / 290.0         # the clay's top dips from 4 to 16 m
    basement = 28.0 if x < 150 else 44.0  # a step of 16 m at x = 150
    return [150.0, 15.0, 2000.0], [clay, basement]


def elevation(x):
    return 100.0 + 6.0 * math.sin(x / 70.0)


def main():
    if sys.argv[1:2] == ["--truth"]:
        model = sys.argv[2] if len(sys.argv) > 2 else "step"
        print("station,x,z1,z2")
        for i, x in enumerate(STATIONS):
            _, z = truth(x, model)
            print(f"S{i + 1:02d},{x:g},{z[0]:g},{z[1]:g}")
        return
    forward, noise, seed = sys.argv[1], float(sys.argv[2]), int(sys.argv[3])
    model = sys.argv[4] if len(sys.argv) > 4 else "step"
    rng = random.Random(seed)
    print("station,x,elevation,ab2,rhoa,err")
    for i, x in enumerate(STATIONS):
        rho, z = truth(x, model)
        thk = [z[0], z[1] - z[0]]
        out = subprocess.run([forward, "--rho", ",".join(map(str, rho)), "--thk", ",".join(map(str, thk)),
                              "--array", "schlumberger", "--ab2", ",".join(map(str, AB2))],
                             check=True, capture_output=True, text=True).stdout.split("\n")
        for line in filter(None, out):
            fields = line.split()
            ab2, rhoa = fields[0], fields[-1]
            value = float(rhoa) * math.exp(rng.gauss(0.0, noise))
            print(f"S{i + 1:02d},{x:g},{elevation(x):.2f},{float(ab2):g},{value:.5g},{noise:g}")


if __name__ == "__main__":
    main()
