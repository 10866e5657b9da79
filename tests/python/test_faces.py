"""Every face takes its words from the libraries: the same input gets the same
answer and the same refusal from the programs, the Python module and the
page's C interface (built natively here).  Each case is one row, run through
all three."""
import ctypes
import json
import os
import subprocess

import numpy as np
import pytest

import vescurve

FORWARD = os.environ.get("VESCURVE_FORWARD")
INVERT = os.environ.get("VESCURVE_INVERT")
WEB_LIB = os.environ.get("VESCURVE_WEB_LIB")
EXAMPLES = os.environ.get("VESCURVE_EXAMPLES", os.path.join(os.path.dirname(__file__), "..", "..", "examples"))

pytestmark = pytest.mark.skipif(not (FORWARD and INVERT and WEB_LIB),
                                reason="the suite's environment names the programs and the page's library")


class Page:
    """The page's C functions, as the page calls them (web/page/module.js)."""

    def __init__(self, path):
        self.lib = ctypes.CDLL(path)
        for name in ("vc_defaults", "vc_curve", "vc_invert", "vc_parse_data", "vc_result_file"):
            getattr(self.lib, name).restype = ctypes.c_char_p
        self.lib.vc_parse_data.argtypes = [ctypes.c_char_p, ctypes.c_char_p, ctypes.c_double, ctypes.c_char_p]

    @staticmethod
    def doubles(v):
        return (ctypes.c_double * max(1, len(v)))(*v)

    def defaults(self):
        return json.loads(self.lib.vc_defaults())

    def curve(self, rho, thk, array, s1, s2):
        out = (ctypes.c_double * max(1, len(s1)))()
        r = json.loads(self.lib.vc_curve(len(rho), self.doubles(rho), self.doubles(thk), array.encode(), len(s1),
                                         self.doubles(s1), self.doubles(s2), out))
        return r.get("error"), r.get("text")

    def invert(self, text, options):
        return json.loads(self.lib.vc_invert(text.encode(), json.dumps(options).encode()))


@pytest.fixture(scope="module")
def page():
    return Page(WEB_LIB)


def program(*args):
    p = subprocess.run(list(args), capture_output=True, text=True)
    return p.returncode, p.stdout, p.stderr.strip()


def python_error(call):
    with pytest.raises(ValueError) as e:
        call()
    return str(e.value)


# A forward case: the model, the array and its readings; what every face must
# say (a refusal's words), or None where every face must answer alike.
FORWARD_CASES = [
    ("a negative resistivity", [10, -1], [3], "wenner", [1], None, "resistivity 2 (-1) must be positive and finite"),
    ("a thickness missing", [10, 100], [], "wenner", [1], None, "2 resistivities need 1 thickness, not 0"),
    ("101 layers", [10] * 101, [1] * 100, "wenner", [1], None, "101 layers: the model takes 1 to 100, counting the basement"),
    ("a resistivity past float", [1e39], [], "wenner", [1], None, "resistivity 1 (1e+39) is outside the values the model takes"),
    ("MN/2 at AB/2", [10], [], "schlumberger", [10], [20], "reading 1: MN/2 20 must be at least 0 and less than AB/2 10"),
    ("a spacing past the lengths", [10], [], "wenner", [1e308], None, "reading 1: a 1e+308 is outside the lengths the model takes"),
    ("n of 0", [10], [], "dipole-dipole", [5], [0], "reading 1: dipole-dipole needs n > 0, not 0"),
    ("an unknown array", [10], [], "gradient", [5], None,
     "unknown array 'gradient': expected schlumberger, wenner, dipole-dipole, pole-dipole or pole-pole"),
    ("MN/2 = 0, the ideal array", [10, 100], [10], "schlumberger", [10.1, 33.3, 77.7], [0, 0, 0], None),
    ("MN/2 = 0 beside a finite MN/2", [10, 100], [10], "schlumberger", [10.1, 33.3], [0, 1], None),
    ("a finite MN/2", [10, 100], [10], "schlumberger", [10.1, 33.3, 77.7], [1, 1, 1], None),
    ("dipole-dipole", [10, 100, 5], [3, 20], "dipole-dipole", [5, 5, 5], [1, 2, 3], None),
]


def cli_forward(rho, thk, array, s1, s2):
    args = [FORWARD, "--rho", ",".join(map(repr, rho))]
    if thk:
        args += ["--thk", ",".join(map(repr, thk))]
    first, second = ("--ab2", "--mn2") if array == "schlumberger" else ("--a", "--n")
    args += ["--array", array, first, ",".join(map(repr, s1))]
    if s2 is not None:
        args += [second, ",".join(map(repr, s2))]
    return program(*args)


def python_forward(rho, thk, array, s1, s2):
    if array == "schlumberger":
        return vescurve.forward(rho, thk, array=array, ab2=s1, mn2=s2)
    if array in ("dipole-dipole", "pole-dipole"):
        return vescurve.forward(rho, thk, array=array, a=s1, n=s2)
    return vescurve.forward(rho, thk, array=array, a=s1)


@pytest.mark.parametrize("what, rho, thk, array, s1, s2, refusal", FORWARD_CASES, ids=[c[0] for c in FORWARD_CASES])
def test_forward_faces_agree(page, what, rho, thk, array, s1, s2, refusal):
    status, out, err = cli_forward(rho, thk, array, s1, s2)
    page_error, page_text = page.curve(rho, thk, array, s1, s2 if s2 is not None else [0] * len(s1))
    if refusal is not None:
        assert status == 2 and refusal in err, err
        assert refusal in python_error(lambda: python_forward(rho, thk, array, s1, s2))
        # The page's interface takes len(rho) - 1 thicknesses by construction.
        if len(thk) + 1 == len(rho):
            assert page_error is not None and refusal in page_error, page_error
        return
    assert status == 0, err
    cli_values = [line.split()[-1] for line in out.splitlines()]
    py_values = python_forward(rho, thk, array, s1, s2)
    assert page_error is None, page_error
    # The same values: the programs' and the page's text, the module's bits.
    # An ideal reading (MN/2 = 0) is the 70-point filter's float32, which the
    # page writes in its float form and the program in its double form.
    ideal = [array == "schlumberger" and (s2 is None or s2[i] == 0) for i in range(len(s1))]
    same = lambda v, i: np.float32(v) if ideal[i] else np.float64(v)
    cli = [same(float(v), i) for i, v in enumerate(cli_values)]
    assert cli == [same(float(v), i) for i, v in enumerate(page_text)]
    assert cli == [same(v, i) for i, v in enumerate(np.asarray(py_values, dtype=np.float64))]


def test_the_defaults_are_the_libraries(page):
    d = page.defaults()
    assert d["error"] == vescurve.DEFAULT_ERROR == 0.03
    assert d["max_layers"] == vescurve.MAX_LAYERS == 100
    assert tuple(a["name"] for a in d["arrays"]) == vescurve.ARRAYS
    usage = program(INVERT, "--help")[1]
    assert "(default 0.03)" in usage and "1 to 6 by BIC" in usage


def test_the_programs_version_is_the_modules():
    for prog in (INVERT, FORWARD):
        assert program(prog, "--version") == (0, f"{os.path.basename(prog)} {vescurve.__version__}\n", "")


# An inversion case: the options as each face spells them, and the refusal
# all must give (None: all must give the same result).
FIELD = os.path.join(EXAMPLES, "field-sounding.dat")
INVERT_CASES = [
    ("automatic", [], {}, {}, None),
    ("three layers, a thickness fixed", ["--layers", "3", "--fix", "h1=2"], {"layers": 3, "fix": {"h1": 2.0}},
     {"layers": 3, "fix": {"h1": 2}}, None),
    ("a bound", ["--layers", "3", "--bound", "rho2=20:40"], {"layers": 3, "bounds": {"rho2": (20, 40)}},
     {"layers": 3, "bounds": {"rho2": [20, 40]}}, None),
    ("a depth fixed", ["--layers", "3", "--fix", "z2=20"], {"layers": 3, "fix": {"z2": 20.0}},
     {"layers": 3, "fix": {"z2": 20}}, None),
    ("a depth bounded", ["--layers", "4", "--bound", "z3=30:60"], {"layers": 4, "bounds": {"z3": (30, 60)}},
     {"layers": 4, "bounds": {"z3": [30, 60]}}, None),
    ("a depth above the thicknesses", ["--layers", "3", "--fix", "h1=30", "--fix", "z2=20"],
     {"layers": 3, "fix": {"h1": 30.0, "z2": 20.0}}, {"layers": 3, "fix": {"h1": 30, "z2": 20}},
     "z2: 20 is not below the depth 30 that the constraints above it give"),
    ("a depth above a bounded thickness", ["--layers", "3", "--fix", "z2=30", "--bound", "h1=40:50"],
     {"layers": 3, "fix": {"z2": 30.0}, "bounds": {"h1": (40, 50)}}, {"layers": 3, "fix": {"z2": 30}, "bounds": {"h1": [40, 50]}},
     "z2: 30 is not below the depth 40 that the constraints above it give"),
    ("a depth above the free layers' least", ["--layers", "3", "--fix", "z2=1e-30"], {"layers": 3, "fix": {"z2": 1e-30}},
     {"layers": 3, "fix": {"z2": 1e-30}},
     "z2: 1e-30 is not below the depth 0.3 that the constraints above it give, each free layer at least 0.3 thick"),
    ("equivalence ranges", ["--layers", "3", "--equivalence"], {"layers": 3, "equivalence": True},
     {"layers": 3, "equivalence": True}, None),
    ("equivalence with a delta chi2", ["--equivalence", "4"], {"equivalence": 4.0}, {"equivalence": 4}, None),
    ("equivalence of the smooth model", ["--smooth", "--equivalence"], {"smooth": True, "equivalence": True},
     {"smooth": True, "equivalence": True}, "equivalence ranges are of a layer count, not the smooth model"),
    ("a parameter the model lacks", ["--layers", "2", "--fix", "h9=1"], {"layers": 2, "fix": {"h9": 1.0}},
     {"layers": 2, "fix": {"h9": 1}}, "h9: a model of 2 layers has no such parameter (rho1 .. rho2, h1 .. h1, z1 .. z1)"),
    ("101 layers", ["--layers", "101"], {"layers": 101}, {"layers": 101}, "expected a count from 1 to 100, or auto"),
    ("an unknown array", ["--array", "gradient"], {"array": "gradient"}, {"array": "gradient"},
     "expected schlumberger, wenner, dipole-dipole, pole-dipole or pole-pole"),
]


@pytest.mark.parametrize("what, cli, py, web, refusal", INVERT_CASES, ids=[c[0] for c in INVERT_CASES])
def test_invert_faces_agree(page, what, cli, py, web, refusal):
    text = open(FIELD).read()
    status, out, err = program(INVERT, "--json", *cli, FIELD)
    rows = [line.split() for line in text.splitlines() if line[:1].isdigit()]
    ab2, rhoa, error = np.array(rows, dtype=np.float64).T
    got = page.invert(text, web)
    if refusal is not None:
        assert status == 2 and refusal in err, err
        assert refusal in python_error(lambda: vescurve.invert(ab2, rhoa, error=error, **py))
        assert "error" in got and refusal in got["error"], got
        return
    assert status == 0, err
    assert got["json"] == out
    assert vescurve.invert(ab2, rhoa, error=error, **py).to_dict() == json.loads(out)


def test_the_page_interface_refuses_what_it_cannot_take(page):
    """Counts and kinds from the page's JavaScript may be anything: a refusal, never a crash."""
    out = (ctypes.c_double * 4)()
    for nl in (0, -1, 1000):
        r = json.loads(page.lib.vc_curve(nl, page.doubles([10]), page.doubles([]), b"wenner", 1, page.doubles([1]),
                                         page.doubles([0]), out))
        assert "error" in r
    r = json.loads(page.lib.vc_curve(1, page.doubles([10]), page.doubles([]), b"wenner", -5, page.doubles([1]),
                                     page.doubles([0]), out))
    assert "error" in r
    page.lib.vc_result_file.argtypes = [ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p]
    for nl in (0, -3):
        assert "error" in json.loads(page.lib.vc_result_file(nl, page.doubles([10]), page.doubles([])))
    assert len(page.lib.vc_result_file(2, page.doubles([10, 100]), page.doubles([10]))) == 800
    assert "error" in json.loads(page.lib.vc_result_file(1, page.doubles([-10]), page.doubles([])))


def test_sample_faces_agree(tmp_path):
    """vescurve-invert --sample --json and vescurve.sample().to_dict() are one posterior, bit for bit."""
    text = open(FIELD).read()
    rows = [line.split() for line in text.splitlines() if line[:1].isdigit()]
    ab2, rhoa, error = np.array(rows, dtype=np.float64).T
    ensemble = tmp_path / "ensemble.csv"
    status, out, err = program(INVERT, "--sample", "--samples", "400", "--seed", "7", "--json", "--ensemble",
                               str(ensemble), FIELD)
    assert status == 0, err
    p = vescurve.sample(ab2, rhoa, error=error, samples=400, seed=7, threads=1)
    assert p.to_dict() == json.loads(out)
    post = json.loads(out)["posterior"]
    assert set(post["rho_quantiles"]) == {"5", "16", "50", "84", "95"}
    assert sum(c["probability"] for c in post["layer_count"]) == pytest.approx(1)
    assert np.array_equal(p.rho_quantiles["50"], post["rho_quantiles"]["50"])
    lines = ensemble.read_text().splitlines()
    assert lines[0].startswith("chain,layers,chi2,noise,rho1,") and len(lines) - 1 == len(p.ensemble["chi2"])
    assert np.array_equal(p.ensemble["layers"], [int(line.split(",")[1]) for line in lines[1:]])
    # The prior's ranges, given: the same in both faces, and in the settings.
    status, out, err = program(INVERT, "--sample", "--samples", "300", "--rho-range", "2:2000", "--depth-range", "0.5:100",
                               "--json", FIELD)
    assert status == 0, err
    ranged = vescurve.sample(ab2, rhoa, error=error, samples=300, rho_range=(2, 2000), depth_range=(0.5, 100))
    assert ranged.to_dict() == json.loads(out)
    assert json.loads(out)["rho_range"] == [2, 2000] and json.loads(out)["depth_range"] == [0.5, 100]
    for cli, words in [(["--sample", "--layers", "3"], "--sample samples the layer count"),
                       (["--sample", "--rho-range", "5"], "--rho-range: expected LOW < HIGH, both from 1e-30 to 1e+30"),
                       (["--sample", "--depth-range", "9:1"], "--depth-range: expected LOW < HIGH, both from 1e-30 to 1e+30"),
                       (["--ensemble", str(tmp_path / "e.csv")], "--ensemble goes with --sample"),
                       (["--sample", "--chains", "1"], "chains: expected a count from 2 to 64"),
                       (["--sample", "--samples", "x"], "--samples: expected a count from 100 to 10000000")]:
        status, out, err = program(INVERT, *cli, FIELD)
        assert status == 2 and words in err, (cli, err)
    with pytest.raises(ValueError, match="chains: expected a count from 2 to 64"):
        vescurve.sample(ab2, rhoa, chains=1)
    with pytest.raises(TypeError, match="samples must be an int or 'auto', not float"):
        vescurve.sample(ab2, rhoa, samples=1e3)
