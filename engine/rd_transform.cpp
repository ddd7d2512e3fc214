#include "rd_transform.h"

#include <utility>

namespace {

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

// Unrolled at compile time so that every coefficient and power index is a
// constant; the sum is still formed term by term in table order.
template <std::size_t N, std::size_t... I>
inline double SumTerms(const Term (&terms)[N], const double* powersP, const double* powersL,
                       std::index_sequence<I...>) {
    double sum = 0.0;
    ((sum += (terms[I].coefficient * powersP[terms[I].p]) * powersL[terms[I].l]), ...);
    return sum;
}

template <std::size_t N>
inline double SumTerms(const Term (&terms)[N], const double* powersP, const double* powersL) {
    return SumTerms(terms, powersP, powersL, std::make_index_sequence<N>{});
}

}  // namespace

void PolynomialToRd(double latitude, double longitude, double& x, double& y) {
    const double p = (latitude - kReferenceLatitude) * kReductionFactor;
    const double l = (longitude - kReferenceLongitude) * kReductionFactor;
    // Powers by multiplication: the same stored results as a correctly
    // rounded pow() over the RD area, and the same on every platform,
    // which the platforms' pow() are not.
    const double p2 = p * p;
    const double l2 = l * l;
    const double powersP[4] = {1.0, p, p2, p2 * p};
    const double powersL[5] = {1.0, l, l2, l2 * l, l2 * l2};
    x = kFalseEasting + SumTerms(kTermsX, powersP, powersL);
    y = kFalseNorthing + SumTerms(kTermsY, powersP, powersL);
}

void TransformToRd(CoordinateRecord* records, std::int64_t count) {
    for (std::int64_t i = 0; i < count; ++i) {
        CoordinateRecord& record = records[i];
        double x, y;
        PolynomialToRd(static_cast<double>(record.x), static_cast<double>(record.y), x, y);
        record.x = static_cast<float>(x);
        record.y = static_cast<float>(y);
    }
}
