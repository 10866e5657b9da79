"""Python call overhead and forward_many scaling, beside the C++ figures of
bench_model (BM_appres_per_spacing/2, BM_appres_many).
    PYTHONPATH=build/python python3 bench/bench_python.py"""
import os
import time
import timeit

import numpy as np

import vescurve

rho = np.array([10, 100], np.float32)
thk = np.array([10], np.float32)
n = 20000
t = min(timeit.repeat(lambda: vescurve.appres(rho, thk), number=n, repeat=5)) / n
print(f"appres, 2 layers, 32 spacings: {t * 1e6:.2f} us a call")

count = 100000
rng = np.random.default_rng(1)
r = np.tile(np.array([10, 100, 20, 300, 1000], np.float32), (count, 1))
r[:, 0] += (np.arange(count) % 97).astype(np.float32)
h = np.tile(np.array([2, 5, 20, 60], np.float32), (count, 1))
base = None
for threads in (1, 2, 4, 8):
    if threads > (os.cpu_count() or 1):
        break
    t0 = time.perf_counter()
    vescurve.forward_many(r, h, threads=threads)
    dt = time.perf_counter() - t0
    base = base or count / dt
    print(f"forward_many, 100,000 five-layer models, {threads} threads: {count / dt:,.0f} curves/s "
          f"({count / dt / base / threads:.2f} of linear)")
