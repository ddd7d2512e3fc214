#include "rd_polynomial_inverse.h"

#include <cmath>
#include <limits>

#include "rd_polynomial.h"
#include "dialog_polynomial.h"

namespace {

// The Jacobian only steers the steps; each residual comes from
// PolynomialToRd itself, so a slightly different Jacobian would cost an
// iteration, never accuracy.
using namespace rd_polynomial;

// d(sum)/dP and d(sum)/dL at (P, L), from the powers P^0..P^3 and L^0..L^4.
template <std::size_t N>
void Derivatives(const Term (&terms)[N], const double* powersP, const double* powersL, double& dp, double& dl) {
    dp = 0.0;
    dl = 0.0;
    for (const Term& t : terms) {
        if (t.p > 0) dp += t.coefficient * t.p * powersP[t.p - 1] * powersL[t.l];
        if (t.l > 0) dl += t.coefficient * t.l * powersP[t.p] * powersL[t.l - 1];
    }
}

}  // namespace

bool PolynomialFromRd(double x, double y, double& latitude, double& longitude) {
    // Start from the linear terms alone.
    double lat = kReferenceLatitude + (y - kFalseNorthing) / kTermsY[0].coefficient / kReductionFactor;
    double lon = kReferenceLongitude + (x - kFalseEasting) / kTermsX[0].coefficient / kReductionFactor;
    // Three steps reach a micrometre over the Netherlands; a few more cover
    // points far outside, and a step below 1e-13 degrees (10 nm) ends it.
    for (int i = 0; i < 12; ++i) {
        double fx, fy;
        PolynomialToRd(lat, lon, fx, fy);
        const double p = (lat - kReferenceLatitude) * kReductionFactor;
        const double l = (lon - kReferenceLongitude) * kReductionFactor;
        const double powersP[4] = {1.0, p, p * p, p * p * p};
        const double powersL[5] = {1.0, l, l * l, l * l * l, l * l * l * l};
        double xp, xl, yp, yl;
        Derivatives(kTermsX, powersP, powersL, xp, xl);
        Derivatives(kTermsY, powersP, powersL, yp, yl);
        // Solve J (dP, dL) = residual, then degrees = units / 0.36.
        const double rx = x - fx;
        const double ry = y - fy;
        const double determinant = xp * yl - xl * yp;
        const double dp = (rx * yl - xl * ry) / determinant;
        const double dl = (xp * ry - rx * yp) / determinant;
        lat += dp / kReductionFactor;
        lon += dl / kReductionFactor;
        if (!std::isfinite(lat) || !std::isfinite(lon)) break;
        if (std::fabs(dp) < 0.36e-13 && std::fabs(dl) < 0.36e-13) {
            latitude = lat;
            longitude = lon;
            return true;
        }
    }
    latitude = longitude = std::numeric_limits<double>::quiet_NaN();
    return false;
}
