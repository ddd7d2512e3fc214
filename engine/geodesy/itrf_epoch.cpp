/*
 * Each of the seven parameters is moved linearly from the reference epoch to the one asked for,
 * then converted to the units PositionVector takes.
 */
#include "itrf_epoch.h"

#include "portable_math.h"

namespace {

constexpr double kReferenceEpoch = 2010.0;
constexpr double kRadiansPerMilliarcsecond = pmath::kRadiansPerDegree / 3600000.0;

// Values at 2010.0 and their rates per year: millimetres,
// milliarcseconds and parts per billion.
struct Parameter {
    double value;
    double rate;
};
constexpr Parameter kTx = {54.7, 0.1};
constexpr Parameter kTy = {52.2, 0.1};
constexpr Parameter kTz = {-74.1, -1.9};
constexpr Parameter kRx = {1.701, 0.081};
constexpr Parameter kRy = {10.290, 0.490};
constexpr Parameter kRz = {-16.632, -0.792};
constexpr Parameter kScale = {2.12, 0.11};

inline double At(const Parameter& p, double years) { return p.value + p.rate * years; }

}  // namespace

Helmert ItrfToEtrf2000(double epoch) {
    // Negative before 2010, which runs the rates backwards.
    const double dt = epoch - kReferenceEpoch;
    // At 2020.0 tz is -74.1 - 1.9 * 10 = -93.1 mm, passed as -0.0931 m; the scale's 1e-3 instead
    // turns 3.22 parts per billion into 0.00322 per million.
    return Helmert::PositionVector(At(kTx, dt) * 1e-3, At(kTy, dt) * 1e-3, At(kTz, dt) * 1e-3,
                                   At(kRx, dt) * kRadiansPerMilliarcsecond,
                                   At(kRy, dt) * kRadiansPerMilliarcsecond,
                                   At(kRz, dt) * kRadiansPerMilliarcsecond, At(kScale, dt) * 1e-3);
}
