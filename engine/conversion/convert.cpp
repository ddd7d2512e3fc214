#include "convert.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "conversion_setup.h"
#include "document_conversion.h"
#include "format_registry.h"
#include "geojson_lines_format.h"
#include "input_hint.h"
#include "parallel.h"

namespace {

// The output, created when the first bytes are ready to go, so that an
// input that fails at its start leaves no trace.
class DeferredOutput final : public ByteSink {
public:
    DeferredOutput(FileAccess& files, const char* path, OutputFile* given)
        : files_(files), path_(path), file_(given) {}

    bool Write(const char* data, std::size_t size, int& error) override {
        return Open(error) && file_->Write(data, size, error);
    }

    bool WriteRuns(const ByteRun* runs, std::size_t count, int& error) override {
        return Open(error) && file_->WriteRuns(runs, count, error);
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

    std::string KeptCopy() const { return file_ != nullptr ? file_->KeptCopy() : std::string(); }

private:
    FileAccess& files_;
    const char* path_;
    OutputFile* file_;
    std::unique_ptr<OutputFile> owned_;
    int createError_ = 0;
};

// A file that is no text at all (a workbook, a compressed file, a program)
// is refused by what it is, in every format, before any of it is read as
// records: read as text it would be a header of ZIP bytes or lines of
// nonsense numbers.
bool RefuseNonText(const char* first, const char* last, FormatProblem& problem) {
    std::size_t controlAt = 0;
    const FileKind kind = SniffFileKind(first, last, controlAt);
    if (kind == FileKind::Text) return false;
    problem = FormatProblem{};
    problem.code = FormatProblem::Code::NotText;
    problem.fileKind = kind;
    problem.bytes = controlAt;
    return true;
}

}  // namespace

std::string FailureLine(const Notice& notice) {
    if (notice.outcome->status == ConversionStatus::OutputIsInput)
        return std::string(notice.text) + ": " + OutputIsInputSentence(notice.path);
    return FailureLine(notice.text, notice.path, notice.outcome->systemError);
}

namespace {

ConversionOutcome Convert(const ConversionRequest& request, FileAccess& files) {
    ConversionOutcome outcome;
    if (!CheckOptions(request.options).empty() || request.options.grid.empty() != (request.grid == nullptr)) {
        // The faces check first and word the problems; this is the guard.
        outcome.status = ConversionStatus::OptionsDoNotFit;
        return outcome;
    }
    std::unique_ptr<ByteSource> opened;
    ByteSource* input = request.input;
    if (input == nullptr) {
        int error = 0;
        opened = files.OpenInput(request.inputPath, error);
        if (opened == nullptr) {
            outcome.status = ConversionStatus::InputOpenFailed;
            outcome.systemError = error;
            return outcome;
        }
        input = opened.get();
    }
    // Written over the input, the conversion would replace what it converts
    // (and, where the output is written in place, destroy it as it is read):
    // refused before anything is created, however the path names the input.
    FileIdentity read{}, written{};
    if (request.output == nullptr && input->Identity(read) && files.IdentityAt(request.outputPath, written) &&
        read == written) {
        outcome.status = ConversionStatus::OutputIsInput;
        return outcome;
    }

    StreamOptions streamOptions = request.stream;
    streamOptions.refuseStart = RefuseNonText;
    ConversionSetup setup(request.options, request.grid, request.nsgi);
    DeferredOutput output(files, request.outputPath, request.output);
    const FormatEntry& format = FormatFor(request.options.format);
    if (request.range != nullptr) {
        // A range of a stream format's input: refused as the whole input is,
        // by its start, and converted from the format started on that.
        const InputRange& range = *request.range;
        if (format.make == nullptr) {
            outcome.status = ConversionStatus::OptionsDoNotFit;
            return outcome;
        }
        if (RefuseNonText(range.start.data(), range.start.data() + range.start.size(), outcome.problem)) {
            outcome.status = ConversionStatus::InputUnreadable;
            return outcome;
        }
        RangeSource source(*input, range);
        StartedFormat started(setup.format(), range);
        StreamOptions stream = request.stream;
        stream.refuseStart = nullptr;
        {
            WorkerPool pool(request.options.threads.value_or(0));
            outcome = ConvertStream(source, started, output, &pool, stream);
        }
        outcome.understood = setup.format().Understood();
    } else if (format.convertDocument != nullptr && format.bytes) {
        // A workbook is no text: what it is, is its reader's to say.
        std::string start;
        outcome = ConvertDocument(request.options, start, *input, setup.transform(), output, request.documents);
    } else if (format.convertDocument != nullptr) {
        // A document is read whole; newline-delimited GeoJSON streams.
        std::string start;
        int error = 0;
        if (!ReadInputStart(*input, start, error)) {
            outcome.status = ConversionStatus::InputReadFailed;
            outcome.systemError = error;
            return outcome;
        }
        if (request.stream.inspectStart) request.stream.inspectStart(start.data(), start.data() + start.size());
        if (RefuseNonText(start.data(), start.data() + start.size(), outcome.problem)) {
            outcome.status = ConversionStatus::InputUnreadable;
        } else if (ReadWhole(request.options.format, start)) {
            outcome = ConvertDocument(request.options, start, *input, setup.transform(), output, request.documents);
        } else {
            PrefixedSource source(start, *input);
            StreamOptions stream = streamOptions;
            stream.inspectStart = nullptr;
            stream.refuseStart = nullptr;
            // A line is one feature, which may be a long LineString.
            if (stream.maxHeldLine == kMaxHeldLine) stream.maxHeldLine = kMaxGeoJsonLine;
            WorkerPool pool(request.options.threads.value_or(0));
            outcome = ConvertStream(source, setup.format(), output, &pool, stream);
            outcome.understood = setup.format().Understood();
        }
    } else {
        {
            WorkerPool pool(request.options.threads.value_or(0));
            outcome = ConvertStream(*input, setup.format(), output, &pool, streamOptions);
        }
        outcome.understood = setup.format().Understood();
    }
    // An output that nothing was written to yet is made now, while the
    // input is still open, so that one that could only be written in place
    // over the input is refused however little there is to write.
    int openError = 0;
    if (outcome.status == ConversionStatus::Converted) output.Open(openError);
    // Closed before the output is put in place: on Windows an open file
    // cannot be replaced, and the output may be the input itself.
    opened.reset();
    // A format of lines or rows that converted not one of the records it
    // read leaves the output as it was: an empty output, or one of empty
    // cells, would only look done (an empty input converts to an empty
    // output). So does any conversion of not one record when the face
    // asks, for a person who would take an empty file for a result.
    // An output that cannot be made is said first: a rerun would fail so.
    if (openError == 0 && request.range == nullptr &&
        NothingConverted(outcome, request.options, request.nothingConvertedFails))
        outcome.status = ConversionStatus::NothingConverted;

    if (outcome.status == ConversionStatus::Converted) {
        int commitError = 0;
        if (output.Commit(commitError)) return outcome;
        outcome.status = ConversionStatus::OutputWriteFailed;
        outcome.systemError = commitError;
        outcome.keptCopy = output.KeptCopy();
    }
    output.Abandon();
    // Nothing of an input that could not be read was converted.
    if (outcome.status != ConversionStatus::OutputWriteFailed && outcome.status != ConversionStatus::NothingConverted) {
        outcome.report = PieceReport{};
        outcome.understood.clear();
    }
    return outcome;
}

}  // namespace

bool NothingConverted(const ConversionOutcome& outcome, const ConversionOptions& options, bool nothingConvertedFails) {
    const FormatEntry& format = FormatFor(options.format);
    return outcome.status == ConversionStatus::Converted && outcome.report.records == 0 &&
           (nothingConvertedFails ||
            ((format.hasColumns || !outcome.understood.empty()) && outcome.report.skipped.count > 0));
}

ConversionOutcome ConvertFiles(const ConversionRequest& request, FileAccess& files, Notifier& notifier) {
    const ConversionOutcome outcome = Convert(request, files);
    const bool done = outcome.status == ConversionStatus::Converted;
    static constexpr OptionWords kByWhatTheyDo{};
    const std::string text = OutcomeText(outcome, RowWordOf(request.options.format),
                                         request.words != nullptr ? *request.words : kByWhatTheyDo);
    notifier.Show({&outcome, done ? NoticeIcon::Information : NoticeIcon::Exclamation, text.c_str(),
                   OutcomePath(outcome, request.inputPath, request.outputPath)});
    return outcome;
}
