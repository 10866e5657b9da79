#!/usr/bin/env bash
# The module as pip installs it: a wheel built offline from this clone, with
# Debian's packages alone, installed into a fresh venv, where it reports its
# version, its types and its plot helper, and passes the module's tests.
#   wheel_test.sh SOURCE-DIR PYTHON
set -euo pipefail
src=$1 python=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$src/." "$work/src"
rm -rf "$work/src/build" "$work/src/build-"* "$work/src/web/test/node_modules"
(cd "$work/src" && "$python" -m build --no-isolation --wheel --outdir "$work/dist" > "$work/build.log" 2>&1) ||
  { tail -30 "$work/build.log"; exit 1; }
wheel=$(ls "$work"/dist/vescurve-*.whl)
"$python" -m venv --system-site-packages "$work/venv"
"$work/venv/bin/python" -m pip install --no-index --no-deps --quiet "$wheel"
cd "$work"
"$work/venv/bin/python" - <<'PY'
import importlib.metadata, inspect, pathlib, vescurve
assert vescurve.__version__ == importlib.metadata.version("vescurve"), vescurve.__version__
assert "venv" in vescurve.__file__, vescurve.__file__
folder = pathlib.Path(vescurve.__file__).parent
assert (folder / "py.typed").exists() and (folder / "_core.pyi").exists() and (folder / "plot.py").exists()
assert str(inspect.signature(vescurve.appres)) == "(rho: 'ArrayLike', thk: 'ArrayLike', ab2: 'Any' = SPACINGS) -> 'npt.NDArray[np.float32]'", inspect.signature(vescurve.appres)
print("vescurve", vescurve.__version__, "from", vescurve.__file__)
PY
unset PYTHONPATH
"$work/venv/bin/python" -m pytest -q -p no:cacheprovider "$src/tests/python"
