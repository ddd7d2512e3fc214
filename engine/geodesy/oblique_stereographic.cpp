#include "oblique_stereographic.h"

#include <cmath>

#include "portable_math.h"

namespace {

// The isometric latitude, ln(tan(pi/4 + lat/2) ((1 - e sin)/(1 + e sin))^(e/2)).
inline double IsometricLatitude(double sinLatitude, double e) {
    return pmath::Atanh(sinLatitude) - e * pmath::Atanh(e * sinLatitude);
}

}  // namespace

ObliqueStereographic::ObliqueStereographic(const Ellipsoid& ellipsoid, double latitude0, double longitude0,
                                           double k0, double falseEasting, double falseNorthing)
    : e_(ellipsoid.e),
      e2_(ellipsoid.e2),
      lambda0_(longitude0 * pmath::kRadiansPerDegree),
      falseEasting_(falseEasting),
      falseNorthing_(falseNorthing) {
    double sinPhi0, cosPhi0;
    pmath::SinCos(latitude0 * pmath::kRadiansPerDegree, sinPhi0, cosPhi0);
    const double w = 1.0 - e2_ * sinPhi0 * sinPhi0;
    // R = sqrt(rho0 nu0), the geometric mean of the radii of curvature at the origin.
    const double radius = ellipsoid.a * std::sqrt(ellipsoid.one_minus_e2) / w;
    const double cos2 = cosPhi0 * cosPhi0;
    n_ = std::sqrt(1.0 + e2_ * cos2 * cos2 / ellipsoid.one_minus_e2);
    // The sphere's origin latitude chi0 has sin chi0 = sin phi0 / n, and c
    // makes the origin's conformal isometric latitude atanh(sin chi0).
    sinChi0_ = sinPhi0 / n_;
    cosChi0_ = std::sqrt((1.0 - sinChi0_) * (1.0 + sinChi0_));
    halfLogC_ = pmath::Atanh(sinChi0_) - n_ * IsometricLatitude(sinPhi0, e_);
    diameter_ = 2.0 * radius * k0;
    sinPhi0_ = sinPhi0;
    expChi0_ = (1.0 - sinChi0_) / (1.0 + sinChi0_);  // tanh q0 = sin chi0
}

namespace {

constexpr double kHalfTurn = pmath::kPi;

}  // namespace

void ObliqueStereographic::Forward(double sinLatitude, double longitude, double& easting,
                                   double& northing) const {
    if (ForwardNearOrigin(sinLatitude, longitude, easting, northing)) return;
    // The point on the sphere: sin chi = tanh(q), cos chi = sech(q), from
    // e^-2|q|, which cannot overflow.
    double w, sinChi;
    if (ExpConformalNearOrigin(sinLatitude, w)) {
        sinChi = (1.0 - w) / (1.0 + w);  // tanh q for either sign: w is near 1 here
    } else {
        const double q = n_ * IsometricLatitude(sinLatitude, e_) + halfLogC_;
        w = pmath::Exp(-2.0 * std::fabs(q));
        sinChi = std::copysign((1.0 - w) / (1.0 + w), q);
    }
    const double cosChi = 2.0 * std::sqrt(w) / (1.0 + w);
    // The longitude from the origin's, within half a turn: the sphere's
    // longitude is n times it, so a turn too many would be n turns, not one
    // (a datum shift can carry a longitude of 180 degrees across the date line).
    double dl = longitude - lambda0_;
    if (dl > kHalfTurn) dl -= 2.0 * kHalfTurn;
    else if (dl < -kHalfTurn) dl += 2.0 * kHalfTurn;
    double sinDl, cosDl;
    pmath::SinCos(n_ * dl, sinDl, cosDl);
    const double k = diameter_ / (1.0 + sinChi * sinChi0_ + cosChi * cosChi0_ * cosDl);
    easting = falseEasting_ + k * cosChi * sinDl;
    northing = falseNorthing_ + k * (sinChi * cosChi0_ - cosChi * sinChi0_ * cosDl);
}

void ObliqueStereographic::Inverse(double easting, double northing, double& sinLatitude,
                                   double& cosLatitude, double& longitude) const {
    // In units of the sphere's diameter (times k0), the distance from the
    // origin is tan(c/2), c the angle at the sphere's centre; with
    // sin c = 2t/(1+t^2) and cos c = (1-t^2)/(1+t^2) the spherical
    // inverse needs no trigonometry but one atan2.
    const double x = (easting - falseEasting_) / diameter_;
    const double y = (northing - falseNorthing_) / diameter_;
    const double t2 = x * x + y * y;
    const double sinChi = ((1.0 - t2) * sinChi0_ + 2.0 * y * cosChi0_) / (1.0 + t2);
    const double dl = pmath::Atan2(2.0 * x, (1.0 - t2) * cosChi0_ - 2.0 * y * sinChi0_);
    longitude = lambda0_ + dl / n_;

    // The isometric latitude on the ellipsoid, and the latitude whose
    // isometric latitude it is: one fixed point step from the sphere's
    // latitude leaves sin(lat) about 5e-5 out, and two steps of Newton's
    // method on sin(lat) take that to 1e-9 and then below rounding.
    const double psi = (pmath::Atanh(sinChi) - halfLogC_) / n_;
    const double e = e_;
    double s = pmath::Tanh(psi + e * pmath::Atanh(e * pmath::Tanh(psi)));
    for (int i = 0; i < 2; ++i) {
        const double f = IsometricLatitude(s, e) - psi;
        const double slope = (1.0 - e2_) / ((1.0 - s * s) * (1.0 - e2_ * s * s));
        s -= f / slope;
    }
    sinLatitude = s;
    cosLatitude = std::sqrt((1.0 - s) * (1.0 + s));
}
