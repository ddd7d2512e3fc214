// The published polynomial approximation of the WGS84-to-RD
// transformation: its reference point, false origin and terms, shared by
// the forward evaluation (dialog_polynomial.cpp) and its inversion
// (rd_polynomial_inverse.cpp).
#pragma once

namespace rd_polynomial {

// With P = (latitude - 52.1551744) * 0.36 and L = (longitude - 5.38720621) * 0.36,
// P and L being offsets in units of 10 000 arc-seconds:
//
//   x = 155000 + sum over the dX terms of  c * P^p * L^l
//   y = 463000 + sum over the dY terms of  c * P^p * L^l
//
// Each term is multiplied left to right, (c * P^p) * L^l, and the terms are
// added in table order starting from the first. A power 0 multiplies by
// 1.0, which is exact, so it is the same as leaving the factor out.
struct Term {
    double coefficient;
    int p;
    int l;
};

constexpr Term kTermsX[] = {
    {190094.945, 0, 1}, {-11832.228, 1, 1}, {-114.221, 2, 1},
    {-32.391, 0, 3},    {-0.705, 1, 0},     {-2.340, 3, 1},
    {-0.608, 1, 3},     {-0.008, 0, 2},     {0.148, 2, 3},
};

constexpr Term kTermsY[] = {
    {309056.544, 1, 0}, {3638.893, 0, 2}, {73.077, 2, 0}, {-157.984, 1, 2},
    {59.788, 3, 0},     {0.433, 0, 1},    {-6.439, 2, 2}, {-0.032, 1, 1},
    {0.092, 0, 4},      {-0.054, 1, 4},
};

constexpr double kReferenceLatitude = 52.1551744;
constexpr double kReferenceLongitude = 5.38720621;
constexpr double kReductionFactor = 0.36;  // 3600 arc-seconds per degree / 10 000
constexpr double kFalseEasting = 155000.0;
constexpr double kFalseNorthing = 463000.0;

}  // namespace rd_polynomial
