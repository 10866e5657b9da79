"""The module under careless and hostile use: a survey read once from a pipe,
keywords of another array, noise the readers refuse, warnings as the program
gives them, a sounding file read as the program reads it, and the residues of
earlier rounds (type errors, shapes, defaults)."""
import os
import subprocess
import sys
import threading
import warnings

import numpy as np
import pytest

import vescurve

INVERT = os.environ.get("VESCURVE_INVERT")
EXAMPLES = os.environ.get("VESCURVE_EXAMPLES", os.path.join(os.path.dirname(__file__), "..", "..", "examples"))
RHOA = vescurve.forward([100.0, 10.0, 300.0], [5.0, 20.0])


def survey_text():
    rows = ["station,x,ab2,rhoa"]
    for s, x in (("S1", 0), ("S2", 10), ("S3", 20)):
        rows += [f"{s},{x},{a:.9g},{r:.9g}" for a, r in zip(vescurve.SPACINGS, RHOA)]
    return "\n".join(rows) + "\n"


def test_a_survey_from_a_pipe_is_read_once_with_the_gil_released():
    # The writer is a thread of the same interpreter that holds its pipe open
    # a while after writing: the read must let it run, and read the text once.
    code = f"""
import os, threading, time, vescurve
text = {survey_text()!r}
r, w = os.pipe()
def writer():
    os.write(w, text.encode())
    time.sleep(0.3)
    os.close(w)
threading.Thread(target=writer).start()
p = vescurve.invert_profile(f"/dev/fd/{{r}}", layers=2)
print(len(p.names), p.n)
"""
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=120)
    assert out.returncode == 0, out.stderr
    assert out.stdout.split() == ["3", str(3 * len(vescurve.SPACINGS))]


def test_a_survey_from_a_fifo_written_once(tmp_path):
    fifo = str(tmp_path / "survey.csv")
    os.mkfifo(fifo)
    code = f"""
import threading, vescurve
def writer():
    with open({fifo!r}, "w") as f:
        f.write({survey_text()!r})
threading.Thread(target=writer).start()
print(len(vescurve.invert_profile({fifo!r}, layers=2).names))
"""
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=120)
    assert out.returncode == 0, out.stderr
    assert out.stdout.split() == ["3"]


# Each function takes the keywords of its array and refuses the other array's.
OTHER_ARRAYS_KEYWORDS = [
    (lambda: vescurve.invert(vescurve.SPACINGS, RHOA, layers=3, n=1), "array 'schlumberger' takes mn2, not n"),
    (lambda: vescurve.sample(vescurve.SPACINGS, RHOA, n=1, samples=200), "array 'schlumberger' takes mn2, not n"),
    (lambda: vescurve.invert(vescurve.SPACINGS, RHOA, layers=3, array="dipole-dipole", mn2=1),
     "array 'dipole-dipole' takes n, not mn2"),
    (lambda: vescurve.sample(vescurve.SPACINGS, RHOA, array="pole-dipole", mn2=1, samples=200),
     "array 'pole-dipole' takes n, not mn2"),
    (lambda: vescurve.invert(vescurve.SPACINGS, RHOA, layers=3, array="wenner", n=1),
     "array 'wenner' takes neither mn2 nor n"),
    (lambda: vescurve.invert(vescurve.SPACINGS, RHOA, layers=3, array="pole-pole", mn2=1),
     "array 'pole-pole' takes neither mn2 nor n"),
    (lambda: vescurve.forward([100.0, 10.0], [5.0], n=1), "takes ab2 and mn2, not a, n or electrodes"),
]


@pytest.mark.parametrize("call, message", OTHER_ARRAYS_KEYWORDS)
def test_the_other_arrays_keywords_are_refused(call, message):
    with pytest.raises(ValueError) as e:
        call()
    assert message in str(e.value)


@pytest.mark.parametrize("noise", [1000, 10.5, 1e-7, -0.01, float("inf"), float("nan")])
def test_simulate_refuses_noise_the_readers_refuse(noise):
    with pytest.raises(ValueError, match="noise: the relative error .* must be 0 or from 1e-06 to 10"):
        vescurve.simulate([100.0, 10.0], [5.0], noise=noise, seed=1)


def test_simulate_at_the_limits_of_noise_is_finite():
    for noise in (0, 1e-6, 10):
        out = vescurve.simulate([100.0, 10.0], [5.0], noise=noise, seed=1)
        assert np.all(np.isfinite(out)) and np.all(out > 0)
    with pytest.raises(TypeError, match="noise must be a number, not str"):
        vescurve.simulate([100.0, 10.0], [5.0], noise="3%")


def caught(call):
    with warnings.catch_warnings(record=True) as w:
        warnings.simplefilter("always")
        call()
    return w


def test_careless_readings_are_warned_of_as_the_program_warns():
    repeated_ab2 = np.r_[vescurve.SPACINGS, vescurve.SPACINGS[10]]
    repeated = np.r_[RHOA, RHOA[10] * 1.02]
    cases = [
        (lambda: vescurve.invert(vescurve.SPACINGS, RHOA, layers=2, error=3),
         "every relative error is 1 (100%) or more: errors are fractions (0.03 is 3%), not percent"),
        (lambda: vescurve.sample(vescurve.SPACINGS, RHOA, error=5, samples=200, threads=1),
         "every relative error is 1 (100%) or more"),
        (lambda: vescurve.invert(repeated_ab2, repeated, layers=2),
         "1 spacing is read more than once at one MN/2; each reading counts as its own"),
    ]
    for call, message in cases:
        w = caught(call)
        assert [str(x.message) for x in w] == [message] or message in str(w[0].message), [str(x.message) for x in w]
        assert all(issubclass(x.category, UserWarning) for x in w)
        assert w[0].filename == __file__  # the caller's line, not the package's
    assert caught(lambda: vescurve.invert(vescurve.SPACINGS, RHOA, layers=2)) == []
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        with pytest.raises(UserWarning, match="percent"):
            vescurve.invert(vescurve.SPACINGS, RHOA, layers=2, error=3)


FIELD = os.path.join(EXAMPLES, "field-sounding.dat")


def spreadsheet_copy(tmp_path):
    """The field sounding as a spreadsheet saves it: a BOM, CR LF, semicolons,
    decimal commas, header names with units and errors in percent."""
    rows = [line.split() for line in open(FIELD) if line.strip() and not line.startswith("#")][1:]
    text = "\ufeffAB/2 (m);App. Res. (Ohm m);err (%)\r\n" + "".join(
        f"{a.replace('.', ',')};{r.replace('.', ',')};{float(e) * 100:g}\r\n" for a, r, e in rows)
    path = tmp_path / "field.csv"
    path.write_bytes(text.encode("utf-8"))
    return path, rows


def test_read_data_reads_a_file_as_the_program_does(tmp_path):
    path, rows = spreadsheet_copy(tmp_path)
    d = vescurve.read_data(path)
    assert sorted(d) == ["ab2", "error", "line", "rhoa"]
    assert np.array_equal(d["ab2"], [float(r[0]) for r in rows])
    assert np.array_equal(d["rhoa"], [float(r[1]) for r in rows])
    assert np.allclose(d["error"], [float(r[2]) for r in rows], rtol=1e-12)
    assert list(d["line"]) == list(range(2, len(rows) + 2))
    # Its columns invert as the program inverts the file.
    result = vescurve.invert(d["ab2"], d["rhoa"], error=d["error"], layers=3)
    if INVERT:
        import json
        out = subprocess.run([INVERT, "--json", "--layers", "3", str(path)], capture_output=True, text=True)
        assert out.returncode == 0, out.stderr
        assert json.loads(out.stdout)["chi2"] == result.chi2


def test_read_data_warns_and_names_the_second_spacing(tmp_path):
    dd = tmp_path / "dd.dat"
    dd.write_text("a n rhoa\n10 1 50\n10 2 60\n10 3 70\n10 4 75\n")
    with pytest.warns(UserWarning, match="the columns name a and n, the dipole arrays' words, but the array is schlumberger"):
        vescurve.read_data(dd)
    d = vescurve.read_data(dd, array="dipole-dipole")
    assert sorted(d) == ["ab2", "error", "line", "n", "rhoa"] and list(d["n"]) == [1, 2, 3, 4]
    sch = tmp_path / "sch.dat"
    sch.write_text("ab2 mn2 rhoa err\n5 1 10 0.03\n7 1 11 0.03\n10 1 13 0.03\n")
    with pytest.warns(UserWarning, match="the columns name mn2, Schlumberger's MN/2, but the array is dipole-dipole"):
        vescurve.read_data(sch, array="dipole-dipole")
    assert list(vescurve.read_data(sch)["mn2"]) == [1, 1, 1]
    plain = tmp_path / "plain.dat"
    plain.write_text("1 100\n2 90\n3 80\n")
    assert list(vescurve.read_data(plain, columns="ab2,rhoa", error=0.05)["error"]) == [0.05] * 3


def test_read_data_refuses_as_python_does(tmp_path):
    with pytest.raises(FileNotFoundError):
        vescurve.read_data(tmp_path / "none.dat")
    with pytest.raises(IsADirectoryError):
        vescurve.read_data(tmp_path)
    bad = tmp_path / "bad.dat"
    bad.write_text("1 100\n2 x\n")
    with pytest.raises(ValueError, match=r"bad\.dat:2: "):
        vescurve.read_data(bad)
    with pytest.raises(ValueError, match="unknown array 'gradient'"):
        vescurve.read_data(bad, array="gradient")


# The residues of earlier rounds.
def test_a_bad_array_is_a_short_type_error():
    for call in (lambda: vescurve.appres("abc", [5.0]), lambda: vescurve.forward(None, [5.0]),
                 lambda: vescurve.jacobian({"rho": 1}, [5.0]), lambda: vescurve.forward_many("x", [5.0]),
                 lambda: vescurve.invert(object(), RHOA), lambda: vescurve.simulate(["a", "b"], [5.0])):
        with pytest.raises(TypeError) as e:
            call()
        message = str(e.value)
        assert "must be a number or an array of numbers" in message, message
        assert "Invoked with" not in message and "7500" not in message and len(message) < 200, message


def test_forward_with_mn2_defaults_to_the_spacings():
    got = vescurve.forward([100.0, 10.0], [5.0], mn2=0.5)
    assert got.shape == (len(vescurve.SPACINGS),)
    assert np.array_equal(got, vescurve.forward([100.0, 10.0], [5.0], ab2=vescurve.SPACINGS, mn2=0.5))
    assert np.array_equal(vescurve.jacobian([100.0, 10.0], [5.0], mn2=0.5)[0], got)


def test_forward_many_of_one_model_is_one_curve():
    one = vescurve.forward_many([100.0, 10.0], [5.0])
    assert one.shape == (len(vescurve.SPACINGS),)
    assert np.array_equal(one, vescurve.appres([100.0, 10.0], [5.0]))
    general = vescurve.forward_many([100.0, 10.0], [5.0], array="wenner", a=[1.0, 2.0, 4.0])
    assert general.shape == (3,)
    assert vescurve.forward_many([[100.0, 10.0]], [[5.0]]).shape == (1, len(vescurve.SPACINGS))


def test_a_message_names_what_is_wrong_first():
    with pytest.raises(ValueError) as e:
        vescurve.appres(np.ones(10000), np.ones(9999))
    assert str(e.value).startswith("10000 layers: the model takes 1 to 100"), str(e.value)


def test_threads_take_every_core_as_joblib_does_and_nothing_else():
    base = vescurve.forward_many(np.ones((3, 2)) * 100, np.ones((3, 1)), threads=1)
    assert np.array_equal(vescurve.forward_many(np.ones((3, 2)) * 100, np.ones((3, 1)), threads=-1), base)
    for bad in (-2, -4097, 4097):
        with pytest.raises(ValueError, match="threads must be a count from 1 to 4096, or 0, -1 or None"):
            vescurve.forward_many(np.ones((3, 2)), np.ones((3, 1)), threads=bad)
    assert "-1" in vescurve.forward_many.__doc__


def test_the_smooth_model_of_one_spacing_has_layers_of_some_thickness():
    ab2 = np.array([10.0, 10.0])
    with pytest.warns(UserWarning, match="read more than once"):
        r = vescurve.invert(ab2, np.array([50.0, 52.0]), smooth=True)
    assert np.all(np.asarray(r.thk) > 0), r.thk
    assert np.all(np.diff(r.interfaces) > 0)


def test_the_posterior_plots_draw_what_map_soundings_returns():
    pytest.importorskip("matplotlib")
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    import vescurve.plot
    p = vescurve.sample(vescurve.SPACINGS, RHOA, samples=400, seed=3, threads=1)
    drawn = []
    for given in (p, p.to_dict()):  # map_soundings(method="sample") gives the dict
        fig, (left, right) = plt.subplots(1, 2)
        vescurve.plot.posterior(left, given)
        vescurve.plot.layer_count(right, given)
        drawn.append(([line.get_xydata().tolist() for line in left.get_lines()],
                      [(b.get_x(), b.get_height()) for b in right.patches]))
        plt.close(fig)
    assert drawn[0] == drawn[1]
    assert [h for _, h in drawn[0][1]] == pytest.approx(list(p.layer_probability))
    with pytest.raises(TypeError, match="p must be a vescurve.Posterior or its to_dict"):
        vescurve.plot.posterior(None, {"layers": []})
