// The GPX format's own problems (FormatProblem::Code::OfFormat) and their
// sentences.
#pragma once

#include "format_problem.h"

enum class GpxProblem {
    NotGpx = 1,    // XML, but no gpx element at its top
    PartTooLong,   // the GPX at `line` has a tag, or an element's text, longer than `bytes`
    PointInPoint,  // the GPX point at `line` is inside the point at line `bytes`
};

// Makes `problem` the GPX format's problem `which`.
void SetGpxProblem(FormatProblem& problem, GpxProblem which);

// Whether `problem` is the GPX format's problem `which`.
bool IsGpxProblem(const FormatProblem& problem, GpxProblem which);
