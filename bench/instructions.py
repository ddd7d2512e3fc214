#!/usr/bin/env python3
"""Instructions per line, by function, under callgrind: one thread, the
whole program, on the bench's generated input (and its spreadsheet copy
for --csv). Instruction counts hardly move with the machine's load, so
they show what a change to the hot path did where wall times on a shared
machine cannot.

With --base, the previous build runs the same cases and the report puts
the two side by side: the total per line, then each function that takes
at least one instruction a line in either build (self cost, inlined
helpers counted in the function they were inlined into).

Each case also runs on a one-record copy of its input, and the report
gives the whole run less that one-record run per record (start-up, the
header and the program's end taken out): what a record costs.

Inputs: the bench's generated lines (`in`), its spreadsheet copy (`csv`),
the points as a CSV column of WKT points and of WKT lines (`wkt`, `wkt-lines`),
RD lines that `--precise` made of them (`rd`, for `--reverse`), and a
7-column Dutch spreadsheet export of the same points (`dutch`: semicolons,
decimal commas, CR LF, about 71 bytes a row), and the points as a GeoJSON
FeatureCollection (`geojson`, one feature a line; its figures are per
position).

Usage: instructions.py --ours BIN [--base BIN] [--lines N] [--work DIR]
                       [--report FILE]
                       [--cases default,precise,csv,rigorous,rdnaptrans,heights,reverse,dutch,geojson,wkt,wkt-lines]
(all of them by default; a case the --base build has no option for gets a dash)
Standard library only; needs valgrind (bench/install-deps.sh installs it).
"""
import argparse
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import bench  # noqa: E402  (ensure_input: the same generated inputs as the timing)

CASES = {
    "default": ("default", [], "in"),
    "precise": ("--precise", ["--precise"], "in"),
    "csv": ("--csv (spreadsheet copy)", ["--csv"], "csv"),
    "rigorous": ("--method rigorous", ["--method", "rigorous"], "in"),
    "rdnaptrans": ("--method rdnaptrans", ["--method", "rdnaptrans"], "in"),
    "heights": ("--method rdnaptrans --heights", ["--method", "rdnaptrans", "--heights"], "in"),
    "reverse": ("--reverse (RD lines that --precise wrote)", ["--reverse"], "rd"),
    "dutch": ("--csv, a 7-column Dutch export (about 71 bytes a row)", ["--csv"], "dutch"),
    "geojson": ("--geojson, a FeatureCollection of points (a record is a position)", ["--geojson"], "geojson"),
    "wkt": ("--csv, a column of WKT points", ["--csv"], "wkt"),
    "wkt-lines": ("--csv, a column of WKT lines of two positions (rd_wkt added)", ["--csv"], "wkt-lines"),
}

PLACES = [b"Amersfoort", b"Utrecht", b"Zwolle", b"Den Haag", b"Groningen", b"Maastricht", b"Ede"]
NOTES = [b"controle", b"nieuw", b"gemeten", b"herhaald", b"opnieuw"]


def derived_inputs(path, ours, work, lines):
    """The reverse's RD lines and the Dutch export, made from the bench's
    input once (kept beside it while it is not newer)."""
    rd = os.path.join(work, "input-%d-rd.txt" % lines)
    if not (os.path.exists(rd) and os.path.getmtime(rd) >= os.path.getmtime(path)):
        subprocess.run([ours, "--precise", "--threads", "1", path, rd], check=True, stderr=subprocess.DEVNULL)
    dutch = os.path.join(work, "input-%d-dutch.csv" % lines)
    if not (os.path.exists(dutch) and os.path.getmtime(dutch) >= os.path.getmtime(path)):
        with open(path, "rb") as src, open(dutch + ".part", "wb") as dst:
            dst.write(b"id;naam;plaats;datum;breedtegraad;lengtegraad;opmerking\r\n")
            n = 0
            for line in src:
                fields = line.rstrip(b"\r\n").split(b",")
                if len(fields) < 3 or not fields[2].isdigit():
                    continue
                n += 1
                dst.write(b"%d;Meetpunt %d;%s;2024-%02d-%02d;%s;%s;%s\r\n" % (
                    n, n, PLACES[n % 7], n % 12 + 1, n % 28 + 1, fields[0].replace(b".", b","),
                    fields[1].replace(b".", b","), NOTES[n % 5]))
        os.replace(dutch + ".part", dutch)
    geojson = os.path.join(work, "input-%d.geojson" % lines)
    if not (os.path.exists(geojson) and os.path.getmtime(geojson) >= os.path.getmtime(path)):
        write_feature_collection(path, geojson + ".part")
        os.replace(geojson + ".part", geojson)
    return rd, dutch, geojson


def wkt_inputs(path, work, lines):
    """The points as a CSV column of WKT points, and of lines joining each
    to the next, as ogr2ogr writes them (quoted)."""
    made = []
    for kind in ("points", "lines"):
        out = os.path.join(work, "input-%d-wkt-%s.csv" % (lines, kind))
        made.append(out)
        if os.path.exists(out) and os.path.getmtime(out) >= os.path.getmtime(path):
            continue
        with open(path, "rb") as src, open(out + ".part", "wb") as dst:
            dst.write(b"id,WKT\n")
            previous = None
            for line in src:
                fields = line.rstrip(b"\r\n").split(b",")
                if len(fields) < 3 or not fields[2].isdigit():
                    continue
                here = b"%s %s" % (fields[1], fields[0])
                if kind == "points":
                    dst.write(b"%s,POINT (%s)\n" % (fields[2], here))
                elif previous is not None:
                    dst.write(b'%s,"LINESTRING (%s,%s)"\n' % (fields[2], previous, here))
                previous = here
        os.replace(out + ".part", out)
    return made


def write_feature_collection(path, out, limit=None):
    """The bench's points as a FeatureCollection, one feature a line, as
    GDAL writes one (about 120 bytes a feature)."""
    with open(path, "rb") as src, open(out, "wb") as dst:
        features = []
        for line in src:
            fields = line.rstrip(b"\r\n").split(b",")
            if len(fields) < 3 or not fields[2].isdigit():
                continue
            features.append(b'{ "type": "Feature", "properties": { "id": %s }, "geometry": { "type": "Point", '
                            b'"coordinates": [ %s, %s ] } }' % (fields[2], fields[1], fields[0]))
            if limit is not None and len(features) >= limit:
                break
        dst.write(b'{\n"type": "FeatureCollection",\n"name": "meetpunten",\n"features": [\n')
        dst.write(b",\n".join(features))
        dst.write(b"\n]\n}\n")


def one_record_copy(path, work, key, header):
    """The input's first record alone (after its header line, if it has
    one): the first line that holds a decimal number."""
    one = os.path.join(work, "one-record-%s%s" % (key, os.path.splitext(path)[1]))
    number = re.compile(rb"(^|[;,(])-?[0-9]+[.,][0-9]")
    with open(path, "rb") as src:
        kept = [src.readline()] if header else []
        for line in src:
            if number.search(line):
                kept.append(line)
                break
    with open(one, "wb") as dst:
        dst.write(b"".join(kept))
    return one

LINE = re.compile(r"^\s*([0-9,]+)\s+(?:\([^)]*\)\s+)?(\S.*?)\s*(?:\[[^\]]*\])?\s*$")


def profile(binary, options, path, work, tag, may_lack=False):
    """Instructions of the whole run and by function; None where
    `may_lack` and the build refuses the case (an older build without the
    option)."""
    out_file = os.path.join(work, "callgrind-%s.out" % tag)
    log = os.path.join(work, "callgrind-%s.log" % tag)
    argv = ["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out_file, binary, "--threads", "1"] + options + [
        path, os.devnull]
    with open(log, "w") as err:
        done = subprocess.run(argv, stdout=subprocess.DEVNULL, stderr=err)
    if done.returncode == 2 and may_lack:
        return None
    if done.returncode != 0:
        sys.exit("instructions: %s failed (see %s)" % (" ".join(argv), log))
    text = subprocess.run(["callgrind_annotate", "--threshold=100", "--show-percs=no", "--auto=no", "--inclusive=no",
                           out_file], capture_output=True, text=True, check=True).stdout
    total = 0
    functions = {}
    for line in text.splitlines():
        m = LINE.match(line)
        if not m:
            continue
        count = int(m.group(1).replace(",", ""))
        name = m.group(2)
        if name.startswith("PROGRAM TOTALS"):
            total = count
            continue
        # "file:function": the function the code was inlined into is the
        # one after the first colon (paths hold none).
        _, _, function = name.partition(":")
        function = re.sub(r"\(.*$", "", function) or name
        functions[function] = functions.get(function, 0) + count
    return total, functions


def short(function):
    function = function.replace("(anonymous namespace)::", "")
    return function if len(function) <= 60 else function[:57] + "..."


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--ours", required=True)
    parser.add_argument("--base", help="the previous build, run on the same cases")
    parser.add_argument("--lines", type=int, default=200000)
    parser.add_argument("--seed", type=int, default=20240601)
    parser.add_argument("--work", default=os.path.join(HERE, "..", "build", "bench"))
    parser.add_argument("--cases", default=",".join(CASES))
    parser.add_argument("--report", help="write the markdown here as well")
    parser.add_argument("--summary", help="write {case: [before, after]} totals per line here as JSON")
    args = parser.parse_args()
    os.makedirs(args.work, exist_ok=True)
    path, _, csv = bench.ensure_input(args.work, args.lines, args.seed, sys.executable)
    rd, dutch, geojson = derived_inputs(path, args.ours, args.work, args.lines)
    wkt, wkt_lines = wkt_inputs(path, args.work, args.lines)
    inputs = {"in": path, "csv": csv, "rd": rd, "dutch": dutch, "geojson": geojson, "wkt": wkt, "wkt-lines": wkt_lines}
    lines = {key: bench.count_lines(value) for key, value in inputs.items()}
    # The generated input's first line is its header, which the plain lines skip.
    headers = {"in": True, "csv": True, "rd": False, "dutch": True, "geojson": False, "wkt": True, "wkt-lines": True}
    singles = {key: one_record_copy(value, args.work, key, headers[key]) for key, value in inputs.items()
               if key != "geojson"}
    singles["geojson"] = os.path.join(args.work, "one-record.geojson")
    write_feature_collection(path, singles["geojson"], limit=1)
    # A record of the FeatureCollection is a position, not a line.
    lines["geojson"] = sum(1 for line in open(geojson, "rb") if b'"Feature"' in line)
    builds = [("base", args.base), ("ours", args.ours)] if args.base else [("ours", args.ours)]

    out = []
    w = out.append
    w("Instructions per input line under callgrind (`valgrind --tool=callgrind`, `--threads 1`, whole program, "
      "%d-line bench input%s)." % (args.lines, "; *before* is the previous build, *after* this one" if args.base else ""))
    w("")
    summary = []
    for key in args.cases.split(","):
        label, options, which = CASES[key]
        results = {}
        single = {}
        for tag, binary in builds:
            print("instructions: %s, %s" % (label, tag), file=sys.stderr, flush=True)
            # The previous build may not have the case's options at all.
            results[tag] = profile(binary, options, inputs[which], args.work, "%s-%s" % (key, tag),
                                   may_lack=tag == "base")
            if results[tag] is None:
                results[tag] = (None, {})
                single[tag] = None
                continue
            single[tag] = profile(binary, options, singles[which], args.work, "%s-%s-one" % (key, tag))[0]
        n = lines[which]
        records = n - (1 if headers[which] else 0)
        w("### %s" % label)
        w("")
        if args.base:
            w("| function | before | after |")
            w("| --- | ---: | ---: |")
        else:
            w("| function | per line |")
            w("| --- | ---: |")
        names = set()
        for _, functions in results.values():
            names.update(f for f, c in functions.items() if c >= n)
        ordered = sorted(names, key=lambda f: -max(r[1].get(f, 0) for r in results.values()))
        for f in ordered:
            cells = ["—" if results[tag][0] is None else "%.0f" % (results[tag][1].get(f, 0) / n) for tag, _ in builds]
            w("| `%s` | %s |" % (short(f), " | ".join(cells)))
        def cell(value):
            return "—" if value is None else "**%.0f**" % value
        totals = [None if results[tag][0] is None else results[tag][0] / n for tag, _ in builds]
        w("| **whole program** | %s |" % " | ".join(cell(v) for v in totals))
        less = [None if single[tag] is None else (results[tag][0] - single[tag]) / (records - 1) for tag, _ in builds]
        w("| **less a one-record run, per record** | %s |" % " | ".join(cell(v) for v in less))
        w("")
        summary.append((label, totals, less))
    w("| case | %s |" % (" | ".join(["before", "after", "ratio", "after, less a one-record run"]) if args.base
                         else "instructions per line | less a one-record run, per record"))
    w("| --- | %s |" % (" | ".join(["---:"] * (4 if args.base else 2))))
    for label, values, less in summary:
        if args.base and values[0] is not None:
            w("| %s | %.0f | %.0f | %.2f× fewer | %.0f |" % (label, values[0], values[1], values[0] / values[1],
                                                             less[1]))
        elif args.base:
            w("| %s | — | %.0f | | %.0f |" % (label, values[1], less[1]))
        else:
            w("| %s | %.0f | %.0f |" % (label, values[0], less[0]))
    if args.summary:
        import json
        # Per case the whole run per line, before and after; under
        # "less a one-record run" the same less that run, per record.
        counts = {label: values for label, values, _ in summary}
        counts["less a one-record run"] = {label: less for label, _, less in summary}
        with open(args.summary, "w") as f:
            json.dump(counts, f)
    text = "\n".join(out) + "\n"
    print(text)
    if args.report:
        with open(args.report, "w") as f:
            f.write(text)


if __name__ == "__main__":
    main()
