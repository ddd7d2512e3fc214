# The compiled engine. Use the functions of the wgs84rd package: they
# check, convert and broadcast the arguments these take as they are.
from typing import Any, Dict, List, Tuple, Union

import numpy as np
import numpy.typing as npt

_Float64 = npt.NDArray[np.float64]

__version__: str
MAX_THREADS: int

class Grid:
    def __init__(self, path: bytes) -> None: ...
    @property
    def path(self) -> str: ...

# The options by name, as convert_file takes them: precise, reverse, method,
# grid (a Grid or None), epoch, threads, csv, header, separator,
# decimal_comma, lat, lon.
def transform(a: _Float64, b: _Float64, **options: Any) -> Tuple[_Float64, _Float64, int]: ...
def convert_file(input: bytes, output: bytes, **options: Any) -> Dict[str, Union[str, int, List[str]]]: ...
def name_match(name: str) -> Tuple[int, int, int, int]: ...
