// The command line's arguments.
#pragma once

#include <string>

struct CommandLine {
    const char* input = nullptr;   // "-" for standard input
    const char* output = nullptr;  // "-" for standard output
    int threads = 0;               // 0: one per core this process may use

    // The transformation.
    bool precise = false;
    bool reverse = false;
    bool rigorous = false;
    const char* grid = nullptr;
    bool hasEpoch = false;
    double epoch = 0.0;

    // Spreadsheet CSV.
    bool csv = false;
    bool noHeader = false;
    char separator = 0;  // 0: found from the header
    bool decimalComma = false;
    const char* latColumn = nullptr;
    const char* lonColumn = nullptr;

    bool help = false;
    bool version = false;
};

// Reads argv into `line`; false with `error` set (a sentence without the
// program's name) when the arguments are wrong.
bool ParseCommandLine(int argc, char** argv, CommandLine& line, std::string& error);

void PrintUsage(const char* program, bool toStdout);
