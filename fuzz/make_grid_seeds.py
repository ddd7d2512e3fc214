#!/usr/bin/env python3
"""Writes the seed grids of fuzz_grid: NSGI's rdtrans2018.gsb and
rdcorr2018.gsb thinned to 1-degree nodes (and a 0.5-degree child subgrid
around Amersfoort), small enough for the fuzzer to mutate, real enough
to pass every check of the loader. Usage: make_grid_seeds.py NSGI-DIR OUT-DIR"""
import struct
import sys


def records(data, first, count):
    return [data[i * 16:(i + 1) * 16] for i in range(first, first + count)]


def read_first_subgrid(data):
    """The overview header and the first subgrid: header values and nodes by (row, column from the east)."""
    header = records(data, 11, 11)
    value = lambda r: struct.unpack("<d", r[8:])[0]
    south, north, east_west, west_west, lat_step, lon_step = (value(header[i]) for i in range(4, 10))
    rows = round((north - south) / lat_step) + 1
    columns = round((west_west - east_west) / lon_step) + 1
    nodes = records(data, 22, rows * columns)
    return (south, east_west, lat_step, lon_step), lambda row, column: nodes[row * columns + column]


def subgrid(name, parent, grid, south, north, east_west, west_west, step):
    (s0, e0, lat0, lon0), node = grid
    key = lambda k, v: k.ljust(8).encode() + v
    text = lambda s: s.ljust(8).encode()
    double = lambda d: struct.pack("<d", d)
    rows = round((north - south) / step) + 1
    columns = round((west_west - east_west) / step) + 1
    out = [key("SUB_NAME", text(name)), key("PARENT", text(parent)), key("CREATED", text("")),
           key("UPDATED", text("")), key("S_LAT", double(south)), key("N_LAT", double(north)),
           key("E_LONG", double(east_west)), key("W_LONG", double(west_west)), key("LAT_INC", double(step)),
           key("LONG_INC", double(step)), key("GS_COUNT", struct.pack("<i", rows * columns) + b"\0" * 4)]
    for row in range(rows):
        for column in range(columns):
            out.append(node(round((south + row * step - s0) / lat0), round((east_west + column * step - e0) / lon0)))
    return out


def main():
    source, target = sys.argv[1], sys.argv[2]
    for name in ("rdtrans2018", "rdcorr2018"):
        data = open(f"{source}/{name}.gsb", "rb").read()
        grid = read_first_subgrid(data)
        overview = records(data, 0, 11)
        whole = subgrid("NL", "NONE", grid, 180000.0, 201600.0, -28800.0, -7200.0, 3600.0)
        child = subgrid("AMF", "NL", grid, 185400.0, 189000.0, -21600.0, -18000.0, 1800.0)
        for suffix, subgrids in (("", [whole]), ("-child", [whole, child])):
            count = struct.pack("<i", len(subgrids)) + b"\0" * 4
            out = overview[:2] + [b"NUM_FILE" + count] + overview[3:]
            for s in subgrids:
                out += s
            out.append(b"END     " + b"\0" * 8)
            open(f"{target}/{name}{suffix}.gsb", "wb").write(b"".join(out))


main()
