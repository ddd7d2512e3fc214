#!/usr/bin/env python3
"""Writes a seeded benchmark input: LINES lines of `lat,lon,id` inside the
Netherlands (lat 50.75..53.55, lon 3.3..7.2), decimal degrees.

- mostly 7 decimals, some with 3..6 or 8..10 decimals, a few integers-like
  short forms ("52.1", "5");
- line ends: mostly LF, runs of CR LF (about 30% of the lines);
- a header line "lat,lon,id" first, and about one line in 20 000 that is
  junk (a comment, "n/a", a stray word) or blank, which every tool skips.

The same SEED and LINES give the same bytes with any Python 3.

Usage: generate.py LINES SEED OUTPUT
"""
import random
import sys


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    lines = int(sys.argv[1])
    rng = random.Random(int(sys.argv[2]))
    rand = rng.random
    junk = ["# exported by a GPS logger", "n/a,n/a,0", "lat;lon;id", "end of track", "", ",,", "x,y,z"]
    decimals = [7] * 80 + [6] * 6 + [5] * 4 + [8] * 4 + [4] * 2 + [3] * 1 + [9] * 1 + [10] * 1 + [1] * 1
    formats = {d: "%." + str(d) + "f" for d in set(decimals)}
    eol = "\n"
    out = open(sys.argv[3], "w", newline="")
    chunk = []
    write = out.write
    chunk.append("lat,lon,id\r\n")
    written = 1
    ident = 0
    while written < lines:
        r = rand()
        if r < 0.00005:
            chunk.append(junk[int(rand() * len(junk))] + eol)
        else:
            ident += 1
            lat = 50.75 + 2.8 * rand()
            lon = 3.3 + 3.9 * rand()
            flat = formats[decimals[int(rand() * len(decimals))]]
            flon = formats[decimals[int(rand() * len(decimals))]]
            chunk.append(flat % lat + "," + flon % lon + "," + str(ident) + eol)
        # Line ends come in runs: switch between LF and CR LF now and then.
        if rand() < 0.001:
            eol = "\r\n" if rand() < 0.3 else "\n"
        written += 1
        if len(chunk) >= 65536:
            write("".join(chunk))
            chunk.clear()
    write("".join(chunk))
    out.close()


if __name__ == "__main__":
    main()
