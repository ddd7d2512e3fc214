// Reference values from PROJ: points through an explicit pipeline with
// Debian's cct, at test time, with PROJ's network access off.
#pragma once

#include <string>
#include <vector>

struct Pair {
    double a;
    double b;
};

// Pipelines as `projinfo -o PROJ` prints them for the operations we
// implement (PROJ 9.1), latitude and longitude in degrees in that order.
// ETRS89 to RD by EPSG:9281 inverted, heights 0.
extern const char* const kProjRigorousPipeline;
// ETRS89 to RD through the inverse of a grid file (EPSG:9282 inverted).
std::string ProjGridPipeline(const std::string& gridPath);
// ITRF2014 at the observation time to ETRF2000 (EPSG:8405), then `then`
// without its leading "+proj=pipeline".
std::string ProjItrfPipeline(const std::string& then);

// Runs cct over the points (height 0, observation time `epoch` if
// given). The results have NaN where PROJ had no answer. On failure
// `error` says why and the result is empty.
std::vector<Pair> RunCct(const std::string& pipeline, const std::vector<Pair>& points, bool inverse,
                         std::string& error, double epoch = 0.0, bool hasEpoch = false);

// The same with heights: each point's height in `heightsIn` (or
// `fixedHeight` for all when it is nullptr), the heights out in
// `heightsOut` when it is not nullptr.
std::vector<Pair> RunCctWithHeights(const std::string& pipeline, const std::vector<Pair>& points,
                                    const std::vector<double>* heightsIn, std::vector<double>* heightsOut,
                                    bool inverse, std::string& error, double fixedHeight = 0.0, double epoch = 0.0,
                                    bool hasEpoch = false);

// A file path in the build tree's scratch folder, unique to the running test.
std::string ScratchPath(const std::string& suffix);

// Distance in metres between two latitude/longitude pairs (degrees) a
// few millimetres apart.
double GroundDistance(const Pair& p, const Pair& q);
double PlaneDistance(const Pair& p, const Pair& q);

// The same seeded points every run: a dense grid over latitude 50 to 56,
// longitude 2 to 8 at `step` degrees, and `count` random ones.
std::vector<Pair> AreaPoints(double step, int count, unsigned seed);
