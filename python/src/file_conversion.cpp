#include "file_conversion.h"

#include <cstring>

#include "conversion_messages.h"
#include "convert.h"
#include "line_format.h"
#include "point_transform.h"
#include "system_files.h"

namespace {

// Keeps what the command line would print on stderr, without its name.
class CollectingNotifier final : public Notifier {
public:
    explicit CollectingNotifier(FileConversionResult& result) : result_(result) {}

    void Show(const Notice& notice) override {
        if (notice.kind == NoticeKind::Done) {
            const PieceReport& report = *notice.report;
            for (const std::string& sentence :
                 {SkippedSentence(report.skipped, RowWord::Lines), OutsideAreaSentence(report.outsideArea),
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

    ConversionRequest request;
    request.inputPath = conversion.input.c_str();
    request.outputPath = conversion.output.c_str();
    request.format = &plain;
    request.threads = conversion.threads;

    CollectingNotifier notifier(result);
    const ConversionOutcome outcome = ConvertFiles(request, SystemFiles(), notifier);
    result.status = StatusOf(outcome.status);
    result.usageProblem = outcome.problem.kind == FormatProblem::Kind::Usage;
    result.report = outcome.report;
    return result;
}
