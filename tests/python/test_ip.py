"""Induced polarisation through Python: the same numbers as vescurve-forward
and vescurve-invert print, and the same refusals."""
import json
import os
import pickle
import re
import subprocess

import numpy as np
import pytest

import vescurve

FORWARD = os.environ.get("VESCURVE_FORWARD")
INVERT = os.environ.get("VESCURVE_INVERT")
needs_programs = pytest.mark.skipif(not (FORWARD and INVERT), reason="the suite's environment names the programs")

RHO, THK = [120.0, 15.0, 300.0], [2.5, 7.3]
CHARGE = [5.0, 180.0, 10.0]          # mV/V: a chargeable second layer
AB2 = [1.3, 2.1, 3.7, 6.2, 10.1, 17.9, 31.6, 55.0, 101.3]  # none exact in float32


def run(*args):
    p = subprocess.run([str(a) for a in args], capture_output=True, text=True)
    return p.returncode, p.stdout, p.stderr.strip()


def columns(text):
    return np.array([[float(x) for x in line.split()] for line in text.splitlines()])


def csv(v):
    return ",".join(repr(float(x)) for x in v)


@needs_programs
@pytest.mark.parametrize("array, keywords, options", [
    ("schlumberger", {"ab2": AB2}, ["--ab2", csv(AB2)]),
    ("schlumberger", {"ab2": AB2, "mn2": 0.5}, ["--ab2", csv(AB2), "--mn2", "0.5"]),
    ("wenner", {"a": AB2}, ["--a", csv(AB2)]),
    ("dipole-dipole", {"a": 5.0, "n": [1, 2, 3, 4]}, ["--a", "5", "--n", "1,2,3,4"]),
])
def test_chargeability_is_the_programs(array, keywords, options):
    rhoa, ma = vescurve.forward(RHO, THK, array, chargeability=CHARGE, **keywords)
    code, out, err = run(FORWARD, "--rho", csv(RHO), "--thk", csv(THK), "--array", array, *options,
                         "--chargeability", csv(CHARGE))
    assert code == 0, err
    got = columns(out)
    # The bits the program prints: its last two columns are rhoa and ma.
    assert got[:, -2].tolist() == np.asarray(rhoa, dtype=np.float64).tolist()
    assert got[:, -1].tolist() == ma.tolist()
    assert ma.dtype == np.float64 and np.all(ma > 0) and np.all(ma < max(CHARGE))
    # Without polarisation the curve is forward()'s own, bit for bit.
    assert np.array_equal(rhoa, vescurve.forward(RHO, THK, array, **keywords))


@needs_programs
def test_chargeability_at_electrodes(tmp_path):
    xy = np.array([[-30.0, 30.0, -2.5, 2.5], [0.0, 1.7, 5.1, 6.8], [-11.3, np.inf, -1.1, 1.1]])
    f = tmp_path / "electrodes.txt"
    f.write_text("".join(" ".join(repr(v) if np.isfinite(v) else "inf" for v in row) + "\n" for row in xy))
    rhoa, ma = vescurve.forward(RHO, THK, "electrodes", electrodes=xy, chargeability=CHARGE)
    code, out, err = run(FORWARD, "--rho", csv(RHO), "--thk", csv(THK), "--electrodes", f, "--chargeability", csv(CHARGE))
    assert code == 0, err
    got = columns(out)
    assert got[:, 4].tolist() == rhoa.tolist() and got[:, 5].tolist() == ma.tolist()


@needs_programs
@pytest.mark.parametrize("array, keywords, options", [
    ("schlumberger", {"ab2": AB2}, ["--ab2", csv(AB2)]),
    ("wenner", {"a": AB2[:5]}, ["--a", csv(AB2[:5])]),
])
def test_complex_resistivity_is_the_programs(array, keywords, options):
    pelton = {"m": [0.01, 0.3, 0.05], "tau": [0.01, 0.5, 0.1], "c": [1.0, 0.4, 0.6], "frequency": 0.125}
    z = vescurve.forward(RHO, THK, array, **keywords, **pelton)
    assert z.dtype == np.complex128
    code, out, err = run(FORWARD, "--rho", csv(RHO), "--thk", csv(THK), "--array", array, *options,
                         *[x for k, v in pelton.items() for x in ("--" + k, csv(np.atleast_1d(v)))])
    assert code == 0, err
    got = columns(out)
    magnitude, phase = vescurve.polar(z)
    assert got[:, -2].tolist() == magnitude.tolist() and got[:, -1].tolist() == phase.tolist()
    assert np.all(phase > 0)  # a polarisable earth
    # A half-space gives its own complex resistivity at every spacing.
    half = vescurve.forward([50.0], [], "wenner", a=[1.0, 10.0, 100.0], m=[0.2], tau=[0.1], c=[0.5], frequency=1.0)
    assert np.allclose(half, half[0], rtol=1e-6) and half[0].imag < 0


BAD_FORWARD = [  # Python's keywords, the program's options, a word both refusals carry
    ({"chargeability": [5, 1000, 10]}, ["--chargeability", "5,1000,10"], "less than 1000 mV/V"),
    ({"chargeability": [5, -1, 10]}, ["--chargeability", "5,-1,10"], "at least 0"),
    ({"chargeability": [5, 10]}, ["--chargeability", "5,10"], ""),
    ({"chargeability": [5, 1, 1], "m": [0.1] * 3, "tau": [1] * 3, "c": [1] * 3, "frequency": 1},
     ["--chargeability", "5,1,1", "--m", "0.1,0.1,0.1", "--tau", "1,1,1", "--c", "1,1,1", "--frequency", "1"],
     "two ways"),
    ({"m": [0.1] * 3, "tau": [1] * 3, "c": [1] * 3}, ["--m", "0.1,0.1,0.1", "--tau", "1,1,1", "--c", "1,1,1"],
     "frequency is missing"),
    ({"m": [0.1, 200, 0.1], "tau": [1] * 3, "c": [1] * 3, "frequency": 1},
     ["--m", "0.1,200,0.1", "--tau", "1,1,1", "--c", "1,1,1", "--frequency", "1"], "0.2 for 200 mV/V"),
    ({"m": [0.1] * 3, "tau": [1, 0, 1], "c": [1] * 3, "frequency": 1},
     ["--m", "0.1,0.1,0.1", "--tau", "1,0,1", "--c", "1,1,1", "--frequency", "1"], "tau"),
    ({"m": [0.1] * 3, "tau": [1] * 3, "c": [1, 1.5, 1], "frequency": 1},
     ["--m", "0.1,0.1,0.1", "--tau", "1,1,1", "--c", "1,1.5,1", "--frequency", "1"], "c"),
    ({"m": [0.1] * 3, "tau": [1] * 3, "c": [1] * 3, "frequency": 0},
     ["--m", "0.1,0.1,0.1", "--tau", "1,1,1", "--c", "1,1,1", "--frequency", "0"], "frequency"),
    ({"m": [0.1] * 2, "tau": [1] * 3, "c": [1] * 3, "frequency": 1},
     ["--m", "0.1,0.1", "--tau", "1,1,1", "--c", "1,1,1", "--frequency", "1"], "m"),
]


@needs_programs
@pytest.mark.parametrize("keywords, options, word", BAD_FORWARD)
def test_forward_refuses_as_the_program(keywords, options, word):
    with pytest.raises(ValueError) as e:
        vescurve.forward(RHO, THK, "schlumberger", ab2=AB2, **keywords)
    code, out, err = run(FORWARD, "--rho", csv(RHO), "--thk", csv(THK), "--array", "schlumberger", "--ab2", csv(AB2),
                         *options)
    assert code == 2 and out == "" and len(err.splitlines()) == 1
    assert word in str(e.value) and word in err
    # The library's reason, past each face's own naming of the value.
    assert re.split(r"\) |: ", str(e.value))[-1] in err.replace("--", "")  # options named as keywords


def sounding(noise_seed=None):
    ab2 = np.geomspace(1.0, 150.0, 19)
    rhoa, ma = vescurve.forward(RHO, THK, ab2=ab2.astype(np.float32), chargeability=CHARGE)
    rhoa = rhoa.astype(np.float64)
    if noise_seed is not None:
        g = np.random.default_rng(noise_seed)
        rhoa = rhoa * np.exp(0.03 * g.standard_normal(rhoa.size))
        ma = ma + g.standard_normal(ma.size)
    return ab2.astype(np.float32).astype(np.float64), rhoa, ma


@needs_programs
@pytest.mark.parametrize("layers, ma_error", [(3, None), (3, 2.0), ("auto", 1.5)])
def test_joint_fit_is_the_programs(tmp_path, layers, ma_error):
    ab2, rhoa, ma = sounding(noise_seed=7)
    f = tmp_path / "ip.txt"
    with_error = ma_error is not None
    f.write_text("ab2 rhoa ma" + (" ma_err" if with_error else "") + "\n" + "".join(
        f"{a!r} {r!r} {m!r}" + (f" {ma_error!r}" if with_error else "") + "\n" for a, r, m in zip(ab2, rhoa, ma)))
    r = vescurve.invert(ab2, rhoa, ma=ma, ma_error=ma_error, layers=0 if layers == "auto" else layers)
    code, out, err = run(INVERT, f, "--layers", layers, "--json")
    assert code == 0, err
    assert r.to_dict() == json.loads(out)
    assert isinstance(r, vescurve.Result) and isinstance(r, vescurve.JointResult)
    d = json.loads(out)
    assert r.chargeability.tolist() == [x["chargeability"] for x in d["layers"]]
    assert [list(i) for i in r.chargeability_interval] == [x["chargeability_interval"] for x in d["layers"]]
    assert (r.chi2_rhoa, r.chi2_ip) == (d["chi2_rhoa"], d["chi2_ip"]) and r.chi2 == d["chi2"]
    assert r.ma_response.shape == ma.shape
    # The chargeable layer is found chargeable.
    if len(r.rho) == 3:
        assert r.chargeability[1] > 5 * max(r.chargeability[0], r.chargeability[2])
    # A copy and a pickle keep every member.
    back = pickle.loads(pickle.dumps(r))
    assert type(back) is vescurve.JointResult and back.to_dict() == r.to_dict()


@needs_programs
def test_joint_fit_with_constraints_is_the_programs(tmp_path):
    # m held and bounded (mV/V) beside a bounded resistivity, as the
    # program's --fix and --bound take them.
    ab2, rhoa, ma = sounding(noise_seed=3)
    f = tmp_path / "ip.txt"
    f.write_text("ab2 rhoa ma\n" + "".join(f"{a!r} {r!r} {m!r}\n" for a, r, m in zip(ab2, rhoa, ma)))
    r = vescurve.invert(ab2, rhoa, ma=ma, layers=3, fix={"m3": 0}, bounds={"m2": (0, 50), "rho1": (50, 500)})
    code, out, err = run(INVERT, f, "--layers", 3, "--json", "--fix", "m3=0", "--bound", "m2=0:50",
                         "--bound", "rho1=50:500")
    assert code == 0, err
    d = json.loads(out)
    assert r.to_dict() == d
    assert r.chargeability[2] == 0 and d["layers"][2]["chargeability_fixed"] is True
    assert r.chargeability[1] <= 50 and d["layers"][1]["chargeability_limits"] == [0, 50]
    with pytest.raises(ValueError) as e:
        vescurve.invert(ab2, rhoa, ma=ma, layers=3, fix={"m4": 5})
    assert "no such parameter (m1 .. m3)" in str(e.value)


@needs_programs
def test_smooth_fit_with_chargeability_is_the_programs(tmp_path):
    # The smooth model's resistivity as without m_a, each layer's m beside.
    ab2, rhoa, ma = sounding(noise_seed=5)
    f = tmp_path / "ip.txt"
    f.write_text("ab2 rhoa ma\n" + "".join(f"{a!r} {r!r} {m!r}\n" for a, r, m in zip(ab2, rhoa, ma)))
    r = vescurve.invert(ab2, rhoa, ma=ma, smooth=True)
    code, out, err = run(INVERT, f, "--smooth", "--json")
    assert code == 0, err
    d = json.loads(out)
    assert r.to_dict() == d and isinstance(r, vescurve.JointResult)
    assert r.rho.tolist() == vescurve.invert(ab2, rhoa, smooth=True).rho.tolist()
    assert len(r.chargeability) == len(r.rho) == 25 and d["chargeability_lambda"] > 0
    assert pickle.loads(pickle.dumps(r)).to_dict() == d


def test_chargeability_of_a_resistivity_fit_is_none():
    ab2, rhoa, _ = sounding()
    r = vescurve.invert(ab2, rhoa, layers=3)
    assert type(r) is vescurve.Result and r.chargeability is None


@pytest.mark.parametrize("keywords, words", [
    ({"ma": [1.0] * 3}, "one value per reading"),
    ({"ma": "ONE"}, ""),
    ({"ma_error": 1.0}, "ma_error needs ma"),
    ({"ma": "GOOD", "ma_error": 0.0}, "must be positive"),
    ({"ma": "GOOD", "ma_error": [1.0, 2.0]}, "one per reading"),
    ({"ma": "BIG"}, "below 1000 mV/V"),
    ({"ma": "NAN"}, "below 1000 mV/V"),
    ({"ma": "GOOD", "smooth": True, "fix": {"m2": 5}}, "leave out constraints on m"),
])
def test_invert_refuses_bad_chargeability(keywords, words):
    ab2, rhoa, ma = sounding()
    given = {"GOOD": ma, "BIG": np.where(np.arange(ma.size) == 4, 1000.0, ma), "NAN": np.full(ma.size, np.nan),
             "ONE": ma[:1]}
    keywords = {k: given.get(v, v) if isinstance(v, str) else v for k, v in keywords.items()}
    with pytest.raises((ValueError, TypeError)) as e:
        vescurve.invert(ab2, rhoa, **keywords)
    assert words in str(e.value)


PELTON = {"m": [0.01, 0.2, 0.02], "tau": [0.05] * 3, "c": [0.5] * 3, "frequency": 4.0}


def phase_sounding(noise_seed=7):
    ab2 = np.geomspace(1.0, 150.0, 19).astype(np.float32).astype(np.float64)
    z = vescurve.forward(RHO, THK, ab2=ab2, **PELTON)
    rhoa, phase = vescurve.polar(z)
    g = np.random.default_rng(noise_seed)
    return ab2, rhoa * np.exp(0.03 * g.standard_normal(rhoa.size)), phase + 0.5 * g.standard_normal(phase.size)


@needs_programs
@pytest.mark.parametrize("layers, phase_error, tau", [(3, None, 0.05), (3, 0.5, [0.05] * 3), ("auto", 0.5, 0.05)])
def test_phase_fit_is_the_programs(tmp_path, layers, phase_error, tau):
    ab2, rhoa, phase = phase_sounding()
    f = tmp_path / "phase.txt"
    with_error = phase_error is not None
    f.write_text("ab2 rhoa phase" + (" phase_err" if with_error else "") + "\n" + "".join(
        f"{a!r} {r!r} {p!r}" + (f" {phase_error!r}" if with_error else "") + "\n" for a, r, p in zip(ab2, rhoa, phase)))
    r = vescurve.invert(ab2, rhoa, phase=phase, phase_error=phase_error, frequency=4, tau=tau, c=0.5,
                        layers=0 if layers == "auto" else layers)
    code, out, err = run(INVERT, f, "--layers", layers, "--json", "--frequency", "4",
                         "--tau", csv(np.atleast_1d(tau)), "--c", "0.5")
    assert code == 0, err
    assert r.to_dict() == json.loads(out)
    assert isinstance(r, vescurve.Result) and type(r) is vescurve.PhaseResult
    d = json.loads(out)
    assert r.chargeability.tolist() == [x["chargeability"] for x in d["layers"]]
    assert r.tau.tolist() == [x["tau"] for x in d["layers"]] and r.c.tolist() == [x["c"] for x in d["layers"]]
    assert (r.chi2_rhoa, r.chi2_ip, r.frequency) == (d["chi2_rhoa"], d["chi2_ip"], d["frequency"])
    assert r.phase_response.shape == phase.shape
    if len(r.rho) == 3:  # the sulphide is found chargeable
        assert r.chargeability[1] > 5 * max(r.chargeability[0], r.chargeability[2])
    back = pickle.loads(pickle.dumps(r))
    assert type(back) is vescurve.PhaseResult and back.to_dict() == r.to_dict()


@pytest.mark.parametrize("keywords, words", [
    ({"phase": "GOOD"}, "give frequency, tau and c"),
    ({"frequency": 4.0}, "go with phase"),
    ({"phase": "GOOD", "frequency": 4.0, "tau": 0.05, "c": 1.5}, "c: exponent 1 (1.5) must be above 0 and at most 1"),
    ({"phase": "GOOD", "frequency": -1.0, "tau": 0.05, "c": 0.5}, "frequency: "),
    ({"phase": "GOOD", "frequency": 4.0, "tau": [1.0, 2.0], "c": 0.5, "layers": 3}, "tau: tau takes one value"),
    ({"phase": "ONE", "frequency": 4.0, "tau": 0.05, "c": 0.5}, "19 readings need 19 phases, not 1"),
    ({"phase": "GOOD", "ma": "GOOD", "frequency": 4.0, "tau": 0.05, "c": 0.5}, "give one"),
])
def test_invert_refuses_bad_phase(keywords, words):
    ab2, rhoa, phase = phase_sounding()
    given = {"GOOD": phase, "ONE": phase[:1]}
    keywords = {k: given.get(v, v) if isinstance(v, str) else v for k, v in keywords.items()}
    with pytest.raises(ValueError) as e:
        vescurve.invert(ab2, rhoa, **keywords)
    assert words in str(e.value)


WEB_LIB = os.environ.get("VESCURVE_WEB_LIB")


@needs_programs
@pytest.mark.skipif(not WEB_LIB, reason="the suite's environment names the page's library")
@pytest.mark.parametrize("name, layers", [("ip-sulphide.dat", 3), ("ip-clay.dat", None)])
def test_page_fits_chargeability_as_the_program(name, layers):
    import ctypes
    lib = ctypes.CDLL(WEB_LIB)
    lib.vc_invert.restype = ctypes.c_char_p
    examples = os.environ.get("VESCURVE_EXAMPLES", os.path.join(os.path.dirname(__file__), "..", "..", "examples"))
    path = os.path.join(examples, name)
    got = json.loads(lib.vc_invert(open(path, "rb").read(), json.dumps({} if layers is None else {"layers": layers}).encode()))
    code, out, err = run(INVERT, path, "--layers", layers or "auto", "--json")
    assert code == 0 and "error" not in got, (err, got)
    assert got["json"] == out
    code, report, err = run(INVERT, path, "--layers", layers or "auto")
    assert got["report"] == report
    data = np.loadtxt(path, skiprows=1)
    assert len(got["fitted_ma"]) == len(data) and np.allclose(got["fitted_ma"], data[:, 2], atol=0.05)


@needs_programs
def test_joint_profile_is_the_programs(tmp_path):
    # A survey with chargeability as columns (a data frame's) and as the
    # program's survey file: the joint profile, the same numbers.
    ab2, rhoa, ma = sounding(noise_seed=11)
    cols = {"station": [], "x": [], "ab2": [], "rhoa": [], "ma": []}
    for i in range(3):
        for a, r, m in zip(ab2, rhoa, ma):
            cols["station"].append(f"S{i}"), cols["x"].append(25.0 * i)
            cols["ab2"].append(a), cols["rhoa"].append(r * (1 + 0.05 * i)), cols["ma"].append(m * (1 + 0.1 * i))
    f = tmp_path / "survey.csv"
    f.write_text("station,x,ab2,rhoa,ma\n" + "".join(
        f"{s},{x!r},{a!r},{r!r},{m!r}\n" for s, x, a, r, m in zip(*cols.values())))
    r = vescurve.invert_profile(cols, layers=3)
    code, out, err = run(INVERT, "--profile", f, "--layers", 3, "--json")
    assert code == 0, err
    assert isinstance(r, vescurve.JointProfileResult) and isinstance(r, vescurve.ProfileResult)
    assert r.to_dict() == json.loads(out)
    assert vescurve.invert_profile(f, layers=3).to_dict() == r.to_dict()
    assert r.chargeability.shape == (3, 3)
    d = json.loads(out)
    assert r.chargeability.tolist() == [[x["chargeability"] for x in s["layers"]] for s in d["stations"]]
    assert (r.chi2_rhoa, r.chi2_ip) == (d["chi2_rhoa"], d["chi2_ip"])
    back = pickle.loads(pickle.dumps(r))
    assert type(back) is vescurve.JointProfileResult and back.to_dict() == r.to_dict()
    with pytest.raises(ValueError) as e:
        vescurve.invert_profile({**cols, "ma_err": [0.0] * len(cols["ma"])}, layers=3)
    assert "ma_err" in str(e.value)
    with pytest.raises(ValueError) as e:
        vescurve.invert_profile(cols, layers=3, smooth=True)
