"""Data, fit and model on Matplotlib axes.

    import matplotlib.pyplot as plt, vescurve, vescurve.plot
    result = vescurve.invert(ab2, rhoa, error=err)
    fig, (left, right) = plt.subplots(1, 2)
    vescurve.plot.sounding(left, ab2, rhoa, result, error=err)
    vescurve.plot.model(right, result)

    area = vescurve.invert_area("survey.csv")
    vescurve.plot.map(area, "rho@10")     # on a new figure, or ax=...
"""
from __future__ import annotations

from typing import Any, Mapping, Optional, Union

import numpy as np
import numpy.typing as npt

from . import Result, appres


def sounding(ax: Any, ab2: npt.ArrayLike, rhoa: npt.ArrayLike, result: Optional[Result] = None,
             error: Union[float, npt.ArrayLike, None] = None, unit: str = "m") -> Any:
    """The readings (with their error bars where error is given) and, with a result,
    the fitted curve: the ideal array's curve through the spacings when every reading
    is ideal Schlumberger, else the fitted value at each reading.  Log axes."""
    ab2 = np.asarray(ab2, dtype=np.float64)
    rhoa = np.asarray(rhoa, dtype=np.float64)
    if error is None:
        ax.plot(ab2, rhoa, "o", ms=4, label="data")
    else:
        e = np.broadcast_to(np.asarray(error, dtype=np.float64), rhoa.shape)
        ax.errorbar(ab2, rhoa, yerr=[rhoa - rhoa * np.exp(-e), rhoa * np.exp(e) - rhoa], fmt="o", ms=4, label="data")
    if result is not None:
        response = np.asarray(result.response)
        ideal = np.allclose(response, appres(result.rho, result.thk, ab2.astype(np.float32)), rtol=1e-6)
        if ideal:
            spacings = np.geomspace(ab2.min(), ab2.max(), 100).astype(np.float32)
            ax.plot(spacings, appres(result.rho, result.thk, spacings), label="fitted curve")
        else:
            ax.plot(ab2, response, "x", label="fitted")
    ax.set(xscale="log", yscale="log", xlabel=f"AB/2 ({unit})", ylabel="apparent resistivity (ohm-m)")
    ax.grid(True, which="both", alpha=0.3)
    ax.legend()
    return ax


def model(ax: Any, result: Result, unit: str = "m") -> Any:
    """The fitted layers as a staircase of resistivity against depth, each layer's
    68% interval of resistivity shaded, and what lies below the depth of
    investigation (result.doi) greyed: lightly below the likely depth, more
    below the possible one.  The basement is drawn to twice the deepest
    interface, or past the possible depth."""
    depths = np.asarray(result.interfaces)
    doi = result.doi
    first = depths[0] / 5 if depths.size else 1.0
    tops = np.concatenate([[first], depths])
    bottoms = np.concatenate([depths, [max((depths[-1] if depths.size else first) * 2, doi["possible"] * 1.2)]])
    for top, bottom, layer in zip(tops, bottoms, result.layers):
        low, high = layer["resistivity_interval"]
        if low is not None and high is not None and np.isfinite(low) and np.isfinite(high):
            ax.fill_betweenx([top, bottom], low, high, color="orange", alpha=0.3, lw=0)
    rho = np.asarray(result.rho, dtype=np.float64)
    ax.step(np.repeat(rho, 2), np.ravel(np.column_stack([tops, bottoms])), where="post", color="green")
    for z, label in ((doi["likely"], "below the depth of investigation"), (doi["possible"], None)):
        if z > 0:
            ax.axhspan(z, bottoms[-1], color="grey", alpha=0.18, lw=0, label=label)
    ax.set(xscale="log", yscale="log", xlabel="resistivity (ohm-m)", ylabel=f"depth ({unit})")
    if not ax.yaxis_inverted():
        ax.invert_yaxis()
    ax.grid(True, which="both", alpha=0.3)
    return ax


def _posterior_members(p: Any) -> Mapping[str, Any]:
    """The "posterior" members of a Posterior's to_dict(), or of that dict itself
    (what vescurve.dask.map_soundings(method="sample") returns)."""
    d = p.to_dict() if hasattr(p, "to_dict") else p
    if not isinstance(d, Mapping) or not isinstance(d.get("posterior"), Mapping):
        raise TypeError("p must be a vescurve.Posterior or its to_dict(), not " + type(p).__name__)
    return d["posterior"]


def posterior(ax: Any, p: Any, unit: str = "m") -> Any:
    """The posterior of rho against depth from vescurve.sample() (a Posterior, or
    its to_dict() as vescurve.dask.map_soundings(method="sample") returns it): the
    5..95% and 16..84% bands, the median, and the best sample's staircase.  Log axes."""
    members = _posterior_members(p)
    q = {k: np.asarray(v, dtype=np.float64) for k, v in members["rho_quantiles"].items()}
    depth = np.asarray(members["depth"], dtype=np.float64)
    ax.fill_betweenx(depth, q["5"], q["95"], color="tab:blue", alpha=0.15, lw=0, label="5 .. 95%")
    ax.fill_betweenx(depth, q["16"], q["84"], color="tab:blue", alpha=0.3, lw=0, label="16 .. 84%")
    ax.plot(q["50"], depth, color="tab:blue", label="median")
    best = members["best"]["layers"]
    tops = [layer["depth"] for layer in best] + [depth[-1]]
    tops[0] = depth[0]
    rho = [layer["resistivity"] for layer in best]
    ax.step(np.repeat(rho, 2), np.ravel(np.column_stack([tops[:-1], tops[1:]])), where="post", color="black",
            lw=1, label="best sample")
    ax.set(xscale="log", yscale="log", xlabel="resistivity (ohm-m)", ylabel=f"depth ({unit})",
           ylim=(depth[-1], depth[0]))
    ax.grid(True, which="both", alpha=0.3)
    ax.legend(loc="lower left")
    return ax


def layer_count(ax: Any, p: Any) -> Any:
    """The posterior probability of each layer count, as bars (a Posterior, or its
    to_dict())."""
    counts = _posterior_members(p)["layer_count"]
    k = np.asarray([c["layers"] for c in counts])
    ax.bar(k, [c["probability"] for c in counts], color="tab:blue")
    ax.set(xlabel="layers", ylabel="posterior probability", xticks=k)
    return ax


def section(ax: Any, result: Any, unit: str = "m", cmap: str = "turbo") -> Any:
    """The section of vescurve.invert_profile(): each station's layers as a column
    coloured by log10 rho, elevation against distance, the stations marked at the
    surface and what lies below each one's depth of investigation washed out.
    Returns the image for a colour bar (plt.colorbar(image, ax=ax))."""
    from matplotlib.colors import LogNorm
    from matplotlib.patches import Rectangle
    from matplotlib.collections import PatchCollection

    x = np.asarray(result.x, dtype=float)
    top = np.asarray(result.elevation, dtype=float)
    depth = np.asarray(result.depth, dtype=float)
    rho = np.asarray(result.rho, dtype=float)
    doi = np.asarray(result.investigation_depth, dtype=float)
    gaps = np.diff(x)
    fallback = max(float(doi.max()) / 10 if len(doi) else 1.0, 1e-9)
    left = np.concatenate([[x[0] - (gaps[0] / 2 if len(gaps) and gaps[0] > 0 else fallback)], (x[:-1] + x[1:]) / 2])
    right = np.concatenate([(x[:-1] + x[1:]) / 2, [x[-1] + (gaps[-1] / 2 if len(gaps) and gaps[-1] > 0 else fallback)]])
    bottom = float((top - 1.25 * doi).min())
    cells, values, shades = [], [], []
    for i in range(len(x)):
        z = np.concatenate([[top[i]], top[i] - depth[i], [bottom]])
        for k in range(rho.shape[1]):
            lo, hi = max(z[k + 1], bottom), z[k]
            if hi > lo:
                cells.append(Rectangle((left[i], lo), right[i] - left[i], hi - lo))
                values.append(rho[i, k])
        if top[i] - doi[i] > bottom:
            shades.append(Rectangle((left[i], bottom), right[i] - left[i], top[i] - doi[i] - bottom))
    image = PatchCollection(cells, cmap=cmap, norm=LogNorm(vmin=rho.min(), vmax=rho.max()), linewidths=0)
    image.set_array(np.asarray(values))
    ax.add_collection(image)
    ax.add_collection(PatchCollection(shades, facecolor="white", alpha=0.55, linewidths=0,
                                      label="below the depth of investigation"))
    ax.plot(x, top, color="black", lw=1.5)
    ax.plot(x, top, "v", color="black", ms=5)
    ax.set(xlim=(left[0], right[-1]), ylim=(bottom, float(top.max()) + 0.05 * (float(top.max()) - bottom)),
           xlabel=f"distance ({unit})", ylabel=f"elevation ({unit})")
    return image


def _matplotlib(function: str, pyplot: bool) -> Any:
    """Matplotlib's colors module (and pyplot, for a new figure), or an
    ImportError that says what to install."""
    try:
        import matplotlib.colors
        if pyplot:
            import matplotlib.pyplot
    except ImportError as e:
        raise ImportError(f"vescurve.plot.{function} draws with Matplotlib, which this interpreter cannot import: "
                          "pip install matplotlib (Debian: python3-matplotlib)") from e
    return matplotlib


def map(result: Any, quantity: str, ax: Any = None, *, unit: str = "m", cells: int = 200,
        cmap: Optional[str] = None) -> Any:
    """The map of vescurve.invert_area()'s result that vescurve-invert --map draws
    (result.map(quantity, cells): "rho@Z", "depth@K" or "conductance@K"): the value
    over the triangulation, blank outside it and below the depth of investigation,
    with a colour bar (log for resistivity and conductance), the neighbours' ties,
    the survey's outline and the stations, open where the quantity lies below the
    station's depth of investigation.  On ax, or on a new figure's axes; returns
    the axes.  A quantity the program refuses raises ValueError."""
    m = result.map(quantity, cells)
    mpl = _matplotlib("map", ax is None)
    if ax is None:
        _, ax = mpl.pyplot.subplots(figsize=(8, 6))
    from matplotlib.collections import LineCollection

    logarithmic = m.kind != "depth"
    value = m.value
    shown = value[np.isfinite(value)]
    # Nothing seen: an empty map with its stations, on some scale.
    lo, hi = (float(shown.min()), float(shown.max())) if shown.size else ((1.0, 10.0) if logarithmic else (0.0, 1.0))
    if hi == lo:
        hi = lo * 10 ** 0.25 if logarithmic else lo + 1
    norm = mpl.colors.LogNorm(lo, hi) if logarithmic else mpl.colors.Normalize(lo, hi)
    image = ax.pcolormesh(m.x, m.y, np.ma.masked_invalid(value), shading="nearest", norm=norm,
                          cmap=cmap or ("YlOrBr" if m.kind == "depth" else "turbo"))
    x, y = np.asarray(result.fit.x, dtype=float), np.asarray(result.y, dtype=float)
    ties = np.stack([np.column_stack([x[result.edges[:, 0]], y[result.edges[:, 0]]]),
                     np.column_stack([x[result.edges[:, 1]], y[result.edges[:, 1]]])], axis=1)
    ax.add_collection(LineCollection(ties, colors="#a0a0a0", linewidths=0.5, label="neighbours"))
    ax.plot(m.outline[:, 0], m.outline[:, 1], color="black", lw=1.5, label="outline")
    seen = m.seen
    ax.plot(m.station_x[seen], m.station_y[seen], "o", color="black", ms=3, label="stations")
    if not seen.all():
        ax.plot(m.station_x[~seen], m.station_y[~seen], "o", mfc="none", mec="black", ms=4.5,
                label="below the station's depth of investigation")
    value_unit = {"resistivity": "ohm-m", "depth": unit, "conductance": "S"}[m.kind]
    words = f"{m.title(unit)} ({value_unit})"
    ax.figure.colorbar(image, ax=ax).set_label(words, parse_math=False)
    ax.set_title(f"{words}, blank below the depth of investigation", parse_math=False)
    ax.set_xlabel(f"x ({unit})", parse_math=False)
    ax.set_ylabel(f"y ({unit})", parse_math=False)
    ax.set_aspect("equal")
    ax.legend(loc="upper center", bbox_to_anchor=(0.5, -0.12), ncol=2, fontsize="small")
    return ax
