#!/usr/bin/python3
"""Excel workbooks: `wgs84rd --xlsx` against pandas.read_excel + pyproj +
DataFrame.to_excel on the same seeded workbook, side by side in one run.

The workbook (--rows rows of id, naam, lat, lon, opmerking, made by
openpyxl, kept in --work between runs) is converted by each: the command
line writes the same workbook with rd_x and rd_y; pandas reads the sheet,
pyproj's Transformer (EPSG:4326 to EPSG:28992) adds the two columns and
to_excel writes a new workbook (openpyxl). The command line runs as it
does by default (a thread per core: the sheet's XML unpacked a block ahead
and the converted sheet deflated in pieces on the workers) and with
--threads 1, in turn with pandas in each round. Medians of --runs runs, the
ratios, and the command line's peak memory (its maximum resident set, by
GNU time). Writes a markdown report (--report) and prints it.

Usage: /usr/bin/python3 bench/xlsx_bench.py [--rows 200000] [--runs 3]
       [--cli build/native/wgs84rd] [--work build/bench] [--report FILE]
"""

import argparse
import datetime
import os
import random
import statistics
import subprocess
import time


def make_workbook(path, rows):
    import openpyxl

    book = openpyxl.Workbook(write_only=True)
    sheet = book.create_sheet("Punten")
    sheet.append(["id", "naam", "lat", "lon", "opmerking"])
    seeded = random.Random(28)
    for i in range(rows):
        sheet.append([i, "punt %d" % i, 50.8 + seeded.random() * 2.6, 3.4 + seeded.random() * 3.6, "gemeten"])
    book.save(path)


def run_cli(cli, source, target, options=()):
    """Seconds, and the peak resident set in KB by GNU time (None without it)."""
    timed = os.path.exists("/usr/bin/time")
    command = (["/usr/bin/time", "-f", "%M"] if timed else []) + [cli, "--xlsx", "--quiet"] + list(options) + [source,
                                                                                                           target]
    start = time.perf_counter()
    finished = subprocess.run(command, check=True, capture_output=True, text=True)
    seconds = time.perf_counter() - start
    peak = int(finished.stderr.strip().splitlines()[-1]) if timed else None
    return seconds, peak


def run_pandas(source, target):
    import pandas
    import pyproj

    start = time.perf_counter()
    frame = pandas.read_excel(source, sheet_name=0, engine="openpyxl")
    transformer = pyproj.Transformer.from_crs("EPSG:4326", "EPSG:28992", always_xy=True)
    x, y = transformer.transform(frame["lon"].to_numpy(), frame["lat"].to_numpy())
    frame["rd_x"], frame["rd_y"] = x.round(3), y.round(3)
    frame.to_excel(target, index=False, engine="openpyxl")
    return time.perf_counter() - start


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rows", type=int, default=200000)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--cli", default="build/native/wgs84rd")
    parser.add_argument("--work", default="build/bench")
    parser.add_argument("--report", default="bench/results-xlsx.md")
    args = parser.parse_args()
    os.makedirs(args.work, exist_ok=True)
    source = os.path.join(args.work, "workbook-%d.xlsx" % args.rows)
    if not os.path.exists(source):
        make_workbook(source, args.rows)
    load = os.getloadavg()[0]
    # The run named by the commit it was built from, when there is one.
    commit = subprocess.run(["git", "rev-parse", "--short", "HEAD"], capture_output=True, text=True)
    built = " on %s" % commit.stdout.strip() if commit.returncode == 0 else ""
    ours, single, theirs, peaks = [], [], [], []
    target = os.path.join(args.work, "workbook-rd.xlsx")
    for _ in range(args.runs):
        seconds, peak = run_cli(args.cli, source, target)
        ours.append(seconds)
        seconds, single_peak = run_cli(args.cli, source, target, ["--threads", "1"])
        single.append(seconds)
        peaks.extend(p for p in (peak, single_peak) if p is not None)
        theirs.append(run_pandas(source, os.path.join(args.work, "workbook-pandas.xlsx")))
    mine, one, other = statistics.median(ours), statistics.median(single), statistics.median(theirs)
    peak = "%.0f MB" % (max(peaks) / 1024) if peaks else "not measured"
    report = "\n".join([
        "# Excel workbooks: wgs84rd --xlsx against pandas + pyproj",
        "",
        "make bench's workbook part%s, %s UTC, %d rows (%.1f MB workbook), medians of %d runs, in turn, on %d cores (load "
        "average %.1f at the start)." % (
            built, datetime.datetime.utcnow().strftime("%Y-%m-%d %H:%M"), args.rows, os.path.getsize(source) / 1e6,
            args.runs, os.cpu_count() or 1, load),
        "",
        "| Tool | Seconds | Rows per second | Ratio |",
        "|---|---|---|---|",
        "| wgs84rd --xlsx (the same workbook back) | %.2f | %.0f | %.1f |" % (mine, args.rows / mine, other / mine),
        "| wgs84rd --xlsx --threads 1 | %.2f | %.0f | %.1f |" % (one, args.rows / one, other / one),
        "| pandas.read_excel + pyproj + to_excel (a new workbook) | %.2f | %.0f | 1.0 |" % (other, args.rows / other),
        "",
        "The command line's peak memory: %s." % peak,
        "",
    ])
    with open(args.report, "w") as f:
        f.write(report)
    print(report)


if __name__ == "__main__":
    main()
