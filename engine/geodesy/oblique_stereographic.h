// The oblique stereographic projection (EPSG method 9809): the ellipsoid
// onto Gauss's conformal sphere, then a stereographic projection of the
// sphere from the point opposite the origin.
#pragma once

#include <cmath>

#include "ellipsoid.h"
#include "portable_math.h"

namespace stereographic_series {

// atanh t for |t| <= 0.0125: e atanh(e sin) of a latitude near the
// origin's, less the origin's, for eccentricities up to 0.1. The series to
// t^7 leaves out less than 1e-19 of that term, which is itself below
// 1/100 of the isometric latitude's difference.
inline double AtanhOfSmall(double t) {
    const double t2 = t * t;
    return t + t * t2 * pmath::HornerFirst<3>(pmath::kAtanhTerms, t2);
}

// e^r for |r| <= 0.26, to r^13: the next term is below 1e-19.
inline double ExpOfSmall(double r) { return pmath::HornerFirst<14>(pmath::kExpTerms, r); }

}  // namespace stereographic_series

class ObliqueStereographic {
public:
    // Origin latitude and longitude in degrees, scale at the origin, false
    // easting and northing in metres.
    ObliqueStereographic(const Ellipsoid& ellipsoid, double latitude0, double longitude0, double k0,
                         double falseEasting, double falseNorthing);

    // Latitude given by its sine, longitude in radians, to easting and
    // northing in metres.
    void Forward(double sinLatitude, double longitude, double& easting, double& northing) const;

    // Forward of a point within about 4 degrees of latitude of the origin
    // and 8 of its longitude (the Netherlands and well around), by the
    // same operations without a branch, so that a loop over many points
    // can run it in vector lanes; false for every other point, whose
    // values here mean nothing.
    inline bool ForwardNearOrigin(double sinLatitude, double longitude, double& easting, double& northing) const;

    // Easting and northing to the latitude's sine and cosine and the
    // longitude in radians.
    void Inverse(double easting, double northing, double& sinLatitude, double& cosLatitude,
                 double& longitude) const;

private:
    // e^-2|q| for the conformal isometric latitude q of a latitude near the
    // origin's, the cheap way, without a branch; false farther off.
    inline bool ExpConformalNearOrigin(double sinLatitude, double& w) const;

    double e_;
    double e2_;
    double lambda0_;     // origin longitude, radians
    double n_;           // longitudes on the sphere are n times those on the ellipsoid
    double halfLogC_;    // conformal isometric latitude = n * isometric latitude + halfLogC_
    double sinChi0_;     // the origin's latitude on the sphere
    double cosChi0_;
    double sinPhi0_;     // the origin's latitude on the ellipsoid
    double expChi0_;     // e^-2q at the origin, q its conformal isometric latitude
    double diameter_;    // 2 R k0, R the sphere's radius
    double falseEasting_;
    double falseNorthing_;
};

inline bool ObliqueStereographic::ExpConformalNearOrigin(double sinLatitude, double& w) const {
    // atanh a - atanh b = atanh((a - b) / (1 - a b)): the isometric latitude
    // as its difference from the origin's, whose arguments stay below 1/8
    // within about 4 degrees of latitude of it, so that neither the
    // logarithm of a general atanh nor the range reduction of a general exp
    // is needed. a - b is exact, the two latitudes' sines being so close.
    const double d = sinLatitude - sinPhi0_;
    const double t = d / (1.0 - sinLatitude * sinPhi0_);
    const double te = e_ * d / (1.0 - e2_ * (sinLatitude * sinPhi0_));
    const double dq = n_ * (pmath::AtanhKernel(t) - e_ * stereographic_series::AtanhOfSmall(te));
    // |2 dq| <= 0.26: the exp series needs no reduction.
    w = expChi0_ * stereographic_series::ExpOfSmall(-2.0 * dq);
    return std::fabs(t) <= 0.125;
}

inline bool ObliqueStereographic::ForwardNearOrigin(double sinLatitude, double longitude, double& easting,
                                                    double& northing) const {
    // Forward's way where the latitude is near the origin's and the angle
    // on the sphere from its meridian small: Forward's own values there.
    double w;
    const bool taken = ExpConformalNearOrigin(sinLatitude, w);
    const double sinChi = (1.0 - w) / (1.0 + w);
    const double cosChi = 2.0 * std::sqrt(w) / (1.0 + w);
    const double dl = longitude - lambda0_;
    double sinDl, cosDl;
    // Within kSmallAngle, dl is within half a turn: n is about 1.
    const bool small = pmath::SinCosSmall(n_ * dl, sinDl, cosDl);
    const double k = diameter_ / (1.0 + sinChi * sinChi0_ + cosChi * cosChi0_ * cosDl);
    easting = falseEasting_ + k * cosChi * sinDl;
    northing = falseNorthing_ + k * (sinChi * cosChi0_ - cosChi * sinChi0_ * cosDl);
    return taken & small;
}
