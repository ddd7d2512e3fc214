#include "point_transform.h"

#include <cmath>
#include <limits>

#include "correction_grid.h"
#include "grid_edge.h"
#include "itrf_epoch.h"
#include "rdnaptrans_forward.h"
#include "rigorous_rd.h"
#include "transform_steps.h"

ConversionArea AreaOf(TransformMethod method) {
    if (method == TransformMethod::Rigorous) return ConversionArea{50.75, 53.7, 3.2, 7.22};
    if (method == TransformMethod::Rdnaptrans) return ConversionArea{50.0, 56.0, 2.0, 8.0, kGridEdgeDegrees};
    return ConversionArea{50.0, 56.0, 2.0, 8.0};
}

PointTransform::PointTransform(const TransformOptions& options)
    : options_(options), area_(AreaOf(options.method)) {
    if (options.method == TransformMethod::Polynomial) {
        steps_.push_back(std::make_unique<PolynomialStep>());
        return;
    }
    // Without NSGI's grids there is no RDNAPTRANS: no steps, and every
    // point comes out as NaN rather than as a result without its grids.
    if (options.method == TransformMethod::Rdnaptrans && options.nsgi == nullptr) return;
    fixedHeight_ = kFixedEtrsHeight;
    // Heights through the rigorous similarity: the record's ETRS89 height
    // goes in before anything (the epoch's similarity included), the Bessel
    // height comes out after the datum shift. A grid shift has no height to
    // give, so heights go with the similarity alone.
    const bool carryHeights =
        options.heights && options.method == TransformMethod::Rigorous && options.grid == nullptr;
    if (carryHeights) steps_.push_back(std::make_unique<CarryHeightStep>(true));
    if (options.hasEpoch)
        steps_.push_back(std::make_unique<SimilarityStep>(ItrfToEtrf2000(options.epoch), false, Grs80(), Grs80()));
    if (options.heights && options.nsgi != nullptr)
        steps_.push_back(std::make_unique<QuasiGeoidStep>(*options.nsgi->quasiGeoid));
    if (options.method == TransformMethod::Rdnaptrans) {
        // The similarity takes ETRS89 at NSGI's fixed height to
        // pseudo-Bessel, whatever the point's own height (the correction
        // grid was made so), and back, by NSGI's similarity of that
        // direction, to that height; the correction grid, whose file runs
        // from RD Bessel to pseudo-Bessel, inverted takes pseudo-Bessel to
        // RD Bessel. Outside the grid the correction is zero.
        steps_.push_back(std::make_unique<SimilarityStep>(Etrs89ToRdBessel2018(), RdBesselToEtrs89_2018(), Grs80(),
                                                          Bessel1841(), kFixedEtrsHeight));
        steps_.push_back(std::make_unique<GridShiftStep>(*options.nsgi->rdCorrection, true, Bessel1841(),
                                                         Bessel1841(), nullptr));
        if (!options.reverse && !options.hasEpoch)
            rdnaptransForward_ = std::make_unique<RdnaptransForward>(
                *options.nsgi->rdCorrection, options.heights ? options.nsgi->quasiGeoid : nullptr, kFixedEtrsHeight);
    } else {
        // Back at the Bessel height that gives the 43 m forward took, as
        // rdnaptrans goes back, so that a point there and back returns to
        // itself (with heights the record's own go through instead).
        auto datumShift = std::make_unique<SimilarityStep>(
            AmersfoortToEtrs89(), true, Grs80(), Bessel1841(),
            carryHeights ? std::numeric_limits<double>::quiet_NaN() : kFixedEtrsHeight);
        if (options.grid != nullptr) {
            // The grid's file runs from Bessel to ETRS89: inverted here.
            steps_.push_back(
                std::make_unique<GridShiftStep>(*options.grid, true, Grs80(), Bessel1841(), datumShift.get()));
            fallbacks_.push_back(std::move(datumShift));
        } else {
            steps_.push_back(std::move(datumShift));
            if (carryHeights) steps_.push_back(std::make_unique<CarryHeightStep>(false));
        }
    }
    steps_.push_back(std::make_unique<ProjectionStep>(
        options.method == TransformMethod::Rdnaptrans ? RdProjection2018() : RdProjection(), Bessel1841()));
}

PointTransform::~PointTransform() = default;

bool PointTransform::Apply(double first, double second, double& outFirst, double& outSecond) const {
    double unused;
    // Almost every point a user converts: straight to the fused function.
    if (rdnaptransForward_ && std::isfinite(first) && std::isfinite(second)) {
        rdnaptransForward_->Apply(first, second, std::numeric_limits<double>::quiet_NaN(), outFirst, outSecond,
                                  unused);
        return true;
    }
    return Apply(first, second, std::numeric_limits<double>::quiet_NaN(), outFirst, outSecond, unused);
}

bool PointTransform::Apply(double first, double second, double third, double& outFirst, double& outSecond,
                           double& outThird) const {
    // A coordinate that is no number has no position: NaN out, which every
    // format writes as such and the area check counts, rather than
    // infinities sent through the iterations and the grid. A height that is
    // no number is only that: the position does not depend on it (the
    // similarity takes NSGI's fixed height).
    if (!std::isfinite(first) || !std::isfinite(second) || steps_.empty()) {
        outFirst = outSecond = outThird = std::numeric_limits<double>::quiet_NaN();
        return true;
    }
    if (rdnaptransForward_) {
        rdnaptransForward_->Apply(first, second, third, outFirst, outSecond, outThird);
        return true;
    }
    bool allDone = true;
    if (!options_.reverse) {
        Coordinate c = Coordinate::FromDegrees(first, second, fixedHeight_);
        c.recordHeight = third;
        for (const auto& step : steps_) allDone &= step->Forward(c);
        c.Projected(outFirst, outSecond);
        outThird = c.recordHeight;
    } else {
        Coordinate c = Coordinate::FromProjected(first, second);
        c.recordHeight = third;
        for (auto step = steps_.rbegin(); step != steps_.rend(); ++step) allDone &= (*step)->Inverse(c);
        c.Degrees(outFirst, outSecond);
        outThird = c.recordHeight;
    }
    return allDone;
}

int PointTransform::ApplyBatch(const double* first, const double* second, const double* third, double* outFirst,
                               double* outSecond, double* outThird, bool* outsideGrid, int count) const {
    const bool heights = third != nullptr && outThird != nullptr;
    int outside = 0;
    if (!rdnaptransForward_) {
        for (int i = 0; i < count; ++i) {
            const bool done = heights ? Apply(first[i], second[i], third[i], outFirst[i], outSecond[i], outThird[i])
                                      : Apply(first[i], second[i], outFirst[i], outSecond[i]);
            if (outsideGrid != nullptr) outsideGrid[i] = !done;
            outside += done ? 0 : 1;
        }
        return outside;
    }
    // The fused function's batch, which leaves a point it does not take
    // (far off, or no number) to Apply.
    constexpr int kBlock = 64;
    for (int start = 0; start < count; start += kBlock) {
        const int n = count - start < kBlock ? count - start : kBlock;
        bool done[kBlock];
        rdnaptransForward_->NearBatch(first + start, second + start, outFirst + start, outSecond + start, done, n);
        for (int i = 0; i < n; ++i) {
            const int k = start + i;
            if (!done[i]) {
                if (heights)
                    Apply(first[k], second[k], third[k], outFirst[k], outSecond[k], outThird[k]);
                else
                    Apply(first[k], second[k], outFirst[k], outSecond[k]);
            } else if (heights) {
                outThird[k] = rdnaptransForward_->NapHeight(first[k], second[k], third[k]);
            }
        }
    }
    if (outsideGrid != nullptr)
        for (int i = 0; i < count; ++i) outsideGrid[i] = false;
    return 0;
}
