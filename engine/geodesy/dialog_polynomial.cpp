#include "dialog_polynomial.h"

#include "rd_polynomial.h"

#include <utility>

namespace {

using namespace rd_polynomial;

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
