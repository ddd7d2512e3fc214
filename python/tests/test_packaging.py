"""The sdist alone builds the wheel, offline, with the one version number,
and the package's examples hold in what it installs."""

import os
import shutil
import subprocess
import tarfile

import pytest

from conftest import ROOT, run_cli

# Runs in the virtual environment, on the installed wheel.
DOCTESTS = """
import doctest, numpy as np, wgs84rd, wgs84rd.dask
for module in (wgs84rd, wgs84rd.dask):
    result = doctest.testmod(module, extraglobs={"wgs84rd": wgs84rd, "np": np}, optionflags=doctest.NORMALIZE_WHITESPACE)
    assert result.failed == 0 and result.attempted > 0, (module, result)
print(wgs84rd.__version__, wgs84rd.__file__)
"""


def run(args, **kwargs):
    process = subprocess.run([str(a) for a in args], capture_output=True, text=True, **kwargs)
    assert process.returncode == 0, f"{args}: {process.stdout[-3000:]}{process.stderr[-3000:]}"
    return process


@pytest.mark.slow
def test_the_sdist_builds_a_wheel_offline_whose_doctests_hold(tmp_path):
    # A clone's files, nothing built: the package and what setup.py collects.
    clone = tmp_path / "clone"
    ignore = shutil.ignore_patterns("build", "dist", "vendor", "*.egg-info", "__pycache__")
    for folder in ("python", "engine", "platform", "data", "cmake"):
        shutil.copytree(ROOT / folder, clone / folder, ignore=ignore)
    for name in ("VERSION", "CMakeLists.txt"):
        shutil.copy(ROOT / name, clone / name)
    version = (ROOT / "VERSION").read_text().strip()
    env = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    env["WGS84RD_BUILD_JOBS"] = "4"
    env["PIP_NO_INDEX"] = "1"  # nothing may be downloaded

    run(["/usr/bin/python3", "setup.py", "-q", "sdist", "-d", tmp_path / "dist"], cwd=clone / "python", env=env)
    sdist = tmp_path / "dist" / f"wgs84rd-{version}.tar.gz"
    with tarfile.open(sdist) as archive:
        members = archive.getmembers()
    assert not [m.name for m in members if m.issym() or m.islnk()], "no links"
    packed = {m.name.split("/", 1)[1] for m in members if "/" in m.name}
    for folder in ("engine", "platform", "python/src"):
        for path in (ROOT / folder).rglob("*"):
            if (path.suffix in (".h", ".cpp") or path.name == "CMakeLists.txt") and "_win32." not in path.name:
                assert f"vendor/{path.relative_to(ROOT)}" in packed, f"{path.relative_to(ROOT)} is not in the sdist"

    # The sdist on its own, away from the clone: no ../engine to fall back on.
    venv = tmp_path / "venv"
    run(["/usr/bin/python3", "-m", "venv", "--system-site-packages", venv])
    run([venv / "bin" / "pip", "wheel", "--no-build-isolation", "--no-deps", "--no-index", "--no-cache-dir",
         "-w", tmp_path / "wheels", sdist], cwd=tmp_path, env=env)
    wheels = list((tmp_path / "wheels").glob(f"wgs84rd-{version}-*.whl"))
    assert len(wheels) == 1, list((tmp_path / "wheels").iterdir())
    run([venv / "bin" / "pip", "install", "--no-deps", "--no-index", wheels[0]], env=env)

    shown = run([venv / "bin" / "python", "-c", DOCTESTS], cwd=tmp_path, env=env).stdout.split()
    assert shown[0] == version
    assert shown[1].startswith(str(venv)), "the installed package was not the one imported"
    assert run_cli("--version").stdout.splitlines()[0] == f"wgs84rd {version}"
