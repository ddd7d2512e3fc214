// The quasi-geoid's GTX reading and interpolation, from bytes in memory:
// bilinear between the nodes, the edges held, no value where a node has
// none, and the files refused that are not a quasi-geoid.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "quasi_geoid.h"

namespace {

void PutBigEndian(std::vector<unsigned char>& bytes, std::uint64_t value, int size) {
    for (int i = size - 1; i >= 0; --i) bytes.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

void PutDouble(std::vector<unsigned char>& bytes, double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    PutBigEndian(bytes, bits, 8);
}

// A GTX file: south 50, west 2, steps 1 (latitude) and 2 (longitude), heights row by row from the south.
std::vector<unsigned char> Gtx(int rows, int columns, const std::vector<float>& heights) {
    std::vector<unsigned char> bytes;
    PutDouble(bytes, 50.0);
    PutDouble(bytes, 2.0);
    PutDouble(bytes, 1.0);
    PutDouble(bytes, 2.0);
    PutBigEndian(bytes, static_cast<std::uint32_t>(rows), 4);
    PutBigEndian(bytes, static_cast<std::uint32_t>(columns), 4);
    for (float h : heights) {
        std::uint32_t bits;
        std::memcpy(&bits, &h, sizeof bits);
        PutBigEndian(bytes, bits, 4);
    }
    return bytes;
}

std::unique_ptr<QuasiGeoid> Parse(const std::vector<unsigned char>& bytes, std::string& error) {
    return QuasiGeoid::Parse(bytes.data(), bytes.size(), "test.gtx", error);
}

}  // namespace

TEST(QuasiGeoid, BilinearBetweenTheNodesAndHeldAtTheEdges) {
    // 2 rows (50, 51) x 3 columns (2, 4, 6); a node without a value at 51, 6.
    std::string error;
    const auto geoid = Parse(Gtx(2, 3, {40.0f, 42.0f, 44.0f, 41.0f, 43.0f, -88.8888f}), error);
    ASSERT_TRUE(geoid) << error;
    struct Case {
        double latitude, longitude;
        bool has;
        double height;
    };
    const Case cases[] = {
        {50.0, 2.0, true, 40.0},          {50.5, 3.0, true, 41.5},  {51.0, 4.0, true, 43.0},
        {50.0, 6.0, true, 44.0},          {50.25, 2.5, true, 40.75},
        {51.0 + 1e-9, 2.0, true, 41.0},   // back from RD a hair beyond the edge: still the edge's
        {49.99, 3.0, false, 0.0},         {50.5, 6.1, false, 0.0},  {std::nan(""), 3.0, false, 0.0},
        {50.5, 5.0, false, 0.0},          // next to the node without a value
    };
    for (const Case& c : cases) {
        double height = -1.0;
        EXPECT_EQ(geoid->Height(c.latitude, c.longitude, height), c.has) << c.latitude << ", " << c.longitude;
        if (c.has) {
            EXPECT_NEAR(height, c.height, 1e-12) << c.latitude << ", " << c.longitude;
        }
    }
}

TEST(QuasiGeoid, RefusesWhatIsNoQuasiGeoid) {
    const std::vector<unsigned char> good = Gtx(2, 2, {40.0f, 41.0f, 42.0f, 43.0f});
    std::vector<unsigned char> cut(good.begin(), good.end() - 1);
    std::vector<unsigned char> longer = good;
    longer.push_back(0);
    const struct {
        const char* what;
        std::vector<unsigned char> bytes;
        const char* message;
    } cases[] = {
        {"empty", {}, "is not a GTX grid file"},
        {"cut short", cut, "holds 15 bytes of heights, not the 16 of its 2 x 2 nodes"},
        {"too long", longer, "holds 17 bytes of heights"},
        {"one row", Gtx(1, 2, {40.0f, 41.0f}), "its header does not describe a grid"},
        {"a height of 3e38", Gtx(2, 2, {40.0f, 3e38f, 42.0f, 43.0f}), "a height of the quasi-geoid that no geoid has"},
        {"not a number", Gtx(2, 2, {40.0f, std::nanf(""), 42.0f, 43.0f}), "no geoid has"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(Parse(c.bytes, error)) << c.what;
        EXPECT_EQ(error.rfind("Quasi-geoid test.gtx: ", 0), 0u) << c.what << ": " << error;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
    }
}
