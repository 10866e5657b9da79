#!/usr/bin/env python3
"""The reference values of tests/sampler_parts_test.cpp's diagnostics.

Split R-hat (Gelman et al., Bayesian Data Analysis, 3rd ed., 11.4) and the
effective sample size (Stan's: Geyer's initial monotone sequence, tau at
least 1 / log10(m n)) of fixed integer chains, in exact rational arithmetic,
the square root and the logarithm to 40 digits: an independent computation,
run once, whose printed values the test holds.
"""
from decimal import Decimal, getcontext
from fractions import Fraction as F

getcontext().prec = 40

CASES = {
    "mixing": [[3, 7, 1, 8, 4, 6, 2, 9, 5, 5, 0, 7],
               [6, 2, 8, 3, 9, 1, 5, 4, 7, 2, 6, 3],
               [4, 4, 9, 0, 6, 7, 3, 5, 8, 1, 2, 6],
               [5, 8, 2, 6, 1, 9, 4, 3, 7, 6, 0, 5]],
    "apart": [[1, 3, 2, 4, 3, 5, 2, 3, 4, 1, 2, 3, 9],
              [2, 4, 3, 1, 2, 5, 4, 3, 2, 3, 1, 4, 9],
              [7, 9, 8, 6, 9, 7, 8, 10, 6, 8, 9, 7, -9]],
    "alternating": [[3, -3, 2, -3, 3, -2, 3, -3, 2, -2],
                    [-2, 3, -3, 2, -3, 3, -2, 2, -3, 3]],
    "sticky": [[1, 1, 1, 2, 2, 2, 2, 5, 5, 5, 4, 4, 4, 4, 1, 1],
               [6, 6, 6, 6, 3, 3, 3, 2, 2, 2, 2, 2, 5, 5, 5, 6]],
    "one chain": [[2, 5, 3, 6, 4, 7, 5, 8, 6, 9]],
    "shortest": [[1, 2, 4, 3], [2, 2, 5, 1]],
    "constant apart": [[1, 1, 1, 1, 1, 1], [4, 4, 4, 4, 4, 4]],
}


def mean(v):
    return sum(v, F(0)) / len(v)


def var(v):
    m = mean(v)
    return sum(((x - m) ** 2 for x in v), F(0)) / (len(v) - 1)


def w_b(chains):
    n, m = len(chains[0]), len(chains)
    means = [mean(c) for c in chains]
    w = mean([var(c) for c in chains])
    b = F(n, m - 1) * sum(((x - mean(means)) ** 2 for x in means), F(0)) if m > 1 else F(0)
    return n, m, means, w, b, F(n - 1, n) * w + b / n


def rhat(chains):
    h = len(chains[0]) // 2
    halves = [part for c in chains for part in (c[:h], c[h:2 * h])]
    n, m, means, w, b, plus = w_b(halves)
    if w == 0:
        return 1.0 if b == 0 else float("inf")
    return float((Decimal(plus.numerator) / Decimal(plus.denominator) /
                  (Decimal(w.numerator) / Decimal(w.denominator))).sqrt())


def ess(chains):
    n, m, means, w, b, plus = w_b(chains)
    if plus == 0:
        return float(m * n)

    def rho(t):
        acov = mean([sum(((c[i] - mu) * (c[i + t] - mu) for i in range(n - t)), F(0)) / n
                     for c, mu in zip(chains, means)])
        return 1 - (w - acov) / plus

    tau, previous = F(-1), None
    for t in range(0, n - 1, 2):
        pair = rho(t) + rho(t + 1)
        if pair <= 0:
            break
        if previous is not None:
            pair = min(pair, previous)
        previous = pair
        tau += 2 * pair
    floor = 1 / Decimal(m * n).log10()
    tau_d = Decimal(tau.numerator) / Decimal(tau.denominator)
    return float(Decimal(m * n) / max(tau_d, floor))


for name, chains in CASES.items():
    print(f"{name}: rhat {rhat(chains)!r}, ess {ess(chains)!r}")
