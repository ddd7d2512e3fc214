// One position from WGS84 to RD or back, in double precision, by the
// method the user chose. The plain line format's default path (32-bit
// values, the dialog program's numbers) is dialog_polynomial.h, not this.
#pragma once

#include <memory>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "point_batch.h"
#include "transform_method.h"
#include "transform_step.h"

class CorrectionGrid;
class QuasiGeoid;
class RdnaptransForward;

// NSGI's grids of RDNAPTRANS 2018, variant 1.
struct NsgiGrids {
    const CorrectionGrid* rdCorrection = nullptr;  // rdcorr2018.gsb: RD Bessel to pseudo-Bessel
    const QuasiGeoid* quasiGeoid = nullptr;        // nlgeo2018.gtx
};

// The ETRS89 ellipsoidal height NSGI takes for a point given without one:
// the mean over the Netherlands, which keeps the similarity within 1 mm of
// the result with the true height.
constexpr double kFixedEtrsHeight = 43.0;

struct TransformOptions {
    bool reverse = false;  // RD x, y in; latitude, longitude out
    TransformMethod method = TransformMethod::Polynomial;
    const CorrectionGrid* grid = nullptr;  // with the rigorous method only
    bool hasEpoch = false;                 // latitude and longitude are ITRF2014 at `epoch`
    double epoch = 0.0;
    const NsgiGrids* nsgi = nullptr;       // with the rdnaptrans method only
    bool heights = false;                  // with rdnaptrans: ellipsoidal h in, NAP H out (and back);
                                           // with rigorous (no grid): ETRS89 h in, Bessel h out (and back)
    const PointBatch* batch = nullptr;     // the method's many-at-once formulas, where it has them
};

// The area a method holds for, in degrees: the polynomial's and NSGI's
// grids' (latitude 50 to 56, longitude 2 to 8; for rdnaptrans to within
// kGridEdgeDegrees, the quasi-geoid's own bound), or RD's own area of use
// for the rigorous method (EPSG:28992's).
struct ConversionArea {
    double south, north, west, east;
    double edge = 0.0;  // how far beyond the bounds a position still lies in the area
    bool Holds(double latitude, double longitude) const {
        return latitude >= south - edge && latitude <= north + edge && longitude >= west - edge &&
               longitude <= east + edge;
    }
#if defined(__SSE2__)
    // The same four comparisons for the latitude and longitude in the two
    // lanes, at once (NaN fails them here too).
    bool Holds(__m128d latitudeLongitude) const {
        const __m128d inside =
            _mm_and_pd(_mm_cmple_pd(_mm_setr_pd(south - edge, west - edge), latitudeLongitude),
                       _mm_cmple_pd(latitudeLongitude, _mm_setr_pd(north + edge, east + edge)));
        return _mm_movemask_pd(inside) == 3;
    }
#endif
};
ConversionArea AreaOf(TransformMethod method);

// The methods, forward (latitude, longitude to RD), as steps:
// - Polynomial: the polynomial step; latitude and longitude are WGS84 as it
//   was around 2000 (the polynomial's origin is 0.3 m from ETRS89). The
//   grid and the epoch are not used with it.
// - Rigorous: [ITRF2014 at the epoch to ETRF2000,] the similarity ETRS89
//   to Bessel (EPSG:9281 inverted) or, with a grid, the grid's inverse
//   shift (EPSG:9282) falling back on that similarity where the grid does
//   not hold the point, then RD's projection. Without a height, the
//   similarity takes NSGI's fixed ETRS89 height of 43 m, both ways.
// - Rdnaptrans: NSGI's RDNAPTRANS 2018, variant 1: [the epoch,] [the
//   quasi-geoid for the NAP height,] NSGI's similarity to RD Bessel at
//   43 m, the RD correction grid (zero outside it: it fades to zero at its
//   edges), RD's projection from NSGI's decimal origin. Inversely NSGI's
//   similarity of that direction, at the Bessel height that gives 43 m.
// Reverse runs the same steps backwards, each by its inverse: the
// polynomial by Newton's method, the similarity and the grid exactly (the
// similarity back to the height forward took), rdnaptrans's similarity by
// the other direction's own.
//
// Constructed once; Apply is const and allocates nothing, so any number of
// threads may share one PointTransform. The grid must outlive it.
class PointTransform {
public:
    explicit PointTransform(const TransformOptions& options);
    ~PointTransform();
    PointTransform(const PointTransform&) = delete;
    PointTransform& operator=(const PointTransform&) = delete;

    // Forward: (latitude, longitude) in degrees to (x, y) in metres.
    // Reverse: (x, y) to (latitude, longitude). Returns false when the
    // point lies outside the correction grid and was converted without it.
    // The answers are meant for InConversionArea: check it on the input's
    // latitude and longitude forward and on the output's in reverse. Far
    // outside, the outputs are numbers without meaning or NaN (where the
    // polynomial has no inverse), which InConversionArea refuses. A
    // coordinate that is not finite gives NaN.
    bool Apply(double first, double second, double& outFirst, double& outSecond) const;
    // With heights (options().heights): forward the ETRS89 ellipsoidal
    // height in and the NAP height out, in reverse the NAP height in and the
    // ellipsoidal height out; NaN out where the quasi-geoid has no value or
    // for a NaN height in. With rdnaptrans the height does not change x, y
    // or latitude and longitude: the similarity takes NSGI's fixed 43 m
    // either way. With rigorous the similarity takes the height given, and
    // the height out is the ellipsoidal one on the other side (Bessel
    // forward, ETRS89 in reverse); a NaN height keeps the fixed heights.
    bool Apply(double first, double second, double third, double& outFirst, double& outSecond,
               double& outThird) const;

    // Apply for `count` points at once, with heights (options().heights)
    // when `third` and `outThird` are given: the same values, the method's
    // steps run over the points together where it has a batch of them
    // (HasBatch), point by point otherwise. Returns how many points lay
    // outside the correction grid, and marks them in `outsideGrid` (which
    // may be null when the method reports none: HasBatch).
    int ApplyBatch(const double* first, const double* second, const double* third, double* outFirst,
                   double* outSecond, double* outThird, bool* outsideGrid, int count) const;
    // Whether ApplyBatch runs the points together, and never reports a
    // point outside the grid: rdnaptrans forward without an epoch.
    bool HasBatch() const { return rdnaptransForward_ != nullptr; }

    // Whether latitude and longitude lie in the area the method holds for.
    bool InArea(double latitude, double longitude) const { return area_.Holds(latitude, longitude); }
    const ConversionArea& area() const { return area_; }

    const TransformOptions& options() const { return options_; }

private:
    TransformOptions options_;
    double fixedHeight_ = 0.0;  // the ellipsoidal height of a point given without one
    // In forward order; Reverse runs them backwards by their inverses.
    std::vector<std::unique_ptr<TransformStep>> steps_;
    // A step that another stands in for (the similarity behind a grid).
    std::vector<std::unique_ptr<TransformStep>> fallbacks_;
    // The steps of rdnaptrans forward without an epoch in one function, the
    // same bits; null for every other method and direction.
    std::unique_ptr<RdnaptransForward> rdnaptransForward_;
    ConversionArea area_;
};


// The polynomial's area, the dialog program's.
inline bool InConversionArea(double latitude, double longitude) {
    return latitude >= 50.0 && latitude <= 56.0 && longitude >= 2.0 && longitude <= 8.0;
}

#if defined(__SSE2__)
// InConversionArea of the float latitude and longitude in the two low
// lanes of `latitudeLongitude`: the same four comparisons (the bounds are
// floats exactly, so comparing as floats answers as in double; NaN fails
// them) at once.
inline bool InConversionArea(__m128 latitudeLongitude) {
    const __m128 inside = _mm_and_ps(_mm_cmple_ps(_mm_setr_ps(50.0f, 2.0f, 0.0f, 0.0f), latitudeLongitude),
                                     _mm_cmple_ps(latitudeLongitude, _mm_setr_ps(56.0f, 8.0f, 0.0f, 0.0f)));
    return (_mm_movemask_ps(inside) & 3) == 3;
}
#endif
