/*
 * Decides from the first bytes of an input whether it is converted as one document or streamed as
 * records, then converts documents. ReadInputStart gathers those bytes, and ReadWhole judges them
 * by the format's registry entry. What was already read is not read again: PrefixedSource replays
 * it, and the document conversions take it as their first text and read on from the source.
 * ConvertDocument dispatches through the registry and turns allocation failures into an outcome.
 * GPX flows through in blocks, GeoJSON is held whole or handed on in parts by size, and a workbook
 * is gathered completely first.
 */
#include "document_conversion.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>

#include "format_registry.h"
#include "geojson_document.h"
#include "geojson_text.h"
#include "gpx_document.h"
#include "line_ends.h"
#include "xlsx_workbook.h"

namespace {

// Tested before a read, not after it, so a start that began empty can end up to one read block
// less a byte over this.
constexpr std::size_t kStartBytes = std::size_t{1} << 20;
constexpr std::size_t kReadBytes = std::size_t{1} << 16;
// GPX is fed to expat in blocks of about this size.
constexpr std::size_t kBlockBytes = std::size_t{1} << 20;

// The record separator counts as blank, so a line's text begins at its JSON; GeoJsonIsDocument has
// to look for the separator itself before it uses FirstLine.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\x1E'; }

// The first line with text, and whether text follows it.
bool FirstLine(const std::string& text, std::size_t& first, std::size_t& last, bool& more) {
    // The result is the half-open range [first, last) without the blanks around it: "\n  {} \r\n{"
    // gives 3 and 5, with `more` true. Lines of blanks alone are passed over.
    std::size_t at = 0;
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) at = 3;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        const std::size_t lineEnd = end == std::string::npos ? text.size() : end;
        std::size_t p = at;
        while (p < lineEnd && IsBlank(text[p])) ++p;
        if (p < lineEnd) {
            first = p;
            last = lineEnd;
            while (last > first && IsBlank(text[last - 1])) --last;
            more = false;
            // Starts at the line's end, so a line without a newline, whose end is the text's end,
            // leaves `more` false.
            for (std::size_t q = lineEnd; q < text.size(); ++q)
                if (!IsBlank(text[q])) more = true;
            return true;
        }
        if (end == std::string::npos) break;
        at = end + 1;
    }
    // `first`, `last` and `more` are not set here, so callers must test the result before using
    // them.
    return false;
}

}  // namespace

bool ReadInputStart(ByteSource& input, std::string& start, int& error) {
    char buffer[kReadBytes];
    for (;;) {
        std::size_t first, last;
        bool more = false;
        // Text after the newline proves that the first line is complete and not cut off by a read.
        // The scan starts over after each read, which the cap on the start keeps affordable.
        if (FirstLine(start, first, last, more) && more) return true;
        if (start.size() >= kStartBytes) return true;
        const std::ptrdiff_t got = input.Read(buffer, sizeof buffer, error);
        if (got < 0) return false;
        // The end of the input is no failure: an empty input or a single line returns true with
        // what there is.
        if (got == 0) return true;
        start.append(buffer, static_cast<std::size_t>(got));
    }
}

bool GeoJsonIsDocument(const std::string& start) {
    // A JSON text sequence (RFC 8142): each record after a record
    // separator, however many lines it spans, streams record by record.
    std::size_t at = start.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    while (at < start.size() && IsBlank(start[at]) && start[at] != '\x1E') ++at;
    // Must come before FirstLine, which would skip the separator as blank and judge only the first
    // line of a record that may span several.
    if (at < start.size() && start[at] == '\x1E') return false;
    std::size_t first, last;
    bool more = false;
    // No second line with text means a document: an empty input, a single object, or a first line
    // so long that it filled the whole start.
    if (!FirstLine(start, first, last, more) || !more) return true;
    // An indented document typically opens with a line holding just "{", which is no complete
    // object, so it is a document; a complete object on the first line means a record a line.
    return !IsOneJsonObject(start.data() + first, start.data() + last);
}

bool ReadWhole(FormatKind format, const std::string& start) {
    const FormatEntry& entry = FormatFor(format);
    // Without a convertDocument a format always streams; with one but no isDocument, as for GPX,
    // each input is a document.
    return entry.convertDocument != nullptr && (entry.isDocument == nullptr || entry.isDocument(start));
}

// A read never spans the two parts: with 10 bytes of start and a size of 4 it returns 4, 4 and 2,
// and only then reads the rest. The start is held by reference and must outlive this object
// unchanged.
std::ptrdiff_t PrefixedSource::Read(char* into, std::size_t size, int& error) {
    if (taken_ < start_.size()) {
        const std::size_t count = std::min(size, start_.size() - taken_);
        std::memcpy(into, start_.data() + taken_, count);
        taken_ += count;
        return static_cast<std::ptrdiff_t>(count);
    }
    return rest_.Read(into, size, error);
}

namespace {

// Reads `input` onto `text` until it ends or `text` holds more than
// `bytes`; false with the outcome's status on a read error.
bool ReadUpTo(ByteSource& input, std::string& text, std::size_t bytes, ConversionOutcome& outcome, bool& ended) {
    char buffer[kReadBytes];
    ended = false;
    // With `<=`, a text of exactly `bytes` is read once more, which is how its end is noticed. One
    // byte over stops with `ended` false, even if nothing follows. The text may exceed the limit
    // by up to one read block.
    while (text.size() <= bytes) {
        int error = 0;
        const std::ptrdiff_t got = input.Read(buffer, sizeof buffer, error);
        // A signal interrupted the read before it delivered anything, so it is simply repeated.
        if (got < 0 && error == EINTR) continue;
        if (got < 0) {
            outcome.status = error == ENOMEM ? ConversionStatus::OutOfMemory : ConversionStatus::InputReadFailed;
            outcome.systemError = error == ENOMEM ? 0 : error;
            return false;
        }
        if (got == 0) {
            ended = true;
            break;
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
    return true;
}

// GPX a block at a time, the rows written as they come.
ConversionOutcome ConvertGpxInBlocks(std::string& start, ByteSource& input, const PointTransform& transform,
                                     ByteSink& output, const DocumentLimits& limits) {
    ConversionOutcome outcome;
    GpxStream stream(transform, limits.gpxPartBytes, limits.heldBytes);
    LineEnds lineEnds;
    std::string rows;
    std::string block = std::move(start);
    // The start is fed as not the last block even when it is the whole input; the next read then
    // finds the end, and an empty block with `ended` true lets the parser finish.
    bool ended = false;
    for (;;) {
        lineEnds.Feed(block.data(), block.size());
        outcome.bytesRead += block.size();
        if (!stream.Feed(block.data(), block.data() + block.size(), ended, rows, outcome.report, outcome.problem)) {
            outcome.status = ConversionStatus::InputUnreadable;
            return outcome;
        }
        int error = 0;
        // A block may yield no rows, for instance while they are held for the header, and then
        // nothing is written.
        if (!rows.empty() && !output.Write(rows.data(), rows.size(), error)) {
            outcome.status = ConversionStatus::OutputWriteFailed;
            outcome.systemError = error;
            return outcome;
        }
        // The held rows come out at once, a block's rows after them: the
        // room of the first is not kept for the others.
        if (rows.capacity() > 2 * kBlockBytes) std::string().swap(rows);
        else rows.clear();
        // Tested only after the write, so the rows of the last block go out too.
        if (ended) break;
        block.clear();
        if (!ReadUpTo(input, block, kBlockBytes, outcome, ended)) return outcome;
    }
    outcome.report.lines = lineEnds.Lines();
    return outcome;
}

}  // namespace

ConversionOutcome ConvertGpxDocument(const ConversionOptions&, std::string& text, ByteSource& input,
                                     const PointTransform& transform, ByteSink& output, const DocumentLimits& limits) {
    ConversionOutcome outcome = ConvertGpxInBlocks(text, input, transform, output, limits);
    // The parser reports this shortage of memory as a format problem; it is not the input's fault,
    // so the status is changed.
    if (outcome.status == ConversionStatus::InputUnreadable &&
        outcome.problem.code == FormatProblem::Code::NoMemoryForHeader)
        outcome.status = ConversionStatus::OutOfMemory;
    if (outcome.status == ConversionStatus::Converted) outcome.understood = "GPX waypoints, route and track points";
    return outcome;
}

ConversionOutcome ConvertGeoJsonDocumentInput(const ConversionOptions&, std::string& text, ByteSource& input,
                                              const PointTransform& transform, ByteSink& output,
                                              const DocumentLimits& limits) {
    ConversionOutcome outcome;
    if (!GeoJsonAvailable()) {
        // Said before the input is read: this build reads no GeoJSON.
        ConvertGeoJsonText(nullptr, nullptr, transform, GeoJsonTextOptions{true}, 1, text, outcome.report,
                           outcome.problem);
        outcome.status = ConversionStatus::InputUnreadable;
        return outcome;
    }
    // A document that is small is read whole; a larger one a feature at a time.
    bool ended = false;
    // Appends to the start already in `text`; `ended` then tells whether the document fits the
    // limit for reading it whole.
    if (!ReadUpTo(input, text, limits.wholeBytes, outcome, ended)) return outcome;
    if (ended) {
        outcome.bytesRead = text.size();
        std::string converted;
        const char* first = text.data();
        const char* last = first + text.size();
        // JSON has no byte-order mark, but Windows tools write one; it is
        // kept in the output and the document read after it.
        if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) {
            converted.assign(first, 3);
            first += 3;
        }
        if (!ConvertGeoJsonText(first, last, transform, GeoJsonTextOptions{true}, 1, converted, outcome.report,
                                outcome.problem)) {
            outcome.status = ConversionStatus::InputUnreadable;
            return outcome;
        }
        LineEnds lineEnds;
        lineEnds.Feed(text.data(), text.size());
        outcome.report.lines = lineEnds.Lines();
        // Frees the input before the output is written; `first` and `last` point into it and must
        // not be used after this.
        std::string().swap(text);
        int error = 0;
        if (!output.Write(converted.data(), converted.size(), error)) {
            outcome.status = ConversionStatus::OutputWriteFailed;
            outcome.systemError = error;
        }
    } else {
        GeoJsonDocumentLimits parts;
        parts.partBytes = limits.geoJsonPartBytes;
        parts.heldOutputBytes = limits.heldBytes;
        // Replaces the whole outcome; `text` carries everything read so far, and the conversion
        // continues from `input`.
        outcome = ConvertGeoJsonDocument(text, input, transform, output, parts);
    }
    if (outcome.status == ConversionStatus::Converted)
        outcome.understood = transform.options().reverse ? "a GeoJSON document, its crs member dropped"
                                                         : "a GeoJSON document, the crs member of RD added";
    return outcome;
}

ConversionOutcome ConvertWorkbookInput(std::string& start, ByteSource& input, const ConversionOptions& options,
                                       const PointTransform& transform, ByteSink& output) {
    ConversionOutcome outcome;
    std::string bytes = std::move(start);
    try {
        bool ended = false;
        // This limit is out of reach, so the loop stops only at the end or on an error, and
        // `ended` needs no test. A workbook too large for memory shows up as an exception instead.
        if (!ReadUpTo(input, bytes, SIZE_MAX - 1, outcome, ended)) return outcome;
    } catch (const std::bad_alloc&) {
        outcome.status = ConversionStatus::OutOfMemory;
        return outcome;
    } catch (const std::length_error&) {
        outcome.status = ConversionStatus::OutOfMemory;
        return outcome;
    }
    return ConvertWorkbook(bytes, options.csv, options.sheet, transform, output, options.threads.value_or(0));
}

ConversionOutcome ConvertWorkbookDocument(const ConversionOptions& options, std::string& start, ByteSource& input,
                                          const PointTransform& transform, ByteSink& output, const DocumentLimits&) {
    return ConvertWorkbookInput(start, input, options, transform, output);
}

ConversionOutcome ConvertDocument(FormatKind format, std::string& text, ByteSource& input,
                                  const PointTransform& transform, ByteSink& output, const DocumentLimits& limits) {
    ConversionOptions options;
    options.format = format;
    return ConvertDocument(options, text, input, transform, output, limits);
}

ConversionOutcome ConvertDocument(const ConversionOptions& options, std::string& text, ByteSource& input,
                                  const PointTransform& transform, ByteSink& output, const DocumentLimits& limits) {
    ConversionOutcome outcome;
    try {
        // The entry must have a convertDocument, which plain and CSV lack, so callers need
        // ReadWhole to have said true for this format first.
        outcome = FormatFor(options.format).convertDocument(options, text, input, transform, output, limits);
    } catch (const std::bad_alloc&) {
        // Counts gathered before the failure are dropped, though part of the output may already
        // have been written.
        outcome = ConversionOutcome{};
        outcome.status = ConversionStatus::OutOfMemory;
    } catch (const std::length_error&) {
        outcome = ConversionOutcome{};
        outcome.status = ConversionStatus::OutOfMemory;
    }
    return outcome;
}
