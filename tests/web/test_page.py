"""The page against the command line: real files of each format through
the page, in Chromium, give the command line's bytes with every method,
Excel workbooks among them; problems (bad workbooks among them) are told
and offer nothing; a large file streams with progress;
no request leaves the machine; the page reads at 200% zoom."""
import hashlib
import importlib.util
import os
import random
import subprocess
import sys
import zipfile
from urllib.parse import urlparse

import pytest
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

from conftest import ROOT

DATA = os.path.join(os.path.dirname(__file__), "data")
TESTS = os.path.join(ROOT, "tests")
METHODS = ["polynomial", "rigorous", "rdnaptrans"]
# What the page may ask the server for: its own files.
PAGE_FILES = {"/index.html", "/page.css", "/page.js", "/worker.js", "/wgs84rd-engine.js", "/wgs84rd-engine.wasm"}


def fixture(*parts):
    return os.path.join(*parts)


# (name, input, the page's options beyond the method, the command line's
# options beyond --method, the methods). The page finds the format itself
# unless an option chooses it.
CASES = [
    ("plain", fixture(DATA, "lines.txt"), {}, [], METHODS),
    ("plain-precise", fixture(DATA, "lines.txt"), {"precise": True}, ["--precise"], METHODS),
    ("plain-reverse", fixture(DATA, "rd-lines.txt"), {"reverse": True}, ["--reverse"], METHODS),
    ("plain-heights", fixture(DATA, "heights.txt"), {"heights": True}, ["--heights"], ["rdnaptrans"]),
    ("plain-epoch", fixture(DATA, "lines.txt"), {"epoch": "2025.5"}, ["--epoch", "2025.5"], ["rigorous", "rdnaptrans"]),
    ("longitude-first", fixture(DATA, "lon-first.txt"), {}, ["--csv", "--no-header", "--lat", "2", "--lon", "1"],
     METHODS),
    ("dutch-csv", fixture(TESTS, "csv", "excel-nl.csv"), {}, ["--csv"], METHODS),
    ("csv-reverse", fixture(TESTS, "csv", "rd-columns.csv"), {"reverse": True}, ["--csv", "--reverse"], METHODS),
    ("csv-named-old-mac", fixture(TESTS, "csv", "lon-first.csv"), {}, ["--csv"], METHODS),
    ("csv-tab-flags", fixture(TESTS, "csv", "tab.tsv"), {"flag-column": True}, ["--csv", "--flag-column"], METHODS),
    ("csv-columns-chosen", fixture(TESTS, "csv", "excel-nl.csv"),
     {"lat": "Breedtegraad", "lon": "3", "decimal-comma": True, "separator": ";"},
     ["--csv", "--lat", "Breedtegraad", "--lon", "3", "--decimal-comma", "--separator", ";"], ["polynomial"]),
    ("geojson", fixture(TESTS, "geojson", "every-geometry.geojson"), {}, ["--geojson"], METHODS),
    ("geojson-lines", fixture(TESTS, "geojson", "lines.geojsonl"), {"format": "geojson"}, ["--geojson"], METHODS),
    ("geojson-reverse", fixture(TESTS, "geojson", "every-geometry.expected.geojson"), {"reverse": True},
     ["--geojson", "--reverse"], ["polynomial"]),
    ("gpx", fixture(TESTS, "gpx", "track.gpx"), {}, ["--gpx"], METHODS),
]


def command_line(cli, input_path, options, method, tmp_path):
    output = tmp_path / "cli-output"
    run = subprocess.run([cli, "--method", method, *options, input_path, str(output)], capture_output=True)
    assert run.returncode == 0, run.stderr.decode()
    return output.read_bytes()


# The output's MIME type by the command line's format option (none: plain lines).
TYPES = {"--csv": "text/csv", "--geojson": "application/geo+json", "--gpx": "text/csv",
         "--xlsx": "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"}


def expected_type(options):
    return next((TYPES[o] for o in options if o in TYPES), "text/plain")


def expected_name(input_path, options):
    base, extension = os.path.splitext(os.path.basename(input_path))
    return base + "-rd" + (".csv" if "--gpx" in options else extension)


@pytest.fixture(scope="module", params=["served", "single-file"])
def page(request, browser, server, web):
    """The page as index.html from the local server, and as the one file
    wgs84rd.html opened from disk."""
    opened = browser()
    if request.param == "served":
        opened.open(server.url + "index.html")
    else:
        opened.open("file://" + os.path.join(web, "wgs84rd.html"))
    opened.form = request.param
    return opened


def convert_each_method(page, cli, tmp_path, name, input_path, page_options, cli_options, methods):
    """The chosen file with each method: the download as the command line's."""
    try:
        for method in methods:
            options = dict(page_options, method=method)
            page.set_options(options)
            state, said = page.convert(keyboard=method == "rigorous")
            assert state == "done", said
            saved_name, saved = page.download()
            assert saved_name == expected_name(input_path, cli_options)
            assert page.element("download").get_attribute("type") == expected_type(cli_options)
            assert saved == command_line(cli, input_path, cli_options, method, tmp_path), (name, method, said)
    finally:
        page.reset_options(dict(page_options, method="polynomial"))


@pytest.mark.parametrize("name,input_path,page_options,cli_options,methods", CASES, ids=[c[0] for c in CASES])
def test_each_format_and_method_gives_the_command_lines_bytes(page, cli, tmp_path, name, input_path, page_options,
                                                               cli_options, methods):
    page.choose(input_path)
    convert_each_method(page, cli, tmp_path, name, input_path, page_options, cli_options, methods)


def workbook_maker():
    spec = importlib.util.spec_from_file_location("workbooks", os.path.join(TESTS, "xlsx", "workbooks.py"))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


@pytest.fixture(scope="module")
def workbooks(tmp_path_factory):
    """The command line's workbook tests' openpyxl workbook (Dutch headers,
    number cells and text with decimal commas, a formula, a date, a bold
    header, a second sheet), as openpyxl writes it and with shared strings
    as Excel keeps them; one written as it streams (openpyxl's write-only
    mode: its sheet, larger than the page's first look, before
    xl/workbook.xml); and bad workbooks, each by a name as users have
    them."""
    maker = workbook_maker()
    folder = tmp_path_factory.mktemp("workbooks")
    paths = {name: str(folder / name) for name in (
        "meetpunten.xlsx", "gedeeld.xlsx", "gestreamd.xlsx", "fout.xlsx", "beveiligd.xlsx", "oud.xls",
        "archief.xlsx")}
    maker.make_workbook(paths["meetpunten.xlsx"])
    maker.with_shared_strings(paths["meetpunten.xlsx"], paths["gedeeld.xlsx"])
    streamed = maker.openpyxl.Workbook(write_only=True)
    sheet = streamed.create_sheet("Punten")
    sheet.append(["punt", "breedte", "lengte"])
    seeded = random.Random(28)
    for row in range(6000):
        sheet.append(["punt %d" % row, 50.8 + seeded.random() * 2.6, 3.4 + seeded.random() * 3.6])
    streamed.save(paths["gestreamd.xlsx"])
    with zipfile.ZipFile(paths["gestreamd.xlsx"]) as z:
        assert z.getinfo("xl/workbook.xml").header_offset > 64 * 1024
    book = maker.openpyxl.load_workbook(paths["meetpunten.xlsx"])
    book["Meetpunten"]["C4"] = "#N/A"
    book.save(paths["fout.xlsx"])
    for name, streams in (("beveiligd.xlsx", ("EncryptedInfo", "EncryptedPackage")), ("oud.xls", ("Workbook",))):
        with open(paths[name], "wb") as f:
            f.write(maker.ole(*streams))
    with zipfile.ZipFile(paths["archief.xlsx"], "w") as z:
        z.writestr("notes.txt", "geen werkmap")
    return paths


# (name, workbook, the page's options, the command line's, the methods).
# The page finds each a workbook by itself.
WORKBOOK_CASES = [
    ("workbook", "meetpunten.xlsx", {}, ["--xlsx"], METHODS),
    ("workbook-shared-strings-flags", "gedeeld.xlsx", {"flag-column": True}, ["--xlsx", "--flag-column"],
     ["polynomial"]),
    ("workbook-written-as-it-streams", "gestreamd.xlsx", {}, ["--xlsx"], ["polynomial"]),
    ("workbook-heights", "meetpunten.xlsx", {"heights": True}, ["--xlsx", "--heights"], ["rdnaptrans"]),
    ("workbook-second-sheet", "gedeeld.xlsx", {"sheet": "Tweede blad"}, ["--xlsx", "--sheet", "Tweede blad"],
     ["polynomial"]),
]


@pytest.mark.parametrize("name,workbook,page_options,cli_options,methods", WORKBOOK_CASES,
                         ids=[c[0] for c in WORKBOOK_CASES])
def test_workbooks_give_the_command_lines_bytes(page, cli, tmp_path, workbooks, name, workbook, page_options,
                                                cli_options, methods):
    path = workbooks[workbook]
    page.choose(path)
    assert page.element("found").text.startswith("Found: an Excel workbook"), page.element("found").text
    assert page.element("sheet").is_displayed() and not page.element("separator").is_displayed()
    convert_each_method(page, cli, tmp_path, name, path, page_options, cli_options, methods)


# (workbook, what the page found it to be, the page's options, what it
# says). An encrypted workbook and an .xls are Office containers, found
# workbooks by their names; a ZIP of something else is told what it is.
OFFICE_FILE = "Found: an Office file named as a workbook"
WORKBOOK_PROBLEMS = [
    ("beveiligd.xlsx", OFFICE_FILE, {},
     "The workbook is encrypted (saved with a password), which cannot be read: save it without one and convert that."),
    ("oud.xls", OFFICE_FILE, {},
     "The input is an Excel 97-2003 workbook (.xls), which is not read: save it as an Excel workbook (.xlsx) and "
     "convert that."),
    ("archief.xlsx", "The input is a ZIP archive: extract the file of coordinates from it and convert that.",
     {"format": "xlsx"}, "The input is not an Excel workbook (a ZIP without xl/workbook.xml)."),
    ("meetpunten.xlsx", "Found: an Excel workbook", {"sheet": "Blad3"},
     'The workbook has no sheet "Blad3"; its sheets: "Meetpunten", "Tweede blad" (a name, or a number from 1).'),
    ("fout.xlsx", "Found: an Excel workbook", {},
     "Cell C4 holds the error value #N/A where a position should be: correct it in the workbook (or its formula) and "
     "convert again."),
]


@pytest.mark.parametrize("workbook,found,page_options,sentence", WORKBOOK_PROBLEMS,
                         ids=[p[0] for p in WORKBOOK_PROBLEMS])
def test_bad_workbooks_are_told_and_offer_nothing(page, workbooks, workbook, found, page_options, sentence):
    page.choose(workbooks[workbook])
    assert page.element("found").text.startswith(found), page.element("found").text
    page.set_options(page_options)
    try:
        state, said = page.convert()
        assert state == "failed", said
        assert said.splitlines()[0] == sentence, said
        assert not page.element("download").is_displayed()
    finally:
        page.reset_options(page_options)


def test_the_report_is_the_engines(page):
    """The sentences the command line writes to stderr, on the page."""
    page.choose(fixture(DATA, "lines.txt"))
    state, said = page.convert()
    assert state == "done"
    assert said.splitlines() == [
        "8 of 9 lines converted.",
        "1 line(s) skipped: no latitude and longitude (first: line 4)",
        "1 record(s) outside the area the conversion holds for (latitude 50 to 56, longitude 2 to 8; first: line 8)",
        "1 integer(s) beyond the 32-bit range written as the nearest (first: line 7)",
    ]


def test_a_dropped_file_is_looked_at_and_converted(page, cli, tmp_path):
    """A file dropped on the box (a real DataTransfer with a File in it) is
    the chosen file: found to be longitude first, converted as such."""
    with open(fixture(DATA, "lon-first.txt"), "rb") as f:
        text = f.read().decode()
    body = page.driver.find_element(By.TAG_NAME, "body")
    chosen = int(body.get_attribute("data-chosen") or 0)
    page.driver.execute_script("""
        const transfer = new DataTransfer();
        transfer.items.add(new File([arguments[0]], 'lon-first.txt', {type: 'text/plain'}));
        const drop = document.getElementById('drop');
        for (const type of ['dragenter', 'dragover', 'drop'])
          drop.dispatchEvent(new DragEvent(type, {dataTransfer: transfer, bubbles: true, cancelable: true}));
    """, text)
    WebDriverWait(page.driver, 60).until(lambda _: int(body.get_attribute("data-looked") or 0) > chosen)
    assert page.state() == "ready"
    assert page.element("found").text.startswith("Found: the values look like longitude first")
    assert page.element("no-header").is_selected()
    assert (page.element("lat").get_attribute("value"), page.element("lon").get_attribute("value")) == ("2", "1")
    state, said = page.convert()
    assert state == "done", said
    name, saved = page.download()
    assert name == "lon-first-rd.txt"
    assert saved == command_line(cli, fixture(DATA, "lon-first.txt"),
                                 ["--csv", "--no-header", "--lat", "2", "--lon", "1"], "polynomial", tmp_path)


# (input, the page's options, the start of what the page says). Each
# leaves the page without a download.
PROBLEMS = [
    (fixture(TESTS, "csv", "no-columns.csv"), {"format": "csv"}, 
     "No latitude and longitude columns found: the header has 3 columns: 1 \"x\", 2 \"y\", 3 \"z\". Name the "
     "columns lat and lon (latitude, longitude, breedte and lengte do too), or choose them with Latitude column and "
     "Longitude column, or a column of WKT points with WKT column"),
    (fixture(DATA, "lines.txt"), {"method": "rigorous", "epoch": "soon"}, "Epoch takes a year from 1900 to 2200 such as 2025.5, not soon"),
    (fixture(DATA, "lines.txt"), {"method": "rigorous", "epoch": "1066"}, "Epoch takes a year from 1900 to 2200 such as 2025.5, not 1066"),
    (fixture(TESTS, "csv", "excel-nl.csv"), {"format": "geojson"}, "The input is not JSON (line 1"),
    (fixture(TESTS, "csv", "excel-nl.csv"), {"lat": "2"}, "Latitude column and Longitude column go together"),
    (fixture(TESTS, "csv", "excel-nl.csv"), {"lat": "Naam", "lon": "Hoogte"}, "Longitude column \"Hoogte\": no such column"),
    (fixture(TESTS, "gpx", "track.gpx"), {"format": "csv"},
     "No latitude and longitude columns found: the header has 1 column"),
    (fixture(TESTS, "gpx", "track.gpx"), {"format": "plain"},
     "Not one of the 22 lines was converted: none has a latitude and longitude (first: line 1).\n"
     "The input looks like GPX; Format \"GPX (points to CSV)\" reads it."),
    (fixture(DATA, "no-positions.csv"), {},
     "Not one of the 2 rows was converted: none has a latitude and longitude (first: line 2).\n"
     "0 of 2 rows converted; latitude from column 2 \"lat\", longitude from column 3 \"lon\"; separator \",\", "
     "decimal point\nChoose the columns with Latitude column and Longitude column"),
]


@pytest.mark.parametrize("input_path,page_options,start", PROBLEMS, ids=[p[2][:24] for p in PROBLEMS])
def test_problems_are_told_and_offer_nothing(page, input_path, page_options, start):
    page.choose(input_path)
    page.set_options(page_options)
    try:
        state, said = page.convert()
        assert state == "failed", said
        assert said.startswith(start), said
        assert not page.element("download").is_displayed()
    finally:
        page.reset_options(page_options)


def test_a_large_file_streams_in_blocks_with_progress(browser, server, cli, tmp_path):
    """100 MB of plain lines: the progress bar moves block by block to the
    end, and the result is the command line's, byte for byte."""
    big = tmp_path / "big.txt"
    subprocess.run([sys.executable, os.path.join(ROOT, "bench", "generate.py"), "3600000", "32", str(big)], check=True)
    assert big.stat().st_size > 100 * 10**6
    opened = browser()
    opened.open(server.url + "index.html")
    opened.choose(str(big))
    state, said = opened.convert()
    assert state == "done", said
    bar = opened.element("progress")
    # Every block read moves the bar; the page's engine reads 16 MB blocks.
    assert int(bar.get_attribute("data-updates")) >= big.stat().st_size // (16 << 20)
    assert float(bar.get_attribute("value")) == float(bar.get_attribute("max")) == big.stat().st_size
    assert bar.get_attribute("data-rising") == "true"
    name, saved = opened.download()
    assert name == "big-rd.txt"
    expected = tmp_path / "expected.txt"
    subprocess.run([cli, str(big), str(expected)], check=True, capture_output=True)
    assert hashlib.sha256(saved).hexdigest() == hashlib.sha256(expected.read_bytes()).hexdigest()


def test_no_request_leaves_the_machine(page, server):
    """After every conversion above: the page and its worker fetched their
    own files and nothing else (the browser's resource entries of both),
    and the server was asked for those files only."""
    page.choose(fixture(DATA, "lines.txt"))
    page.set_options({"method": "rdnaptrans"})
    assert page.convert()[0] == "done"
    page.reset_options({"method": "polynomial"})
    fetched = page.driver.execute_async_script("wgs84rdRequests().then(arguments[0]);")
    own = {server.url + name.lstrip("/") for name in PAGE_FILES}
    for name in fetched:
        if page.form == "served":
            assert name in own or urlparse(name).scheme in ("blob", "data"), name
        else:
            assert urlparse(name).scheme in ("blob", "data"), name
    if page.form == "served":
        assert {server.url + "wgs84rd-engine.wasm", server.url + "worker.js"} <= set(fetched)
    assert set(server.paths) <= PAGE_FILES, server.paths


@pytest.mark.parametrize("width", [640, 320])
def test_readable_at_200_percent_zoom(browser, server, width):
    """At 200% zoom a 1280-pixel window is 640 CSS pixels wide, and 320 is
    the narrowest a page must reflow to: nothing runs off to the side,
    and every field has its label."""
    opened = browser(width=width, height=900)
    opened.open(server.url + "index.html")
    opened.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                                  {"width": width, "height": 900, "deviceScaleFactor": 1, "mobile": False})
    inner = opened.driver.execute_script("return window.innerWidth;")
    assert inner == width
    opened.choose(fixture(TESTS, "csv", "excel-nl.csv"))
    overflow = opened.driver.execute_script(
        "return document.documentElement.scrollWidth - document.documentElement.clientWidth;")
    assert overflow <= 0
    fields = opened.driver.find_elements(By.CSS_SELECTOR, "input, select, progress")
    for field in fields:
        field_id = field.get_attribute("id")
        assert opened.driver.find_elements(By.CSS_SELECTOR, "label[for='%s']" % field_id), field_id
        if field.is_displayed():
            right = opened.driver.execute_script("return arguments[0].getBoundingClientRect().right;", field)
            assert right <= inner, field_id
