#include "file_conversion.h"

#include <cstring>

#include "conversion_messages.h"
#include "convert.h"
#include "csv_format.h"
#include "line_format.h"
#include "point_transform.h"
#include "system_files.h"

namespace {

// Keeps what the command line would print on stderr, without its name.
class CollectingNotifier final : public Notifier {
public:
    CollectingNotifier(FileConversionResult& result, RowWord rowWord) : result_(result), rowWord_(rowWord) {}

    void Show(const Notice& notice) override {
        if (notice.kind == NoticeKind::Done) {
            const PieceReport& report = *notice.report;
            for (const std::string& sentence :
                 {SkippedSentence(report.skipped, rowWord_), OutsideAreaSentence(report.outsideArea),
                  SaturatedSentence(report.saturated), OutsideGridSentence(report.outsideGrid)}) {
                if (!sentence.empty()) result_.sentences.push_back(sentence);
            }
            return;
        }
        std::string text = notice.text;
        if (notice.kind != NoticeKind::InputFormatFailed && notice.path != nullptr && notice.path[0] != '\0') {
            text += ": ";
            text += notice.path;
        }
        if (notice.systemError != 0) {
            text += ": ";
            text += std::strerror(notice.systemError);
        }
        result_.error = std::move(text);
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

    TransformOptions transformOptions;
    transformOptions.reverse = conversion.reverse;
    transformOptions.method = conversion.rigorous ? TransformMethod::Rigorous : TransformMethod::Polynomial;
    transformOptions.grid = conversion.grid;
    transformOptions.hasEpoch = conversion.hasEpoch;
    transformOptions.epoch = conversion.epoch;
    const PointTransform transform(transformOptions);
    const bool doublePrecision = conversion.precise || conversion.reverse || conversion.rigorous;
    LineFormat plain(doublePrecision ? &transform : nullptr);
    CsvOptions csvOptions;
    csvOptions.separator = conversion.separator;
    csvOptions.decimalComma = conversion.decimalComma;
    csvOptions.header = conversion.header;
    csvOptions.latitudeColumn = conversion.latitudeColumn;
    csvOptions.longitudeColumn = conversion.longitudeColumn;
    CsvFormat csv(csvOptions, transform);

    ConversionRequest request;
    request.inputPath = conversion.input.c_str();
    request.outputPath = conversion.output.c_str();
    request.format = conversion.csv ? static_cast<RecordFormat*>(&csv) : &plain;
    request.threads = conversion.threads;
    request.rowWord = conversion.csv ? RowWord::Rows : RowWord::Lines;

    CollectingNotifier notifier(result, request.rowWord);
    const ConversionOutcome outcome = ConvertFiles(request, SystemFiles(), notifier);
    result.status = StatusOf(outcome.status);
    result.usageProblem = outcome.problem.kind == FormatProblem::Kind::Usage;
    result.report = outcome.report;
    return result;
}
