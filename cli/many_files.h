// wgs84rd [OPTIONS] --output-dir DIR INPUT...: every input converted into
// DIR under its own name, several at once, each with its share of the
// threads. One failing input is reported with its name and the others are
// still converted.
#pragma once

#include <vector>

#include "conversion_options.h"

class CorrectionGrid;
struct NsgiGrids;

struct ManyFiles {
    std::vector<const char*> inputs;
    const char* outputDir = nullptr;
    ConversionOptions options;  // threads: for all the conversions together
    const CorrectionGrid* grid = nullptr;  // options.grid, loaded
    const NsgiGrids* nsgi = nullptr;       // NSGI's grids, for the rdnaptrans method
    bool showProgress = false;
};

// Converts them all; returns the highest of the inputs' exit statuses
// (2 before anything is converted when DIR cannot take the inputs).
int ConvertManyFiles(const ManyFiles& run);
