"""The documents the Windows command line converts beside the native one.

From the spreadsheet copy of the seeded points (name;lat;lon;id): GeoJSON
points with heights, GPX waypoints and track points with elevations, and a
workbook with the positions as number cells and as text with decimal commas;
and the Dutch workbook of the workbook tests, with inline and with shared
strings. The same numbers as the text cases, so the same edge cases.

Usage: documents.py SHEET.CSV COUNT
"""

import os
import sys

import openpyxl

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "xlsx"))
import workbooks  # noqa: E402


def points(path, count):
    with open(path) as f:
        next(f)
        for line in f:
            name, lat, lon, ident = line.rstrip("\n").split(";")
            yield name, lat, lon, ident
            count -= 1
            if count == 0:
                return


def main():
    sheet, count = sys.argv[1], int(sys.argv[2])
    rows = list(points(sheet, count))
    with open("points.geojson", "w") as f:
        f.write('{"type":"FeatureCollection","features":[\n')
        f.write(",\n".join('{"type":"Feature","properties":{"name":"%s"},"geometry":{"type":"Point",'
                           '"coordinates":[%s,%s,%s]}}' % (name, lon, lat, ident) for name, lat, lon, ident in rows))
        f.write("\n]}\n")
    with open("points.gpx", "w") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n<gpx version="1.1" creator="cross" '
                'xmlns="http://www.topografix.com/GPX/1/1">\n')
        half = len(rows) // 2
        for name, lat, lon, ident in rows[:half]:
            f.write('<wpt lat="%s" lon="%s"><ele>%s</ele><name>%s</name></wpt>\n' % (lat, lon, ident, name))
        f.write("<trk><trkseg>\n")
        for name, lat, lon, ident in rows[half:]:
            f.write('<trkpt lat="%s" lon="%s"><ele>%s</ele></trkpt>\n' % (lat, lon, ident))
        f.write("</trkseg></trk>\n</gpx>\n")
    book = openpyxl.Workbook(write_only=True)
    out = book.create_sheet("Punten")
    out.append(["naam", "breedte", "lengte", "hoogte"])
    for k, (name, lat, lon, ident) in enumerate(rows):
        if k % 2:
            out.append([name, lat.replace(".", ","), lon.replace(".", ","), ident])
        else:
            out.append([name, float(lat), float(lon), int(ident)])
    book.save("points.xlsx")
    workbooks.make_workbook("dutch.xlsx")
    workbooks.with_shared_strings("dutch.xlsx", "dutch-shared.xlsx")


if __name__ == "__main__":
    main()
