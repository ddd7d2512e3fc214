#include "ellipsoid.h"

#include <cmath>

#include "portable_math.h"

Ellipsoid Ellipsoid::FromInverseFlattening(double semiMajorAxis, double inverseFlattening) {
    const double f = 1.0 / inverseFlattening;
    Ellipsoid ellipsoid;
    ellipsoid.a = semiMajorAxis;
    ellipsoid.e2 = f * (2.0 - f);
    ellipsoid.e = std::sqrt(ellipsoid.e2);
    ellipsoid.one_minus_e2 = 1.0 - ellipsoid.e2;
    return ellipsoid;
}

const Ellipsoid& Grs80() {
    static const Ellipsoid ellipsoid = Ellipsoid::FromInverseFlattening(6378137.0, 298.257222101);
    return ellipsoid;
}

const Ellipsoid& Bessel1841() {
    static const Ellipsoid ellipsoid = Ellipsoid::FromInverseFlattening(6377397.155, 299.1528128);
    return ellipsoid;
}

Geocentric GeodeticToGeocentric(const Ellipsoid& ellipsoid, double sinLatitude, double cosLatitude,
                                double sinLongitude, double cosLongitude, double height) {
    const double n = ellipsoid.a / std::sqrt(1.0 - ellipsoid.e2 * sinLatitude * sinLatitude);
    const double r = (n + height) * cosLatitude;
    return {r * cosLongitude, r * sinLongitude, (n * ellipsoid.one_minus_e2 + height) * sinLatitude};
}

void GeocentricToGeodetic(const Ellipsoid& ellipsoid, const Geocentric& point, double& tanLatitude,
                          double& longitude) {
    const double p = std::sqrt(point.x * point.x + point.y * point.y);
    // From p = (N + h) cos(lat) and z = (N (1 - e2) + h) sin(lat):
    // tan(lat) = (z + e2 N sin(lat)) / p, where e2 N sin(lat) written in
    // t = tan(lat) is e2 a t / sqrt(1 + (1 - e2) t^2). Each step shrinks
    // the error by about e2 cos^2(lat).
    double t = point.z / (p * ellipsoid.one_minus_e2);
    for (int i = 0; i < 4; ++i) {
        t = (point.z + ellipsoid.e2 * ellipsoid.a * t / std::sqrt(1.0 + ellipsoid.one_minus_e2 * t * t)) / p;
    }
    tanLatitude = t;
    longitude = pmath::Atan2(point.y, point.x);
}
