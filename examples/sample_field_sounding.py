"""Samples the posterior of the field-style sounding and draws it with vescurve.plot:
the data with the best sample's curve, rho against depth with its bands, and the
layer count.

    PYTHONPATH=build/python python3 examples/sample_field_sounding.py [OUTPUT.png]
"""
import os
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt
import numpy as np

import vescurve
import vescurve.plot

here = os.path.dirname(os.path.abspath(__file__))
ab2, rhoa, err = np.loadtxt(os.path.join(here, "field-sounding.dat"), skiprows=3, unpack=True)

# A fixed run of 20000 steps a chain, the same figure on any machine; without
# samples the chains run until they converge or for at most max_time (30 s).
p = vescurve.sample(ab2, rhoa, error=err, seed=1, samples=20000)
print(p)
print("P(layers):", " ".join(f"{k}: {x:.3f}" for k, x in enumerate(p.layer_probability, 1) if x > 0))
print("split R-hat:", {k: round(v, 3) for k, v in p.rhat.items()})

fig, (left, middle, right) = plt.subplots(1, 3, figsize=(14, 4.5), gridspec_kw={"width_ratios": [3, 3, 1.4]})
best = p.to_dict()["posterior"]["best"]["layers"]
rho = np.array([layer["resistivity"] for layer in best], np.float32)
thk = np.array([layer["thickness"] for layer in best[:-1]], np.float32)
left.errorbar(ab2, rhoa, yerr=[rhoa - rhoa * np.exp(-err), rhoa * np.exp(err) - rhoa], fmt="o", ms=4, label="data")
spacings = np.geomspace(ab2.min(), ab2.max(), 100).astype(np.float32)
left.plot(spacings, vescurve.appres(rho, thk, spacings), color="black", lw=1, label="best sample")
left.set(xscale="log", yscale="log", xlabel="AB/2 (m)", ylabel="apparent resistivity (ohm-m)")
left.grid(True, which="both", alpha=0.3)
left.legend()
vescurve.plot.posterior(middle, p)
vescurve.plot.layer_count(right, p)
fig.tight_layout()
out = sys.argv[1] if len(sys.argv) > 1 else "field-posterior.png"
fig.savefig(out, dpi=100)
print("wrote", out)
