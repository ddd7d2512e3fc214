#include "csv_position_columns.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "csv_columns.h"
#include "csv_rows.h"
#include "point_transform.h"
#include "wkt_geometry.h"

namespace csv {

namespace {

constexpr double kNoValue = std::numeric_limits<double>::quiet_NaN();

bool InArea(PositionKind kind, double first, double second) {
    if (kind == PositionKind::Rd) return PlausiblePosition(kind, first, second);
    return InConversionArea(first, second);
}

struct Candidate {
    PositionColumns columns;
    int rank = 0;  // whole names 3, word parts 2, WKT 1
    std::vector<std::pair<double, double>> positions;  // per sampled row; NaN where none
    long plausible = 0;
    long inArea = 0;
    long implausible = 0;  // positions read that are not plausible
    long wktOnly = 0;      // WKT cells without a position: malformed or empty
};

const std::pair<const char*, const char*>* Cell(const SampleRow& row, std::ptrdiff_t column) {
    return column >= 0 && static_cast<std::size_t>(column) < row.size() ? &row[static_cast<std::size_t>(column)]
                                                                         : nullptr;
}

bool SampleNumber(const std::pair<const char*, const char*>* cell, char separator, double& value) {
    if (cell == nullptr) return false;
    if (CellNumber(cell->first, cell->second, '.', value)) return true;
    return separator != ',' && CellNumber(cell->first, cell->second, ',', value);
}

// A WKT cell's first position: of every geometry, read or not, so that a
// column of lines or of curves is found as one of points is.
bool FirstWktPosition(const std::pair<const char*, const char*>* cell, double& a, double& b) {
    if (cell == nullptr) return false;
    const WktReading reading = ReadWkt(cell->first, cell->second);
    if (reading.status != WktReading::Status::Read && reading.status != WktReading::Status::Unread) return false;
    if (reading.positions == 0) return false;
    a = reading.a;
    b = reading.b;
    return true;
}

bool ReadWkt(PositionKind kind, const SampleRow& row, std::ptrdiff_t column, bool swapped, double& first, double& second) {
    double a, b;
    if (!FirstWktPosition(Cell(row, column), a, b)) return false;
    WktPosition(kind, swapped, a, b, first, second);
    return true;
}

void Score(PositionKind kind, const std::vector<SampleRow>& rows, char separator, Candidate& candidate) {
    for (const SampleRow& row : rows) {
        double first = kNoValue, second = kNoValue;
        bool read;
        if (candidate.columns.wkt >= 0) {
            read = ReadWkt(kind, row, candidate.columns.wkt, candidate.columns.wktSwapped, first, second);
        } else {
            read = SampleNumber(Cell(row, candidate.columns.first), separator, first) &&
                   SampleNumber(Cell(row, candidate.columns.second), separator, second);
        }
        if (!read || !PlausiblePosition(kind, first, second)) {
            candidate.positions.emplace_back(kNoValue, kNoValue);
            if (read) ++candidate.implausible;
            const auto* cell = Cell(row, candidate.columns.wkt);
            if (!read && cell != nullptr && LooksLikeWkt(cell->first, cell->second)) ++candidate.wktOnly;
            continue;
        }
        candidate.positions.emplace_back(first, second);
        ++candidate.plausible;
        if (InArea(kind, first, second)) ++candidate.inArea;
    }
}

bool Better(const Candidate& a, const Candidate& b) {
    if (a.plausible != b.plausible) return a.plausible > b.plausible;
    if (a.inArea != b.inArea) return a.inArea > b.inArea;
    return a.rank > b.rank;
}

bool SamePositions(const Candidate& a, const Candidate& b) {
    for (std::size_t i = 0; i < a.positions.size(); ++i) {
        const auto& p = a.positions[i];
        const auto& q = b.positions[i];
        const bool pNone = std::isnan(p.first), qNone = std::isnan(q.first);
        if (pNone != qNone) return false;
        if (!pNone && (p.first != q.first || p.second != q.second)) return false;
    }
    return true;
}

void AddChoice(const Candidate& candidate, FormatProblem& problem) {
    if (candidate.columns.wkt >= 0) {
        problem.choices.push_back(candidate.columns.wkt);
        problem.choices.push_back(-1);
    } else {
        problem.choices.push_back(candidate.columns.first);
        problem.choices.push_back(candidate.columns.second);
    }
}

}  // namespace

bool PlausiblePosition(PositionKind kind, double first, double second) {
    if (kind == PositionKind::Rd)
        return first >= 0.0 && first <= 300000.0 && second >= 300000.0 && second <= 625000.0;
    return std::fabs(first) <= 90.0 && std::fabs(second) <= 180.0;
}

void WktPosition(PositionKind kind, bool swapped, double a, double b, double& first, double& second) {
    // As written, a point is x y: longitude latitude for WGS84, x y for RD.
    const bool aIsFirst = kind == PositionKind::Rd ? !swapped : swapped;
    first = aIsFirst ? a : b;
    second = aIsFirst ? b : a;
}

bool WktSwapped(PositionKind kind, std::ptrdiff_t column, const std::vector<SampleRow>& rows) {
    long asWritten = 0, swapped = 0;
    for (const SampleRow& row : rows) {
        double a, b;
        if (!FirstWktPosition(Cell(row, column), a, b)) continue;
        double first, second;
        WktPosition(kind, false, a, b, first, second);
        if (InArea(kind, first, second)) ++asWritten;
        WktPosition(kind, true, a, b, first, second);
        if (InArea(kind, first, second)) ++swapped;
    }
    return swapped > asWritten;
}

bool FindPositionColumns(PositionKind kind, const std::vector<std::string>& header,
                         const std::vector<SampleRow>& rows, char separator, PositionColumns& found,
                         FormatProblem& problem) {
    problem = FormatProblem{};
    std::vector<Candidate> candidates;
    const auto firstName = kind == PositionKind::Rd ? RdXName : LatitudeName;
    const auto secondName = kind == PositionKind::Rd ? RdYName : LongitudeName;
    for (std::size_t i = 0; i < header.size(); ++i) {
        const NameMatch a = firstName(header[i]);
        if (a == NameMatch::None) continue;
        for (std::size_t j = 0; j < header.size(); ++j) {
            const NameMatch b = secondName(header[j]);
            if (j == i || b == NameMatch::None) continue;
            Candidate candidate;
            candidate.columns.first = static_cast<std::ptrdiff_t>(i);
            candidate.columns.second = static_cast<std::ptrdiff_t>(j);
            candidate.rank = a == NameMatch::Whole && b == NameMatch::Whole ? 3 : 2;
            candidates.push_back(candidate);
        }
    }
    // WKT columns are known by what they hold, whatever their names.
    std::vector<bool> holdsWkt(header.size(), false);
    for (const SampleRow& row : rows)
        for (std::size_t i = 0; i < row.size() && i < header.size(); ++i)
            if (!holdsWkt[i] && LooksLikeWkt(row[i].first, row[i].second)) holdsWkt[i] = true;
    for (std::size_t i = 0; i < header.size(); ++i) {
        if (!holdsWkt[i]) continue;
        Candidate candidate;
        candidate.columns.first = candidate.columns.second = -1;
        candidate.columns.wkt = static_cast<std::ptrdiff_t>(i);
        candidate.columns.wktSwapped = WktSwapped(kind, candidate.columns.wkt, rows);
        candidate.rank = 1;
        candidates.push_back(candidate);
    }

    // Without rows to weigh them by, or when no candidate holds a
    // position in them, the names alone decide, when whole names name one
    // pair (word parts are a guess only what the rows hold can confirm).
    auto byNames = [&]() {
        int best = 0, atBest = 0;
        for (const Candidate& c : candidates) {
            if (c.rank > best) best = c.rank, atBest = 0;
            if (c.rank == best) ++atBest;
        }
        if (best < 3 || atBest != 1) return false;
        for (const Candidate& c : candidates)
            if (c.rank == best) found = c.columns;
        return true;
    };
    if (candidates.empty() || rows.empty()) return byNames();  // else the caller words it as for names

    for (Candidate& candidate : candidates) Score(kind, rows, separator, candidate);
    std::size_t best = 0;
    for (std::size_t i = 1; i < candidates.size(); ++i)
        if (Better(candidates[i], candidates[best])) best = i;
    const Candidate& winner = candidates[best];
    problem.header = header;
    problem.rd = kind == PositionKind::Rd;
    problem.line = static_cast<std::int64_t>(rows.size());
    if (winner.plausible == 0) {
        if (byNames()) return true;
        // One column of WKT that holds no position at all, only malformed
        // or empty geometries, is the column: its rows then say what their
        // cells hold, which no choice of columns would mend.
        const Candidate* onlyWkt = nullptr;
        long wktColumns = 0;
        for (const Candidate& c : candidates) {
            if (c.columns.wkt < 0 || c.implausible > 0 || c.wktOnly == 0) continue;
            onlyWkt = &c;
            ++wktColumns;
        }
        if (wktColumns == 1) {
            found = onlyWkt->columns;
            return true;
        }
        problem.code = FormatProblem::Code::NoPositionsInRows;
        AddChoice(winner, problem);
        return false;
    }
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (i == best || Better(winner, candidates[i]) || SamePositions(winner, candidates[i])) continue;
        problem.code = FormatProblem::Code::PositionsAmbiguous;
        AddChoice(i < best ? candidates[i] : winner, problem);
        AddChoice(i < best ? winner : candidates[i], problem);
        return false;
    }
    // Level candidates with the same positions: the first of them.
    for (std::size_t i = 0; i < best; ++i) {
        if (!Better(winner, candidates[i]) && SamePositions(winner, candidates[i])) {
            found = candidates[i].columns;
            return true;
        }
    }
    found = winner.columns;
    return true;
}

}  // namespace csv
