#include "convert.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "conversion_messages.h"
#include "line_format.h"
#include "parallel.h"

std::int64_t recordsRead = 0;
char inputPath[kMaxPath] = {};
char outputPath[kMaxPath] = {};

namespace {

constexpr char kErrorCaption[] = "Error!";
constexpr char kDoneCaption[] = "Done!";

void ShowError(Notifier& notifier, NoticeKind kind, const char* text, const char* path, int systemError,
               const FormatProblem* problem = nullptr) {
    notifier.Show({kind, NoticeIcon::Exclamation, kErrorCaption, text, path, systemError, nullptr, problem});
}

// The output, created when the first bytes are ready to go, so that an
// input that fails at its start leaves no trace.
class DeferredOutput final : public ByteSink {
public:
    DeferredOutput(FileAccess& files, const char* path, OutputFile* given)
        : files_(files), path_(path), file_(given) {}

    bool Write(const char* data, std::size_t size, int& error) override {
        return Open(error) && file_->Write(data, size, error);
    }

    bool Open(int& error) {
        if (file_ != nullptr) return true;
        if (createError_ != 0) {
            error = createError_;
            return false;
        }
        error = 0;
        owned_ = files_.CreateOutput(path_, error);
        if (owned_ == nullptr) {
            createError_ = error != 0 ? error : EIO;
            error = createError_;
            return false;
        }
        file_ = owned_.get();
        return true;
    }

    bool Commit(int& error) { return Open(error) && file_->Commit(error); }

    void Abandon() {
        if (file_ != nullptr) file_->Abandon();
    }

private:
    FileAccess& files_;
    const char* path_;
    OutputFile* file_;
    std::unique_ptr<OutputFile> owned_;
    int createError_ = 0;
};

}  // namespace

std::string FailureLine(const Notice& notice) {
    std::string line = notice.text;
    if (notice.kind != NoticeKind::InputFormatFailed && notice.kind != NoticeKind::NothingConverted && notice.path != nullptr && notice.path[0] != '\0') {
        line += ": ";
        line += notice.path;
    }
    if (notice.systemError != 0) {
        line += ": ";
        line += std::strerror(notice.systemError);
    }
    return line;
}

ConversionOutcome ConvertFiles(const ConversionRequest& request, FileAccess& files, Notifier& notifier) {
    ConversionOutcome outcome;

    std::unique_ptr<ByteSource> opened;
    ByteSource* input = request.input;
    if (input == nullptr) {
        int error = 0;
        opened = files.OpenInput(request.inputPath, error);
        if (opened == nullptr) {
            ShowError(notifier, NoticeKind::InputOpenFailed, "Error opening file", request.inputPath, error);
            outcome.status = ConversionStatus::InputOpenFailed;
            outcome.report.records = recordsRead;
            return outcome;
        }
        input = opened.get();
    }

    LineFormat plain;
    RecordFormat& format = request.format != nullptr ? *request.format : plain;
    DeferredOutput output(files, request.outputPath, request.output);
    StreamOutcome streamed;
    {
        WorkerPool pool(request.threads);
        streamed = ConvertStream(*input, format, output, &pool, request.stream);
    }
    // Closed before the output is put in place: on Windows an open file
    // cannot be replaced, and the output may be the input itself.
    opened.reset();
    outcome.report = streamed.report;

    if (streamed.status == StreamStatus::Converted && request.nothingConvertedFails && streamed.report.records == 0 && streamed.report.skipped.count > 0) {
        output.Abandon();
        recordsRead = 0;
        const std::string sentence = NothingConvertedSentence(streamed.report, request.rowWord);
        ShowError(notifier, NoticeKind::NothingConverted, sentence.c_str(), request.inputPath, 0);
        outcome.status = ConversionStatus::NothingConverted;
        return outcome;
    }

    int commitError = 0;
    switch (streamed.status) {
    case StreamStatus::Converted:
        if (output.Commit(commitError)) break;
        output.Abandon();
        recordsRead = streamed.report.records;
        ShowError(notifier, NoticeKind::OutputWriteFailed, "Error writing to file", request.outputPath, commitError);
        outcome.status = ConversionStatus::OutputWriteFailed;
        return outcome;
    case StreamStatus::WriteFailed:
        output.Abandon();
        recordsRead = streamed.report.records;
        ShowError(notifier, NoticeKind::OutputWriteFailed, "Error writing to file", request.outputPath,
                  streamed.systemError);
        outcome.status = ConversionStatus::OutputWriteFailed;
        return outcome;
    case StreamStatus::ReadFailed:
    case StreamStatus::OutOfMemory:
        output.Abandon();
        recordsRead = 0;
        outcome.report = PieceReport{};
        ShowError(notifier, NoticeKind::InputReadFailed, "Error reading file", request.inputPath,
                  streamed.status == StreamStatus::OutOfMemory ? ENOMEM : streamed.systemError);
        outcome.status = ConversionStatus::InputReadFailed;
        return outcome;
    case StreamStatus::FormatFailed:
        output.Abandon();
        recordsRead = 0;
        outcome.report = PieceReport{};
        outcome.problem = streamed.problem;
        ShowError(notifier, NoticeKind::InputFormatFailed, streamed.problem.message.c_str(), request.inputPath, 0,
                  &streamed.problem);
        outcome.status = ConversionStatus::InputFormatFailed;
        return outcome;
    }

    recordsRead = streamed.report.records;
    const std::string text = DoneText(streamed.report, request.rowWord);
    notifier.Show({NoticeKind::Done, NoticeIcon::Information, kDoneCaption, text.c_str(), request.outputPath, 0,
                   &outcome.report, nullptr});
    return outcome;
}

void ConvertFiles(FileAccess& files, Notifier& notifier) {
    ConversionRequest request;
    request.inputPath = inputPath;
    request.outputPath = outputPath;
    ConvertFiles(request, files, notifier);
}
