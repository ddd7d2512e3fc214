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
#include <cstddef>

// What a grid file must be, checked at Amersfoort when it is read.
enum class GridKind {
    BesselToEtrs,  // RD's Bessel datum to ETRS89 (rdtrans2018.gsb, for --grid)
    RdCorrection,  // RD's correction of pseudo-Bessel positions (rdcorr2018.gsb): about zero there
};

// No NTv2 grid for the Netherlands comes near this (NSGI's are 1.4 MiB):
// files are read up to it and refused beyond, so that a device or an
// endless pipe given as a grid costs neither time nor memory.
constexpr std::size_t kMaxGridFileBytes = std::size_t{16} << 20;

namespace ntv2 {
class Reader;  // the file's records, in its byte order (correction_grid.cpp)
}

class CorrectionGrid {
public:
    // The grid in the file's bytes. On failure returns nullptr with `error`
    // set to a sentence naming the file and what is wrong: it is not NTv2,
    // it is cut short or inconsistent, a node holds a shift no datum grid
    // has (not a number, or more than a few hundred metres), or it is not
    // a grid of the kind asked for. Every size a header announces is
    // checked against `size` before anything is allocated for it.
    static std::unique_ptr<CorrectionGrid> Parse(const unsigned char* bytes, std::size_t size,
                                                 const std::string& fileName, GridKind kind, std::string& error);

    // Whether a file that starts with these bytes (fewer than a header
    // will do) can be an NTv2 grid; false with `problem` the sentence Parse
    // would give, so that a reader can stop at the first bytes.
    static bool StartsAsNtv2(const unsigned char* bytes, std::size_t size, GridKind kind, std::string& problem);

    // The file's direction (for rdtrans2018.gsb, Bessel to ETRS89),
    // latitude and longitude in radians, east positive. False, with the
    // output untouched, where no subgrid holds the point.
    bool Forward(double latitude, double longitude, double& outLatitude, double& outLongitude) const;

    // The other direction, by fixed point iteration on Forward as PROJ
    // inverts a grid shift. False, with the output untouched, where no
    // subgrid holds the point or an iterate, or if it does not converge.
    bool Inverse(double latitude, double longitude, double& outLatitude, double& outLongitude) const;

    // The correction the inverse applies, (outLatitude - latitude,
    // outLongitude - longitude), found by iterating on the correction
    // itself: it keeps the low digits that the position would round away,
    // and needs the position only to find where in the grid it lies.
    // False, with the output untouched, as Inverse.
    bool InverseCorrection(double latitude, double longitude, double& dLatitude, double& dLongitude) const;

    // The largest latitude shift any node holds, in radians: a bound on
    // how far a shift moves a point in latitude.
    double LargestLatitudeShift() const { return largestLatitudeShift_; }

    std::size_t SubgridCount() const { return subgrids_.size(); }

private:
    struct Subgrid {
        double south, west, north, east;  // radians
        double latitudeStep, longitudeStep;
        double nodesPerLatitude, nodesPerLongitude;  // their inverses: a product where a quotient would wait
        // The bounds widened by how far beyond them a point still counts as
        // in it (in this order: Find compares two at a time).
        double holdsSouth, holdsWest, holdsNorth, holdsEast;
        int rows, columns;
        int parent;                    // index, or -1 for a top-level subgrid
        std::vector<int> children;
        std::vector<double> shifts;    // per node latitude then longitude shift, radians, east
                                       // positive; rows from the south, columns from the west
    };

    CorrectionGrid() = default;
    // The steps of Parse, each false with `error` set (after `name`, the
    // file's) where the file is no grid: a subgrid's header and then its
    // nodes from `record` on (which each moves past what it read), and the
    // subgrids' parents by name.
    static bool ReadSubgridHeader(const ntv2::Reader& reader, std::size_t size, std::size_t& record,
                                  double radiansPerUnit, const std::string& which, const std::string& name,
                                  Subgrid& sub, std::string& subName, std::string& parentName, std::string& error);
    // `which` names the subgrid in the sentences: "subgrid 2 (NAME)".
    bool ReadNodes(const ntv2::Reader& reader, std::size_t& record, double radiansPerUnit, const std::string& which,
                   const std::string& name, Subgrid& sub, std::string& error);
    bool LinkParents(const std::vector<std::string>& names, const std::vector<std::string>& parents,
                     const std::string& name, std::string& error);
    bool CoversAmersfoortAsExpected(GridKind kind, const std::string& name, std::string& error) const;
    const Subgrid* Find(double latitude, double longitude) const;
    // The shift at a point, and the cell it was interpolated in (its south-west node).
    bool Shift(const Subgrid& grid, double latitude, double longitude, double& dLatitude, double& dLongitude,
               int& column, int& row) const;
    // Bilinear between the nodes of the cell at (column, row), fu and fv
    // the point's place in it.
    static void Interpolate(const Subgrid& grid, int column, int row, double fu, double fv, double& dLatitude,
                            double& dLongitude);

    std::vector<Subgrid> subgrids_;
    std::vector<int> roots_;
    double largestLatitudeShift_ = 0.0;
};

// The sine and cosine of a latitude moved by a grid's correction d, from
// those of the latitude: sin(a + d) = sin a (1 - d^2/2) + cos a d, and so
// on, leaving out d^3/6, below 2e-19 for the |d| <= kSmallShift it is for
// (6 m on the ground): closer than the sine of the moved latitude, which
// would round the latitude plus d first.
constexpr double kSmallShift = 1e-6;
inline void ShiftSineCosine(double sine, double cosine, double d, double& shiftedSine, double& shiftedCosine) {
    const double halfSquare = 0.5 * d * d;
    shiftedSine = sine + (cosine * d - sine * halfSquare);
    shiftedCosine = cosine - (sine * d + cosine * halfSquare);
}
