"""GeoJSON inputs that are wrong, or right in a way the reading missed: each
with the command line's exit status and the sentence a person reads, the
same sentence from convert_file (ValueError, or among the result's messages),
and the output: left as it was after every refusal, or as written."""

import pytest

import wgs84rd
from conftest import run_cli

RD = b'{"crs":{"type":"name","properties":{"name":"urn:ogc:def:crs:EPSG::28992"}},'
KEPT = None  # the output stays as it was


def crs(name):
    return b'{"type":"Point","crs":{"type":"name","properties":{"name":"%s"}},"coordinates":[5.5,52.1]}' % name


SHAPE = "their coordinates not of their type's shape"
NOT_GEOJSON = "The input is JSON but not GeoJSON ({})."
FOREIGN = ("The input's crs is {} (line 1), neither WGS84 nor RD: reproject it to WGS84 first "
           "(ogr2ogr -t_srs EPSG:4326 does) and convert that.")

CASES = [
    # name, input, reverse, exit status, the sentence, the output (KEPT, or its bytes)
    ("coordinates a string", b'{"type":"Point","coordinates":"5.1,52.1"}', False, 5,
     f"Not one position was converted: 1 geometry(ies) left as they were, {SHAPE} (first: line 1, a Point's "
     "coordinates are a string, not an array).", KEPT),
    ("coordinates an object", b'{"type":"Point",\n"coordinates":{"x":5.1}}', False, 5,
     f"Not one position was converted: 1 geometry(ies) left as they were, {SHAPE} (first: line 2, a Point's "
     "coordinates are an object, not an array).", KEPT),
    ("a LineString of one bare position, its type after it",
     b'{"type":"FeatureCollection","features":[\n{"type":"Feature","properties":null,"geometry":'
     b'{"coordinates":[5.1,52.1],"type":"LineString"}},\n{"type":"Feature","properties":null,"geometry":'
     b'{"type":"Point","coordinates":[5.1,52.1]}}]}', False, 0,
     f"1 geometry(ies) left as they were, {SHAPE} (first: line 2, a LineString's coordinates are one position, "
     "not an array of positions)",
     RD + b'"type":"FeatureCollection","features":[\n{"type":"Feature","properties":null,"geometry":'
     b'{"coordinates":[5.1,52.1],"type":"LineString"}},\n{"type":"Feature","properties":null,"geometry":'
     b'{"type":"Point","coordinates":[135321.033,456900.195]}}]}'),
    ("a Point of a list", b'{"type":"Point","coordinates":[[5.1,52.1]]}', False, 5,
     f"Not one position was converted: 1 geometry(ies) left as they were, {SHAPE} (first: line 1, a Point's "
     "coordinates are an array of positions, not one position).", KEPT),
    ("a Polygon's ring beside a bare position",
     b'{"type":"Polygon","coordinates":[[[5.1,52.1],[5.2,52.1],[5.1,52.2],[5.1,52.1]],[5.1,52.1]]}', False, 5,
     f"Not one position was converted: 1 geometry(ies) left as they were, {SHAPE} (first: line 1, a Polygon's "
     "coordinates are an array of positions, not an array of arrays of positions).", KEPT),
    ("a bbox of three numbers, first", b'{"bbox":[5.1,52.1,5.2],"type":"Point","coordinates":[5.1,52.1]}', False, 0,
     "1 bbox member(s) dropped: a bbox is 4 or 6 numbers within the poles and the date line (first: line 1)",
     RD + b'"type":"Point","coordinates":[135321.033,456900.195]}'),
    ("a bbox with a string, last", b'{"type":"Point","coordinates":[5.1,52.1],\n "bbox":[5.1,"52.1",5.2,52.2]}',
     False, 0, "1 bbox member(s) dropped: a bbox is 4 or 6 numbers within the poles and the date line (first: line 2)",
     RD + b'"type":"Point","coordinates":[135321.033,456900.195]}'),
    ("UTM 15N", crs(b"urn:ogc:def:crs:EPSG::26915"), False, 3, FOREIGN.format("urn:ogc:def:crs:EPSG::26915"), KEPT),
    ("Web Mercator", crs(b"EPSG:3857"), False, 3, FOREIGN.format("EPSG:3857"), KEPT),
    ("another system in reverse", crs(b"EPSG:3857"), True, 3, FOREIGN.format("EPSG:3857"), KEPT),
    ("RD forward", crs(b"urn:ogc:def:crs:EPSG::28992"), False, 3,
     "The input's crs is RD (urn:ogc:def:crs:EPSG::28992, line 1): its positions are RD x and y already.", KEPT),
    ("RD's URL forward", crs(b"http://www.opengis.net/def/crs/EPSG/0/28992"), False, 3,
     "The input's crs is RD (http://www.opengis.net/def/crs/EPSG/0/28992, line 1): its positions are RD x and y "
     "already.", KEPT),
    ("WGS84 in reverse", crs(b"EPSG:4326"), True, 3,
     "The input's crs is WGS84 (EPSG:4326, line 1): its positions are longitude and latitude, not RD x and y.",
     KEPT),
    ("RD in reverse", b'{"type":"Point","crs":{"type":"name","properties":{"name":"EPSG:28992"}},'
     b'"coordinates":[155000,463000]}', True, 0, None, b'{"type":"Point","coordinates":[5.387206210,52.155174400]}'),
    ("JSON-FG's coordRefSys of another system", b'{"type":"Point","coordRefSys":"[EPSG:3857]",\n'
     b'"coordinates":[5.5,52.1]}', False, 3,
     "The input's crs is [EPSG:3857] (line 1), neither WGS84 nor RD: reproject it to WGS84 first "
     "(ogr2ogr -t_srs EPSG:4326 does) and convert that.", KEPT),
    ("JSON-FG's coordRefSys of CRS84", b'{"type":"Point","coordRefSys":"http://www.opengis.net/def/crs/OGC/1.3/CRS84",'
     b'"coordinates":[5.5,52.1]}', False, 0, None,
     RD + b'"type":"Point","coordRefSys":"http://www.opengis.net/def/crs/EPSG/0/28992",'
     b'"coordinates":[162728.504,456867.328]}'),
    ("Esri JSON", b'{"x":155000,"y":463000,"spatialReference":{"wkid":28992}}', False, 3,
     NOT_GEOJSON.format("Esri JSON, as ArcGIS writes it, with x and y and a spatialReference: export it as GeoJSON "
                        "(ogr2ogr -f GeoJSON does) and convert that"), KEPT),
    ("Esri features", b'{"features":[{"attributes":{"id":1},"geometry":{"x":5.1,"y":52.1}}]}', False, 3,
     NOT_GEOJSON.format("Esri JSON, as ArcGIS writes it, with x and y and a spatialReference: export it as GeoJSON "
                        "(ogr2ogr -f GeoJSON does) and convert that"), KEPT),
    ("an empty object", b"{}", False, 3, NOT_GEOJSON.format("an empty object"), KEPT),
    ("another object", b'{"foo":1}', False, 3,
     NOT_GEOJSON.format('an object without a "type" member naming a GeoJSON object'), KEPT),
    ("a sequence of pretty-printed records",
     b'\x1e{\n "type": "Point",\n "coordinates": [5.1, 52.1]\n}\n\x1e{\n "type": "Point",\n "coordinates": "x"\n}\n',
     False, 0, f"1 geometry(ies) left as they were, {SHAPE} (first: line 7, a Point's coordinates are a string, "
     "not an array)",
     b'\x1e{\n "type": "Point",\n "coordinates": [135321.033, 456900.195]\n}\n'
     b'\x1e{\n "type": "Point",\n "coordinates": "x"\n}\n'),
    ("a Latin-1 property", b'{"type":"Feature",\n"properties":{"naam":"Caf\xe9"},\n'
     b'"geometry":{"type":"Point","coordinates":[5.1,52.1]}}', False, 0,
     "Bytes that are not UTF-8 (as Latin-1 text has) kept in the output as they are (first: line 2)",
     RD + b'"type":"Feature",\n"properties":{"naam":"Caf\xe9"},\n'
     b'"geometry":{"type":"Point","coordinates":[135321.033,456900.195]}}'),
    ("an error after a Latin-1 byte, at its line", b'{"type":"Feature",\n"properties":{"naam":"Caf\xe9"},\n'
     b'"geometry":{"type":"Point","coordinates":[5.1,52.1]}},\n}', False, 3,
     "The input is not JSON (line 3: Unexpected trailing content in the JSON input).", KEPT),
    ("a control byte in a string, at its line", b'{"type":"Point",\n"coordinates":[5.1,52.1],\n"n":"a\tb"}',
     False, 3, "The input is not JSON (line 3: Within strings, some characters must be escaped, we found "
     "unescaped characters).", KEPT),
]

EARLIER = b"yesterday's output"


@pytest.mark.parametrize("name,data,reverse,status,sentence,output", CASES, ids=[c[0] for c in CASES])
def test_geojson_inputs_on_the_command_line_and_in_python(tmp_path, name, data, reverse, status, sentence, output):
    source, written = tmp_path / "in.geojson", tmp_path / "out.geojson"
    source.write_bytes(data)
    written.write_bytes(EARLIER)
    process = run_cli(*(["--reverse"] if reverse else []), "--geojson", source, written, check=False)
    lines = [line.removeprefix("wgs84rd: ") for line in process.stderr.splitlines()]
    assert process.returncode == status, process.stderr
    assert sentence is None or sentence in lines, process.stderr
    assert written.read_bytes() == (EARLIER if output is KEPT else output)

    written.write_bytes(EARLIER)
    if status == 0:
        result = wgs84rd.convert_file(source, written, geojson=True, reverse=reverse)
        assert sentence is None or sentence in result.messages, result.messages
    else:
        with pytest.raises(ValueError) as caught:
            wgs84rd.convert_file(source, written, geojson=True, reverse=reverse)
        assert str(caught.value).split("\n")[0] == sentence
    assert written.read_bytes() == (EARLIER if output is KEPT else output)


def test_the_crs_of_the_other_direction_names_the_option(tmp_path):
    source, written = tmp_path / "in.geojson", tmp_path / "out.geojson"
    source.write_bytes(crs(b"EPSG:28992"))
    assert run_cli("--geojson", source, written, check=False).stderr.splitlines()[-1] == \
        "wgs84rd: --reverse converts RD to latitude and longitude"
    with pytest.raises(ValueError) as caught:
        wgs84rd.convert_file(source, written, geojson=True)
    assert str(caught.value).split("\n")[-1] == "reverse=True converts RD to latitude and longitude"


@pytest.mark.parametrize("name", [b"EPSG:4326", b"urn:ogc:def:crs:OGC:1.3:CRS84", b"urn:ogc:def:crs:EPSG::4326",
                                  b"urn:ogc:def:crs:EPSG:6.6:4326", b"http://www.opengis.net/def/crs/EPSG/0/4326",
                                  b"http://www.opengis.net/def/crs/OGC/1.3/CRS84", b"EPSG:4258", b"CRS:84",
                                  b"urn:ogc:def:crs:OGC:2:84", b"[OGC:CRS84]"])
def test_every_spelling_of_wgs84_converts(tmp_path, name):
    source, written = tmp_path / "in.geojson", tmp_path / "out.geojson"
    source.write_bytes(crs(name))
    run_cli("--geojson", source, written)
    assert written.read_bytes() == (b'{"type":"Point",' + RD[1:-1] + b',"coordinates":[162728.504,456867.328]}')
