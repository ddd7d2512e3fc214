"""WKT geometries in a CSV column, read back by GEOS (Shapely): rd_wkt has
the input's type and structure, every vertex the very numbers --csv writes
for the same point given as latitude and longitude, Z as it was; and
back, wkt from rd_wkt as --csv --reverse converts its vertices."""

import csv
import random

import pytest

import wgs84rd

shapely_wkt = pytest.importorskip("shapely.wkt")


class Spelling:
    """WKT as exports write it: keywords in any case, spaces or none."""

    def __init__(self, rng):
        self.rng = rng

    def word(self, word):
        return self.rng.choice([word, word.lower(), word.title()])

    def space(self):
        return self.rng.choice(["", " ", "  "])

    def join(self, parts):
        return ("," + self.space()).join(parts)


def position(rng, z):
    lon, lat = 3.2 + rng.random() * 4.2, 50.7 + rng.random() * 3
    text = f"{lon:.{rng.randint(1, 9)}f} {lat:.{rng.randint(1, 9)}f}"
    return text + (f" {rng.uniform(-50, 300):.3f}" if z else "")


def geometry(rng, spell, z, depth=0):
    """A WKT text of a random simple-feature type."""
    kinds = ["POINT", "LINESTRING", "POLYGON", "MULTIPOINT", "MULTILINESTRING", "MULTIPOLYGON"]
    if depth < 2:
        kinds.append("GEOMETRYCOLLECTION")
    kind = rng.choice(kinds)
    s = spell.space

    def line(count):
        return "(" + s() + spell.join(position(rng, z) for _ in range(count)) + s() + ")"

    def ring():
        first = position(rng, z)
        return "(" + spell.join([first] + [position(rng, z) for _ in range(rng.randint(2, 4))] + [first]) + ")"

    def polygon():
        return "(" + spell.join(ring() for _ in range(rng.randint(1, 3))) + ")"

    if kind == "POINT":
        body = "(" + s() + position(rng, z) + s() + ")"
    elif kind == "LINESTRING":
        body = line(rng.randint(2, 5))
    elif kind == "POLYGON":
        body = polygon()
    elif kind == "MULTIPOINT":
        points = [position(rng, z) for _ in range(rng.randint(1, 4))]
        if rng.random() < 0.5:
            points = ["(" + p + ")" for p in points]
        body = "(" + spell.join(points) + ")"
    elif kind == "MULTILINESTRING":
        body = "(" + spell.join(line(rng.randint(2, 4)) for _ in range(rng.randint(1, 3))) + ")"
    elif kind == "MULTIPOLYGON":
        body = "(" + spell.join(polygon() for _ in range(rng.randint(1, 3))) + ")"
    else:
        body = "(" + spell.join(geometry(rng, spell, z, depth + 1) for _ in range(rng.randint(1, 3))) + ")"
    dimensions = spell.word(" Z ") if z and depth == 0 else (" Z " if z else s())
    return spell.word(kind) + dimensions + s() + body


def parts(shape):
    """The geometry as nested lists of coordinates, its types at every level."""
    if hasattr(shape, "geoms"):
        return (shape.geom_type, [parts(g) for g in shape.geoms])
    if shape.geom_type == "Polygon":
        return (shape.geom_type, [list(shape.exterior.coords)] + [list(r.coords) for r in shape.interiors])
    return (shape.geom_type, list(shape.coords))


def coordinates(tree):
    kind, items = tree
    for item in items:
        if isinstance(item, tuple) and isinstance(item[0], str):
            yield from coordinates(item)
        elif isinstance(item, list):
            yield from item
        else:
            yield item


def shape_of(tree):
    kind, items = tree
    return (kind, [shape_of(i) if isinstance(i, tuple) and isinstance(i[0], str) else
                   len(i) if isinstance(i, list) else 1 for i in items])


def test_every_vertex_is_the_point_csv_converts_both_ways(tmp_path):
    rng = random.Random(33)
    cells = []
    for _ in range(400):
        spell = Spelling(rng)
        text = geometry(rng, spell, z=rng.random() < 0.3)
        if rng.random() < 0.1:
            text = "SRID=4326;" + text
        cells.append(text)
    source = tmp_path / "geometries.csv"
    with open(source, "w", newline="") as f:
        writer = csv.writer(f)
        writer.writerow(["id", "WKT"])
        writer.writerows([i, cell] for i, cell in enumerate(cells))
    result = wgs84rd.convert_file(source, tmp_path / "rd.csv", csv=True)
    assert result.records == len(cells) and result.skipped == 0, result.messages
    with open(tmp_path / "rd.csv", newline="") as f:
        rows = list(csv.DictReader(f))

    inputs = [parts(shapely_wkt.loads(cell.split(";")[-1])) for cell in cells]
    # Every vertex once more, as a latitude and a longitude, through --csv.
    vertices = sorted({(c[0], c[1]) for tree in inputs for c in coordinates(tree)})
    with open(tmp_path / "points.csv", "w") as f:
        f.write("lat,lon\n" + "".join(f"{lat!r},{lon!r}\n" for lon, lat in vertices))
    wgs84rd.convert_file(tmp_path / "points.csv", tmp_path / "points-rd.csv", csv=True)
    with open(tmp_path / "points-rd.csv", newline="") as f:
        rd = {(float(r["lon"]), float(r["lat"])): (r["rd_x"], r["rd_y"]) for r in csv.DictReader(f)}

    for cell, tree, row in zip(cells, inputs, rows):
        written = row["rd_wkt"]
        assert written.startswith("SRID=28992;") == cell.startswith("SRID=4326;"), (cell, written)
        out = parts(shapely_wkt.loads(written.split(";")[-1]))
        assert shape_of(out) == shape_of(tree), (cell, written)
        for given, converted in zip(coordinates(tree), coordinates(out)):
            assert (f"{converted[0]:.3f}", f"{converted[1]:.3f}") == rd[(given[0], given[1])], (cell, written)
            assert converted[2:] == given[2:], (cell, written)
        if tree[0] == "Point":
            assert (row["rd_x"], row["rd_y"]) == rd[tree[1][0][:2]]
        else:
            assert row["rd_x"] == row["rd_y"] == ""

    # And back: rd_wkt is found as the RD column, and each vertex of its
    # wkt is what --csv --reverse writes for the same x and y.
    back = wgs84rd.convert_file(tmp_path / "rd.csv", tmp_path / "back.csv", csv=True, reverse=True)
    assert back.records == len(cells), back.messages
    with open(tmp_path / "back.csv", newline="") as f:
        rows = list(csv.DictReader(f))
    with open(tmp_path / "rd-points.csv", "w") as f:
        f.write("x,y\n" + "".join(f"{x},{y}\n" for x, y in sorted(set(rd.values()))))
    wgs84rd.convert_file(tmp_path / "rd-points.csv", tmp_path / "rd-points-back.csv", csv=True, reverse=True)
    with open(tmp_path / "rd-points-back.csv", newline="") as f:
        degrees = {(r["x"], r["y"]): (r["lon"], r["lat"]) for r in csv.DictReader(f)}
    for row in rows:
        out = parts(shapely_wkt.loads(row["wkt"].split(";")[-1]))
        given = parts(shapely_wkt.loads(row["rd_wkt"].split(";")[-1]))
        assert shape_of(out) == shape_of(given)
        for a, b in zip(coordinates(given), coordinates(out)):
            assert (f"{b[0]:.9f}", f"{b[1]:.9f}") == degrees[(f"{a[0]:.3f}", f"{a[1]:.3f}")], row["wkt"]
