"""vescurve.invert_area: the answer and the refusals of vescurve-invert
--area, from a survey file and from columns; its triangulation as arrays,
and its pickle."""
import csv
import json
import os
import pickle
import subprocess

import numpy as np
import pytest

import vescurve

INVERT = os.environ.get("VESCURVE_INVERT")
EXAMPLES = os.environ.get("VESCURVE_EXAMPLES", os.path.join(os.path.dirname(__file__), "..", "..", "examples"))
AREA = os.path.join(EXAMPLES, "channel-area.csv")


def cli(*args):
    out = subprocess.run([INVERT, "--area", *args], capture_output=True, text=True)
    return out.returncode, out.stdout, out.stderr.strip()


@pytest.fixture(scope="module")
def tied():
    return vescurve.invert_area(AREA)


@pytest.mark.skipif(not INVERT, reason="the suite's environment names vescurve-invert")
def test_the_same_answer_as_the_program(tied):
    code, out, _ = cli(AREA, "--json")
    assert code == 0
    assert tied.to_dict() == json.loads(out)
    with open(AREA, newline="") as f:
        rows = list(csv.DictReader(f))
    columns = {k: np.array([row[k] for row in rows], dtype=float if k != "station" else object) for k in rows[0]}
    assert vescurve.invert_area(columns).to_dict() == json.loads(out)
    code, out, _ = cli(AREA, "--json", "--lateral", "0", "--fix", "S0405:z2=30")
    assert code == 0
    assert vescurve.invert_area(AREA, lateral=0, fix={"S0405": {"z2": 30}}).to_dict() == json.loads(out)


def test_the_triangulation_as_arrays(tied):
    # 12 x 10 stations: 3 V - 3 - 40 edges on the boundary, 2 V - 2 - 40 triangles.
    assert tied.edges.shape == (3 * 120 - 3 - 40, 2) and tied.edges.dtype == np.int64
    assert tied.triangles.shape == (2 * 120 - 2 - 40, 3)
    assert tied.edges.tolist() == tied.to_dict()["edges"]
    assert (tied.edges[:, 0] < tied.edges[:, 1]).all() and tied.edges.max() == 119
    assert tied.y.tolist() == [s["y"] for s in tied.to_dict()["stations"]]
    assert tied.fit.names[:2] == ["S0000", "S0100"]  # in order of x, as read and tied.fit.depth.shape == (120, 2)
    back = pickle.loads(pickle.dumps(tied))
    assert type(back) is vescurve.AreaResult and back.to_dict() == tied.to_dict()
    assert np.array_equal(back.triangles, tied.triangles)
    assert "120 stations of 3 layers, 317 edges" in repr(tied)


@pytest.mark.skipif(not INVERT, reason="the suite's environment names vescurve-invert")
def test_the_same_refusals_as_the_program(tmp_path):
    line = tmp_path / "line.csv"
    no_y = tmp_path / "no_y.csv"
    rows = open(AREA).read().splitlines()[1:]
    line.write_text("station,x,y,ab2,rhoa\n" + "".join(
        f"{f[0]},{f[1]},5,{f[3]},{f[4]}\n" for f in (r.split(",") for r in rows) if f[2] == "0"))
    no_y.write_text("station,x,ab2,rhoa\n" + "".join(f"{f[0]},{f[1]},{f[3]},{f[4]}\n" for f in (r.split(",") for r in rows)))
    for bad in (line, no_y):
        code, _, said = cli(str(bad))
        assert code == 2
        with pytest.raises(ValueError) as e:
            vescurve.invert_area(bad)
        assert said.endswith(str(e.value)), (said, str(e.value))
    with pytest.raises(TypeError, match="invert_area"):
        vescurve.invert_area(AREA, lateral_strength=3)
