"""wgs84rd.geopandas: every geometry type rewritten coordinate for
coordinate as to_rd and from_rd convert them, in both of its ways (every
coordinate in one call through Shapely's GEOS, and shapely.ops.transform
per geometry where that is not there), with the frame around them kept."""

import math

import numpy as np
import pytest

geopandas = pytest.importorskip("geopandas")
shapely_wkb = pytest.importorskip("shapely.wkb")
shapely_wkt = pytest.importorskip("shapely.wkt")
from shapely.geometry import Point  # noqa: E402

import wgs84rd  # noqa: E402
import wgs84rd.geopandas as wg  # noqa: E402

# Around Utrecht; the holes lie inside their shells.
SHAPES = [
    "POINT (5.1 52.1)",
    "POINT Z (5.1 52.1 3.5)",
    "LINESTRING (5 52, 5.1 52.1, 5.3 52.05)",
    "LINESTRING Z (5 52 1, 5.1 52.1 -2.25)",
    "LINEARRING (5 52, 5.1 52, 5.1 52.1, 5 52)",
    "POLYGON ((5 52, 5.2 52, 5.2 52.2, 5 52.2, 5 52), (5.05 52.05, 5.1 52.05, 5.1 52.1, 5.05 52.05),"
    " (5.12 52.12, 5.15 52.12, 5.15 52.15, 5.12 52.12))",
    "POLYGON Z ((5 52 1, 5.1 52 2, 5.1 52.1 3, 5 52 1))",
    "MULTIPOINT (5 52, 6 53)",
    "MULTIPOINT Z (5 52 1, 6 53 2)",
    "MULTILINESTRING ((5 52, 6 53), (4 51, 4.5 51.5, 4.6 51.4))",
    "MULTIPOLYGON (((5 52, 5.1 52, 5.1 52.1, 5 52)), ((6 52, 6.2 52, 6.2 52.2, 6 52),"
    " (6.1 52.05, 6.15 52.05, 6.15 52.1, 6.1 52.05)))",
    "GEOMETRYCOLLECTION (POINT (5 52), LINESTRING (5 52, 6 53), GEOMETRYCOLLECTION (POINT (4 51)))",
    # Parts with and without a third coordinate, either first.
    "GEOMETRYCOLLECTION (POINT Z (5 52 3), POINT (6 53))",
    "GEOMETRYCOLLECTION (POINT (6 53), LINESTRING Z (5 52 1, 5.1 52.1 2))",
    "GEOMETRYCOLLECTION (POINT EMPTY, POINT (5 52))",
    "POINT EMPTY",
    "POLYGON EMPTY",
    "GEOMETRYCOLLECTION EMPTY",
]


def frame_of_every_shape():
    geometries = [shapely_wkt.loads(text) for text in SHAPES]
    geometries += [Point(), Point(5.2, 52.2, math.nan), None]
    count = len(geometries)
    return geopandas.GeoDataFrame(
        {"naam": [f"n{i}" for i in range(count)], "geom": geometries},
        index=[f"row{count - i}" for i in range(count)],
        geometry="geom",
        crs=4326,
    )


@pytest.fixture(params=["GEOS in one call", "shapely.ops.transform"])
def way(request, monkeypatch):
    if request.param == "GEOS in one call":
        assert wg._shapely_geos() is not None, "Shapely 1.x's GEOS was not found"
    else:
        monkeypatch.setattr(wg, "_shapely_geos", lambda: None)
    return request.param


def leaves(geometry):
    """The points, lines and rings of a geometry, in the order of its parts."""
    kind = geometry.geom_type
    if geometry.is_empty:
        return []
    if kind in ("Point", "LineString", "LinearRing"):
        return [geometry]
    if kind == "Polygon":
        return [geometry.exterior, *geometry.interiors]
    return [leaf for part in geometry.geoms for leaf in leaves(part)]


def coordinates(geometry):
    """Each leaf's coordinates as Shapely gives them, x, y and z (NaN where
    Shapely gives none)."""
    result = []
    for leaf in leaves(geometry):
        given = [tuple(c) for c in leaf.coords]
        result.append(np.array([c + (math.nan,) * (3 - len(c)) for c in given], dtype=np.float64).reshape(-1, 3))
    return result


def bits(values):
    return np.ascontiguousarray(values, dtype=np.float64).view(np.uint64)


@pytest.mark.parametrize("reverse", [False, True], ids=["to_rd", "to_wgs84"])
def test_every_geometry_type_converted_coordinate_for_coordinate(way, reverse):
    frame = frame_of_every_shape()
    if reverse:
        # RD coordinates of the same shapes, made without the module under test.
        frame = frame.set_geometry(frame.geometry.to_crs(28992), crs=28992)
        converted = wg.to_wgs84(frame, method="rigorous")
    else:
        converted = wg.to_rd(frame, method="rigorous")

    assert converted.crs.to_epsg() == (4326 if reverse else 28992)
    assert converted.geometry.name == "geom"
    assert list(converted.index) == list(frame.index)
    assert list(converted["naam"]) == list(frame["naam"])
    assert frame.crs.to_epsg() == (28992 if reverse else 4326)  # the caller's frame as it was

    for label, before, after in zip(frame.index, frame.geometry, converted.geometry):
        if before is None:
            assert after is None
            continue
        assert type(after) is type(before), label
        assert after.is_empty == before.is_empty and after.has_z == before.has_z, label
        if way == "GEOS in one call":
            # shapely.ops.transform gives a collection the dimensions of a part with z.
            assert after._ndim == before._ndim, label
        old, new = coordinates(before), coordinates(after)
        assert [len(c) for c in new] == [len(c) for c in old], label
        if not old:
            continue
        old, new = np.concatenate(old), np.concatenate(new)
        if reverse:
            lat, lon = wgs84rd.from_rd(old[:, 0], old[:, 1], method="rigorous")
            expected = np.column_stack([lon, lat])
        else:
            expected = np.column_stack(wgs84rd.to_rd(old[:, 1], old[:, 0], method="rigorous"))
        assert np.array_equal(bits(new[:, :2]), bits(expected)), label
        # A third coordinate is carried over bit for bit, NaN too.
        assert np.array_equal(bits(new[:, 2:]), bits(old[:, 2:])), label
        # Each part keeps its own dimensions.
        for old_leaf, new_leaf in zip(leaves(before), leaves(after)):
            assert old_leaf.has_z == new_leaf.has_z, label


def test_both_ways_give_the_same_geometries(monkeypatch):
    frame = frame_of_every_shape()
    fast = wg.to_rd(frame)
    monkeypatch.setattr(wg, "_shapely_geos", lambda: None)
    general = wg.to_rd(frame)
    for ours, theirs in zip(fast.geometry, general.geometry):
        if theirs is None:
            assert ours is None
            continue
        assert shapely_wkb.dumps(ours, output_dimension=3) == shapely_wkb.dumps(theirs, output_dimension=3)


def test_a_ring_opened_by_a_coordinate_that_is_not_finite_is_refused(way):
    ring = "POLYGON ((inf 52, 5.1 52, 5.1 52.1, inf 52))"
    polygon = shapely_wkt.loads(ring.replace("inf", "Infinity"))
    frame = geopandas.GeoDataFrame(geometry=[Point(5, 52), polygon], crs=4326)
    message = "position 1 \\(iloc\\).*LinearRing.*closed" if way == "GEOS in one call" else ""
    with pytest.raises(ValueError, match=message):
        wg.to_rd(frame)
