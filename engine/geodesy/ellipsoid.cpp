/*
 * Derives eccentricity terms from an axis and inverse flattening, and shares two constant
 * ellipsoids by reference.
 */
#include "ellipsoid.h"

#include <cmath>


Ellipsoid Ellipsoid::FromInverseFlattening(double semiMajorAxis, double inverseFlattening) {
    const double f = 1.0 / inverseFlattening;
    Ellipsoid ellipsoid;
    ellipsoid.a = semiMajorAxis;
    // With b = a(1 - f), this is 1 - (b/a)^2, about 0.00669 for GRS80.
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
    // Built on first call, so static initialisers elsewhere may use it.
    static const Ellipsoid ellipsoid = Ellipsoid::FromInverseFlattening(6377397.155, 299.1528128);
    return ellipsoid;
}
