#include "point_transform.h"

#include <cmath>
#include <limits>

#include "correction_grid.h"
#include "itrf_epoch.h"
#include "portable_math.h"
#include "rd_polynomial_inverse.h"
#include "dialog_polynomial.h"

PointTransform::PointTransform(const TransformOptions& options)
    : options_(options), itrfToEtrs_(ItrfToEtrf2000(options.hasEpoch ? options.epoch : 2010.0)) {}

bool PointTransform::Apply(double first, double second, double& outFirst, double& outSecond) const {
    // A coordinate that is no number has no position: NaN out, which every
    // format writes as such and InConversionArea counts, rather than
    // infinities sent through the iterations and the grid.
    if (!std::isfinite(first) || !std::isfinite(second)) {
        outFirst = outSecond = std::numeric_limits<double>::quiet_NaN();
        return true;
    }
    if (options_.reverse) return Reverse(first, second, outFirst, outSecond);
    return Forward(first, second, outFirst, outSecond);
}

bool PointTransform::Forward(double latitude, double longitude, double& x, double& y) const {
    if (options_.method == TransformMethod::Polynomial) {
        PolynomialToRd(latitude, longitude, x, y);
        return true;
    }
    Geocentric etrs = Grs80FromDegrees(latitude, longitude);
    if (options_.hasEpoch) etrs = itrfToEtrs_.Forward(etrs);
    if (!options_.grid) {
        rigorous_.EtrsToRd(etrs, x, y);
        return true;
    }
    double phi = latitude * pmath::kRadiansPerDegree;
    double lambda = longitude * pmath::kRadiansPerDegree;
    if (options_.hasEpoch) {
        double t;
        GeocentricToGeodetic(Grs80(), etrs, t, lambda);
        phi = pmath::Atan(t);
    }
    double besselPhi, besselLambda;
    if (options_.grid->Inverse(phi, lambda, besselPhi, besselLambda)) {
        rigorous_.BesselToRd(besselPhi, besselLambda, x, y);
        return true;
    }
    rigorous_.EtrsToRd(etrs, x, y);
    return false;
}

bool PointTransform::Reverse(double x, double y, double& latitude, double& longitude) const {
    if (options_.method == TransformMethod::Polynomial) {
        PolynomialFromRd(x, y, latitude, longitude);
        return true;
    }
    bool inGrid = false;
    Geocentric etrs;
    if (options_.grid) {
        double besselPhi, besselLambda, phi, lambda;
        rigorous_.RdToBessel(x, y, besselPhi, besselLambda);
        if (options_.grid->Forward(besselPhi, besselLambda, phi, lambda)) {
            inGrid = true;
            if (!options_.hasEpoch) {
                latitude = phi * pmath::kDegreesPerRadian;
                longitude = lambda * pmath::kDegreesPerRadian;
                return true;
            }
            double sinPhi, cosPhi, sinLambda, cosLambda;
            pmath::SinCos(phi, sinPhi, cosPhi);
            pmath::SinCos(lambda, sinLambda, cosLambda);
            etrs = GeodeticToGeocentric(Grs80(), sinPhi, cosPhi, sinLambda, cosLambda, 0.0);
        }
    }
    if (!inGrid) etrs = rigorous_.RdToEtrs(x, y);
    if (options_.hasEpoch) etrs = itrfToEtrs_.Inverse(etrs);
    Grs80ToDegrees(etrs, latitude, longitude);
    return inGrid || !options_.grid;
}
