"""Shared fixtures: where the package and the command line are, running the
command line, printing values as it prints them, and a small NTv2 grid.

WGS84RD_PYTHONPATH (default build/python) is where the built package is;
WGS84RD_CLI (default build/native/wgs84rd) the command line to compare with.
"""

import decimal
import logging
import math
import os
import select
import struct
import subprocess
import sys
import time
from pathlib import Path

import numpy as np
import pytest

ROOT = Path(__file__).resolve().parents[2]
PACKAGE_DIR = Path(os.environ.get("WGS84RD_PYTHONPATH", ROOT / "build" / "python")).resolve()
CLI = Path(os.environ.get("WGS84RD_CLI", ROOT / "build" / "native" / "wgs84rd")).resolve()

sys.path.insert(0, str(PACKAGE_DIR))
# Dask's worker processes import the package too.
os.environ["PYTHONPATH"] = os.pathsep.join(filter(None, [str(PACKAGE_DIR), os.environ.get("PYTHONPATH")]))


def run_cli(*args, check=True):
    """Runs the command line; returns the finished process (stderr as text)."""
    if not CLI.exists():
        pytest.fail(f"the command line is not built: {CLI} (set WGS84RD_CLI)")
    process = subprocess.run([str(CLI), *map(str, args)], capture_output=True, text=True)
    if check and process.returncode != 0:
        pytest.fail(f"wgs84rd {' '.join(map(str, args))} exited {process.returncode}: {process.stderr}")
    return process


def cli_columns(path, columns=2):
    """The first `columns` fields of each line of the plain output format, as text."""
    text = Path(path).read_bytes().decode("ascii")
    assert text == "" or text.endswith("\r\n")
    return [line.split(", ")[:columns] for line in text.split("\r\n")[:-1]]


def fixed(value, decimals):
    """`value` as the command line prints it: exact, halves away from zero."""
    value = float(value)
    if math.isnan(value):
        return "nan"
    if math.isinf(value):
        return "inf" if value > 0 else "-inf"
    text = str(decimal.Decimal(value).quantize(decimal.Decimal(1).scaleb(-decimals), rounding=decimal.ROUND_HALF_UP))
    if value < 0 and not text.startswith("-"):
        text = "-" + text
    return text


def write_points(path, first, second):
    """A plain input file, one "a,b,i" line per point, each value exact."""
    with open(path, "w") as out:
        for i, (a, b) in enumerate(zip(first, second)):
            out.write(f"{float(a)!r},{float(b)!r},{i}\n")


@pytest.fixture(scope="session")
def points():
    """Seeded latitudes and longitudes: the Netherlands and around it, the
    area's edges, the polynomial's origin, and points far outside."""
    rng = np.random.default_rng(20261222)
    lat = np.concatenate([rng.uniform(50.6, 53.7, 400), rng.uniform(49.0, 57.0, 60), [52.1551744, 50.0, 56.0, 50.0, 56.0, -33.9, 0.0]])
    lon = np.concatenate([rng.uniform(3.2, 7.3, 400), rng.uniform(1.0, 9.0, 60), [5.38720621, 2.0, 8.0, 8.0, 2.0, 18.4, 0.0]])
    return lat, lon


@pytest.fixture(scope="session")
def rd_points():
    """Seeded RD coordinates over the Netherlands and a little beyond."""
    rng = np.random.default_rng(7)
    x = np.concatenate([rng.uniform(-7000.0, 300000.0, 300), [155000.0, 0.0, 280000.0]])
    y = np.concatenate([rng.uniform(289000.0, 629000.0, 300), [463000.0, 300000.0, 625000.0]])
    return x, y


# RD's origin (Amersfoort) in Bessel coordinates and in ETRS89; the grid's
# shift is about their difference so that the engine takes it as a grid
# from RD's Bessel datum to ETRS89.
_AMERSFOORT_BESSEL = (52.0 + 9.0 / 60.0 + 22.178 / 3600.0, 5.0 + 23.0 / 60.0 + 15.5 / 3600.0)


def write_ntv2(path, south=50.5, north=54.0, west=3.0, east=7.5, step=0.25):
    """A small NTv2 grid (.gsb): the datum shift at Amersfoort plus a smooth
    wobble of a few decimetres, over [south, north] x [west, east]."""
    import wgs84rd

    lat, lon = wgs84rd.from_rd(155000.0, 463000.0, method="rigorous")
    d_lat = (float(lat) - _AMERSFOORT_BESSEL[0]) * 3600.0
    d_lon = (float(lon) - _AMERSFOORT_BESSEL[1]) * 3600.0

    def record(key, value):
        key = key.encode().ljust(8)
        if isinstance(value, str):
            return key + value.encode().ljust(8)
        if isinstance(value, int):
            return key + struct.pack("<i4x", value)
        return key + struct.pack("<d", value)

    rows = round((north - south) / step) + 1
    columns = round((east - west) / step) + 1
    out = b"".join(
        [
            record("NUM_OREC", 11), record("NUM_SREC", 11), record("NUM_FILE", 1), record("GS_TYPE", "SECONDS"),
            record("VERSION", "NTv2.0"), record("SYSTEM_F", "AMERSFRT"), record("SYSTEM_T", "ETRS89"),
            record("MAJOR_F", 6377397.155), record("MINOR_F", 6356078.963),
            record("MAJOR_T", 6378137.0), record("MINOR_T", 6356752.314),
            record("SUB_NAME", "TEST"), record("PARENT", "NONE"), record("CREATED", "20260101"),
            record("UPDATED", "20260101"), record("S_LAT", south * 3600.0), record("N_LAT", north * 3600.0),
            record("E_LONG", -east * 3600.0), record("W_LONG", -west * 3600.0),
            record("LAT_INC", step * 3600.0), record("LONG_INC", step * 3600.0), record("GS_COUNT", rows * columns),
        ]
    )
    nodes = []
    for row in range(rows):
        for k in range(columns):
            node_lat = south + row * step
            node_lon = east - k * step  # rows run from the east
            wobble = 0.01 * math.sin(node_lat * 3.0) * math.cos(node_lon * 2.0)
            nodes.append(struct.pack("<4f", d_lat + wobble, -(d_lon - wobble), 0.001, 0.001))
    Path(path).write_bytes(out + b"".join(nodes) + b"END     " + bytes(8))
    return path


@pytest.fixture(scope="session")
def grid_file(tmp_path_factory):
    return write_ntv2(tmp_path_factory.mktemp("grid") / "test.gsb")


@pytest.fixture(scope="module")
def client():
    """A local cluster of two worker processes, one thread each, and its
    client; a killed worker is replaced and its tasks tried again."""
    import dask
    from distributed import Client, LocalCluster

    with dask.config.set({"distributed.worker.daemon": False, "distributed.scheduler.allowed-failures": 5}):
        with LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None,
                          silence_logs=logging.CRITICAL) as cluster, Client(cluster) as client:
            yield client


class Gate:
    """A FIFO that tasks in other processes pass only with a token the test
    hands out (let), and a second FIFO into which each task that has passed
    it and done its work writes a byte (wait_done): a test knows which tasks
    have run, and that the others wait, however quick they are."""

    def __init__(self, folder):
        self.path = str(folder / "gate.fifo")
        os.mkfifo(self.path)
        os.mkfifo(self.path + ".done")
        # Both held open for reading and writing, so that no task's open
        # waits for the other end.
        self._fd = os.open(self.path, os.O_RDWR)
        self._done = os.open(self.path + ".done", os.O_RDWR)

    def let(self, tokens):
        # A pipe holds 64 KiB: far more tokens than any test has tasks.
        os.write(self._fd, b"t" * tokens)

    def wait_done(self, count, what, limit=60):
        """Blocks until `count` tasks have said they are done; fails with
        `what` if they have not within `limit` seconds (a hung cluster)."""
        got = 0
        deadline = time.monotonic() + limit
        while got < count:
            ready, _, _ = select.select([self._done], [], [], max(deadline - time.monotonic(), 0))
            assert ready, f"{what}: {got} of {count} tasks done"
            got += len(os.read(self._done, count - got))

    def close(self):
        os.close(self._fd)
        os.close(self._done)


def through_gate(path, work, *args, **kwargs):
    """Run by a task: waits for one of the gate's tokens, does its work and
    says so."""
    fd = os.open(path, os.O_RDONLY)
    try:
        os.read(fd, 1)
    finally:
        os.close(fd)
    result = work(*args, **kwargs)
    try:
        # Without waiting: once the test has closed its end nobody listens.
        done = os.open(path + ".done", os.O_WRONLY | os.O_NONBLOCK)
    except OSError:
        return result
    try:
        os.write(done, b"d")
    finally:
        os.close(done)
    return result


@pytest.fixture
def gate(tmp_path):
    opened = Gate(tmp_path)
    yield opened
    opened.let(10000)  # whatever still waits goes on
    opened.close()
