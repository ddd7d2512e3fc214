// The Convert command: one whole conversion from the input file to the
// output file, and the notice that tells the user how it went.
#pragma once

#include <string>

#include "conversion_messages.h"
#include "conversion_options.h"
#include "conversion_outcome.h"
#include "document_conversion.h"
#include "file_access.h"
#include "input_range.h"
#include "stream_converter.h"

class CorrectionGrid;
struct NsgiGrids;

enum class NoticeIcon { Exclamation, Information };

// What the user is told, built from the outcome. The front ends turn it
// into a message box (the dialog program) or a line on stderr (the
// command line).
struct Notice {
    const ConversionOutcome* outcome;  // the status, the counts and the problem behind the notice
    NoticeIcon icon;
    const char* text;     // what went wrong; after a conversion its report's sentences, a paragraph each
    const char* path;     // the file concerned, or nullptr
};

// The notice as one line: its text, the file concerned and the system's
// reason, "Error opening file: in.csv: No such file or directory".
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
    ConversionOptions options;      // the defaults: the dialog program's conversion
    const CorrectionGrid* grid = nullptr;  // options.grid, loaded; must outlive the call
    const NsgiGrids* nsgi = nullptr;       // NSGI's grids, for the rdnaptrans method
    StreamOptions stream;           // block size, progress
    DocumentLimits documents;       // what GeoJSON and GPX documents may hold at once
    // How the face names its options in a format's problem; nullptr: by
    // what they do (OptionWords' own defaults).
    const OptionWords* words = nullptr;
    // A conversion that converts not one record (an empty input, or none
    // with a position) is NothingConverted and leaves the output as it
    // was, whatever the format; without this only a format that finds its
    // own columns fails so, and plain lines give an empty output.
    bool nothingConvertedFails = false;
    // Only this byte range of the input, as its part of the whole
    // (input_range.h): a stream format's; whether the whole converted not
    // one record is for the one who joins the ranges (NothingConverted).
    const InputRange* range = nullptr;
};

// Whether a conversion that ended Converted converted nothing that counts:
// not one record of an input that has some, in a format of lines or rows
// or one that found its own columns, or not one at all when the face asks
// (`nothingConvertedFails`). Then it is NothingConverted and the output is
// left as it was; a conversion in ranges asks it of the joined report.
bool NothingConverted(const ConversionOutcome& outcome, const ConversionOptions& options, bool nothingConvertedFails);

// Runs one whole conversion synchronously; the outcome is also shown
// through the notifier before this returns. The options must have passed
// CheckOptions, and a grid named in them must be given loaded. The output
// is created only once the input has been opened and its start read, and
// put in place only when everything succeeded; on any failure it is left
// as it was.
ConversionOutcome ConvertFiles(const ConversionRequest& request, FileAccess& files, Notifier& notifier);
