"""Builds wgs84rd._core from the engine's sources without CMake.

    python3 -m venv --system-site-packages venv
    venv/bin/pip install --no-build-isolation ./python

engine/ and platform/ here are links to the repository's own folders, so
that the extension is built from the very sources of the command line.
"""

import glob
import os
import sys

from pybind11.setup_helpers import ParallelCompile, Pybind11Extension
from setuptools import setup

here = os.path.dirname(os.path.abspath(__file__))
os.chdir(here)

if sys.platform == "win32":
    sys.exit("wgs84rd's Python package is built on POSIX systems")


def sources():
    engine = sorted(glob.glob("engine/*.cpp") + glob.glob("engine/*/*.cpp"))
    # The POSIX file layer, not the Win32 one.
    platform = sorted(path for path in glob.glob("platform/*.cpp") if not path.endswith("_win32.cpp"))
    if not engine or not platform:
        sys.exit("wgs84rd: engine/ and platform/ are missing beside setup.py (a clone of the whole repository is needed)")
    return ["src/module.cpp", "src/python_options.cpp"] + engine + platform


def readers():
    # GeoJSON and GPX where Debian's simdjson and expat are installed, as
    # engine/formats/CMakeLists.txt finds them; without, the package
    # says that it leaves them out.
    macros, libraries = [], []
    for header, macro, library in (("simdjson.h", "WGS84RD_HAVE_SIMDJSON", "simdjson"),
                                   ("expat.h", "WGS84RD_HAVE_EXPAT", "expat")):
        if os.path.exists(os.path.join("/usr/include", header)):
            macros.append((macro, "1"))
            libraries.append(library)
    return macros, libraries


macros, libraries = readers()
# The same arithmetic as the command line's build: IEEE double, no fused
# multiply-add, no fast-math (cmake/TargetDefaults.cmake).
extension = Pybind11Extension(
    "wgs84rd._core",
    sources(),
    include_dirs=["engine"] + sorted(glob.glob("engine/*/")) + ["platform", "src"],
    cxx_std=17,
    extra_compile_args=["-O2", "-ffp-contract=off", "-fno-fast-math"],
    define_macros=macros,
    libraries=libraries,
)

ParallelCompile("WGS84RD_BUILD_JOBS", default=min(os.cpu_count() or 1, 4)).install()

setup(ext_modules=[extension])
