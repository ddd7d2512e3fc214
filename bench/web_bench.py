#!/usr/bin/env python3
"""The web page's speed beside the command line's, in one run: plain lines
converted by build/native/wgs84rd on one thread and by the page (its worker,
the engine in WebAssembly) in headless Chromium, rounds taken in turn,
medians compared; and the most memory the page's engine took for a large
file (its WebAssembly memory, which only grows). Then an Excel workbook
(make bench's workbook of bench/xlsx_bench.py) by `--xlsx` and by the page,
in a browser of its own so that its memory is the workbook's alone.

    web_bench.py --cli build/native/wgs84rd --web build/web --work build/bench \
                 --report bench/results-web.md [--lines 10000000] [--rounds 5] [--memory-lines 36000000] \
                 [--workbook-rows 200000]
"""
import argparse
import datetime
import os
import platform
import statistics
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "web"))

import conftest  # noqa: E402  (the tests' server and browser driving, used as they are)
import xlsx_bench  # noqa: E402  (its seeded workbook)


def generated(work, lines):
    path = os.path.join(work, "web-plain-%d.txt" % lines)
    if not os.path.exists(path):
        subprocess.run([sys.executable, os.path.join(HERE, "generate.py"), str(lines), "32", path + ".part"],
                       check=True)
        os.replace(path + ".part", path)
    return path


def read_once(path):
    # The input in the page cache before a timed run, for both sides alike.
    with open(path, "rb") as f:
        while f.read(1 << 24):
            pass


def native_seconds(cli, path, output, options=("--threads", "1")):
    read_once(path)
    started = time.perf_counter()
    subprocess.run([cli, *options, path, output], check=True, capture_output=True)
    return time.perf_counter() - started


def workbook_runs(cli, server, work, rows, rounds):
    """The workbook's seconds by the command line and by the page, rounds
    in turn, and the page's engine memory after them (its own browser)."""
    path = os.path.join(work, "workbook-%d.xlsx" % rows)
    if not os.path.exists(path):
        xlsx_bench.make_workbook(path + ".part.xlsx", rows)
        os.replace(path + ".part.xlsx", path)
    output = os.path.join(work, "web-native-workbook.xlsx")
    native, web, memory = [], [], 0
    downloads = tempfile.mkdtemp(prefix="wgs84rd-web-bench-")
    page = conftest.start_page(downloads)
    try:
        page.open(server.url + "index.html")
        for _ in range(rounds):
            native.append(native_seconds(cli, path, output, ("--xlsx", "--quiet")))
            seconds, memory = page_run(page, path)
            web.append(seconds)
    finally:
        conftest.quit_page(page)
        shutil.rmtree(downloads, ignore_errors=True)
    os.remove(output)
    return path, native, web, memory


def page_run(page, path):
    """The conversion's time in the page's worker, and its engine's memory."""
    read_once(path)
    page.choose(path)
    state, said = page.convert()
    if state != "done":
        sys.exit("web_bench: the page failed: " + said)
    status = page.element("status")
    return float(status.get_attribute("data-milliseconds")) / 1000, int(status.get_attribute("data-memory-bytes"))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", required=True)
    parser.add_argument("--web", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--report", required=True)
    parser.add_argument("--lines", type=int, default=10_000_000)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--memory-lines", type=int, default=36_000_000)
    parser.add_argument("--workbook-rows", type=int, default=200_000)
    args = parser.parse_args()
    args.work = os.path.abspath(args.work)
    os.makedirs(args.work, exist_ok=True)

    path = generated(args.work, args.lines)
    output = os.path.join(args.work, "web-native-out.txt")
    server = conftest.RecordingServer(os.path.abspath(args.web))
    native, web, memory = [], [], []
    downloads = tempfile.mkdtemp(prefix="wgs84rd-web-bench-")
    page = conftest.start_page(downloads)
    try:
        page.open(server.url + "index.html")
        for _ in range(args.rounds):
            native.append(native_seconds(args.cli, path, output))
            seconds, engine_memory = page_run(page, path)
            web.append(seconds)
            memory.append(engine_memory)
        large = generated(args.work, args.memory_lines) if args.memory_lines else None
        large_seconds = large_memory = None
        if large:
            large_seconds, large_memory = page_run(page, large)
    finally:
        conftest.quit_page(page)
        shutil.rmtree(downloads, ignore_errors=True)
    workbook = None
    if args.workbook_rows:
        workbook = workbook_runs(args.cli, server, args.work, args.workbook_rows, args.rounds)
    server.close()
    os.remove(output)

    size = os.path.getsize(path)
    n, w = statistics.median(native), statistics.median(web)
    chromium = subprocess.run([conftest.find_program("CHROMIUM", ["chromium", "chromium-browser", "google-chrome"]),
                               "--version"], capture_output=True, text=True).stdout.strip()
    load = os.getloadavg()[0] if hasattr(os, "getloadavg") else float("nan")
    lines = [
        "# The web page beside the command line",
        "",
        "`make bench` (bench/web_bench.py), %s UTC, %s, %d cores, load average %.1f at the end; %s headless;"
        % (datetime.datetime.utcnow().strftime("%Y-%m-%d %H:%M"), platform.machine(), os.cpu_count(), load, chromium),
        "%d rounds taken in turn, each input read once untimed before its run." % args.rounds,
        "",
        "Plain lines, %s lines (%.0f MB, bench/generate.py seed 32), the default conversion:" % (
            "{:,}".format(args.lines), size / 1e6),
        "",
        "| | median | runs (s) | lines/s |",
        "|---|---:|---|---:|",
        "| command line, one thread (`--threads 1`) | %.3f s | %s | %s |" % (
            n, ", ".join("%.3f" % s for s in native), "{:,.0f}".format(args.lines / n)),
        "| the page's worker (WebAssembly) | %.3f s | %s | %s |" % (
            w, ", ".join("%.3f" % s for s in web), "{:,.0f}".format(args.lines / w)),
        "",
        "**The page at %.2f of the command line's one-thread speed by medians** (goal: at least 0.33); by the"
        % (n / w),
        "fastest run of each %.2f. The page's time is the conversion in its worker: the file in 16 MB blocks"
        % (min(native) / min(web)),
        "that the page's thread reads ahead, converting, and the output into Blobs; the command line's is",
        "the whole process, its output written to disk.",
        "",
    ]
    if large_seconds is not None:
        lines += [
            "Memory: the engine's WebAssembly memory after a conversion (it only grows, so this is its most):",
            "%.0f MB for the %.0f MB file above, **%.0f MB for %s lines (%.2f GB, %.1f s)**." % (
                max(memory) / 2**20, size / 1e6, large_memory / 2**20, "{:,}".format(args.memory_lines),
                os.path.getsize(large) / 1e9, large_seconds),
            "",
        ]
    if workbook is not None:
        book, book_native, book_web, book_memory = workbook
        bn, bw = statistics.median(book_native), statistics.median(book_web)
        lines += [
            "An Excel workbook, %s rows (%.1f MB, bench/xlsx_bench.py's), the same workbook back with rd_x and rd_y:"
            % ("{:,}".format(args.workbook_rows), os.path.getsize(book) / 1e6),
            "",
            "| | median | runs (s) | rows/s |",
            "|---|---:|---|---:|",
            "| command line (`--xlsx`) | %.3f s | %s | %s |" % (
                bn, ", ".join("%.3f" % s for s in book_native), "{:,.0f}".format(args.workbook_rows / bn)),
            "| the page's worker (WebAssembly) | %.3f s | %s | %s |" % (
                bw, ", ".join("%.3f" % s for s in book_web), "{:,.0f}".format(args.workbook_rows / bw)),
            "",
            "The page at %.2f of the command line's speed by medians; its engine's memory after them %.0f MB"
            % (bn / bw, book_memory / 2**20),
            "(the workbook is read whole, as a ZIP's directory is at its end, and the new one made in memory).",
            "",
        ]
    with open(args.report, "w") as f:
        f.write("\n".join(lines))
    print("\n".join(lines))


if __name__ == "__main__":
    main()
