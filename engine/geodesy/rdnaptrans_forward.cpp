#include "rdnaptrans_forward.h"

#include <cmath>
#include <limits>

#include "portable_math.h"
#include "rd_polynomial.h"
#include "rigorous_rd.h"

RdnaptransForward::RdnaptransForward(const CorrectionGrid& rdCorrection, const QuasiGeoid* geoid,
                                     double fixedEtrsHeight)
    : grid_(rdCorrection),
      geoid_(geoid),
      fixedHeight_(fixedEtrsHeight),
      etrsToBessel_(Etrs89ToRdBessel2018()),
      projection_(RdProjection2018()),
      grs80_(Grs80()),
      bessel_(Bessel1841()),
      smallShifts_(rdCorrection.LargestLatitudeShift() <= kSmallShift) {}

void RdnaptransForward::Apply(double latitude, double longitude, double height, double& x, double& y,
                              double& napHeight) const {
    napHeight = NapHeight(latitude, longitude, height);

    // ETRS89 at the fixed height to pseudo-Bessel, geocentrically (SimilarityStep).
    double sinPhi, cosPhi, sinLambda, cosLambda;
    pmath::SinCos(latitude * pmath::kRadiansPerDegree, sinPhi, cosPhi);
    pmath::SinCos(longitude * pmath::kRadiansPerDegree, sinLambda, cosLambda);
    const Geocentric bessel = etrsToBessel_.Forward(
        GeodeticToGeocentric(grs80_, sinPhi, cosPhi, sinLambda, cosLambda, fixedHeight_));

    // Pseudo-Bessel to RD Bessel by the correction grid inverted
    // (GridShiftStep); outside the grid the correction is zero.
    double t, lambda;
    GeocentricToGeodetic(bessel_, bessel, t, lambda);
    const double root = std::sqrt(1.0 + t * t);
    double sinLatitude = t / root;
    const double phi = pmath::AtanOfLatitudeTangent(t);
    if (smallShifts_) {
        double dPhi, dLambda;
        if (grid_.InverseCorrection(phi, lambda, dPhi, dLambda)) {
            double cosLatitude;
            ShiftSineCosine(sinLatitude, 1.0 / root, dPhi, sinLatitude, cosLatitude);
            lambda += dLambda;
        }
    } else {
        double shiftedPhi, shiftedLambda;
        if (grid_.Inverse(phi, lambda, shiftedPhi, shiftedLambda)) {
            sinLatitude = pmath::Sin(shiftedPhi);
            lambda = shiftedLambda;
        }
    }

    // RD's projection (ProjectionStep).
    projection_.Forward(sinLatitude, lambda, x, y);
}

namespace rdnaptrans_lanes {

// The points whose halves run in vector lanes together: two AVX2 vectors,
// four SSE2 ones.
constexpr int kLanes = 8;

// What the first half leaves for the grid and the second.
// Flags are doubles, 1 or 0, as wide as the lanes' values.
struct BesselLanes {
    double phi[kLanes], lambda[kLanes], sinLatitude[kLanes], cosLatitude[kLanes];
    double taken[kLanes];
};

}  // namespace rdnaptrans_lanes

using rdnaptrans_lanes::BesselLanes;
using rdnaptrans_lanes::kLanes;

namespace {

// A lane's flag as the lanes' doubles: a choice of two constants at the
// end of a lane's work, which SSE2's lanes take as well as AVX2's (the
// mask of pmath::OneIf they do not).
inline double Flag(bool b) { return b ? 1.0 : 0.0; }

}  // namespace

// Each half a function of its own, in an AVX2 version too (the same
// operations, so the same bits), over a block of kLanes points: the
// lanes' work into local arrays, which nothing else can change, so that
// the loops vectorise.
WGS84RD_BATCH_CLONES void RdnaptransBesselLanes(const RdnaptransForward& method, const double* latitude,
                                                 const double* longitude, BesselLanes& lanes) {
    const RdnaptransForward f = method;
    double phi[kLanes], lambda[kLanes], sinLatitude[kLanes], cosLatitude[kLanes], taken[kLanes];
    for (int i = 0; i < kLanes; ++i)
        taken[i] = Flag(
            f.BesselNear(latitude[i], longitude[i], phi[i], lambda[i], sinLatitude[i], cosLatitude[i]));
    for (int i = 0; i < kLanes; ++i) {
        lanes.phi[i] = phi[i];
        lanes.lambda[i] = lambda[i];
        lanes.sinLatitude[i] = sinLatitude[i];
        lanes.cosLatitude[i] = cosLatitude[i];
        lanes.taken[i] = taken[i];
    }
}

WGS84RD_BATCH_CLONES void RdnaptransProjectLanes(const RdnaptransForward& method, const BesselLanes& lanes,
                                                  const double* dPhi, const double* dLambda, double* x, double* y,
                                                  double* taken) {
    const RdnaptransForward f = method;
    double xs[kLanes], ys[kLanes], projected[kLanes];
    for (int i = 0; i < kLanes; ++i)
        projected[i] = Flag(f.ProjectNear(lanes.sinLatitude[i], lanes.cosLatitude[i], lanes.lambda[i], dPhi[i],
                                     dLambda[i], xs[i], ys[i]));
    for (int i = 0; i < kLanes; ++i) {
        x[i] = xs[i];
        y[i] = ys[i];
        taken[i] = projected[i] * lanes.taken[i];
    }
}

void RdnaptransForward::NearBatch(const double* latitude, const double* longitude, double* x, double* y, bool* done,
                                  int count) const {
    if (!smallShifts_) {
        for (int i = 0; i < count; ++i) done[i] = false;
        return;
    }
    for (int first = 0; first < count; first += kLanes) {
        const int n = count - first < kLanes ? count - first : kLanes;
        // A short block's other lanes at the projection's origin, a point
        // the lanes take like any other.
        double lat[kLanes], lon[kLanes];
        for (int i = 0; i < kLanes; ++i) {
            lat[i] = i < n ? latitude[first + i] : 52.156160556;
            lon[i] = i < n ? longitude[first + i] : 5.387638889;
        }
        BesselLanes lanes;
        RdnaptransBesselLanes(*this, lat, lon, lanes);
        double dPhi[kLanes], dLambda[kLanes], xs[kLanes], ys[kLanes];
        double taken[kLanes];
        for (int i = 0; i < kLanes; ++i) {
            // InverseCorrection leaves them as they are where the grid has no correction.
            dPhi[i] = dLambda[i] = 0.0;
            if (lanes.taken[i] != 0.0) grid_.InverseCorrection(lanes.phi[i], lanes.lambda[i], dPhi[i], dLambda[i]);
        }
        RdnaptransProjectLanes(*this, lanes, dPhi, dLambda, xs, ys, taken);
        for (int i = 0; i < n; ++i) {
            x[first + i] = xs[i];
            y[first + i] = ys[i];
            done[first + i] = taken[i] != 0.0;
        }
    }
}
