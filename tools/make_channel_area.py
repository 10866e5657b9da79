#!/usr/bin/env python3
"""The synthetic area of the examples: 12 x 10 Schlumberger soundings on a
20 m grid over a buried channel, computed with vescurve-forward and given
Gaussian noise in ln rhoa.

  tools/make_channel_area.py FORWARD NOISE SEED > survey.csv
  tools/make_channel_area.py --truth           > truth.csv
  tools/make_channel_area.py --axis            > axis.csv

The earth: a dry cover of 150 ohm-m, 3 m thick, over a clay of 25 ohm-m
that fills a channel cut into a basement of 800 ohm-m.  The basement lies
14 m down, and 32 m on the channel's axis, which crosses the grid
obliquely, 30 degrees from y, through (110, 90): its depth is
14 + 18 exp(-(d / 35)^2) at a distance d from the axis.  A conductive
layer over a resistive basement is given by the data mostly as its
conductance (thickness over resistivity), so that a station alone places
the basement loosely; tied to its neighbours, it places it better.

The noise is what NOISE says (3% in the example: each reading's rhoa times
exp(N(0, NOISE)), Python's random.Random(SEED)), and the survey's err
column states it.  tools/channel_goals measures a result against the
truth: --truth gives each station's depths, --axis where the axis crosses
each row of stations.
"""
import math
import random
import subprocess
import sys

NX, NY, SPACING = 12, 10, 20.0
AB2 = [round(1.5 * (200 / 1.5) ** (k / 17), 3) for k in range(18)]
RHO = [150.0, 25.0, 800.0]
COVER = 3.0
AXIS_X, AXIS_Y, ANGLE = 110.0, 90.0, math.radians(30)


def axis_x(y):
    """Where the channel's axis crosses the line of ordinate y."""
    return AXIS_X + (y - AXIS_Y) * math.tan(ANGLE)


def basement(x, y):
    d = (x - axis_x(y)) * math.cos(ANGLE)  # the distance to the axis
    return 14.0 + 18.0 * math.exp(-((d / 35.0) ** 2))


def stations():
    for j in range(NY):
        for i in range(NX):
            yield f"S{j:02d}{i:02d}", SPACING * i, SPACING * j


def main():
    if sys.argv[1:2] == ["--truth"]:
        print("station,x,y,z1,z2")
        for name, x, y in stations():
            print(f"{name},{x:g},{y:g},{COVER:g},{basement(x, y):.6f}")
        return
    if sys.argv[1:2] == ["--axis"]:
        print("y,x")
        for j in range(NY):
            print(f"{SPACING * j:g},{axis_x(SPACING * j):.6f}")
        return
    forward, noise, seed = sys.argv[1], float(sys.argv[2]), int(sys.argv[3])
    rng = random.Random(seed)
    print("station,x,y,ab2,rhoa,err")
    for name, x, y in stations():
        thk = [COVER, basement(x, y) - COVER]
        out = subprocess.run([forward, "--rho", ",".join(map(str, RHO)), "--thk", ",".join(f"{h:.6f}" for h in thk),
                              "--array", "schlumberger", "--ab2", ",".join(map(str, AB2))],
                             check=True, capture_output=True, text=True).stdout.split("\n")
        for line in filter(None, out):
            fields = line.split()
            value = float(fields[-1]) * math.exp(rng.gauss(0.0, noise))
            print(f"{name},{x:g},{y:g},{float(fields[0]):g},{value:.5g},{noise:g}")


if __name__ == "__main__":
    main()
