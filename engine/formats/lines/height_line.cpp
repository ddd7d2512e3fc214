#include "height_line.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "line_parser.h"

void NoteHeightRecord(const PointTransform& transform, std::int64_t line, double first, double second, bool given,
                      bool converted, double outFirst, double outSecond, double outHeight, PieceReport& report) {
    if (!converted) report.outsideGrid.Note(line);
    if (!(transform.options().reverse ? transform.InArea(outFirst, outSecond) : transform.InArea(first, second)))
        report.outsideArea.Note(line);
    if (!given) {
        report.noHeight.Note(line);
    } else if (outHeight != outHeight) {
        report.outsideGeoid.Note(line);
    }
}

bool ConvertHeightLine(const PointTransform& transform, const char* first, const char* textLast,
                       const char* lineLast, const char* cut, TextBuffer& out, PieceReport& report) {
    const std::int64_t line = ++report.lines;
    if (!out.Reserve(kHeightLineRoom)) return false;
    HeightLineFields fields;
    const LineKind kind = ParseHeightLine(first, textLast, lineLast, cut, fields);
    if (kind != LineKind::Record) {
        if (kind == LineKind::Skipped) report.skipped.Note(line);
        return true;
    }
    const bool reverse = transform.options().reverse;
    // Beyond a pole or the date line is no position.
    if (!reverse && (std::fabs(fields.first) > 90.0 || std::fabs(fields.second) > 180.0)) {
        report.skipped.Note(line);
        return true;
    }
    double a, b, height;
    const double given = fields.hasHeight ? fields.height : std::numeric_limits<double>::quiet_NaN();
    const bool converted = transform.Apply(fields.first, fields.second, given, a, b, height);
    NoteHeightRecord(transform, line, fields.first, fields.second, fields.hasHeight, converted, a, b, height, report);
    out.size = static_cast<std::size_t>(WriteHeightLine(a, b, height, reverse, out.end()) - out.data);
    ++report.records;
    return true;
}
