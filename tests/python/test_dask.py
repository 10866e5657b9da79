"""vescurve.dask: soundings spread over the processes of a Dask cluster give what
serial calls give, bit for bit."""
import os

import numpy as np
import pytest
from distributed import Client, LocalCluster

# Debian's tornado warns of its own deprecations on every cluster.
pytestmark = pytest.mark.filterwarnings("ignore::DeprecationWarning")

import vescurve
import vescurve.dask


def test_soundings_over_a_local_cluster_equal_serial_calls():
    soundings = [(vescurve.SPACINGS, vescurve.simulate([10, 100 + 10 * i, 20], [5, 30], seed=i), 0.03) for i in range(6)]
    soundings.append({"ab2": vescurve.SPACINGS, "rhoa": soundings[0][1], "error": 0.05, "layers": 3})
    with LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None) as cluster, \
            Client(cluster) as client:
        got = vescurve.dask.map_soundings(client, soundings, layers=2)
        workers = set(client.run(os.getpid).values())
        posteriors = vescurve.dask.map_soundings(client, soundings[:2], method="sample", samples=300, seed=3)
        with pytest.raises(ValueError, match="layers"):
            vescurve.dask.map_soundings(client, soundings[:1], layers=101)
        examples = os.environ.get("VESCURVE_EXAMPLES", os.path.join(os.path.dirname(__file__), "..", "..", "examples"))
        survey = os.path.join(examples, "profile-survey.csv")
        sections = vescurve.dask.map_profiles(client, [survey, survey], lateral=2)
    assert len(workers) == 2 and os.getpid() not in workers
    for s, r in zip(soundings[:6], got):
        assert r.to_dict() == vescurve.invert(s[0], s[1], error=s[2], layers=2).to_dict()
    assert got[6].to_dict() == vescurve.invert(vescurve.SPACINGS, soundings[0][1], error=0.05, layers=3).to_dict()
    for s, p in zip(soundings, posteriors):
        assert p == vescurve.sample(s[0], s[1], error=s[2], samples=300, seed=3).to_dict()
    assert sections[0] == sections[1] == vescurve.invert_profile(survey, lateral=2).to_dict()
    with pytest.raises(ValueError, match="method"):
        vescurve.dask.map_soundings(None, [], method="fit")
