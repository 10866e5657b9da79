#!/usr/bin/env python3
"""The sampler's mixing and its run until converged, as figures (minutes of
work: not a test).

    tools/sampler_mixing.py BIN [--samples M] [--seeds 1,7] [FILE ..]

runs `BIN --sample --json` on each file (by default examples/field-sounding.dat
and a synthetic 4-layer sounding written here: 30/300/20/150 ohm m over 3, 8
and 25 m, 24 spacings from 1 to 316 m, 3% noise) for each seed, and prints a
Markdown table: whether it converged, the recorded steps a chain, the worst
split R-hat, the least effective sample size, the wall and CPU seconds, and
the least ESS per CPU second.  Given --samples, every run is a fixed run of
that many steps: the measure of moves, BIN against BIN.  Extra options for
BIN follow `--`.
"""
import json
import math
import os
import random
import resource
import subprocess
import sys
import tempfile
import time


def synthetic(folder, forward):
    ab2 = [round(10 ** (i * 2.5 / 23), 3) for i in range(24)]
    out = subprocess.run([forward, "--rho", "30,300,20,150", "--thk", "3,8,25", "--array", "schlumberger",
                          "--ab2", ",".join(str(a) for a in ab2)], check=True, capture_output=True, text=True).stdout
    rng = random.Random(4)
    lines = ["ab2\trhoa\terr"]
    for row in out.split("\n"):
        if row.strip():
            a, r = row.split()
            lines.append(f"{a}\t{float(r) * math.exp(0.03 * rng.gauss(0, 1)):.5g}\t0.03")
    path = os.path.join(folder, "synthetic-4-layer.dat")
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")
    return path


def run(binary, path, seed, extra):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    t0 = time.monotonic()
    out = subprocess.run([binary, "--sample", "--json", "--seed", str(seed), *extra, path], check=True,
                         capture_output=True, text=True).stdout
    wall = time.monotonic() - t0
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime
    return json.loads(out), wall, cpu


def main(argv):
    if not argv:
        print(__doc__, file=sys.stderr)
        return 2
    binary, rest = argv[0], argv[1:]
    extra = []
    if "--" in rest:
        extra = rest[rest.index("--") + 1:]
        rest = rest[:rest.index("--")]
    seeds, files = [1, 7], []
    i = 0
    while i < len(rest):
        if rest[i] == "--samples":
            extra += ["--samples", rest[i + 1]]
            i += 2
        elif rest[i] == "--seeds":
            seeds = [int(s) for s in rest[i + 1].split(",")]
            i += 2
        else:
            files.append(rest[i])
            i += 1
    here = os.path.dirname(os.path.abspath(__file__))
    folder = tempfile.mkdtemp()
    if not files:
        forward = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(binary))), "forward", "vescurve-forward")
        files = [os.path.join(here, "..", "examples", "field-sounding.dat"), synthetic(folder, forward)]
    print("| file | seed | converged | steps a chain | worst R-hat (of) | least ESS (of) | wall s | CPU s | least ESS / CPU s |")
    print("|---|---|---|---|---|---|---|---|---|")
    for path in files:
        for seed in seeds:
            j, wall, cpu = run(binary, path, seed, extra)
            post = j["posterior"]
            worst = max(post["rhat"].items(), key=lambda kv: kv[1] if kv[1] == kv[1] else math.inf)
            least = min(post["ess"].items(), key=lambda kv: kv[1] if kv[1] == kv[1] else -math.inf)
            print(f"| {os.path.basename(path)} | {seed} | {j.get('converged', '-')} | {j['samples']} | "
                  f"{worst[1]:.3f} ({worst[0]}) | {least[1]:.0f} ({least[0]}) | {wall:.1f} | {cpu:.1f} | "
                  f"{least[1] / cpu:.2f} |", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
