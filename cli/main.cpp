// wgs84rd: converts a file of WGS84 latitude, longitude and an integer per
// line into RD x, y and the same integer, exactly as the dialog program's
// Convert button does; with options, more precisely, in reverse, or on
// spreadsheet CSV.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "conversion_setup.h"
#include "convert.h"
#include "correction_grid.h"
#include "cpu_count.h"
#include "input_hint.h"
#include "options.h"
#include "progress.h"
#include "system_files.h"

namespace {

constexpr char kProgram[] = "wgs84rd";
constexpr std::ptrdiff_t kHintBytes = 64 * 1024;

enum ExitCode {
    kExitConverted = 0,
    kExitInputOpenFailed = 1,
    kExitUsage = 2,
    kExitInputReadFailed = 3,
    kExitOutputWriteFailed = 4,
    kExitNothingConverted = 5,
};

class StderrNotifier final : public Notifier {
public:
    explicit StderrNotifier(ProgressMeter& meter) : meter_(meter) {}

    void Show(const Notice& notice) override {
        meter_.Finish();
        if (notice.kind == NoticeKind::Done) {
            // "File Convert" goes without saying; the sentences after it do not.
            for (const std::string& sentence : ReportSentences(*notice.report, rowWord))
                std::fprintf(stderr, "%s: %s\n", kProgram, sentence.c_str());
            return;
        }
        std::fprintf(stderr, "%s: %s\n", kProgram, FailureLine(notice).c_str());
    }

    RowWord rowWord = RowWord::Lines;

private:
    ProgressMeter& meter_;
};

int UsageError(const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", kProgram, message.c_str());
    PrintUsage(kProgram, false);
    return kExitUsage;
}

int ExitCodeFor(const ConversionOutcome& outcome) {
    switch (outcome.status) {
        case ConversionStatus::Converted: return kExitConverted;
        case ConversionStatus::InputOpenFailed: return kExitInputOpenFailed;
        case ConversionStatus::InputReadFailed: return kExitInputReadFailed;
        case ConversionStatus::InputFormatFailed:
            return outcome.problem.kind == FormatProblem::Kind::Usage ? kExitUsage : kExitInputReadFailed;
        case ConversionStatus::OutputWriteFailed: return kExitOutputWriteFailed;
        case ConversionStatus::NothingConverted: return kExitNothingConverted;
    }
    return kExitOutputWriteFailed;
}

}  // namespace

int main(int argc, char** argv) {
    CommandLine line;
    std::string error;
    if (!ParseCommandLine(argc, argv, line, error)) return UsageError(error);
    if (line.help) {
        PrintUsage(kProgram, true);
        return kExitConverted;
    }
    if (line.version) {
        std::printf("%s %s\n", kProgram, WGS84RD_VERSION);
        return kExitConverted;
    }

    RemovePendingOutputsOnSignals();
    const bool inputIsStdin = std::strcmp(line.input, "-") == 0;
    const bool outputIsStdout = std::strcmp(line.output, "-") == 0;

    ConversionRequest request;
    request.inputPath = inputIsStdin ? "standard input" : line.input;
    request.outputPath = outputIsStdout ? "standard output" : line.output;
    request.threads = line.threads != 0 ? line.threads : AvailableProcessors();

    FileAccess& files = SystemFiles();
    std::unique_ptr<ByteSource> standardInput;
    std::unique_ptr<OutputFile> standardOutput;
    if (inputIsStdin) {
        standardInput = StandardInput();
        request.input = standardInput.get();
    }
    if (outputIsStdout) {
        standardOutput = StandardOutput();
        request.output = standardOutput.get();
    }
    // The hint looks at the first bytes on their way through.
    std::string start;
    request.stream.inspectStart = [&start](const char* first, const char* last) {
        start.assign(first, static_cast<std::size_t>(std::min<std::ptrdiff_t>(last - first, kHintBytes)));
    };

    // The grid first: a missing or broken grid file stops everything
    // before the input is read or the output touched.
    std::unique_ptr<CorrectionGrid> grid;
    if (line.grid != nullptr) {
        std::string gridError;
        grid = CorrectionGrid::Load(line.grid, gridError);
        if (grid == nullptr) {
            std::fprintf(stderr, "%s: %s\n", kProgram, gridError.c_str());
            return kExitInputOpenFailed;
        }
    }

    ConversionOptions options;
    options.precise = line.precise;
    options.reverse = line.reverse;
    options.rigorous = line.rigorous;
    options.grid = grid.get();
    options.hasEpoch = line.hasEpoch;
    options.epoch = line.epoch;
    options.csv = line.csv;
    options.csvOptions.separator = line.separator;
    options.csvOptions.decimalComma = line.decimalComma;
    options.csvOptions.header = !line.noHeader;
    if (line.latColumn != nullptr) options.csvOptions.latitudeColumn = line.latColumn;
    if (line.lonColumn != nullptr) options.csvOptions.longitudeColumn = line.lonColumn;
    ConversionSetup setup(options);
    request.format = &setup.format();
    request.rowWord = setup.rowWord();
    request.nothingConvertedFails = setup.findsColumns();

    // Lines converted to a terminal show the progress themselves, and a
    // meter between them would garble both.
    const bool showProgress = IsTerminal(stderr) && !(outputIsStdout && IsTerminal(stdout));
    ProgressMeter meter(inputIsStdin ? nullptr : line.input, showProgress);
    request.stream.progress = [&meter](std::uint64_t bytes) { meter.Update(bytes); };

    StderrNotifier notifier(meter);
    notifier.rowWord = request.rowWord;
    const ConversionOutcome outcome = ConvertFiles(request, files, notifier);
    meter.Finish();
    const InputHint hint = SniffInput(start.data(), start.data() + start.size());
    // The hint after a plain conversion, and after any failure to read a
    // file that is JSON or XML.
    const bool otherKind = IsOtherFileKind(hint.kind);
    if ((outcome.status == ConversionStatus::Converted && !line.csv) ||
        (outcome.status == ConversionStatus::InputFormatFailed && otherKind)) {
        if (hint.kind != InputHintKind::None) std::fprintf(stderr, "%s: %s\n", kProgram, hint.text.c_str());
    }
    // What a format that finds its own columns understood: after every
    // conversion, and with the hint when not one record converted.
    if (outcome.status == ConversionStatus::Converted || outcome.status == ConversionStatus::NothingConverted) {
        const std::string understood = setup.UnderstoodLine(outcome.report);
        if (!understood.empty()) std::fprintf(stderr, "%s: %s\n", kProgram, understood.c_str());
    }
    if (outcome.status == ConversionStatus::NothingConverted)
        std::fprintf(stderr, "%s: %s\n", kProgram, NothingConvertedHint(hint).c_str());
    return ExitCodeFor(outcome);
}
