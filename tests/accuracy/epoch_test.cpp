// ITRF2014 at an epoch in and out, against PROJ's time-dependent
// pipeline for EPSG:8405 followed by the rigorous method, at two epochs,
// with and without a correction grid.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "correction_grid.h"
#include "ntv2_writer.h"
#include "point_transform.h"
#include "proj_reference.h"

namespace {

// Writes one set of grid bytes to `path` for PROJ and parses an equal set in memory for
// PointTransform, so both sides work from the same node values. Returns nullptr, along with a
// failed expectation, when the parser refuses the bytes.
std::unique_ptr<CorrectionGrid> SyntheticGrid(const std::string& path) {
    NtV2Subgrid g;
    g.name = "NLD";
    g.south = 50.0;
    g.north = 56.0;
    g.west = 2.0;
    g.east = 8.0;
    // The steps differ on purpose of shape: 6 / 0.05 + 1 gives 121 rows and 6 / 0.075 + 1 gives 81
    // columns, so rows and columns cannot be swapped unnoticed.
    g.latitudeStep = 0.05;
    g.longitudeStep = 0.075;
    g.shift = [](double lat, double lon, double& dLat, double& dLon) { DatumShift(lat, lon, 0.3, dLat, dLon); };
    WriteFile(path, NtV2Bytes({g}));
    std::string error;
    auto grid = ParseGrid(NtV2Bytes({g}), error);
    EXPECT_TRUE(grid) << error;
    return grid;
}

}  // namespace

TEST(EpochAgainstProj, BothWaysWithinAMillimetreAtTwoEpochs) {
    const std::string gridPath = ScratchPath(".gsb");
    const auto grid = SyntheticGrid(gridPath);
    ASSERT_TRUE(grid);
    std::vector<Pair> points;
    // Keeps points at least 0.01 degree inside the grid's edges. The runs without a grid use the
    // same points.
    for (const Pair& p : AreaPoints(0.1, 3000, 41))
        if (p.a >= 50.01 && p.a <= 55.99 && p.b >= 2.01 && p.b <= 7.99) points.push_back(p);

    for (const double epoch : {2016.0, 2026.5}) {
        for (const bool withGrid : {false, true}) {
            SCOPED_TRACE(std::string(withGrid ? "with grid" : "without grid") + " at " + std::to_string(epoch));
            const std::string pipeline =
                ProjItrfPipeline(withGrid ? ProjGridPipeline(gridPath) : std::string(kProjRigorousPipeline));
            std::string error;
            const std::vector<Pair> projRd = RunCct(pipeline, points, false, error, epoch, true);
            ASSERT_TRUE(error.empty()) << error;
            // PROJ's own forward result feeds both reverse calculations, so an error in
            // forward.Apply can neither hide nor add to one in reverse.Apply.
            const std::vector<Pair> projBack = RunCct(pipeline, projRd, true, error, epoch, true);
            ASSERT_TRUE(error.empty()) << error;

            TransformOptions options;
            options.method = TransformMethod::Rigorous;
            // A plain pointer: `grid` keeps ownership and outlives the transforms built in this
            // loop.
            options.grid = withGrid ? grid.get() : nullptr;
            options.hasEpoch = true;
            options.epoch = epoch;
            const PointTransform forward(options);
            // The same options object is changed between constructions, while `forward` is first
            // used further down, so a PointTransform has to take its settings when it is built.
            options.reverse = true;
            const PointTransform reverse(options);
            options.hasEpoch = false;
            const PointTransform reverseEtrs(options);
            // Largest distances over the points, in metres, so the limit of 0.001 is one
            // millimetre. `moved` starts at 0, so an empty point list fails its lower limit.
            double forwardWorst = 0.0, reverseWorst = 0.0, moved = 0.0;
            for (std::size_t i = 0; i < points.size(); ++i) {
                Pair rd, back, etrs;
                EXPECT_TRUE(forward.Apply(points[i].a, points[i].b, rd.a, rd.b));
                forwardWorst = std::max(forwardWorst, PlaneDistance(rd, projRd[i]));
                EXPECT_TRUE(reverse.Apply(projRd[i].a, projRd[i].b, back.a, back.b));
                reverseWorst = std::max(reverseWorst, GroundDistance(back, projBack[i]));
                // The same RD point reversed without an epoch; its distance from `back` is the
                // effect of the epoch alone.
                reverseEtrs.Apply(projRd[i].a, projRd[i].b, etrs.a, etrs.b);
                moved = std::max(moved, GroundDistance(back, etrs));
            }
            EXPECT_LT(forwardWorst, 0.001);
            EXPECT_LT(reverseWorst, 0.001);
            // The epoch must matter: Europe has moved by decimetres since 1989.
            EXPECT_GT(moved, 0.5);
            std::printf("epoch %.1f %s: vs PROJ forward max %.3f mm, reverse max %.3f mm; ITRF2014 - ETRS89 up to %.3f m\n",
                        epoch, withGrid ? "with grid" : "without grid", forwardWorst * 1e3, reverseWorst * 1e3, moved);
        }
    }
}
