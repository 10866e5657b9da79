"""vescurve.invert_profile: the answer and the refusals of vescurve-invert
--profile, from a survey file or from columns (a spreadsheet's, as strings
with decimal commas turned to points by the caller), and its section."""
import csv
import json
import os
import subprocess

import numpy as np
import pytest

import vescurve

INVERT = os.environ.get("VESCURVE_INVERT")
EXAMPLES = os.environ.get("VESCURVE_EXAMPLES", os.path.join(os.path.dirname(__file__), "..", "..", "examples"))
SURVEY = os.path.join(EXAMPLES, "profile-survey.csv")


def cli(*args):
    out = subprocess.run([INVERT, "--profile", *args], capture_output=True, text=True)
    return out.returncode, out.stdout, out.stderr.strip()


@pytest.mark.skipif(not INVERT, reason="the suite's environment names vescurve-invert")
@pytest.mark.parametrize("lateral", [0, 5, 40])
def test_the_same_answer_as_the_program(lateral):
    code, out, _ = cli(SURVEY, "--lateral", str(lateral), "--json")
    assert code == 0
    r = vescurve.invert_profile(SURVEY, lateral=lateral)
    assert r.to_dict() == json.loads(out)
    with open(SURVEY, newline="") as f:
        rows = list(csv.DictReader(f))
    columns = {k: np.array([row[k] for row in rows], dtype=float if k != "station" else object) for k in rows[0]}
    assert vescurve.invert_profile(columns, lateral=lateral).to_dict() == json.loads(out)
    assert r.rho.shape == (30, 3) and r.depth.shape == (30, 2)
    assert [f.to_dict()["layers"] for f in r.fits] == [s["layers"] for s in json.loads(out)["stations"]]


@pytest.mark.skipif(not INVERT, reason="the suite's environment names vescurve-invert")
def test_the_same_refusal_as_the_program(tmp_path):
    bad = tmp_path / "bad.csv"
    bad.write_text("station,x,ab2,rhoa\nA,0,1,10\nA,0,2,-1\n")
    code, _, said = cli(str(bad))
    assert code == 2
    with pytest.raises(ValueError) as e:
        vescurve.invert_profile(bad)
    assert said == f"vescurve-invert: {e.value}"
    with pytest.raises(FileNotFoundError):
        vescurve.invert_profile(tmp_path / "none.csv")


@pytest.mark.parametrize("keywords, error", [
    ({"lateral": -1}, ValueError), ({"lateral": float("nan")}, ValueError), ({"layers": 0}, ValueError),
    ({"layers": 2.5}, TypeError), ({"array": "gradient"}, ValueError), ({"error": 0}, ValueError),
])
def test_bad_options_are_refused_by_keyword(keywords, error):
    with pytest.raises(error):
        vescurve.invert_profile(SURVEY, **keywords)


def test_columns_are_checked():
    columns = {"station": ["A", "A", "A", "A"], "x": [0, 0, 1, 0], "ab2": [1, 2, 3, 4], "rhoa": [10, 11, 12, 13]}
    with pytest.raises(ValueError, match="reading 3: station 'A' stands at another place than on its reading 1"):
        vescurve.invert_profile(columns, layers=1)
    with pytest.raises(ValueError, match="no column rhoa"):
        vescurve.invert_profile({"station": ["A"], "x": [0], "ab2": [1]})
    with pytest.raises(ValueError, match="column x must hold one number a reading"):
        vescurve.invert_profile({"station": ["A", "A"], "x": [0], "ab2": [1, 2], "rhoa": [1, 2]})
    with pytest.raises(TypeError):
        vescurve.invert_profile(42)


@pytest.mark.parametrize("change, message", [
    ({"rhoa": [10, 11, 12, -13]}, "survey: reading 4: station 'B': rhoa and its error must be positive and finite"),
    ({"err": [0.03, float("nan"), 0.03, 0.03]}, "survey: reading 2: station 'A': rhoa and its error must be positive and finite"),
    ({"mn2": [0.5, 0.5, 0.5, 3]}, "survey: reading 4: station 'B': MN/2 3 must be at least 0 and less than AB/2 2"),
    ({"x": [0, 0, float("inf"), 5]}, "survey: reading 3: x inf is not a finite number"),
    ({"elevation": [1, 1, 2, 3]}, "survey: reading 4: station 'B' stands at another place than on its reading 3"),
    ({"station": ["A", "A", "B" * 201, "B"]}, "survey: reading 3: a station name of over 200 characters"),
    ({"y": [0, 0, 1]}, "survey: column y must hold one number a reading, as station does"),
])
def test_a_bad_reading_in_columns_is_named(change, message):
    """A data frame's faults name the row, as a survey file's name the line."""
    columns = {"station": ["A", "A", "B", "B"], "x": [0, 0, 5, 5], "ab2": [1, 2, 1, 2], "rhoa": [10, 11, 12, 13]}
    with pytest.raises(ValueError) as e:
        vescurve.invert_profile({**columns, **change}, layers=1)
    assert str(e.value) == message


def test_the_section_draws_every_station():
    mpl = pytest.importorskip("matplotlib")
    mpl.use("Agg")
    import matplotlib.pyplot as plt
    import vescurve.plot

    r = vescurve.invert_profile(SURVEY)
    fig, ax = plt.subplots()
    image = vescurve.plot.section(ax, r)
    # Three layers a station, each cell coloured by its resistivity.
    assert len(image.get_array()) == 90
    assert np.allclose(np.sort(image.get_array()), np.sort(r.rho.ravel()))
    plt.close(fig)


@pytest.mark.skipif(not INVERT, reason="the suite's environment names vescurve-invert")
def test_the_smooth_section_is_the_programs():
    code, out, _ = cli(SURVEY, "--smooth", "--json")
    assert code == 0
    r = vescurve.invert_profile(SURVEY, smooth=True)
    assert r.to_dict() == json.loads(out) and r.rho.shape == (30, 25)
    with pytest.raises(ValueError, match="smooth=True chooses its own layers"):
        vescurve.invert_profile(SURVEY, smooth=True, layers=3)



def dipole_dipole_line(path):
    """A dipole-dipole line over three layers (a = 2, 4 and 6 m, n = 1 to 6,
    32 electrodes) as Res2DInv's general array, saved on Windows."""
    quads = np.array([[x, x + a, x + (n + 1) * a, x + (n + 2) * a]
                      for a in (2, 4, 6) for n in range(1, 7) for x in range(0, 63, 2) if x + (n + 2) * a <= 62],
                     dtype=float)
    rhoa = vescurve.forward([100, 20, 300], [3, 8], "electrodes", electrodes=quads)
    rows = [f"4 {q[0]:g} 0 {q[1]:g} 0 {q[2]:g} 0 {q[3]:g} 0 {r!r}" for q, r in zip(quads, rhoa)]
    head = ["Dipole-dipole line", "2", "11", "0", "Type of measurement (0=app. resistivity,1=resistance)", "0",
            str(len(rows)), "1", "0"]
    path.write_bytes("\r\n".join(head + rows + ["0", "0", "0", "0"]).encode() + b"\r\n")


def test_a_line_file_inverts_as_its_array(tmp_path):
    line = tmp_path / "line.dat"
    dipole_dipole_line(line)
    r = vescurve.invert_profile(line, layers=3)
    d = r.to_dict()
    assert len(d["stations"]) == 33
    assert {s["array"] for s in d["stations"]} == {"dipole-dipole"}
    assert np.allclose(r.rho, [100, 20, 300], rtol=1e-6)
    if INVERT:
        code, out, err = cli(str(line), "--layers", "3", "--json")
        assert code == 0 and json.loads(out) == d
        assert err.endswith("33 stations of 294 dipole-dipole readings, 24 stations with too few readings left out"), err
    with pytest.raises(ValueError, match="array: its readings are dipole-dipole readings, not schlumberger"):
        vescurve.invert_profile(line, array="schlumberger")
