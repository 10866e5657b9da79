"""AreaResult.map and vescurve.plot.map: the map vescurve-invert --map draws,
checked at its nodes against each station's model as to_dict() gives it,
blank outside the stations and below what they see, refused in the
program's words, and drawn on Matplotlib axes."""
import io
import math
import os
import subprocess

import numpy as np
import pytest

import vescurve

INVERT = os.environ.get("VESCURVE_INVERT")
EXAMPLES = os.environ.get("VESCURVE_EXAMPLES", os.path.join(os.path.dirname(__file__), "..", "..", "examples"))
AREA = os.path.join(EXAMPLES, "channel-area.csv")
QUANTITIES = ["rho@10", "rho@60", "rho@230", "depth@1", "depth@2", "conductance@1", "conductance@2"]


@pytest.fixture(scope="module")
def tied():
    return vescurve.invert_area(AREA)


def triangle_survey():
    """Ten stations of noise-free readings on a right triangle of legs 300 m
    (x / 100 + y / 100 <= 3), a 30 m cover thickening eastward over a conductive
    basement; as columns."""
    ab2 = vescurve.SPACINGS[2:24].astype(np.float64)
    columns = {"station": [], "x": [], "y": [], "ab2": [], "rhoa": []}
    for i in range(4):
        for j in range(4 - i):
            rhoa = vescurve.appres([200, 20], [30 + 5 * i], ab2.astype(np.float32)).astype(np.float64)
            columns["station"] += [f"T{i}{j}"] * len(ab2)
            columns["x"] += [100.0 * i] * len(ab2)
            columns["y"] += [100.0 * j] * len(ab2)
            columns["ab2"] += list(ab2)
            columns["rhoa"] += list(rhoa)
    return {k: np.array(v, dtype=object if k == "station" else float) for k, v in columns.items()}


@pytest.fixture(scope="module")
def triangle():
    return vescurve.invert_area(triangle_survey(), layers=2)


def expected(result, quantity):
    """Each station's value, its spread (ln sqrt(high / low)), the depth it lies at
    and its depth of investigation, from the stations' layers in to_dict()."""
    name, at = quantity.split("@")
    rows = []
    for station in result.to_dict()["stations"]:
        layers = station["layers"]
        if name == "rho":
            k = max(i for i, layer in enumerate(layers) if layer["depth"] <= float(at))
            value, interval, depth = layers[k]["resistivity"], layers[k]["resistivity_interval"], float(at)
        elif name == "depth":
            layer = layers[int(at)]
            value, interval, depth = layer["depth"], layer["depth_interval"], layer["depth"]
        else:
            layer = layers[int(at) - 1]
            value, interval, depth = layer["conductance"], layer["conductance_interval"], layers[int(at)]["depth"]
        low, high = interval
        spread = math.inf if low is None or high is None or not low > 0 else math.log(high / low) / 2
        rows.append((value, spread, depth))
    value, spread, depth = (np.array(c, dtype=float) for c in zip(*rows))
    return value, spread, depth, np.asarray(result.fit.investigation_depth)


@pytest.mark.parametrize("quantity", QUANTITIES)
def test_the_nodes_at_and_between_stations_are_theirs(tied, quantity):
    # cells=23: nodes every 10 m over the 220 m x 180 m grid of stations 20 m
    # apart, so that every second node is a station and the others between
    # two lie on the grid's edges, which every triangulation of it has.
    m = tied.map(quantity, cells=23)
    assert m.step == 10 and m.x.tolist() == [10.0 * i for i in range(23)] and m.y.tolist() == [10.0 * j for j in range(19)]
    assert m.value.shape == m.spread.shape == (19, 23)
    value, spread, depth, doi = expected(tied, quantity)
    assert np.array_equal(m.station_value, value) and np.array_equal(m.station_doi, doi)
    assert np.array_equal(m.station_x, tied.fit.x) and np.array_equal(m.station_y, tied.y)
    assert np.allclose(m.station_depth, depth, rtol=1e-12)
    near = np.abs(depth - doi) < 1e-9 * doi
    assert np.array_equal(m.seen[~near], (depth <= doi)[~near])
    at = {(round(x / 10), round(y / 10)): k for k, (x, y) in enumerate(zip(tied.fit.x, tied.y))}
    checked = {"station": 0, "between": 0, "blank": 0}
    for (i, j), k in at.items():
        for di, dj in ((0, 0), (1, 0), (0, 1)):
            other = at.get((i + 2 * di, j + 2 * dj))
            if other is None:
                continue
            # The value in ln, its spread and depths linearly, halfway along an edge.
            pair = [k] if (di, dj) == (0, 0) else [k, other]
            z, reach = depth[pair].mean(), doi[pair].mean()
            if abs(z - reach) < 1e-9 * reach:
                continue
            node = m.value[j + dj, i + di], m.spread[j + dj, i + di]
            if z > reach:
                assert np.isnan(node).all(), (quantity, i, j, di, dj)
                checked["blank"] += 1
                continue
            want = np.exp(np.log(value[pair]).mean()), spread[pair].mean()
            assert node[0] == pytest.approx(want[0], rel=1e-9), (quantity, i, j, di, dj)
            assert node[1] == pytest.approx(want[1], rel=1e-9) or node[1] == want[1] == math.inf
            checked["station" if len(pair) == 1 else "between"] += 1
    # 120 stations and 218 edges of the grid, but for a depth within 1e-9 of a DOI.
    assert sum(checked.values()) >= 330 and checked["station"] + checked["between"] > 0, checked


def test_the_map_of_what_the_data_see(tied):
    # Shallow: every station sees it; deep under the survey: none does, and
    # the map is blank, its stations kept.
    shallow, deep = tied.map("rho@2"), tied.map("rho@1e5")
    assert shallow.seen.all() and np.isfinite(shallow.value).all() and shallow.value.shape == (163, 200)
    assert not deep.seen.any() and np.isnan(deep.value).all() and np.isnan(deep.spread).all()
    assert (shallow.kind, shallow.depth, shallow.layer) == ("resistivity", 2.0, None)
    assert (tied.map("conductance@2").kind, tied.map("depth@1").layer, tied.map("depth@1").depth) == ("conductance", 1, None)
    assert [tied.map(q).title("ft") for q in ("rho@12.5", "depth@2", "conductance@1")] == [
        "resistivity at 12.5 ft", "depth to interface 2", "conductance of layer 1"]
    # The outline of a rectangle of stations: its 40 boundary stations, counter-clockwise.
    ring = shallow.outline
    assert ring.shape == (41, 2) and np.array_equal(ring[0], ring[-1])
    area = 0.5 * np.sum(ring[:-1, 0] * ring[1:, 1] - ring[1:, 0] * ring[:-1, 1])
    assert area == 220 * 180
    assert "200 x 163 nodes, 120 of 120 stations seen" in repr(shallow)


def test_blank_outside_the_triangulation(triangle):
    m = triangle.map("depth@1", cells=31)  # nodes every 10 m
    assert m.step == 10 and m.value.shape == (31, 31)
    x, y = np.meshgrid(m.x, m.y)
    inside, outside = x + y < 300 - 1e-6, x + y > 300 + 1e-6
    assert m.seen.all()
    assert np.isnan(m.value[outside]).all() and np.isnan(m.spread[outside]).all()
    assert np.isfinite(m.value[inside]).all() and (m.value[inside] > 0).all()
    # Linear in x along each row of the triangle, in ln of the depth: the
    # stations' depths lie between 30 and 45 m, east of each other.
    assert m.value[0, 0] == pytest.approx(m.station_value[0], rel=1e-12)
    assert np.all(np.diff(m.value[0, :30]) > 0)
    # The outline: the triangle's three sides through its nine boundary
    # stations, counter-clockwise from the lowest corner.
    corners = [(0, 0), (100, 0), (200, 0), (300, 0), (200, 100), (100, 200), (0, 300), (0, 200), (0, 100), (0, 0)]
    assert [tuple(p) for p in m.outline.tolist()] == corners


@pytest.mark.parametrize("quantity,message", [
    ("rho@", "'rho@': rho@Z takes a depth Z, a positive number"),
    ("rho@-5", "'rho@-5': rho@Z takes a depth Z, a positive number"),
    ("rho@0", "'rho@0': rho@Z takes a depth Z, a positive number"),
    ("rho@inf", "'rho@inf': rho@Z takes a depth Z, a positive number"),
    ("rho@nan", "'rho@nan': rho@Z takes a depth Z, a positive number"),
    ("rho@10,5", "'rho@10,5': rho@Z takes a depth Z, a positive number"),
    ("depth@0", "'depth@0': depth@K takes an interface K, a whole number from 1"),
    ("depth@1.5", "'depth@1.5': depth@K takes an interface K, a whole number from 1"),
    ("conductance@x", "'conductance@x': conductance@K takes a layer K, a whole number from 1"),
    ("resistivity@10", "'resistivity@10': a map is rho@Z (the resistivity at depth Z), depth@K (the depth to "
                       "interface K) or conductance@K (the conductance of layer K)"),
    ("depth@2", "depth@2: the models have 2 layers, interfaces 1 to 1"),
    ("conductance@2", "conductance@2: the models have 2 layers, the basement's conductance unbounded; layers 1 to 1"),
])
def test_the_programs_refusals(triangle, tmp_path, quantity, message):
    with pytest.raises(ValueError) as e:
        triangle.map(quantity)
    assert str(e.value) == message
    if INVERT:
        survey = tmp_path / "triangle.csv"
        columns = triangle_survey()
        survey.write_text("station,x,y,ab2,rhoa\n" + "".join(
            f"{s},{x!r},{y!r},{a!r},{r!r}\n" for s, x, y, a, r in zip(*columns.values())))
        out = subprocess.run([INVERT, "--area", str(survey), "--layers", "2", "--map", quantity, str(tmp_path / "m.png")],
                             capture_output=True, text=True)
        assert out.returncode == 2 and ("--map " + message in out.stderr or "m.png: " + message in out.stderr), out.stderr
        assert not (tmp_path / "m.png").exists()


def test_the_other_refusals(triangle):
    for cells in (0, 1, 2001):
        with pytest.raises(ValueError, match="a map takes 2 to 2000 cells along its longer side"):
            triangle.map("rho@10", cells)
    assert triangle.map("rho@10", 2).value.shape == (2, 2)
    for bad in (10, None, ["rho@10"]):
        with pytest.raises(TypeError):
            triangle.map(bad)


@pytest.fixture
def pyplot():
    mpl = pytest.importorskip("matplotlib")
    mpl.use("Agg")
    import matplotlib.pyplot as plt
    import vescurve.plot  # noqa: F401
    yield plt
    plt.close("all")


def markers(ax, label):
    """The points of the line of a label, as (x, y) pairs."""
    lines = [line for line in ax.get_lines() if line.get_label() == label]
    return [tuple(p) for line in lines for p in np.column_stack(line.get_data()).tolist()]


def test_plot_map_draws_the_value_stations_outline_and_colour_bar(tied, pyplot):
    from matplotlib.colors import LogNorm

    m = tied.map("rho@230")
    assert 0 < m.seen.sum() < len(m.seen)  # some stations see 230 m, some do not
    ax = vescurve.plot.map(tied, "rho@230")
    fig = ax.figure
    assert len(fig.axes) == 2  # the map and its colour bar
    image = ax.collections[0]
    assert isinstance(image.norm, LogNorm)
    assert np.array_equal(np.ma.getdata(image.get_array()).ravel()[~np.ma.getmaskarray(image.get_array()).ravel()],
                          m.value[np.isfinite(m.value)])
    xy = list(zip(m.station_x.tolist(), m.station_y.tolist()))
    assert markers(ax, "stations") == [p for p, s in zip(xy, m.seen) if s]
    assert markers(ax, "below the station's depth of investigation") == [p for p, s in zip(xy, m.seen) if not s]
    assert markers(ax, "outline") == [tuple(p) for p in m.outline.tolist()]
    assert ax.get_title() == "resistivity at 230 m (ohm-m), blank below the depth of investigation"
    assert fig.axes[1].get_ylabel() == "resistivity at 230 m (ohm-m)"
    png = io.BytesIO()
    fig.savefig(png, format="png")
    assert png.getvalue()[:8] == b"\x89PNG\r\n\x1a\n"


def test_plot_map_on_given_axes(triangle, pyplot):
    fig, (left, right) = pyplot.subplots(1, 2)
    assert vescurve.plot.map(triangle, "depth@1", ax=left, unit="ft") is left
    assert type(left.collections[0].norm).__name__ == "Normalize"  # depths on a linear scale
    assert left.get_xlabel() == "x (ft)" and "depth to interface 1 (ft)" in left.get_title()
    # Nothing seen: a blank map on some scale, every station open.
    assert vescurve.plot.map(triangle, "rho@1e5", ax=right) is right
    assert markers(right, "stations") == [] and len(markers(right, "below the station's depth of investigation")) == 10
    fig.savefig(io.BytesIO(), format="svg")
    with pytest.raises(ValueError, match="rho@Z takes a depth Z"):
        vescurve.plot.map(triangle, "rho@-1", ax=right)


def test_plot_map_without_matplotlib(triangle, monkeypatch):
    import vescurve.plot

    for name in ("matplotlib", "matplotlib.colors", "matplotlib.pyplot"):
        monkeypatch.setitem(__import__("sys").modules, name, None)
    with pytest.raises(ImportError, match=r"vescurve.plot.map draws with Matplotlib.*python3-matplotlib"):
        vescurve.plot.map(triangle, "depth@1")
