"""Inverts the field-style sounding and plots data, fit and model with Matplotlib
(vescurve.plot).

    PYTHONPATH=build/python python3 examples/invert_field_sounding.py [OUTPUT.png]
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

result = vescurve.invert(ab2, rhoa, error=err)  # the layer count by BIC
print(result)
for k, layer in enumerate(result.layers, 1):
    low, high = layer["resistivity_interval"]
    line = f"layer {k}: {layer['resistivity']:.4g} ohm-m ({low:.4g} .. {high:.4g})"
    if "thickness" in layer:
        line += f", {layer['thickness']:.4g} m thick, S = {layer['conductance']:.4g}, T = {layer['transverse_resistance']:.4g}"
    print(line)

fig, (left, right) = plt.subplots(1, 2, figsize=(11, 4.5))
vescurve.plot.sounding(left, ab2, rhoa, result, error=err)
vescurve.plot.model(right, result)
fig.tight_layout()
out = sys.argv[1] if len(sys.argv) > 1 else "field-sounding-python.png"
fig.savefig(out, dpi=100)
print("wrote", out)
