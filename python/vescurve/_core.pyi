"""Stubs for the extension behind the vescurve package; the public functions,
typed, are vescurve's own (vescurve/__init__.py)."""
from typing import Any, Callable

import numpy as np
import numpy.typing as npt

__version__: str
SPACINGS: npt.NDArray[np.float32]
DEFAULT_ERROR: float
MAX_LAYERS: int
MAX_AUTO_LAYERS: int
DEFAULT_MAX_EVALUATIONS: int
ARRAYS: tuple[str, ...]

appres: Callable[..., npt.NDArray[np.float32]]
forward: Callable[..., npt.NDArray[Any]]
jacobian: Callable[..., tuple[npt.NDArray[Any], npt.NDArray[np.float64]]]
forward_many: Callable[..., npt.NDArray[Any]]
simulate: Callable[..., npt.NDArray[np.float64]]
invert: Callable[..., "Result"]
read_result: Callable[..., tuple[npt.NDArray[np.float32], npt.NDArray[np.float32]]]
write_result: Callable[..., None]

class Result:
    @property
    def rho(self) -> npt.NDArray[np.float32]: ...
    @property
    def thk(self) -> npt.NDArray[np.float32]: ...
    @property
    def response(self) -> npt.NDArray[np.float64]: ...
    @property
    def covariance(self) -> npt.NDArray[np.float64]: ...
    @property
    def correlation(self) -> npt.NDArray[np.float64]: ...
    @property
    def chi2(self) -> float: ...
    @property
    def n(self) -> int: ...
    @property
    def rms_percent(self) -> float: ...
    @property
    def iterations(self) -> int: ...
    @property
    def converged(self) -> bool: ...
    @property
    def reason(self) -> str: ...
    @property
    def layers(self) -> list[dict[str, Any]]: ...
    @property
    def interfaces(self) -> npt.NDArray[np.float64]: ...
    @property
    def roughness_weight(self) -> float | None: ...
    def to_dict(self) -> dict[str, Any]: ...

