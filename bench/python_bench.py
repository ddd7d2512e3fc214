#!/usr/bin/python3
"""The Python package against pyproj, on the same seeded points, and the
Dask run's throughput on a local cluster of two worker processes.

- Arrays: wgs84rd.to_rd (polynomial, the dialog program's 32-bit values,
  rigorous) against pyproj's Transformer.transform from EPSG:4326 to
  EPSG:28992 on the same float64 numpy arrays, on one thread and on all
  cores (pyproj on all cores: one Transformer per thread, each on its share
  of the arrays, which pyproj converts without the interpreter's lock).
- CSV: a `lat,lon,id` file with a header, read by pandas, transformed and
  written back with rd_x, rd_y columns, by pyproj and by wgs84rd; and
  wgs84rd.convert_file(csv=True), the command line's conversion.
- Dask: the same CSV cut into files, read by dask.dataframe.read_csv,
  wgs84rd.dask.add_rd, and written as CSV files, on a LocalCluster of two
  worker processes with one thread each.
- Cluster (--cluster-rows, --cluster-files): CSV files converted by
  wgs84rd.dask.convert_files on a LocalCluster of 4 worker processes with
  one thread each, against convert_file over the same files one after
  another on one thread and against read_csv + add_rd + to_csv on the same
  cluster; one file of --cluster-files times the rows cut into 4 ranges
  against convert_file on it on one thread; medians of --cluster-runs runs
  into an emptied output folder (and the 8 files over the previous
  outputs too), then one more run of each timed task by task.
- Many files (--small-files): `wgs84rd --csv --output-dir` on that many
  small CSV files against a shell loop running the command line once a file.

Medians of --runs runs (the CSV and Dask runs: --csv-runs); points (or
rows) per second, and each figure as a ratio of pyproj's on the same
threads. Writes a markdown report (--report) and prints it.

Usage: PYTHONPATH=build/python /usr/bin/python3 bench/python_bench.py
       [--points 10000000] [--csv-lines 2000000] [--cluster-rows 1000000]
       [--small-files 1000] [--cli build/native/wgs84rd] [--report FILE]
"""

import argparse
import datetime
import functools
import math
import multiprocessing
import os
import platform
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from concurrent.futures import ThreadPoolExecutor

import numpy as np
import pandas as pd
import pyproj

import wgs84rd
import wgs84rd.dask


def cores():
    return len(os.sched_getaffinity(0))


def cpu_model():
    try:
        with open("/proc/cpuinfo") as info:
            for line in info:
                if line.lower().startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return platform.processor() or "unknown"


def median_seconds(run, runs, before=None):
    """The median of `runs` timed runs after one warm-up (page faults of
    first use, pyproj's database, a cluster's imports); `before`, untimed,
    ahead of each."""
    times = []
    for index in range(runs + 1):
        if before is not None:
            before()
        start = time.perf_counter()
        run()
        if index > 0:
            times.append(time.perf_counter() - start)
    return statistics.median(times)


def interleaved_medians(ours, theirs, runs):
    """The medians of `runs` runs of each, one of ours then one of theirs,
    after a warm-up of each."""
    mine, others = [], []
    for index in range(runs + 1):
        for run, times in ((ours, mine), (theirs, others)):
            start = time.perf_counter()
            run()
            if index > 0:
                times.append(time.perf_counter() - start)
    return statistics.median(mine), statistics.median(others)


def seeded_points(count):
    rng = np.random.default_rng(20261222)
    return rng.uniform(50.75, 53.55, count), rng.uniform(3.35, 7.25, count)


def transformer():
    return pyproj.Transformer.from_crs("EPSG:4326", "EPSG:28992", always_xy=True)


def pyproj_threads(lat, lon, threads, direction="FORWARD"):
    bounds = np.linspace(0, len(lat), threads + 1).astype(int)
    x = np.empty_like(lat)
    y = np.empty_like(lat)

    def share(i):
        a, b = bounds[i], bounds[i + 1]
        x[a:b], y[a:b] = transformer().transform(lon[a:b], lat[a:b], direction=direction)

    with ThreadPoolExecutor(threads) as pool:
        list(pool.map(share, range(threads)))
    return x, y


def bench_arrays(count, runs, all_cores):
    """Each of ours against pyproj in the same direction on the same
    threads; the reverse rows against pyproj's inverse on the RD points.
    Ours and pyproj's runs of a row alternate, so that the machine's load
    of the moment weighs on both sides of its ratio alike."""
    lat, lon = seeded_points(count)
    x, y = wgs84rd.to_rd(lat, lon)
    single = transformer()
    rows = []
    for threads in (1, all_cores):
        def pyproj_run(direction):
            if threads == 1:
                return lambda: single.transform(*((lon, lat) if direction == "FORWARD" else (x, y)),
                                                direction=direction)
            return lambda: pyproj_threads(*((lat, lon) if direction == "FORWARD" else (y, x)), threads, direction)

        for label, options, direction in [
            ("wgs84rd.to_rd, polynomial", {}, "FORWARD"),
            ("wgs84rd.to_rd, precise=False (dialog)", {"precise": False}, "FORWARD"),
            ("wgs84rd.to_rd, rigorous", {"method": "rigorous"}, "FORWARD"),
            ("wgs84rd.from_rd, polynomial", {}, "INVERSE"),
        ]:
            if direction == "INVERSE":
                ours = lambda: wgs84rd.from_rd(x, y, threads=threads, **options)  # noqa: E731
            else:
                ours = lambda: wgs84rd.to_rd(lat, lon, threads=threads, **options)  # noqa: E731
            theirs = pyproj_run(direction)
            seconds, reference = interleaved_medians(ours, theirs, runs)
            name = "pyproj Transformer.transform" + (" (inverse)" if direction == "INVERSE" else "")
            rows.append((label, threads, seconds, reference, name))
    # How far the rigorous method and pyproj's pipeline are apart, for the record.
    px, py = single.transform(lon[:100000], lat[:100000])
    rx, ry = wgs84rd.to_rd(lat[:100000], lon[:100000], method="rigorous")
    apart = float(max(np.abs(px - rx).max(), np.abs(py - ry).max()))
    return rows, apart


def bench_geopandas(points, polygons, runs):
    """wgs84rd.geopandas.to_rd against GeoDataFrame.to_crs(28992) on the
    same frames, run in turn: `points` points, and `polygons` polygons of
    64 vertices each (rings of about 100 m around seeded centres); and back,
    to_wgs84 against to_crs(4326) on the RD frames to_crs made. Both sides
    with the packages installed: to_crs goes through PyGEOS where GeoPandas
    uses it."""
    import geopandas
    import shapely.geometry
    import wgs84rd.geopandas

    lat, lon = seeded_points(points)
    frames = [(f"{points:,} points", geopandas.GeoDataFrame(
        {"id": np.arange(points)}, geometry=geopandas.points_from_xy(lon, lat), crs=4326))]
    angles = np.linspace(0.0, 2.0 * np.pi, 64, endpoint=False)
    clat, clon = seeded_points(polygons)
    rings = [shapely.geometry.Polygon(np.column_stack([x + 0.0015 * np.cos(angles), y + 0.001 * np.sin(angles)]))
             for x, y in zip(clon, clat)]
    frames.append((f"{polygons:,} polygons of 64 vertices",
                   geopandas.GeoDataFrame({"id": np.arange(polygons)}, geometry=rings, crs=4326)))
    rows = []
    for label, frame in frames:
        ours, theirs = interleaved_medians(lambda: wgs84rd.geopandas.to_rd(frame), lambda: frame.to_crs(28992), runs)
        rows.append((label, "to_rd", ours, "to_crs(28992)", theirs))
    for label, frame in frames:
        rd = frame.to_crs(28992)
        ours, theirs = interleaved_medians(lambda: wgs84rd.geopandas.to_wgs84(rd), lambda: rd.to_crs(4326), runs)
        rows.append((label + " in RD", "to_wgs84", ours, "to_crs(4326)", theirs))
    return rows


def geopandas_version():
    import geopandas
    return geopandas.__version__


def shapely_version():
    import shapely
    return shapely.__version__


def geopandas_ways():
    """How each side reaches the geometries' coordinates in this run."""
    from geopandas import _compat
    import wgs84rd.geopandas

    theirs = "PyGEOS" if getattr(_compat, "USE_PYGEOS", False) else "Shapely, geometry by geometry"
    ours = ("every coordinate in one call through Shapely's GEOS" if wgs84rd.geopandas._shapely_geos() is not None
            else "shapely.ops.transform, geometry by geometry")
    return f"GeoPandas's to_crs: {theirs}; wgs84rd.geopandas: {ours}."


def geopandas_table(rows):
    lines = ["| frame | wgs84rd.geopandas | median s | GeoDataFrame | median s | × to_crs |",
             "| --- | --- | ---: | --- | ---: | ---: |"]
    for label, ours_name, ours, theirs_name, theirs in rows:
        lines.append(f"| {label} | {ours_name} | {ours:.3f} | {theirs_name} | {theirs:.3f} | {theirs / ours:.2f} |")
    return "\n".join(lines)


def write_csv(path, lat, lon, first_id=0):
    frame = pd.DataFrame({"lat": lat, "lon": lon, "id": np.arange(first_id, first_id + len(lat))})
    frame.to_csv(path, index=False, float_format="%.8f")


def bench_csv(work, lines, runs, all_cores):
    lat, lon = seeded_points(lines)
    source = os.path.join(work, "points.csv")
    write_csv(source, lat, lon)
    parts = os.path.join(work, "parts")
    os.makedirs(parts)
    files = 8
    bounds = np.linspace(0, lines, files + 1).astype(int)
    for i in range(files):
        write_csv(os.path.join(parts, f"part-{i}.csv"), lat[bounds[i]:bounds[i + 1]], lon[bounds[i]:bounds[i + 1]], bounds[i])
    target = os.path.join(work, "out.csv")

    def pandas_pyproj():
        frame = pd.read_csv(source, float_precision="round_trip")
        frame["rd_x"], frame["rd_y"] = transformer().transform(frame["lon"].to_numpy(), frame["lat"].to_numpy())
        frame.to_csv(target, index=False, float_format="%.3f")

    def pandas_wgs84rd():
        frame = wgs84rd.dask.add_rd(pd.read_csv(source, float_precision="round_trip"), threads=1)
        frame.to_csv(target, index=False, float_format="%.3f")

    rows = []
    reference = median_seconds(pandas_pyproj, runs)
    rows.append(("pandas + pyproj (read, transform, write)", 1, reference, reference))
    rows.append(("pandas + wgs84rd.dask.add_rd (read, convert, write)", 1, median_seconds(pandas_wgs84rd, runs), reference))
    for threads in (1, all_cores):
        seconds = median_seconds(lambda: wgs84rd.convert_file(source, target, csv=True, threads=threads), runs)
        rows.append(("wgs84rd.convert_file(csv=True)", threads, seconds, reference))

    import dask
    import dask.dataframe as dd
    from distributed import Client, LocalCluster

    out = os.path.join(work, "dask-out")

    def dask_run():
        shutil.rmtree(out, ignore_errors=True)
        frame = dd.read_csv(os.path.join(parts, "part-*.csv"), float_precision="round_trip", blocksize=16 << 20)
        wgs84rd.dask.add_rd(frame).to_csv(os.path.join(out, "rd-*.csv"), index=False, float_format="%.3f")

    with dask.config.set({"distributed.worker.daemon": False}):
        with LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None) as cluster, \
                Client(cluster):
            seconds = median_seconds(dask_run, runs)
    rows.append(("Dask LocalCluster, 2 workers: read_csv, add_rd, to_csv", 2, seconds, reference))
    return rows


def convert_into(folder, path):
    wgs84rd.convert_file(path, os.path.join(folder, os.path.basename(path)), csv=True, threads=1)


def emptied(folder):
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)


def task_phases(client, run):
    """One run's tasks, from Dask's task stream: for each kind of task (the
    key's prefix), how many, when the first began and the last ended after
    the call, and the longest one; with the call's own time."""
    client.get_task_stream(start=time.time())  # the scheduler records tasks from its first call on
    start = time.time()
    run()
    wall = time.time() - start
    kinds = {}
    for task in client.get_task_stream(start=start):
        for span in task["startstops"]:
            if span["action"] != "compute":
                continue
            kind = str(task["key"]).split("-", 1)[0].replace("wgs84rd_", "")
            first, last, longest, count = kinds.get(kind, (math.inf, 0.0, 0.0, 0))
            kinds[kind] = (min(first, span["start"] - start), max(last, span["stop"] - start),
                           max(longest, span["stop"] - span["start"]), count + 1)
    order = sorted(kinds.items(), key=lambda item: item[1][0])
    return wall, [(kind, count, first, last, longest) for kind, (first, last, longest, count) in order]


def bench_cluster(work, rows, files, runs):
    """convert_files on 4 workers against convert_file one file after another.

    Every run but the "over the previous outputs" ones writes into an
    emptied folder: on ext4 a rename over an existing file starts writing
    the new file back to disk first (auto_da_alloc), which costs more than
    the conversion when 4 workers do it at once. Both sides of a ratio
    write alike."""
    import dask
    import dask.dataframe as dd
    from distributed import Client, LocalCluster

    folder = os.path.join(work, "cluster-in")
    os.makedirs(folder)
    sources = []
    for i in range(files):
        lat, lon = seeded_points(rows)
        path = os.path.join(folder, f"gps-{i}.csv")
        write_csv(path, lat + i * 1e-7, lon, i * rows)
        sources.append(path)
    big = os.path.join(work, "big.csv")
    with open(big, "wb") as out:  # the files one after another, one header
        for i, path in enumerate(sources[:4]):
            with open(path, "rb") as part:
                if i > 0:
                    part.readline()
                shutil.copyfileobj(part, out)
    out = os.path.join(work, "cluster-out")
    os.makedirs(out)

    def empty_out():
        emptied(out)

    def serial():
        for path in sources:
            convert_into(out, path)

    def big_serial():
        wgs84rd.convert_file(big, os.path.join(out, "big.csv"), csv=True, threads=1)

    def frames():
        target = os.path.join(work, "frames-out")
        shutil.rmtree(target, ignore_errors=True)
        frame = dd.read_csv(os.path.join(folder, "gps-*.csv"), float_precision="round_trip", blocksize=16 << 20)
        wgs84rd.dask.add_rd(frame).to_csv(os.path.join(target, "rd-*.csv"), index=False, float_format="%.3f")

    big_size = os.path.getsize(big)

    def files_cluster():
        wgs84rd.dask.convert_files(sources, out, csv=True)

    def big_cluster():
        wgs84rd.dask.convert_files([big], out, csv=True, split_bytes=big_size // 4 + 1)

    one_thread = median_seconds(serial, runs, empty_out)
    one_thread_over = median_seconds(serial, runs)
    big_one_thread = median_seconds(big_serial, runs, empty_out)
    # The same conversions in 4 plain processes: what 4 cores of this
    # machine give without Dask, for telling Dask's cost from the machine's.
    with multiprocessing.get_context("fork").Pool(4) as pool:
        pooled = median_seconds(lambda: pool.map(functools.partial(convert_into, out), sources, chunksize=1), runs, empty_out)
    with dask.config.set({"distributed.worker.daemon": False}):
        with LocalCluster(n_workers=4, threads_per_worker=1, processes=True, dashboard_address=None) as cluster, \
                Client(cluster) as client:
            cluster_files = median_seconds(files_cluster, runs, empty_out)
            cluster_files_over = median_seconds(files_cluster, runs)
            cluster_big = median_seconds(big_cluster, runs, empty_out)
            cluster_frames = median_seconds(frames, max(1, runs // 3))
            empty_out()
            phases = {"files": task_phases(client, files_cluster)}
            empty_out()
            phases["ranges"] = task_phases(client, big_cluster)
    rows_out = [
        (f"convert_file, {files} files one after another, 1 thread", files * rows, one_thread, one_thread),
        (f"convert_file in a pool of 4 processes, {files} files, no Dask", files * rows, pooled, one_thread),
        (f"convert_files, {files} files, 4 workers", files * rows, cluster_files, one_thread),
        (f"read_csv + add_rd + to_csv, {files} files, 4 workers", files * rows, cluster_frames, one_thread),
        (f"convert_file, {files} files over the previous outputs, 1 thread", files * rows, one_thread_over,
         one_thread_over),
        (f"convert_files, {files} files over the previous outputs, 4 workers", files * rows, cluster_files_over,
         one_thread_over),
        (f"convert_file, one file of {4 * rows:,} rows, 1 thread", 4 * rows, big_one_thread, big_one_thread),
        (f"convert_files, one file of {4 * rows:,} rows in 4 ranges, 4 workers", 4 * rows, cluster_big,
         big_one_thread),
    ]
    return rows_out, phases


def phase_table(phases):
    lines = ["| run | tasks | count | first began, s | last ended, s | longest, s |",
             "| --- | --- | ---: | ---: | ---: | ---: |"]
    for run, (wall, kinds) in phases.items():
        for kind, count, first, last, longest in kinds:
            lines.append(f"| {run} | {kind} | {count} | {first:.3f} | {last:.3f} | {longest:.3f} |")
        lines.append(f"| {run} | the whole call | | 0 | {wall:.3f} | |")
    return "\n".join(lines)


def bench_many_files(work, cli, count, runs):
    """--output-dir on many small files against a shell loop of single runs."""
    folder = os.path.join(work, "small-in")
    os.makedirs(folder)
    lat, lon = seeded_points(100 * count)
    for i in range(count):
        write_csv(os.path.join(folder, f"log-{i:05d}.csv"), lat[i * 100:(i + 1) * 100], lon[i * 100:(i + 1) * 100])
    names = sorted(os.listdir(folder))
    out = os.path.join(work, "small-out")
    os.makedirs(out)
    loop = 'for f in "$1"/*.csv; do "$2" --csv "$f" "$3/${f##*/}" || exit 1; done'

    def shell_loop():
        subprocess.run(["sh", "-c", loop, "sh", folder, cli, out], check=True)

    def output_dir():
        subprocess.run([cli, "--csv", "--output-dir", out] + [os.path.join(folder, n) for n in names], check=True)

    looped = median_seconds(shell_loop, runs)
    together = median_seconds(output_dir, runs)
    return [
        (f"shell loop, wgs84rd --csv once a file, {count:,} files", 100 * count, looped, looped),
        (f"wgs84rd --csv --output-dir, {count:,} files", 100 * count, together, looped),
    ]


def speed_table(rows):
    lines = ["| what | median s | rows/s | × the first of its group |", "| --- | ---: | ---: | ---: |"]
    for label, count, seconds, reference in rows:
        rate = count / seconds
        rate_text = f"{rate / 1e6:.1f} M" if rate >= 1e6 else f"{rate / 1e3:.0f} k"
        lines.append(f"| {label} | {seconds:.3f} | {rate_text} | {reference / seconds:.1f} |")
    return "\n".join(lines)


def table(rows, count, unit):
    lines = [f"| what | threads | median s | {unit}/s | × pyproj |", "| --- | ---: | ---: | ---: | ---: |"]
    for label, threads, seconds, reference in rows:
        rate = count / seconds
        rate_text = f"{rate / 1e6:.1f} M" if rate >= 1e6 else f"{rate / 1e3:.0f} k"
        lines.append(f"| {label} | {threads} | {seconds:.3f} | {rate_text} | {reference / seconds:.1f} |")
    return "\n".join(lines)


def array_table(rows, count):
    """Each of ours beside the pyproj run it alternated with."""
    lines = ["| what | threads | median s | points/s | against | its median s | × pyproj |",
             "| --- | ---: | ---: | ---: | --- | ---: | ---: |"]
    for label, threads, seconds, reference, name in rows:
        rate = count / seconds
        rate_text = f"{rate / 1e6:.1f} M" if rate >= 1e6 else f"{rate / 1e3:.0f} k"
        lines.append(f"| {label} | {threads} | {seconds:.3f} | {rate_text} | {name} | {reference:.3f} | "
                     f"{reference / seconds:.1f} |")
    return "\n".join(lines)


def write_sections(path, sections):
    """Replaces the cluster and many-files sections of the report at `path`
    (they are its end), keeping the array and CSV ones of an earlier full run."""
    kept = ""
    try:
        with open(path) as report:
            kept = report.read()
    except FileNotFoundError:
        pass
    at = kept.find("## Files on a Dask cluster")
    kept = kept[:at] if at >= 0 else ""
    with open(path, "w") as out:
        out.write(kept + sections)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--points", type=int, default=10_000_000)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--csv-lines", type=int, default=2_000_000)
    parser.add_argument("--csv-runs", type=int, default=1)
    parser.add_argument("--cluster-rows", type=int, default=1_000_000, help="rows in each file of the cluster run")
    parser.add_argument("--cluster-files", type=int, default=8)
    parser.add_argument("--cluster-runs", type=int, default=7, help="runs of the cluster rows (the pandas path: a third)")
    parser.add_argument("--small-files", type=int, default=1000)
    parser.add_argument("--geo-points", type=int, default=200_000, help="points of the GeoPandas run")
    parser.add_argument("--geo-polygons", type=int, default=5_000, help="polygons of the GeoPandas run")
    parser.add_argument("--cli", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "build", "native", "wgs84rd"))
    parser.add_argument("--skip-arrays", action="store_true", help="only the cluster and many-files runs")
    parser.add_argument("--threads", type=int, default=cores(), help="the all-cores thread count")
    parser.add_argument("--report", default=None,
                        help="the report's file; with --skip-arrays, only its cluster and many-files sections are replaced")
    parser.add_argument("--note", default="")
    args = parser.parse_args()

    with tempfile.TemporaryDirectory(prefix="wgs84rd-python-bench-") as work:
        load = os.getloadavg()[0]
        cluster_rows, phases = bench_cluster(work, args.cluster_rows, args.cluster_files, args.cluster_runs)
        many_rows = bench_many_files(work, os.path.abspath(args.cli), args.small_files, args.csv_runs)
    def seconds_of(rows, start):
        return next(r[2] for r in rows if r[0].startswith(start))

    files_ratio = seconds_of(cluster_rows, "convert_file, ") / seconds_of(cluster_rows, "convert_files, ")
    frames_ratio = seconds_of(cluster_rows, "read_csv") / seconds_of(cluster_rows, "convert_files, ")
    ranges_ratio = seconds_of(cluster_rows, "convert_file, one") / seconds_of(cluster_rows, "convert_files, one")
    pool_ratio = seconds_of(cluster_rows, "convert_file, ") / seconds_of(cluster_rows, "convert_file in a pool")
    over_ratio = seconds_of(cluster_rows, f"convert_file, {args.cluster_files} files over") / seconds_of(
        cluster_rows, f"convert_files, {args.cluster_files} files over")
    many_ratio = seconds_of(many_rows, "shell loop") / seconds_of(many_rows, "wgs84rd --csv --output-dir")
    cluster_report = "\n".join([
        f"## Files on a Dask cluster: {args.cluster_files} CSV files of {args.cluster_rows:,} rows, "
        f"medians of {args.cluster_runs} runs",
        "",
        f"Run of {datetime.date.today().isoformat()} on {cpu_model()}, {cores()} cores, load average "
        f"{load:.1f} at its start. {args.note}".rstrip(),
        "",
        "LocalCluster of 4 worker processes with one thread each, warmed up by a first run that is not counted; "
        "each file written whole with rd_x and rd_y, the command line's bytes. The 4-range file is the first 4 "
        "files in one. Each run writes into an emptied folder, but for the rows over the previous outputs: "
        "there ext4 writes each new file back to disk when it is renamed over an old one (auto_da_alloc), "
        "on one thread as on four.",
        "",
        speed_table(cluster_rows),
        "",
        f"Against the goals: convert_files on 4 workers is {files_ratio:.1f}× convert_file over the same files one "
        f"after another (goal 3×; a pool of 4 plain processes: {pool_ratio:.1f}×; {over_ratio:.1f}× over the "
        f"previous outputs) and {frames_ratio:.0f}× "
        f"read_csv + add_rd + to_csv on the same cluster (goal 10×); the file in 4 ranges is {ranges_ratio:.1f}× "
        "one thread (goal 2.5×).",
        "",
        "Where one more run of each goes, from Dask's task stream (seconds from the call; plan: the scan for the "
        "ranges' bounds, range: a range converted into its part, join: the parts appended to the first and the "
        "output renamed into place, file: a file converted whole and renamed into place):",
        "",
        phase_table(phases),
        "",
        f"## Many small files: {args.small_files:,} CSV files of 100 rows, medians of {args.csv_runs} run(s)",
        "",
        speed_table(many_rows),
        "",
        f"`--output-dir` is {many_ratio:.1f}× the shell loop (goal 5×).",
        "",
    ])
    if args.skip_arrays:
        print(cluster_report)
        if args.report:
            write_sections(args.report, cluster_report)
        return
    arrays, apart = bench_arrays(args.points, args.runs, args.threads)
    geo = bench_geopandas(args.geo_points, args.geo_polygons, args.runs)
    with tempfile.TemporaryDirectory(prefix="wgs84rd-python-bench-") as work:
        csv_rows = bench_csv(work, args.csv_lines, args.csv_runs, args.threads)

    def ratio(label, threads):
        return next(r[3] / r[2] for r in arrays if r[0] == label and r[1] == threads)

    report = "\n".join([
        "# Python package against pyproj",
        "",
        f"Run of {datetime.date.today().isoformat()} on {cpu_model()}, {cores()} cores; "
        f"Python {platform.python_version()}, numpy {np.__version__}, pandas {pd.__version__}, "
        f"pyproj {pyproj.__version__} (PROJ {pyproj.proj_version_str}). {args.note}".rstrip(),
        "",
        f"## numpy arrays: {args.points:,} points, medians of {args.runs} runs",
        "",
        "× pyproj: pyproj's time on the same number of threads and in the same direction over ours, the two "
        "run in turn (one of ours, one of pyproj's) so that the machine's load of the moment weighs on both.",
        "",
        array_table(arrays, args.points),
        "",
        f"Per core (one thread): the polynomial is {ratio('wgs84rd.to_rd, polynomial', 1):.1f}× pyproj "
        f"(goal 60×), from_rd {ratio('wgs84rd.from_rd, polynomial', 1):.1f}× pyproj's inverse (goal 20×), "
        f"the rigorous method {ratio('wgs84rd.to_rd, rigorous', 1):.1f}× (goal: faster than pyproj). "
        f"The rigorous method and pyproj's EPSG:4326 to EPSG:28992 are at most {apart * 1000:.1f} mm apart "
        "on the first 100,000 points.",
        "",
        f"## GeoPandas {geopandas_version()}, Shapely {shapely_version()}: medians of {args.runs} runs, in turn",
        "",
        geopandas_ways(),
        "",
        geopandas_table(geo),
        "",
        "Goal: at least 3× to_crs on both.",
        "",
        f"## CSV: {args.csv_lines:,} rows of lat,lon,id, medians of {args.csv_runs} run(s)",
        "",
        "Read, convert, and write the rows with rd_x and rd_y added (3 decimals). "
        "The Dask run reads the same rows from 8 files and writes one CSV file per partition.",
        "",
        table(csv_rows, args.csv_lines, "rows"),
        "",
        cluster_report,
    ])
    print(report)
    if args.report:
        with open(args.report, "w") as out:
            out.write(report)


if __name__ == "__main__":
    sys.exit(main())
