"""What real files and frames need: warnings for points outside the area,
masks for them, columns found as the command line finds them, pandas'
nullable arrays, the command line's lines in convert_file, GeoJSON and
GPX, and GeoPandas against PROJ (to_crs) with the same pipeline."""

import json
import math
import warnings
from pathlib import Path

import numpy as np
import pandas as pd
import pytest

import wgs84rd
import wgs84rd.dask

from conftest import ROOT, run_cli

FIXTURES = ROOT / "tests"


def test_points_outside_the_area_warn_with_their_count_and_first_index():
    with pytest.warns(wgs84rd.OutsideAreaWarning) as said:
        wgs84rd.to_rd(40.0, 5.0)
    assert said[0].message.count == 1 and said[0].message.first is None
    with pytest.warns(wgs84rd.OutsideAreaWarning, match=r"2 of 4 point\(s\).*first: index 1") as said:
        wgs84rd.to_rd([52.0, 40.0, 52.0, 52.0], [5.0, 5.0, 5.0, 20.0])
    assert (said[0].message.count, said[0].message.first) == (2, 1)
    with pytest.warns(wgs84rd.OutsideAreaWarning, match=r"first: index \(1, 0\)"):
        wgs84rd.to_rd([[52.0, 52.0], [60.0, 52.0]], 5.0)
    with pytest.warns(wgs84rd.OutsideAreaWarning):
        wgs84rd.from_rd(155000.0, 2000000.0)
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        wgs84rd.to_rd([52.0, math.nan], 5.0)  # NaN is no point outside
        wgs84rd.from_rd(155000.0, 463000.0)


def test_outside_area_masks():
    assert wgs84rd.outside_area([52.0, 40.0, math.nan], [5.0, 5.0, 5.0]).tolist() == [False, True, False]
    assert wgs84rd.outside_area(52.0, 9.0, method="rigorous") is np.True_
    assert wgs84rd.outside_area_rd([155000.0, 155000.0], [463000.0, 2000000.0]).tolist() == [False, True]
    with pytest.raises(ValueError, match="method takes"):
        wgs84rd.outside_area(52.0, 5.0, method="best")


def test_pandas_nullable_arrays_read_missing_values_as_nan():
    lat = pd.array([52.1551744, pd.NA], dtype="Float64")
    x, y = wgs84rd.to_rd(lat, pd.Series([5.38720621, 5.0], dtype="Float64"))
    assert x[0] == 155000.0 and math.isnan(x[1]) and math.isnan(y[1])
    x, _ = wgs84rd.to_rd([52.1551744, pd.NA], [5.38720621, None])
    assert x[0] == 155000.0 and math.isnan(x[1])


@pytest.mark.parametrize(
    "columns, found",
    [
        (["Lat", "Lon"], ("Lat", "Lon")),
        (["stop_id", "stop_lat", "stop_lon"], ("stop_lat", "stop_lon")),
        (["station_latitude_d", "station_longitude_d"], ("station_latitude_d", "station_longitude_d")),
        (["lat", "geo_lat", "LNG"], ("lat", "LNG")),  # a whole name before a word of one
    ],
)
def test_add_rd_finds_columns_as_the_command_line(columns, found):
    frame = pd.DataFrame({name: [52.1551744 if "lat" in name.lower() else 5.38720621] for name in columns})
    if "stop_id" in frame:
        frame["stop_id"] = ["a"]
    result = wgs84rd.dask.add_rd(frame)
    assert (result["rd_x"][0], result["rd_y"][0]) == (155000.0, 463000.0)
    back = wgs84rd.dask.add_wgs84(pd.DataFrame({"X": [155000.0], "Y": [463000.0]}))
    assert round(back["lat"][0], 7) == 52.1551744
    with pytest.raises(KeyError, match="more than one column could be the latitude"):
        wgs84rd.dask.add_rd(pd.DataFrame({"geo_lat": [52.0], "stop_lat": [52.0], "lon": [5.0]}))


def test_convert_file_returns_what_the_command_line_says_after_its_sentences(tmp_path):
    source = tmp_path / "in.csv"
    source.write_text("naam;LAT;LNG\nA;52,1551744;5,38720621\nB;;\n")
    result = wgs84rd.convert_file(source, tmp_path / "out.csv", csv=True)
    cli = run_cli("--csv", source, tmp_path / "cli.csv").stderr.splitlines()
    assert ["wgs84rd: " + line for line in result.messages] == cli
    assert result.messages[-1] == 'latitude from column 2 "LAT", longitude from column 3 "LNG"; separator ";", decimal comma'.join(
        ["1 of 2 rows converted; ", ""]
    )

    damaged = tmp_path / "damaged.csv"
    damaged.write_text("LAT;LNG\n52.368.362;49.017.482\n")
    output = tmp_path / "kept.csv"
    output.write_text("keep me")
    with pytest.raises(ValueError, match=r"(?s)The one row was not converted.*0 of 1 rows converted.*lat= and lon="):
        wgs84rd.convert_file(damaged, output, csv=True)
    assert output.read_text() == "keep me"

    geojson = tmp_path / "doc.json"
    geojson.write_text('{"type": "FeatureCollection", "features": []}')
    with pytest.raises(ValueError, match="geojson=True reads it"):
        wgs84rd.convert_file(geojson, tmp_path / "x.csv", csv=True)


def test_geojson_and_gpx_through_convert_file_agree_with_proj(tmp_path):
    pyproj = pytest.importorskip("pyproj")
    to_rd = pyproj.Transformer.from_crs(4258, 28992, always_xy=True)
    source = FIXTURES / "geojson" / "every-geometry.geojson"
    output = tmp_path / "rd.geojson"
    result = wgs84rd.convert_file(source, output, geojson=True, method="rigorous")
    assert result.records == 20
    before, after = json.loads(source.read_text()), json.loads(output.read_text())
    assert after["crs"]["properties"]["name"] == "urn:ogc:def:crs:EPSG::28992"

    def positions(node):
        if isinstance(node, list) and node and isinstance(node[0], (int, float)):
            yield node
        elif isinstance(node, list):
            for item in node:
                yield from positions(item)

    def coordinates(document):
        for feature in document["features"]:
            geometry = feature["geometry"]
            if geometry is None:
                continue
            for part in geometry.get("geometries", [geometry]):
                yield from positions(part["coordinates"])

    pairs = list(zip(coordinates(before), coordinates(after)))
    assert len(pairs) == 20
    for (lon, lat, *rest), (x, y, *kept) in pairs:
        px, py = to_rd.transform(lon, lat)
        assert abs(x - px) < 0.005 and abs(y - py) < 0.005
        assert kept == rest
    assert [f["properties"] for f in after["features"]] == [f["properties"] for f in before["features"]]

    csv = tmp_path / "track.csv"
    result = wgs84rd.convert_file(FIXTURES / "gpx" / "track.gpx", csv, gpx=True, method="rigorous")
    rows = [line.split(",") for line in csv.read_text().splitlines()[1:]]
    for row in rows:
        if row[-1]:
            lat, lon = float(row[-6]), float(row[-5])
            px, py = to_rd.transform(lon, lat)
            assert abs(float(row[-2]) - px) < 0.005 and abs(float(row[-1]) - py) < 0.005
    assert result.records == 6 and result.skipped == 1


def test_geopandas_to_rd_matches_to_crs_for_every_geometry_type():
    geopandas = pytest.importorskip("geopandas")
    import wgs84rd.geopandas as wg

    frame = geopandas.read_file(FIXTURES / "geojson" / "every-geometry.geojson")
    rd = wg.to_rd(frame, method="rigorous")
    proj = frame.to_crs(28992)
    assert rd.crs.to_epsg() == 28992
    assert list(rd["naam"].fillna("")) == list(frame["naam"].fillna(""))
    for ours, theirs in zip(rd.geometry, proj.geometry):
        if theirs is None:
            assert ours is None
            continue
        assert ours.geom_type == theirs.geom_type
        assert ours.hausdorff_distance(theirs) < 0.005
    # The third coordinate stays as it was.
    assert rd.geometry.iloc[0].has_z and rd.geometry.iloc[0].z == 3.5
    back = wg.to_wgs84(rd, method="rigorous")
    assert back.crs.to_epsg() == 4326
    assert back.geometry.iloc[1].hausdorff_distance(frame.geometry.iloc[1]) < 1e-8

    with pytest.warns(wgs84rd.OutsideAreaWarning, match="1 of 1 coordinate"):
        wg.to_rd(geopandas.GeoDataFrame(geometry=geopandas.points_from_xy([-74.0], [40.7]), crs=4326))
    with pytest.raises(ValueError, match="not WGS84 or ETRS89"):
        wg.to_rd(proj)
    with pytest.raises(ValueError, match="no crs"):
        wg.to_rd(geopandas.GeoDataFrame(geometry=geopandas.points_from_xy([5.0], [52.0])))


def test_convert_files_converts_geojson_and_gpx_whole(tmp_path):
    # Their records are no byte ranges: a small split must not cut them.
    source = FIXTURES / "geojson" / "every-geometry.geojson"
    [result] = wgs84rd.dask.convert_files([source], tmp_path, geojson=True, split_bytes=300)
    assert result.error is None and result.records == 20
    expected = (FIXTURES / "geojson" / "every-geometry.expected.geojson").read_bytes()
    assert (tmp_path / "every-geometry.geojson").read_bytes() == expected
