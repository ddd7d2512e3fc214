"""wgs84rd.dask: pandas frames at once, Dask frames by partition, on a real
local cluster of two worker processes, one of which is killed mid-way."""

import csv
import os
import signal

import dask.dataframe as dd
import numpy as np
import pandas as pd
import pytest

import wgs84rd
import wgs84rd.dask
from conftest import fixed, run_cli

FILES = 5
ROWS = 2000


@pytest.fixture(scope="module")
def csv_folder(tmp_path_factory):
    """Several CSV files of points, and the command line's --csv output of each."""
    folder = tmp_path_factory.mktemp("gps")
    rng = np.random.default_rng(11)
    expected = {}
    for f in range(FILES):
        path = folder / f"part-{f}.csv"
        lat = rng.uniform(50.7, 53.6, ROWS)
        lon = rng.uniform(3.3, 7.2, ROWS)
        with open(path, "w", newline="") as out:
            out.write("id,lat,lon,name\n")
            for i in range(ROWS):
                out.write(f"{f * 100000 + i},{lat[i]!r},{lon[i]!r},p{i}\n")
        run_cli("--csv", path, folder / f"rd-{f}.txt")
        with open(folder / f"rd-{f}.txt", newline="") as rows:
            for row in csv.DictReader(rows):
                expected[int(row["id"])] = (row["rd_x"], row["rd_y"])
    assert len(expected) == FILES * ROWS
    return folder, expected


def assert_same_as_command_line(frame, expected):
    assert len(frame) == len(expected)
    got = {int(i): (fixed(x, 3), fixed(y, 3)) for i, x, y in zip(frame["id"], frame["rd_x"], frame["rd_y"])}
    differing = [i for i in expected if got.get(i) != expected[i]]
    assert not differing, f"{len(differing)} rows differ, first {differing[0]}: {got.get(differing[0])} != {expected[differing[0]]}"


def read(folder, **options):
    return dd.read_csv(str(folder / "part-*.csv"), float_precision="round_trip", **options)


def test_pandas_frames_at_once():
    frame = pd.DataFrame({"lat": [52.1551744, np.nan, 53.0], "lon": [5.38720621, 5.0, 6.0], "name": list("abc")},
                         index=[10, 20, 30])
    out = wgs84rd.dask.add_rd(frame)
    assert list(out.columns) == ["lat", "lon", "name", "rd_x", "rd_y"] and list(out.index) == [10, 20, 30]
    assert out.loc[10, "rd_x"] == 155000.0 and np.isnan(out.loc[20, "rd_y"])
    assert "rd_x" not in frame.columns  # the frame given is left alone

    back = wgs84rd.dask.add_wgs84(out.drop(columns=["lat", "lon"]))
    np.testing.assert_allclose(back["lat"], frame["lat"], atol=1e-9)

    # Nullable columns: missing values as NaN. Other options: to_rd's.
    nullable = pd.DataFrame({"B": pd.array([52.0, None], dtype="Float64"), "L": pd.array([5, 6], dtype="Int64")})
    out = wgs84rd.dask.add_rd(nullable, "B", "L", x="X", y="Y", precise=False)
    assert out["X"].dtype == np.float64 and np.isnan(out["X"][1])
    assert out["X"][0] == wgs84rd.to_rd(52.0, 5.0, precise=False)[0]


def test_bad_frames_raise(tmp_path):
    frame = pd.DataFrame({"lat": ["52.0", "x"], "lon": [5.0, 6.0]})
    with pytest.raises(KeyError, match="no column 'latitude'; the columns are"):
        wgs84rd.dask.add_rd(frame, lat="latitude")
    with pytest.raises(ValueError, match="column 'lat' must hold numbers"):
        wgs84rd.dask.add_rd(frame)
    with pytest.raises(ValueError, match="method takes"):
        wgs84rd.dask.add_rd(dd.from_pandas(frame, npartitions=1), method="best")  # before any computing
    with pytest.raises(FileNotFoundError):
        wgs84rd.dask.add_rd(dd.from_pandas(frame, npartitions=1), grid=tmp_path / "none.gsb")
    with pytest.raises(TypeError, match="expected a Dask or pandas DataFrame"):
        wgs84rd.dask.add_rd({"lat": [52.0], "lon": [5.0]})


def test_dask_frame_meta_and_reverse(grid_file):
    frame = dd.from_pandas(pd.DataFrame({"lat": np.linspace(51, 53, 40), "lon": np.linspace(4, 6, 40)}), npartitions=4)
    out = wgs84rd.dask.add_rd(frame, method="rigorous", grid=grid_file)
    assert list(out.columns) == ["lat", "lon", "rd_x", "rd_y"] and out.dtypes["rd_x"] == np.float64
    assert out.npartitions == 4
    computed = out.compute(scheduler="sync")
    np.testing.assert_array_equal(computed["rd_x"], wgs84rd.to_rd(computed["lat"], computed["lon"], grid=grid_file)[0])
    back = wgs84rd.dask.add_wgs84(out[["rd_x", "rd_y"]], lat="B", lon="L", method="rigorous", grid=grid_file)
    np.testing.assert_allclose(back.compute(scheduler="sync")["B"], computed["lat"], atol=1e-9)


def test_cluster_gives_the_command_lines_values(client, csv_folder):
    folder, expected = csv_folder
    frame = wgs84rd.dask.add_rd(read(folder, blocksize=40_000))
    assert frame.npartitions > FILES
    assert_same_as_command_line(frame.compute(), expected)

    # Written out as the README shows it: one CSV file per partition.
    frame.to_csv(str(folder / "out" / "rd-*.csv"), index=False)
    written = pd.concat(pd.read_csv(p, float_precision="round_trip") for p in sorted((folder / "out").glob("rd-*.csv")))
    assert_same_as_command_line(written, expected)


def gated(part, path):
    # Each partition waits at the gate: the test knows how many have gone
    # through when it kills a worker, and that the rest have not.
    from conftest import through_gate

    return through_gate(path, lambda: part)


def test_cluster_survives_a_killed_worker(client, csv_folder, gate):
    folder, expected = csv_folder
    client.wait_for_workers(2)
    pids = set(client.run(os.getpid).values())
    assert len(pids) == 2 and os.getpid() not in pids

    frame = read(folder, blocksize=20_000)
    assert frame.npartitions >= 20
    future = client.compute(wgs84rd.dask.add_rd(frame.map_partitions(gated, gate.path, meta=frame._meta)))

    gate.let(6)
    gate.wait_done(6, "the computation did not start")
    victim = sorted(pids)[0]
    os.kill(victim, signal.SIGKILL)
    assert not future.done()  # the other partitions wait at the gate
    gate.let(10000)

    result = future.result(timeout=120)
    assert_same_as_command_line(result, expected)
    # The nanny started a new worker in place of the killed one.
    client.wait_for_workers(2, timeout=60)
    assert victim not in set(client.run(os.getpid).values())
