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


# A constraints file's rows as records: dicts of some columns, tuples of all five.
RECORDS = [{"station": "S08", "parameter": "z2", "value": 40}, ("S20", "rho1", None, 120, 140.5)]


def test_records_are_the_files_rows(tmp_path):
    f = tmp_path / "c.csv"
    f.write_text("station,parameter,value,lo,hi\nS08,z2,40,,\nS20,rho1,,120,140.5\n")
    by_file = vescurve.invert_profile(SURVEY, constraints=f).to_dict()
    assert vescurve.invert_profile(SURVEY, constraints=RECORDS).to_dict() == by_file
    assert vescurve.invert_profile(SURVEY, constraints=tuple(RECORDS)).to_dict() == by_file
    assert by_file == vescurve.invert_profile(SURVEY, fix={"S08": {"z2": 40}},
                                              bounds={"S20": {"rho1": (120, 140.5)}}).to_dict()


@pytest.mark.parametrize("row", [
    ("", "z2", 40, None, None),           # no station
    ("S08", "", 40, None, None),          # no parameter
    ("S08", "z2", 40, 13, 16),            # both a value and bounds
    ("S08", "z2", None, None, None),      # neither
    ("S08", "z2", None, 13, None),        # one bound
    ("S99", "z2", 4, None, None),         # a station the survey lacks
    ("S08", "z4", 4, None, None),         # a parameter three layers lack
    ("S08", "z2", None, 16, 13),          # LOW >= HIGH
    ("S08", "h1", 0, None, None),         # not positive
])
def test_records_are_refused_as_the_files_rows(tmp_path, row):
    f = tmp_path / "c.csv"
    f.write_text("station,parameter,value,lo,hi\n" + ",".join("" if v is None else str(v) for v in row) + "\n")
    with pytest.raises(ValueError) as by_file:
        vescurve.invert_profile(SURVEY, constraints=f)
    with pytest.raises(ValueError) as by_record:
        vescurve.invert_profile(SURVEY, constraints=[row])
    with pytest.raises(ValueError) as by_dict:
        vescurve.invert_profile(SURVEY, constraints=[{k: v for k, v in zip(("station", "parameter", "value", "lo", "hi"), row)
                                                      if v is not None}])
    # The file's names its line, a record its index; the rest is one wording.
    assert str(by_file.value).startswith(f"{f}:2: ")
    assert str(by_record.value) == str(by_file.value).replace(f"{f}:2: ", "constraints[0]: ")
    assert str(by_dict.value) == str(by_record.value)


@pytest.mark.parametrize("records, error, says", [
    ([("S08", "z2", float("nan"), None, None)], ValueError, "constraints[0]: value nan is not a finite number"),
    ([RECORDS[0], ("S08", "z2", 40)], ValueError, "constraints[1]: a record is (station, parameter, value, lo, hi)"),
    ([{"station": "S08", "parameter": "z2", "depth": 40}], ValueError, "constraints[0]: unknown key 'depth'"),
    ([{"station": 8, "parameter": "z2", "value": 40}], TypeError, "constraints[0]['station'] must be a str"),
    ([("S08", "z2", "40", None, None)], TypeError, "constraints[0]['value'] must be a number, not str"),
    ([5], TypeError, "constraints[0] must be a dict or a tuple"),
    ({"S08": {"z2": 40}}, TypeError, "constraints must be a path, or a list of records"),
])
def test_bad_records(records, error, says):
    with pytest.raises(error) as e:
        vescurve.invert_profile(SURVEY, constraints=records)
    assert str(e.value).startswith(says)
