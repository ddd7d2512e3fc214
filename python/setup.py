"""Builds wgs84rd._core from the engine's sources without CMake.

    python3 -m venv --system-site-packages venv
    venv/bin/pip install --no-build-isolation ./python

engine/, platform/ and data/ here are links to the repository's own
folders, so that the extension is built from the very sources of the
command line, with NSGI's grids inside it as the command line has them.
"""

import glob
import hashlib
import os
import sys

from pybind11.setup_helpers import ParallelCompile, Pybind11Extension
from setuptools import setup

here = os.path.dirname(os.path.abspath(__file__))
os.chdir(here)

if sys.platform == "win32":
    sys.exit("wgs84rd's Python package is built on POSIX systems")


# NSGI's grids become C++ sources, as cmake/EmbedFile.cmake makes them for
# the command line, after their SHA-256 sums are checked against NSGI's.
NSGI_FILES = [("rdcorr2018.gsb", "kRdcorr2018"), ("nlgeo2018.gtx", "kNlgeo2018"),
              ("rdtrans2018.gsb", "kRdtrans2018"), ("naptrans2018.gtx", "kNaptrans2018")]


def embedded_grids():
    data = os.path.join("data", "nsgi")
    sums = {}
    with open(os.path.join(data, "SHA256SUMS")) as listed:
        for line in listed:
            digest, name = line.split()
            sums[name.lstrip("*")] = digest
    out = os.path.join("build", "nsgi")
    os.makedirs(out, exist_ok=True)
    generated = []
    for name, symbol in NSGI_FILES:
        content = open(os.path.join(data, name), "rb").read()
        digest = hashlib.sha256(content).hexdigest()
        if digest != sums.get(name):
            sys.exit(f"wgs84rd: data/nsgi/{name} is not the published file (SHA-256 {digest})")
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
    engine = sorted(glob.glob("engine/*.cpp") + glob.glob("engine/*/*.cpp"))
    # The POSIX file layer, not the Win32 one.
    platform = sorted(path for path in glob.glob("platform/*.cpp") if not path.endswith("_win32.cpp"))
    if not engine or not platform:
        sys.exit("wgs84rd: engine/ and platform/ are missing beside setup.py (a clone of the whole repository is needed)")
    return ["src/module.cpp", "src/python_options.cpp"] + engine + platform + embedded_grids()


# The same arithmetic as the command line's build: IEEE double, no fused
# multiply-add, no fast-math (cmake/TargetDefaults.cmake).
extension = Pybind11Extension(
    "wgs84rd._core",
    sources(),
    include_dirs=["engine"] + sorted(glob.glob("engine/*/")) + ["platform", "src"],
    cxx_std=17,
    extra_compile_args=["-O2", "-ffp-contract=off", "-fno-fast-math"],
)

ParallelCompile("WGS84RD_BUILD_JOBS", default=min(os.cpu_count() or 1, 4)).install()

setup(ext_modules=[extension])
