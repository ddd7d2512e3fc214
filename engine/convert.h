// The Convert command: read the input into the table, transform it to RD,
// write the output, and tell the user how it went.
#pragma once

#include <cstdint>
#include <cstdio>

#include "coordinate_table.h"
#include "line_reader.h"

// What the user is told. The front ends turn these into message boxes
// (the dialog program) or lines on stderr (the command line).
enum class NoticeKind {
    InputOpenFailed,   // "Error opening file"
    InputReadFailed,   // "Error reading file": read error or no memory for the table
    OutputWriteFailed, // "Error writing to file": open, write or close failed
    Done,              // "File Convert", possibly with the skipped-lines sentence
};

enum class NoticeIcon { Exclamation, Information };

struct Notice {
    NoticeKind kind;
    NoticeIcon icon;
    const char* caption;  // "Error!" or "Done!"
    const char* text;     // the box text, exactly as shown
    const char* path;     // the file concerned, or nullptr
    int systemError;      // errno of the failure, 0 when none applies
};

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
    std::FILE* inputStream = nullptr;   // read this instead of opening inputPath
    std::FILE* outputStream = nullptr;  // write this instead of opening outputPath (not closed)
    int threads = 0;                    // 0: one per hardware thread
    ReadProgress progress;              // told the input bytes read so far, or empty
};

enum class ConversionStatus { Converted, InputOpenFailed, InputReadFailed, OutputWriteFailed };

struct ConversionOutcome {
    ConversionStatus status;
    std::int64_t recordsStored;
    std::int64_t linesSkipped;      // lines that held something but gave no record
    std::int64_t firstSkippedLine;  // counting from 1; 0 when none
};

// Runs one whole conversion synchronously; every outcome is also shown
// through the notifier before this returns.
ConversionOutcome ConvertFiles(const ConversionRequest& request, Notifier& notifier);

// The dialog program's Convert button: converts inputPath into outputPath.
void ConvertFiles(Notifier& notifier);
