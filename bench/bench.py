#!/usr/bin/env python3
"""Runs wgs84rd and the alternatives side by side on the same generated
inputs and writes a markdown report.

Every tool runs as a direct child process (no shell in between); wall time
is measured around it with a monotonic clock and its peak resident memory
comes from wait4()'s rusage (ru_maxrss, the number GNU time's %M prints).
The rounds are interleaved (run 1 of every tool, then run 2, ...), so that
background load spreads over all tools alike. Before each run the previous
output is removed, dirty pages are flushed (sync) and the run's input is
read once (the shared machine's host drops page caches now and then), all
outside the timing.

Standard library only; see bench/run.sh for the usual way to start it.
"""
import argparse
import datetime
import os
import platform
import shutil
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
GNU_TIME = "/usr/bin/time" if os.access("/usr/bin/time", os.X_OK) else None


# --method rdnaptrans as a PROJ pipeline (tests/accuracy/rdnaptrans_test.cpp has the same).
RDNAPTRANS_PIPELINE = (
    "+proj=pipeline +step +proj=axisswap +order=2,1 +step +proj=unitconvert +xy_in=deg +xy_out=rad "
    "+step +proj=cart +ellps=GRS80 +step +inv +proj=helmert +x=565.7381 +y=50.4018 +z=465.2904 "
    "+rx=0.395025981036064 +ry=-0.330772431242031 +rz=1.87607329462821 +s=4.07244 +convention=coordinate_frame "
    "+step +inv +proj=cart +ellps=bessel +step +inv +proj=hgridshift +grids={grid} "
    "+step +proj=sterea +lat_0=52.1561605555556 +lon_0=5.38763888888889 +k=0.9999079 +x_0=155000 +y_0=463000 "
    "+ellps=bessel")


def cpu_model():
    try:
        with open("/proc/cpuinfo") as info:
            for line in info:
                if line.lower().startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return platform.processor() or "unknown"


def core_count():
    try:
        return len(os.sched_getaffinity(0))
    except AttributeError:
        return os.cpu_count() or 1


def tool_version(argv):
    try:
        done = subprocess.run(argv, capture_output=True, text=True, timeout=30)
    except (OSError, subprocess.TimeoutExpired):
        return None
    text = (done.stdout + done.stderr).strip().splitlines()
    return text[0].strip() if text else None


class Tool:
    def __init__(self, key, label, argv, what, stdin=None, stdout=None, slow=False, keep=False, env=None,
                 one_thread=False):
        self.key = key
        self.label = label
        self.argv = argv          # with {in}, {txt}, {out} placeholders
        self.what = what          # one line: what exactly this tool does
        self.stdin = stdin        # "{in}" / "{txt}" or None
        self.stdout = stdout      # "{out}" or None (then discarded)
        self.slow = slow          # may get fewer runs on large inputs
        self.keep = keep          # keep the output for the checks
        self.env = env
        self.one_thread = one_thread  # pinned to one core with --pin


def expand(text, paths):
    for name, value in paths.items():
        text = text.replace("{" + name + "}", value)
    return text


def run_once(tool, paths, pin=None):
    argv = [expand(a, paths) for a in tool.argv]
    if pin is not None and tool.one_thread:
        argv = ["taskset", "-c", str(pin)] + argv
    stdin_path = expand(tool.stdin, paths) if tool.stdin else None
    out_path = paths["out"]
    if os.path.exists(out_path):
        os.remove(out_path)
    os.sync()
    # The tool's input read once more, untimed: the shared machine's host
    # drops page caches now and then, and a run that reads its input from
    # disk says nothing about the tool.
    for key in ("in", "txt", "csv"):
        placeholder = "{%s}" % key
        if any(placeholder in a for a in tool.argv) or tool.stdin == placeholder:
            warm(paths[key])
    stdin = open(stdin_path, "rb") if stdin_path else subprocess.DEVNULL
    stdout = open(out_path, "wb") if tool.stdout else subprocess.DEVNULL
    env = dict(os.environ)
    if tool.env:
        env.update(tool.env)
    # GNU time reports the peak resident set of the tool alone. Without it,
    # wait4's ru_maxrss would also count this Python process's own memory,
    # which the kernel carries over the fork and exec.
    memory_file = out_path + ".mem"
    if GNU_TIME:
        argv = [GNU_TIME, "-f", "%M", "-o", memory_file, "--"] + argv
    try:
        start = time.perf_counter()
        child = subprocess.Popen(argv, stdin=stdin, stdout=stdout, stderr=subprocess.PIPE, env=env)
        # Read stderr before waiting so that a chatty tool cannot block; the
        # tools here write little or nothing to it.
        err = child.stderr.read()
        _, status, usage = os.wait4(child.pid, 0)
        elapsed = time.perf_counter() - start
        child.returncode = os.waitstatus_to_exitcode(status) if hasattr(os, "waitstatus_to_exitcode") else status >> 8
        child.stderr.close()
    finally:
        if tool.stdin:
            stdin.close()
        if tool.stdout:
            stdout.close()
    peak = usage.ru_maxrss * 1024
    if GNU_TIME:
        try:
            with open(memory_file) as f:
                peak = int(f.read().strip().splitlines()[-1]) * 1024
            os.remove(memory_file)
        except (OSError, ValueError, IndexError):
            pass
    return elapsed, peak, child.returncode, err.decode("utf-8", "replace").strip()


def count_lines(path):
    count = 0
    with open(path, "rb") as f:
        while True:
            block = f.read(1 << 24)
            if not block:
                break
            count += block.count(b"\n")
    return count


def differing_lines(a_path, b_path):
    """Lines that differ between two outputs, ignoring CR before LF and a
    space before the line end; also the two line counts."""
    differ = last_digit = 0
    a_count = b_count = 0
    first = None
    with open(a_path, "rb") as a, open(b_path, "rb") as b:
        while True:
            la = a.readline()
            lb = b.readline()
            if not la and not lb:
                break
            if la:
                a_count += 1
            if lb:
                b_count += 1
            if la.rstrip(b"\r\n ") != lb.rstrip(b"\r\n "):
                differ += 1
                if last_digit_only(la, lb):
                    last_digit += 1
                if first is None:
                    first = (a_count if la else b_count, la.rstrip(b"\r\n"), lb.rstrip(b"\r\n"))
    return differ, last_digit, a_count, b_count, first


def last_digit_only(la, lb):
    """Both lines have the same fields and their numbers differ by at most
    one in the sixth decimal (a half rounded the other way)."""
    fa = la.split(b",")
    fb = lb.split(b",")
    if len(fa) != len(fb):
        return False
    try:
        return all(abs(float(x) - float(y)) <= 1.5e-6 for x, y in zip(fa, fb))
    except ValueError:
        return False


def ensure_input(work, lines, seed, python):
    path = os.path.join(work, "input-%d.csv" % lines)
    stamp = path + ".stamp"
    want = "lines=%d seed=%d generator-size=%d\n" % (lines, seed, os.path.getsize(os.path.join(HERE, "generate.py")))
    if not (os.path.exists(path) and os.path.exists(stamp) and open(stamp).read() == want):
        print("bench: generating %s (%d lines, seed %d)" % (path, lines, seed), flush=True)
        subprocess.run([python, os.path.join(HERE, "generate.py"), str(lines), str(seed), path], check=True)
        with open(stamp, "w") as f:
            f.write(want)
    # The whitespace-separated copy that cs2cs reads, made outside the timing.
    txt = os.path.join(work, "input-%d.txt" % lines)
    if not (os.path.exists(txt) and os.path.getmtime(txt) >= os.path.getmtime(path)):
        with open(path, "rb") as src, open(txt + ".part", "wb") as dst:
            while True:
                block = src.read(1 << 24)
                if not block:
                    break
                dst.write(block.replace(b",", b" "))
        os.replace(txt + ".part", txt)
    # The spreadsheet copy for --csv and pandas: a header and two text
    # columns beside the numbers, as GPS exports have them.
    csv = os.path.join(work, "input-%d-sheet.csv" % lines)
    if not (os.path.exists(csv) and os.path.getmtime(csv) >= os.path.getmtime(path)):
        with open(path, "rb") as src, open(csv + ".part", "wb") as dst:
            dst.write(b"name,lat,lon,id,time\n")
            number = 0
            for line in src:
                fields = line.rstrip(b"\r\n").split(b",")
                if len(fields) < 3:
                    continue
                number += 1
                dst.write(b"pt%d,%s,%s,%s,2026-12-22T%02d:%02d:%02dZ\n" % (
                    number, fields[0], fields[1], fields[2], number // 3600 % 24, number // 60 % 60, number % 60))
        os.replace(csv + ".part", csv)
    return path, txt, csv


def output_ratio(outdir, lines, size):
    """Our output's bytes per input byte, from the one-thread run that
    comes first in every round (1.4 until it has run)."""
    ours = os.path.join(outdir, "ours1-%d.out" % lines)
    if os.path.exists(ours) and size > 0:
        return "%.4f" % (os.path.getsize(ours) / size)
    return "1.4"


def warm(path):
    with open(path, "rb") as f:
        while f.read(1 << 24):
            pass


def parse_cpus(text):
    cpus = set()
    for part in text.split(","):
        first, _, last = part.partition("-")
        cpus.update(range(int(first), int(last or first) + 1))
    return cpus


def fmt_seconds(s):
    return "%.3f" % s if s < 10 else "%.2f" % s


def fmt_rate(value):
    if value >= 1e9:
        return "%.2f G" % (value / 1e9)
    if value >= 1e6:
        return "%.2f M" % (value / 1e6)
    if value >= 1e3:
        return "%.1f k" % (value / 1e3)
    return "%.0f" % value


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--ours", required=True, help="build/native/wgs84rd")
    parser.add_argument("--plain", required=True, help="the plain loop program")
    parser.add_argument("--floor", required=True, help="the read-then-write floor program")
    parser.add_argument("--work", required=True, help="folder for inputs and outputs (not in git)")
    parser.add_argument("--report", required=True, help="markdown file to write")
    parser.add_argument("--sizes", default="1000000:5,10000000:3",
                        help="LINES:RUNS[,LINES:RUNS...] (default %(default)s)")
    parser.add_argument("--slow-budget", type=float, default=60.0,
                        help="seconds a slow tool may take in all on one size before it gets no more runs "
                             "(it always gets one; default %(default)s)")
    parser.add_argument("--seed", type=int, default=20240601)
    parser.add_argument("--node-modules", default=None)
    parser.add_argument("--cpus", default=None,
                        help="run everything on these cores only, e.g. 0,1 or 0-1, to simulate a smaller machine")
    parser.add_argument("--note", default="", help="a line to put in the report (e.g. about load)")
    parser.add_argument("--base", default=None,
                        help="the previous release's wgs84rd, timed beside ours in the same rounds")
    parser.add_argument("--base-label", default="previous release", help="its name in the report")
    parser.add_argument("--pin", default="auto",
                        help="core for the one-thread runs (taskset -c); 'auto': the last core this process may use; "
                             "'none': not pinned (default %(default)s)")
    parser.add_argument("--quick", action="store_true",
                        help="only our tools, the previous release and the floors (no cs2cs, proj4js, pandas, plain loop)")
    parser.add_argument("--instructions", default=None,
                        help="markdown of bench/instructions.py to put in the report")
    args = parser.parse_args()

    if args.cpus:
        # A smaller machine, simulated: this process and every tool it starts
        # run on the given cores only.
        os.sched_setaffinity(0, parse_cpus(args.cpus))
    pin = None
    if args.pin != "none" and shutil.which("taskset"):
        pin = max(os.sched_getaffinity(0)) if args.pin == "auto" else int(args.pin)
    args.pinned = pin
    work = os.path.abspath(args.work)
    outdir = os.path.join(work, "out")
    os.makedirs(outdir, exist_ok=True)
    cores = core_count()
    python_for_pyproj = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable

    def have_module(python, module):
        return subprocess.run([python, "-c", "import " + module], capture_output=True).returncode == 0

    node_modules = args.node_modules or os.path.join(work, "node_modules")
    tools = [
        Tool("ours1", "wgs84rd --threads 1", [args.ours, "--threads", "1", "{in}", "{out}"],
             "our command line, one thread", keep=True, one_thread=True),
        Tool("oursN", "wgs84rd (all %d cores)" % cores, [args.ours, "{in}", "{out}"],
             "our command line, default thread count (one per core)", keep=True)
        if not args.cpus else
        Tool("oursN", "wgs84rd --threads %d (all cores)" % cores, [args.ours, "--threads", str(cores), "{in}", "{out}"],
             "our command line, one thread per core of the simulated machine (its default would count "
             "the real machine's cores)", keep=True),
    ]
    if args.base:
        base = args.base_label
        tools.append(Tool("base1", "%s --threads 1" % base, [args.base, "--threads", "1", "{in}", "{out}"],
                          "the previous release's command line (bench/previous-release), one thread", keep=True,
                          one_thread=True))
        tools.append(Tool("baseN", "%s (all cores)" % base, [args.base, "{in}", "{out}"],
                          "the previous release on all cores", keep=True))
    tools.append(Tool("prec1", "wgs84rd --precise --threads 1", [args.ours, "--precise", "--threads", "1", "{in}", "{out}"],
                      "our command line, the polynomial in double precision, one thread", one_thread=True))
    if args.base:
        tools.append(Tool("baseprec1", "%s --precise --threads 1" % base,
                          [args.base, "--precise", "--threads", "1", "{in}", "{out}"],
                          "the previous release, the same", one_thread=True))
    if not args.quick:
        tools.append(Tool("plain", "plain loop", [args.plain, "{in}", "{out}"],
                          "bench/plain_loop.cpp, -O2: fgets, strtok, sscanf %f/%d, pow(), fprintf \"%lf, %lf, %d \\n\"",
                          slow=True, keep=True))
    ours_help = subprocess.run([args.ours, "--help"], capture_output=True, text=True).stdout
    versions = {}
    if "--method" in ours_help:
        tools.append(Tool("rig1", "wgs84rd --method rigorous --threads 1",
                          [args.ours, "--method", "rigorous", "--threads", "1", "{in}", "{out}"],
                          "our command line, the rigorous datum shift and projection in double precision, one thread",
                          one_thread=True))
        tools.append(Tool("rigN", "wgs84rd --method rigorous (all cores)", [args.ours, "--method", "rigorous", "{in}", "{out}"],
                          "the same on all cores"))
    if "rdnaptrans" in ours_help:
        tools.append(Tool("nsgi1", "wgs84rd --method rdnaptrans --threads 1",
                          [args.ours, "--method", "rdnaptrans", "--threads", "1", "{in}", "{out}"],
                          "our command line, NSGI's RDNAPTRANS 2018 with its built-in grids (similarity at 43 m, "
                          "the RD correction grid, the projection), one thread"))
        tools.append(Tool("nsgih1", "wgs84rd --method rdnaptrans --heights --threads 1",
                          [args.ours, "--method", "rdnaptrans", "--heights", "--threads", "1", "{in}", "{out}"],
                          "the same with heights: the third field read as h and written as NAP H (nlgeo2018), one "
                          "thread"))
        if shutil.which("cct"):
            versions["cct"] = tool_version(["cct", "--version"]) or "cct"
            grid = os.path.join(os.path.dirname(HERE), "data", "nsgi", "rdcorr2018.gsb")
            tools.append(Tool("cct", "PROJ cct, the rdnaptrans pipeline",
                              ["env", "PROJ_NETWORK=OFF", "cct", "-c", "1,2,5", "-z", "43", "-d", "6"] +
                              RDNAPTRANS_PIPELINE.replace("{grid}", grid).split(),
                              "PROJ's cct with the same pipeline and grid as --method rdnaptrans (axisswap, "
                              "unitconvert, cart, inverse helmert EPSG:9281, inverse cart, inverse hgridshift "
                              "rdcorr2018.gsb, sterea) on the whitespace-separated copy, latitude and longitude from columns 1 and 2 at z = 43 m (-c 1,2,5 -z 43), "
                              "one thread (cct has no others)",
                              stdin="{txt}", stdout="{out}", slow=True))
    if "--csv" in ours_help:
        tools.append(Tool("csv1", "wgs84rd --csv --threads 1", [args.ours, "--csv", "--threads", "1", "{csv}", "{out}"],
                          "our command line on the spreadsheet copy (header `name,lat,lon,id,time`), every cell kept, "
                          "rd_x and rd_y appended, one thread", one_thread=True))
        tools.append(Tool("csvN", "wgs84rd --csv (all cores)", [args.ours, "--csv", "{csv}", "{out}"],
                          "the same on all cores"))
        if args.base:
            tools.append(Tool("basecsv1", "%s --csv --threads 1" % base,
                              [args.base, "--csv", "--threads", "1", "{csv}", "{out}"],
                              "the previous release, the same", one_thread=True))
    if shutil.which("cs2cs") and not args.quick:
        versions["cs2cs"] = tool_version(["cs2cs"])
        tools.append(Tool("cs2cs", "PROJ cs2cs", ["cs2cs", "-f", "%.6f", "EPSG:4326", "EPSG:28992"],
                          "PROJ's rigorous EPSG:4326 -> EPSG:28992 (it picks Amersfoort to WGS 84 (4): Helmert 7-parameter "
                          "shift, then the oblique stereographic RD New) on a whitespace-separated copy of the input "
                          "(commas made spaces before timing; reads lat lon, takes the id as z, writes "
                          "\"x<TAB>y z\" with %.6f; junk lines give its error output)",
                          stdin="{txt}", stdout="{out}", slow=True))
    if shutil.which("node") and os.path.exists(os.path.join(node_modules, "proj4", "package.json")) and not args.quick:
        try:
            import json
            with open(os.path.join(node_modules, "proj4", "package.json")) as f:
                versions["proj4js"] = "proj4 " + json.load(f)["version"] + ", node " + (tool_version(["node", "--version"]) or "?")
        except (OSError, ValueError, KeyError):
            pass
        tools.append(Tool("proj4js", "proj4js (node)", ["node", os.path.join(HERE, "proj4js_convert.js"), "{in}", "{out}"],
                          "bench/proj4js_convert.js: readline streams lines, split at commas, parseFloat, "
                          "proj4 EPSG:4326 -> RD New (sterea + 7-parameter shift), toFixed(6), buffered writes",
                          slow=True, env={"NODE_PATH": node_modules}))
    if not args.quick and have_module(python_for_pyproj, "pyproj") and have_module(python_for_pyproj, "pandas"):
        versions["pyproj"] = tool_version([python_for_pyproj, "-c",
                                           "import pyproj,pandas;print('pyproj',pyproj.__version__,'(PROJ',pyproj.proj_version_str+'), pandas',pandas.__version__)"])
        tools.append(Tool("pyproj", "pyproj + pandas", [python_for_pyproj, os.path.join(HERE, "pyproj_convert.py"), "{in}", "{out}"],
                          "bench/pyproj_convert.py: pandas read_csv, to_numeric, pyproj Transformer EPSG:4326 -> "
                          "EPSG:28992 on whole arrays, to_csv with %.6f",
                          slow=True))
        tools.append(Tool("pyprojcsv", "pandas + pyproj on the CSV",
                          [python_for_pyproj, os.path.join(HERE, "pyproj_csv.py"), "{csv}", "{out}"],
                          "bench/pyproj_csv.py: pandas read_csv of the spreadsheet copy, pyproj on the lat/lon "
                          "columns, rd_x and rd_y appended with %.3f, to_csv", slow=True))
    tools.append(Tool("floor", "read + write (floor)", [args.floor, "{in}", "{out}", "{ratio}"],
                      "bench/read_write_floor.cpp: read() the input in 2 MiB blocks and write() as many bytes as our "
                      "output has, nothing else: the least any converter that reads and writes through the process "
                      "can take"))
    tools.append(Tool("cp", "cp (floor)", ["cp", "{in}", "{out}"], "cp of the input file to the output folder"))
    tools.append(Tool("wc", "wc -l (floor)", ["wc", "-l", "{in}"], "counting line feeds in the input", stdout="{out}"))

    sizes = []
    for part in args.sizes.split(","):
        lines, _, runs = part.partition(":")
        sizes.append((int(lines), int(runs or 3)))

    started = time.time()
    load_before = os.getloadavg() if hasattr(os, "getloadavg") else None
    results = []  # per size: dict
    for lines, runs in sizes:
        path, txt, csv = ensure_input(work, lines, args.seed, sys.executable)
        size = os.path.getsize(path)
        line_count = count_lines(path)
        warm(path)
        warm(txt)
        warm(csv)
        print("bench: %d lines, %.1f MB, %d runs per tool" % (lines, size / 1e6, runs), flush=True)
        times = {t.key: [] for t in tools}
        peaks = {t.key: [] for t in tools}
        errors = {}
        for round_index in range(runs):
            for tool in tools:
                if tool.key in errors:
                    continue
                if tool.slow and round_index > 0 and sum(times[tool.key]) >= args.slow_budget:
                    continue
                paths = {"in": path, "txt": txt, "csv": csv, "out": os.path.join(outdir, "%s-%d.out" % (tool.key, lines)),
                         "ratio": output_ratio(outdir, lines, size)}
                elapsed, peak, code, err = run_once(tool, paths, pin)
                if code != 0:
                    errors[tool.key] = "exit %d: %s" % (code, err[:300])
                    print("bench:   %-34s FAILED (%s)" % (tool.label, errors[tool.key]), flush=True)
                    continue
                times[tool.key].append(elapsed)
                peaks[tool.key].append(peak)
                print("bench:   %-34s run %d  %8.3f s  %7.1f MB" % (tool.label, round_index + 1, elapsed, peak / 1e6), flush=True)
                if not tool.keep and os.path.exists(paths["out"]):
                    os.remove(paths["out"])

        # Checks on the last run's outputs.
        checks = []
        o1 = os.path.join(outdir, "ours1-%d.out" % lines)
        on = os.path.join(outdir, "oursN-%d.out" % lines)
        op = os.path.join(outdir, "plain-%d.out" % lines)
        if os.path.exists(o1) and os.path.exists(on):
            same = subprocess.run(["cmp", "-s", o1, on]).returncode == 0
            checks.append(("1 thread and %d threads byte-identical (cmp)" % cores, "yes" if same else "**NO**"))
        ob = os.path.join(outdir, "base1-%d.out" % lines)
        if os.path.exists(o1) and os.path.exists(ob):
            same = subprocess.run(["cmp", "-s", o1, ob]).returncode == 0
            checks.append(("ours and the %s byte-identical (cmp, one thread)" % args.base_label,
                           "yes" if same else "**NO**"))
        if os.path.exists(o1) and os.path.exists(op):
            differ, last_digit, a_count, b_count, first = differing_lines(o1, op)
            text = "%d of %d lines differ, %d of them only by one in the sixth decimal" % (
                differ, max(a_count, b_count), last_digit)
            if a_count != b_count:
                text += " (ours %d lines, plain loop %d)" % (a_count, b_count)
            if first is not None:
                text += "; first at output line %d: ours `%s`, plain loop `%s`" % (
                    first[0], first[1].decode("latin-1"), first[2].decode("latin-1"))
            checks.append(("plain loop vs ours (CR and trailing space ignored; informative)", text))
        for key in ("ours1", "oursN", "plain", "base1", "baseN"):
            p = os.path.join(outdir, "%s-%d.out" % (key, lines))
            if os.path.exists(p):
                os.remove(p)

        results.append({"lines": lines, "line_count": line_count, "size": size, "runs": runs,
                         "times": times, "peaks": peaks, "errors": errors, "checks": checks,
                         "path": path, "txt": txt})

    total = time.time() - started
    load_after = os.getloadavg() if hasattr(os, "getloadavg") else None
    args.load = (load_before, load_after)
    report = render(args, tools, results, cores, versions, total)
    with open(args.report, "w") as f:
        f.write(report)
    print()
    print(report)
    print("bench: wrote %s (%.0f s in all)" % (args.report, total))
    if any(value == "**NO**" for res in results for _, value in res["checks"]):
        print("bench: our outputs with one thread and with all cores differ", file=sys.stderr)
        sys.exit(1)


def render(args, tools, results, cores, versions, total):
    out = []
    w = out.append
    now = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC")
    w("# Benchmark results")
    w("")
    w("Written by `make bench` (bench/run.sh); do not edit by hand.")
    w("")
    w("- Date: %s" % now)
    if args.cpus:
        w("- Machine: %d cores **simulated** (every tool pinned to cores %s of a %d-core machine; other work on "
          "those cores is not kept off), CPU: %s, %s, Linux %s" % (
              cores, args.cpus, os.cpu_count() or 0, cpu_model(), platform.machine(), platform.release()))
    else:
        w("- Machine: %d cores (%s), %s, Linux %s" % (cores, "CPU: " + cpu_model(), platform.machine(), platform.release()))
    for name in ("cs2cs", "proj4js", "pyproj"):
        if versions.get(name):
            w("- %s: %s" % (name, versions[name]))
    w("- Whole benchmark: %.0f s" % total)
    before, after = getattr(args, "load", (None, None))
    if before and after:
        w("- Load average (1 min): %.2f before the runs (other work sharing the machine; much above 0 makes "
          "the all-cores numbers noisier), %.2f at the end (including the benchmark's own)" % (before[0], after[0]))
    if args.note:
        w("- Note: %s" % args.note)
    if getattr(args, "pinned", None) is not None:
        w("- One-thread runs pinned to core %d (`taskset -c %d`)" % (args.pinned, args.pinned))
    w("")
    w("Times are wall clock; *min* and *median* over the runs; lines/s and MB/s from the median "
      "and the input's lines and bytes; peak memory is the largest resident set of the runs "
      "(`/usr/bin/time -f %M` around each run; its own start-up is inside the wall time, about a millisecond). *× ours* is the tool's median over the median of wgs84rd on all cores "
      "(above 1 = slower than ours).")
    by_key = {t.key: t for t in tools}
    for res in results:
        w("")
        w("## %s lines (%.1f MB, %d runs; slow tools fewer when over %.0f s)" % (
            "{:,}".format(res["lines"]), res["size"] / 1e6, res["runs"], args.slow_budget))
        w("")
        w("| tool | runs | min s | median s | lines/s | MB/s | peak MB | × ours | × floor | × cp |")
        w("| --- | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: |")
        times = res["times"]
        ref = statistics.median(times["oursN"]) if times.get("oursN") else None
        floor = statistics.median(times["floor"]) if times.get("floor") else None
        cp = statistics.median(times["cp"]) if times.get("cp") else None
        for tool in tools:
            t = times[tool.key]
            if not t:
                if tool.key in res["errors"]:
                    w("| %s | failed: %s | | | | | | | | |" % (tool.label, res["errors"][tool.key].replace("|", "/")))
                continue
            med = statistics.median(t)
            ratio = "%.2f" % (med / ref) if ref else ""
            w("| %s | %d | %s | %s | %s | %s | %.1f | %s | %s | %s |" % (
                tool.label, len(t), fmt_seconds(min(t)), fmt_seconds(med), fmt_rate(res["line_count"] / med),
                "%.0f" % (res["size"] / 1e6 / med), max(res["peaks"][tool.key]) / 1e6, ratio,
                "%.2f" % (med / floor) if floor else "", "%.2f" % (med / cp) if cp else ""))
        if res["checks"]:
            w("")
            for name, value in res["checks"]:
                w("- %s: %s" % (name, value))

    if args.base:
        w("")
        w("## Side by side with the %s" % args.base_label)
        w("")
        w("Medians of the same rounds as above (interleaved, one-thread runs pinned); *speed-up* is the "
          "%s's median over ours." % args.base_label)
        w("")
        w("| lines | case | %s s | ours s | speed-up |" % args.base_label)
        w("| ---: | --- | ---: | ---: | ---: |")
        for res in results:
            times = res["times"]
            for ours_key, base_key, what in (("ours1", "base1", "default, one thread"),
                                             ("oursN", "baseN", "default, all %d cores" % cores),
                                             ("prec1", "baseprec1", "--precise, one thread"),
                                             ("csv1", "basecsv1", "--csv, one thread")):
                if times.get(ours_key) and times.get(base_key):
                    o, b = statistics.median(times[ours_key]), statistics.median(times[base_key])
                    w("| %s | %s | %s | %s | %.2f× |" % ("{:,}".format(res["lines"]), what, fmt_seconds(b),
                                                         fmt_seconds(o), b / o))
    if args.instructions and os.path.exists(args.instructions):
        w("")
        w("## Instructions per line, by function")
        w("")
        with open(args.instructions) as f:
            w(f.read().rstrip("\n"))

    # Targets, on the largest input.
    res = results[-1]
    med = {k: statistics.median(v) for k, v in res["times"].items() if v}
    w("")
    w("## Targets (on the %s-line input)" % "{:,}".format(res["lines"]))
    w("")
    w("| target | wanted | reached | met |")
    w("| --- | --- | --- | --- |")

    def row(name, wanted, value, ok):
        w("| %s | %s | %s | %s |" % (name, wanted, value, "yes" if ok else "**no**"))

    if "ours1" in med and "plain" in med:
        r = med["plain"] / med["ours1"]
        row("one thread vs plain loop", "≥ 30× faster", "%.1f×" % r, r >= 30)
    if "ours1" in med and "cs2cs" in med:
        r = med["cs2cs"] / med["ours1"]
        row("one thread vs cs2cs", "≥ 60× faster", "%.1f×" % r, r >= 60)
    if "oursN" in med and "floor" in med:
        r = med["oursN"] / med["floor"]
        limit = 1.25 if cores >= 8 else 3.0
        row("all %d cores vs the read + write floor" % cores, "within %.2f× of the floor%s" % (
            limit, " (8+ cores)" if cores >= 8 else " (2-core rule; 1.25× on 8+ cores)"), "%.2f× floor" % r, r <= limit)
    if "nsgi1" in med:
        rate = res["line_count"] / med["nsgi1"]
        row("--method rdnaptrans, one thread", "≥ 2 M lines/s", fmt_rate(rate), rate >= 2e6)
        if "cct" in med:
            r = med["cct"] / med["nsgi1"]
            row("--method rdnaptrans, one thread vs cct", "≥ 10× faster", "%.1f×" % r, r >= 10)
    if "nsgih1" in med:
        rate = res["line_count"] / med["nsgih1"]
        row("--method rdnaptrans --heights, one thread", "≥ 1.5 M lines/s", fmt_rate(rate), rate >= 1.5e6)
    if "csv1" in med and "ours1" in med:
        r = med["ours1"] / med["csv1"]
        row("--csv per thread vs the default format", "≥ 0.5× its lines/s", "%.2f×" % r, r >= 0.5)
    for ours_key, base_key, what in (("ours1", "base1", "one thread"), ("prec1", "baseprec1", "--precise, one thread"),
                                     ("csv1", "basecsv1", "--csv, one thread")):
        if ours_key in med and base_key in med:
            r = med[base_key] / med[ours_key]
            row("%s vs the %s" % (what, args.base_label), "≥ 2.5× faster" if ours_key == "ours1" else "faster",
                "%.2f×" % r, r >= 2.5 if ours_key == "ours1" else r > 1.0)
    # Instructions per line under callgrind (bench/instructions.py), ours against the goals.
    summary = os.path.splitext(args.instructions)[0] + ".json" if args.instructions else None
    if summary and os.path.exists(summary):
        import json
        with open(summary) as f:
            counts = json.load(f)
        for label, goal in (("default", 350), ("--precise", 350), ("--csv (spreadsheet copy)", 500)):
            if label in counts:
                value = counts[label][-1]
                row("instructions per line, %s, one thread" % label, "≤ %d" % goal, "%.0f" % value, value <= goal)
        # What a record costs, start-up and the end taken out.
        less = counts.get("less a one-record run", {})
        for label, goal in (("--reverse (RD lines that --precise wrote)", 800), ("--method rdnaptrans", 800),
                            ("--method rdnaptrans --heights", 1000),
                            ("--csv, a 7-column Dutch export (about 71 bytes a row)", 600),
                            ("--geojson, a FeatureCollection of points (a record is a position)", 1500)):
            if less.get(label):
                value = less[label][-1]
                row("instructions a record less a one-record run, %s, one thread" % label, "≤ %d" % goal,
                    "%.0f" % value, value <= goal)
    # Peak memory must not grow with the input: compare the smallest and the largest size.
    first = results[0]
    for key in ("ours1", "oursN"):
        if res["peaks"].get(key) and first["peaks"].get(key):
            small, large = max(first["peaks"][key]), max(res["peaks"][key])
            row("peak memory, %s, %s vs %s lines" % (by_key[key].label, "{:,}".format(first["lines"]),
                                                     "{:,}".format(res["lines"])),
                "the same within a few MB", "%.1f MB vs %.1f MB" % (small / 1e6, large / 1e6),
                abs(large - small) <= 8e6)

    w("")
    w("## What each tool does, and the exact commands")
    w("")
    w("Input: `bench/generate.py LINES %d FILE` — `lat,lon,id` lines inside the Netherlands "
      "(lat 50.75..53.55, lon 3.3..7.2), mostly 7 decimals (3 to 10, some 1), runs of LF and CR LF line ends, "
      "a header line and about one line in 20 000 junk or blank, which the converters skip. "
      "`{in}` is that file, `{txt}` the same with commas made spaces (for cs2cs, made before the timing), "
      "`{out}` the output file." % args.seed)
    w("")
    for tool in tools:
        cmd = " ".join(_quote(a) for a in tool.argv)
        if tool.env:
            cmd = " ".join("%s=%s" % (k, _short(v)) for k, v in tool.env.items()) + " " + cmd
        if tool.stdin:
            cmd += " < " + tool.stdin
        if tool.stdout:
            cmd += " > " + tool.stdout
        w("- **%s** — %s  \n  `%s`" % (tool.label, tool.what, _short(cmd)))
    w("")
    return "\n".join(out) + "\n"


def _short(text):
    root = os.path.dirname(HERE) + os.sep
    return text.replace(root, "")


def _quote(arg):
    if arg and all(c.isalnum() or c in "-_./{}:=%" for c in arg):
        return arg
    return "'" + arg.replace("'", "'\\''") + "'"


if __name__ == "__main__":
    main()
