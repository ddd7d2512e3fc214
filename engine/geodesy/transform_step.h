// One step of a transformation, as in the pipelines of the geodesy
// libraries: a method is a short sequence of these (polynomial,
// similarity, grid shift, projection, epoch, height), run forward from
// latitude and longitude to RD and inversely back. Steps are built once
// and shared by every thread: Forward and Inverse are const and allocate
// nothing.
#pragma once

#include "coordinate.h"

class TransformStep {
public:
    virtual ~TransformStep() = default;

    // Each returns false when the step could not do its own work on this
    // point and did what stands in for it (a grid that does not hold the
    // point: the step it falls back on), so that the record is counted.
    virtual bool Forward(Coordinate& c) const = 0;
    virtual bool Inverse(Coordinate& c) const = 0;
};
