#!/bin/sh
# Inputs people mistake for one another, each with the exit status and the
# sentence a person reads, and the earlier output left byte for byte after
# every refusal: files that are not text in every format, inputs of which
# not one record converts, coordinates of the other direction, options that
# ask for two things at once.  Usage: wrong_inputs.sh PATH-TO-wgs84rd
set -u
tool=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
passed=0
failed=0
earlier='yesterday'"'"'s output'

# case NAME STATUS SENTENCE ARGS...: the status, the sentence (grep -F: a
# whole line of stderr after "wgs84rd: "), and out.txt as it was before
# after any status but 0.
case_() {
    name=$1 wanted=$2 sentence=$3
    shift 3
    printf '%s' "$earlier" >out.txt
    "$tool" "$@" out.txt </dev/null >stdout 2>stderr
    status=$?
    problem=""
    [ "$status" = "$wanted" ] || problem="exit status $status, expected $wanted"
    grep -Fxq -- "wgs84rd: $sentence" stderr || problem="$problem; stderr lacks the sentence"
    if [ "$wanted" != 0 ] && [ "$(cat out.txt)" != "$earlier" ]; then problem="$problem; out.txt changed"; fi
    if [ -z "$problem" ]; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        echo "FAIL: $name: ${problem#; }"
        echo "  wanted: wgs84rd: $sentence"
        echo "  stderr: $(head -c 600 stderr)"
    fi
}

python3 - <<'PY'
import gzip, zipfile
with zipfile.ZipFile("book.xlsx", "w") as z:
    z.writestr("[Content_Types].xml", "<Types/>")
    z.writestr("xl/workbook.xml", "<workbook/>")
    z.writestr("xl/worksheets/sheet1.xml", "<worksheet/>")
# As a workbook written as it streams is: its sheet before xl/workbook.xml.
with zipfile.ZipFile("streamed.xlsx", "w") as z:
    z.writestr("xl/worksheets/sheet1.xml", "<worksheet/>" + "<!-- rows -->" * 8000)
    z.writestr("xl/workbook.xml", "<workbook/>")
    z.writestr("[Content_Types].xml", "<Types/>")
# A workbook saved with a password: an OLE file whose directory names EncryptedPackage.
open("locked.xlsx", "wb").write(b"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" + bytes(504) +
                                "EncryptedInfo".encode("utf-16-le") + "EncryptedPackage".encode("utf-16-le"))
with zipfile.ZipFile("points.zip", "w") as z:
    z.writestr("points.csv", "lat,lon\n52.1,5.1\n")
open("points.csv.gz", "wb").write(gzip.compress(b"lat,lon\n52.1,5.1\n" * 20))
open("random.bin", "wb").write(bytes((i * 7919 + 13) % 256 for i in range(4096)))
open("gpkg.gpkg", "wb").write(b"SQLite format 3\x00" + bytes(100))
PY
cp "$tool" program
head -c 70000 /dev/zero >zeros.bin
printf '155000,463000,1\n136692,455843,2\n' >rd.txt
printf 'x;y;naam\n155000;463000;Amersfoort\n136692;455843;Domtoren\n' >rd.csv
printf '52.1551744,5.38720621,1\n52.0907,5.1214,2\n' >degrees.txt
printf 'naam,lat,lon\nAmersfoort,52.1551744,5.38720621\n' >degrees.csv
printf 'Dorpsstraat 1, Utrecht\nKerkweg 2, Gouda\n' >addresses.txt
printf 'lat,lon,id\n' >header-only.txt
printf ',Datum,X,Y\n0,2020-01-01,52.1,5.1\n1,2020-01-02,52.2,5.2\n' >pandas.csv
: >empty.txt

workbook='The input is an Excel workbook: save the sheet as CSV (in Excel: "CSV UTF-8 (comma delimited)") and convert that with --csv.'
gzipped='The input is a gzip-compressed file: decompress it (gunzip) and convert the file it holds.'
zip='The input is a ZIP archive: extract the file of coordinates from it and convert that.'
program='The input is a program file, not text.'
for format in '' --csv --geojson --gpx; do
    # shellcheck disable=SC2086 # no format is no argument
    case_ "an Excel workbook ${format:-as lines}" 3 "$workbook" $format book.xlsx
    case_ "a gzip file ${format:-as lines}" 3 "$gzipped" $format points.csv.gz
    case_ "a ZIP archive ${format:-as lines}" 3 "$zip" $format points.zip
    case_ "a program file ${format:-as lines}" 3 "$program" $format program
    case_ "zeros ${format:-as lines}" 3 'The input is not text: it holds control bytes that no text holds (the first at byte 1).' $format zeros.bin
    case_ "/dev/zero ${format:-as lines}" 3 'The input is not text: it holds control bytes that no text holds (the first at byte 1).' $format /dev/zero
    case_ "random bytes ${format:-as lines}" 3 'The input is not text: it holds control bytes that no text holds (the first at byte 15).' $format random.bin
    case_ "a GeoPackage ${format:-as lines}" 3 'The input is an SQLite database (a GeoPackage is one), not text: export its points as CSV or GeoJSON (ogr2ogr does) and convert that.' $format gpkg.gpkg
done

# This build reads workbooks itself too.
case_ "an Excel workbook as lines: the option that reads it" 3 '--xlsx converts the workbook itself, rd_x and rd_y added to its sheet' book.xlsx
case_ "an Excel workbook as CSV: the option that reads it" 3 '--xlsx converts the workbook itself, rd_x and rd_y added to its sheet' --csv book.xlsx
case_ "a workbook written as it streams, as lines" 3 '--xlsx converts the workbook itself, rd_x and rd_y added to its sheet' streamed.xlsx
case_ "a workbook saved with a password, as lines" 3 'The input is an Excel workbook saved with a password, which cannot be read: save it without one and convert that.' locked.xlsx
case_ "a workbook saved with a password, with --xlsx" 3 'The workbook is encrypted (saved with a password), which cannot be read: save it without one and convert that.' --xlsx locked.xlsx

case_ "addresses as lines" 5 'Not one of the 2 lines was converted: none has a latitude and longitude (first: line 1).' addresses.txt
case_ "addresses as lines: what to do" 5 'each line needs a latitude and a longitude in decimal degrees with a point, such as 52.1551744,5.38720621; --csv reads spreadsheet files' addresses.txt
case_ "a header and no lines" 5 'The one line was not converted: it has no latitude and longitude (first: line 1).' header-only.txt
case_ "pandas' to_csv as lines" 0 "the input looks like CSV with a date before the positions (as pandas' to_csv writes, its index first); --csv reads it" pandas.csv
[ "$(wc -l <out.txt)" = 2 ] || { failed=$((failed + 1)); echo "FAIL: pandas' to_csv as lines: the lines are no longer converted"; }

rd='the values look like RD x and y in metres (x 0 to 300,000, y 289,000 to 629,000), not latitude and longitude; --reverse converts RD to latitude and longitude'
degrees='the values look like latitude and longitude in degrees, not RD x and y; without --reverse they are converted to RD'
case_ "RD lines given forward" 0 "$rd" rd.txt
"$tool" rd.txt - 2>/dev/null | cmp -s - out.txt || { failed=$((failed + 1)); echo "FAIL: RD lines given forward: not the bytes they always were"; }
case_ "RD columns given to --csv" 2 "$rd" --csv rd.csv
case_ "degrees given to --reverse" 0 "$degrees" --reverse degrees.txt
case_ "degree columns given to --csv --reverse" 2 "$degrees" --csv --reverse degrees.csv

case_ "--csv with --geojson" 2 '--csv and --geojson ask for two formats; give one' --csv --geojson degrees.txt
case_ "--geojson with --gpx" 2 '--geojson and --gpx ask for two formats; give one' --geojson --gpx degrees.txt
case_ "--csv with --gpx" 2 '--csv and --gpx ask for two formats; give one' --csv --gpx degrees.txt
case_ "--grid with --method polynomial" 2 '--grid does not go with --method polynomial, which takes no grid (--method rigorous does)' --grid rd.txt --method polynomial degrees.txt

# Beyond a pole or the date line is no position for the computed methods;
# the dialog program's own 32-bit values keep their numbers.
printf '91,5,1\n52,181,2\n52.1,5.1,3\n' >beyond.txt
printf '91,5,1\n-52,-181,2\n' >only-beyond.txt
for method in --precise '--method rigorous' '--method rdnaptrans' '--epoch 2020'; do
    # shellcheck disable=SC2086 # the method is two words
    case_ "beyond a pole or the date line, $method" 0 '2 line(s) skipped: no latitude and longitude (first: line 1)' $method beyond.txt
    [ "$(wc -l <out.txt)" = 1 ] || { failed=$((failed + 1)); echo "FAIL: beyond a pole, $method: $(wc -l <out.txt) lines written"; }
    # shellcheck disable=SC2086
    case_ "nothing but beyond a pole, $method" 5 'Not one of the 2 lines was converted: none has a latitude and longitude (first: line 1).' $method only-beyond.txt
done
case_ "beyond a pole in the dialog program's values" 0 '2 record(s) outside the area the conversion holds for (latitude 50 to 56, longitude 2 to 8; first: line 1)' beyond.txt
[ "$(wc -l <out.txt)" = 3 ] || { failed=$((failed + 1)); echo "FAIL: beyond a pole in the dialog program's values: not every line written"; }

# WKT cells of lines and polygons, as ogr2ogr writes them: converted whole
# into rd_wkt, each vertex the bytes --csv writes for the same point.
printf '%s\n' 'WKT,id' '"POLYGON ((4.8951679 52.3702157,5.38720621 52.1551744,4.4777326 51.9244201,4.8951679 52.3702157))",1' \
    '"MULTILINESTRING ((4.8951679 52.3702157,5.38720621 52.1551744),(4.4777326 51.9244201,5.1214 52.0907))",2' >shapes.csv
printf '%s\n' 'id;WKT' '1;CIRCULARSTRING (5 52, 6 53, 7 52)' '2;COMPOUNDCURVE ((5 52, 6 53))' '3;CIRCULARSTRING (5 52, 6 53, 7 52)' >curves.csv
geometries='2 of 2 rows converted; geometries from column 1 "WKT" (WKT, longitude first), written whole in rd_wkt; separator ",", decimal point'
for given in '' '--wkt WKT'; do
    # shellcheck disable=SC2086 # no column is no argument
    case_ "polygons and lines in WKT ${given:-found}" 0 "$geometries" --csv $given shapes.csv
    python3 - "$tool" <<'PY' || { failed=$((failed + 1)); echo "FAIL: WKT vertices differ from the same points as --csv converts them"; }
import csv, re, subprocess, sys
rows = list(csv.reader(open("out.txt", newline="")))
assert rows[0] == ["WKT", "id", "rd_x", "rd_y", "rd_wkt"], rows[0]
for row in rows[1:]:
    shape = lambda text: re.sub(r"[-0-9.]+ [-0-9.]+", "P", text).replace(" ", "")
    assert shape(row[0]) == shape(row[4]), row
    points = re.findall(r"([-0-9.]+) ([-0-9.]+)", row[0])
    lines = "lat,lon\n" + "".join(f"{lat},{lon}\n" for lon, lat in points)
    done = subprocess.run([sys.argv[1], "--csv", "-q", "-", "-"], input=lines.encode(), capture_output=True, check=True)
    expected = [" ".join(line.split(",")[2:4]) for line in done.stdout.decode().splitlines()[1:]]
    assert re.findall(r"[-0-9.]+ [-0-9.]+", row[4]) == expected, (row[4], expected)
PY
done
curves='Not one of the 3 rows was converted: 3 WKT cell(s) hold curves or surfaces (CIRCULARSTRING, COMPOUNDCURVE), which are not converted (first: line 2).'
case_ "curves only in WKT" 5 "$curves" --csv curves.csv
case_ "curves only in a WKT column given" 5 "$curves" --csv --wkt 2 curves.csv
printf '%s\n' 'id;WKT' '1;LINESTRING (5 52, 6' '2;POLYGON ((5 52, 6 53)' >malformed.csv
case_ "malformed WKT only" 5 'Not one of the 2 rows was converted: 2 WKT cell(s) malformed, not converted (first: line 2).' --csv malformed.csv

# An empty input is no mistake: an empty output and no word.
printf '%s' "$earlier" >out.txt
"$tool" empty.txt out.txt 2>stderr
if [ $? = 0 ] && [ ! -s out.txt ] && [ ! -s stderr ]; then passed=$((passed + 1)); else
    failed=$((failed + 1)); echo "FAIL: an empty input: not an empty output with exit 0"; fi

echo "wrong inputs: $passed passed, $failed failed"
[ "$failed" = 0 ]
