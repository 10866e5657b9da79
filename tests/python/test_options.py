"""One table of options, one wording: a bad value of every option is refused
by the program, the JSON request of the page's C interface and Python in the
words of the option tables (vescurve.OPTIONS), each after its own spelling of
the option (--sampled-starts, sampled_starts)."""
import ctypes
import json
import os
import subprocess
import time

import numpy as np
import pytest

import vescurve

INVERT = os.environ.get("VESCURVE_INVERT")
WEB_LIB = os.environ.get("VESCURVE_WEB_LIB")
EXAMPLES = os.environ.get("VESCURVE_EXAMPLES", os.path.join(os.path.dirname(__file__), "..", "..", "examples"))
FIELD = os.path.join(EXAMPLES, "field-sounding.dat")
SURVEY = os.path.join(EXAMPLES, "profile-survey.csv")

pytestmark = pytest.mark.skipif(not (INVERT and WEB_LIB), reason="the suite's environment names the program and the page's library")

# (table, option, bad value, the command line's word for it or None where
# the command line cannot spell it, whether Python takes the option)
BAD = [
    ("invert", "layers", 101, "101", True),
    ("invert", "max_evaluations", 0, "0", True),
    ("invert", "sampled_starts", 50, "50", True),
    ("invert", "sampled_starts", 2000000, "2000000", True),
    ("invert", "equivalence", -1, None, True),
    ("invert", "array", "gradient", "gradient", True),
    ("invert", "reference_mn2", -2, "-2", True),
    ("sample", "chains", 1, "1", True),
    ("sample", "chains", 2000000000, "2000000000", True),
    ("sample", "samples", 50, "50", True),
    ("sample", "seed", 2**64, "18446744073709551616", True),
    ("sample", "seed", -1, "-1", True),
    ("sample", "max_layers", 0, "0", True),
    ("sample", "temperatures", 33, "33", True),
    ("sample", "max_temperature", 0.5, "0.5", True),
    ("sample", "rho_range", [5, 1], "5:1", True),
    ("sample", "depth_range", [0, 1], "0:1", True),
    ("sample", "max_time", -1, "-1", True),
    ("sample", "array", "gradient", "gradient", True),
    ("sample", "reference_mn2", 0, "0", True),
    ("profile", "array", "gradient", "gradient", True),
    ("profile", "layers", 0, "0", True),
    ("profile", "lateral", -1, "-1", True),
    ("profile", "lateral", 2e6, "2e6", True),
]


def option_of(table, name):
    return next(o for o in vescurve.OPTIONS[table] if o["name"] == name)


def readings():
    rows = [line.split() for line in open(FIELD).read().splitlines() if line[:1].isdigit()]
    return np.array(rows, dtype=np.float64).T


def test_every_option_has_a_bad_value_here():
    """The table above covers every option with a range or a choice."""
    named = {(t, n) for t, n, *_ in BAD}
    for table, options in vescurve.OPTIONS.items():
        for o in options:
            if o["kind"] != "flag":
                assert (table, o["name"]) in named, (table, o["name"])


@pytest.mark.parametrize("table, name, bad, cli, py", BAD, ids=[f"{t}-{n}-{b}" for t, n, b, *_ in BAD])
def test_one_wording_in_every_face(table, name, bad, cli, py):
    o = option_of(table, name)
    wording = o["wording"]
    mode = {"invert": [], "sample": ["--sample"], "profile": ["--profile", SURVEY]}[table]
    data = [] if table == "profile" else [FIELD]
    # The program.
    if cli is not None:
        extra = ["--segment-shift"] if name == "reference_mn2" else []
        p = subprocess.run([INVERT, *mode, *extra, o["cli"], cli, *data], capture_output=True, text=True)
        assert p.returncode == 2 and f"vescurve-invert: {o['cli']}: {wording} (" in p.stderr, p.stderr
    # The page's C interface, through its JSON request.
    lib = ctypes.CDLL(WEB_LIB)
    call = {"invert": lib.vc_invert, "sample": lib.vc_sample, "profile": lib.vc_invert_profile}[table]
    call.restype = ctypes.c_char_p
    text = open(SURVEY if table == "profile" else FIELD).read()
    request = {name: bad}
    if name == "reference_mn2":
        request["segment_shift"] = True
    got = json.loads(call(text.encode(), json.dumps(request).encode()))
    assert got.get("error") == f"{name}: {wording}", got
    # Python.
    if py:
        ab2, rhoa, error = readings()
        run = {"invert": lambda **k: vescurve.invert(ab2, rhoa, error=error, **k),
               "sample": lambda **k: vescurve.sample(ab2, rhoa, error=error, **{"samples": 100, **k}),
               "profile": lambda **k: vescurve.invert_profile(SURVEY, **k)}[table]
        with pytest.raises(ValueError) as e:
            run(**{name: tuple(bad) if isinstance(bad, list) else bad})
        assert str(e.value) == f"{name}: {wording}"


def test_numpy_integers_are_counts_and_huge_ones_are_refused_by_name():
    ab2, rhoa, error = readings()
    assert vescurve.invert(ab2, rhoa, error=error, layers=np.int64(3)).to_dict() == \
        vescurve.invert(ab2, rhoa, error=error, layers=3).to_dict()
    with pytest.raises(ValueError, match="^max_evaluations: expected a count from 1 to 1000000$"):
        vescurve.invert(ab2, rhoa, error=error, max_evaluations=2**70)
    with pytest.raises(TypeError, match="samples must be an int or 'auto', not float"):
        vescurve.sample(ab2, rhoa, samples=1e3)


def test_options_without_their_mode_are_refused_alike():
    """An option of --sample without --sample, and --segment-reference without --segment-shift, are refused."""
    for args, words in [(["--samples", "400"], "--samples goes with --sample"),
                        (["--seed", "3"], "--seed goes with --sample"),
                        (["--rho-range", "1:10"], "--rho-range goes with --sample"),
                        (["--noise-scale"], "--noise-scale goes with --sample"),
                        (["--max-time", "5"], "--max-time goes with --sample"),
                        (["--lateral", "3"], "--lateral goes with --profile SURVEY"),
                        (["--segment-reference", "2"], "--segment-reference goes with --segment-shift"),
                        (["--sample", "--segment-reference", "2"], "--segment-reference goes with --segment-shift")]:
        p = subprocess.run([INVERT, *args, FIELD], capture_output=True, text=True)
        assert p.returncode == 2 and f"vescurve-invert: {words} (" in p.stderr, (args, p.stderr)
    lib = ctypes.CDLL(WEB_LIB)
    lib.vc_sample.restype = ctypes.c_char_p
    got = json.loads(lib.vc_sample(open(FIELD).read().encode(), b'{"reference_mn2": 2}'))
    assert got["error"] == "reference_mn2 goes with segment_shift"


def test_a_time_budget_cuts_the_chains_short_and_says_so():
    ab2, rhoa, error = readings()
    # A budget between the burn-in's end and the run's, as this machine runs.
    # The fastest of three runs: a run that goes faster still than any of
    # them, and so ends within the budget, is then unlikely.
    took = float("inf")
    for _ in range(3):
        began = time.monotonic()
        vescurve.sample(ab2, rhoa, error=error, samples=2000, threads=1)
        took = min(took, time.monotonic() - began)  # four chains of 4000 steps, one after another
    budget = 1.5 * took              # each chain's share: three eighths of a chain of 8000 steps
    # The machine's speed may change between the two runs (other work on its
    # cores): a run slowed by a third ends in the burn-in, which is refused,
    # and that is the budget honoured too.  A run that goes to its end is not.
    # A run the machine makes faster than the budget ends whole, within it;
    # only a run that goes on past its budget ignores it.
    began = time.monotonic()
    try:
        p = vescurve.sample(ab2, rhoa, error=error, samples=4000, max_time=budget, threads=1).to_dict()
    except ValueError as e:
        assert "the time budget ran out in the burn-in" in str(e), e
    else:
        took = time.monotonic() - began
        if p.get("cut_short"):
            assert p["max_time"] == budget and 0 < p["kept"] < 4 * 400, p["kept"]
        else:
            # Ended whole: its last look at the clock came within the budget,
            # and the summary after it takes a little more.  A run that
            # ignored the budget would take about 2000/1500 of it.
            assert took <= 1.15 * budget and p["kept"] == 4 * 400, (took, budget)
    whole = vescurve.sample(ab2, rhoa, error=error, samples=300, max_time=1000).to_dict()
    assert "cut_short" not in whole and whole == vescurve.sample(ab2, rhoa, error=error, samples=300).to_dict()
    out = subprocess.run([INVERT, "--sample", "--samples", "10000000", "--max-time", "0.01", FIELD], capture_output=True,
                         text=True)
    assert out.returncode == 2 and "the time budget ran out in the burn-in" in out.stderr, out.stderr


def test_an_automatic_flag_is_the_datas_choice_in_every_face_unless_given():
    """noise_scale left out: sampled where the readings have no errors of
    their own; given true or false, as given; alike in the program, the
    page's JSON request and Python."""
    ab2, rhoa, error = readings()
    lib = ctypes.CDLL(WEB_LIB)
    lib.vc_sample.restype = ctypes.c_char_p
    plain = "".join(f"{a}\t{r}\n" for a, r in zip(ab2, rhoa))
    own = open(FIELD).read()
    for asked in (None, True, False):
        for text, err, given in ((plain, 0.03, False), (own, error, True)):
            want = (not given) if asked is None else asked
            p = vescurve.sample(ab2, rhoa, error=err, samples=200, noise_scale=asked)
            assert p.to_dict()["noise_scale"] is want, (asked, given)
            request = {"samples": 200} if asked is None else {"samples": 200, "noise_scale": asked}
            got = json.loads(json.loads(lib.vc_sample(text.encode(), json.dumps(request).encode()))["json"])
            assert got["noise_scale"] is want, (asked, given)
    option = option_of("sample", "noise_scale")
    assert option["automatic"] and option["default"].startswith("auto")
