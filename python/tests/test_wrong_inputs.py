"""Inputs people mistake for one another: the sentence a person reads from
convert_file (the command line's), the output left as it was, and the
warning of to_rd and from_rd given the other direction's coordinates."""

import gzip
import io
import warnings
import zipfile

import numpy as np
import pytest

import wgs84rd
from conftest import run_cli


def _workbook():
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w") as z:
        z.writestr("[Content_Types].xml", "<Types/>")
        z.writestr("xl/workbook.xml", "<workbook/>")
    return buffer.getvalue()


WORKBOOK = 'The input is an Excel workbook: save the sheet as CSV (in Excel: "CSV UTF-8 (comma delimited)") and convert that with csv=True.'
READS_WORKBOOKS = "xlsx=True converts the workbook itself, rd_x and rd_y added to its sheet"
GZIP = "The input is a gzip-compressed file: decompress it (gunzip) and convert the file it holds."
PROGRAM = "The input is a program file, not text."
ZEROS = "The input is not text: it holds control bytes that no text holds (the first at byte 1)."
ADDRESSES = "Not one of the 2 lines was converted: none has a latitude and longitude (first: line 1)."
RD_GIVEN = ("the values look like RD x and y in metres (x 0 to 300,000, y 289,000 to 629,000), not latitude and "
            "longitude; reverse=True converts RD to latitude and longitude")

CASES = [
    # name, input bytes, keywords, the message's first line, its last line
    ("an Excel workbook as lines", _workbook(), {}, WORKBOOK, READS_WORKBOOKS),
    ("an Excel workbook as CSV", _workbook(), {"csv": True}, WORKBOOK, READS_WORKBOOKS),
    ("a gzip file as lines", gzip.compress(b"lat,lon\n52.1,5.1\n"), {}, GZIP, GZIP),
    ("a gzip file as GeoJSON", gzip.compress(b"{}"), {"geojson": True}, GZIP, GZIP),
    ("a program file as CSV", b"\x7fELF\x02\x01\x01" + bytes(64), {"csv": True}, PROGRAM, PROGRAM),
    ("zeros as lines", bytes(5000), {}, ZEROS, ZEROS),
    ("addresses as lines", b"Dorpsstraat 1, Utrecht\nKerkweg 2, Gouda\n", {}, ADDRESSES,
     "each line needs a latitude and a longitude in decimal degrees with a point, such as 52.1551744,5.38720621; "
     "csv=True reads spreadsheet files"),
    ("RD columns as CSV", b"x;y\n155000;463000\n136692;455843\n", {"csv": True},
     "No latitude and longitude columns found", RD_GIVEN),
    ("curves in a WKT column", b"id;WKT\n1;CIRCULARSTRING (5 52, 6 53, 7 52)\n", {"csv": True},
     "The one row was not converted: 1 WKT cell(s) hold curves or surfaces (CIRCULARSTRING), which are not "
     "converted (first: line 2).",
     '0 of 1 rows converted; points from column 2 "WKT" (WKT, longitude first); separator ";", decimal point'),
]


@pytest.mark.parametrize("name,data,keywords,first,last", CASES, ids=[c[0] for c in CASES])
def test_wrong_inputs_are_named_and_keep_the_output(tmp_path, name, data, keywords, first, last):
    source, output = tmp_path / "in", tmp_path / "out.txt"
    source.write_bytes(data)
    output.write_text("keep me")
    with pytest.raises(ValueError) as caught:
        wgs84rd.convert_file(source, output, **keywords)
    lines = str(caught.value).split("\n")
    assert lines[0].startswith(first) and lines[-1] == last, str(caught.value)
    assert output.read_text() == "keep me"


def test_rd_lines_given_forward_still_convert_with_the_sentence(tmp_path):
    source, output = tmp_path / "rd.txt", tmp_path / "out.txt"
    source.write_text("155000,463000,1\n136692,455843,2\n")
    result = wgs84rd.convert_file(source, output)
    assert result.hint == RD_GIVEN
    run_cli(source, tmp_path / "cli.txt")
    assert output.read_bytes() == (tmp_path / "cli.txt").read_bytes()


ARRAYS = [
    # name, function, its two arguments, the end of the warning
    ("RD given to to_rd", wgs84rd.to_rd, ([155000.0, 136692.0], [463000.0, 455843.0]),
     "; the values look like RD x and y in metres (x 0 to 300,000, y 289,000 to 629,000), not latitude and "
     "longitude: from_rd converts RD to latitude and longitude"),
    ("degrees given to from_rd", wgs84rd.from_rd, ([52.1551744, 52.0907], [5.38720621, 5.1214]),
     "; the values look like latitude and longitude in degrees, not RD x and y: to_rd converts them to RD"),
    ("a few points outside among many", wgs84rd.to_rd, ([52.1, 52.2, 52.3, 155000.0], [5.1, 5.2, 5.3, 463000.0]),
     "first: index 3)"),
]


@pytest.mark.parametrize("name,function,arguments,end", ARRAYS, ids=[a[0] for a in ARRAYS])
def test_the_other_directions_coordinates_are_named_in_the_warning(name, function, arguments, end):
    with pytest.warns(wgs84rd.OutsideAreaWarning) as caught:
        function(*arguments)
    assert str(caught[0].message).endswith(end), str(caught[0].message)


NO_POSITION = [
    # name, keywords, latitude, longitude, whether the numbers are kept
    ("latitude 91", {}, 91.0, 5.0, False),
    ("longitude 181, rigorous", {"method": "rigorous"}, 52.0, 181.0, False),
    ("longitude -181, rdnaptrans", {"method": "rdnaptrans"}, 52.0, -181.0, False),
    ("latitude -90.5 with an epoch", {"epoch": 2020.0}, -90.5, 5.0, False),
    ("the dialog program's values keep their numbers", {"precise": False}, 91.0, 5.0, True),
    ("longitude 180 is a position", {"method": "rigorous"}, 52.0, 180.0, True),
]


@pytest.mark.parametrize("name,keywords,lat,lon,kept", NO_POSITION, ids=[c[0] for c in NO_POSITION])
def test_beyond_a_pole_or_the_date_line_is_no_position(name, keywords, lat, lon, kept):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", wgs84rd.OutsideAreaWarning)
        x, y = wgs84rd.to_rd([lat, 52.1], [lon, 5.1], **keywords)
    assert bool(np.isfinite(x[0]) and np.isfinite(y[0])) == kept
    assert np.isfinite(x[1]) and np.isfinite(y[1])
