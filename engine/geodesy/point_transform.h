// One position from WGS84 to RD or back, in double precision, by the
// method the user chose. The plain line format's default path (32-bit
// values, the dialog program's numbers) is dialog_polynomial.h, not this.
#pragma once

#include "helmert.h"
#include "rigorous_rd.h"
#include "transform_method.h"

class CorrectionGrid;

struct TransformOptions {
    bool reverse = false;  // RD x, y in; latitude, longitude out
    TransformMethod method = TransformMethod::Polynomial;
    const CorrectionGrid* grid = nullptr;  // with the rigorous method only
    bool hasEpoch = false;                 // latitude and longitude are ITRF2014 at `epoch`
    double epoch = 0.0;
};

// The methods, forward (latitude, longitude to RD):
// - Polynomial: PolynomialToRd in double; latitude and longitude are WGS84
//   as it was around 2000 (the polynomial's origin is 0.3 m from ETRS89).
//   The grid and the epoch are not used with it.
// - Rigorous: latitude and longitude are ETRS89 (or, with an epoch,
//   ITRF2014 at that epoch, moved to ETRF2000 first); Amersfoort to
//   ETRS89 (EPSG:9281) inverted and RD's projection. With a grid, the
//   grid's inverse shift takes ETRS89 to Bessel instead of the datum
//   transformation (EPSG:9282), where the grid holds the point.
// Reverse runs the same steps backwards: the polynomial by Newton's method
// on PolynomialToRd, the similarity and the grid inverted exactly.
//
// Constructed once; Apply is const and allocates nothing, so any number of
// threads may share one PointTransform. The grid must outlive it.
class PointTransform {
public:
    explicit PointTransform(const TransformOptions& options);

    // Forward: (latitude, longitude) in degrees to (x, y) in metres.
    // Reverse: (x, y) to (latitude, longitude). Returns false when the
    // point lies outside the correction grid and was converted without it.
    // The answers are meant for InConversionArea: check it on the input's
    // latitude and longitude forward and on the output's in reverse. Far
    // outside, the outputs are numbers without meaning or NaN (where the
    // polynomial has no inverse), which InConversionArea refuses.
    bool Apply(double first, double second, double& outFirst, double& outSecond) const;

    const TransformOptions& options() const { return options_; }

private:
    bool Forward(double latitude, double longitude, double& x, double& y) const;
    bool Reverse(double x, double y, double& latitude, double& longitude) const;

    TransformOptions options_;
    RigorousRd rigorous_;
    Helmert itrfToEtrs_;  // at options_.epoch, when options_.hasEpoch
};

// The area the conversions are made for: latitude 50 to 56, longitude 2 to 8.
inline bool InConversionArea(double latitude, double longitude) {
    return latitude >= 50.0 && latitude <= 56.0 && longitude >= 2.0 && longitude <= 8.0;
}
