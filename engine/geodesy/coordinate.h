// A position on its way through a transformation's steps, held in the form
// the last step gave it: latitude and longitude in degrees or radians (the
// latitude perhaps only as its tangent, or its sine and cosine, as the
// step that made it had them), geocentric X, Y, Z, or projected x, y. A
// step asks for the form it needs; the conversion is made then, from
// exactly what the previous step left, so that no step rounds a value
// another step never needed.
#pragma once

#include "ellipsoid.h"

class Coordinate {
public:
    // Latitude and longitude in degrees on GRS80 (ETRS89, ITRF, WGS84), an
    // ellipsoidal height in metres.
    static Coordinate FromDegrees(double latitude, double longitude, double height);
    static Coordinate FromProjected(double x, double y);

    // The position as latitude and longitude in degrees, in radians, or as
    // the latitude's sine and the longitude in radians; geocentrically on
    // its ellipsoid; projected. Each from whichever form is held.
    void Degrees(double& latitude, double& longitude) const;
    void Radians(double& latitude, double& longitude) const;
    void SineLatitude(double& sinLatitude, double& longitude) const;
    // The latitude in radians and its sine and cosine, the longitude in
    // radians; the sine is SineLatitude's.
    void SineCosineRadians(double& sinLatitude, double& cosLatitude, double& latitude, double& longitude) const;
    Geocentric ToGeocentric() const;
    void Projected(double& x, double& y) const;

    void SetDegrees(double latitude, double longitude, const Ellipsoid& ellipsoid);
    void SetRadians(double latitude, double longitude, const Ellipsoid& ellipsoid);
    void SetSineCosine(double sinLatitude, double cosLatitude, double longitude, const Ellipsoid& ellipsoid);
    void SetGeocentric(const Geocentric& point, const Ellipsoid& ellipsoid);
    void SetProjected(double x, double y);

    // The ellipsoidal height on the current ellipsoid, which the geographic
    // forms carry to the geocentric one (a geocentric position holds its own).
    double height = 0.0;
    // The height the record carries, apart from the one the similarity
    // works with: the ETRS89 ellipsoidal height on the ETRS89 side, the NAP
    // height on RD's; the height steps turn one into the other.
    double recordHeight = 0.0;

    const Ellipsoid& ellipsoid() const { return *ellipsoid_; }

private:
    enum class Form { Degrees, Radians, SineCosine, Geocentric, Projected };

    // The geodetic tangent of the latitude and the longitude of a geocentric position.
    void FromGeocentric(double& tanLatitude, double& longitude) const;

    Form form_ = Form::Degrees;
    const Ellipsoid* ellipsoid_ = nullptr;
    // Degrees and Radians: latitude, longitude; SineCosine: sin, cos
    // latitude, longitude (radians);
    // Geocentric: X, Y, Z; Projected: x, y.
    double a_ = 0.0, b_ = 0.0, c_ = 0.0;
};
