"""The options of the tables (vescurve.OPTIONS) are the keywords of invert,
sample and invert_profile: each in its function's signature with the table's
default, in its docstring, and applied as the library's default when left out;
a keyword of no table is refused as Python refuses one."""
import inspect
import os
import pickle
import re

import numpy as np
import pytest

import vescurve

EXAMPLES = os.environ.get("VESCURVE_EXAMPLES", os.path.join(os.path.dirname(__file__), "..", "..", "examples"))
FIELD = os.path.join(EXAMPLES, "field-sounding.dat")
SURVEY = os.path.join(EXAMPLES, "profile-survey.csv")

FUNCTIONS = [(vescurve.invert, "invert"), (vescurve.sample, "sample"), (vescurve.invert_profile, "profile")]
# The keywords that are no option of a table: the readings and how the work is run.
OWN = {"invert": ["ab2", "rhoa", "error", "fix", "bounds", "start", "mn2", "n", "electrodes", "ma", "ma_error", "progress"],
       "sample": ["ab2", "rhoa", "error", "mn2", "n", "threads", "progress"],
       "profile": ["survey", "error", "fix", "bounds", "constraints", "progress"]}


def python_options(table):
    return [o for o in vescurve.OPTIONS[table] if "python" in o["faces"]]


def readings():
    rows = [line.split() for line in open(FIELD).read().splitlines() if line[:1].isdigit()]
    return np.array(rows, dtype=np.float64).T


@pytest.mark.parametrize("f, table", FUNCTIONS, ids=[t for _, t in FUNCTIONS])
def test_every_option_is_a_keyword_with_its_default_and_its_line(f, table):
    params = inspect.signature(f).parameters
    assert list(params) == OWN[table] + [o["name"] for o in python_options(table)]
    assert all(p.kind is not inspect.Parameter.VAR_KEYWORD for p in params.values())
    for o in python_options(table):
        p = params[o["name"]]
        assert p.kind is inspect.Parameter.KEYWORD_ONLY and p.default == o["value"], (o["name"], p)
        assert type(p.default) is type(o["value"]), (o["name"], p)
        # Its line: keyword=default, the help and the one wording.
        line = " ".join(re.split(r"\n  (?! )", f.__doc__.split(f"\n  {o['name']}={o['value']!r}: ", 1)[1])[0].split())
        takes = o["wording"].removeprefix("expected ")
        said = o["help"] if o["kind"] == "flag" or takes in o["help"] else f"{o['help']}; {o['wording']}"
        assert line.startswith(said), (o["name"], line)
    assert f"vescurve.OPTIONS[{table!r}]" in f.__doc__
    assert f"{python_options(table)[0]['name']}=" in inspect.getdoc(f)


def test_the_defaults_shown_are_the_ones_applied():
    """Every option given its signature's default gives the bits of leaving it out."""
    ab2, rhoa, error = readings()

    def defaults(f):
        return {k: p.default for k, p in inspect.signature(f).parameters.items()
                if k not in OWN[dict((g.__name__, t) for g, t in FUNCTIONS)[f.__name__]]}

    assert vescurve.invert(ab2, rhoa, error=error, **defaults(vescurve.invert)).to_dict() == \
        vescurve.invert(ab2, rhoa, error=error).to_dict()
    shown = {**defaults(vescurve.sample), "samples": 100}
    assert pickle.dumps(vescurve.sample(ab2, rhoa, error=error, **shown)) == \
        pickle.dumps(vescurve.sample(ab2, rhoa, error=error, samples=100))
    assert vescurve.invert_profile(SURVEY, **defaults(vescurve.invert_profile)).to_dict() == \
        vescurve.invert_profile(SURVEY).to_dict()


@pytest.mark.parametrize("call, words", [
    (lambda ab2, rhoa: vescurve.sample(ab2, rhoa, chain=4), "sample() got an unexpected keyword argument 'chain'"),
    # An option of another table is none of this function's.
    (lambda ab2, rhoa: vescurve.invert(ab2, rhoa, chains=4), "invert() got an unexpected keyword argument 'chains'"),
    (lambda ab2, rhoa: vescurve.sample(ab2, rhoa, max_evaluations=10),
     "sample() got an unexpected keyword argument 'max_evaluations'"),
    (lambda ab2, rhoa: vescurve.invert_profile(SURVEY, sampled_starts=100),
     "invert_profile() got an unexpected keyword argument 'sampled_starts'"),
    (lambda ab2, rhoa: vescurve.invert(ab2, rhoa, smooth="yes"), "smooth must be a bool, not str"),
    (lambda ab2, rhoa: vescurve.sample(ab2, rhoa, array=3), "array must be a str, not int"),
    (lambda ab2, rhoa: vescurve.sample(ab2, rhoa, rho_range=5), "rho_range must be (low, high)"),
    (lambda ab2, rhoa: vescurve.sample(ab2, rhoa, max_time="1"), "max_time must be a number, not str"),
    (lambda ab2, rhoa: vescurve.sample(ab2, rhoa, seed=None), "seed must be an int, not NoneType"),
    (lambda ab2, rhoa: vescurve.invert(ab2, rhoa, equivalence="4"), "equivalence must be a number, not str"),
])
def test_keywords_of_no_table_or_of_the_wrong_type_are_type_errors(call, words):
    ab2, rhoa, _ = readings()
    with pytest.raises(TypeError) as e:
        call(ab2, rhoa)
    assert str(e.value) == words


def test_an_unknown_keyword_is_refused_in_pythons_own_words():
    def sample(ab2, rhoa, *, error=0.03):
        pass
    with pytest.raises(TypeError) as own:
        sample(1, 2, chain=4)
    ab2, rhoa, _ = readings()
    with pytest.raises(TypeError) as ours:
        vescurve.sample(ab2, rhoa, chain=4)
    assert str(ours.value) == str(own.value).replace(f"{test_an_unknown_keyword_is_refused_in_pythons_own_words.__name__}"
                                                     ".<locals>.", "")


def test_keywords_as_the_tables_take_them():
    """Counts from NumPy, a switch taken as True, None for an option unset by default."""
    ab2, rhoa, error = readings()
    base = vescurve.sample(ab2, rhoa, error=error, samples=100, seed=7).to_dict()
    for seed in (np.int32(7), np.uint64(7), np.int64(7)):
        assert vescurve.sample(ab2, rhoa, error=error, samples=np.int16(100), seed=seed).to_dict() == base
    assert vescurve.sample(ab2, rhoa, error=error, samples=100, seed=7, rho_range=None, depth_range=None,
                           reference_mn2=None).to_dict() == base
    with pytest.raises(ValueError, match=r"^seed: expected a count from 0 to 18446744073709551615$"):
        vescurve.sample(ab2, rhoa, error=error, seed=2**64)
    with pytest.raises(ValueError, match=r"^chains: expected a count from 2 to \d+ \(R-hat needs two\)$"):
        vescurve.sample(ab2, rhoa, error=error, chains=-(2**80))
    on = vescurve.invert(ab2, rhoa, error=error, layers=3, equivalence=True).to_dict()
    amount = vescurve.invert(ab2, rhoa, error=error, layers=3, equivalence=on["equivalence"]["dchi2"]).to_dict()
    assert on["equivalence"] == amount["equivalence"]
    off = vescurve.invert(ab2, rhoa, error=error, layers=3).to_dict()
    assert vescurve.invert(ab2, rhoa, error=error, layers=3, equivalence=False).to_dict() == off
    assert "equivalence" not in off


def test_reference_mn2_is_a_keyword_with_segment_shift():
    """An option of the table that no hand-written keyword named before: the table alone made it one."""
    ab2 = np.array([1, 2, 3, 5, 5, 8, 12, 12, 20, 30, 30, 50, 80], float)
    mn2 = np.array([0.5, 0.5, 0.5, 0.5, 2, 2, 2, 5, 5, 5, 10, 10, 10], float)
    rhoa = vescurve.forward([100, 20, 300], [3, 10], ab2=ab2, mn2=mn2)
    rhoa = rhoa * np.where(mn2 == 2, 1.1, 1.0)
    with pytest.raises(ValueError, match="^reference_mn2 goes with segment_shift$"):
        vescurve.invert(ab2, rhoa, mn2=mn2, layers=3, reference_mn2=2)
    with pytest.raises(ValueError, match="^reference_mn2: expected a positive number"):
        vescurve.invert(ab2, rhoa, mn2=mn2, layers=3, segment_shift=True, reference_mn2=-2)
    shortest = vescurve.invert(ab2, rhoa, mn2=mn2, layers=3, segment_shift=True).to_dict()
    second = vescurve.invert(ab2, rhoa, mn2=mn2, layers=3, segment_shift=True, reference_mn2=2).to_dict()
    assert [s["mn2"] for s in shortest["segment_shifts"]] != [s["mn2"] for s in second["segment_shifts"]]
    assert vescurve.invert(ab2, rhoa, mn2=mn2, layers=3, segment_shift=True, reference_mn2=None).to_dict() == shortest


def test_help_shows_the_options_with_their_defaults():
    import pydoc
    text = pydoc.render_doc(vescurve.sample, renderer=pydoc.plaintext)
    assert "max_time: 'float' = 0.0" in text and "chains: 'int' = 4" in text and "**options" not in text
    assert "  max_time=0.0: the chains stop at this budget" in text
    assert "rho_range: 'Optional[Tuple[float, float]]' = None" in text
    text = pydoc.render_doc(vescurve.invert, renderer=pydoc.plaintext)
    assert "layers: \"Union[int, Literal['auto']]\" = 'auto'" in text
    assert "(default auto: 1 to 6 by BIC)" in " ".join(text.split())
