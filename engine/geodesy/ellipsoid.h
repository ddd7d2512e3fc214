// An ellipsoid of revolution, and positions on it as latitude, longitude
// and height or as geocentric X, Y, Z.
#pragma once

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
Geocentric GeodeticToGeocentric(const Ellipsoid& ellipsoid, double sinLatitude, double cosLatitude,
                                double sinLongitude, double cosLongitude, double height);

// The geodetic latitude as its tangent, and the longitude in radians; the
// height is not needed on any path of ours. The latitude is found by fixed
// point iteration, exact for a point on the ellipsoid from the start and
// within 1e-15 of tan latitude after four steps for heights within a few
// kilometres of it.
void GeocentricToGeodetic(const Ellipsoid& ellipsoid, const Geocentric& point, double& tanLatitude,
                          double& longitude);
