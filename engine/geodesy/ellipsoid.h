// An ellipsoid of revolution, and positions on it as latitude, longitude
// and height or as geocentric X, Y, Z.
#pragma once

#include <cmath>
#include <limits>

#include "portable_math.h"

struct Geocentric {
    double x;
    double y;
    double z;
};

struct Ellipsoid {
    double a;    // semi-major axis, metres
    double e2;   // first eccentricity squared
    double e;    // first eccentricity
    double one_minus_e2;

    static Ellipsoid FromInverseFlattening(double semiMajorAxis, double inverseFlattening);
};

// GRS80, the ellipsoid of ETRS89 and ITRF, and Bessel 1841, RD's.
const Ellipsoid& Grs80();
const Ellipsoid& Bessel1841();

// Latitude and longitude given by their sines and cosines, height in metres.
// Inline, as GeocentricToGeodetic: every point of the rigorous methods
// passes through both, and a call costs as much as their arithmetic.
inline Geocentric GeodeticToGeocentric(const Ellipsoid& ellipsoid, double sinLatitude, double cosLatitude,
                                       double sinLongitude, double cosLongitude, double height) {
    const double n = ellipsoid.a / std::sqrt(1.0 - ellipsoid.e2 * sinLatitude * sinLatitude);
    const double r = (n + height) * cosLatitude;
    return {r * cosLongitude, r * sinLongitude, (n * ellipsoid.one_minus_e2 + height) * sinLatitude};
}

// The geodetic latitude as its tangent, and the longitude in radians; the
// height is not needed on any path of ours. The latitude is exact for a
// point on the ellipsoid from the start, then one step of Newton's method
// and one of fixed point iteration leave it within a few units in the last
// place for heights up to 10 km (four fixed point steps would, and cost
// twice the square roots and divisions).
inline double GeodeticLatitudeTangent(const Ellipsoid& ellipsoid, const Geocentric& point) {
    const double p = std::sqrt(point.x * point.x + point.y * point.y);
    // From p = (N + h) cos(lat) and z = (N (1 - e2) + h) sin(lat):
    // tan(lat) = g(t) = (z + e2 N sin(lat)) / p, where e2 N sin(lat) written
    // in t = tan(lat) is e2 a t / sqrt(1 + (1 - e2) t^2). The start is off
    // by about e2 h / a; Newton's step on t - g(t), with
    // g'(t) = e2 a / (p (1 + (1 - e2) t^2)^(3/2)), squares that, and the
    // fixed point step shrinks what rounding and the square leave by
    // e2 cos^2(lat).
    // Products with 1/p and 1/root where quotients would each wait for
    // the one before (the start's own quotient runs beside 1/p).
    const double e2a = ellipsoid.e2 * ellipsoid.a;
    const double inverseP = 1.0 / p;
    double t = point.z / (p * ellipsoid.one_minus_e2);
    const double inverseRoot = 1.0 / std::sqrt(1.0 + ellipsoid.one_minus_e2 * t * t);
    const double g = (point.z + e2a * t * inverseRoot) * inverseP;
    const double slope = e2a * (inverseRoot * inverseRoot * inverseRoot) * inverseP;
    t -= (t - g) / (1.0 - slope);
    return (point.z + e2a * t / std::sqrt(1.0 + ellipsoid.one_minus_e2 * t * t)) * inverseP;
}

inline void GeocentricToGeodetic(const Ellipsoid& ellipsoid, const Geocentric& point, double& tanLatitude,
                                 double& longitude) {
    tanLatitude = GeodeticLatitudeTangent(ellipsoid, point);
    // Within 45 degrees of Greenwich, where Atan2 takes atan(y / x) of this
    // same quotient: its value without its tests for the other quadrants,
    // zeros and infinities.
    const bool nearGreenwich =
        point.x > 0.0 && point.x < std::numeric_limits<double>::infinity() && std::fabs(point.y) <= point.x;
    longitude = nearGreenwich ? pmath::Atan(point.y / point.x) : pmath::Atan2(point.y, point.x);
}

// GeocentricToGeodetic of a point within about 10 degrees of Greenwich's
// meridian (x positive, |y| below 3/16 of it), by the same operations
// without a branch; false for every other point, whose values here mean
// nothing.
inline bool GeocentricToGeodeticNearGreenwich(const Ellipsoid& ellipsoid, const Geocentric& point,
                                              double& tanLatitude, double& longitude) {
    tanLatitude = GeodeticLatitudeTangent(ellipsoid, point);
    return (point.x > 0.0) & (point.x < std::numeric_limits<double>::infinity()) &
           pmath::AtanSmall(point.y / point.x, longitude);
}
