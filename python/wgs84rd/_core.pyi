# The compiled engine. Use the functions of the wgs84rd package: they turn
# paths, grids and arrays into what these take; the options are checked here,
# by the engine, by name.
from typing import Any, Dict, List, Tuple, Union

import numpy as np
import numpy.typing as npt

_Float64 = npt.NDArray[np.float64]

__version__: str
MAX_THREADS: int
OPTIONS: Tuple[str, ...]  # the option table's conversion options, as keywords

class Grid:
    def __init__(self, path: bytes) -> None: ...
    @property
    def path(self) -> str: ...

# The options by name, as convert_file takes them: those of OPTIONS (the
# engine's option table), grid a Grid or None. With `c` (heights=True) the
# result holds three arrays before the count.
def transform(a: _Float64, b: _Float64, c: Union[None, _Float64] = None, **options: Any) -> Tuple[Any, ...]: ...
def convert_file(input: bytes, output: bytes, **options: Any) -> Dict[str, Union[str, int, List[str]]]: ...
def outputs_in_folder(inputs: List[str], folder: str, **options: Any) -> List[str]: ...
def make_folders(folder: str) -> None: ...
def validate(path: bytes) -> Dict[str, Any]: ...
def name_match(name: str) -> Tuple[int, int, int, int]: ...
def area(**options: Any) -> Tuple[float, float, float, float]: ...
def area_edge(**options: Any) -> float: ...

# Converting one input in byte ranges, by separate tasks (wgs84rd.dask.convert_files).
def check_options(**options: Any) -> None: ...
def plan_ranges(input: bytes, ranges: int, range_bytes: int, **options: Any) -> Dict[str, Any]: ...
def convert_range(
    input: bytes,
    output: bytes,
    start: bytes,
    start_is_whole: bool,
    first: int,
    last: int,
    write_start: bool,
    write_end: bool,
    **options: Any,
) -> Dict[str, Any]: ...
def combine_reports(
    reports: List[Dict[str, Any]], understood: bool, **options: Any
) -> Dict[str, Union[bool, int, List[str]]]: ...

# wgs84rd.geopandas on Shapely 1.x: `geos` is (GEOS context handle, {name:
# address} for each of GEOS_FUNCTIONS), from Shapely's lgeos; `classes`
# Shapely's geometry classes by GEOS type id.
GEOS_FUNCTIONS: Tuple[str, ...]
def geos_coordinates(geos: Tuple[int, Dict[str, int]], geometries: npt.NDArray[np.object_]) -> Tuple[_Float64, _Float64]: ...
def geos_rebuild(
    geos: Tuple[int, Dict[str, int]],
    geometries: npt.NDArray[np.object_],
    x: _Float64,
    y: _Float64,
    classes: Tuple[type, ...],
    out: npt.NDArray[np.object_],
) -> None: ...
