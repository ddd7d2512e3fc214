#include "geojson_lines_format.h"

#include <cstring>
#include <string>

#include "byte_scan.h"
#include "geojson_text.h"

namespace {

bool Append(TextBuffer& out, const char* first, std::size_t size) {
    if (!out.Reserve(size)) return false;
    if (size > 0) std::memcpy(out.end(), first, size);
    out.size += size;
    return true;
}

bool IsBlank(const char* first, const char* last) {
    for (; first < last; ++first)
        if (*first != ' ' && *first != '\t' && *first != '\r' && *first != '\x1E') return false;
    return true;
}

}  // namespace

std::ptrdiff_t GeoJsonLinesFormat::Start(const char* first, const char* last, bool atEnd, TextBuffer& out,
                                         PieceReport&, FormatProblem&, std::size_t maxHeldLine) {
    maxHeldLine_ = maxHeldLine;
    if (last - first < 3 && !atEnd) return kNeedMoreInput;
    const bool mark = last - first >= 3 && std::memcmp(first, "\xEF\xBB\xBF", 3) == 0;
    const char* p = first + (mark ? 3 : 0);
    while (p < last && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')) ++p;
    if (p == last && !atEnd) return kNeedMoreInput;  // what the first text is decides
    sequence_ = p < last && *p == '\x1E';
    // A UTF-8 byte-order mark goes through as it came.
    if (mark) return Append(out, first, 3) ? 3 : kFailed;
    return 0;
}

namespace {

// Where the record of a sequence that starts at or after `p` begins: a
// record separator at a line's start; nullptr when none does before `last`.
const char* NextRecord(const char* p, const char* last) {
    while (p < last) {
        const char* lineBreak = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(last - p)));
        if (lineBreak == nullptr || lineBreak + 1 >= last) return nullptr;
        if (lineBreak[1] == '\x1E') return lineBreak + 1;
        p = lineBreak + 1;
    }
    return nullptr;
}

}  // namespace

const char* GeoJsonLinesFormat::CompleteRecordsEnd(const char* first, const char* last) const {
    if (sequence_) {
        // The last record separator at a line's start ends the records before it.
        for (const char* p = last - 1; p > first; --p)
            if (*p == '\x1E' && p[-1] == '\n') return p;
        return nullptr;
    }
    for (const char* p = last; p > first; --p)
        if (p[-1] == '\n') return p;
    return nullptr;
}

void GeoJsonLinesFormat::SplitPieces(const char* first, const char* last, int count, const char** bounds) const {
    bounds[0] = first;
    bounds[count] = last;
    const double size = static_cast<double>(last - first);
    const char* previous = first;
    for (int k = 1; k < count; ++k) {
        const char* p = first + static_cast<std::ptrdiff_t>(size * k / count);
        if (p < previous) p = previous;
        if (sequence_) {
            const char* record = NextRecord(p, last);
            bounds[k] = previous = record == nullptr ? last : record;
            continue;
        }
        const char* lineBreak = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(last - p)));
        bounds[k] = previous = lineBreak == nullptr ? last : lineBreak + 1;
    }
}

bool GeoJsonLinesFormat::ConvertRecords(const char* first, const char* last, TextBuffer& out,
                                        PieceReport& report) const {
    PieceReport piece;
    std::string converted;
    std::int64_t line = 1;  // of the piece, at p
    for (const char* p = first; p < last;) {
        const char* text = p;
        while (text < last && *text == '\x1E') ++text;
        const char* next = static_cast<const char*>(std::memchr(text, '\x1E', static_cast<std::size_t>(last - text)));
        if (next == nullptr) next = last;
        const char* textLast = next;
        while (text < textLast && IsBlank(text, text + 1)) ++text;
        while (textLast > text && (IsBlank(textLast - 1, textLast) || textLast[-1] == '\n')) --textLast;
        while (text < textLast && *text == '\n') {
            ++text;
            while (text < textLast && IsBlank(text, text + 1)) ++text;
        }
        const std::int64_t recordLine =
            line + static_cast<std::int64_t>(CountNewlines(p, static_cast<std::size_t>(text - p)));
        if (static_cast<std::size_t>(textLast - text) > maxHeldLine_) {
            piece.tooLong.Note(recordLine);
            break;
        }
        converted.clear();
        FormatProblem problem;
        if (text == textLast ||
            !ConvertGeoJsonText(text, textLast, transform_, GeoJsonTextOptions{false}, recordLine, converted, piece,
                                problem)) {
            if (text != textLast) piece.skipped.Note(recordLine);
            if (!Append(out, p, static_cast<std::size_t>(next - p))) return false;
        } else if (!Append(out, p, static_cast<std::size_t>(text - p)) ||
                   !Append(out, converted.data(), converted.size()) ||
                   !Append(out, textLast, static_cast<std::size_t>(next - textLast))) {
            return false;
        }
        line += static_cast<std::int64_t>(CountNewlines(p, static_cast<std::size_t>(next - p)));
        p = next;
    }
    // Line ends passed, and a last line without one.
    piece.lines = line - 1 + (last > first && last[-1] != '\n' ? 1 : 0);
    report.Append(piece);
    return true;
}

bool GeoJsonLinesFormat::ConvertPiece(const char* first, const char* last, TextBuffer& out,
                                      PieceReport& report) const {
    if (sequence_) return ConvertRecords(first, last, out, report);
    PieceReport piece;
    std::string converted;
    for (const char* p = first; p < last;) {
        const char* lineBreak = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(last - p)));
        const char* next = lineBreak == nullptr ? last : lineBreak + 1;
        const char* textLast = lineBreak == nullptr ? last : lineBreak;
        if (textLast > p && textLast[-1] == '\r') --textLast;
        const std::int64_t line = piece.lines + 1;
        piece.lines += 1;
        if (static_cast<std::size_t>(textLast - p) > maxHeldLine_) {
            piece.tooLong.Note(line);
            break;
        }
        const char* text = p;
        // A UTF-8 byte-order mark (Windows tools write one before the first
        // line) is kept in the output, as the record separator is.
        if (textLast - text >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0) text += 3;
        while (text < textLast && *text == '\x1E') ++text;  // RFC 8142's record separator
        converted.clear();
        FormatProblem problem;
        if (IsBlank(text, textLast) ||
            !ConvertGeoJsonText(text, textLast, transform_, GeoJsonTextOptions{false}, line, converted, piece,
                                problem)) {
            if (!IsBlank(text, textLast)) piece.skipped.Note(line);
            if (!Append(out, p, static_cast<std::size_t>(next - p))) return false;
        } else {
            if (!Append(out, p, static_cast<std::size_t>(text - p)) || !Append(out, converted.data(), converted.size()) ||
                !Append(out, textLast, static_cast<std::size_t>(next - textLast)))
                return false;
        }
        p = next;
    }
    report.Append(piece);
    return true;
}
