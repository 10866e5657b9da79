"""The Python module against the C++ library's pinned bits, the programs and their files."""
import json
import os
import pathlib
import shutil
import struct
import subprocess
import sys

import numpy as np
import pytest

import vescurve

EXAMPLES = os.environ.get("VESCURVE_EXAMPLES", os.path.join(os.path.dirname(__file__), "..", "..", "examples"))

# The two-layer curve's bits, as the C++ tests pin them.
TWO_LAYER_BITS = [
    0x4120094C, 0x412014A4, 0x412036EF, 0x41208187, 0x41212EF3, 0x41229D14, 0x4125EF05, 0x412D39CC,
    0x413BC38A, 0x41537AF6, 0x41821B80, 0x41A1B126, 0x41CA47D0, 0x41F82BCA, 0x4217F7C8, 0x42377703,
    0x42588FBB, 0x42774896, 0x428E031B, 0x429CABE2, 0x42A91FD9, 0x42B28AC1, 0x42BA0584, 0x42BF50E7,
    0x42C2BE47, 0x42C4BF40, 0x42C63E4B, 0x42C6FE76, 0x42C76D9A, 0x42C7AA83, 0x42C7CFC5, 0x42C7E507,
]

# The examples' answer files: model and result file.
EXAMPLE_MODELS = {
    "two-layer": ([10, 100], [10]),
    "two-layer-descending": ([100, 10], [10]),
    "h-type": ([100, 10, 1000], [5, 20]),
    "k-type": ([10, 200, 10], [5, 20]),
    "a-type": ([10, 100, 1000], [5, 30]),
    "q-type": ([1000, 100, 10], [5, 30]),
}


def bits(a):
    return list(np.asarray(a, dtype=np.float32).view(np.uint32))


def test_spacings_are_the_programs():
    assert vescurve.SPACINGS.dtype == np.float32
    assert vescurve.SPACINGS.shape == (32,)
    assert vescurve.SPACINGS[0] == 1.0 and vescurve.SPACINGS[-1] == 7500.0
    with pytest.raises(ValueError):
        vescurve.SPACINGS[0] = 2.0  # read-only


def test_appres_has_the_pinned_bits():
    r = vescurve.appres([10, 100], [10])
    assert r.dtype == np.float32
    assert bits(r) == TWO_LAYER_BITS
    assert bits(vescurve.forward([10, 100], [10], array="schlumberger")) == TWO_LAYER_BITS


@pytest.mark.parametrize("name", sorted(EXAMPLE_MODELS))
def test_result_files_match_the_program(name, tmp_path):
    rho, thk = EXAMPLE_MODELS[name]
    out = tmp_path / "r.out"
    vescurve.write_result(str(out), vescurve.appres(rho, thk))
    with open(os.path.join(EXAMPLES, name + ".out"), "rb") as f:
        assert out.read_bytes() == f.read()
    ab2, rhoa = vescurve.read_result(os.path.join(EXAMPLES, name + ".out"))
    assert bits(ab2) == bits(vescurve.SPACINGS)
    assert np.allclose(rhoa, vescurve.appres(rho, thk), rtol=1.2e-7, atol=5e-6)  # five decimals, then a float


def test_program_writes_what_write_result_writes(tmp_path):
    exe = os.environ.get("VESCURVE_PROGRAM")
    if not exe:
        pytest.skip("VESCURVE_PROGRAM is not set")
    subprocess.run([exe], input=b"3\n40\n3\n400\n12\n8\nprog.out\n", cwd=tmp_path, check=True, capture_output=True)
    vescurve.write_result(str(tmp_path / "py.out"), vescurve.appres([40, 400, 8], [3, 12]))
    assert (tmp_path / "prog.out").read_bytes() == (tmp_path / "py.out").read_bytes()


def test_round_trip_through_result_files(tmp_path):
    rhoa = np.array([0.0, -0.0, 0.5, 12345.678, 999999.9375, 1e7, np.inf, -np.inf, np.nan] + [1.0] * 23, np.float32)
    path = str(tmp_path / "x.out")
    vescurve.write_result(path, rhoa)
    assert os.path.getsize(path) == 800
    ab2, back = vescurve.read_result(path)
    assert back[0] == 0 and np.signbit(back[1]) and back[2] == 0.5
    assert back[3] == np.float32(12345.67773)
    assert np.isnan(back[5]), "asterisks read as NaN"
    assert back[6] == np.inf and back[7] == -np.inf and np.isnan(back[8])
    vescurve.write_result(path, back[:32])  # what was read writes the same file again
    assert vescurve.read_result(path)[1][3] == back[3]


def test_jacobian_and_batches_keep_the_bits():
    rhoa, jac = vescurve.jacobian([10, 100], [10])
    assert bits(rhoa) == TWO_LAYER_BITS
    assert jac.shape == (32, 3) and jac.dtype == np.float64
    assert np.allclose(jac[:, 0] + jac[:, 1], 1.0, atol=1e-9)  # resistivities scale the curve
    rng = np.random.default_rng(3)
    rho = rng.uniform(1, 1000, (200, 4)).astype(np.float32)
    thk = rng.uniform(0.5, 50, (200, 3)).astype(np.float32)
    many = vescurve.forward_many(rho, thk, threads=3)
    assert many.shape == (200, 32)
    for k in (0, 17, 199):
        assert bits(many[k]) == bits(vescurve.appres(rho[k], thk[k]))


def test_every_array_agrees_with_vescurve_forward():
    exe = os.environ.get("VESCURVE_FORWARD")
    if not exe:
        pytest.skip("VESCURVE_FORWARD is not set")
    cases = [
        (dict(array="wenner", a=[1, 2, 5, 10]), ["--array", "wenner", "--a", "1,2,5,10"]),
        (dict(array="schlumberger", ab2=[10, 20], mn2=1), ["--array", "schlumberger", "--ab2", "10,20", "--mn2", "1"]),
        (dict(array="dipole-dipole", a=5, n=[1, 2, 3]), ["--array", "dipole-dipole", "--a", "5", "--n", "1,2,3"]),
        (dict(array="pole-dipole", a=5, n=[1, 2]), ["--array", "pole-dipole", "--a", "5", "--n", "1,2"]),
        (dict(array="pole-pole", a=[3, 30]), ["--array", "pole-pole", "--a", "3,30"]),
    ]
    for kwargs, args in cases:
        got = vescurve.forward([10, 100, 1000], [5, 30], **kwargs)
        assert got.dtype == np.float64
        out = subprocess.run([exe, "--rho", "10,100,1000", "--thk", "5,30"] + args, check=True, capture_output=True)
        want = [float(line.split()[-1]) for line in out.stdout.decode().splitlines()]
        assert list(got) == want, kwargs
    half = vescurve.forward([42], [], array="electrodes", electrodes=[[-10, 10, -1, 1], [0, np.inf, 5, np.inf]])
    assert np.allclose(half, 42, rtol=1e-9)


def test_every_array_in_jacobians_and_batches():
    rho, thk = [10, 100, 1000], [5, 30]
    for kwargs in [dict(array="wenner", a=[1, 2, 5, 10, 50]), dict(array="schlumberger", ab2=[10, 20, 80], mn2=2),
                   dict(array="dipole-dipole", a=5, n=[1, 2, 3]), dict(array="pole-pole", a=[3, 30])]:
        curve = vescurve.forward(rho, thk, **kwargs)
        rhoa, jac = vescurve.jacobian(rho, thk, **kwargs)
        assert bits(rhoa) == bits(curve), kwargs
        assert jac.shape == (len(curve), 5)
        assert np.allclose(jac[:, :3].sum(axis=1), 1.0, atol=1e-9)  # resistivities scale the curve
        # d ln rhoa / d ln h2 by central differences, over the float32 thicknesses the model takes
        h_up, h_down = np.float32(30 * np.exp(1e-3)), np.float32(30 * np.exp(-1e-3))
        up = vescurve.forward(rho, [5, h_up], **kwargs)
        down = vescurve.forward(rho, [5, h_down], **kwargs)
        fd = (np.log(up) - np.log(down)) / (np.log(np.float64(h_up)) - np.log(np.float64(h_down)))
        assert np.allclose(jac[:, 4], fd, atol=1e-6), kwargs
        models = np.array([rho, [20, 50, 500]], dtype=np.float32), np.array([thk, [2, 10]], dtype=np.float32)
        many = vescurve.forward_many(*models, threads=2, **kwargs)
        assert many.dtype == np.float64 and many.shape == (2, len(curve))
        assert bits(many[1]) == bits(vescurve.forward(models[0][1], models[1][1], **kwargs))


def inverted_by_the_program(name, *args):
    """The example's readings, and vescurve-invert --json on them."""
    exe = os.environ.get("VESCURVE_INVERT")
    if not exe:
        pytest.skip("VESCURVE_INVERT is not set")
    path = os.path.join(EXAMPLES, name)
    out = subprocess.run([exe, "--json", *args, path], check=True, capture_output=True).stdout
    return np.loadtxt(path, skiprows=3), json.loads(out)


def test_inversion_agrees_with_the_program():
    data, program = inverted_by_the_program("field-sounding.dat")
    result = vescurve.invert(data[:, 0], data[:, 1], error=data[:, 2])
    assert result.to_dict() == program
    assert len(result.layers) == 4 and result.converged
    assert result.rho.dtype == np.float32 and len(result.thk) == 3


def test_segmented_inversion_agrees_with_the_program():
    data, program = inverted_by_the_program("segmented-sounding.dat", "--layers", "3", "--segment-shift")
    result = vescurve.invert(data[:, 0], data[:, 2], error=data[:, 3], mn2=data[:, 1], layers=3, segment_shift=True)
    assert result.to_dict() == program
    assert [round(s["factor"], 2) for s in program["segment_shifts"]] == [1.14, 0.86]


def test_constraints():
    r = vescurve.appres([100, 10, 1000], [5, 20])
    res = vescurve.invert(vescurve.SPACINGS, r, layers=3, fix={"h1": 4.0}, bounds={"rho2": (12, 15)})
    layers = res.to_dict()["layers"]
    assert layers[0]["thickness"] == 4.0
    assert 12 <= layers[1]["resistivity"] <= 15
    smooth = vescurve.invert(vescurve.SPACINGS, r, smooth=True)
    assert len(smooth.layers) == 25


@pytest.mark.parametrize("call, message", [
    (lambda: vescurve.appres([10, 100], [10, 5]), "thk: 2 resistivities need 1 thickness, not 2"),
    (lambda: vescurve.appres([], []), "0 layers: the model takes 1 to 100"),
    (lambda: vescurve.appres([[10, 100]], [10]), "one-dimensional"),
    (lambda: vescurve.appres([10, -1], [10]), "rho: resistivity 2 (-1) must be positive"),
    (lambda: vescurve.appres([10, np.nan], [10]), "rho: resistivity 2 (nan)"),
    (lambda: vescurve.appres([10, 100], [10], ab2=[0.0]), "ab2[0]"),
    (lambda: vescurve.forward([10, 100], [10], array="wener"), "unknown array 'wener'"),
    (lambda: vescurve.forward([10, 100], [10], array="wenner"), "needs a"),
    (lambda: vescurve.forward([10, 100], [10], array="schlumberger", ab2=[10], mn2=[20]), "reading 1: MN/2 20 must be at least 0 and less than AB/2 10"),
    (lambda: vescurve.jacobian([10, 100], [10], array="wenner"), "needs a"),
    (lambda: vescurve.forward_many(np.ones((2, 2)), np.ones((2, 1)), array="dipole-dipole", a=1), "needs n"),
    (lambda: vescurve.invert([1, 2], [10, 11], array="electrodes"), "array: expected schlumberger, wenner, dipole-dipole, pole-dipole or pole-pole"),
    (lambda: vescurve.invert([1, 2], [10, 11], mn2=[0.5, 0.5], segment_shift=True), "a segment of 3 or more readings"),
    (lambda: vescurve.invert([1, 2], [10, 11], mn2=[0.5, 0.5, 1]), "one per reading"),
    (lambda: vescurve.forward_many(np.ones((3, 2)), np.ones((2, 1))), "do not broadcast"),
    (lambda: vescurve.forward_many([[10, 100], [10, -1]], [[1], [2]]), "rho[1, 1] (-1) must be positive and finite"),
    (lambda: vescurve.forward_many([[10, 100], [10, 1]], [[1], [-2]], array="wenner", a=1),
     "thk[1, 0] (-2) must be finite and not negative"),
    (lambda: vescurve.forward_many([10, 1e40], [1]), "rho[1] (1e+40) is outside the values the model takes"),
    (lambda: vescurve.forward([10, 100], [1], array="dipole-dipole", a=[1, 2], n=[1, 2, 3]),
     "a and n: one value, or one for each reading"),
    (lambda: vescurve.invert([1, 2, 3], [10, 11, 12], error=[0.03, 0.05]), "error must be a number or one per reading"),
    (lambda: vescurve.forward_many(np.ones((2, 3)), np.ones((2, 1))), "thk must have len(rho[0]) - 1 = 2 columns"),
    (lambda: vescurve.forward_many(np.ones((2, 2)), np.ones((2, 2))), "thk must have len(rho[0]) - 1 = 1 column, not 2"),
    (lambda: vescurve.invert([1], [10], layers=1), "1 reading leaves no degree of freedom beside the 1 free parameter of 1 layer"),
    (lambda: vescurve.invert([1, 2], [10]), "of one length"),
    (lambda: vescurve.invert([1, 2, 3, 4], [10, 11, 12, 13], layers=3), "fewer than the 5 free parameters"),
    (lambda: vescurve.invert(vescurve.SPACINGS, vescurve.appres([10, 100], [10]), layers=2, fix={"h2": 1.0}),
     "fix: h2: a model of 2 layers has no such parameter"),
    (lambda: vescurve.invert([1, 2], [10, -1]), "reading 2: rhoa and its error must be positive and finite"),
    (lambda: vescurve.invert([1, 2], [10, 11], layers="many"), "layers: expected a count from 1 to 100, or auto"),
    (lambda: vescurve.write_result("x.out", np.ones(31)), "32 spacings"),
])
def test_bad_input_raises_value_error(call, message):
    with pytest.raises(ValueError, match=None) as e:
        call()
    assert message in str(e.value)


def test_read_result_names_the_line(tmp_path):
    good = open(os.path.join(EXAMPLES, "two-layer.out"), "rb").read()
    for text, line in [(good[:25 * 3] + b"     1.0000x    10.00000\n", 4), (good[:50] + b"short\n", 3), (b"", 1)]:
        p = tmp_path / "bad.out"
        p.write_bytes(text)
        with pytest.raises(ValueError) as e:
            vescurve.read_result(str(p))
        assert f"bad.out:{line}:" in str(e.value)
    with pytest.raises(FileNotFoundError):
        vescurve.read_result(str(tmp_path / "missing.out"))


def test_result_files_as_open_takes_paths(tmp_path):
    """Paths as open() takes them and refuses them, and exactly the result file's form."""
    good = open(os.path.join(EXAMPLES, "two-layer.out"), "rb").read()
    p = tmp_path / "copy.out"
    p.write_bytes(good)
    ab, rhoa = vescurve.read_result(p)  # a pathlib.Path
    assert ab.shape == (32,)
    vescurve.write_result(tmp_path / "again.out", rhoa)
    assert (tmp_path / "again.out").read_bytes() == good
    with pytest.raises(IsADirectoryError):
        vescurve.read_result(tmp_path)
    with pytest.raises(FileNotFoundError):
        vescurve.write_result("/nonexistent/dir/x.out", np.ones(32))
    with pytest.raises(ValueError, match="null byte"):
        vescurve.read_result(str(p) + "\0.other")
    with pytest.raises(ValueError, match="null byte"):
        vescurve.write_result(str(tmp_path / "x.out") + "\0.y", np.ones(32))
    assert not (tmp_path / "x.out").exists()
    for lines in (16, 33):
        q = tmp_path / f"{lines}.out"
        q.write_bytes((good * 2)[:25 * lines])
        with pytest.raises(ValueError, match=f"{lines}.out:"):
            vescurve.read_result(q)


def test_write_result_leaves_the_old_file_when_the_write_fails(tmp_path):
    # A file size limit below the result's size fails the write half-way;
    # the file written before must stay whole, and no temporary is left.
    old = tmp_path / "r.out"
    vescurve.write_result(old, vescurve.appres([10, 100], [5]))
    before = old.read_bytes()
    code = (
        "import resource, sys, vescurve\n"
        "resource.setrlimit(resource.RLIMIT_FSIZE, (100, 100))\n"
        "try:\n"
        "    vescurve.write_result(sys.argv[1], vescurve.appres([40, 400, 8], [3, 12]))\n"
        "except OSError as e:\n"
        "    print(type(e).__name__, e.errno)\n"
        "    sys.exit(3)\n"
    )
    run = subprocess.run([sys.executable, "-c", code, str(old)], capture_output=True, text=True)
    assert run.returncode == 3, run.stdout + run.stderr
    assert old.read_bytes() == before
    assert sorted(p.name for p in tmp_path.iterdir()) == ["r.out"]


def test_help_reads_well():
    assert "Schlumberger" in vescurve.__doc__
    for name in ("appres", "forward", "jacobian", "forward_many", "invert", "read_result", "write_result"):
        assert getattr(vescurve, name).__doc__.strip()


# ---- NumPy and Python conventions ---------------------------------------------

@pytest.mark.parametrize("call, kind, words", [
    (lambda: vescurve.invert([1, 2, 3], [10, 11, 12], layers=2.5), TypeError, "layers must be an int or 'auto', not float"),
    (lambda: vescurve.invert([1, 2, 3], [10, 11, 12], layers=None), TypeError, "layers must be an int or 'auto'"),
    (lambda: vescurve.invert([1, 2, 3], [10, 11, 12], layers=True), TypeError, "layers must be an int"),
    (lambda: vescurve.invert([1, 2, 3], [10, 11, 12], fix={"h1": "abc"}), TypeError, "fix['h1'] must be a number, not str"),
    (lambda: vescurve.invert([1, 2, 3], [10, 11, 12], fix={1: 2.0}), TypeError, "fix: parameter names are str"),
    (lambda: vescurve.invert([1, 2, 3], [10, 11, 12], bounds={"rho2": 5}), TypeError, "bounds['rho2'] must be (low, high)"),
    (lambda: vescurve.invert([1, 2, 3], [10, 11, 12], bounds={"rho2": (5,)}), TypeError, "bounds['rho2'] must be (low, high)"),
    (lambda: vescurve.invert([1, 2, 3], [10, 11, 12], bounds={"rho2": (None, 50)}), TypeError, "bounds['rho2'][0] must be a number, not NoneType"),
    (lambda: vescurve.invert([1, 2, 3], [10, 11, 12], fix=[1]), TypeError, "fix must be a dict"),
    (lambda: vescurve.invert([1, 2, 3], [10, 11, 12], 0.03), TypeError, "positional arguments but 3 were given"),
    (lambda: vescurve.invert([1, 2, 3], [10, 11, 12], max_evaluations=2.5), TypeError, "max_evaluations must be an int, not float"),
    (lambda: vescurve.invert([1, 2, 3], [10, 11, 12], max_evaluations=0), ValueError, "max_evaluations: expected a count from 1 to 1000000"),
    (lambda: vescurve.invert([1, 2, 3], [10, 11, 12], progress=5), TypeError, "progress must be callable"),
    (lambda: vescurve.invert(vescurve.SPACINGS, vescurve.appres([10, 100], [10]), layers=2, bounds={"rho2": (1, np.inf)}),
     ValueError, "bounds: rho2: inf is outside the values the model takes"),
    (lambda: vescurve.invert(vescurve.SPACINGS, vescurve.appres([10, 100], [10]), layers=2, fix={"rho2": np.inf}),
     ValueError, "fix: rho2: inf is outside the values the model takes"),
    (lambda: vescurve.invert(vescurve.SPACINGS, vescurve.appres([10, 100], [10]), layers=2, fix={"rho2": 5},
                             bounds={"rho2": (1, 9)}), ValueError, "both fixed and bounded"),
    (lambda: vescurve.invert([1, 2, 3], [10, 11, 12], smooth=True, layers=3), ValueError, "smooth=True chooses its own layers"),
    (lambda: vescurve.forward_many(np.ones((2, 2)), np.ones((2, 1)), threads="all"), TypeError, "threads must be an int or None"),
    (lambda: vescurve.forward_many(np.ones((2, 2)), np.ones((2, 1)), threads=-5), ValueError, "threads must be a count"),
    (lambda: vescurve.forward([10, 100], [10], array="wenner", a=[1], ab2=[3]), ValueError,
     "array 'wenner' takes a, not ab2 or mn2"),
    (lambda: vescurve.forward([10, 100], [10], array="schlumberger", ab2=[3], mn2=[1], n=[2]), ValueError,
     "array 'schlumberger' takes ab2 and mn2, not a or n"),
    (lambda: vescurve.forward([10, 100], [10], array="electrodes", electrodes=[[0, 0, 5, 10]]), ValueError, "A and B stand at one place"),
    (lambda: vescurve.appres(None, [10]), TypeError, "rho must be a number or an array of numbers, not NoneType"),
    (lambda: vescurve.forward_many([10, 100], None), TypeError, "thk must be a number or an array of numbers, not NoneType"),
    (lambda: vescurve.invert(None, [10, 11]), TypeError, "ab2 must be a number or an array of numbers, not NoneType"),
])
def test_bad_input_names_the_keyword(call, kind, words):
    with pytest.raises(kind) as e:
        call()
    assert words in str(e.value)


def test_conventions_of_numpy_and_python():
    rhoa = vescurve.appres([10, 100], [10])
    r1 = vescurve.invert(vescurve.SPACINGS, rhoa, layers=2, error=np.float32(0.03))
    assert r1.to_dict() == vescurve.invert(vescurve.SPACINGS, rhoa, layers=2, error=float(np.float32(0.03))).to_dict()
    r2 = vescurve.invert(vescurve.SPACINGS, rhoa, layers=2, error=np.array(0.03))
    assert r2.to_dict() == vescurve.invert(vescurve.SPACINGS, rhoa, layers=2, error=0.03).to_dict()
    assert json.loads(json.dumps(r1.to_dict(), allow_nan=False)) == r1.to_dict()  # strict JSON
    models = np.array([[10.0, 100.0], [20.0, 50.0]]), np.array([[10.0], [5.0]])
    base = vescurve.forward_many(*models, threads=1)
    for threads in (-1, None, 0, 2):
        assert np.array_equal(vescurve.forward_many(*models, threads=threads), base)
    assert isinstance(vescurve.__version__, str) and vescurve.__version__.count(".") == 2
    # A synthetic sounding: seeded, and the clean curve with noise 0.
    a = vescurve.simulate([10, 100], [10], noise=0.05, seed=3)
    assert np.array_equal(a, vescurve.simulate([10, 100], [10], noise=0.05, seed=3))
    assert np.array_equal(vescurve.simulate([10, 100], [10], noise=0), vescurve.appres([10, 100], [10]).astype(np.float64))


def test_scalars_and_single_models():
    """NumPy's conventions: a scalar spacing is one spacing, one model is a batch of one."""
    assert np.array_equal(vescurve.appres([10, 100], [10], ab2=10.0), vescurve.appres([10, 100], [10], ab2=[10.0]))
    one = vescurve.forward_many([10.0, 100.0], [10.0])
    assert one.shape == (32,) and np.array_equal(one, vescurve.appres([10, 100], [10]))


def test_float64_in_float64_honoured():
    """Spacings and models that are not exact in float32 take the same bits on every path of the general model."""
    rho, thk, ab2 = [10.1, 123.456789], [7.77], [10.1, 33.3, 77.7]
    f = vescurve.forward(rho, thk, array="schlumberger", ab2=ab2, mn2=1)
    j, _ = vescurve.jacobian(rho, thk, array="schlumberger", ab2=ab2, mn2=1)
    m = vescurve.forward_many(np.array([rho]), np.array([thk]), array="schlumberger", ab2=ab2, mn2=1)
    assert np.array_equal(f, j) and np.array_equal(f, m[0])
    out = subprocess.run([os.environ["VESCURVE_FORWARD"], "--rho", "10.1,123.456789", "--thk", "7.77", "--array",
                          "schlumberger", "--ab2", "10.1,33.3,77.7", "--mn2", "1"], capture_output=True, text=True,
                         check=True).stdout.split("\n")
    assert [float(line.split()[-1]) for line in out if line] == list(f)
    # A step of sqrt(eps) in rho moves the curve: no rounding to float32 on the way.
    g = vescurve.forward([10.1 * (1 + 1.5e-8), 123.456789], thk, array="schlumberger", ab2=ab2, mn2=1)
    assert not np.array_equal(f, g)


def test_a_result_pickles_and_copies():
    """ProcessPoolExecutor and joblib send Results between processes."""
    import copy
    import pickle
    rhoa = vescurve.appres([10, 100, 5], [3, 20])
    r = vescurve.invert(vescurve.SPACINGS, rhoa)
    for back in (pickle.loads(pickle.dumps(r)), copy.copy(r), copy.deepcopy(r)):
        assert back.to_dict() == r.to_dict()
        assert np.array_equal(back.response, r.response)
        assert np.array_equal(back.rho, r.rho) and np.array_equal(back.thk, r.thk)
    with pytest.raises(ValueError):
        vescurve.Result.__new__(vescurve.Result).__setstate__((2,))


def test_the_response_is_the_fit_at_the_readings():
    rhoa = vescurve.appres([10, 100, 5], [3, 20])
    order = np.arange(32)[::-1]  # any order: the response follows the readings given
    r = vescurve.invert(vescurve.SPACINGS[order], rhoa[order], layers=3)
    assert np.array_equal(r.response, vescurve.appres(r.rho, r.thk, vescurve.SPACINGS[order]).astype(np.float64))
    assert np.max(np.abs(r.response / rhoa[order] - 1)) < 1e-3


def test_the_covariance_gives_the_intervals():
    rhoa = vescurve.simulate([10, 100, 5], [3, 20], noise=0.03, seed=5)
    r = vescurve.invert(vescurve.SPACINGS, rhoa, layers=3, fix={"h1": 3.0})
    c, k = r.covariance, r.correlation
    assert c.shape == (5, 5) and np.allclose(c, c.T)
    assert np.all(c[3] == 0)  # h1 is fixed
    assert np.allclose(np.diag(k)[[0, 1, 2, 4]], 1) and np.all(np.abs(k) <= 1 + 1e-12)
    layer = r.to_dict()["layers"][0]
    sd = np.sqrt(c[0, 0])
    assert np.isclose(layer["resistivity_interval"][1], layer["resistivity"] * np.exp(sd), rtol=1e-12)


# ---- The package: signatures, broadcasting, progress, the smooth model, plots --

def test_signatures_read_as_written():
    """inspect.signature works, and help() names the default spacings instead of printing 32 numbers."""
    import inspect
    for name in ("appres", "forward", "jacobian", "forward_many", "simulate", "invert", "read_result", "write_result"):
        f = getattr(vescurve, name)
        assert inspect.signature(f).parameters, name
        assert f.__doc__.strip() and not f.__doc__.startswith(name + "("), name
    assert str(inspect.signature(vescurve.appres).parameters["ab2"]) == "ab2: 'Any' = SPACINGS"
    params = inspect.signature(vescurve.invert).parameters
    assert params["max_evaluations"].default == vescurve.DEFAULT_MAX_EVALUATIONS == 400
    assert all(params[k].kind is inspect.Parameter.KEYWORD_ONLY for k in ("error", "layers", "progress"))
    assert "1000" not in vescurve.appres.__doc__ and "7500" not in str(inspect.signature(vescurve.appres))


def test_forward_many_broadcasts_as_numpy_does():
    rho = np.array([[10, 100], [20, 200], [30, 300]], np.float32)
    shared = vescurve.forward_many(rho, np.array([5], np.float32))
    assert shared.shape == (3, 32)
    for row, r in zip(shared, rho):
        assert np.array_equal(row, vescurve.appres(r, [5]))
    # Models in two leading axes, thicknesses broadcast along the first.
    grid = np.stack([rho, rho * 2])
    thk = np.array([[1], [5], [25]], np.float32)
    out = vescurve.forward_many(grid, thk, threads=2)
    assert out.shape == (2, 3, 32)
    assert np.array_equal(out[1, 2], vescurve.appres(rho[2] * 2, thk[2]))
    # The general model broadcasts the same way, with its own readings.
    general = vescurve.forward_many(rho.astype(np.float64), [5.0], array="wenner", a=[1.5, 3.3, 7.7])
    assert general.shape == (3, 3)
    assert np.array_equal(general[1], vescurve.forward(rho[1].astype(np.float64), [5.0], array="wenner", a=[1.5, 3.3, 7.7]))


def test_progress_and_max_evaluations():
    rhoa = vescurve.simulate([10, 100, 20], [5, 30], noise=0.02, seed=4)
    seen = []
    r = vescurve.invert(vescurve.SPACINGS, rhoa, layers=3, progress=seen.append)
    assert seen and seen[-1] == 1.0 and all(0 <= a <= b <= 1 for a, b in zip(seen, seen[1:]))
    assert r.to_dict() == vescurve.invert(vescurve.SPACINGS, rhoa, layers=3).to_dict()
    short = vescurve.invert(vescurve.SPACINGS, rhoa, layers=3, max_evaluations=3)
    assert short.iterations <= r.iterations

    class Stop(Exception):
        pass

    def stop(done):
        raise Stop(done)

    with pytest.raises(Stop):
        vescurve.invert(vescurve.SPACINGS, rhoa, layers=3, progress=stop)


def test_smooth_model_gives_its_weight_and_interfaces():
    rhoa = vescurve.simulate([10, 100, 20], [5, 30], noise=0.02, seed=5)
    s = vescurve.invert(vescurve.SPACINGS, rhoa, smooth=True)
    d = s.to_dict()
    assert s.roughness_weight == d["roughness_weight"] > 0
    assert np.array_equal(s.interfaces, [layer["depth"] for layer in d["layers"][1:]])
    assert s.interfaces.shape == (len(s.rho) - 1,) and np.all(np.diff(s.interfaces) > 0)
    layered = vescurve.invert(vescurve.SPACINGS, rhoa, layers=3)
    assert layered.roughness_weight is None and "roughness_weight" not in layered.to_dict()
    assert np.allclose(layered.interfaces, np.cumsum(layered.thk), rtol=1e-6)


def test_plot_helpers_draw_data_fit_and_model():
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    import vescurve.plot
    ab2 = vescurve.SPACINGS[:20]
    rhoa = vescurve.simulate([10, 100, 20], [5, 30], noise=0.03, seed=6)[:20]
    r = vescurve.invert(ab2, rhoa, layers=3)
    fig, (left, right) = plt.subplots(1, 2)
    vescurve.plot.sounding(left, ab2, rhoa, r, error=0.03)
    vescurve.plot.model(right, r)
    assert left.get_xscale() == "log" and right.get_yscale() == "log" and right.yaxis_inverted()
    curve = left.get_lines()[-1]
    assert np.array_equal(curve.get_ydata(), vescurve.appres(r.rho, r.thk, curve.get_xdata()))
    step = right.get_lines()[-1]
    assert np.array_equal(np.unique(step.get_xdata()), np.unique(r.rho))
    # Greyed below the depths of investigation, which are the JSON's.
    assert r.doi == r.to_dict()["doi"] and 0 < r.doi["likely"] < r.doi["possible"]
    shades = [p for p in right.patches if p.get_alpha() == 0.18]
    assert len(shades) == 2
    assert [label for label in right.get_legend_handles_labels()[1]] == ["below the depth of investigation"]
    plt.close(fig)
    p = vescurve.sample(ab2, rhoa, samples=300, seed=2)
    # Whether it converged is the object's own, as in its JSON.
    assert (p.converged, p.cut_short) == (p.to_dict()["converged"], p.to_dict().get("cut_short", False)) and not p.converged
    fig, (left, right) = plt.subplots(1, 2)
    vescurve.plot.posterior(left, p)
    vescurve.plot.layer_count(right, p)
    median = [line for line in left.get_lines() if line.get_label() == "median"][0]
    assert np.array_equal(median.get_xdata(), p.rho_quantiles["50"]) and left.yaxis_inverted()
    assert [b.get_height() for b in right.patches] == list(p.layer_probability)
    plt.close(fig)


def run_python(code, path, cwd):
    """code in a fresh interpreter that sees path alone (not the current folder)."""
    env = dict(os.environ, PYTHONPATH=path)
    return subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, env=env, cwd=cwd)


def test_the_wrong_interpreter_is_named(tmp_path):
    """An extension built for another Python, or an interpreter without NumPy, says so."""
    package = pathlib.Path(vescurve.__file__).parent
    copy = tmp_path / "pkg" / "vescurve"
    shutil.copytree(package, copy)
    for ext in copy.glob("_core*.so"):
        ext.rename(copy / "_core.cpython-399-x86_64-linux-gnu.so")
    got = run_python("import vescurve", str(tmp_path / "pkg"), tmp_path)
    assert got.returncode != 0
    assert f"vescurve's extension was built for {vescurve._build.BUILT_FOR_EXECUTABLE} (Python " in got.stderr
    assert f"this is {sys.executable} (Python {sys.version_info.major}.{sys.version_info.minor})" in got.stderr
    fake = tmp_path / "fake" / "numpy"
    fake.mkdir(parents=True)
    (fake / "__init__.py").write_text("raise ImportError('no numpy here')\n")
    got = run_python("import vescurve", f"{tmp_path / 'fake'}:{package.parent}", tmp_path)
    assert "vescurve needs NumPy, which this interpreter" in got.stderr, got.stderr


def misaligned(values, dtype):
    """values in an array whose buffer is not aligned for its type, as an unpickled
    or byte-sliced array can be."""
    a = np.asarray(values, dtype=dtype)
    raw = np.zeros(a.nbytes + 1, np.uint8)
    out = np.frombuffer(raw.data, dtype=dtype, offset=1, count=a.size).reshape(a.shape)
    out.flags.writeable = True
    out[...] = a
    assert not out.flags.aligned
    return out


def test_arrays_that_are_not_aligned_give_the_same_bits():
    rho, thk = [10.0, 100.0, 30.0], [5.0, 20.0]
    assert np.array_equal(vescurve.appres(misaligned(rho, np.float32), misaligned(thk, np.float32)),
                          vescurve.appres(rho, thk))
    a = [1.5, 3.3, 7.7]
    assert np.array_equal(vescurve.forward(misaligned(rho, np.float64), misaligned(thk, np.float64), array="wenner",
                                           a=misaligned(a, np.float64)),
                          vescurve.forward(rho, thk, array="wenner", a=a))
    models = np.array([rho, [20.0, 50.0, 5.0]])
    assert np.array_equal(vescurve.forward_many(misaligned(models, np.float64), misaligned([thk, thk], np.float64)),
                          vescurve.forward_many(models, np.array([thk, thk])))
    rhoa = vescurve.simulate(rho, thk, seed=1)
    got = vescurve.invert(misaligned(vescurve.SPACINGS, np.float64), misaligned(rhoa, np.float64),
                          error=misaligned(np.full(32, 0.03), np.float64), layers=3)
    assert got.to_dict() == vescurve.invert(vescurve.SPACINGS, rhoa, error=0.03, layers=3).to_dict()
    e = [[-10, 10, -1, 1], [-20, 20, -2, 2]]
    assert np.array_equal(vescurve.forward(rho, thk, array="electrodes", electrodes=misaligned(e, np.float64)),
                          vescurve.forward(rho, thk, array="electrodes", electrodes=e))
