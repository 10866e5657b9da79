"""vescurve.invert_profile's constraints at stations: fix=, bounds= and
constraints= give what vescurve-invert --profile's --fix, --bound and
--constraints give, and the same refusals in the same words."""
import json
import os
import subprocess

import pytest

import vescurve

INVERT = os.environ.get("VESCURVE_INVERT")
EXAMPLES = os.environ.get("VESCURVE_EXAMPLES", os.path.join(os.path.dirname(__file__), "..", "..", "examples"))
SURVEY = os.path.join(EXAMPLES, "profile-survey.csv")
needs_program = pytest.mark.skipif(not INVERT, reason="the suite's environment names vescurve-invert")


def cli(*args):
    out = subprocess.run([INVERT, "--profile", SURVEY, *args], capture_output=True, text=True)
    return out.returncode, out.stdout, out.stderr.strip()


def z2(result, name):
    return next(s for s in result.to_dict()["stations"] if s["name"] == name)["layers"][2]["depth"]


@needs_program
def test_the_same_answer_as_the_program(tmp_path):
    code, out, _ = cli("--fix", "S08:z2=40", "--bound", "S20:rho1=120:140.5", "--json")
    assert code == 0
    r = vescurve.invert_profile(SURVEY, fix={"S08": {"z2": 40}}, bounds={"S20": {"rho1": (120, 140.5)}})
    assert r.to_dict() == json.loads(out)
    # A spreadsheet's file: byte-order mark, CR LF, semicolons, decimal commas, blank cells.
    f = tmp_path / "c.csv"
    f.write_bytes(b"\xef\xbb\xbfstation;parameter;value;lo;hi\r\nS08;z2;40;;\r\nS20;rho1;;120;140,5\r\n")
    assert vescurve.invert_profile(SURVEY, constraints=f).to_dict() == json.loads(out)
    assert vescurve.invert_profile(SURVEY, constraints=str(f)).to_dict() == json.loads(out)


def test_the_borehole_draws_its_neighbours():
    free = vescurve.invert_profile(SURVEY)
    held = vescurve.invert_profile(SURVEY, fix={"S08": {"z2": 40}})
    assert z2(held, "S08") == pytest.approx(40, rel=1e-12)
    for s in ("S07", "S09"):
        assert z2(held, s) > z2(free, s) + 1
    assert z2(held, "S30") == pytest.approx(z2(free, "S30"), rel=0.01)


@needs_program
@pytest.mark.parametrize("keywords, args", [
    ({"fix": {"S99": {"z2": 3}}}, ["--fix", "S99:z2=3"]),
    ({"fix": {"S08": {"z4": 3}}}, ["--fix", "S08:z4=3"]),
    ({"bounds": {"S08": {"z2": (16, 13)}}}, ["--bound", "S08:z2=16:13"]),
    ({"fix": {"S08": {"z1": 20, "z2": 10}}}, ["--fix", "S08:z1=20", "--fix", "S08:z2=10"]),
    ({"fix": {"S08": {"z2": 17}}, "bounds": {"S08": {"z2": (13, 16)}}}, ["--fix", "S08:z2=17", "--bound", "S08:z2=13:16"]),
])
def test_the_same_refusal_as_the_program(keywords, args):
    code, _, said = cli(*args)
    assert code == 2
    with pytest.raises(ValueError) as e:
        vescurve.invert_profile(SURVEY, **keywords)
    # The program names the option, Python the keyword; the rest is one wording.
    option = args[0]
    keyword = "fix" if option == "--fix" else "bounds"
    assert said == f"vescurve-invert: {option} {str(e.value).removeprefix(keyword + ': ')}"


@needs_program
def test_a_file_is_refused_by_its_line(tmp_path):
    f = tmp_path / "c.csv"
    f.write_text("station,parameter,value,lo,hi\nS08,z2,14\nS99,z2,4\n")
    code, _, said = cli("--constraints", str(f))
    assert code == 2
    with pytest.raises(ValueError) as e:
        vescurve.invert_profile(SURVEY, constraints=f)
    assert str(e.value) == f"{f}:3: station 'S99': no station of the survey has this name"
    assert said == f"vescurve-invert: --constraints {e.value}"
    with pytest.raises(FileNotFoundError):
        vescurve.invert_profile(SURVEY, constraints=tmp_path / "none.csv")


@pytest.mark.parametrize("keywords", [
    {"fix": {"S08": 40}}, {"fix": [("S08", "z2", 40)]}, {"fix": {8: {"z2": 40}}},
    {"fix": {"S08": {"z2": "40"}}}, {"bounds": {"S08": {"z2": 13}}},
])
def test_bad_forms_are_type_errors(keywords):
    with pytest.raises(TypeError):
        vescurve.invert_profile(SURVEY, **keywords)
