// A quasi-geoid in GTX form, such as NSGI's nlgeo2018.gtx: the height of
// the quasi-geoid above the GRS80 ellipsoid on a regular grid of latitude
// and longitude, interpolated bilinearly as PROJ's vgridshift does. A NAP
// height is the ellipsoidal height less this.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

class QuasiGeoid {
public:
    // The grid in a GTX file's bytes: a 40-byte big-endian header (south
    // latitude, west longitude, latitude and longitude steps in degrees as
    // doubles; rows and columns as 32-bit integers), then rows x columns
    // big-endian 32-bit floats, row by row from the south, west to east.
    // nullptr with `error` set to a sentence naming the file when it is not
    // such a grid, is cut short, or holds heights no geoid has.
    static std::unique_ptr<QuasiGeoid> Parse(const unsigned char* bytes, std::size_t size,
                                             const std::string& fileName, std::string& error);

    // The quasi-geoid's height in metres at an ETRS89 latitude and
    // longitude in degrees; false where the grid has no value there
    // (outside it, or next to a node without a value).
    bool Height(double latitude, double longitude, double& height) const;

private:
    QuasiGeoid() = default;

    double south_ = 0.0, west_ = 0.0, latitudeStep_ = 1.0, longitudeStep_ = 1.0;
    int rows_ = 0, columns_ = 0;
    // The bounds of the nodes' places a point may have, the edge's margin included.
    double lowestV_ = 0.0, highestV_ = 0.0, lowestU_ = 0.0, highestU_ = 0.0;
    std::vector<float> heights_;  // NaN where the file has no value
};
