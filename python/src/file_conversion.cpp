#include "file_conversion.h"

#include "conversion_messages.h"
#include "conversion_setup.h"
#include "convert.h"
#include "system_files.h"

namespace {

// Keeps what the command line would print on stderr, without its name.
class CollectingNotifier final : public Notifier {
public:
    CollectingNotifier(FileConversionResult& result, RowWord rowWord) : result_(result), rowWord_(rowWord) {}

    void Show(const Notice& notice) override {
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
    }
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
    ConversionSetup setup(options);

    ConversionRequest request;
    request.inputPath = conversion.input.c_str();
    request.outputPath = conversion.output.c_str();
    request.format = &setup.format();
    request.threads = conversion.threads;
    request.rowWord = setup.rowWord();

    CollectingNotifier notifier(result, request.rowWord);
    const ConversionOutcome outcome = ConvertFiles(request, SystemFiles(), notifier);
    result.status = StatusOf(outcome.status);
    result.usageProblem = outcome.problem.kind == FormatProblem::Kind::Usage;
    result.report = outcome.report;
    return result;
}
