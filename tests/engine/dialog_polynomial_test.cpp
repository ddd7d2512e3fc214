/*
 * Runs small arrays through TransformToRd and checks what it leaves in them. The call works in
 * place: latitude and longitude go in as the first two floats of a record and come back as x and
 * y, with z untouched. Results are compared for exact equality, so a change in the arithmetic that
 * moves a single bit fails.
 */
#include "dialog_polynomial.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

struct WorkedExample {
    float latitude;
    float longitude;
    float x;
    float y;
};

// Stored values, to the bit.
const WorkedExample kExamples[] = {
    {52.1551744f, 5.38720621f, 154999.984375f, 462999.96875f},
    {52.0f, 5.0f, 128409.8984375f, 445806.28125f},
    {53.0f, 6.0f, 196139.25f, 557178.875f},
    {51.0f, 4.0f, 57624.44140625f, 335406.625f},  // P and L both negative
    {0.0f, 0.0f, -596685.5625f, -5693465.0f},
};

TEST(TransformToRd, WorkedExamplesToTheBit) {
    for (const WorkedExample& e : kExamples) {
        SCOPED_TRACE(testing::Message() << e.latitude << ", " << e.longitude);
        CoordinateRecord record{e.latitude, e.longitude, -3};
        TransformToRd(&record, 1);
        EXPECT_EQ(record.x, e.x);
        EXPECT_EQ(record.y, e.y);
        EXPECT_EQ(record.z, -3);
    }
}

TEST(TransformToRd, OutOfRangeAndSpecialValues) {
    CoordinateRecord records[] = {
        {1e38f, 1e38f, 1},
        {std::numeric_limits<float>::quiet_NaN(), 5.0f, 2},
        {52.0f, std::numeric_limits<float>::infinity(), 3},
    };
    // Huge finite input overflows to infinities, and a NaN latitude must reach both results. For
    // an infinite longitude only a non-finite x is required.
    TransformToRd(records, 3);
    EXPECT_EQ(records[0].x, std::numeric_limits<float>::infinity());
    EXPECT_EQ(records[0].y, -std::numeric_limits<float>::infinity());
    EXPECT_TRUE(std::isnan(records[1].x));
    EXPECT_TRUE(std::isnan(records[1].y));
    EXPECT_FALSE(std::isfinite(records[2].x));
    EXPECT_EQ(records[2].z, 3);
}

TEST(TransformToRd, EachRecordOnItsOwn) {
    CoordinateRecord alone{53.0f, 6.0f, 0};
    TransformToRd(&alone, 1);
    CoordinateRecord many[] = {{52.0f, 5.0f, 0}, {53.0f, 6.0f, 0}, {51.0f, 4.0f, 0}};
    TransformToRd(many, 3);
    EXPECT_EQ(many[1].x, alone.x);
    EXPECT_EQ(many[1].y, alone.y);
    // The records are already converted here, so an x still equal to the table's second row shows
    // that a zero count writes nothing.
    TransformToRd(many, 0);  // nothing at all
    EXPECT_EQ(many[0].x, 128409.8984375f);
}

}  // namespace
