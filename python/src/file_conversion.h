// wgs84rd.convert_file: one whole conversion of a file, wired as the
// command line wires it. Kept to this one function so that the wiring can
// move into the engine without touching the bindings.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "record_format.h"

class CorrectionGrid;

struct FileConversion {
    std::string input;
    std::string output;
    bool precise = false;
    bool reverse = false;
    bool rigorous = false;
    const CorrectionGrid* grid = nullptr;
    bool hasEpoch = false;
    double epoch = 0.0;
    int threads = 0;

    // Spreadsheet CSV (--csv and the options that go with it).
    bool csv = false;
    bool header = true;
    char separator = 0;         // 0: found
    bool decimalComma = false;  // false: found
    std::string latitudeColumn; // empty: found by name
    std::string longitudeColumn;
};

enum class FileConversionStatus {
    Converted,
    InputOpenFailed,
    InputReadFailed,
    InputFormatFailed,
    OutputWriteFailed,
    NothingConverted,  // not one record of an input with some: nothing written
};

struct FileConversionResult {
    FileConversionStatus status = FileConversionStatus::Converted;
    bool usageProblem = false;  // with InputFormatFailed: the options do not fit the input
    PieceReport report;
    // On failure the sentence the command line prints after "wgs84rd: ",
    // with the errno behind it (0 when none); when converted, the
    // sentences it prints about skipped lines and other warnings.
    std::string error;
    int systemError = 0;
    std::vector<std::string> sentences;
    // The command line's line on what was understood (formats that find
    // their columns) and its hint; each empty when it prints none.
    std::string understood;
    std::string hint;
};

// Runs synchronously on the calling thread and `threads` workers.
FileConversionResult ConvertFile(const FileConversion& conversion);
