#include "line_format.h"

#include <algorithm>
#include <cstring>

#include "coordinate_writer.h"
#include "line_parser.h"
#include "utf16_start.h"
#include "double_format.h"
#include "dialog_polynomial.h"

namespace {

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

// Room for the longest line of the double-precision shape, with what the
// formatters may store past their end.
constexpr std::size_t kMaxDoubleLineLength = 2 * kMaxFixedDoubleLength + 4 + kMaxIntegerLength + 3;
constexpr std::size_t kLineRoom = kMaxDoubleLineLength + (kFixedDoubleSlack > kFormatSlack ? kFixedDoubleSlack : kFormatSlack);

char* FormatDoubleLine(double first, double second, int decimals, std::int32_t z, char* out) {
    out = FormatFixed(first, decimals, out);
    *out++ = ',';
    *out++ = ' ';
    out = FormatFixed(second, decimals, out);
    *out++ = ',';
    *out++ = ' ';
    out = FormatInteger(z, out);
    std::memcpy(out, " \r\n", 3);
    return out + 3;
}

// One line of the dialog program's conversion: counts it, notes what is
// worth a word, and adds its record (as read, before the transform) to
// `records`.
void ReadFloatLine(const char* first, const char* textLast, const char* lineLast, const char* cut,
                   PieceReport& report, CoordinateRecord* records, int& count) {
    const std::int64_t number = ++report.lines;
    LineFields<float> fields;
    const LineKind kind = ParseLine(first, textLast, lineLast, cut, fields);
    if (kind == LineKind::Record) {
        if (!InConversionArea(fields.first, fields.second)) report.outsideArea.Note(number);
        if (fields.zSaturated) report.saturated.Note(number);
        records[count++] = {fields.first, fields.second, fields.z};
    } else if (kind == LineKind::Skipped) {
        report.skipped.Note(number);
    }
}

// Transforms the records read and writes their lines; false when no
// memory can be had for them.
bool WriteFloatRecords(CoordinateRecord* records, int count, TextBuffer& out, PieceReport& report) {
    TransformToRd(records, count);
    if (!out.Reserve(static_cast<std::size_t>(count) * kMaxLineLength + kFormatSlack)) return false;
    char* text = out.end();
    for (int i = 0; i < count; ++i) text = FormatRecordLine(records[i], text);
    out.size = static_cast<std::size_t>(text - out.data);
    report.records += count;
    return true;
}

}  // namespace

std::ptrdiff_t LineFormat::Start(const char* first, const char* last, bool atEnd, TextBuffer&, PieceReport&,
                                 FormatProblem& problem, std::size_t maxHeldLine) {
    maxHeldLine_ = maxHeldLine;
    const std::size_t have = static_cast<std::size_t>(last - first);
    if (have < 2 && !atEnd) return kNeedMoreInput;
    // Read as bytes, UTF-16 text would be lines of nothing: an empty output
    // reported as a success.
    if (StartsAsUtf16(first, last)) {
        problem.code = FormatProblem::Code::Utf16Lines;
        return kFailed;
    }
    // A UTF-8 byte-order mark (as "CSV UTF-8" exports write) is no text.
    const std::size_t compared = std::min<std::size_t>(have, 3);
    if (std::memcmp(first, kByteOrderMark, compared) != 0) return 0;
    if (have >= 3) return 3;
    return atEnd ? 0 : kNeedMoreInput;
}

// After the last LF, or after the last CR that is not the final byte (a
// final CR may be the first half of a CR LF).
const char* LineFormat::CompleteRecordsEnd(const char* first, const char* last) const {
    for (const char* p = last; p > first;) {
        --p;
        if (*p == '\n') return p + 1;
        if (*p == '\r' && p + 1 < last) return p + 1;
    }
    return nullptr;
}

void LineFormat::SplitPieces(const char* first, const char* last, int count, const char** bounds) const {
    const char* pieceFirst = first;
    for (int i = 1; i < count; ++i) {
        const char* target = first + (last - first) * i / count;
        // The line start at or after the target.
        const char* start = target <= pieceFirst ? pieceFirst : FindLineEnd(target - 1, last).next;
        // FindLineEnd from target - 1 lands after the line end that holds
        // or follows it; a line end just before target is found at once.
        bounds[i] = start;
        pieceFirst = start;
    }
    bounds[count] = last;
}

bool LineFormat::ConvertLine(const char* first, const char* textLast, const char* lineLast, const char* cut,
                             TextBuffer& out, PieceReport& report) const {
    if (transform_ == nullptr) {
        CoordinateRecord record;
        int count = 0;
        ReadFloatLine(first, textLast, lineLast, cut, report, &record, count);
        return WriteFloatRecords(&record, count, out, report);
    }

    const std::int64_t line = ++report.lines;
    if (!out.Reserve(kLineRoom)) return false;
    LineFields<double> fields;
    const LineKind kind = ParseLine(first, textLast, lineLast, cut, fields);
    if (kind != LineKind::Record) {
        if (kind == LineKind::Skipped) report.skipped.Note(line);
        return true;
    }
    double a, b;
    if (!transform_->Apply(fields.first, fields.second, a, b)) report.outsideGrid.Note(line);
    const bool reverse = transform_->options().reverse;
    const bool inArea = reverse ? InConversionArea(a, b) : InConversionArea(fields.first, fields.second);
    if (!inArea) report.outsideArea.Note(line);
    if (fields.zSaturated) report.saturated.Note(line);
    out.size = static_cast<std::size_t>(FormatDoubleLine(a, b, reverse ? 9 : 6, fields.z, out.end()) - out.data);
    ++report.records;
    return true;
}

bool LineFormat::ConvertPiece(const char* first, const char* last, TextBuffer& sharedOut,
                              PieceReport& sharedReport) const {
    // The buffers and reports of the pieces lie side by side: working on
    // copies keeps the workers off each other's cache lines.
    TextBuffer out;
    out.Swap(sharedOut);
    PieceReport report = sharedReport;
    const bool converted = ConvertLines(first, last, out, report);
    out.Swap(sharedOut);
    sharedReport = report;
    return converted;
}

bool LineFormat::ConvertLines(const char* first, const char* last, TextBuffer& out, PieceReport& report) const {
    auto convertLongLine = [&](const char* p, const LineBounds& line) {
        const char* held = p + maxHeldLine_;
        const bool restHasText = !std::all_of(held, line.lineLast, IsBlankByte);
        return ConvertLongLine(p, held, restHasText, out, report);
    };
    if (transform_ != nullptr) {
        for (const char* p = first; p < last;) {
            const LineBounds line = FindLineEnd(p, last);
            const bool converted = static_cast<std::size_t>(line.lineLast - p) > maxHeldLine_
                                       ? convertLongLine(p, line)
                                       : ConvertLine(p, line.textLast, line.lineLast, nullptr, out, report);
            if (!converted) return false;
            p = line.next;
        }
        return true;
    }

    // The dialog program's conversion a batch of lines at a time: read,
    // then transform the batch's records together (the same operations on
    // each, so the same bits), then write them, each step in a tight loop.
    constexpr int kBatch = 64;
    CoordinateRecord records[kBatch];
    for (const char* p = first; p < last;) {
        int count = 0;
        bool longLine = false;
        LineBounds line{};
        while (count < kBatch && p < last) {
            line = FindLineEnd(p, last);
            if (static_cast<std::size_t>(line.lineLast - p) > maxHeldLine_) {
                longLine = true;
                break;
            }
            ReadFloatLine(p, line.textLast, line.lineLast, nullptr, report, records, count);
            p = line.next;
        }
        if (!WriteFloatRecords(records, count, out, report)) return false;
        if (longLine) {
            if (!convertLongLine(p, line)) return false;
            p = line.next;
        }
    }
    return true;
}

bool LineFormat::ConvertLongLine(const char* first, const char* last, bool restHasText, TextBuffer& out,
                                 PieceReport& report) const {
    // The kept part holds no line end; a zero byte in it ends the text
    // there, and a number that runs to its end is cut.
    const char* zero = static_cast<const char*>(std::memchr(first, '\0', static_cast<std::size_t>(last - first)));
    const char* textLast = zero == nullptr ? last : zero;
    const PieceReport before = report;
    if (!ConvertLine(first, textLast, last, zero == nullptr ? last : nullptr, out, report)) return false;
    // A line whose kept part is blank but whose rest is not is skipped.
    if (restHasText && report.records == before.records && report.skipped.count == before.skipped.count)
        report.skipped.Note(report.lines);
    return true;
}
