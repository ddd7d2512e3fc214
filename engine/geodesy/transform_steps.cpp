#include "transform_steps.h"

#include "dialog_polynomial.h"
#include "rd_polynomial_inverse.h"

bool PolynomialStep::Forward(Coordinate& c) const {
    double latitude, longitude, x, y;
    c.Degrees(latitude, longitude);
    PolynomialToRd(latitude, longitude, x, y);
    c.SetProjected(x, y);
    return true;
}

bool PolynomialStep::Inverse(Coordinate& c) const {
    double x, y, latitude, longitude;
    c.Projected(x, y);
    PolynomialFromRd(x, y, latitude, longitude);
    c.SetDegrees(latitude, longitude, Grs80());
    return true;
}

bool SimilarityStep::Forward(Coordinate& c) const {
    const Geocentric p = c.ToGeocentric();
    c.SetGeocentric(inverted_ ? helmert_.Inverse(p) : helmert_.Forward(p), to_);
    return true;
}

bool SimilarityStep::Inverse(Coordinate& c) const {
    const Geocentric p = c.ToGeocentric();
    c.SetGeocentric(inverted_ ? helmert_.Forward(p) : helmert_.Inverse(p), from_);
    return true;
}

bool GridShiftStep::Shift(Coordinate& c, bool gridForward, const Ellipsoid& to) const {
    double latitude, longitude, shiftedLatitude, shiftedLongitude;
    c.Radians(latitude, longitude);
    const bool held = gridForward ? grid_.Forward(latitude, longitude, shiftedLatitude, shiftedLongitude)
                                  : grid_.Inverse(latitude, longitude, shiftedLatitude, shiftedLongitude);
    if (!held) return false;
    c.SetRadians(shiftedLatitude, shiftedLongitude, to);
    return true;
}

bool GridShiftStep::Forward(Coordinate& c) const {
    if (Shift(c, !inverted_, to_)) return true;
    if (fallback_ == nullptr) return true;
    fallback_->Forward(c);
    return false;
}

bool GridShiftStep::Inverse(Coordinate& c) const {
    if (Shift(c, inverted_, from_)) return true;
    if (fallback_ == nullptr) return true;
    fallback_->Inverse(c);
    return false;
}

bool ProjectionStep::Forward(Coordinate& c) const {
    double sinLatitude, longitude, x, y;
    c.SineLatitude(sinLatitude, longitude);
    projection_.Forward(sinLatitude, longitude, x, y);
    c.SetProjected(x, y);
    return true;
}

bool ProjectionStep::Inverse(Coordinate& c) const {
    double x, y, sinLatitude, cosLatitude, longitude;
    c.Projected(x, y);
    projection_.Inverse(x, y, sinLatitude, cosLatitude, longitude);
    c.SetSineCosine(sinLatitude, cosLatitude, longitude, ellipsoid_);
    c.height = 0.0;
    return true;
}
