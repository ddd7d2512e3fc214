// A horizontal grid shift in NTv2 form (.gsb), such as NSGI's
// rdtrans2018.gsb, which takes RD's Bessel latitude and longitude to
// ETRS89 (EPSG:9282, Amersfoort to ETRS89 (9)) with the corrections of
// RDNAPTRANS 2018 folded in. Shifts are interpolated bilinearly between
// the four nodes around a point, in the most detailed subgrid that holds
// it, as PROJ's hgridshift does.
#pragma once

#include <memory>
#include <string>
#include <vector>

class CorrectionGrid {
public:
    // Reads the whole file. On failure returns nullptr with `error` set to
    // a sentence naming the file and what is wrong: it cannot be opened or
    // read, it is not NTv2, it is cut short or inconsistent, or it is not a
    // grid from ETRS89 to RD's Bessel datum. Standard C++ file reading only.
    static std::unique_ptr<CorrectionGrid> Load(const char* path, std::string& error);

    // The file's direction (for rdtrans2018.gsb, Bessel to ETRS89),
    // latitude and longitude in radians, east positive. False, with the
    // output untouched, where no subgrid holds the point.
    bool Forward(double latitude, double longitude, double& outLatitude, double& outLongitude) const;

    // The other direction, by fixed point iteration on Forward as PROJ
    // inverts a grid shift. False, with the output untouched, where no
    // subgrid holds the point or an iterate, or if it does not converge.
    bool Inverse(double latitude, double longitude, double& outLatitude, double& outLongitude) const;

    std::size_t SubgridCount() const { return subgrids_.size(); }

private:
    struct Subgrid {
        double south, west, north, east;  // radians
        double latitudeStep, longitudeStep;
        int rows, columns;
        int parent;                    // index, or -1 for a top-level subgrid
        std::vector<int> children;
        std::vector<double> shifts;    // per node latitude then longitude shift, radians, east
                                       // positive; rows from the south, columns from the west
    };

    CorrectionGrid() = default;
    const Subgrid* Find(double latitude, double longitude) const;
    bool Shift(const Subgrid& grid, double latitude, double longitude, double& dLatitude,
               double& dLongitude) const;

    std::vector<Subgrid> subgrids_;
    std::vector<int> roots_;
};
