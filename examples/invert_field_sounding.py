"""Inverts the field-style sounding and plots data, fit and model with Matplotlib.

    PYTHONPATH=build/python python3 examples/invert_field_sounding.py [OUTPUT.png]
"""
import os
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt
import numpy as np

import vescurve

here = os.path.dirname(os.path.abspath(__file__))
ab2, rhoa, err = np.loadtxt(os.path.join(here, "field-sounding.dat"), skiprows=3, unpack=True)

result = vescurve.invert(ab2, rhoa, error=err)  # the layer count by BIC
print(result)
for k, layer in enumerate(result.layers, 1):
    low, high = layer["resistivity_interval"]
    line = f"layer {k}: {layer['resistivity']:.4g} ohm-m ({low:.4g} .. {high:.4g})"
    if "thickness" in layer:
        line += f", {layer['thickness']:.4g} m thick, S = {layer['conductance']:.4g}, T = {layer['transverse_resistance']:.4g}"
    print(line)

spacings = np.geomspace(ab2.min(), ab2.max(), 100).astype(np.float32)
fit = vescurve.appres(result.rho, result.thk, spacings)

fig, (left, right) = plt.subplots(1, 2, figsize=(11, 4.5))
left.errorbar(ab2, rhoa, yerr=[rhoa - rhoa * np.exp(-err), rhoa * np.exp(err) - rhoa], fmt="o", ms=4, label="data")
left.plot(spacings, fit, label="fitted curve")
left.set(xscale="log", yscale="log", xlabel="AB/2 (m)", ylabel="apparent resistivity (ohm-m)")
left.grid(True, which="both", alpha=0.3)
left.legend()

tops = np.concatenate([[result.thk[0] / 5], np.cumsum(result.thk)])
bottoms = np.concatenate([np.cumsum(result.thk), [tops[-1] * 2]])
for top, bottom, layer in zip(tops, bottoms, result.layers):
    low, high = layer["resistivity_interval"]
    right.fill_betweenx([top, bottom], low, high, color="orange", alpha=0.3, lw=0)
right.step(np.repeat(result.rho, 2), np.ravel(np.column_stack([tops, bottoms])), where="post", color="green")
right.set(xscale="log", yscale="log", xlabel="resistivity (ohm-m)", ylabel="depth (m)")
right.invert_yaxis()
right.grid(True, which="both", alpha=0.3)
fig.tight_layout()
out = sys.argv[1] if len(sys.argv) > 1 else "field-sounding-python.png"
fig.savefig(out, dpi=100)
print("wrote", out)
