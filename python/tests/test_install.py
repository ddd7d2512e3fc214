"""pip install ./python: built from the same sources without CMake, offline,
into a virtual environment on Debian's packages, and the same bits."""

import os
import shutil
import subprocess

import numpy as np

import wgs84rd
from conftest import ROOT, run_cli

# Runs in the virtual environment: the same conversions, saved for comparing.
SCRIPT = """
import sys, numpy as np, wgs84rd, wgs84rd.dask
data = np.load(sys.argv[1])
lat, lon, x, y = data["lat"], data["lon"], data["x"], data["y"]
out = {}
out["poly"] = np.stack(wgs84rd.to_rd(lat, lon))
out["dialog"] = np.stack(wgs84rd.to_rd(lat, lon, precise=False))
out["rigorous"] = np.stack(wgs84rd.to_rd(lat, lon, method="rigorous", epoch=2024.0))
out["reverse"] = np.stack(wgs84rd.from_rd(x, y))
out["reverse_rigorous"] = np.stack(wgs84rd.from_rd(x, y, method="rigorous"))
out["rdnaptrans"] = np.stack(wgs84rd.to_rd(lat, lon, lat * 0 + 45.0, method="rdnaptrans"))
np.savez(sys.argv[2], **out)
wgs84rd.convert_file(sys.argv[3], sys.argv[4], precise=True)
print(wgs84rd.__file__)
"""


def test_pip_install_builds_offline_and_gives_the_same_bits(tmp_path, points, rd_points):
    clone = tmp_path / "clone"
    # What a clone holds: the package, the engine and platform layer it
    # links to, and the CMake build it is built by.
    ignore = shutil.ignore_patterns("build", "dist", "vendor", "*.egg-info", "__pycache__")
    for folder in ("python", "engine", "platform", "data", "cmake"):
        shutil.copytree(ROOT / folder, clone / folder, ignore=ignore)
    for name in ("VERSION", "CMakeLists.txt"):
        shutil.copy(ROOT / name, clone / name)
    venv = tmp_path / "venv"
    subprocess.run(["/usr/bin/python3", "-m", "venv", "--system-site-packages", str(venv)], check=True)
    env = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    env["WGS84RD_BUILD_JOBS"] = "2"
    env["PIP_NO_INDEX"] = "1"  # nothing may be downloaded
    install = subprocess.run(
        [str(venv / "bin" / "pip"), "install", "--no-build-isolation", "--no-index", "--no-cache-dir", "./python"],
        cwd=clone, env=env, capture_output=True, text=True)
    assert install.returncode == 0, install.stdout[-3000:] + install.stderr[-3000:]

    lat, lon = points
    x, y = rd_points
    np.savez(tmp_path / "in.npz", lat=lat, lon=lon, x=x, y=y)
    (tmp_path / "in.txt").write_text("52.1551744,5.38720621,1\n51.9244201,4.4777326,2\n")
    run = subprocess.run(
        [str(venv / "bin" / "python"), "-c", SCRIPT, str(tmp_path / "in.npz"), str(tmp_path / "out.npz"),
         str(tmp_path / "in.txt"), str(tmp_path / "py.txt")],
        cwd=tmp_path, env=env, capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    assert run.stdout.strip().startswith(str(venv)), "the installed package was not the one imported"

    got = np.load(tmp_path / "out.npz")
    expected = {
        "poly": wgs84rd.to_rd(lat, lon),
        "dialog": wgs84rd.to_rd(lat, lon, precise=False),
        "rigorous": wgs84rd.to_rd(lat, lon, method="rigorous", epoch=2024.0),
        "reverse": wgs84rd.from_rd(x, y),
        "reverse_rigorous": wgs84rd.from_rd(x, y, method="rigorous"),
        "rdnaptrans": wgs84rd.to_rd(lat, lon, lat * 0 + 45.0, method="rdnaptrans"),
    }
    for name, values in expected.items():
        # Bit for bit, NaN included.
        assert got[name].tobytes() == np.stack(values).tobytes(), name
    run_cli("--precise", tmp_path / "in.txt", tmp_path / "cli.txt")
    assert (tmp_path / "py.txt").read_bytes() == (tmp_path / "cli.txt").read_bytes()
