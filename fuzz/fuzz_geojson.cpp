// libFuzzer target: GeoJSON and GPX. The text after the settings bytes
// (fuzz_input.h) is read three ways, none of which may crash or read past
// its bytes: as one GeoJSON document (whole, and in parts at the
// settings' read size, which must give the bytes and counts of the whole
// where the whole converts, and fail where it fails), as a GPX file (at
// once, and in blocks of the read size: the same), and as
// newline-delimited GeoJSON through the streaming converter at the
// settings' thread count, block size and read size, whose output and
// counts must be those of its lines converted one by one on one thread.
#include <cstdint>
#include <algorithm>
#include <map>
#include <memory>
#include <string>

#include "format_registry.h"
#include "document_conversion.h"
#include "fuzz_input.h"
#include "geojson_lines_format.h"
#include "geojson_text.h"
#include "gpx_document.h"
#include "memory_files.h"
#include "parallel.h"
#include "point_transform.h"
#include "stream_converter.h"

namespace {

WorkerPool& PoolOf(int threads) {
    static std::map<int, std::unique_ptr<WorkerPool>> pools;
    std::unique_ptr<WorkerPool>& pool = pools[threads];
    if (!pool) pool = std::make_unique<WorkerPool>(threads);
    return *pool;
}

// The lines one by one, as the format's rules say: blank lines and lines
// that are no GeoJSON copied, the others converted.
std::string LineByLine(const std::string& input, const PointTransform& transform, PieceReport& report) {
    std::string out;
    std::size_t at = 0;
    if (input.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        out += input.substr(0, 3);
        at = 3;
    }
    std::int64_t line = 0;
    while (at < input.size()) {
        const std::size_t lineBreak = input.find('\n', at);
        const std::size_t next = lineBreak == std::string::npos ? input.size() : lineBreak + 1;
        std::size_t textEnd = lineBreak == std::string::npos ? input.size() : lineBreak;
        if (textEnd > at && input[textEnd - 1] == '\r') --textEnd;
        ++line;
        std::size_t text = at;
        // A byte-order mark at a line's start is kept and the rest read.
        if (textEnd - text >= 3 && input.compare(text, 3, "\xEF\xBB\xBF") == 0) text += 3;
        while (text < textEnd && input[text] == '\x1E') ++text;
        const bool blank = input.find_first_not_of(" \t\r\x1E", text) >= textEnd;
        std::string converted;
        FormatProblem problem;
        PieceReport one;
        if (!blank && ConvertGeoJsonText(input.data() + text, input.data() + textEnd, transform,
                                         GeoJsonTextOptions{false}, 1, converted, one, problem)) {
            out += input.substr(at, text - at) + converted + input.substr(textEnd, next - textEnd);
            report.records += one.records;
            report.skipped.Append(one.skipped, line - 1);
        } else {
            if (!blank) report.skipped.Append(LineTally{1, 1}, line - 1);
            out += input.substr(at, next - at);
        }
        at = next;
    }
    report.lines = line;
    return out;
}

// An RFC 8142 sequence (its first text a record separator) record by
// record: each from its record separators to the next one, whatever lines
// it spans, its spacing kept; one that is no GeoJSON copied and counted.
bool IsSequence(const std::string& input) {
    std::size_t at = input.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    at = input.find_first_not_of(" \t\r\n", at);
    return at != std::string::npos && input[at] == '\x1E';
}

std::string RecordByRecord(const std::string& input, const PointTransform& transform, PieceReport& report) {
    std::string out;
    std::size_t at = input.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    out += input.substr(0, at);
    std::int64_t line = 1;
    const auto newlines = [&](std::size_t from, std::size_t to) {
        return static_cast<std::int64_t>(std::count(input.begin() + static_cast<std::ptrdiff_t>(from),
                                                    input.begin() + static_cast<std::ptrdiff_t>(to), '\n'));
    };
    while (at < input.size()) {
        std::size_t text = input.find_first_not_of('\x1E', at);
        if (text == std::string::npos) text = input.size();
        std::size_t next = input.find('\x1E', text);
        if (next == std::string::npos) next = input.size();
        std::size_t textEnd = next;
        text = std::min(input.find_first_not_of(" \t\r\n\x1E", text), next);
        while (textEnd > text && (input[textEnd - 1] == ' ' || input[textEnd - 1] == '\t' ||
                                  input[textEnd - 1] == '\r' || input[textEnd - 1] == '\n'))
            --textEnd;
        const std::int64_t recordLine = line + newlines(at, text);
        std::string converted;
        FormatProblem problem;
        PieceReport one;
        if (text < textEnd && ConvertGeoJsonText(input.data() + text, input.data() + textEnd, transform,
                                                 GeoJsonTextOptions{false}, 1, converted, one, problem)) {
            out += input.substr(at, text - at) + converted + input.substr(textEnd, next - textEnd);
            report.records += one.records;
            report.skipped.Append(one.skipped, recordLine - 1);
        } else {
            if (text < textEnd) report.skipped.Append(LineTally{1, 1}, recordLine - 1);
            out += input.substr(at, next - at);
        }
        line += newlines(at, next);
        at = next;
    }
    report.lines = line - 1 + (input.back() != '\n' ? 1 : 0);  // a sequence is never empty
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const harness::EngineSettings settings = fuzz::SettingsOf(data, size);
    const char* text = fuzz::TextOf(data, size);
    const std::string input(text, reinterpret_cast<const char*>(data) + size);
    const PointTransform transform{TransformOptions{}};

    {
        std::string out;
        PieceReport report;
        FormatProblem problem;
        ConvertGeoJsonText(input.data(), input.data() + input.size(), transform, GeoJsonTextOptions{true}, 1, out,
                           report, problem);
        out.clear();
        ConvertGpx(input.data(), input.data() + input.size(), transform, out, report, problem);
    }

    // The document whole and in parts, GPX at once and in blocks.
    for (FormatKind kind : {FormatNamed("geojson"), FormatNamed("gpx")}) {
        ConversionOutcome outcomes[2];
        std::string outputs[2];
        for (int parts = 0; parts < 2; ++parts) {
            DocumentLimits limits;
            if (parts == 1) limits.wholeBytes = 0;
            MemorySource source(input, parts == 1 ? settings.readChunk : std::string::npos);
            MemorySink sink;
            std::string start;
            outcomes[parts] = ConvertDocument(kind, start, source, transform, sink, limits);
            outputs[parts] = sink.bytes;
        }
        const bool converted = outcomes[0].status == ConversionStatus::Converted;
        const std::string where = harness::Describe(settings) + (kind == FormatNamed("gpx") ? " GPX" : " GeoJSON") + "\n";
        if (converted != (outcomes[1].status == ConversionStatus::Converted))
            fuzz::Mismatch(where + "converted whole " + std::to_string(converted) + ", in parts not\n");
        if (!converted) continue;
        if (outputs[1] != outputs[0])
            fuzz::Mismatch(where + "output differs:\n  whole    " + harness::Printable(outputs[0]) + "\n  in parts " +
                           harness::Printable(outputs[1]) + "\n");
        const PieceReport& a = outcomes[0].report;
        const PieceReport& b = outcomes[1].report;
        if (a.records != b.records || a.skipped.count != b.skipped.count || a.skipped.firstLine != b.skipped.firstLine ||
            a.lines != b.lines || a.outsideArea.firstLine != b.outsideArea.firstLine)
            fuzz::Mismatch(where + "counts differ in parts\n");
    }

    GeoJsonLinesFormat format(transform);
    MemorySource source(input, settings.readChunk);
    MemorySink sink;
    StreamOptions streamOptions;
    streamOptions.bytesPerWorker = settings.bytesPerWorker;
    const ConversionOutcome outcome = ConvertStream(source, format, sink, &PoolOf(settings.threads), streamOptions);
    if (outcome.status != ConversionStatus::Converted) return 0;  // a line over the held limit: refused whole
    PieceReport expected;
    const std::string want = IsSequence(input) ? RecordByRecord(input, transform, expected)
                                               : LineByLine(input, transform, expected);
    const std::string where = harness::Describe(settings) + "\n";
    if (sink.bytes != want)
        fuzz::Mismatch(where + "output differs:\n  line by line " + harness::Printable(want) + "\n  streamed     " +
                       harness::Printable(sink.bytes) + "\n");
    const PieceReport& got = outcome.report;
    if (got.records != expected.records || got.skipped.count != expected.skipped.count ||
        got.skipped.firstLine != expected.skipped.firstLine || got.lines != expected.lines)
        fuzz::Mismatch(where + "counts differ: records " + std::to_string(got.records) + " for " +
                       std::to_string(expected.records) + ", skipped " + std::to_string(got.skipped.count) + " for " +
                       std::to_string(expected.skipped.count) + ", lines " + std::to_string(got.lines) + " for " +
                       std::to_string(expected.lines) + "\n");
    return 0;
}
