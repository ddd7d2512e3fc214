#include "correction_grid.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <cmath>
#include <cstdint>
#include <cstring>

#include "portable_math.h"
#include "rigorous_rd.h"

namespace {

// An NTv2 file is a sequence of 16-byte records, an 8-character key and
// an 8-byte value: an overview header of 11 records, then per subgrid a
// header of 11 records and one record per node (four 32-bit floats:
// latitude shift, longitude shift positive west, and two accuracies).
constexpr std::size_t kRecord = 16;
constexpr std::size_t kHeaderRecords = 11;
constexpr std::size_t kHeaderBytes = kHeaderRecords * kRecord;
constexpr std::int64_t kMaxNodes = static_cast<std::int64_t>(kMaxGridFileBytes / kRecord);

}  // namespace

namespace ntv2 {

class Reader {
public:
    Reader(const unsigned char* bytes, bool bigEndian) : bytes_(bytes), bigEndian_(bigEndian) {}

    bool KeyIs(std::size_t record, const char* key) const {
        return std::memcmp(&bytes_[record * kRecord], key, 8) == 0;
    }
    std::string Text(std::size_t record) const {
        std::string s(reinterpret_cast<const char*>(&bytes_[record * kRecord + 8]), 8);
        while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
        return s;
    }
    std::int32_t Int(std::size_t record) const {
        return static_cast<std::int32_t>(Bits(record * kRecord + 8, 4));
    }
    double Double(std::size_t record) const {
        const std::uint64_t bits = Bits(record * kRecord + 8, 8);
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }
    float Float(std::size_t offset) const {
        const std::uint32_t bits = static_cast<std::uint32_t>(Bits(offset, 4));
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }

private:
    std::uint64_t Bits(std::size_t offset, int size) const {
        std::uint64_t v = 0;
        for (int i = 0; i < size; ++i) {
            const int byte = bigEndian_ ? i : size - 1 - i;
            v = (v << 8) | bytes_[offset + static_cast<std::size_t>(byte)];
        }
        return v;
    }

    const unsigned char* bytes_;
    bool bigEndian_;
};

}  // namespace ntv2

namespace {

using ntv2::Reader;

// A datum grid's shifts are the difference between two realisations of
// nearly the same datum: for RD's Bessel and ETRS89 about 100 m. Nothing a
// grid holds can sensibly be more than this.
constexpr double kMaxShiftMetres = 500.0;
constexpr double kMetresPerRadian = 6378137.0;

bool IsTiff(const unsigned char* bytes, std::size_t size) {
    return size >= 4 && ((bytes[0] == 'I' && bytes[1] == 'I' && bytes[2] == 42 && bytes[3] == 0) ||
                         (bytes[0] == 'M' && bytes[1] == 'M' && bytes[2] == 0 && bytes[3] == 42));
}

const char* NeededGrid(GridKind kind) {
    return kind == GridKind::BesselToEtrs ? "; NSGI's NTv2 grid rdtrans2018.gsb is needed" : "";
}

}  // namespace

bool CorrectionGrid::StartsAsNtv2(const unsigned char* bytes, std::size_t size, GridKind kind,
                                  std::string& problem) {
    if (IsTiff(bytes, size)) {
        problem = std::string("is a GeoTIFF grid (such as PROJ's nl_nsgi_rdtrans2018.tif), not NTv2") + NeededGrid(kind);
        return false;
    }
    if ((size >= 8 && std::memcmp(bytes, "NUM_OREC", 8) != 0) || (size < 8 && std::memcmp(bytes, "NUM_OREC", size) != 0)) {
        problem = std::string("is not an NTv2 grid file (.gsb)") + NeededGrid(kind);
        return false;
    }
    return true;
}

namespace {

// What the overview header says: the byte order (whichever makes NUM_OREC
// 11), the number of subgrids and the unit of every angle.
struct Overview {
    bool bigEndian = false;
    std::int32_t subgridCount = 0;
    double radiansPerUnit = 0.0;
};

bool ReadOverview(const unsigned char* bytes, std::size_t size, const std::string& name, const std::string& want,
                  Overview& overview, std::string& error) {
    if (size < kHeaderBytes) {
        error = name + "is not an NTv2 grid file (.gsb)" + want;
        return false;
    }
    if (bytes[8] == 11 && bytes[9] == 0 && bytes[10] == 0 && bytes[11] == 0) {
        overview.bigEndian = false;
    } else if (bytes[8] == 0 && bytes[9] == 0 && bytes[10] == 0 && bytes[11] == 11) {
        overview.bigEndian = true;
    } else {
        error = name + "is corrupt: its overview header does not have 11 records";
        return false;
    }
    const Reader reader(bytes, overview.bigEndian);
    overview.subgridCount = reader.Int(2);
    if (!reader.KeyIs(1, "NUM_SREC") || reader.Int(1) != 11 || !reader.KeyIs(2, "NUM_FILE") ||
        !reader.KeyIs(3, "GS_TYPE ")) {
        error = name + "is corrupt: its overview header is not NTv2's";
        return false;
    }
    if (overview.subgridCount < 1) {
        error = name + "is corrupt: it declares " + std::to_string(overview.subgridCount) + " subgrids";
        return false;
    }
    const std::string unit = reader.Text(3);
    if (unit == "SECONDS") {
        overview.radiansPerUnit = pmath::kRadiansPerDegree / 3600.0;
    } else if (unit == "MINUTES") {
        overview.radiansPerUnit = pmath::kRadiansPerDegree / 60.0;
    } else if (unit == "DEGREES") {
        overview.radiansPerUnit = pmath::kRadiansPerDegree;
    } else {
        error = name + "is corrupt: unknown unit GS_TYPE \"" + unit + "\"";
        return false;
    }
    return true;
}

}  // namespace

std::unique_ptr<CorrectionGrid> CorrectionGrid::Parse(const unsigned char* bytes, std::size_t size,
                                                      const std::string& fileName, GridKind kind,
                                                      std::string& error) {
    const std::string name = std::string("Correction grid ") + fileName + ": ";
    std::string problem;
    if (!StartsAsNtv2(bytes, size, kind, problem)) {
        error = name + problem;
        return nullptr;
    }
    Overview overview;
    if (!ReadOverview(bytes, size, name, NeededGrid(kind), overview, error)) return nullptr;
    const Reader reader(bytes, overview.bigEndian);

    std::unique_ptr<CorrectionGrid> grid(new CorrectionGrid());
    std::vector<std::string> names, parents;
    std::size_t record = kHeaderRecords;
    for (std::int32_t index = 0; index < overview.subgridCount; ++index) {
        const std::string which = "subgrid " + std::to_string(index + 1);
        Subgrid sub;
        std::string subName, parentName;
        if (!ReadSubgridHeader(reader, size, record, overview.radiansPerUnit, which, name, sub, subName, parentName,
                               error) ||
            !grid->ReadNodes(reader, record, overview.radiansPerUnit, which + " (" + subName + ")", name, sub, error))
            return nullptr;
        names.push_back(subName);
        parents.push_back(parentName);
        grid->subgrids_.push_back(std::move(sub));
    }
    if (!grid->LinkParents(names, parents, name, error)) return nullptr;
    if (!grid->CoversAmersfoortAsExpected(kind, name, error)) return nullptr;
    return grid;
}

bool CorrectionGrid::ReadSubgridHeader(const Reader& reader, std::size_t size, std::size_t& record,
                                       double radiansPerUnit, const std::string& which, const std::string& name,
                                       Subgrid& sub, std::string& subName, std::string& parentName,
                                       std::string& error) {
    if ((record + kHeaderRecords) * kRecord > size) {
        error = name + "is cut short: it ends before the header of " + which;
        return false;
    }
    if (!reader.KeyIs(record, "SUB_NAME") || !reader.KeyIs(record + 10, "GS_COUNT")) {
        error = name + "is corrupt: the header of " + which + " is not NTv2's";
        return false;
    }
    subName = reader.Text(record);
    parentName = reader.Text(record + 1);
    const double south = reader.Double(record + 4);
    const double north = reader.Double(record + 5);
    const double eastWest = reader.Double(record + 6);  // longitudes positive west
    const double westWest = reader.Double(record + 7);
    const double latitudeStep = reader.Double(record + 8);
    const double longitudeStep = reader.Double(record + 9);
    const std::int32_t nodes = reader.Int(record + 10);
    const double rowsExact = (north - south) / latitudeStep;
    const double columnsExact = (westWest - eastWest) / longitudeStep;
    if (!(latitudeStep > 0.0) || !(longitudeStep > 0.0) || !(rowsExact >= 1.0) || !(columnsExact >= 1.0) ||
        !(rowsExact < 1e6) || !(columnsExact < 1e6) ||
        std::fabs(rowsExact - std::floor(rowsExact + 0.5)) > 0.01 ||
        std::fabs(columnsExact - std::floor(columnsExact + 0.5)) > 0.01) {
        error = name + "is corrupt: the extent and spacing of " + which + " (" + subName + ") do not make a grid";
        return false;
    }
    sub.rows = static_cast<int>(std::floor(rowsExact + 0.5)) + 1;
    sub.columns = static_cast<int>(std::floor(columnsExact + 0.5)) + 1;
    const std::int64_t count = static_cast<std::int64_t>(sub.rows) * sub.columns;
    if (count != nodes || count > kMaxNodes) {
        error = name + "is corrupt: " + which + " (" + subName + ") has " + std::to_string(nodes) +
                " nodes, not the " + std::to_string(sub.rows) + " x " + std::to_string(sub.columns) +
                " of its extent";
        return false;
    }
    record += kHeaderRecords;
    if ((record + static_cast<std::size_t>(count)) * kRecord > size) {
        error = name + "is cut short: it ends inside the nodes of " + which + " (" + subName + ")";
        return false;
    }
    sub.south = south * radiansPerUnit;
    sub.north = north * radiansPerUnit;
    sub.west = -westWest * radiansPerUnit;
    sub.east = -eastWest * radiansPerUnit;
    sub.latitudeStep = latitudeStep * radiansPerUnit;
    sub.longitudeStep = longitudeStep * radiansPerUnit;
    sub.nodesPerLatitude = 1.0 / sub.latitudeStep;
    sub.nodesPerLongitude = 1.0 / sub.longitudeStep;
    sub.parent = -1;
    const double edge = (sub.latitudeStep + sub.longitudeStep) * 1e-5;
    sub.holdsSouth = sub.south - edge;
    sub.holdsWest = sub.west - edge;
    sub.holdsNorth = sub.north + edge;
    sub.holdsEast = sub.east + edge;
    return true;
}

bool CorrectionGrid::ReadNodes(const Reader& reader, std::size_t& record, double radiansPerUnit,
                               const std::string& which, const std::string& name, Subgrid& sub, std::string& error) {
    const std::size_t count = static_cast<std::size_t>(sub.rows) * static_cast<std::size_t>(sub.columns);
    sub.shifts.resize(count * 2);
    // Nodes run row by row from the south, each row from the east.
    for (int row = 0; row < sub.rows; ++row) {
        const double rowLatitude = sub.south + row * sub.latitudeStep;
        const double rowCosine = pmath::Cos(rowLatitude);
        for (int column = 0; column < sub.columns; ++column) {
            const std::size_t offset = (record + static_cast<std::size_t>(row) * static_cast<std::size_t>(sub.columns) +
                                        static_cast<std::size_t>(sub.columns - 1 - column)) *
                                       kRecord;
            const float dLatitude = reader.Float(offset);
            const float dLongitudeWest = reader.Float(offset + 4);
            if (!std::isfinite(dLatitude) || !std::isfinite(dLongitudeWest)) {
                error = name + "is corrupt: " + which + " holds a shift that is not a number";
                return false;
            }
            double* node = &sub.shifts[(static_cast<std::size_t>(row) * static_cast<std::size_t>(sub.columns) +
                                        static_cast<std::size_t>(column)) *
                                       2];
            node[0] = static_cast<double>(dLatitude) * radiansPerUnit;
            node[1] = -static_cast<double>(dLongitudeWest) * radiansPerUnit;
            largestLatitudeShift_ = std::fmax(largestLatitudeShift_, std::fabs(node[0]));
            // Every node, not only those near Amersfoort that the check
            // below sees: a wild node far away would move points by
            // kilometres without a word.
            const double nodeNorth = node[0] * kMetresPerRadian;
            const double nodeEast = node[1] * kMetresPerRadian * rowCosine;
            if (!(nodeNorth * nodeNorth + nodeEast * nodeEast <= kMaxShiftMetres * kMaxShiftMetres)) {
                error = name + "is corrupt: " + which + " holds a shift of more than " +
                        std::to_string(static_cast<int>(kMaxShiftMetres)) + " m, which no datum grid has";
                return false;
            }
        }
    }
    record += count;
    return true;
}

bool CorrectionGrid::LinkParents(const std::vector<std::string>& names, const std::vector<std::string>& parents,
                                 const std::string& name, std::string& error) {
    // Parents by name; a subgrid whose parent is NONE is a top-level one.
    for (std::size_t i = 0; i < names.size(); ++i) {
        std::string parent = parents[i];
        for (char& c : parent) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        if (parent == "NONE" || parent.empty()) {
            roots_.push_back(static_cast<int>(i));
            continue;
        }
        int found = -1;
        for (std::size_t j = 0; j < names.size(); ++j)
            if (j != i && names[j] == parents[i]) found = static_cast<int>(j);
        if (found < 0) {
            error = name + "is corrupt: the parent \"" + parents[i] + "\" of subgrid " + names[i] + " is not in it";
            return false;
        }
        subgrids_[i].parent = found;
        subgrids_[static_cast<std::size_t>(found)].children.push_back(static_cast<int>(i));
    }
    // Every subgrid must lead up to a top-level one; parents in a loop would
    // send the search for the most detailed subgrid round for ever.
    for (std::size_t i = 0; i < names.size(); ++i) {
        int up = subgrids_[i].parent;
        std::size_t steps = 0;
        while (up >= 0 && steps++ <= names.size()) up = subgrids_[static_cast<std::size_t>(up)].parent;
        if (up >= 0) {
            error = name + "is corrupt: the parents of subgrid " + names[i] + " go round in a loop";
            return false;
        }
    }
    return true;
}

bool CorrectionGrid::CoversAmersfoortAsExpected(GridKind kind, const std::string& name, std::string& error) const {
    const double latitude = 52.0 + 9.0 / 60.0 + 22.178 / 3600.0;
    const double longitude = 5.0 + 23.0 / 60.0 + 15.5 / 3600.0;
    const double phi = latitude * pmath::kRadiansPerDegree;
    const double lambda = longitude * pmath::kRadiansPerDegree;
    // A grid from RD's Bessel datum to ETRS89: at Amersfoort its inverse
    // shift must land within a metre of the datum transformation, which
    // the corrections of RDNAPTRANS 2018 (at most a few decimetres) cannot
    // leave. A correction grid of RD itself is nearly zero there.
    double expectedLatitude = phi, expectedLongitude = lambda;
    if (kind == GridKind::BesselToEtrs) {
        double tanBessel;
        RigorousRd().EtrsToBessel(Grs80FromDegrees(latitude, longitude), tanBessel, expectedLongitude);
        expectedLatitude = pmath::Atan(tanBessel);
    }
    double gridLatitude, gridLongitude;
    if (!Inverse(phi, lambda, gridLatitude, gridLongitude)) {
        error = name + "does not cover Amersfoort, the origin of RD" + NeededGrid(kind);
        return false;
    }
    const double north = (gridLatitude - expectedLatitude) * kMetresPerRadian;
    const double east = (gridLongitude - expectedLongitude) * kMetresPerRadian * pmath::Cos(expectedLatitude);
    const double miss = std::sqrt(north * north + east * east);
    if (!(miss <= 1.0)) {
        const std::string metres = miss < 1e9 ? std::to_string(static_cast<long long>(miss + 0.5)) : "far";
        error = name +
                (kind == GridKind::BesselToEtrs
                     ? "does not shift RD's Bessel datum to ETRS89 (at Amersfoort it is " + metres +
                           " m from the datum transformation)"
                     : "is not a correction grid of RD (at Amersfoort it shifts by " + metres + " m)") +
                NeededGrid(kind);
        return false;
    }
    return true;
}

const CorrectionGrid::Subgrid* CorrectionGrid::Find(double latitude, double longitude) const {
#if defined(__SSE2__)
    // The four comparisons two at a time: south and west, north and east
    // lie side by side (NaN fails them here too).
    const __m128d point = _mm_setr_pd(latitude, longitude);
    const auto holds = [point](const Subgrid& g) {
        const __m128d inside = _mm_and_pd(_mm_cmpge_pd(point, _mm_loadu_pd(&g.holdsSouth)),
                                          _mm_cmple_pd(point, _mm_loadu_pd(&g.holdsNorth)));
        return _mm_movemask_pd(inside) == 3;
    };
#else
    const auto holds = [&](const Subgrid& g) {
        return latitude >= g.holdsSouth && latitude <= g.holdsNorth && longitude >= g.holdsWest &&
               longitude <= g.holdsEast;
    };
#endif
    const Subgrid* found = nullptr;
    for (int root : roots_) {
        if (holds(subgrids_[static_cast<std::size_t>(root)])) {
            found = &subgrids_[static_cast<std::size_t>(root)];
            break;
        }
    }
    // The most detailed subgrid that holds the point.
    while (found) {
        const Subgrid* child = nullptr;
        for (int c : found->children) {
            if (holds(subgrids_[static_cast<std::size_t>(c)])) {
                child = &subgrids_[static_cast<std::size_t>(c)];
                break;
            }
        }
        if (!child) break;
        found = child;
    }
    return found;
}

inline void CorrectionGrid::Interpolate(const Subgrid& g, int column, int row, double fu, double fv,
                                        double& dLatitude, double& dLongitude) {
    const std::size_t stride = static_cast<std::size_t>(g.columns) * 2;
    const double* n00 = &g.shifts[static_cast<std::size_t>(row) * stride + static_cast<std::size_t>(column) * 2];
    const double* n10 = n00 + 2;
    const double* n01 = n00 + stride;
    const double* n11 = n01 + 2;
    const double w00 = (1.0 - fu) * (1.0 - fv);
    const double w10 = fu * (1.0 - fv);
    const double w01 = (1.0 - fu) * fv;
    const double w11 = fu * fv;
    dLatitude = w00 * n00[0] + w10 * n10[0] + w01 * n01[0] + w11 * n11[0];
    dLongitude = w00 * n00[1] + w10 * n10[1] + w01 * n01[1] + w11 * n11[1];
}

inline bool CorrectionGrid::Shift(const Subgrid& g, double latitude, double longitude, double& dLatitude,
                                  double& dLongitude, int& cellColumn, int& cellRow) const {
    const double u = (longitude - g.west) * g.nodesPerLongitude;
    const double v = (latitude - g.south) * g.nodesPerLatitude;
    if (!(std::fabs(u) < 1e7) || !(std::fabs(v) < 1e7)) return false;
    int column = pmath::FloorToInt(u);
    int row = pmath::FloorToInt(v);
    double fu = u - column;
    double fv = v - row;
    // A point on the last row or column, or a rounding error outside the
    // first, belongs to the cell next to it.
    if (column < 0) {
        if (column == -1 && fu > 0.99999999999) {
            column = 0;
            fu = 0.0;
        } else {
            return false;
        }
    } else if (column + 1 >= g.columns) {
        if (column + 1 == g.columns && fu < 1e-11) {
            --column;
            fu = 1.0;
        } else {
            return false;
        }
    }
    if (row < 0) {
        if (row == -1 && fv > 0.99999999999) {
            row = 0;
            fv = 0.0;
        } else {
            return false;
        }
    } else if (row + 1 >= g.rows) {
        if (row + 1 == g.rows && fv < 1e-11) {
            --row;
            fv = 1.0;
        } else {
            return false;
        }
    }
    Interpolate(g, column, row, fu, fv, dLatitude, dLongitude);
    cellColumn = column;
    cellRow = row;
    return true;
}

bool CorrectionGrid::Forward(double latitude, double longitude, double& outLatitude, double& outLongitude) const {
    const Subgrid* g = Find(latitude, longitude);
    double dLatitude, dLongitude;
    int column, row;
    if (!g || !Shift(*g, latitude, longitude, dLatitude, dLongitude, column, row)) return false;
    outLatitude = latitude + dLatitude;
    outLongitude = longitude + dLongitude;
    return true;
}

bool CorrectionGrid::Inverse(double latitude, double longitude, double& outLatitude, double& outLongitude) const {
    // Find the source point s with s + shift(s) = target, starting from the
    // target and staying in the subgrid that holds it while the iterates do.
    const Subgrid* g = Find(latitude, longitude);
    if (!g) return false;
    double sLatitude = latitude;
    double sLongitude = longitude;
    constexpr double kTolerance = 1e-12;  // radians, 6 micrometres
    for (int i = 0; i < 10; ++i) {
        double dLatitude, dLongitude;
        int column, row;
        if (!Shift(*g, sLatitude, sLongitude, dLatitude, dLongitude, column, row)) {
            g = Find(sLatitude, sLongitude);
            if (!g || !Shift(*g, sLatitude, sLongitude, dLatitude, dLongitude, column, row)) return false;
        }
        const double missLatitude = sLatitude + dLatitude - latitude;
        const double missLongitude = sLongitude + dLongitude - longitude;
        sLatitude -= missLatitude;
        sLongitude -= missLongitude;
        if (missLatitude * missLatitude + missLongitude * missLongitude <= kTolerance * kTolerance) {
            outLatitude = sLatitude;
            outLongitude = sLongitude;
            return true;
        }
    }
    return false;
}

bool CorrectionGrid::InverseCorrection(double latitude, double longitude, double& dLatitude,
                                       double& dLongitude) const {
    // As Inverse, the source s = target + d with s + shift(s) = target:
    // d = -shift(target + d), from d = 0.
    const Subgrid* g = Find(latitude, longitude);
    if (!g) return false;
    double correctionLatitude = 0.0;
    double correctionLongitude = 0.0;
    int column = -1, row = -1;  // the cell of the last shift
    constexpr double kTolerance = 1e-12;  // radians, 6 micrometres
    for (int i = 0; i < 10; ++i) {
        const double sLatitude = latitude + correctionLatitude;
        const double sLongitude = longitude + correctionLongitude;
        double shiftLatitude, shiftLongitude;
        // The iterates are micrometres apart and nearly always in the cell
        // of the last shift: there, Shift's own place in it and its own
        // value, without finding the cell again.
        bool inCell = false;
        if (column >= 0) {
            const double fu = (sLongitude - g->west) * g->nodesPerLongitude - column;
            const double fv = (sLatitude - g->south) * g->nodesPerLatitude - row;
            inCell = fu >= 0.0 && fu < 1.0 && fv >= 0.0 && fv < 1.0;
            if (inCell) Interpolate(*g, column, row, fu, fv, shiftLatitude, shiftLongitude);
        }
        if (!inCell && !Shift(*g, sLatitude, sLongitude, shiftLatitude, shiftLongitude, column, row)) {
            g = Find(sLatitude, sLongitude);
            if (!g || !Shift(*g, sLatitude, sLongitude, shiftLatitude, shiftLongitude, column, row)) return false;
        }
        const double missLatitude = correctionLatitude + shiftLatitude;
        const double missLongitude = correctionLongitude + shiftLongitude;
        correctionLatitude = -shiftLatitude;
        correctionLongitude = -shiftLongitude;
        if (missLatitude * missLatitude + missLongitude * missLongitude <= kTolerance * kTolerance) {
            dLatitude = correctionLatitude;
            dLongitude = correctionLongitude;
            return true;
        }
    }
    return false;
}
