"""Many soundings over processes and machines with Dask.

    from distributed import Client
    import vescurve.dask
    client = Client()                       # or Client("scheduler:8786") for many hosts
    results = vescurve.dask.map_soundings(client, soundings, layers=3)
    posteriors = vescurve.dask.map_soundings(client, soundings, method="sample", samples=20000)
    sections = vescurve.dask.map_profiles(client, ["line1.csv", "line2.csv"], layers=3, lateral=5)

Each sounding is (ab2, rhoa), (ab2, rhoa, error) or a dict of vescurve.invert's
keywords with ab2 and rhoa; options given here serve every sounding.  Each
result is what one call on this machine gives, bit for bit: a Result for
invert, and the Posterior's to_dict() for sample (the same members as
vescurve-invert --sample --json).  Chains of one sounding stay on one worker.
"""
from __future__ import annotations

from typing import Any, Iterable, List, Mapping, Sequence, Union

import vescurve

Sounding = Union[Sequence[Any], Mapping[str, Any]]


def _keywords(sounding: Sounding, options: Mapping[str, Any]) -> dict:
    if isinstance(sounding, Mapping):
        given = dict(sounding)
    else:
        given = dict(zip(("ab2", "rhoa", "error"), sounding))
    return {**options, **given}


def _invert(sounding: Sounding, options: Mapping[str, Any]) -> Any:
    k = _keywords(sounding, options)
    return vescurve.invert(k.pop("ab2"), k.pop("rhoa"), **k)


def _sample(sounding: Sounding, options: Mapping[str, Any]) -> dict:
    k = _keywords(sounding, options)
    k.setdefault("threads", 1)  # a worker's cores are the cluster's to share
    return vescurve.sample(k.pop("ab2"), k.pop("rhoa"), **k).to_dict()


def map_soundings(client: Any, soundings: Iterable[Sounding], method: str = "invert", **options: Any) -> List[Any]:
    """The results of vescurve.invert (method="invert") or vescurve.sample
    (method="sample") for each sounding, computed on the client's workers and
    returned in the soundings' order.  A failure raises as the call would."""
    if method not in ("invert", "sample"):
        raise ValueError(f"method: expected 'invert' or 'sample', not {method!r}")
    run = _invert if method == "invert" else _sample
    soundings = list(soundings)
    futures = client.map(run, soundings, options=options, pure=False)
    return client.gather(futures)


def _profile(survey: Any, options: Mapping[str, Any]) -> dict:
    return vescurve.invert_profile(survey, **options).to_dict()


def map_profiles(client: Any, surveys: Iterable[Any], **options: Any) -> List[dict]:
    """vescurve.invert_profile's to_dict() (the members of vescurve-invert
    --profile --json) for each survey (a path the workers can read, or a
    mapping of columns), one profile a task, in the surveys' order."""
    futures = client.map(_profile, list(surveys), options=options, pure=False)
    return client.gather(futures)
