// wgs84rd._core's functions for wgs84rd.geopandas: every coordinate of a
// column of Shapely 1.x geometries read out in one call, and the column
// rebuilt around converted coordinates in one call, through the GEOS that
// Shapely itself has loaded.
#pragma once

#include <pybind11/pybind11.h>

void DefineGeosFunctions(pybind11::module_& m);
