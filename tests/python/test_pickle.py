"""Every result class pickles (any protocol) and copies, by its fields' names,
so that a pickle outlives the build that made it and every field comes back."""
import copy
import math
import os
import pickle

import numpy as np
import pytest

import vescurve

EXAMPLES = os.environ.get("VESCURVE_EXAMPLES", os.path.join(os.path.dirname(__file__), "..", "..", "examples"))


def same(a, b):
    """Equal, NaN equal to NaN, results by their state."""
    if isinstance(a, (vescurve.Result, vescurve.Posterior, vescurve.ProfileResult)):
        return type(a) is type(b) and same(a.__getstate__(), b.__getstate__())
    if isinstance(a, np.ndarray):
        return isinstance(b, np.ndarray) and a.dtype == b.dtype and np.array_equal(a, b, equal_nan=a.dtype.kind == "f")
    if isinstance(a, dict):
        return isinstance(b, dict) and a.keys() == b.keys() and all(same(a[k], b[k]) for k in a)
    if isinstance(a, (list, tuple)):
        return type(a) is type(b) and len(a) == len(b) and all(same(x, y) for x, y in zip(a, b))
    if isinstance(a, float) and math.isnan(a):
        return isinstance(b, float) and math.isnan(b)
    return type(a) is type(b) and a == b


def fields_only(state):
    """A state of named fields: dicts of str keys, lists, tuples and plain values, no raw bytes."""
    if isinstance(state, dict):
        return all(isinstance(k, str) and fields_only(v) for k, v in state.items())
    if isinstance(state, (list, tuple)):
        return all(fields_only(v) for v in state)
    return state is None or isinstance(state, (bool, int, float, str))


@pytest.fixture(scope="module")
def results():
    # A layered fit with every record filled: the layer counts tried (auto),
    # segment shifts, the equivalence ranges and their cross-check.
    mn2 = np.repeat([0.5, 2.0, 8.0], [12, 10, 10])
    ab2 = vescurve.SPACINGS.astype(np.float64)
    keep = ab2 > 1.5 * mn2
    ab2, mn2 = ab2[keep], mn2[keep]
    rhoa = vescurve.forward([10, 100, 5], [3, 20], ab2=ab2, mn2=mn2) * np.where(mn2 == 2.0, 1.1, 1.0)
    shifted = vescurve.invert(ab2, rhoa, mn2=mn2, segment_shift=True, layers=3, equivalence=True)
    assert shifted.to_dict()["segment_shifts"] and shifted.equivalence
    auto = vescurve.invert(vescurve.SPACINGS, vescurve.simulate([10, 100, 5], [3, 20], noise=0.03, seed=1))
    assert len(auto.to_dict()["candidates"]) > 1
    posterior = vescurve.sample(vescurve.SPACINGS, vescurve.simulate([10, 100], [5], noise=0.03, seed=2),
                                samples=300, seed=4, noise_scale=True, rho_range=(1, 1000))
    profile = vescurve.invert_profile(os.path.join(EXAMPLES, "profile-survey.csv"))
    return {"Result": shifted, "auto Result": auto, "Posterior": posterior, "ProfileResult": profile}


def properties(r):
    return {k: getattr(r, k) for k in dir(type(r)) if isinstance(getattr(type(r), k), property)}


@pytest.mark.parametrize("which", ["Result", "auto Result", "Posterior", "ProfileResult"])
def test_every_result_pickles_and_copies_with_every_field(results, which):
    r = results[which]
    state = r.__getstate__()
    assert isinstance(state, dict) and fields_only(state)
    backs = [pickle.loads(pickle.dumps(r, protocol)) for protocol in range(pickle.HIGHEST_PROTOCOL + 1)]
    for back in backs + [copy.copy(r), copy.deepcopy(r), copy.deepcopy([r, r])[1]]:
        assert type(back) is type(r) and back is not r
        assert same(back.__getstate__(), state)  # every field, by name
        assert back.to_dict() == r.to_dict()
        assert same(properties(back), properties(r))
        assert repr(back) == repr(r)


def test_a_state_names_its_fields():
    r = vescurve.invert(vescurve.SPACINGS, vescurve.appres([10, 100], [10]), layers=2)
    state = r.__getstate__()
    assert state["layers"][1]["depth"] == r.to_dict()["layers"][1]["depth"]
    assert state["array"] == "schlumberger" and state["rho"] == [float(x) for x in r.rho]


@pytest.mark.parametrize("cls", [vescurve.Result, vescurve.Posterior, vescurve.ProfileResult])
def test_what_is_no_state_of_the_class_is_refused(results, cls):
    good = {vescurve.Result: results["Result"], vescurve.Posterior: results["Posterior"],
            vescurve.ProfileResult: results["ProfileResult"]}[cls].__getstate__()
    missing = dict(good)
    missing.pop(next(iter(good)))
    other = results["Posterior" if cls is not vescurve.Posterior else "Result"].__getstate__()
    wrong_type = dict(good, n="many")
    for bad in [(1,), b"\x00" * 64, missing, dict(good, extra=1), other, wrong_type]:
        with pytest.raises(ValueError, match=f"not the state of a vescurve.{cls.__name__}"):
            cls.__new__(cls).__setstate__(bad)


def test_a_posterior_keeps_every_option_and_its_time_budget(results):
    """Every option of the sampler's table rides in the state, and a run cut short says so after a round trip."""
    state = results["Posterior"].__getstate__()
    assert {o["name"] for o in vescurve.OPTIONS["sample"]} <= set(state["options"])
    state["options"]["max_time"], state["cut_short"] = 5.0, True
    back = vescurve.Posterior.__new__(vescurve.Posterior)
    back.__setstate__(state)
    said = pickle.loads(pickle.dumps(back)).to_dict()
    assert said["cut_short"] is True and said["max_time"] == 5.0
