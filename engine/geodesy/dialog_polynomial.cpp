#include "dialog_polynomial.h"

#include "rd_polynomial.h"

#include <utility>

// The loops below want the evaluation inlined, which its size would
// otherwise talk the compiler out of.
#if defined(__GNUC__)
#define WGS84RD_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define WGS84RD_ALWAYS_INLINE inline
#endif

// Where the loader can pick a function's version by the processor
// (glibc's ifunc on x86-64), the batch loops get one for AVX2 as well: the
// same IEEE double operations, four lanes instead of two, so the same bits.
// (No fused multiply-add either way: the build does not contract, and
// AVX2 does not imply FMA.)
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__linux__)
#define WGS84RD_BATCH_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define WGS84RD_BATCH_CLONES
#endif

namespace {

using namespace rd_polynomial;

// Unrolled at compile time so that every coefficient and power index is a
// constant; the sum is still formed term by term in table order.
template <std::size_t N, std::size_t... I>
WGS84RD_ALWAYS_INLINE double SumTerms(const Term (&terms)[N], const double* powersP, const double* powersL,
                       std::index_sequence<I...>) {
    double sum = 0.0;
    ((sum += (terms[I].coefficient * powersP[terms[I].p]) * powersL[terms[I].l]), ...);
    return sum;
}

template <std::size_t N>
WGS84RD_ALWAYS_INLINE double SumTerms(const Term (&terms)[N], const double* powersP, const double* powersL) {
    return SumTerms(terms, powersP, powersL, std::make_index_sequence<N>{});
}

// One position, inlined into the loops below.
WGS84RD_ALWAYS_INLINE void Evaluate(double latitude, double longitude, double& x, double& y) {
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

// The positions a batch is evaluated in: a fixed count, so that the
// compiler's vectorised loop has no remainder to finish one at a time.
constexpr int kLanes = 16;

}  // namespace

void PolynomialToRd(double latitude, double longitude, double& x, double& y) {
    Evaluate(latitude, longitude, x, y);
}

// Every record's sum is formed with the same operations in the same order
// as one record alone; the vector lanes round each operation as the scalar
// unit does (IEEE double, no contraction into fused multiply-adds), so a
// batch gives each record's bits exactly.
WGS84RD_BATCH_CLONES void PolynomialToRd(const double* latitude, const double* longitude, double* x, double* y,
                                          int count) {
    for (int first = 0; first < count; first += kLanes) {
        const int n = count - first < kLanes ? count - first : kLanes;
        double lat[kLanes], lon[kLanes], xs[kLanes], ys[kLanes];
        for (int i = 0; i < kLanes; ++i) {
            lat[i] = i < n ? latitude[first + i] : kReferenceLatitude;
            lon[i] = i < n ? longitude[first + i] : kReferenceLongitude;
        }
        for (int i = 0; i < kLanes; ++i) Evaluate(lat[i], lon[i], xs[i], ys[i]);
        for (int i = 0; i < n; ++i) {
            x[first + i] = xs[i];
            y[first + i] = ys[i];
        }
    }
}

WGS84RD_BATCH_CLONES void TransformToRd(CoordinateRecord* records, std::int64_t count) {
    for (std::int64_t first = 0; first < count; first += kLanes) {
        const int n = count - first < kLanes ? static_cast<int>(count - first) : kLanes;
        CoordinateRecord* batch = records + first;
        double lat[kLanes], lon[kLanes], xs[kLanes], ys[kLanes];
        if (n == kLanes) {
            for (int i = 0; i < kLanes; ++i) {
                lat[i] = static_cast<double>(batch[i].x);
                lon[i] = static_cast<double>(batch[i].y);
            }
        } else {
            for (int i = 0; i < kLanes; ++i) {
                lat[i] = i < n ? static_cast<double>(batch[i].x) : kReferenceLatitude;
                lon[i] = i < n ? static_cast<double>(batch[i].y) : kReferenceLongitude;
            }
        }
        for (int i = 0; i < kLanes; ++i) Evaluate(lat[i], lon[i], xs[i], ys[i]);
        for (int i = 0; i < n; ++i) {
            batch[i].x = static_cast<float>(xs[i]);
            batch[i].y = static_cast<float>(ys[i]);
        }
    }
}
