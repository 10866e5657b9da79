"""Apparent-resistivity curves of a layered earth, their inversion and their posterior.

The ideal Schlumberger curve is vescurve's 70-point filter, bit for bit the sounding
program's, in IEEE single precision (float32); the other arrays, and Schlumberger with
a finite MN/2, are the general model's J0 filter in float64. Checks, defaults and
messages are the C++ libraries', and the same inputs give the same bits anywhere.

  SPACINGS                        the program's 32 half-spacings AB/2, 1 to 7500
  appres(rho, thk, ab2)           the curve
  forward(rho, thk, array, ab2)   the same, by array name
  jacobian(rho, thk, ...)         the curve and d ln rhoa / d ln p
  forward_many(rho, thk, ...)     many models over threads
  simulate(rho, thk, ...)         a synthetic sounding with noise
  invert(ab2, rhoa, ...)          the layered earth behind a sounding
  sample(ab2, rhoa, ...)          its posterior, the layer count too, by rjMCMC
  invert_profile(survey, ...)     a survey's stations together, neighbours tied
  invert_area(survey, ...)        the same over an area, natural neighbours tied;
                                  its .map("rho@10") the map --map draws, as arrays
  read_data(path)                 a sounding file's readings, as vescurve-invert reads it
  read_line(path)                 a multi-electrode line file (instrument or exchange format)
  read_result(path), write_result(path, rhoa)
                                  the program's 800-byte result file
  vescurve.plot                   data, fit, model, section and map on Matplotlib axes

rho holds the resistivities from the top down, the basement last; thk the
thicknesses of the layers above the basement (len(rho) - 1 of them). A Result
says how deep its data see in doi, {"likely": z, "possible": z}: below the likely
depth a resistivity twice or half as large would hardly change the fit, below
the possible one not even a contrast of ten (man vescurve-invert has how).
"""
from __future__ import annotations

import inspect
import os
import sys
import textwrap
from typing import Any, Callable, List, Literal, Mapping, Optional, Sequence, Tuple, Union

from ._build import BUILT_FOR_EXECUTABLE, BUILT_FOR_PYTHON

_here = f"{sys.version_info.major}.{sys.version_info.minor}"
try:
    import numpy as np
    import numpy.typing as npt
except ImportError as e:
    raise ImportError(f"vescurve needs NumPy, which this interpreter ({sys.executable}, Python {_here}) cannot "
                      f"import; vescurve was built for {BUILT_FOR_EXECUTABLE} (Python {BUILT_FOR_PYTHON})") from e
try:
    from . import _core
except ImportError as e:
    raise ImportError(f"vescurve's extension was built for {BUILT_FOR_EXECUTABLE} (Python {BUILT_FOR_PYTHON}), and "
                      f"this is {sys.executable} (Python {_here}): run that interpreter, or build vescurve for this "
                      f"one (pip install --no-build-isolation .)") from e

__version__: str = _core.__version__
SPACINGS = _core.SPACINGS
DEFAULT_ERROR: float = _core.DEFAULT_ERROR
MAX_LAYERS: int = _core.MAX_LAYERS
MAX_AUTO_LAYERS: int = _core.MAX_AUTO_LAYERS
DEFAULT_MAX_EVALUATIONS: int = _core.DEFAULT_MAX_EVALUATIONS
ARRAYS: Tuple[str, ...] = _core.ARRAYS
DEFAULT_LATERAL: float = _core.DEFAULT_LATERAL
OPTIONS: Mapping[str, Any] = _core.OPTIONS  # the option tables: name, kind, range, default and help of each
Result = _core.Result
JointResult = _core.JointResult
PhaseResult = _core.PhaseResult
Posterior = _core.Posterior
ProfileResult = _core.ProfileResult
AreaResult = _core.AreaResult
AreaMap = _core.AreaMap
JointProfileResult = _core.JointProfileResult
Line = _core.Line
LINE_FORMATS: Tuple[str, ...] = _core.LINE_FORMATS
for _c in (Result, JointResult, PhaseResult, Posterior, ProfileResult, JointProfileResult, AreaResult, AreaMap, Line):
    _c.__module__ = "vescurve"

ArrayLike = npt.ArrayLike
Array = Literal["schlumberger", "wenner", "dipole-dipole", "pole-dipole", "pole-pole"]
Path = Union[str, "os.PathLike[str]"]


class _Spacings:
    """The default spacings, shown by name in signatures."""

    def __repr__(self) -> str:
        return "SPACINGS"


_SPACINGS = _Spacings()


def _doc(f: Any) -> str:
    """The extension's docstring without pybind11's signature line."""
    lines = (f.__doc__ or "").strip().splitlines()
    return "\n".join(lines[1:]).strip() if lines and lines[0].startswith(f.__name__ + "(") else "\n".join(lines)


def _python_options(table: str) -> List[Mapping[str, Any]]:
    """The options of a table that Python takes as keywords."""
    return [o for o in OPTIONS[table] if "python" in o["faces"]]


def _annotation(o: Mapping[str, Any]) -> str:
    """The type of an option's keyword, as a signature shows it."""
    kind = o["kind"]
    if kind == "count":
        t = f"Union[int, Literal[{o['zero_word']!r}]]" if o["zero_word"] else "int"
    elif kind == "number":
        t = "Union[bool, float]" if o["switch"] else "float"
    else:
        t = {"flag": "bool", "array": "Array", "range": "Tuple[float, float]"}[kind]
    return f"Optional[{t}]" if o["value"] is None else t


def _shown(value: Any) -> str:
    """A default as the tables' words show one: 4, 0.03, on, off, wenner."""
    if isinstance(value, bool):
        return "on" if value else "off"
    if isinstance(value, float) and value.is_integer():
        return str(int(value))
    return str(value)


def _option_line(o: Mapping[str, Any]) -> str:
    """An option's line of a docstring: its keyword and default, its help and what it takes."""
    takes = o["wording"][len("expected "):]
    line = f"{o['name']}={o['value']!r}: {o['help']}"
    if o["kind"] != "flag" and takes not in o["help"]:
        line += f"; {o['wording']}"
    if o["switch"]:
        line += ", or True for the default amount"
    if o["default"] != _shown(o["value"]):
        line += f" (default {o['default']})"
    return textwrap.fill(line, width=88, initial_indent="  ", subsequent_indent="      ")


def _with_options(f: Any, table: str) -> None:
    """f's signature and docstring with the table's options in place of **options."""
    signature = inspect.signature(f)
    own = [p for p in signature.parameters.values() if p.kind is not inspect.Parameter.VAR_KEYWORD]
    options = [inspect.Parameter(o["name"], inspect.Parameter.KEYWORD_ONLY, default=o["value"], annotation=_annotation(o))
               for o in _python_options(table)]
    f.__signature__ = signature.replace(parameters=own + options)
    f.__doc__ = (f.__doc__ or "").rstrip() + f"\n\nOptions (vescurve.OPTIONS[{table!r}]):\n" + \
        "\n".join(_option_line(o) for o in _python_options(table))


def appres(rho: ArrayLike, thk: ArrayLike, ab2: Any = _SPACINGS) -> npt.NDArray[np.float32]:
    return _core.appres(rho, thk, SPACINGS if ab2 is _SPACINGS else ab2)


def forward(rho: ArrayLike, thk: ArrayLike, array: Union[Array, Literal["electrodes"]] = "schlumberger",
            ab2: Optional[ArrayLike] = None, mn2: Optional[ArrayLike] = None, a: Optional[ArrayLike] = None,
            n: Optional[ArrayLike] = None, electrodes: Optional[ArrayLike] = None, *,
            chargeability: Optional[ArrayLike] = None, m: Optional[ArrayLike] = None,
            tau: Optional[ArrayLike] = None, c: Optional[ArrayLike] = None,
            frequency: Optional[float] = None) -> Any:
    return _core.forward(rho, thk, array, ab2, mn2, a, n, electrodes, chargeability=chargeability, m=m, tau=tau,
                         c=c, frequency=frequency)


def polar(z: ArrayLike) -> Tuple[npt.NDArray[np.float64], npt.NDArray[np.float64]]:
    return _core.polar(z)


def jacobian(rho: ArrayLike, thk: ArrayLike, array: Union[Array, Literal["electrodes"]] = "schlumberger",
             ab2: Optional[ArrayLike] = None, mn2: Optional[ArrayLike] = None, a: Optional[ArrayLike] = None,
             n: Optional[ArrayLike] = None,
             electrodes: Optional[ArrayLike] = None) -> Tuple[npt.NDArray[Any], npt.NDArray[np.float64]]:
    return _core.jacobian(rho, thk, array, ab2, mn2, a, n, electrodes)


def forward_many(rho: ArrayLike, thk: ArrayLike, array: Union[Array, Literal["electrodes"]] = "schlumberger",
                 ab2: Optional[ArrayLike] = None, mn2: Optional[ArrayLike] = None, a: Optional[ArrayLike] = None,
                 n: Optional[ArrayLike] = None, electrodes: Optional[ArrayLike] = None,
                 threads: Optional[int] = 0) -> npt.NDArray[Any]:
    if rho is not None and thk is not None and not isinstance(rho, str) and not isinstance(thk, str):
        r, t = np.asarray(rho), np.asarray(thk)
        if r.ndim >= 1 and t.ndim >= 1 and not (r.ndim == t.ndim <= 2 and r.shape[:-1] == t.shape[:-1]):
            # Models in the leading axes, broadcast as NumPy does: one thickness
            # column set for many resistivities, say.
            try:
                batch = np.broadcast_shapes(r.shape[:-1], t.shape[:-1])
            except ValueError:
                raise ValueError(f"rho of shape {r.shape} and thk of shape {t.shape}: their models (all but the "
                                 "last axis) do not broadcast") from None
            r = np.broadcast_to(r, batch + r.shape[-1:]).reshape(-1, r.shape[-1])
            t = np.broadcast_to(t, batch + t.shape[-1:]).reshape(-1, t.shape[-1])
            out = _core.forward_many(r, t, array, ab2, mn2, a, n, electrodes, threads)
            return out.reshape(batch + out.shape[-1:])
    return _core.forward_many(rho, thk, array, ab2, mn2, a, n, electrodes, threads)


def simulate(rho: ArrayLike, thk: ArrayLike, *, noise: float = DEFAULT_ERROR, seed: Any = None,
             array: Array = "schlumberger", ab2: Optional[ArrayLike] = None, mn2: Optional[ArrayLike] = None,
             a: Optional[ArrayLike] = None, n: Optional[ArrayLike] = None) -> npt.NDArray[np.float64]:
    return _core.simulate(rho, thk, noise=noise, seed=seed, array=array, ab2=ab2, mn2=mn2, a=a, n=n)


def invert(ab2: Optional[ArrayLike] = None, rhoa: Optional[ArrayLike] = None, *,
           error: Union[float, ArrayLike] = DEFAULT_ERROR,
           fix: Optional[Mapping[str, float]] = None, bounds: Optional[Mapping[str, Tuple[float, float]]] = None,
           start: Optional[Mapping[str, float]] = None, mn2: Optional[ArrayLike] = None, n: Optional[ArrayLike] = None,
           electrodes: Optional[ArrayLike] = None,
           ma: Optional[ArrayLike] = None, ma_error: Optional[Union[float, ArrayLike]] = None,
           progress: Optional[Callable[[float], Any]] = None, **options: Any) -> Result:
    return _core.invert(ab2, rhoa, error=error, fix=fix, bounds=bounds, start=start, mn2=mn2, n=n,
                        electrodes=electrodes, ma=ma, ma_error=ma_error, progress=progress, **options)


def sample(ab2: ArrayLike, rhoa: ArrayLike, *, error: Union[float, ArrayLike] = DEFAULT_ERROR,
           mn2: Optional[ArrayLike] = None, n: Optional[ArrayLike] = None, threads: Optional[int] = 0,
           progress: Optional[Callable[[float], Any]] = None, **options: Any) -> Posterior:
    return _core.sample(ab2, rhoa, error=error, mn2=mn2, n=n, threads=threads, progress=progress, **options)


def invert_profile(survey: Union[Path, Mapping[str, Any], Line], *, error: float = DEFAULT_ERROR,
                   fix: Optional[Mapping[str, Mapping[str, float]]] = None,
                   bounds: Optional[Mapping[str, Mapping[str, Tuple[float, float]]]] = None,
                   constraints: Union[Path, Sequence[Union[Mapping[str, Any], Tuple[Any, ...]]], None] = None,
                   progress: Optional[Callable[[float], Any]] = None, **options: Any) -> ProfileResult:
    return _core.invert_profile(survey, error=error, fix=fix, bounds=bounds, constraints=constraints,
                                progress=progress, **options)


def invert_area(survey: Union[Path, Mapping[str, Any], Line], *, error: float = DEFAULT_ERROR,
                fix: Optional[Mapping[str, Mapping[str, float]]] = None,
                bounds: Optional[Mapping[str, Mapping[str, Tuple[float, float]]]] = None,
                constraints: Optional[Path] = None,
                progress: Optional[Callable[[float], Any]] = None, **options: Any) -> AreaResult:
    return _core.invert_area(survey, error=error, fix=fix, bounds=bounds, constraints=constraints,
                             progress=progress, **options)


def read_data(path: Path, *, columns: Union[str, List[str], None] = None, array: Array = "schlumberger",
              error: float = DEFAULT_ERROR) -> dict:
    return _core.read_data(path, columns=columns, array=array, error=error)


def read_line(path: Path, format: Optional[str] = None) -> Line:
    return _core.read_line(path, format)


def read_result(path: Path) -> Tuple[npt.NDArray[np.float32], npt.NDArray[np.float32]]:
    return _core.read_result(path)


def write_result(path: Path, rhoa: ArrayLike) -> None:
    _core.write_result(path, rhoa)


for _f in (appres, forward, polar, jacobian, forward_many, simulate, invert, sample, invert_profile, invert_area, read_data, read_line,
           read_result, write_result):
    _f.__doc__ = _doc(getattr(_core, _f.__name__))
# The options of the tables are keywords of their function (**options), shown
# in its signature and its docstring as the tables describe them.
for _f, _table in ((invert, "invert"), (sample, "sample"), (invert_profile, "profile"), (invert_area, "profile")):
    _with_options(_f, _table)
forward_many.__doc__ += ("\n\nModels may sit in any leading axes of rho and thk, broadcast against each other as "
                         "NumPy does; the curves then have those axes first.")
del _f, _c, _table

__all__ = ["SPACINGS", "DEFAULT_ERROR", "DEFAULT_MAX_EVALUATIONS", "MAX_LAYERS", "MAX_AUTO_LAYERS", "ARRAYS", "Result", "JointResult", "PhaseResult", "Posterior", "ProfileResult", "JointProfileResult", "AreaResult", "AreaMap", "DEFAULT_LATERAL", "OPTIONS", "appres",
           "forward", "polar", "jacobian", "forward_many", "simulate", "invert", "sample", "invert_profile", "invert_area", "read_data", "read_result", "write_result", "__version__",
           "Line", "LINE_FORMATS", "read_line"]
