// RDNAPTRANS 2018 forward (ETRS89 latitude and longitude to RD x, y, and
// with heights the NAP height) in one function: the same operations in the
// same order as the steps PointTransform chains for the method (quasi-geoid,
// similarity at NSGI's fixed height, the correction grid inverted, the
// projection), so the same bits, without the steps' virtual calls and the
// conversions between a Coordinate's forms that a chain of general steps
// needs. Almost every point a user converts takes this path, most of them
// through the batch.
#pragma once

#include <limits>

#include "correction_grid.h"
#include "ellipsoid.h"
#include "helmert.h"
#include "oblique_stereographic.h"
#include "quasi_geoid.h"

class RdnaptransForward {
public:
    // `geoid` may be null when no heights are asked for; both grids must
    // outlive this.
    RdnaptransForward(const CorrectionGrid& rdCorrection, const QuasiGeoid* geoid, double fixedEtrsHeight);

    // Latitude and longitude in degrees, finite; the ETRS89 height in
    // (NaN for none) and the NAP height out (NaN where the quasi-geoid has
    // no value, or without a geoid: the height given).
    void Apply(double latitude, double longitude, double height, double& x, double& y, double& napHeight) const;

    // The x and y of Apply for `count` points: the points in and around the
    // Netherlands (each value as Apply gives it) in vector lanes a block at
    // a time, the correction grid point by point between the blocks' two
    // halves; done[i] false for every other point, whose x and y are then
    // left to Apply.
    void NearBatch(const double* latitude, const double* longitude, double* x, double* y, bool* done,
                   int count) const;

    // Apply's NAP height alone.
    inline double NapHeight(double latitude, double longitude, double height) const;

    // One point's halves of the batch, without a branch (vector lanes take
    // them): ETRS89 to the RD Bessel latitude (phi, its sine and cosine)
    // and longitude before the correction; and from those, with the
    // correction (0 where the grid has none), to x and y. Each false for a
    // point that Apply takes another way.
    inline bool BesselNear(double latitude, double longitude, double& phi, double& lambda, double& sinLatitude,
                           double& cosLatitude) const;
    inline bool ProjectNear(double sinLatitude, double cosLatitude, double lambda, double dPhi, double dLambda,
                            double& x, double& y) const;

private:
    const CorrectionGrid& grid_;
    const QuasiGeoid* geoid_;
    double fixedHeight_;
    Helmert etrsToBessel_;
    ObliqueStereographic projection_;
    // Copies, not references: the batch's loops keep them in registers
    // rather than read them anew after each store.
    Ellipsoid grs80_;
    Ellipsoid bessel_;
    bool smallShifts_;  // GridShiftStep's choice: move the latitude's sine by the correction
};

inline double RdnaptransForward::NapHeight(double latitude, double longitude, double height) const {
    // H = h - N at the ETRS89 position (QuasiGeoidStep).
    if (geoid_ == nullptr) return height;
    double n;
    return height - (geoid_->Height(latitude, longitude, n) ? n : std::numeric_limits<double>::quiet_NaN());
}

inline bool RdnaptransForward::BesselNear(double latitude, double longitude, double& phi, double& lambda,
                                          double& sinLatitude, double& cosLatitude) const {
    double sinPhi, cosPhi, sinLambda, cosLambda;
    bool taken = pmath::SinCosNearQuarterTurn(latitude * pmath::kRadiansPerDegree, sinPhi, cosPhi);
    taken &= pmath::SinCosSmall(longitude * pmath::kRadiansPerDegree, sinLambda, cosLambda);
    const Geocentric bessel =
        etrsToBessel_.Forward(GeodeticToGeocentric(grs80_, sinPhi, cosPhi, sinLambda, cosLambda, fixedHeight_));
    double t;
    taken &= GeocentricToGeodeticNearGreenwich(bessel_, bessel, t, lambda);
    const double root = std::sqrt(1.0 + t * t);
    sinLatitude = t / root;
    cosLatitude = 1.0 / root;
    taken &= pmath::AtanOfLatitudeTangentNear(t, phi);
    return taken;
}

inline bool RdnaptransForward::ProjectNear(double sinLatitude, double cosLatitude, double lambda, double dPhi,
                                           double dLambda, double& x, double& y) const {
    // Without a correction d is 0 and the sums are the sine and the
    // longitude themselves: neither is -0 here (BesselNear takes positive
    // latitudes and no longitude west of Greenwich).
    double shiftedSine, shiftedCosine;
    ShiftSineCosine(sinLatitude, cosLatitude, dPhi, shiftedSine, shiftedCosine);
    return projection_.ForwardNearOrigin(shiftedSine, lambda + dLambda, x, y);
}
