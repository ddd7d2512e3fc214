"""Values and documents that are wrong in GPX and CSV, on the command line
and through convert_file: each case's exit status, the sentence a person
reads, and the output (the earlier one kept after any status but 0); and
what GPX waypoints say beside their position, kept as columns."""

from pathlib import Path

import pytest

import wgs84rd
from conftest import run_cli

FIXTURES = Path(__file__).resolve().parents[2] / "tests" / "gpx"

EARLIER = b"yesterday's output"
HEADER = b"type,name,time,ele,lat,lon,track,segment,rd_x,rd_y\r\n"
GPX11 = '<gpx version="1.1" creator="t" xmlns="http://www.topografix.com/GPX/1/1">\n'

CASES = [
    # name, input file, its text, the format's keyword, exit status,
    # a line of stderr (after "wgs84rd: "), the output (None: the earlier kept)
    ("GPX: a hexadecimal latitude is no number", "hex.gpx",
     GPX11 + '<wpt lat="0x1p5" lon="5.1"><name>a</name></wpt>\n'
     '<wpt lat="52.1551744" lon="5.38720621"><name>b</name></wpt>\n</gpx>\n', "gpx", 0,
     "1 point(s) without a latitude and longitude, given no rd_x and rd_y (first: line 2)",
     HEADER + b"waypoint,a,,,0x1p5,5.1,,,,\r\nwaypoint,b,,,52.1551744,5.38720621,,,155000.000,463000.000\r\n"),
    ("GPX: hexadecimal only", "hex.gpx",
     GPX11 + '<wpt lat="52" lon="0X5"/>\n<trk><trkseg><trkpt lat="-0x1p5" lon="5"/></trkseg></trk>\n</gpx>\n',
     "gpx", 5, "Not one of the 2 points was converted: none has a latitude and longitude (first: line 2).", None),
    ("CSV: a hexadecimal latitude is no number", "hex.csv",
     "naam,lat,lon\na,0x20,5.1\nb,52.1551744,5.38720621\n", "csv", 0,
     "1 row(s) without latitude and longitude (first: line 2)",
     b"naam,lat,lon,rd_x,rd_y\na,0x20,5.1,,\nb,52.1551744,5.38720621,155000.000,463000.000\n"),
    ("CSV: a quoted hexadecimal RD x converting back", "hex.csv",
     'x;y\n"0x25D78";463000\n155000;463000\n', "csv reverse", 0,
     "1 row(s) without latitude and longitude (first: line 2)",
     b'x;y;lat;lon\n"0x25D78";463000;;\n155000;463000;52.155174400;5.387206210\n'),
    ("CSV: hexadecimal only", "hex.csv", "lat,lon\n0x1.8p5,5.1\n", "csv", 5,
     "The one row was not converted: it has no latitude and longitude (first: line 2).", None),
    ("GPX: a waypoint inside a waypoint", "nested.gpx",
     GPX11 + '<wpt lat="52.1" lon="5.1"><name>buiten</name>\n<wpt lat="52.2" lon="5.2"/>\n</wpt>\n</gpx>\n', "gpx", 3,
     "The GPX point at line 3 is inside the point at line 2, which GPX does not allow (is that point's end tag "
     "missing?); the file is not read.", None),
    ("GPX: a track point whose end tag is missing", "nested.gpx",
     GPX11 + '<trk><trkseg>\n<trkpt lat="52.1" lon="5.1"><time>2024-05-01T07:00:00Z</time>\n'
     '<trkpt lat="52.2" lon="5.2"/>\n</trkpt></trkseg></trk>\n</gpx>\n', "gpx", 3,
     "The GPX point at line 4 is inside the point at line 3, which GPX does not allow (is that point's end tag "
     "missing?); the file is not read.", None),
    ("GPX: a wpt of another namespace is no waypoint", "foreign.gpx",
     GPX11.replace(">", ' xmlns:x="urn:other">', 1) +
     '<x:wpt lat="51" lon="4"><x:name>niet</x:name></x:wpt>\n'
     '<wpt lat="52.1551744" lon="5.38720621"><name>wel</name><x:name>niet</x:name></wpt>\n</gpx>\n', "gpx", 0,
     "1 of 1 points converted; GPX waypoints, route and track points",
     HEADER + b"waypoint,wel,,,52.1551744,5.38720621,,,155000.000,463000.000\r\n"),
    ("GPX 1.0 with a prefix bound to its namespace", "prefix.gpx",
     '<g:gpx version="1.0" xmlns:g="http://www.topografix.com/GPX/1/0">\n'
     '<g:wpt lat="52.1551744" lon="5.38720621"><g:name>Amersfoort</g:name></g:wpt>\n</g:gpx>\n', "gpx", 0,
     "1 of 1 points converted; GPX waypoints, route and track points",
     HEADER + b"waypoint,Amersfoort,,,52.1551744,5.38720621,,,155000.000,463000.000\r\n"),
    ("GPX: a prefix bound to no namespace", "unbound.gpx",
     '<gpx version="1.1">\n<gpx:wpt lat="52.1551744" lon="5.38720621"/>\n</gpx>\n', "gpx", 3,
     "The input is not XML (line 2: unbound prefix).", None),
    ("GPX: names a spreadsheet would run as formulas", "formulas.gpx",
     GPX11 + '<wpt lat="52.1551744" lon="5.38720621"><name>=HYPERLINK("http://x.example","klik")</name></wpt>\n'
     '<wpt lat="52.1551744" lon="5.38720621"><name>+31 6 1234</name><ele>-3.5</ele></wpt>\n'
     '<wpt lat="52.1551744" lon="5.38720621"><name>-12.5</name></wpt>\n'
     '<wpt lat="52.1551744" lon="5.38720621"><name>@SUM(1+1)</name></wpt>\n'
     '<wpt lat="52.1551744" lon="5.38720621"><name>&#9;=1+1</name></wpt>\n'
     '<rte><name>-1+2</name><rtept lat="52.1551744" lon="5.38720621"><name>a=b</name></rtept></rte>\n</gpx>\n',
     "gpx", 0, "6 of 6 points converted; GPX waypoints, route and track points",
     HEADER + b"""waypoint,"'=HYPERLINK(""http://x.example"",""klik"")",,,52.1551744,5.38720621,,,155000.000,463000.000\r
waypoint,"'+31 6 1234",,-3.5,52.1551744,5.38720621,,,155000.000,463000.000\r
waypoint,-12.5,,,52.1551744,5.38720621,,,155000.000,463000.000\r
waypoint,"'@SUM(1+1)",,,52.1551744,5.38720621,,,155000.000,463000.000\r
waypoint,"'\t=1+1",,,52.1551744,5.38720621,,,155000.000,463000.000\r
route,a=b,,,52.1551744,5.38720621,"'-1+2",,155000.000,463000.000\r
"""),
    # The plain lines read numbers as the dialog program's "%f" reads them.
    ("plain lines: hexadecimal read as the dialog program reads it", "hex.txt", "0x1.a2p5,5.5,7\n", "", 0,
     None, b"162702.515625, 473556.437500, 7 \r\n"),
]

FLAGS = {"gpx": ["--gpx"], "csv": ["--csv"], "csv reverse": ["--csv", "--reverse"], "": []}
KEYWORDS = {"gpx": {"gpx": True}, "csv": {"csv": True}, "csv reverse": {"csv": True, "reverse": True}, "": {}}


@pytest.mark.parametrize("name,file_name,text,kind,status,sentence,output", CASES, ids=[c[0] for c in CASES])
def test_bad_values_on_the_command_line_and_in_python(tmp_path, name, file_name, text, kind, status, sentence,
                                                      output):
    source = tmp_path / file_name
    source.write_bytes(text.encode())
    cli_out, python_out = tmp_path / "cli.out", tmp_path / "python.out"
    cli_out.write_bytes(EARLIER)
    python_out.write_bytes(EARLIER)
    wanted = EARLIER if output is None else output

    run = run_cli(*FLAGS[kind], source, cli_out, check=False)
    assert run.returncode == status, run.stderr
    if sentence is not None:
        assert "wgs84rd: " + sentence in run.stderr.splitlines(), run.stderr
    assert cli_out.read_bytes() == wanted

    if status == 0:
        result = wgs84rd.convert_file(source, python_out, **KEYWORDS[kind])
        if sentence is not None:
            assert sentence in result.messages, result.messages
    else:
        with pytest.raises(ValueError) as caught:
            wgs84rd.convert_file(source, python_out, **KEYWORDS[kind])
        assert sentence in str(caught.value).split("\n"), str(caught.value)
    assert python_out.read_bytes() == wanted


def test_gpx_details_as_columns_as_the_command_line_writes_them(tmp_path):
    result = wgs84rd.convert_file(FIXTURES / "details.gpx", tmp_path / "python.csv", gpx=True)
    run_cli("--gpx", FIXTURES / "details.gpx", tmp_path / "cli.csv")
    expected = (FIXTURES / "details.expected.csv").read_bytes()
    assert (tmp_path / "python.csv").read_bytes() == expected
    assert (tmp_path / "cli.csv").read_bytes() == expected
    assert result.records == 6


def test_a_hexadecimal_text_cell_of_a_workbook_is_no_number(tmp_path):
    openpyxl = pytest.importorskip("openpyxl")
    book = openpyxl.Workbook()
    book.active.append(["naam", "lat", "lon"])
    book.active.append(["a", "0x1p5", 5.1])
    book.active.append(["b", 52.1551744, 5.38720621])
    book.save(tmp_path / "a.xlsx")
    result = wgs84rd.convert_file(tmp_path / "a.xlsx", tmp_path / "b.xlsx", xlsx=True)
    assert (result.records, result.skipped) == (1, 1)
    assert "1 row(s) without latitude and longitude (first: line 2)" in result.messages
    rows = [[cell.value for cell in row] for row in openpyxl.load_workbook(tmp_path / "b.xlsx").active.rows]
    assert rows[1] == ["a", "0x1p5", 5.1, None, None]
    assert rows[2][3:] == [155000.0, 463000.0]


def test_a_gpx_detail_after_the_held_rows_is_said(tmp_path):
    # 8 MiB of rows are held before the header is written; a desc after
    # them has no column, which is said with its line.
    count = 9 * 2**20 // len("waypoint,,,,52.1551744,5.38720621,,,155000.000,463000.000\r\n") + 1
    source = tmp_path / "late.gpx"
    source.write_text(GPX11 + '<wpt lat="52.1551744" lon="5.38720621"/>\n' * count +
                      '<wpt lat="52.1551744" lon="5.38720621"><desc>laat</desc></wpt>\n</gpx>\n')
    sentence = (f"1 point(s) with an element (a cmt, desc, sym, link, ...) for which the columns, set by the first "
                f"rows, have no room: written without it (first: line {count + 2})")
    run = run_cli("--gpx", source, tmp_path / "cli.csv")
    assert "wgs84rd: " + sentence in run.stderr.splitlines(), run.stderr
    result = wgs84rd.convert_file(source, tmp_path / "python.csv", gpx=True)
    assert sentence in result.messages
    assert (tmp_path / "python.csv").read_bytes() == (tmp_path / "cli.csv").read_bytes()
    assert (tmp_path / "cli.csv").read_bytes().startswith(HEADER)
