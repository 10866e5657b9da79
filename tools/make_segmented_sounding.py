#!/usr/bin/env python3
"""Writes examples/segmented-sounding.dat: a Schlumberger sounding measured
with MN/2 moved in three segments, as a crew takes it, from a known model.

The curve comes from vescurve-forward (the general model at each reading's own
MN/2).  Each segment after the first carries a static shift, as near-surface
patches at the potential electrodes give one, and every reading a little
noise from a fixed seed, so the file is the same each time.
Usage: tools/make_segmented_sounding.py BUILD_DIR > examples/segmented-sounding.dat
"""
import math
import random
import subprocess
import sys

rho, thk = [60, 15, 250], [3, 12]
segments = [  # MN/2, its AB/2, and its static shift
    (0.5, [1.5, 2, 2.5, 3, 4, 5, 6, 8, 10], 1.0),
    (2.0, [8, 10, 12, 15, 20, 25, 30, 40], 1.15),
    (10.0, [30, 40, 50, 60, 80, 100, 120, 150, 200, 250, 300], 0.88),
]
forward = sys.argv[1] + '/forward/vescurve-forward'
rng = random.Random(7)
print('# Schlumberger sounding with MN/2 moved in three segments (made by tools/make_segmented_sounding.py)')
print('# true model: rho %s ohm-m, h %s m; static shifts %s' %
      (','.join(map(str, rho)), ','.join(map(str, thk)), ', '.join('%g' % s for _, _, s in segments)))
print('ab2\tmn2\trhoa\terr')
for mn2, ab2, shift in segments:
    out = subprocess.run([forward, '--rho', ','.join(map(str, rho)), '--thk', ','.join(map(str, thk)),
                          '--array', 'schlumberger', '--ab2', ','.join(map(str, ab2)),
                          '--mn2', ','.join([str(mn2)] * len(ab2))],
                         check=True, capture_output=True, text=True).stdout.split('\n')
    for line in filter(None, out):
        a, m, r = line.split()
        noisy = float(r) * shift * math.exp(rng.gauss(0, 0.015))
        print('%s\t%s\t%.4g\t0.02' % (a, m, noisy))
