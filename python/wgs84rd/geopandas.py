"""GeoDataFrames to RD (EPSG:28992) and back through wgs84rd's methods.

::

    import geopandas, wgs84rd.geopandas

    places = geopandas.read_file("plaatsen.geojson")           # EPSG:4326
    rd = wgs84rd.geopandas.to_rd(places, method="rigorous")    # EPSG:28992
    back = wgs84rd.geopandas.to_wgs84(rd)                      # EPSG:4326

What ``gdf.to_crs(28992)`` does, with the conversions of the command line
and of wgs84rd.to_rd (the polynomial, the rigorous method, NSGI's grid,
an epoch) in place of PROJ's pipeline. Every geometry type is converted,
GeometryCollections too; a third coordinate is kept as it is. Needs
GeoPandas (Debian's python3-geopandas); the rest of wgs84rd works
without it.

With Shapely 1.x (Debian's), the column's coordinates are read out in one
call, converted in one, and the geometries rebuilt in one, on the GEOS
that Shapely has loaded; with other geometries (Shapely 2, PyGEOS) each
geometry goes through shapely.ops.transform, to the same coordinates.
"""

from __future__ import annotations

import ctypes
import functools
import gc
import warnings
from typing import Any, Callable, Iterator, List, Optional, Tuple

import numpy as np

from . import OutsideAreaWarning
from . import _core
from . import from_rd as _from_rd
from . import to_rd as _to_rd

try:
    import geopandas as _geopandas
    from geopandas.array import GeometryArray as _GeometryArray
    from shapely.ops import transform as _transform
except ImportError as error:  # pragma: no cover - only without GeoPandas
    raise ImportError("wgs84rd.geopandas needs GeoPandas (Debian: python3-geopandas)") from error

__all__ = ["to_rd", "to_wgs84"]

# The geographic systems a frame to convert to RD may be in; RD's own.
_GEOGRAPHIC = (4326, 4258, 4979, 4937)
_RD = (28992,)


def _epsg(frame: Any, accepted: Tuple[int, ...], what: str, fix: str) -> None:
    if frame.crs is None:
        raise ValueError(f"the GeoDataFrame has no crs; if it is {what}, set it with {fix}")
    code = frame.crs.to_epsg()
    if code not in accepted:
        raise ValueError(f"the GeoDataFrame is in {frame.crs.name} (EPSG:{code}), not {what}; convert it with {fix}")


@functools.lru_cache(maxsize=None)
def _shapely_geos() -> Optional[Tuple[Any, Tuple[Any, ...]]]:
    """What the column's geometries are rewritten with in one call: the
    context handle and function addresses of the GEOS that Shapely 1.x has
    loaded, and Shapely's classes by GEOS type id. None where GeoPandas
    holds other geometries (Shapely 2, PyGEOS) or that GEOS lacks a
    function: then every geometry goes through shapely.ops.transform."""
    from geopandas import _compat

    if getattr(_compat, "USE_PYGEOS", False) or getattr(_compat, "USE_SHAPELY_20", False):
        return None
    try:
        import shapely.geometry as geometry
        from shapely.geos import lgeos

        library, handle = lgeos._lgeos, lgeos.geos_handle
        addresses = {name: ctypes.cast(getattr(library, name), ctypes.c_void_p).value for name in _core.GEOS_FUNCTIONS}
        classes = tuple(getattr(geometry, name) for name in (
            "Point", "LineString", "LinearRing", "Polygon",
            "MultiPoint", "MultiLineString", "MultiPolygon", "GeometryCollection"))
    except (ImportError, AttributeError):
        return None
    if not handle or not all(addresses.values()):
        return None
    return (handle, addresses), classes


def _rewritten(values: np.ndarray, convert: Callable[[np.ndarray, np.ndarray], Tuple[np.ndarray, np.ndarray]],
               geos: Tuple[Any, ...]) -> Any:
    # Read out and rebuilt in C, on Shapely's GEOS: no Python per geometry.
    api, classes = geos
    x, y = _core.geos_coordinates(api, values)
    x, y = convert(x, y)
    out = np.empty(len(values), dtype=object)
    # The new objects hold no cycles; without the collector's passes over
    # the growing heap they are made in a third of the time.
    collecting = gc.isenabled()
    gc.disable()
    try:
        _core.geos_rebuild(api, values, x, y, classes, out)
    finally:
        if collecting:
            gc.enable()
    return _GeometryArray(out)


def _transformed(values: np.ndarray, convert: Callable[[np.ndarray, np.ndarray], Tuple[np.ndarray, np.ndarray]]) -> Any:
    # All coordinates first, so that they convert in one call on every core
    # and any warning is said once for the frame.
    gathered: List[np.ndarray] = []

    def gather(x: Any, y: Any, z: Any = None) -> Tuple[Any, ...]:
        gathered.append(np.column_stack([np.asarray(x, dtype=np.float64), np.asarray(y, dtype=np.float64)]))
        return (x, y) if z is None else (x, y, z)

    for geometry in values:
        if geometry is not None and not geometry.is_empty:
            _transform(gather, geometry)
    coordinates = np.concatenate(gathered) if gathered else np.empty((0, 2))
    x, y = convert(np.ascontiguousarray(coordinates[:, 0]), np.ascontiguousarray(coordinates[:, 1]))
    converted = np.column_stack([x, y])
    slices: Iterator[np.ndarray] = iter(np.split(converted, np.cumsum([len(g) for g in gathered])[:-1]))

    def place(x: Any, y: Any, z: Any = None) -> Tuple[Any, ...]:
        part = next(slices)
        return (part[:, 0], part[:, 1]) if z is None else (part[:, 0], part[:, 1], z)

    return [
        _transform(place, geometry) if geometry is not None and not geometry.is_empty else geometry
        for geometry in values
    ]


def _convert(frame: Any, reverse: bool, crs: int, options: Any) -> Any:
    if not isinstance(frame, _geopandas.GeoDataFrame):
        raise TypeError(f"expected a GeoDataFrame, not {type(frame).__name__}")
    values = np.asarray(frame.geometry.array, dtype=object)
    said: List[warnings.WarningMessage] = []
    total = [0]

    def convert(x: np.ndarray, y: np.ndarray) -> Tuple[np.ndarray, np.ndarray]:
        # x and y as the geometries hold them: longitude and latitude, or RD x and y.
        total[0] = len(x)
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            if reverse:
                lat, lon = _from_rd(x, y, **options)
                converted = lon, lat
            else:
                converted = _to_rd(y, x, **options)
        said.extend(caught)
        return converted

    geos = _shapely_geos()
    result = _rewritten(values, convert, geos) if geos is not None else _transformed(values, convert)
    for warning in said:
        message = warning.message
        if isinstance(message, OutsideAreaWarning):
            # An index into the gathered coordinates means nothing to the caller.
            south, north, west, east = message.area
            message = OutsideAreaWarning(
                f"{message.count} of {total[0]} coordinate(s) of the geometries outside the area the "
                f"conversion holds for (latitude {south:g} to {north:g}, longitude {west:g} to {east:g})",
                message.count,
                None,
                message.area,
            )
        warnings.warn(message, stacklevel=3)
    out = frame.copy()
    out = out.set_geometry(_geopandas.GeoSeries(result, index=frame.index, crs=crs), crs=crs)
    return out


def to_rd(frame: Any, *, method: Optional[str] = None, **options: Any) -> Any:
    """The GeoDataFrame in RD (EPSG:28992): every geometry converted with
    wgs84rd.to_rd's options (``method=``, ``grid=``, ``epoch=``,
    ``threads=``; the polynomial in double precision by default).

    The frame must be in WGS84 or ETRS89 (EPSG:4326, 4258, 4979 or 4937).
    The other columns are kept; points outside the method's area give an
    OutsideAreaWarning, as to_rd gives it.
    """
    _epsg(frame, _GEOGRAPHIC, "WGS84 or ETRS89", "gdf.to_crs(4326)")
    return _convert(frame, False, 28992, dict(method=method, **options))


def to_wgs84(frame: Any, *, method: Optional[str] = None, **options: Any) -> Any:
    """The GeoDataFrame in WGS84 (EPSG:4326) from RD (EPSG:28992), with
    wgs84rd.from_rd's options: the reverse of to_rd."""
    _epsg(frame, _RD, "RD (EPSG:28992)", "gdf.set_crs(28992)")
    return _convert(frame, True, 4326, dict(method=method, **options))
