"""vescurve.read_line: the library's line readers from Python, the record as
vescurve-convert --to json gives it, to_survey() as --to survey writes it,
and the refusals naming the file and the line."""
import json
import math
import os
import subprocess

import numpy as np
import pytest

import vescurve

CONVERT = os.environ.get("VESCURVE_CONVERT")
FIXTURES = os.environ.get("VESCURVE_LINE_FIXTURES",
                          os.path.join(os.path.dirname(__file__), "..", "fixtures", "lines"))
FILES = ["ares-dd.2dm", "ares-ip.2dm", "lippmann-dd.tx0", "lippmann-wenner-comma.tx0", "electra-wenner.ele",
         "syscal-bin.csv", "res2dinv-pd.dat", "bert-ip.dat", "abem-lund.ohm"]


def fixture(name):
    return os.path.join(FIXTURES, name)


def convert(*args):
    out = subprocess.run([CONVERT, *args], capture_output=True, text=True)
    return out.returncode, out.stdout, out.stderr.strip()


def none_as(v, missing):
    return missing if v is None else v


@pytest.mark.skipif(not CONVERT, reason="the suite's environment names vescurve-convert")
@pytest.mark.parametrize("name", FILES)
def test_the_record_the_program_gives(name):
    code, out, _ = convert(fixture(name), "--to", "json")
    assert code == 0
    want = json.loads(out)
    line = vescurve.read_line(fixture(name))
    assert line.format == want["format"]
    assert line.electrodes.dtype == np.float64 and line.electrodes.shape == (len(want["electrodes"]), 3)
    assert line.electrodes.tolist() == want["electrodes"]
    r = line.readings
    assert len(line) == len(want["readings"]) == len(r["rhoa"])
    for key, missing in (("a", -1), ("b", -1), ("m", -1), ("n", -1)):
        assert r[key].dtype == np.int64
        assert r[key].tolist() == [none_as(w[key], missing) for w in want["readings"]]
    for key in ("resistance", "rhoa", "ip", "error"):
        got = r[key].tolist()
        expected = [none_as(w[key], math.nan) for w in want["readings"]]
        assert len(got) == len(expected)
        for g, e in zip(got, expected):
            assert g == e or (math.isnan(g) and math.isnan(e)), (key, g, e)
    units = {w["ip_unit"] for w in want["readings"]} - {None}
    if units:
        assert {line.ip_unit} == units


@pytest.mark.skipif(not CONVERT, reason="the suite's environment names vescurve-convert")
@pytest.mark.parametrize("name, drop", [("lippmann-wenner-comma.tx0", None), ("res2dinv-pd.dat", None),
                                        ("ares-ip.2dm", "void"), ("ares-dd.2dm", "all")])
def test_to_survey_writes_what_the_program_writes(name, drop):
    args = [fixture(name), "--to", "survey"] + (["--drop", drop] if drop else [])
    code, out, _ = convert(*args)
    assert code == 0
    assert vescurve.read_line(fixture(name)).to_survey(drop=drop) == out


def test_what_the_files_say():
    ip = vescurve.read_line(fixture("ares-ip.2dm"))
    assert (ip.format, ip.array, ip.spacing, ip.ip_unit) == ("ares", "dipole-dipole", 0.5, "mV/V")
    assert ip.readings["ip"][0] == pytest.approx(3.2764, abs=1e-12)
    assert math.isnan(ip.readings["rhoa"][2])  # a void row
    assert ip.readings["line"].tolist() == [14, 15, 16, 17]
    e = vescurve.read_line(fixture("electra-wenner.ele"), format="electra")
    assert e.title == "wenner-line-2.electra" and e.ip_unit is None
    assert e.electrodes[5].tolist() == [1.5, 0, -0.25]
    pole = vescurve.read_line(fixture("res2dinv-pd.dat"))
    assert (pole.readings["b"] == -1).all()  # the remote electrode
    assert "lippmann" in vescurve.LINE_FORMATS
    assert repr(ip) == "<vescurve.Line: ares, 9 electrodes, 4 readings>"


def test_refusals_name_the_file_and_the_line(tmp_path):
    cut = tmp_path / "cut.ele"
    text = open(fixture("electra-wenner.ele"), "rb").read()
    cut.write_bytes(text[: text.rindex(b"\r\n4\t3\t4") + 2])
    with pytest.raises(ValueError, match=r"cut\.ele:22: the file ends before reading 4 of 4$"):
        vescurve.read_line(cut)
    empty = tmp_path / "empty.2dm"
    empty.write_bytes(b"")
    with pytest.raises(ValueError, match=r"empty\.2dm: an empty file"):
        vescurve.read_line(empty)
    with pytest.raises(ValueError, match=r"empty\.2dm: no 'Measured data:' line"):
        vescurve.read_line(empty, format="ares")
    with pytest.raises(ValueError, match=r"^format: unknown format 'csv' \(one of res2dinv, "):
        vescurve.read_line(fixture("ares-dd.2dm"), format="csv")
    with pytest.raises(ValueError, match=r"lippmann-dd\.tx0:31: no 'Measured data:' line before the file ends$"):
        vescurve.read_line(fixture("lippmann-dd.tx0"), format="ares")
    with pytest.raises(OSError):
        vescurve.read_line(tmp_path / "none.tx0")
    void = vescurve.read_line(fixture("ares-dd.2dm"))
    with pytest.raises(ValueError, match=r"ares-dd\.2dm:19: a void reading"):
        void.to_survey()
    with pytest.raises(ValueError, match=r"^drop: unknown reason 'noisy'"):
        void.to_survey(drop="noisy")


def test_a_line_pickles_and_copies():
    import copy
    import pickle
    line = vescurve.read_line(fixture("ares-ip.2dm"))
    state = line.__getstate__()
    assert state["line"]["meta"]["ip"] == "mV/V" and state["path"].endswith("ares-ip.2dm")
    for back in [pickle.loads(pickle.dumps(line, p)) for p in range(pickle.HIGHEST_PROTOCOL + 1)] + [
            copy.copy(line), copy.deepcopy(line)]:
        assert type(back) is vescurve.Line and back is not line
        assert repr(back) == repr(line) and back.ip_unit == line.ip_unit
        assert np.array_equal(back.electrodes, line.electrodes)
        for k, v in line.readings.items():
            assert np.array_equal(back.readings[k], v, equal_nan=v.dtype.kind == "f"), k
        with pytest.raises(ValueError, match="void reading"):
            back.to_survey()
    # A state whose readings name electrodes it lacks, or with an IP unit of
    # none of the names, is none of a line's.
    far = copy.deepcopy(state)
    far["line"]["readings"][0]["a"] = 99
    percent = copy.deepcopy(state)
    percent["line"]["meta"]["ip"] = "percent"
    for bad in (far, percent, {"line": state["line"]}, (1,)):
        with pytest.raises(ValueError, match=r"not the state of a vescurve\.Line"):
            vescurve.Line.__new__(vescurve.Line).__setstate__(bad)


def lippmann_line(path, array):
    """A Lippmann file of 30 electrodes 1 m apart and three readings at each of
    its stations: Schlumberger (n = 1 to 3) or dipole-dipole (n = 2, 4, 6),
    or both ("mixed", six readings a station, the Schlumberger ones with
    MN = 2 m about the dipole-dipole ones' midpoints)."""
    rows = []
    for mid in range(8, 22):
        for n in (1, 2, 3):
            if array == "schlumberger":
                a = mid - n - 1
                abmn = (a, a + 2 * n + 1, a + n, a + n + 1)
                rows.append(abmn + (100 + mid + 3 * n,))
            if array == "mixed":
                a = mid - n - 1
                abmn = (a, a + 2 * n + 2, a + n, a + n + 2)
                rows.append(abmn + (100 + mid + 3 * n,))
            if array in ("dipole-dipole", "mixed"):
                a = mid - 1 - n
                abmn = (a, a + 1, a + 2 * n + 2, a + 2 * n + 1)  # A.B.....N.M
                rows.append(abmn + (110 + mid + 3 * n,))
    text = ["* Data file > line.tx0", "* Electrode separation (m) = 1,000"]
    text += [f"* Electrode [{k + 1:3d}] x y z (m) = {k:.3f} 0.000 0.000" for k in range(30)]
    text += ["* Data ****", "* num A B M N rho", "* - - - - - Ohmm"]
    text += [f"{k + 1} {a + 1} {b + 1} {m + 1} {n + 1} {rho}" for k, (a, b, m, n, rho) in enumerate(rows)]
    path.write_bytes("\n".join(text).encode("latin-1"))
    return str(path)


@pytest.mark.parametrize("array", ["schlumberger", "dipole-dipole"])
def test_invert_profile_takes_a_line_as_its_survey(tmp_path, array):
    line = vescurve.read_line(lippmann_line(tmp_path / "line.tx0", array))
    survey = tmp_path / "survey.csv"
    survey.write_text(line.to_survey())
    want = vescurve.invert_profile(str(survey), array=array, layers=1).to_dict()
    assert len(want["stations"]) == 14
    assert vescurve.invert_profile(line, layers=1).to_dict() == want  # the array the line's readings are
    assert vescurve.invert_profile(line, array=array, layers=1).to_dict() == want


def test_invert_profile_takes_a_line_as_the_program_takes_its_file(tmp_path):
    # Void readings set aside, as --profile FILE does: the same answer from
    # the record and from the file's path.
    ares = fixture("ares-dd.2dm")
    from_line = vescurve.invert_profile(vescurve.read_line(ares), layers=1).to_dict()
    assert from_line == vescurve.invert_profile(ares, layers=1).to_dict()
    with pytest.raises(ValueError, match=r"ares-dd\.2dm: no station of the line has the 10 readings"):
        vescurve.invert_profile(vescurve.read_line(ares), layers=5)
    # The line's electrodes say its array: another one is refused.
    line = vescurve.read_line(lippmann_line(tmp_path / "line.tx0", "dipole-dipole"))
    with pytest.raises(ValueError, match=r"^array: its readings are dipole-dipole readings, not schlumberger"):
        vescurve.invert_profile(line, array="schlumberger", layers=1)
    # Readings by their own electrodes (a line of mixed arrays, and its
    # survey) are of no one array: any array given is refused.
    mixed = vescurve.read_line(lippmann_line(tmp_path / "mixed.tx0", "mixed"))
    survey = tmp_path / "mixed.csv"
    survey.write_text(mixed.to_survey())
    assert len(vescurve.invert_profile(mixed, layers=1).to_dict()["stations"]) == 14
    for given in (mixed, str(survey)):
        for array in ("schlumberger", "dipole-dipole"):
            with pytest.raises(ValueError, match=r"^array: its readings are placed by their own electrodes "
                               rf"\(xa, xb, xm, xn\), not {array} readings"):
                vescurve.invert_profile(given, array=array, layers=1)


def test_invert_takes_one_sounding_of_readings_by_their_electrodes(tmp_path):
    # Dipole-dipole (a = 2, n = 1 to 6) beside Wenner-Schlumberger (a = 2,
    # n = 1 to 8) and pole-dipole (B remote) about one midpoint over three
    # layers: invert() takes them by their electrodes and finds the layers;
    # read_data gives the same electrodes from a file of xa, xb, xm, xn
    # columns, so that invert(**d) is the same fit.
    e = [(-(n + 2), -n, n, n + 2) for n in range(1, 7)]
    e += [(-(2 * n + 1), 2 * n + 1, -1, 1) for n in range(1, 9)]
    e += [(-2 * n - 1, math.inf, -1, 1) for n in range(1, 5)]
    xy = np.array(e, dtype=float)
    rho, thk = [100.0, 20.0, 300.0], [2.0, 4.0]
    rhoa = vescurve.forward(rho, thk, "electrodes", electrodes=xy)
    fit = vescurve.invert(rhoa=rhoa, electrodes=xy, layers=3)
    got = fit.to_dict()["layers"]
    for layer, want in zip(got, rho):
        assert abs(layer["resistivity"] - want) < 1e-4 * want
    for layer, want in zip(got, thk):
        assert abs(layer["thickness"] - want) < 1e-4 * want
    f = tmp_path / "mixed.csv"
    # As a spreadsheet saves it: semicolons, decimal commas, CR LF.
    rows = ["xa;xb;xm;xn;rhoa"] + [";".join(f"{v!r}".replace(".", ",") for v in (*r, v)) for r, v in zip(e, rhoa)]
    f.write_bytes(("\r\n".join(rows) + "\r\n").encode())
    d = vescurve.read_data(f)
    assert "ab2" not in d and np.array_equal(d["electrodes"], xy)
    del d["line"]
    assert vescurve.invert(**d, layers=3).to_dict() == vescurve.invert(rhoa=rhoa, electrodes=xy, error=d["error"],
                                                                       layers=3).to_dict()
    # No array applies to them, and one given is refused, as --array is.
    with pytest.raises(ValueError, match=r"^array: its readings are placed by their own electrodes \(xa, xb, xm, xn\), "
                       "not wenner readings"):
        vescurve.invert(rhoa=rhoa, electrodes=xy, layers=3, array="wenner")
    for call, says in [(lambda: vescurve.invert(xy[:, 0], rhoa, electrodes=xy), "give ab2 or electrodes, not both"),
                       (lambda: vescurve.invert(rhoa=rhoa, electrodes=xy, mn2=1), "leave out mn2 and n"),
                       (lambda: vescurve.invert(rhoa=rhoa[:3], electrodes=xy), "one value per row of electrodes"),
                       (lambda: vescurve.invert(rhoa=rhoa, electrodes=xy[:, :3]), r"shape \(n, 4\)")]:
        with pytest.raises(ValueError, match=says):
            call()
    with pytest.raises(TypeError, match="rhoa must be a number or an array of numbers, not NoneType"):
        vescurve.invert(electrodes=xy)
