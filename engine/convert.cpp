#include "convert.h"

#include <cerrno>
#include <cstring>

#include "coordinate_writer.h"
#include "line_reader.h"
#include "number_format.h"
#include "parallel.h"

namespace {

constexpr char kErrorCaption[] = "Error!";
constexpr char kDoneCaption[] = "Done!";
constexpr char kDoneText[] = "File Convert";

char* AppendText(char* out, const char* text) {
    std::size_t n = std::strlen(text);
    std::memcpy(out, text, n);
    return out + n;
}

void ShowError(Notifier& notifier, NoticeKind kind, const char* text, const char* path, int systemError) {
    notifier.Show({kind, NoticeIcon::Exclamation, kErrorCaption, text, path, systemError});
}

// Some platforms open a folder as a stream and fail only at the first read.
// A folder is no input file, so that counts as a failed open.
bool OpensAFolder(std::FILE* stream) {
    errno = 0;
    const int first = std::fgetc(stream);
    if (first == EOF) {
        const bool folder = std::ferror(stream) && errno == EISDIR;
        if (!folder) std::clearerr(stream);  // empty, or a read error that the reader meets again
        return folder;
    }
    std::ungetc(first, stream);
    return false;
}

// Flushes and, when we opened it, closes the output; false when the last
// bytes could not be written.
bool FinishOutput(std::FILE* stream, bool opened, int& systemError) {
    errno = 0;
    bool ok = std::fflush(stream) == 0 && !std::ferror(stream);
    if (!ok) systemError = errno;
    if (opened) {
        errno = 0;
        if (std::fclose(stream) != 0 && ok) {
            ok = false;
            systemError = errno;
        }
    }
    return ok;
}

}  // namespace

ConversionOutcome ConvertFiles(const ConversionRequest& request, Notifier& notifier) {
    ConversionOutcome outcome{ConversionStatus::Converted, 0, 0, 0};

    std::FILE* input = request.inputStream;
    const bool openedInput = input == nullptr;
    if (openedInput) {
        errno = 0;
        input = std::fopen(request.inputPath, "rb");
        int openError = errno;
        if (input != nullptr && OpensAFolder(input)) {
            std::fclose(input);
            input = nullptr;
            openError = EISDIR;
        }
        if (input == nullptr) {
            ShowError(notifier, NoticeKind::InputOpenFailed, "Error opening file", request.inputPath, openError);
            outcome.status = ConversionStatus::InputOpenFailed;
            outcome.recordsStored = recordsRead;
            return outcome;
        }
    }

    WorkerPool pool(request.threads);
    const ReadOutcome read = ReadCoordinateFile(input, coordinateTable, &pool, request.progress);
    if (openedInput) std::fclose(input);
    outcome.recordsStored = coordinateTable.count;
    if (read.status != ReadStatus::Read) {
        const int error = read.status == ReadStatus::OutOfMemory ? ENOMEM : read.systemError;
        ShowError(notifier, NoticeKind::InputReadFailed, "Error reading file", request.inputPath, error);
        outcome.status = ConversionStatus::InputReadFailed;
        return outcome;
    }
    outcome.linesSkipped = read.skipped;
    outcome.firstSkippedLine = read.firstSkippedLine;

    std::FILE* output = request.outputStream;
    const bool openedOutput = output == nullptr;
    if (openedOutput) {
        errno = 0;
        output = std::fopen(request.outputPath, "wb");
        if (output == nullptr) {
            ShowError(notifier, NoticeKind::OutputWriteFailed, "Error writing to file", request.outputPath, errno);
            outcome.status = ConversionStatus::OutputWriteFailed;
            return outcome;
        }
    }
    WriteOutcome written = WriteCoordinateFile(coordinateTable, output, &pool);
    int finishError = 0;
    const bool finished = FinishOutput(output, openedOutput, finishError);
    if (!written.written || !finished) {
        ShowError(notifier, NoticeKind::OutputWriteFailed, "Error writing to file", request.outputPath,
                  written.written ? finishError : written.systemError);
        outcome.status = ConversionStatus::OutputWriteFailed;
        return outcome;
    }

    char text[160];
    char* end = AppendText(text, kDoneText);
    if (read.skipped > 0) {
        end = AppendText(end, "\n\n");
        end = FormatCount(read.skipped, end);
        end = AppendText(end, " line(s) skipped: no latitude and longitude (first: line ");
        end = FormatCount(read.firstSkippedLine, end);
        end = AppendText(end, ")");
    }
    *end = '\0';
    notifier.Show({NoticeKind::Done, NoticeIcon::Information, kDoneCaption, text, request.outputPath, 0});
    return outcome;
}

void ConvertFiles(Notifier& notifier) {
    ConversionRequest request;
    request.inputPath = inputPath;
    request.outputPath = outputPath;
    ConvertFiles(request, notifier);
}
