#include "coordinate.h"

#include <cmath>

#include "portable_math.h"

Coordinate Coordinate::FromDegrees(double latitude, double longitude, double height) {
    Coordinate c;
    c.SetDegrees(latitude, longitude, Grs80());
    c.height = height;
    return c;
}

Coordinate Coordinate::FromProjected(double x, double y) {
    Coordinate c;
    c.SetProjected(x, y);
    return c;
}

void Coordinate::FromGeocentric(double& tanLatitude, double& longitude) const {
    GeocentricToGeodetic(*ellipsoid_, Geocentric{a_, b_, c_}, tanLatitude, longitude);
}

void Coordinate::Degrees(double& latitude, double& longitude) const {
    if (form_ == Form::Degrees) {
        latitude = a_;
        longitude = b_;
        return;
    }
    Radians(latitude, longitude);
    latitude *= pmath::kDegreesPerRadian;
    longitude *= pmath::kDegreesPerRadian;
}

void Coordinate::Radians(double& latitude, double& longitude) const {
    switch (form_) {
        case Form::Degrees:
            latitude = a_ * pmath::kRadiansPerDegree;
            longitude = b_ * pmath::kRadiansPerDegree;
            return;
        case Form::Radians:
            latitude = a_;
            longitude = b_;
            return;
        case Form::SineCosine:
            latitude = pmath::Atan2(a_, b_);
            longitude = c_;
            return;
        case Form::Geocentric: {
            double t;
            FromGeocentric(t, longitude);
            latitude = pmath::Atan(t);
            return;
        }
        case Form::Projected: break;
    }
    latitude = longitude = std::nan("");
}

void Coordinate::SineLatitude(double& sinLatitude, double& longitude) const {
    double t;
    switch (form_) {
        case Form::SineCosine:
            sinLatitude = a_;
            longitude = c_;
            return;
        case Form::Geocentric:
            FromGeocentric(t, longitude);
            break;
        default: {
            double latitude;
            Radians(latitude, longitude);
            sinLatitude = pmath::Sin(latitude);
            return;
        }
    }
    sinLatitude = t / std::sqrt(1.0 + t * t);
}

void Coordinate::SineCosineRadians(double& sinLatitude, double& cosLatitude, double& latitude,
                                   double& longitude) const {
    switch (form_) {
        case Form::SineCosine:
            sinLatitude = a_;
            cosLatitude = b_;
            latitude = pmath::Atan2(a_, b_);
            longitude = c_;
            return;
        case Form::Geocentric: {
            double t;
            FromGeocentric(t, longitude);
            const double root = std::sqrt(1.0 + t * t);
            sinLatitude = t / root;
            cosLatitude = 1.0 / root;
            latitude = pmath::AtanOfLatitudeTangent(t);
            return;
        }
        default:
            Radians(latitude, longitude);
            pmath::SinCos(latitude, sinLatitude, cosLatitude);
            return;
    }
}

Geocentric Coordinate::ToGeocentric() const {
    if (form_ == Form::Geocentric) return Geocentric{a_, b_, c_};
    double sinLatitude, cosLatitude, longitude;
    if (form_ == Form::SineCosine) {
        sinLatitude = a_;
        cosLatitude = b_;
        longitude = c_;
    } else {
        double latitude;
        Radians(latitude, longitude);
        pmath::SinCos(latitude, sinLatitude, cosLatitude);
    }
    double sinLongitude, cosLongitude;
    pmath::SinCos(longitude, sinLongitude, cosLongitude);
    return GeodeticToGeocentric(*ellipsoid_, sinLatitude, cosLatitude, sinLongitude, cosLongitude, height);
}

void Coordinate::Projected(double& x, double& y) const {
    if (form_ == Form::Projected) {
        x = a_;
        y = b_;
    } else {
        x = y = std::nan("");
    }
}

void Coordinate::SetDegrees(double latitude, double longitude, const Ellipsoid& ellipsoid) {
    form_ = Form::Degrees;
    ellipsoid_ = &ellipsoid;
    a_ = latitude;
    b_ = longitude;
}

void Coordinate::SetRadians(double latitude, double longitude, const Ellipsoid& ellipsoid) {
    form_ = Form::Radians;
    ellipsoid_ = &ellipsoid;
    a_ = latitude;
    b_ = longitude;
}

void Coordinate::SetSineCosine(double sinLatitude, double cosLatitude, double longitude, const Ellipsoid& ellipsoid) {
    form_ = Form::SineCosine;
    ellipsoid_ = &ellipsoid;
    a_ = sinLatitude;
    b_ = cosLatitude;
    c_ = longitude;
}

void Coordinate::SetGeocentric(const Geocentric& point, const Ellipsoid& ellipsoid) {
    form_ = Form::Geocentric;
    ellipsoid_ = &ellipsoid;
    a_ = point.x;
    b_ = point.y;
    c_ = point.z;
}

void Coordinate::SetProjected(double x, double y) {
    form_ = Form::Projected;
    a_ = x;
    b_ = y;
}
