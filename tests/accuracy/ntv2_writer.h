// Writes NTv2 grid files for the tests: synthetic grids over the
// Netherlands with known shifts, and damaged ones.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "correction_grid.h"

struct NtV2Subgrid {
    std::string name;
    std::string parent = "NONE";
    // Degrees, east positive; the file stores seconds, west positive.
    double south, north, west, east;
    double latitudeStep, longitudeStep;
    // The shift at a node (degrees): latitude and longitude to add, arc-seconds, east positive.
    std::function<void(double latitude, double longitude, double& dLatitude, double& dLongitude)> shift;
};

// The bytes of an NTv2 file; `bigEndian` for the other byte order.
std::vector<unsigned char> NtV2Bytes(const std::vector<NtV2Subgrid>& subgrids, bool bigEndian = false);

void WriteFile(const std::string& path, const std::vector<unsigned char>& bytes);

// Bessel to ETRS89 by the datum transformation EPSG:9281 (the engine's own
// rigorous path, checked against PROJ elsewhere) plus `wobble` metres of
// smooth, varying correction: arc-seconds, east positive.
void DatumShift(double latitude, double longitude, double wobble, double& dLatitude, double& dLongitude);

// The grid in `bytes`, read from memory as the loader reads a file's
// bytes; nullptr with `error` set when it is refused.
std::unique_ptr<CorrectionGrid> ParseGrid(const std::vector<unsigned char>& bytes, std::string& error,
                                          GridKind kind = GridKind::BesselToEtrs);
