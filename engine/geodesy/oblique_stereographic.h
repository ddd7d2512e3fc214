// The oblique stereographic projection (EPSG method 9809): the ellipsoid
// onto Gauss's conformal sphere, then a stereographic projection of the
// sphere from the point opposite the origin.
#pragma once

#include "ellipsoid.h"

class ObliqueStereographic {
public:
    // Origin latitude and longitude in degrees, scale at the origin, false
    // easting and northing in metres.
    ObliqueStereographic(const Ellipsoid& ellipsoid, double latitude0, double longitude0, double k0,
                         double falseEasting, double falseNorthing);

    // Latitude given by its sine, longitude in radians, to easting and
    // northing in metres.
    void Forward(double sinLatitude, double longitude, double& easting, double& northing) const;

    // Easting and northing to the latitude's sine and cosine and the
    // longitude in radians.
    void Inverse(double easting, double northing, double& sinLatitude, double& cosLatitude,
                 double& longitude) const;

private:
    // e^-2|q| for the conformal isometric latitude q of a latitude near the
    // origin's, the cheap way; false farther off.
    bool ExpConformalNearOrigin(double sinLatitude, double& w) const;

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
