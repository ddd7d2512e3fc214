"""Builds wgs84rd._core from the engine's sources without CMake.

    python3 -m venv --system-site-packages venv
    venv/bin/pip install --no-build-isolation ./python

The extension is built from the very sources of the command line: in the
repository setup.py copies ../engine, ../platform, ../VERSION and NSGI's
grids (../data/nsgi) into vendor/ first, and an sdist carries that copy, so
that a wheel builds from the sdist alone, offline, with the grids inside it
as the command line has them.
"""

import glob
import hashlib
import os
import shutil
import sys

from pybind11.setup_helpers import ParallelCompile, Pybind11Extension, build_ext
from setuptools import setup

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
    ignore = shutil.ignore_patterns("CMakeLists.txt", "*_win32.cpp")
    for folder in ("engine", "platform"):
        shutil.copytree(os.path.join(root, folder), os.path.join(VENDOR, folder), ignore=ignore)
    shutil.copytree(os.path.join(root, "data", "nsgi"), os.path.join(VENDOR, "data", "nsgi"))
    shutil.copy(os.path.join(root, "VERSION"), os.path.join(VENDOR, "VERSION"))


# NSGI's grids become C++ sources, as cmake/EmbedFile.cmake makes them for
# the command line, after their SHA-256 sums are checked against NSGI's.
NSGI_FILES = [("rdcorr2018.gsb", "kRdcorr2018"), ("nlgeo2018.gtx", "kNlgeo2018"),
              ("rdtrans2018.gsb", "kRdtrans2018"), ("naptrans2018.gtx", "kNaptrans2018")]


def embedded_grids():
    data = os.path.join(VENDOR, "data", "nsgi")
    sums = {}
    with open(os.path.join(data, "SHA256SUMS")) as listed:
        for line in listed:
            digest, name = line.split()
            sums[name.lstrip("*")] = digest
    out = os.path.join(VENDOR, "nsgi-generated")
    os.makedirs(out, exist_ok=True)
    generated = []
    for name, symbol in NSGI_FILES:
        content = open(os.path.join(data, name), "rb").read()
        digest = hashlib.sha256(content).hexdigest()
        if digest != sums.get(name):
            sys.exit(f"wgs84rd: {data}/{name} is not the published file (SHA-256 {digest})")
        path = os.path.join(out, name + ".cpp")
        if not os.path.exists(path):
            rows = ",\n".join(",".join(f"0x{b:02x}" for b in content[i:i + 32]) for i in range(0, len(content), 32))
            with open(path + ".part", "w") as source:
                source.write(f"// Generated from {name} by setup.py; SHA-256 {digest}.\n#include <cstddef>\n\n"
                             f"extern const unsigned char {symbol}[] = {{\n{rows}\n}};\n"
                             f"extern const std::size_t {symbol}Size = {len(content)};\n")
            os.replace(path + ".part", path)
        generated.append(path)
    return generated


def sources():
    engine = sorted(glob.glob(f"{VENDOR}/engine/**/*.cpp", recursive=True))
    # The POSIX file layer, not the Win32 one.
    platform = sorted(p for p in glob.glob(f"{VENDOR}/platform/*.cpp") if not p.endswith("_win32.cpp"))
    if not engine or not platform:
        sys.exit("wgs84rd: the engine's sources are missing (build from the repository or from its sdist)")
    return ["src/module.cpp", "src/python_options.cpp", "src/file_ranges.cpp", "src/range_bindings.cpp",
            "src/geos_geometries.cpp"] + engine + platform


collect_repository_sources()
with open(os.path.join(VENDOR, "VERSION")) as version_file:
    version = version_file.read().strip()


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
    # Excel workbooks: minizip and zlib beside expat.
    if "expat" in libraries and os.path.exists("/usr/include/minizip/unzip.h"):
        macros.append(("WGS84RD_HAVE_MINIZIP", "1"))
        libraries += ["minizip", "z"]
    return macros, libraries


macros, libraries = readers()
# The same arithmetic as the command line's build: IEEE double, no fused
# multiply-add, no fast-math (cmake/TargetDefaults.cmake).
extension = Pybind11Extension(
    "wgs84rd._core",
    sources(),
    include_dirs=sorted(glob.glob(f"{VENDOR}/engine/**/", recursive=True)) + [f"{VENDOR}/platform", "src"],
    cxx_std=17,
    extra_compile_args=["-O2", "-ffp-contract=off", "-fno-fast-math"],
    define_macros=[("WGS84RD_VERSION", f'"{version}"')] + macros,
    libraries=libraries,
)

ParallelCompile("WGS84RD_BUILD_JOBS", default=min(os.cpu_count() or 1, 4)).install()

class BuildWithGrids(build_ext):
    # The grids' sources are made when the extension is built, not for an
    # sdist, which carries the grids themselves.
    def build_extensions(self):
        for ext in self.extensions:
            ext.sources += embedded_grids()
        super().build_extensions()


setup(version=version, ext_modules=[extension], cmdclass={"build_ext": BuildWithGrids})
