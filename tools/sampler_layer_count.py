#!/usr/bin/env python3
"""The sampler's layer count against its cap: on the field example and on
synthetic soundings of 3 and 4 layers with 3 and 5% noise, the posterior's
probability of each count at caps of 8 and 16 layers, its most probable count,
P(k = cap), the greatest contrast between neighbours drawn, and the worst
split R-hat and least ESS.  A figure for choosing the prior, not a test.

    tools/sampler_layer_count.py BUILD-DIR [SEEDS]      (default seeds 1,2)
"""
import csv
import json
import math
import os
import random
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

build = sys.argv[1]
seeds = [int(s) for s in (sys.argv[2] if len(sys.argv) > 2 else "1,2").split(",")]
invert = os.path.join(build, "invert", "vescurve-invert")
forward = os.path.join(build, "forward", "vescurve-forward")
here = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
work = tempfile.mkdtemp()
spacings = [1, 1.5, 2, 3, 4, 5, 6, 8, 10, 12, 15, 20, 25, 30, 40, 50, 60, 80, 100, 120, 150, 200, 250, 300]


def synthetic(name, rho, thk, noise, seed, errors):
    """A sounding of the earth with log-normal noise, its error column or none."""
    out = subprocess.run([forward, "--rho", ",".join(map(str, rho)), "--thk", ",".join(map(str, thk)),
                          "--array", "schlumberger", "--ab2", ",".join(map(str, spacings))],
                         capture_output=True, text=True, check=True).stdout.split()
    r = random.Random(seed)
    path = os.path.join(work, name)
    with open(path, "w") as f:
        f.write("ab2\trhoa\terr\n" if errors else "ab2\trhoa\n")
        for a, v in zip(out[0::2], out[1::2]):
            v = float(v) * math.exp(noise * r.gauss(0, 1))
            f.write(f"{a}\t{v:.5g}\t{noise}\n" if errors else f"{a}\t{v:.5g}\n")
    return path


data = [
    ("field example", os.path.join(here, "examples", "field-sounding.dat")),
    ("3 layers, 3%", synthetic("s3.dat", [100, 20, 300], [3, 12], 0.03, 3, True)),
    ("4 layers, 5%", synthetic("s4.dat", [50, 300, 15, 500], [2, 6, 20], 0.05, 4, True)),
    ("3 layers, 5%, no errors", synthetic("s3n.dat", [100, 20, 300], [3, 12], 0.05, 5, False)),
]


def run(job):
    path, cap, seed = job
    models = os.path.join(work, f"models-{os.path.basename(path)}-{cap}-{seed}.csv")
    out = subprocess.run([invert, "--sample", "--max-layers", str(cap), "--seed", str(seed), "--json",
                          "--ensemble", models, path], capture_output=True, text=True, check=True)
    d = json.loads(out.stdout)
    contrast = 0
    with open(models) as f:
        rows = csv.reader(f)
        next(rows)
        for row in rows:
            k = int(row[1])
            rho = [float(x) for x in row[4:4 + k]]
            contrast = max([contrast] + [abs(math.log(rho[i + 1] / rho[i])) for i in range(k - 1)])
    post = d["posterior"]
    return ([c["probability"] for c in post["layer_count"]], math.exp(contrast), max(post["rhat"].values()),
            min(post["ess"].values()))


jobs = [(path, cap, seed) for _, path in data for cap in (8, 16) for seed in seeds]
with ThreadPoolExecutor(3) as pool:
    results = dict(zip(jobs, pool.map(run, jobs)))
print("| data | cap | seed | most probable | P(cap) | P(k), k = 1, 2, .. | largest contrast | worst R-hat | least ESS |")
print("|---|---|---|---|---|---|---|---|---|")
for name, path in data:
    for cap in (8, 16):
        for seed in seeds:
            pk, contrast, rhat, ess = results[(path, cap, seed)]
            print(f"| {name} | {cap} | {seed} | {pk.index(max(pk)) + 1} | {pk[-1]:.3f} | "
                  f"{' '.join(f'{p:.2f}' for p in pk)} | {contrast:.3g} | {rhat:.2f} | {ess:.0f} |")
