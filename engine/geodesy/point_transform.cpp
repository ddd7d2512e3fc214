#include "point_transform.h"

#include <cmath>
#include <limits>

#include "correction_grid.h"
#include "itrf_epoch.h"
#include "rigorous_rd.h"
#include "transform_steps.h"

PointTransform::PointTransform(const TransformOptions& options) : options_(options) {
    if (options.method == TransformMethod::Polynomial) {
        steps_.push_back(std::make_unique<PolynomialStep>());
        return;
    }
    if (options.hasEpoch)
        steps_.push_back(std::make_unique<SimilarityStep>(ItrfToEtrf2000(options.epoch), false, Grs80(), Grs80()));
    auto datumShift = std::make_unique<SimilarityStep>(AmersfoortToEtrs89(), true, Grs80(), Bessel1841());
    if (options.grid != nullptr) {
        // The grid's file runs from Bessel to ETRS89: inverted here.
        steps_.push_back(
            std::make_unique<GridShiftStep>(*options.grid, true, Grs80(), Bessel1841(), datumShift.get()));
        fallbacks_.push_back(std::move(datumShift));
    } else {
        steps_.push_back(std::move(datumShift));
    }
    steps_.push_back(std::make_unique<ProjectionStep>(RdProjection(), Bessel1841()));
}

bool PointTransform::Apply(double first, double second, double& outFirst, double& outSecond) const {
    // A coordinate that is no number has no position: NaN out, which every
    // format writes as such and InConversionArea counts, rather than
    // infinities sent through the iterations and the grid.
    if (!std::isfinite(first) || !std::isfinite(second)) {
        outFirst = outSecond = std::numeric_limits<double>::quiet_NaN();
        return true;
    }
    bool allDone = true;
    if (!options_.reverse) {
        Coordinate c = Coordinate::FromDegrees(first, second, 0.0);
        for (const auto& step : steps_) allDone &= step->Forward(c);
        c.Projected(outFirst, outSecond);
    } else {
        Coordinate c = Coordinate::FromProjected(first, second);
        for (auto step = steps_.rbegin(); step != steps_.rend(); ++step) allDone &= (*step)->Inverse(c);
        c.Degrees(outFirst, outSecond);
    }
    return allDone;
}
