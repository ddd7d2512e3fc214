// The Convert command: one whole conversion from the input file to the
// output file, and the notices that tell the user how it went.
#pragma once

#include <cstdint>
#include <string>

#include "conversion_messages.h"
#include "conversion_state.h"
#include "file_access.h"
#include "record_format.h"
#include "stream_converter.h"

// What the user is told. The front ends turn these into message boxes
// (the dialog program) or lines on stderr (the command line).
enum class NoticeKind {
    InputOpenFailed,    // "Error opening file"
    InputReadFailed,    // "Error reading file": read error or no memory
    InputFormatFailed,  // the format cannot read this input (problem.message)
    OutputWriteFailed,  // "Error writing to file": create, write, close or rename failed
    NothingConverted,   // not one record converted from an input with some: a sentence of its own
    Done,               // "File Convert", with a sentence for each thing worth a word
};

enum class NoticeIcon { Exclamation, Information };

struct Notice {
    NoticeKind kind;
    NoticeIcon icon;
    const char* caption;  // "Error!" or "Done!"
    const char* text;     // the box text, exactly as shown
    const char* path;     // the file concerned, or nullptr
    int systemError;      // errno of the failure, 0 when none applies
    const PieceReport* report;     // the counts behind a Done notice
    const FormatProblem* problem;  // with InputFormatFailed
};

// A failure notice as one line of text: the box text, the file concerned
// and the system's reason, "Error opening file: in.csv: No such file or
// directory" (a format's problem is a sentence of its own).
std::string FailureLine(const Notice& notice);

// Implemented by each front end. Show returns when the user has seen the
// notice (for a message box: when it has been closed).
class Notifier {
public:
    virtual void Show(const Notice& notice) = 0;

protected:
    ~Notifier() = default;
};

struct ConversionRequest {
    const char* inputPath = "";
    const char* outputPath = "";
    ByteSource* input = nullptr;    // read this instead of opening inputPath
    OutputFile* output = nullptr;   // write this instead of creating outputPath
    RecordFormat* format = nullptr; // nullptr: the dialog program's conversion
    int threads = 0;                // 0: one per hardware thread
    StreamOptions stream;           // block size, progress
    RowWord rowWord = RowWord::Lines;  // how the Done text names what was skipped
    // An input with records of which not one converts fails, its output
    // untouched, rather than leaving an output that only looks done. The
    // formats that find columns ask for it; the dialog program's does not.
    bool nothingConvertedFails = false;
};

enum class ConversionStatus {
    Converted,
    InputOpenFailed,
    InputReadFailed,
    InputFormatFailed,
    OutputWriteFailed,
    NothingConverted,
};

struct ConversionOutcome {
    ConversionStatus status = ConversionStatus::Converted;
    PieceReport report;
    FormatProblem problem;  // with InputFormatFailed
};

// Runs one whole conversion synchronously; every outcome is also shown
// through the notifier before this returns. The output is created only
// once the input has been opened and its start read, and put in place
// only when everything succeeded; on any failure it is left as it was.
ConversionOutcome ConvertFiles(const ConversionRequest& request, FileAccess& files, Notifier& notifier);

// The dialog program's Convert button: converts inputPath into outputPath.
void ConvertFiles(FileAccess& files, Notifier& notifier);
