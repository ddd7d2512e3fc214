"""Excel workbooks through the command line (--xlsx), against --csv.

A workbook made by openpyxl (Dutch headers, numbers as number cells and as
text with decimal commas, a formula column, a date column, a bold header,
a second sheet), once as openpyxl writes it (inline strings) and once with
its texts moved into shared strings as Excel keeps them: rd_x, rd_y (and
nap_h, rd_flag) must be the very texts --csv writes for the same values,
every other ZIP entry's compressed bytes as they were, the formulas, the
dates and the other sheet untouched, the header's new cells in its style.
A sheet too large for one piece of the converted sheet's deflating must come
back as its own XML with --csv's cells put in, the same bytes on one thread
as on many. Then a table of workbooks that are refused, each with its exit
status and sentence and the earlier output left as it was.

Usage: workbooks.py PATH-TO-wgs84rd
"""

import datetime
import io
import os
import re
import struct
import subprocess
import sys
import tempfile
import zipfile
import zlib

import openpyxl
from openpyxl.styles import Font

# The program (main takes it from the command line); the web page's tests
# import make_workbook alone.
TOOL = None
failures = []

# name, latitude, longitude, ellipsoidal height: number cells, text with a
# decimal comma, a cell that holds no number, an empty pair.
ROWS = [
    ("Amersfoort", 52.1551744, 5.38720621, 43.2856),
    ("Utrecht Dom", "52,0907374", "5,1214201", "49,0"),
    ("Zwolle", 52.5125, "6,0944", 44.0),
    ("Onbekend", "geen", 5.1, 40.0),
    ("Leeg", None, None, None),
    ("Den Haag", "52,0799838", 4.3113461, 45.5),
]


def make_workbook(path):
    book = openpyxl.Workbook()
    sheet = book.active
    sheet.title = "Meetpunten"
    sheet.append(["naam", "breedte", "lengte", "hoogte", "dubbel", "datum"])
    for cell in sheet[1]:
        cell.font = Font(bold=True)
    for row, (name, lat, lon, h) in enumerate(ROWS, start=2):
        sheet.append([name, lat, lon, h, "=B%d*2" % row, datetime.date(2024, 3, row)])
    other = book.create_sheet("Tweede blad")
    other.append(["breedte", "lengte"])
    other.append([51.0, 4.0])
    book.save(path)


def with_shared_strings(source, target):
    """The workbook with its inline strings moved into xl/sharedStrings.xml."""
    strings = []

    def shared(match):
        text = match.group(1)
        if text not in strings:
            strings.append(text)
        return 't="s"><v>%d</v>' % strings.index(text)

    with zipfile.ZipFile(source) as old, zipfile.ZipFile(target, "w", zipfile.ZIP_DEFLATED) as new:
        for info in old.infolist():
            data = old.read(info.filename)
            if info.filename.startswith("xl/worksheets/"):
                data = re.sub(r't="inlineStr"><is><t>([^<]*)</t></is>', shared, data.decode()).encode()
            elif info.filename == "[Content_Types].xml":
                data = data.replace(b"</Types>", b'<Override PartName="/xl/sharedStrings.xml" ContentType="application/'
                                    b'vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/></Types>')
            elif info.filename == "xl/_rels/workbook.xml.rels":
                data = data.replace(b"</Relationships>", b'<Relationship Id="rIdS" Type="http://schemas.openxmlformats.'
                                    b'org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/>'
                                    b"</Relationships>")
            new.writestr(info, data)
        items = "".join('<si><t>%s</t></si>' % text for text in strings)
        new.writestr("xl/sharedStrings.xml", '<?xml version="1.0" encoding="UTF-8"?><sst xmlns="http://schemas.'
                     'openxmlformats.org/spreadsheetml/2006/main" count="%d" uniqueCount="%d">%s</sst>'
                     % (len(strings), len(strings), items))


def raw_entries(path):
    """Each entry's compressed bytes, CRC and sizes, as stored."""
    with open(path, "rb") as f:
        blob = f.read()
    entries = {}
    with zipfile.ZipFile(io.BytesIO(blob)) as z:
        for info in z.infolist():
            at = info.header_offset
            name_size, extra_size = struct.unpack("<HH", blob[at + 26:at + 30])
            start = at + 30 + name_size + extra_size
            entries[info.filename] = (info.compress_type, info.CRC, info.file_size,
                                      blob[start:start + info.compress_size])
    return entries


def run(*args):
    return subprocess.run([TOOL] + list(args), capture_output=True, text=True)


def csv_of_values(path, heights):
    """The same values as CSV: number cells as Python writes them, text as written, a decimal point."""
    lines = ["naam,breedte,lengte" + (",h" if heights else "")]
    for name, lat, lon, h in ROWS:
        cells = [name] + ["" if v is None else repr(v) if isinstance(v, float) else v.replace(",", ".")
                          for v in (lat, lon) + ((h,) if heights else ())]
        lines.append(",".join(cells))
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


def sheet_cells(path, entry):
    """Cell reference -> (its s attribute, its value text) in one sheet of the workbook."""
    with zipfile.ZipFile(path) as z:
        xml = z.read(entry).decode()
    cells = {}
    for match in re.finditer(r'<c r="([A-Z]+[0-9]+)"([^>]*?)(?:/>|>(.*?)</c>)', xml):
        style = re.search(r' s="([0-9]+)"', match.group(2))
        value = re.search(r"<(?:v|t)>([^<]*)</", match.group(3) or "")
        cells[match.group(1)] = (style.group(1) if style else None, value.group(1) if value else None)
    return cells, xml


def check_conversion(work, workbook, label, options, added):
    out = os.path.join(work, "out.xlsx")
    result = run("--xlsx", *options, workbook, out)
    if result.returncode != 0:
        failures.append("%s %s: exit %d: %s" % (label, options, result.returncode, result.stderr))
        return
    heights = "--heights" in options
    csv_in, csv_out = os.path.join(work, "same.csv"), os.path.join(work, "same-rd.csv")
    csv_of_values(csv_in, heights)
    csv_run = run("--csv", *[o for o in options if o != "--xlsx"], csv_in, csv_out)
    if csv_run.returncode != 0:
        failures.append("%s: --csv %s: exit %d: %s" % (label, options, csv_run.returncode, csv_run.stderr))
        return
    with open(csv_out) as f:
        csv_rows = [line.rstrip("\n").split(",") for line in f]
    names = csv_rows[0][-len(added):]
    if names != added:
        failures.append("%s %s: --csv added %s, expected %s" % (label, options, names, added))
    cells, xml = sheet_cells(out, "xl/worksheets/sheet1.xml")
    header_style = cells["A1"][0]
    first = 7  # G: right of the used range A:F
    for k, name in enumerate(added):
        column = chr(ord("A") + first - 1 + k)
        if cells.get(column + "1") != (header_style, name):
            failures.append("%s %s: %s1 is %s, expected %s in the header's style %s"
                            % (label, options, column, cells.get(column + "1"), name, header_style))
        for row, csv_row in enumerate(csv_rows[1:], start=2):
            wanted = csv_row[-len(added) + k] or None
            got = cells.get("%s%d" % (column, row), (None, None))[1]
            if got != wanted:
                failures.append("%s %s: %s%d holds %r, --csv wrote %r" % (label, options, column, row, got, wanted))
    last = chr(ord("A") + first - 2 + len(added))
    if '<dimension ref="A1:%s%d"/>' % (last, len(ROWS) + 1) not in xml:
        failures.append("%s %s: the dimension is not A1:%s%d: %s" % (label, options, last, len(ROWS) + 1,
                                                                     re.search(r"<dimension[^>]*>", xml)))
    before, after = raw_entries(workbook), raw_entries(out)
    if sorted(before) != sorted(after):
        failures.append("%s: the entries differ: %s and %s" % (label, sorted(before), sorted(after)))
    for name in before:
        if name != "xl/worksheets/sheet1.xml" and before[name] != after.get(name):
            failures.append("%s %s: the entry %s is not byte for byte as it was" % (label, options, name))
    book = openpyxl.load_workbook(out)
    sheet = book["Meetpunten"]
    if sheet["E3"].value != "=B3*2" or sheet["F4"].value != datetime.datetime(2024, 3, 4) or not sheet["G1"].font.b:
        failures.append("%s: formula %r, date %r or bold header %r lost" % (label, sheet["E3"].value, sheet["F4"].value,
                                                                          sheet["G1"].font.b))
    if [list(r) for r in book["Tweede blad"].iter_rows(values_only=True)] != [["breedte", "lengte"], [51.0, 4.0]]:
        failures.append("%s: the second sheet changed" % label)


def check_shapes(work):
    """Workbooks of other shapes: each cell the new columns get, and the dimension."""
    def rd_back(sheet):
        sheet.append(["id", "X", "Y"])
        sheet.append([1, 155000, 463000])
        sheet.append([2, "121307,571", 487359.656])

    def header_lower(sheet):
        # The used range starts at B3; the dimension keeps its first cell.
        sheet["B3"], sheet["C3"], sheet["B4"], sheet["C4"] = "lat", "lon", 52.1551744, 5.38720621

    def geometries(sheet):
        sheet.append(["naam", "WKT"])
        sheet.append(["weg", "LINESTRING (5.38720621 52.1551744, 4.8951679 52.3702157)"])
        sheet.append(["punt", "POINT (5.38720621 52.1551744)"])

    cases = [
        ("WKT lines, text in rd_wkt", geometries, [], "A1:E3",
         {"E1": "rd_wkt", "C2": None, "E2": "LINESTRING (155000.000 463000.000,121490.261 487039.751)",
          "C3": "155000.000", "D3": "463000.000", "E3": "POINT (155000.000 463000.000)"}),
        ("RD back", rd_back, ["--reverse"], "A1:E3",
         {"D1": "lat", "E1": "lon", "D2": "52.155174400", "E2": "5.387206210", "D3": "52.373079598",
          "E3": "4.892453401"}),
        ("header below the first row", header_lower, [], "B3:E4",
         {"D3": "rd_x", "E3": "rd_y", "D4": "155000.000", "E4": "463000.000", "D1": None, "D2": None}),
    ]
    for name, fill, options, dimension, wanted in cases:
        source, out = os.path.join(work, "shape.xlsx"), os.path.join(work, "shape-rd.xlsx")
        book = openpyxl.Workbook()
        fill(book.active)
        book.save(source)
        result = run("--xlsx", *options, source, out)
        if result.returncode != 0:
            failures.append("%s: exit %d: %s" % (name, result.returncode, result.stderr))
            continue
        cells, xml = sheet_cells(out, "xl/worksheets/sheet1.xml")
        for reference, value in wanted.items():
            if cells.get(reference, (None, None))[1] != value:
                failures.append("%s: %s holds %r, expected %r" % (name, reference, cells.get(reference), value))
        if '<dimension ref="%s"/>' % dimension not in xml:
            failures.append("%s: the dimension is not %s: %s" % (name, dimension, re.search(r"<dimension[^>]*>", xml)))


def check_large(work):
    """A sheet whose new XML spans many pieces and batches of the packing (over 16 MiB): it must
    unpack to the input's XML with --csv's cells put in at each row's end, whatever the threads."""
    rows = 120000
    names = ['punt %d, "oud"' % i if i % 7 == 0 else "punt %d" % i for i in range(rows)]
    lats = [repr(50.8 + (i * 7919 % 26000) / 10000.0) for i in range(rows)]
    lons = [repr(3.4 + (i * 104729 % 36000) / 10000.0) for i in range(rows)]
    head = ('<?xml version="1.0" encoding="UTF-8"?>\n<worksheet xmlns="http://schemas.openxmlformats.org/'
            'spreadsheetml/2006/main"><dimension ref="A1:C%d"/><sheetData>' % (rows + 1))
    header = ('<row r="1"><c r="A1" t="inlineStr"><is><t>naam</t></is></c><c r="B1" t="inlineStr"><is><t>lat</t>'
              '</is></c><c r="C1" t="inlineStr"><is><t>lon</t></is></c>')
    body = ['<row r="%d"><c r="A%d" t="inlineStr"><is><t>%s</t></is></c><c r="B%d"><v>%s</v></c><c r="C%d"><v>%s</v>'
            '</c>' % (r, r, names[i].replace('"', "&quot;"), r, lats[i], r, lons[i]) for i, r in enumerate(range(2, rows + 2))]
    tail = "</sheetData></worksheet>"
    source = os.path.join(work, "large.xlsx")
    with zipfile.ZipFile(source, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml", '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.'
                   'openxmlformats.org/package/2006/content-types"/>')
        z.writestr("xl/workbook.xml", '<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" '
                   'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets>'
                   '<sheet name="Groot" sheetId="1" r:id="rId1"/></sheets></workbook>')
        z.writestr("xl/_rels/workbook.xml.rels", '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/'
                   'relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/'
                   'relationships/worksheet" Target="worksheets/sheet1.xml"/></Relationships>')
        z.writestr("xl/worksheets/sheet1.xml", head + header + "</row>" + "</row>".join(body) + "</row>" + tail)
    csv_in, csv_out = os.path.join(work, "large.csv"), os.path.join(work, "large-rd.csv")
    with open(csv_in, "w") as f:
        f.write("naam,lat,lon\n" + "".join('"%s",%s,%s\n' % (n.replace('"', '""'), a, b)
                                           for n, a, b in zip(names, lats, lons)))
    csv_run = run("--csv", csv_in, csv_out)
    with open(csv_out) as f:
        added = [line.rstrip("\n").rsplit(",", 2)[1:] for line in f][1:]
    wanted = (head.replace("A1:C%d" % (rows + 1), "A1:E%d" % (rows + 1)) + header +
              '<c r="D1" t="inlineStr"><is><t>rd_x</t></is></c><c r="E1" t="inlineStr"><is><t>rd_y</t></is></c></row>' +
              "".join(row + '<c r="D%d"><v>%s</v></c><c r="E%d"><v>%s</v></c></row>' % (r, x, r, y)
                      for r, row, (x, y) in zip(range(2, rows + 2), body, added)) + tail)
    outputs = []
    for threads in ("1", "4"):
        out = os.path.join(work, "large-rd-%s.xlsx" % threads)
        result = run("--xlsx", "--threads", threads, source, out)
        if csv_run.returncode != 0 or result.returncode != 0:
            failures.append("large sheet on %s threads: exit %d, --csv exit %d: %s" % (threads, result.returncode,
                                                                                      csv_run.returncode, result.stderr))
            return
        try:
            with zipfile.ZipFile(out) as z:
                xml = z.read("xl/worksheets/sheet1.xml").decode()  # its CRC checked
        except (zipfile.BadZipFile, zlib.error) as error:
            failures.append("large sheet on %s threads: %s" % (threads, error))
            return
        if xml != wanted:
            at = next((i for i, (a, b) in enumerate(zip(xml, wanted)) if a != b), min(len(xml), len(wanted)))
            failures.append("large sheet on %s threads: %d bytes, wanted %d; first difference at byte %d: %r, wanted %r"
                            % (threads, len(xml), len(wanted), at, xml[at - 40:at + 40], wanted[at - 40:at + 40]))
        with open(out, "rb") as f:
            outputs.append(f.read())
    if outputs[0] != outputs[1]:
        failures.append("large sheet: the workbook on one thread and on four differ")


def ole(*streams):
    """The start of an OLE compound file whose directory names `streams`."""
    return b"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" + b"\0" * 504 + b"".join(s.encode("utf-16-le") for s in streams)


def check_refusals(work, workbook):
    not_a_workbook = os.path.join(work, "archive.xlsx")
    with zipfile.ZipFile(not_a_workbook, "w") as z:
        z.writestr("notes.txt", "geen werkmap")
    with open(workbook, "rb") as f:
        whole = f.read()
    errors = os.path.join(work, "errors.xlsx")
    book = openpyxl.load_workbook(workbook)
    book["Meetpunten"]["C4"] = "#N/A"
    book.save(errors)
    cases = [
        ("encrypted", ole("EncryptedInfo", "EncryptedPackage"), [], 3,
         "The workbook is encrypted (saved with a password), which cannot be read: save it without one and convert that."),
        ("old binary", ole("Workbook"), [], 3,
         "The input is an Excel 97-2003 workbook (.xls), which is not read: save it as an Excel workbook (.xlsx) and "
         "convert that."),
        ("ZIP of something else", not_a_workbook, [], 3,
         "The input is not an Excel workbook (a ZIP without xl/workbook.xml)."),
        ("CSV text", b"lat,lon\n52,5\n", [], 3, "The input is not an Excel workbook (not a ZIP file)."),
        ("cut short", whole[:len(whole) // 2], [], 3, "The workbook is damaged: its parts cannot be read."),
        ("no such sheet", workbook, ["--sheet", "Blad3"], 2,
         'The workbook has no sheet "Blad3"; its sheets: "Meetpunten", "Tweede blad" (a name, or a number from 1).'),
        ("sheet number past the last", workbook, ["--sheet", "3"], 2,
         'The workbook has no sheet "3"; its sheets: "Meetpunten", "Tweede blad" (a name, or a number from 1).'),
        ("error value in a position", errors, [], 3,
         "Cell C4 holds the error value #N/A where a position should be: correct it in the workbook (or its formula) "
         "and convert again."),
    ]
    earlier = b"yesterday's output"
    out = os.path.join(work, "kept.xlsx")
    for name, source, options, status, sentence in cases:
        if isinstance(source, bytes):
            path = os.path.join(work, "input.xlsx")
            with open(path, "wb") as f:
                f.write(source)
            source = path
        with open(out, "wb") as f:
            f.write(earlier)
        result = run("--xlsx", *options, source, out)
        with open(out, "rb") as f:
            kept = f.read()
        if result.returncode != status or "wgs84rd: " + sentence not in result.stderr.splitlines() or kept != earlier:
            failures.append("%s: exit %d (wanted %d), output %s, stderr %r (wanted %r)"
                            % (name, result.returncode, status, "kept" if kept == earlier else "changed",
                               result.stderr, sentence))


def main():
    global TOOL
    TOOL = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory() as work:
        inline = os.path.join(work, "inline.xlsx")
        shared = os.path.join(work, "shared.xlsx")
        make_workbook(inline)
        with_shared_strings(inline, shared)
        for label, workbook in (("inline strings", inline), ("shared strings", shared)):
            check_conversion(work, workbook, label, [], ["rd_x", "rd_y"])
            check_conversion(work, workbook, label, ["--flag-column"], ["rd_x", "rd_y", "rd_flag"])
            check_conversion(work, workbook, label, ["--method", "rdnaptrans", "--heights"], ["rd_x", "rd_y", "nap_h"])
        check_shapes(work)
        check_large(work)
        check_refusals(work, shared)
    for failure in failures:
        print("FAIL: " + failure)
    print("Excel workbooks: %s" % ("FAILED" if failures else "as --csv, every other part byte for byte"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
