#!/usr/bin/env python3
"""RMS relative error of a profile's interface depths against the synthetic
profile's truth (tools/synthetic_profile.py --truth), over the stations.

  vescurve-invert --profile survey.csv --layers 3 --json | tools/profile_depth_error.py
"""
import json
import math
import sys

sys.path.insert(0, __file__.rsplit("/", 1)[0])
from synthetic_profile import truth  # noqa: E402


def main():
    r = json.load(sys.stdin)
    sums, count = [0.0, 0.0], 0
    for st in r["stations"]:
        _, z = truth(st["x"])
        depths = [layer["depth"] for layer in st["layers"][1:]]
        if len(depths) != 2:
            sys.exit("expected 3 layers a station")
        for k in range(2):
            sums[k] += (depths[k] / z[k] - 1) ** 2
        count += 1
    rms = [math.sqrt(s / count) for s in sums]
    print(" ".join(f"z{k + 1} {100 * rms[k]:.1f}%" for k in range(2)),
          f"both {100 * math.sqrt(sum(sums) / (2 * count)):.1f}%", f"chi2/n {r['chi2_per_n']:.3f}")


if __name__ == "__main__":
    main()
