# The compiled engine. Use the functions of the wgs84rd package: they
# check, convert and broadcast the arguments these take as they are.
from typing import Dict, List, Optional, Tuple, Union

import numpy as np
import numpy.typing as npt

_Float64 = npt.NDArray[np.float64]

class Grid:
    def __init__(self, path: bytes) -> None: ...
    @property
    def path(self) -> str: ...

def transform(
    a: _Float64,
    b: _Float64,
    reverse: bool,
    rigorous: bool,
    grid: Optional[Grid],
    has_epoch: bool,
    epoch: float,
    threads: int,
) -> Tuple[_Float64, _Float64, int]: ...
def dialog_to_rd(lat: _Float64, lon: _Float64, threads: int) -> Tuple[_Float64, _Float64]: ...
def convert_file(
    input: bytes,
    output: bytes,
    precise: bool,
    reverse: bool,
    rigorous: bool,
    grid: Optional[Grid],
    has_epoch: bool,
    epoch: float,
    threads: int,
    csv: bool,
    header: bool,
    separator: str,
    decimal_comma: bool,
    lat_column: str,
    lon_column: str,
) -> Dict[str, Union[str, int, bool, List[str], Dict[str, int]]]: ...
def plan_ranges(
    input: bytes,
    ranges: int,
    range_bytes: int,
    *,
    precise: bool,
    reverse: bool,
    rigorous: bool,
    grid: Optional[Grid],
    has_epoch: bool,
    epoch: float,
    threads: int,
    csv: bool,
    header: bool,
    separator: str,
    decimal_comma: bool,
    lat_column: str,
    lon_column: str,
) -> Dict[str, Union[bool, int, bytes, List[int]]]: ...
def convert_range(
    input: bytes,
    output: bytes,
    start: bytes,
    start_is_whole: bool,
    first: int,
    last: int,
    write_start: bool,
    *,
    precise: bool,
    reverse: bool,
    rigorous: bool,
    grid: Optional[Grid],
    has_epoch: bool,
    epoch: float,
    threads: int,
    csv: bool,
    header: bool,
    separator: str,
    decimal_comma: bool,
    lat_column: str,
    lon_column: str,
) -> Dict[str, Union[str, int, Dict[str, int]]]: ...
def combine_reports(reports: List[Dict[str, object]], rows: bool) -> Dict[str, Union[int, List[str], Dict[str, int]]]: ...
