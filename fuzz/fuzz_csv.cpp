// libFuzzer target: spreadsheet CSV through the streaming converter. The
// settings bytes (fuzz_input.h) choose the thread count, the block size
// and the read size as for the plain format, but byte 3 chooses the CSV
// options (separator found or given, decimal comma, header) instead of
// the held line. The plain CSV reference must agree on the outcome, the
// counts, the first lines and every byte of the output.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "conversion_messages.h"
#include "csv_format.h"
#include "csv_reference.h"
#include "fuzz_input.h"
#include "memory_files.h"
#include "parallel.h"
#include "point_transform.h"
#include "dialog_polynomial.h"
#include "stream_converter.h"

namespace {

const OptionWords kWords = {"--csv", "--lat", "--lon", " ",  "COL", "--lat COL --lon COL",
                            "--wkt", "--x",   "--y",   "--x COL --y COL"};

WorkerPool& PoolOf(int threads) {
    static std::map<int, std::unique_ptr<WorkerPool>> pools;
    std::unique_ptr<WorkerPool>& pool = pools[threads];
    if (!pool) pool = std::make_unique<WorkerPool>(threads);
    return *pool;
}

std::string Tally(const char* what, std::int64_t count, std::int64_t firstLine) {
    return std::string(what) + " " + std::to_string(count) + " (first line " + std::to_string(firstLine) + ")";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const harness::EngineSettings settings = fuzz::SettingsOf(data, size);
    const std::uint8_t choice = size > 3 ? data[3] : '0';
    static const char kSeparators[] = {0, ',', ';', '\t'};
    ref::CsvReferenceOptions referenceOptions;
    referenceOptions.separator = kSeparators[choice % 4];
    referenceOptions.decimalComma = choice / 4 % 2 != 0;
    referenceOptions.header = choice / 8 % 2 == 0;
    if (!referenceOptions.header) {
        referenceOptions.latitudeColumn = "1";
        referenceOptions.longitudeColumn = "2";
    }
    const char* text = fuzz::TextOf(data, size);
    const std::string input(text, reinterpret_cast<const char*>(data) + size);

    const ref::CsvReferenceResult expected =
        ref::ConvertCsv(input, referenceOptions, [](double latitude, double longitude, double& x, double& y) {
            PolynomialToRd(latitude, longitude, x, y);
            return true;
        });

    CsvOptions options;
    options.separator = referenceOptions.separator;
    options.decimalComma = referenceOptions.decimalComma;
    options.header = referenceOptions.header;
    options.latitudeColumn = referenceOptions.latitudeColumn;
    options.longitudeColumn = referenceOptions.longitudeColumn;
    const PointTransform transform{TransformOptions{}};
    CsvFormat format(options, transform);
    MemorySource source(input, settings.readChunk);
    MemorySink sink;
    StreamOptions streamOptions;
    streamOptions.bytesPerWorker = settings.bytesPerWorker;
    const ConversionOutcome outcome = ConvertStream(source, format, sink, &PoolOf(settings.threads), streamOptions);

    const std::string where = harness::Describe(settings) + ", CSV options byte " + std::to_string(choice) + "\n";
    const bool referenceConverted = expected.problem == ref::CsvReferenceResult::Problem::None;
    if (referenceConverted != (outcome.status == ConversionStatus::Converted))
        fuzz::Mismatch(where + "outcome: reference " + (referenceConverted ? "converted" : "refused") + ", engine " +
                       (outcome.status == ConversionStatus::Converted ? "converted" : FormatProblemText(outcome.problem, kWords)) + "\n");
    if (!referenceConverted) {
        const bool usage = expected.problem == ref::CsvReferenceResult::Problem::Usage;
        if (usage != outcome.problem.OptionsDoNotFit())
            fuzz::Mismatch(where + "kind of refusal differs: " + FormatProblemText(outcome.problem, kWords) + "\n");
        return 0;
    }
    const PieceReport& report = outcome.report;
    const std::string want = Tally("records", expected.records, 0) + ", " +
                             Tally("skipped", expected.skipped.count, expected.skipped.firstLine) + ", " +
                             Tally("outside", expected.outsideArea.count, expected.outsideArea.firstLine) +
                             ", lines " + std::to_string(expected.lines);
    const std::string got = Tally("records", report.records, 0) + ", " +
                            Tally("skipped", report.skipped.count, report.skipped.firstLine) + ", " +
                            Tally("outside", report.outsideArea.count, report.outsideArea.firstLine) + ", lines " +
                            std::to_string(report.lines);
    if (want != got) fuzz::Mismatch(where + "counts: expected " + want + "\n  got      " + got + "\n");
    if (sink.bytes != expected.output)
        fuzz::Mismatch(where + "output differs:\n  expected " + harness::Printable(expected.output) + "\n  got      " +
                       harness::Printable(sink.bytes) + "\n");
    return 0;
}
