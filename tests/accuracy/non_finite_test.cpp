// Coordinates that are no position (NaN, infinities) and extreme ones
// (near the largest double, subnormals), through every method beyond the
// dialog program's own, both ways: each gives an answer, never a crash,
// and a non-finite coordinate gives NaN, which is how a record without a
// position is written.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "correction_grid.h"
#include "ntv2_writer.h"
#include "point_transform.h"
#include "portable_math.h"
#include "proj_reference.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Builds a grid of 61 by 61 nodes (6 / 0.1 + 1 each way) wholly in memory, since PROJ takes no
// part in these tests. The caller owns it and has to keep it alive while transforms point to it.
std::unique_ptr<CorrectionGrid> DatumGrid() {
    NtV2Subgrid grid;
    grid.name = "NLD";
    grid.south = 50.0;
    grid.north = 56.0;
    grid.west = 2.0;
    grid.east = 8.0;
    grid.latitudeStep = 0.1;
    grid.longitudeStep = 0.1;
    grid.shift = [](double lat, double lon, double& dLat, double& dLon) { DatumShift(lat, lon, 0.1, dLat, dLon); };
    std::string error;
    std::unique_ptr<CorrectionGrid> loaded = ParseGrid(NtV2Bytes({grid}), error);
    EXPECT_TRUE(loaded) << error;
    return loaded;
}

// Changes one options object step by step; push_back stores a copy, so each entry is a snapshot of
// the settings so far. The order matters: the epoch set for the third entry carries over to the
// fourth, and is switched off again for the last, which keeps the grid.
std::vector<std::pair<const char*, TransformOptions>> EveryMethod(const CorrectionGrid* grid, bool reverse) {
    std::vector<std::pair<const char*, TransformOptions>> methods;
    TransformOptions o;
    o.reverse = reverse;
    methods.push_back({"polynomial", o});
    o.method = TransformMethod::Rigorous;
    methods.push_back({"rigorous", o});
    o.hasEpoch = true;
    o.epoch = 2024.5;
    methods.push_back({"rigorous, epoch", o});
    o.grid = grid;
    methods.push_back({"grid, epoch", o});
    o.hasEpoch = false;
    methods.push_back({"grid", o});
    return methods;
}

}  // namespace

TEST(NonFiniteInput, NoPositionInNoPositionOut) {
    const std::unique_ptr<CorrectionGrid> grid = DatumGrid();
    ASSERT_TRUE(grid);
    // A NaN has a sign bit too, so both signs are tried.
    const double oddValues[] = {kNaN, -kNaN, kInf, -kInf};
    for (bool reverse : {false, true}) {
        // A valid partner for the odd value, in the units of the direction: RD metres for the
        // reverse, degrees for the forward.
        const Pair ordinary = reverse ? Pair{155000.0, 463000.0} : Pair{52.0, 5.0};
        for (const auto& method : EveryMethod(grid.get(), reverse)) {
            const PointTransform transform(method.second);
            for (double odd : oddValues) {
                // Puts the odd value in one coordinate at a time, so a single bad coordinate has
                // to turn both results into NaN.
                for (int which = 0; which < 2; ++which) {
                    const double first = which == 0 ? odd : ordinary.a;
                    const double second = which == 1 ? odd : ordinary.b;
                    // Starting from ordinary numbers makes the NaN check fail if Apply leaves an
                    // output untouched.
                    double a = 1.0, b = 1.0;
                    transform.Apply(first, second, a, b);
                    EXPECT_TRUE(std::isnan(a) && std::isnan(b))
                        << method.first << (reverse ? ", reverse: " : ": ") << first << ", " << second << " gave "
                        << a << ", " << b;
                }
            }
        }
    }
}

TEST(NonFiniteInput, ExtremeNumbersGiveNoPositionInTheArea) {
    const std::unique_ptr<CorrectionGrid> grid = DatumGrid();
    ASSERT_TRUE(grid);
    for (bool reverse : {false, true}) {
        const Pair ordinary = reverse ? Pair{155000.0, 463000.0} : Pair{52.0, 5.0};
        for (const auto& method : EveryMethod(grid.get(), reverse)) {
            const PointTransform transform(method.second);
            for (double huge : {1e308, -1e308}) {
                // 0 makes only the first coordinate huge, 1 only the second, and 2 both.
                for (int which = 0; which < 3; ++which) {
                    const double first = which != 1 ? huge : ordinary.a;
                    const double second = which != 0 ? huge : ordinary.b;
                    double a, b;
                    // The area is defined in latitude and longitude, so the check below looks at
                    // the output of the reverse but at the input of the forward.
                    transform.Apply(first, second, a, b);
                    // Whatever comes out is counted as outside the area, never passed off as a place in it.
                    const bool inArea = reverse ? InConversionArea(a, b) : InConversionArea(first, second);
                    EXPECT_FALSE(inArea) << method.first << ": " << first << ", " << second;
                }
            }
            // A subnormal is a number like any other: here it is 0.
            double a, b, zeroA, zeroB;
            // 1e-320 lies below the smallest normal double, about 2.2e-308. It stands for x in the
            // reverse and for the longitude in the forward.
            const Pair tiny = reverse ? Pair{1e-320, 463000.0} : Pair{52.0, 1e-320};
            transform.Apply(tiny.a, tiny.b, a, b);
            transform.Apply(reverse ? 0.0 : 52.0, reverse ? 463000.0 : 0.0, zeroA, zeroB);
            // Exact equality, with no tolerance; it also rules out NaN, which equals nothing, not
            // even itself.
            EXPECT_EQ(a, zeroA) << method.first;
            EXPECT_EQ(b, zeroB) << method.first;
        }
    }
}
