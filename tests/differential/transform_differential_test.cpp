// The engine's transform evaluates the polynomial with powers built by
// multiplication; the straightforward evaluation with std::pow must store
// the same floats.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "coordinate_record.h"
#include "dialog_polynomial.h"

namespace {

// One product: coefficient * dp^p * dl^q. The entry {1, 1, -11832.228} stands for -11832.228 * dp
// * dl.
struct Term {
    int p;  // power of the latitude difference
    int q;  // power of the longitude difference
    double coefficient;
};

// The published coefficients of the approximation.
const Term kX[] = {{0, 1, 190094.945}, {1, 1, -11832.228}, {2, 1, -114.221}, {0, 3, -32.391}, {1, 0, -0.705},
                   {3, 1, -2.340},     {1, 3, -0.608},     {0, 2, -0.008},   {2, 3, 0.148}};
const Term kY[] = {{1, 0, 309056.544}, {0, 2, 3638.893}, {2, 0, 73.077}, {1, 2, -157.984}, {3, 0, 59.788},
                   {0, 1, 0.433},      {2, 2, -6.439},   {1, 1, -0.032}, {0, 4, 0.092},    {1, 4, -0.054}};

// Everything is computed in double and narrowed once, at the end, since rounding halfway could
// change the last bit. Each term has a positive power, so with both differences zero the sums
// vanish and 155000, 463000 remains. Reordering the tables reorders the additions, which in
// floating point may change the result too.
void PowTransform(float latitude, float longitude, float& x, float& y) {
    const double dp = 0.36 * (static_cast<double>(latitude) - 52.15517440);
    const double dl = 0.36 * (static_cast<double>(longitude) - 5.38720621);
    double sx = 0.0;
    for (const Term& t : kX) sx += t.coefficient * std::pow(dp, t.p) * std::pow(dl, t.q);
    double sy = 0.0;
    for (const Term& t : kY) sy += t.coefficient * std::pow(dp, t.p) * std::pow(dl, t.q);
    x = static_cast<float>(155000.0 + sx);
    y = static_cast<float>(463000.0 + sy);
}

std::uint32_t Bits(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

TEST(TransformAgainstPowFormula, SameStoredFloatsOverTheNetherlands) {
    std::mt19937_64 rng(52155174);
    std::uniform_real_distribution<double> latitude(50.0, 54.0);
    std::uniform_real_distribution<double> longitude(3.0, 8.0);
    std::vector<CoordinateRecord> records(1000000);
    // Before the transform x holds the latitude and y the longitude; afterwards the same fields
    // hold the projected x and y.
    for (CoordinateRecord& r : records) {
        r.x = static_cast<float>(latitude(rng));
        r.y = static_cast<float>(longitude(rng));
        r.z = 0;
    }
    // The transform overwrites its records, so the formula needs this copy of the degrees, taken
    // before the call.
    std::vector<CoordinateRecord> input = records;
    TransformToRd(records.data(), static_cast<std::int64_t>(records.size()));
    std::int64_t differing = 0;
    for (std::size_t i = 0; i < records.size(); ++i) {
        float x, y;
        PowTransform(input[i].x, input[i].y, x, y);
        if (Bits(x) != Bits(records[i].x) || Bits(y) != Bits(records[i].y)) {
            // Every difference is counted, but ten at most are printed, so a systematic error does
            // not flood the log. The bits are printed because the stream's default six digits can
            // show two different floats alike.
            if (++differing <= 10) {
                ADD_FAILURE() << "latitude " << input[i].x << " (0x" << std::hex << Bits(input[i].x) << "), longitude "
                              << input[i].y << " (0x" << Bits(input[i].y) << std::dec << "): engine " << records[i].x
                              << ", " << records[i].y << "; formula " << x << ", " << y;
            }
        }
    }
    EXPECT_EQ(differing, 0);
}

}  // namespace
