"""WGS84 latitude/longitude to Dutch RD x/y and back, on numpy arrays and files.

The same engine as the ``wgs84rd`` command line and the "WGS84 to RD" dialog
program, with the same numbers:

>>> import numpy as np, wgs84rd
>>> x, y = wgs84rd.to_rd([52.3702157, 51.9244201], [4.8951679, 4.4777326])
>>> np.round(x, 3), np.round(y, 3)
(array([121490.261,  92440.551]), array([487039.751, 437718.006]))
>>> lat, lon = wgs84rd.from_rd(x, y)
>>> np.round(lat, 7), np.round(lon, 7)
(array([52.3702157, 51.9244201]), array([4.8951679, 4.4777326]))

Functions:

- ``to_rd(lat, lon)`` -> ``(x, y)`` and ``from_rd(x, y)`` -> ``(lat, lon)``:
  any array-likes in (broadcast against each other), float64 arrays out.
  Large arrays are split over threads and the interpreter is left free
  meanwhile.
- ``convert_file(input, output)``: a whole file, exactly as the command line
  converts it, with the counts it reports.
- ``CorrectionGrid(path)``: NSGI's correction grid (rdtrans2018.gsb), loaded
  once for many calls.
- ``wgs84rd.dask``: RD columns for Dask (or pandas) DataFrames, partition by
  partition, for data beyond one machine.

Methods: ``"polynomial"`` (the published approximation, the default) and
``"rigorous"`` (ETRS89, the datum transformation and RD's projection; with
``grid=`` and ``epoch=`` the corrections of the grid and ITRF2014 positions
at a given epoch). A ``grid`` or an ``epoch`` implies the rigorous method, as
on the command line.

Bad input is never turned into numbers: NaN in gives NaN out, and wrong
shapes, types and options raise ValueError or TypeError; files that cannot
be read raise OSError.
"""

from __future__ import annotations

import functools
import inspect
import os
import warnings
from dataclasses import dataclass
from typing import Any, Dict, Optional, Tuple, Union, overload

import numpy as np
import numpy.typing as npt

from . import _core

__all__ = [
    "to_rd",
    "from_rd",
    "convert_file",
    "ConversionResult",
    "CorrectionGrid",
    "OutsideGridWarning",
    "OutsideAreaWarning",
    "outside_area",
    "outside_area_rd",
    "validate",
]

__version__: str = _core.__version__

PathLike = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]
FloatArray = npt.NDArray[np.float64]



class OutsideGridWarning(UserWarning):
    """Points outside the correction grid were converted without it.

    They get the rigorous method's values without the grid's corrections,
    as on the command line. Make it an error with
    ``warnings.simplefilter("error", wgs84rd.OutsideGridWarning)``.
    """


class OutsideAreaWarning(UserWarning):
    """Points lie outside the area the method holds for (latitude 50 to 56,
    longitude 2 to 8); they were converted all the same, as the command
    line does, and its numbers mean little there. ``count`` is how many,
    ``first`` the index of the first (a tuple for arrays of more than one
    dimension)."""

    def __init__(self, message: str, count: int = 0, first: Any = None, area: Any = None) -> None:
        super().__init__(message)
        self.count = count
        self.first = first
        self.area = area


def _area(method: Optional[str], grid: Any = None, epoch: Optional[float] = None) -> Tuple[float, float, float, float]:
    # The area of the method the engine runs for these options (a grid or
    # an epoch without a method is the rigorous method's), not of `method`
    # as given.
    return _core.area(method=method, grid=grid, epoch=epoch)


def _in_area(lat: np.ndarray, lon: np.ndarray, area: Tuple[float, float, float, float], edge: float = 0.0) -> np.ndarray:
    # `edge`: how far beyond the bounds a point still lies in the area, as
    # the engine counts it (NSGI's grids' edge for rdnaptrans).
    south, north, west, east = area
    return (lat >= south - edge) & (lat <= north + edge) & (lon >= west - edge) & (lon <= east + edge)


def outside_area(lat: npt.ArrayLike, lon: npt.ArrayLike, *, method: Optional[str] = None) -> Any:
    """Which points lie outside the area the method holds for, as a boolean
    array for masks (a bool for two scalars).

    >>> wgs84rd.outside_area([52.0, 40.0, float("nan")], 5.0)
    array([False,  True, False])

    The area is the command line's for the method (for the polynomial and
    the rigorous method latitude 50 to 56, longitude 2 to 8). A NaN is no
    point, so not outside.
    """
    first, second = _pair(lat, lon, ("lat", "lon"))
    edge = _core.area_edge(method=method)
    outside = ~_in_area(first, second, _area(method), edge) & ~np.isnan(first) & ~np.isnan(second)
    return outside[()] if outside.ndim == 0 else outside


def outside_area_rd(x: npt.ArrayLike, y: npt.ArrayLike, *, method: Optional[str] = None, **options: Any) -> Any:
    """Which RD points lie outside the method's area once converted back
    (from_rd with the same options); a point the inverse has no answer for
    is outside. NaN in, False out.
    """
    # The method checked before anything is converted.
    area = _area(method, _grid(options.get("grid")), options.get("epoch"))
    first, second = _pair(x, y, ("x", "y"))
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", OutsideAreaWarning)
        lat, lon = from_rd(first, second, method=method, **options)
    lat, lon = np.asarray(lat), np.asarray(lon)
    edge = _core.area_edge(method=method, grid=_grid(options.get("grid")), epoch=options.get("epoch"))
    outside = ~_in_area(lat, lon, area, edge) & ~np.isnan(first) & ~np.isnan(second)
    return outside[()] if outside.ndim == 0 else outside


# Coordinates of the other direction, said in the warning when most points
# are outside the area: RD metres given to to_rd, degrees given to from_rd.
_LOOKS_LIKE_RD = ("the values look like RD x and y in metres (x 0 to 300,000, y 289,000 to 629,000), not latitude "
                  "and longitude: from_rd converts RD to latitude and longitude")
_LOOKS_LIKE_DEGREES = ("the values look like latitude and longitude in degrees, not RD x and y: to_rd converts them "
                       "to RD")


def _other_direction(first: Any, second: Any, count: int, reverse: bool) -> str:
    """The sentence for inputs that are plainly the other direction's, when
    most of the `count` points outside the area are; else ''."""
    if 2 * count <= np.size(first):
        return ""
    a, b = np.asarray(first), np.asarray(second)
    if reverse:
        hits = (np.abs(a) <= 180.0) & (np.abs(b) <= 180.0)
    else:
        hits = (a >= 0.0) & (a <= 300000.0) & (b >= 289000.0) & (b <= 629000.0)
    if 2 * int(np.count_nonzero(hits)) <= int(np.count_nonzero(~np.isnan(a) & ~np.isnan(b))):
        return ""
    return _LOOKS_LIKE_DEGREES if reverse else _LOOKS_LIKE_RD


def _no_position(first: np.ndarray, second: np.ndarray, outputs: Tuple[np.ndarray, ...], count: int) -> None:
    """A latitude beyond a pole or a longitude beyond the date line is no
    position: NaN out, as the command line skips such lines. Asked only when
    the engine counted points outside the area, which every such point is."""
    if not count:
        return
    gone = (np.abs(first) > 90.0) | (np.abs(second) > 180.0)
    if gone.any():
        for out in outputs:
            out[gone] = np.nan


def _warn_outside_area(count: int, flat: int, shape: Tuple[int, ...], area: Tuple[float, float, float, float],
                       direction: str = "") -> None:
    """The warning for `count` points outside `area`, the first at flat
    index `flat` of arrays of `shape` (the engine counts them as it converts);
    `direction` names the other direction's function for inputs of it."""
    if not count:
        return
    south, north, west, east = area
    first = flat if len(shape) <= 1 else tuple(int(i) for i in np.unravel_index(flat, shape))
    where = "" if len(shape) == 0 else f"; first: index {first}"
    warnings.warn(
        OutsideAreaWarning(
            f"{count} of {int(np.prod(shape))} point(s) outside the area the conversion holds for "
            f"(latitude {south:g} to {north:g}, longitude {west:g} to {east:g}{where})"
            + (f"; {direction}" if direction else ""),
            count,
            None if len(shape) == 0 else first,
            area,
        ),
        stacklevel=3,
    )


class CorrectionGrid:
    """A correction grid in NTv2 form (NSGI's rdtrans2018.gsb), loaded once.

    Pass it as ``grid=`` to convert many arrays without reading the file
    each time::

        grid = wgs84rd.CorrectionGrid("rdtrans2018.gsb")
        x, y = wgs84rd.to_rd(lat, lon, grid=grid)

    Raises OSError when the file cannot be opened, ValueError when it is not
    a grid from ETRS89 to RD's datum. Pickled as its path (for Dask
    workers): the file must be at the same path where it is unpickled.
    """

    __slots__ = ("path", "_grid")

    def __init__(self, path: PathLike) -> None:
        name = os.fsdecode(os.fspath(path))
        # The system's own reason for a file that cannot be opened.
        with open(name, "rb"):
            pass
        self.path: str = name
        self._grid = _core.Grid(os.fsencode(name))

    def __reduce__(self) -> Tuple[Any, Tuple[str]]:
        return (_shared_grid, (self.path,))

    def __repr__(self) -> str:
        return f"CorrectionGrid({self.path!r})"


@functools.lru_cache(maxsize=8)
def _shared_grid_for(path: str, stamp: Tuple[int, int]) -> CorrectionGrid:
    return CorrectionGrid(path)


def _shared_grid(path: str) -> CorrectionGrid:
    # Each worker that unpickles a grid reads the file once, not once per
    # task; a changed file is read again.
    status = os.stat(path)
    return _shared_grid_for(path, (status.st_mtime_ns, status.st_size))


@dataclass(frozen=True)
class ConversionResult:
    """What convert_file did, as the command line reports it.

    ``messages`` holds the lines the command line prints on stderr for a
    successful conversion: skipped lines, records outside the area, ...,
    then what ``csv=True`` understood ('2 of 3 rows converted; latitude from
    column 2 "lat", ...') and the hint about the input's shape, if any.
    """

    records: int
    """Records written."""
    lines: int
    """Lines read."""
    skipped: int
    """Lines with text but without a latitude and longitude."""
    outside_area: int
    """Records beyond the area the method holds for (converted all the same)."""
    outside_grid: int
    """Records converted without the correction grid, which does not hold them."""
    saturated: int
    """Integers beyond the 32-bit range, written as the nearest end of it."""
    outside_geoid: int = 0
    """With heights: records where the quasi-geoid has no value, written with "*" for the height."""
    without_height: int = 0
    """With heights: records given without a height, written with "*" for it."""
    messages: Tuple[str, ...] = ()
    understood: str = ""
    """What csv=True, geojson=True or gpx=True understood, the last line but the hint in ``messages``."""
    hint: str = ""
    """The hint about the input's shape, the last line in ``messages`` (empty when none)."""


def _default_threads() -> int:
    try:
        return len(os.sched_getaffinity(0))
    except (AttributeError, OSError):
        return os.cpu_count() or 1


def _threads(threads: Optional[int]) -> Any:
    # The engine checks the count; None is every core this process may use.
    return min(_default_threads(), _core.MAX_THREADS) if threads is None else threads


def _grid(grid: Union[None, PathLike, CorrectionGrid], **options: Any) -> Any:
    """The loaded grid; with `options`, they are checked with the grid's
    path first, so that a grid the options refuse is never opened."""
    if grid is None:
        return None
    if not isinstance(grid, CorrectionGrid):
        if not isinstance(grid, (str, bytes, os.PathLike)):
            raise TypeError(f"grid must be a path or a CorrectionGrid, not {grid!r}")
        if options:
            _core.check_options(grid=os.fsdecode(os.fspath(grid)), **options)
        grid = CorrectionGrid(grid)
    return grid._grid


def _is_missing(value: Any) -> bool:
    # pandas' NA without importing pandas.
    return value is None or type(value).__name__ == "NAType"


def _real_array(value: Any, name: str) -> np.ndarray:
    # None in a list is a missing value (NaN, as pandas has it); None for
    # the whole argument is no coordinate at all.
    if value is None:
        raise TypeError(f"{name} must hold numbers, not None")
    if isinstance(value, np.ma.MaskedArray):
        # A masked value is no point: NaN here, whatever the data under the
        # mask holds, and masked again in the result (_masked).
        data = _real_array(np.ma.getdata(value), name).astype(np.float64, copy=False)
        return np.where(np.ma.getmaskarray(value), np.nan, data)
    if not isinstance(value, np.ndarray) and hasattr(value, "to_numpy"):
        # pandas' nullable arrays (Float64, Int64): pd.NA becomes NaN.
        try:
            value = value.to_numpy(dtype=np.float64, na_value=np.nan)
        except (TypeError, ValueError):
            pass
    array = np.asarray(value)
    kind = array.dtype.kind
    if kind in "iuf":
        return array
    if kind == "O":
        try:
            if any(_is_missing(item) for item in array.flat):
                array = np.array([np.nan if _is_missing(item) else item for item in array.flat], dtype=object).reshape(
                    array.shape
                )
            return array.astype(np.float64)
        except (TypeError, ValueError) as error:
            raise TypeError(f"{name} must hold numbers: {error}") from None
    raise TypeError(f"{name} must hold numbers, not {array.dtype}")


def _pair(a: Any, b: Any, names: Tuple[str, str]) -> Tuple[np.ndarray, np.ndarray]:
    first = _real_array(a, names[0])
    second = _real_array(b, names[1])
    try:
        shape = np.broadcast_shapes(first.shape, second.shape)
    except ValueError:
        raise ValueError(
            f"{names[0]} and {names[1]} cannot be broadcast together: shapes {first.shape} and {second.shape}"
        ) from None
    # No copy when both are already float64 arrays of the same shape in C order.
    first = np.array(np.broadcast_to(first, shape), dtype=np.float64, order="C", copy=first.shape != shape)
    second = np.array(np.broadcast_to(second, shape), dtype=np.float64, order="C", copy=second.shape != shape)
    return first, second


def _triple(a: Any, b: Any, c: Any, names: Tuple[str, str, str]) -> Tuple[np.ndarray, np.ndarray, np.ndarray]:
    arrays = [_real_array(v, name) for v, name in zip((a, b, c), names)]
    try:
        shape = np.broadcast_shapes(*(v.shape for v in arrays))
    except ValueError:
        shapes = " and ".join(str(v.shape) for v in arrays)
        raise ValueError(f"{', '.join(names)} cannot be broadcast together: shapes {shapes}") from None
    first, second, third = (np.array(np.broadcast_to(v, shape), dtype=np.float64, order="C") for v in arrays)
    return first, second, third


def _mask(values: Tuple[Any, ...], shape: Tuple[int, ...]) -> Optional[np.ndarray]:
    """The masks of the masked arrays among `values`, broadcast to `shape`
    and joined; None when none is masked."""
    masks = [np.ma.getmaskarray(v) for v in values if isinstance(v, np.ma.MaskedArray)]
    if not masks:
        return None
    joined = np.zeros(shape, dtype=bool)
    for mask in masks:
        joined |= np.broadcast_to(mask, shape)
    return joined


def _result(outputs: Tuple[np.ndarray, ...], mask: Optional[np.ndarray] = None) -> Tuple[Any, ...]:
    if mask is not None:
        # Masked in, masked out (the values under the mask are NaN).
        outputs = tuple(np.ma.MaskedArray(v, mask=mask) for v in outputs)
    if outputs[0].ndim == 0:
        return tuple(v[()] for v in outputs)
    return outputs


def _warn_outside_grid(outside: int, total: int) -> None:
    if outside:
        warnings.warn(
            f"{outside} of {total} point(s) lie outside the correction grid and were converted without it",
            OutsideGridWarning,
            stacklevel=3,
        )


@overload
def to_rd(
    lat: float,
    lon: float,
    h: None = ...,
    *,
    method: Optional[str] = ...,
    precise: bool = ...,
    grid: Union[None, PathLike, CorrectionGrid] = ...,
    epoch: Optional[float] = ...,
    threads: Optional[int] = ...,
) -> Tuple[np.float64, np.float64]: ...
@overload
def to_rd(
    lat: npt.ArrayLike,
    lon: npt.ArrayLike,
    h: Optional[npt.ArrayLike] = ...,
    *,
    method: Optional[str] = ...,
    precise: bool = ...,
    grid: Union[None, PathLike, CorrectionGrid] = ...,
    epoch: Optional[float] = ...,
    threads: Optional[int] = ...,
) -> Tuple[FloatArray, FloatArray]: ...
def to_rd(
    lat: npt.ArrayLike,
    lon: npt.ArrayLike,
    h: Optional[npt.ArrayLike] = None,
    *,
    method: Optional[str] = None,
    precise: bool = True,
    grid: Union[None, PathLike, CorrectionGrid] = None,
    epoch: Optional[float] = None,
    threads: Optional[int] = None,
) -> Tuple[Any, Any]:
    """WGS84 latitude and longitude (decimal degrees) to RD x and y (metres).

    >>> wgs84rd.to_rd(52.1551744, 5.38720621)
    (155000.0, 463000.0)
    >>> x, y = wgs84rd.to_rd([52.0, 53.0], 5.0)  # broadcast
    >>> x.round(3), y.round(3)
    (array([128409.9  , 129004.843]), array([445806.276, 557073.741]))
    >>> wgs84rd.to_rd(52.0, 5.0, precise=False)  # the dialog program's values
    (128409.8984375, 445806.28125)
    >>> x, y = wgs84rd.to_rd(52.0, 5.0, method="rigorous")  # ETRS89 in
    >>> round(float(x), 3), round(float(y), 3)
    (128410.085, 445806.51)

    Today's GNSS positions with NSGI's correction grid::

        x, y = wgs84rd.to_rd(lat, lon, grid="rdtrans2018.gsb", epoch=2025.5)

    ``lat`` and ``lon`` are array-likes of numbers broadcast against each
    other; the result is two float64 arrays of their broadcast shape (numpy
    float64 scalars for two scalars). The values are the command line's:

    - ``method="polynomial"`` (default): the published polynomial in
      double, the bits of ``wgs84rd --precise``.
    - ``precise=False``: the dialog program's values, latitude, longitude,
      x and y held as 32-bit reals (polynomial only), the bits of
      ``wgs84rd`` without options.
    - ``method="rigorous"``, ``grid=`` (a path or a CorrectionGrid),
      ``epoch=`` (a year: latitude and longitude are ITRF2014 at that
      epoch): ``wgs84rd --method rigorous --grid FILE --epoch YEAR``. A grid
      or an epoch implies the rigorous method. Points the grid does not hold
      are converted without it, with an OutsideGridWarning.

    - ``method="rdnaptrans"``: NSGI's RDNAPTRANS 2018 with its grids built
      in (ETRS89 in), ``wgs84rd --method rdnaptrans``. With ``h`` (the
      ETRS89 ellipsoidal height, metres) it returns ``(x, y, H)``, H the
      NAP height (``--heights``), NaN where the quasi-geoid has no value.
    - ``method="rigorous"`` with ``h``: the similarity takes that height
      instead of the fixed 43 m, and the result is ``(x, y, h_bessel)``,
      the ellipsoidal height on RD's Bessel ellipsoid (not with ``grid``).

    NaN gives NaN (pandas' nullable arrays: pd.NA too). Points outside the
    area the method holds for are converted as the command line converts
    them, with an OutsideAreaWarning (its ``count`` and ``first`` index);
    outside_area gives the mask. ``threads`` (default: every core this process may use)
    splits large arrays; the interpreter is free meanwhile.
    """
    loaded = _grid(grid, method=method, epoch=epoch)
    if h is None:
        first, second = _pair(lat, lon, ("lat", "lon"))
        x, y, outside, outside_area, first_outside = _core.transform(
            first, second, precise=precise, method=method, grid=loaded, epoch=epoch, threads=_threads(threads)
        )
        # The dialog program's 32-bit values keep their numbers, as it always wrote them.
        if precise or method not in (None, "polynomial") or loaded is not None or epoch is not None:
            _no_position(first, second, (x, y), outside_area)
        _warn_outside_grid(outside, x.size)
        _warn_outside_area(outside_area, first_outside, x.shape, _area(method, loaded, epoch),
                           _other_direction(first, second, outside_area, False))
        return _result((x, y), _mask((lat, lon), x.shape))
    first, second, third = _triple(lat, lon, h, ("lat", "lon", "h"))
    x, y, height, outside, outside_area, first_outside = _core.transform(
        first, second, third, heights=True, precise=precise, method=method, grid=loaded, epoch=epoch,
        threads=_threads(threads),
    )
    _no_position(first, second, (x, y, height), outside_area)
    _warn_outside_grid(outside, x.size)
    _warn_outside_area(outside_area, first_outside, x.shape, _area(method, loaded, epoch),
                       _other_direction(first, second, outside_area, False))
    return _result((x, y, height), _mask((lat, lon, h), x.shape))


@overload
def from_rd(
    x: float,
    y: float,
    H: None = ...,
    *,
    method: Optional[str] = ...,
    grid: Union[None, PathLike, CorrectionGrid] = ...,
    epoch: Optional[float] = ...,
    threads: Optional[int] = ...,
) -> Tuple[np.float64, np.float64]: ...
@overload
def from_rd(
    x: npt.ArrayLike,
    y: npt.ArrayLike,
    H: Optional[npt.ArrayLike] = ...,
    *,
    method: Optional[str] = ...,
    grid: Union[None, PathLike, CorrectionGrid] = ...,
    epoch: Optional[float] = ...,
    threads: Optional[int] = ...,
) -> Tuple[FloatArray, FloatArray]: ...
def from_rd(
    x: npt.ArrayLike,
    y: npt.ArrayLike,
    H: Optional[npt.ArrayLike] = None,
    *,
    method: Optional[str] = None,
    grid: Union[None, PathLike, CorrectionGrid] = None,
    epoch: Optional[float] = None,
    threads: Optional[int] = None,
) -> Tuple[Any, Any]:
    """RD x and y (metres) to WGS84 latitude and longitude (decimal degrees).

    >>> lat, lon = wgs84rd.from_rd(155000.0, 463000.0)
    >>> round(float(lat), 7), round(float(lon), 8)
    (52.1551744, 5.38720621)
    >>> lat, lon = wgs84rd.from_rd([155000.0], [463000.0], method="rigorous")  # ETRS89 out
    >>> lat.round(7), lon.round(7)
    (array([52.1551723]), array([5.3872035]))

    The inverse of to_rd with the same options, the numbers of
    ``wgs84rd --reverse`` (with ``--method rigorous``, ``--grid``,
    ``--epoch``). The polynomial is inverted by Newton's method on the
    polynomial itself, so that to_rd(*from_rd(x, y)) gives x and y back to
    far below a millimetre. Where there is no answer (RD coordinates so far
    out that the polynomial has no inverse there) the result is NaN. With
    ``method="rdnaptrans"`` and ``H`` (NAP heights, metres) it returns
    ``(lat, lon, h)``, h the ETRS89 ellipsoidal height; with
    ``method="rigorous"`` ``H`` is the Bessel ellipsoidal height that
    to_rd gives, taken back through the inverse similarity. Points
    whose result lies outside the method's area give an OutsideAreaWarning.
    """
    loaded = _grid(grid, method=method, epoch=epoch, reverse=True)
    if H is None:
        first, second = _pair(x, y, ("x", "y"))
        lat, lon, outside, outside_area, first_outside = _core.transform(
            first, second, reverse=True, precise=True, method=method, grid=loaded, epoch=epoch,
            threads=_threads(threads),
        )
        _warn_outside_grid(outside, lat.size)
        _warn_outside_area(outside_area, first_outside, lat.shape, _area(method, loaded, epoch),
                           _other_direction(first, second, outside_area, True))
        return _result((lat, lon), _mask((x, y), lat.shape))
    first, second, third = _triple(x, y, H, ("x", "y", "H"))
    lat, lon, height, outside, outside_area, first_outside = _core.transform(
        first, second, third, heights=True, reverse=True, precise=True, method=method, grid=loaded, epoch=epoch,
        threads=_threads(threads),
    )
    _warn_outside_grid(outside, lat.size)
    _warn_outside_area(outside_area, first_outside, lat.shape, _area(method, loaded, epoch),
                       _other_direction(first, second, outside_area, True))
    return _result((lat, lon, height), _mask((x, y, H), lat.shape))


def _path(path: PathLike) -> bytes:
    name = os.fsencode(os.fspath(path))
    # As open() refuses it: the system would read the name only up to it.
    if b"\0" in name:
        raise ValueError("embedded null byte")
    return name


def _os_error(code: int, sentence: str) -> OSError:
    # The subclass for the errno (FileNotFoundError, PermissionError, ...),
    # with the command line's sentence as the whole message.
    kind = type(OSError(code, sentence)) if code else OSError
    error = kind(sentence)
    error.errno = code or None
    return error


def convert_file(
    input: PathLike,
    output: PathLike,
    *,
    precise: bool = False,
    reverse: bool = False,
    method: Optional[str] = None,
    grid: Union[None, PathLike, CorrectionGrid] = None,
    epoch: Optional[float] = None,
    csv: bool = False,
    header: bool = True,
    separator: Optional[str] = None,
    decimal_comma: bool = False,
    lat: Union[None, str, int] = None,
    lon: Union[None, str, int] = None,
    x: Union[None, str, int] = None,
    y: Union[None, str, int] = None,
    wkt: Union[None, str, int] = None,
    flag_column: bool = False,
    geojson: bool = False,
    gpx: bool = False,
    xlsx: bool = False,
    sheet: Union[None, str, int] = None,
    heights: bool = False,
    height: Union[None, str, int] = None,
    threads: Optional[int] = None,
    **formats: bool,
) -> ConversionResult:
    """Converts a file as the command line does: the same output bytes.

    ::

        result = wgs84rd.convert_file("examples/gps-export.csv", "out.txt")
        print(result.records, result.skipped)  # 6 0
        wgs84rd.convert_file("export.csv", "rd.csv", csv=True, method="rigorous")
        wgs84rd.convert_file("rd.txt", "wgs84.txt", reverse=True)

    The options are the command line's, with its defaults: the dialog
    program's 32-bit values unless ``precise=True``, ``reverse=True`` (RD
    x,y lines in), ``method="rigorous"``, ``grid=``, ``epoch=``,
    ``threads=``; ``csv=True`` for spreadsheet CSV (the same CSV with rd_x
    and rd_y columns added), with ``header=False`` when the first line is
    data, ``separator=`` (one character; default: found),
    ``decimal_comma=True`` (default: found) and ``lat=``, ``lon=`` (a column
    by header name or number from 1; default: found by name and by what
    the first rows hold), ``wkt=`` (a column of WKT in their place: points, lines, polygons),
    ``flag_column=True`` (an rd_flag column); ``csv=True, reverse=True``
    reads RD x and y columns (``x=``, ``y=``, or found) and adds lat, lon.
    ``geojson=True`` converts GeoJSON (a document, or one feature a line),
    ``gpx=True`` a GPX file into CSV, as ``--geojson`` and ``--gpx`` do.
    ``xlsx=True`` an Excel workbook into the same workbook with rd_x and
    rd_y added to its first sheet (``sheet=`` a name, or a number from 1),
    the columns found or chosen as with ``csv=True``.
    ``heights=True`` with ``method="rdnaptrans"``: NAP heights from ETRS89
    ellipsoidal heights (the plain format's third field, or CSV's
    ``height=`` column) and back (``--heights``). The output is written to a temporary file beside it and
    put in place only when everything succeeded; on any failure an existing
    output is left as it was. An output that is the input itself (by any
    spelling or link) raises ValueError before anything is written.

    Returns a ConversionResult with the counts. Raises OSError (the
    errno's subclass, such as FileNotFoundError) when the input cannot be
    opened or read or the output cannot be written, and ValueError when the
    input is not text that can be read, or when not one of its rows
    converted (the output is then left as it was, and the message ends
    with what was understood and how to choose the columns); the message is the command line's
    sentence, such as "Error opening file: in.csv: No such file or
    directory". Where no rename can replace the output (a bind-mounted
    file) and copying the finished output into it fails, the output may
    hold only part of it; the message then names the file kept with the
    whole output. Ctrl-C stops the conversion within moments, leaves an
    existing output as it was and raises KeyboardInterrupt.
    """
    options: Dict[str, Any] = dict(
        precise=precise,
        reverse=reverse,
        method=method,
        epoch=epoch,
        threads=_threads(threads),
        csv=csv,
        header=header,
        separator=separator,
        decimal_comma=decimal_comma,
        lat=lat,
        lon=lon,
        x=x,
        y=y,
        wkt=wkt,
        flag_column=flag_column,
        geojson=geojson,
        gpx=gpx,
        xlsx=xlsx,
        sheet=sheet,
        heights=heights,
        height=height,
    )
    # The option of a format registered in the engine after these were
    # written: a flag, checked by the engine's table as every keyword is.
    options.update(formats)
    outcome = _core.convert_file(_path(input), _path(output), grid=_grid(grid, **options), **options)
    status = outcome["status"]
    # The sentences name the paths: decoded as file names are, so that one
    # that is not UTF-8 comes back as os.fsdecode gives it.
    error, kept = os.fsdecode(outcome["error"]), os.fsdecode(outcome["kept"])
    # The lines the command line adds after its sentences: what was
    # understood (csv=True), then the hint about the input's shape.
    extra = tuple(line for line in (outcome["understood"], outcome["hint"]) if line)
    if status in ("input_unreadable", "options_do_not_fit", "nothing_converted", "output_is_input"):
        raise ValueError("\n".join((error,) + extra))
    if status == "out_of_memory":
        raise MemoryError(error)
    if status != "converted":
        # Where the finished output could only be copied in and the copy
        # failed, the message names the file that still holds all of it.
        raise _os_error(outcome["errno"], " ".join(line for line in (error, kept) if line))
    return _result_of(outcome, extra, understood=outcome["understood"], hint=outcome["hint"])


def _signature_of_the_table(function: Any) -> Any:
    """`function` with the engine's options as its keywords in its
    signature, those without a parameter of their own (a format's flag) as
    flags."""
    signature = inspect.signature(function)
    parameters = [p for p in signature.parameters.values() if p.kind is not inspect.Parameter.VAR_KEYWORD]
    named = {p.name for p in parameters}
    parameters += [
        inspect.Parameter(name, inspect.Parameter.KEYWORD_ONLY, default=False, annotation=bool)
        for name in _core.OPTIONS
        if name not in named
    ]
    function.__signature__ = signature.replace(parameters=parameters)
    return function


convert_file = _signature_of_the_table(convert_file)


def _result_of(outcome: Dict[str, Any], extra: Tuple[str, ...] = (), **more: str) -> "ConversionResult":
    """A ConversionResult from the engine's counts and sentences, `extra`
    lines after the sentences."""
    return ConversionResult(
        records=outcome["records"],
        lines=outcome["lines"],
        skipped=outcome["skipped"],
        outside_area=outcome["outside_area"],
        outside_grid=outcome["outside_grid"],
        saturated=outcome["saturated"],
        outside_geoid=outcome["outside_geoid"],
        without_height=outcome["without_height"],
        messages=tuple(outcome["sentences"]) + extra,
        **more,
    )


def validate(path: PathLike) -> Dict[str, Any]:
    """Proves the built-in RDNAPTRANS 2018 with NSGI's validation file, as
    ``wgs84rd --validate`` does: every point of ``path`` (tab-separated
    point id, ETRS89 latitude, longitude, h, RD x, y, NAP H or ``*``)
    converted both ways, the computed values written in the same layout to
    the file named with ``-computed`` before the extension, and a report::

        report = wgs84rd.validate("Z001_ETRS89andRDNAP.txt")
        report["passed"]       # every point within every one of NSGI's criteria
        report["criteria"][0]  # {'coordinate': 'x', 'direction': 'forward',
                               #  'limit': 0.001, 'unit': 'm', 'within': ...,
                               #  'compared': ..., 'largest_miss': ..., 'point': ...}

    ``report["sentences"]`` are the command line's lines. Raises OSError
    when the file cannot be opened, read or the computed file written, and
    ValueError (naming the line) when it is not NSGI's layout.
    """
    outcome = _core.validate(_path(path))
    status = outcome["status"]
    if status == "not_the_layout":
        raise ValueError("%s, line %d, is not NSGI's validation layout: %s; nothing was written"
                         % (os.fsdecode(path), outcome["line"], outcome["detail"]))
    if status == "input_open_failed":
        raise _os_error(outcome["errno"], "Error opening file: %s" % os.fsdecode(path))
    if status == "input_read_failed":
        raise _os_error(outcome["errno"], "Error reading file: %s" % os.fsdecode(path))
    if status == "output_failed":
        raise _os_error(outcome["errno"], "Error writing to file: %s" % os.fsdecode(outcome["computed"]))
    report = {key: outcome[key] for key in ("points", "passed", "criteria", "sentences")}
    report["computed"] = os.fsdecode(outcome["computed"])
    return report
