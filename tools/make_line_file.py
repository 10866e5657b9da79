#!/usr/bin/env python3
"""A large multi-electrode line file for timing the readers: dipole-dipole
readings over a line of electrodes 1 m apart, as Res2DInv's general array
or the unified data format, with rhoa printed to 4 decimals.

  make_line_file.py res2dinv|bert READINGS > FILE
"""
import random
import sys


def readings(count):
    rng = random.Random(1)
    k = 0
    a = 1
    while True:
        for n in range(1, 9):
            for x in range(0, 400):
                yield (x + a, x, x + a + n * a, x + 2 * a + n * a, round(100 * (1 + 0.1 * rng.random()), 4))
                k += 1
                if k == count:
                    return
        a += 1


def main():
    kind, count = sys.argv[1], int(sys.argv[2])
    rows = list(readings(count))
    if kind == "res2dinv":
        out = ["Timing line", "1", "11", "3", "Type of measurement (0=app. resistivity,1=resistance)", "0",
               str(len(rows)), "1", "0"]
        out += ["4 %d 0 %d 0 %d 0 %d 0 %s" % r for r in rows]
        out += ["0", "0", "0", "0"]
    else:
        top = max(max(r[:4]) for r in rows)
        out = ["%d# Number of electrodes" % (top + 1), "#x z"] + ["%d 0" % x for x in range(top + 1)]
        out += ["%d# Number of data" % len(rows), "#a b m n rhoa"]
        out += ["%d %d %d %d %s" % (r[0] + 1, r[1] + 1, r[2] + 1, r[3] + 1, r[4]) for r in rows]
        out += ["0"]
    sys.stdout.write("\r\n".join(out) + "\r\n")


if __name__ == "__main__":
    main()
