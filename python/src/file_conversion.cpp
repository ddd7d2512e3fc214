/*
 * Turns one set of file options into an engine request, runs it synchronously and gathers
 * everything the caller may show into one result. The notifier fills in sentences or the error
 * while the conversion runs; status, report and hints are added from the outcome afterwards. The
 * hint rests on a copy of the input's first bytes, taken during the run.
 */
#include "file_conversion.h"

#include <algorithm>

#include "conversion_messages.h"
#include "conversion_setup.h"
#include "convert.h"
#include "input_hint.h"
#include "system_files.h"

namespace {

// As much of the input's start as the command line's hint looks at.
constexpr std::ptrdiff_t kHintBytes = 64 * 1024;

// Keeps what the command line would print on stderr, without its name.
class CollectingNotifier final : public Notifier {
public:
    // Holds a reference, so the result must outlive the notifier.
    CollectingNotifier(FileConversionResult& result, RowWord rowWord) : result_(result), rowWord_(rowWord) {}

    void Show(const Notice& notice) override {
        // Only a Done notice has its report read here; any other kind is stored as a failure, a
        // later one replacing an earlier.
        if (notice.kind == NoticeKind::Done) {
            result_.sentences = ReportSentences(*notice.report, rowWord_);
            return;
        }
        result_.error = FailureLine(notice);
        result_.systemError = notice.systemError;
    }

private:
    FileConversionResult& result_;
    RowWord rowWord_;
};

FileConversionStatus StatusOf(ConversionStatus status) {
    switch (status) {
        case ConversionStatus::Converted: return FileConversionStatus::Converted;
        case ConversionStatus::InputOpenFailed: return FileConversionStatus::InputOpenFailed;
        case ConversionStatus::InputReadFailed: return FileConversionStatus::InputReadFailed;
        case ConversionStatus::InputFormatFailed: return FileConversionStatus::InputFormatFailed;
        case ConversionStatus::OutputWriteFailed: return FileConversionStatus::OutputWriteFailed;
        case ConversionStatus::NothingConverted: return FileConversionStatus::NothingConverted;
    }
    // Reached only by a value outside the enumerators, which is then reported as a failure rather
    // than a success.
    return FileConversionStatus::OutputWriteFailed;
}

}  // namespace

FileConversionResult ConvertFile(const FileConversion& conversion) {
    FileConversionResult result;

    ConversionOptions options;
    options.precise = conversion.precise;
    options.reverse = conversion.reverse;
    options.rigorous = conversion.rigorous;
    options.grid = conversion.grid;
    options.hasEpoch = conversion.hasEpoch;
    options.epoch = conversion.epoch;
    options.csv = conversion.csv;
    options.csvOptions.separator = conversion.separator;
    options.csvOptions.decimalComma = conversion.decimalComma;
    options.csvOptions.header = conversion.header;
    options.csvOptions.latitudeColumn = conversion.latitudeColumn;
    options.csvOptions.longitudeColumn = conversion.longitudeColumn;
    // Must live until ConvertFiles returns, since the request keeps the address of its format.
    ConversionSetup setup(options);

    ConversionRequest request;
    // Borrowed pointers: `conversion` must keep its strings unchanged during the run.
    request.inputPath = conversion.input.c_str();
    request.outputPath = conversion.output.c_str();
    request.format = &setup.format();
    request.threads = conversion.threads;
    request.rowWord = setup.rowWord();
    request.nothingConvertedFails = setup.findsColumns();
    std::string start;
    // Copies at most kHintBytes: a block of 100000 bytes leaves 65536, one of 10 leaves 10. If the
    // callback never runs, `start` stays empty and the hint is sought in an empty range.
    request.stream.inspectStart = [&start](const char* first, const char* last) {
        start.assign(first, static_cast<std::size_t>(std::min<std::ptrdiff_t>(last - first, kHintBytes)));
    };

    CollectingNotifier notifier(result, request.rowWord);
    const ConversionOutcome outcome = ConvertFiles(request, SystemFiles(), notifier);
    result.status = StatusOf(outcome.status);
    result.usageProblem = outcome.problem.kind == FormatProblem::Kind::Usage;
    result.report = outcome.report;

    // The lines the command line adds: what was understood, and the hint.
    const InputHint hint = SniffInput(start.data(), start.data() + start.size());
    if (outcome.status == ConversionStatus::Converted || outcome.status == ConversionStatus::NothingConverted)
        result.understood = setup.UnderstoodLine(outcome.report);
    // A run that converted nothing gets its own wording. The plain hint is kept for a conversion
    // without CSV, or for a format failure where the input looks like another kind of file; a
    // converted CSV, or a failed open, read or write, leaves it empty.
    if (outcome.status == ConversionStatus::NothingConverted) result.hint = NothingConvertedHint(hint);
    else if ((outcome.status == ConversionStatus::Converted && !conversion.csv) ||
             (outcome.status == ConversionStatus::InputFormatFailed && IsOtherFileKind(hint.kind)))
        result.hint = hint.text;
    return result;
}
