// One position of the dialog program's conversion, as it holds it.
#pragma once

#include <cstdint>

// The reader stores latitude and longitude in decimal degrees in x and y;
// TransformToRd replaces them by RD x and y in metres. z is the line's
// integer, carried through unchanged.
struct CoordinateRecord {
    float x;
    float y;
    std::int32_t z;
};
static_assert(sizeof(CoordinateRecord) == 12, "records are three 32-bit fields");
