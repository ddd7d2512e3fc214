// libFuzzer target: the bytes of a grid file, mutated from small copies of
// NSGI's grids (corpus-grid/, made by make_grid_seeds.py). Read as either
// kind of grid, it is refused with a sentence or loaded; a loaded grid
// moves no point by more than a datum grid can, either way, and the
// conversions through it give numbers or NaN, never anything undefined.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "correction_grid.h"
#include "point_transform.h"
#include "portable_math.h"

namespace {

// The loader's bound, with room for the interpolation's rounding.
constexpr double kMostMetres = 500.0 + 1e-6;

void Fail(const char* what, double latitude, double longitude, double metres) {
    std::fprintf(stderr, "fuzz_grid: %s at %.9f, %.9f moves by %.3f m\n", what, latitude, longitude, metres);
    std::abort();
}

double Metres(double fromLatitude, double fromLongitude, double toLatitude, double toLongitude) {
    const double north = (toLatitude - fromLatitude) * 6378137.0;
    const double east = (toLongitude - fromLongitude) * 6378137.0 * std::cos(fromLatitude);
    return std::sqrt(north * north + east * east);
}

void CheckGrid(const CorrectionGrid& grid, GridKind kind) {
    for (double latitude = 49.95; latitude <= 56.1; latitude += 0.35) {
        for (double longitude = 1.95; longitude <= 8.1; longitude += 0.35) {
            const double phi = latitude * pmath::kRadiansPerDegree;
            const double lambda = longitude * pmath::kRadiansPerDegree;
            double outPhi, outLambda;
            if (grid.Forward(phi, lambda, outPhi, outLambda)) {
                const double m = Metres(phi, lambda, outPhi, outLambda);
                if (!(m <= kMostMetres)) Fail("Forward", latitude, longitude, m);
            }
            if (grid.Inverse(phi, lambda, outPhi, outLambda)) {
                const double m = Metres(phi, lambda, outPhi, outLambda);
                if (!(m <= kMostMetres)) Fail("Inverse", latitude, longitude, m);
            }
        }
    }
    if (kind != GridKind::BesselToEtrs) return;
    TransformOptions options;
    options.method = TransformMethod::Rigorous;
    options.grid = &grid;
    const PointTransform forward(options);
    options.reverse = true;
    const PointTransform reverse(options);
    double x, y, latitude, longitude;
    forward.Apply(52.0, 5.0, x, y);
    reverse.Apply(x, y, latitude, longitude);
    if (!std::isfinite(latitude) || !std::isfinite(longitude)) Fail("a round trip", 52.0, 5.0, 0.0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    for (GridKind kind : {GridKind::BesselToEtrs, GridKind::RdCorrection}) {
        std::string error;
        const auto grid = CorrectionGrid::Parse(data, size, "fuzz.gsb", kind, error);
        if (!grid) {
            if (error.rfind("Correction grid fuzz.gsb: ", 0) != 0) {
                std::fprintf(stderr, "fuzz_grid: refused without a sentence naming the file: %s\n", error.c_str());
                std::abort();
            }
            continue;
        }
        CheckGrid(*grid, kind);
    }
    return 0;
}
