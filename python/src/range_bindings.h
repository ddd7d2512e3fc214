// wgs84rd._core's functions for converting one input in byte ranges, by
// separate Dask tasks (wgs84rd/_convert_files.py).
#pragma once

#include <pybind11/pybind11.h>

void DefineRangeFunctions(pybind11::module_& m);
