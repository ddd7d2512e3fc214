// One position from WGS84 to RD or back, in double precision, by the
// method the user chose. The plain line format's default path (32-bit
// values, the dialog program's numbers) is dialog_polynomial.h, not this.
#pragma once

#include <memory>
#include <vector>

#include "transform_method.h"
#include "transform_step.h"

class CorrectionGrid;

struct TransformOptions {
    bool reverse = false;  // RD x, y in; latitude, longitude out
    TransformMethod method = TransformMethod::Polynomial;
    const CorrectionGrid* grid = nullptr;  // with the rigorous method only
    bool hasEpoch = false;                 // latitude and longitude are ITRF2014 at `epoch`
    double epoch = 0.0;
};

// The methods, forward (latitude, longitude to RD), as steps:
// - Polynomial: the polynomial step; latitude and longitude are WGS84 as it
//   was around 2000 (the polynomial's origin is 0.3 m from ETRS89). The
//   grid and the epoch are not used with it.
// - Rigorous: [ITRF2014 at the epoch to ETRF2000,] the similarity ETRS89
//   to Bessel (EPSG:9281 inverted) or, with a grid, the grid's inverse
//   shift (EPSG:9282) falling back on that similarity where the grid does
//   not hold the point, then RD's projection.
// Reverse runs the same steps backwards, each by its inverse: the
// polynomial by Newton's method, the similarity and the grid exactly.
//
// Constructed once; Apply is const and allocates nothing, so any number of
// threads may share one PointTransform. The grid must outlive it.
class PointTransform {
public:
    explicit PointTransform(const TransformOptions& options);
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

    const TransformOptions& options() const { return options_; }

private:
    TransformOptions options_;
    // In forward order; Reverse runs them backwards by their inverses.
    std::vector<std::unique_ptr<TransformStep>> steps_;
    // A step that another stands in for (the similarity behind a grid).
    std::vector<std::unique_ptr<TransformStep>> fallbacks_;
};

// The area the conversions are made for: latitude 50 to 56, longitude 2 to 8.
inline bool InConversionArea(double latitude, double longitude) {
    return latitude >= 50.0 && latitude <= 56.0 && longitude >= 2.0 && longitude <= 8.0;
}
