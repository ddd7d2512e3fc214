"""Builds wgs84rd._core by the repository's CMake build, as the command line.

    python3 -m venv --system-site-packages venv
    venv/bin/pip install --no-build-isolation ./python

The extension is built from the very sources, flags and embedded grids of
the command line: CMake (WGS84RD_PYTHON_ONLY) builds its target alone. In
the repository setup.py copies what that build reads (the top CMakeLists.txt,
cmake/, engine/, platform/, python/CMakeLists.txt and src/, NSGI's grids in
data/nsgi and VERSION) into vendor/ first, and an sdist carries that copy, so
that a wheel builds from the sdist alone, offline, with the grids inside it
as the command line has them.
"""

import os
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

here = os.path.dirname(os.path.abspath(__file__))
os.chdir(here)

if sys.platform == "win32":
    sys.exit("wgs84rd's Python package is built on POSIX systems")

VENDOR = "vendor"


def collect_repository_sources():
    # In the repository: a fresh copy each time, so that it never lags the
    # sources. From an sdist there is no ../engine, and vendor/ is its own.
    root = os.path.dirname(here)
    if not os.path.isdir(os.path.join(root, "engine")):
        return
    shutil.rmtree(VENDOR, ignore_errors=True)
    ignore = shutil.ignore_patterns("*_win32.cpp", "*_win32.h", "__pycache__")
    for folder in ("cmake", "engine", "platform", os.path.join("data", "nsgi")):
        shutil.copytree(os.path.join(root, folder), os.path.join(VENDOR, folder), ignore=ignore)
    shutil.copytree(os.path.join(here, "src"), os.path.join(VENDOR, "python", "src"), ignore=ignore)
    shutil.copy(os.path.join(here, "CMakeLists.txt"), os.path.join(VENDOR, "python", "CMakeLists.txt"))
    for name in ("CMakeLists.txt", "VERSION"):
        shutil.copy(os.path.join(root, name), os.path.join(VENDOR, name))


collect_repository_sources()
if not os.path.exists(os.path.join(VENDOR, "CMakeLists.txt")):
    sys.exit("wgs84rd: the engine's sources are missing (build from the repository or from its sdist)")
with open(os.path.join(VENDOR, "VERSION")) as version_file:
    version = version_file.read().strip()


class BuildByCMake(build_ext):
    # The extension's one build: CMake's target, put where setuptools
    # packs the wheel from (WGS84RD_PYTHON_DIR/wgs84rd/_core...so).
    def build_extension(self, ext):
        package_root = os.path.dirname(os.path.dirname(os.path.abspath(self.get_ext_fullpath(ext.name))))
        build = os.path.abspath(os.path.join(self.build_temp, "cmake"))
        jobs = os.environ.get("WGS84RD_BUILD_JOBS", str(min(os.cpu_count() or 1, 4)))
        subprocess.run(["cmake", "-S", os.path.abspath(VENDOR), "-B", build, "-DCMAKE_BUILD_TYPE=Release",
                        "-DWGS84RD_PYTHON_ONLY=ON", f"-DWGS84RD_PYTHON_DIR={package_root}",
                        f"-DPython3_EXECUTABLE={sys.executable}"], check=True)
        subprocess.run(["cmake", "--build", build, "--target", "wgs84rd_python", "--parallel", jobs], check=True)


setup(version=version, ext_modules=[Extension("wgs84rd._core", sources=[])], cmdclass={"build_ext": BuildByCMake})
