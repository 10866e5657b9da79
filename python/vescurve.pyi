"""Type stubs for the vescurve extension module (see help(vescurve))."""
from os import PathLike
from typing import Any, Literal, Mapping, Optional, Sequence, Tuple, Union

import numpy as np
import numpy.typing as npt

__version__: str
SPACINGS: npt.NDArray[np.float32]
DEFAULT_ERROR: float
MAX_LAYERS: int
MAX_AUTO_LAYERS: int
ARRAYS: Tuple[str, ...]

ArrayLike = npt.ArrayLike
Array = Literal["schlumberger", "wenner", "dipole-dipole", "pole-dipole", "pole-pole"]
Path = Union[str, PathLike]

def appres(rho: ArrayLike, thk: ArrayLike, ab2: ArrayLike = SPACINGS) -> npt.NDArray[np.float32]: ...
def forward(rho: ArrayLike, thk: ArrayLike, array: Union[Array, Literal["electrodes"]] = "schlumberger",
            ab2: Optional[ArrayLike] = None, mn2: Optional[ArrayLike] = None, a: Optional[ArrayLike] = None,
            n: Optional[ArrayLike] = None, electrodes: Optional[ArrayLike] = None) -> npt.NDArray[Any]: ...
def jacobian(rho: ArrayLike, thk: ArrayLike, array: Union[Array, Literal["electrodes"]] = "schlumberger",
             ab2: Optional[ArrayLike] = None, mn2: Optional[ArrayLike] = None, a: Optional[ArrayLike] = None,
             n: Optional[ArrayLike] = None,
             electrodes: Optional[ArrayLike] = None) -> Tuple[npt.NDArray[Any], npt.NDArray[np.float64]]: ...
def forward_many(rho: ArrayLike, thk: ArrayLike, array: Union[Array, Literal["electrodes"]] = "schlumberger",
                 ab2: Optional[ArrayLike] = None, mn2: Optional[ArrayLike] = None, a: Optional[ArrayLike] = None,
                 n: Optional[ArrayLike] = None, electrodes: Optional[ArrayLike] = None,
                 threads: Optional[int] = 0) -> npt.NDArray[Any]: ...
def simulate(rho: ArrayLike, thk: ArrayLike, *, noise: float = 0.03, seed: Any = None, array: Array = "schlumberger",
             ab2: Optional[ArrayLike] = None, mn2: Optional[ArrayLike] = None, a: Optional[ArrayLike] = None,
             n: Optional[ArrayLike] = None) -> npt.NDArray[np.float64]: ...

class Result:
    @property
    def rho(self) -> npt.NDArray[np.float32]: ...
    @property
    def thk(self) -> npt.NDArray[np.float32]: ...
    @property
    def response(self) -> npt.NDArray[np.float64]: ...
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
    def to_dict(self) -> dict[str, Any]: ...

def invert(ab2: ArrayLike, rhoa: ArrayLike, *, error: Union[float, ArrayLike] = 0.03,
           layers: Union[int, Literal["auto"]] = "auto", fix: Optional[Mapping[str, float]] = None,
           bounds: Optional[Mapping[str, Tuple[float, float]]] = None, start: Optional[Mapping[str, float]] = None,
           smooth: bool = False, mn2: Optional[ArrayLike] = None, array: Array = "schlumberger",
           n: Optional[ArrayLike] = None, segment_shift: bool = False) -> Result: ...
def read_result(path: Path) -> Tuple[npt.NDArray[np.float32], npt.NDArray[np.float32]]: ...
def write_result(path: Path, rhoa: ArrayLike) -> None: ...
