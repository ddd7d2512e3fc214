// The GeoJSON format's own problems (FormatProblem::Code::OfFormat) and
// their sentences.
#pragma once

#include "format_problem.h"

enum class GeoJsonProblem {
    InvalidJson = 1,  // not JSON at `line` (`choice`: what the reader said)
    NotGeoJson,       // JSON, but no GeoJSON object at its top (`choice`: what it holds)
    OtherCrs,         // the crs at `line` is `choice`, neither WGS84 nor RD
    RdCrs,            // the crs at `line` is RD's `choice`, and it was to be converted to RD
    Wgs84Crs,         // the crs at `line` is WGS84's `choice`, and it was to be converted back
    LineTooLong,      // the newline-delimited GeoJSON line at `line` is longer than `bytes`
    PartTooLong,      // a document's feature (or its members beside the features) at `line` is longer than `bytes`
};

// Makes `problem` the GeoJSON format's problem `which`.
void SetGeoJsonProblem(FormatProblem& problem, GeoJsonProblem which);

// Whether `problem` is the GeoJSON format's problem `which`.
bool IsGeoJsonProblem(const FormatProblem& problem, GeoJsonProblem which);
