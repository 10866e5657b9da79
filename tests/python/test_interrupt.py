"""Ctrl-C stops a long call: a real SIGINT to a Python process running a
sample, an inversion or a profile that would take a minute or more raises
KeyboardInterrupt within seconds.  The times are loose on purpose (the suite
runs on two busy cores): a call that ignores the signal runs on for its
minute, one that hears it stops within a fraction of a second."""
import os
import signal
import subprocess
import sys
import time

import pytest

CALLS = {
    "sample": "vescurve.sample(vescurve.SPACINGS, r, samples=5000000, threads=2)",
    "sample with progress": "vescurve.sample(vescurve.SPACINGS, r, samples=5000000, threads=2, progress=lambda f: None)",
    "invert with sampled starts": "vescurve.invert(vescurve.SPACINGS, r, sampled_starts=200000)",
    "invert of dipole-dipole with equivalence":
        "vescurve.invert(np.full(48, 10.0), dd, n=n, array='dipole-dipole', equivalence=True, max_evaluations=4000)",
    "invert_profile": "vescurve.invert_profile(survey, layers=3)",
}

PRELUDE = """
import sys, time, warnings
import numpy as np
import vescurve
warnings.simplefilter("ignore")
r = vescurve.forward([100.0, 10.0, 300.0], [5.0, 20.0])
n = list(np.arange(1.0, 9.0)) * 6
dd = vescurve.forward([100.0, 10.0, 300.0, 30.0], [5.0, 20.0, 50.0], array="dipole-dipole", a=10.0, n=n)
survey = {"station": [f"S{s}" for s in range(5000) for _ in r], "x": [10.0 * s for s in range(5000) for _ in r],
          "ab2": list(vescurve.SPACINGS) * 5000, "rhoa": list(r) * 5000}
print("ready", flush=True)
try:
    CALL
    print("finished", flush=True)
except KeyboardInterrupt:
    print("interrupted", flush=True)
"""


@pytest.mark.parametrize("what", list(CALLS))
def test_ctrl_c_stops_a_long_call(what):
    p = subprocess.Popen([sys.executable, "-c", PRELUDE.replace("CALL", CALLS[what])], stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE, text=True)
    try:
        assert p.stdout.readline().strip() == "ready"
        time.sleep(1.0)  # well into the work
        assert p.poll() is None, "the call ended before the signal"
        sent = time.monotonic()
        p.send_signal(signal.SIGINT)
        out, err = p.communicate(timeout=60)
        took = time.monotonic() - sent
    finally:
        if p.poll() is None:
            p.kill()
            p.wait()
    assert out.split() == ["interrupted"], (out, err)
    assert took < 5, f"KeyboardInterrupt {took:.1f} s after SIGINT"
