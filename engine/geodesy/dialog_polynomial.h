// WGS84 latitude/longitude (decimal degrees) to RD x/y (metres) by the
// published polynomial approximation about latitude 52.1551744 and
// longitude 5.38720621, whose image is x 155000, y 463000.
#pragma once

#include <cstdint>

#include "coordinate_record.h"

// The polynomial in double precision throughout: latitude and longitude in
// degrees to RD x and y in metres.
void PolynomialToRd(double latitude, double longitude, double& x, double& y);

// The same for `count` positions at once, in a loop the compiler
// vectorises: the same bits for each as the call above.
void PolynomialToRd(const double* latitude, const double* longitude, double* x, double* y, int count);

// Replaces latitude and longitude in x and y of each record by RD x and y.
// z is left alone. Each record's result depends on that record alone.
void TransformToRd(CoordinateRecord* records, std::int64_t count);
