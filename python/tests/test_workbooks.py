"""convert_file and Dask's convert_files on Excel workbooks: the command
line's bytes, its refusals."""

import os

import pytest

import wgs84rd
import wgs84rd.dask
from conftest import run_cli

openpyxl = pytest.importorskip("openpyxl")


def make_workbook(path):
    book = openpyxl.Workbook()
    sheet = book.active
    sheet.append(["plaats", "breedte", "lengte"])
    sheet.append(["Amersfoort", 52.1551744, 5.38720621])
    sheet.append(["Utrecht", "52,0907374", "5,1214201"])
    sheet.append(["Nergens", "geen", 5.1])
    book.create_sheet("Tweede").append(["lat", "lon"])
    book.save(path)


@pytest.mark.parametrize("keywords, options", [
    ({}, []),
    ({"flag_column": True, "method": "rigorous"}, ["--flag-column", "--method", "rigorous"]),
])
def test_workbook_as_the_command_line_writes_it(tmp_path, keywords, options):
    source = tmp_path / "a.xlsx"
    make_workbook(source)
    result = wgs84rd.convert_file(source, tmp_path / "b.xlsx", xlsx=True, **keywords)
    run_cli("--xlsx", *options, source, tmp_path / "cli.xlsx")
    assert (tmp_path / "b.xlsx").read_bytes() == (tmp_path / "cli.xlsx").read_bytes()
    assert (result.records, result.skipped) == (2, 1)
    converted = openpyxl.load_workbook(tmp_path / "b.xlsx").active
    assert [c.value for c in converted[1]] == ["plaats", "breedte", "lengte", "rd_x", "rd_y"] + (
        ["rd_flag"] if keywords else [])


@pytest.mark.parametrize("name, content, keywords, message", [
    ("old.xls", b"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" + b"\0" * 600, {},
     "The input is an Excel 97-2003 workbook (.xls), which is not read"),
    ("a.xlsx", None, {"sheet": "Derde"}, 'The workbook has no sheet "Derde"; its sheets: "Sheet", "Tweede"'),
])
def test_workbook_refused_with_the_sentence_and_the_output_kept(tmp_path, name, content, keywords, message):
    source = tmp_path / name
    if content is None:
        make_workbook(source)
    else:
        source.write_bytes(content)
    output = tmp_path / "out.xlsx"
    output.write_bytes(b"earlier")
    with pytest.raises(ValueError, match=message.replace("(", r"\(").replace(")", r"\)").replace(".", r"\.")):
        wgs84rd.convert_file(source, output, xlsx=True, **keywords)
    assert output.read_bytes() == b"earlier"


def test_dask_convert_files_on_workbooks(tmp_path):
    # A workbook larger than split_bytes is still converted whole (a ZIP
    # cannot be cut into ranges), with the command line's bytes; a
    # workbook that is refused is reported and stops nothing.
    folder = tmp_path / "in"
    folder.mkdir()
    make_workbook(folder / "a.xlsx")
    book = openpyxl.Workbook()
    book.active.append(["lat", "lon"])
    for i in range(3000):
        book.active.append([50.8 + i * 0.0008, 3.4 + i * 0.0012])
    book.save(folder / "b.xlsx")
    (folder / "c.xlsx").write_bytes(b"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" + b"\0" * 600)
    results = wgs84rd.dask.convert_files(str(folder / "*.xlsx"), tmp_path / "out", split_bytes=1000, xlsx=True)
    assert [(r.input, r.records, r.skipped) for r in results[:2]] == [
        (str(folder / "a.xlsx"), 2, 1), (str(folder / "b.xlsx"), 3000, 0)]
    for name in ("a.xlsx", "b.xlsx"):
        run_cli("--xlsx", folder / name, tmp_path / f"cli-{name}")
        assert (tmp_path / "out" / name).read_bytes() == (tmp_path / f"cli-{name}").read_bytes()
    assert results[2].output is None and "Excel 97-2003" in str(results[2].error)
    assert sorted(os.listdir(tmp_path / "out")) == ["a.xlsx", "b.xlsx"]
