// The text of an error box: what failed on the first line, as the boxes
// have always said it ("Error opening file"), and on the next the file and
// the system's reason, as the command line's failure line gives them
// ("D:\alleen-lezen\x.txt: Permission denied"), or what to do.
#pragma once

#include <string>

#include "conversion_outcome.h"
#include "option_boxes.h"

// What the failed conversion was: its boxes, its files (UTF-8, as picked)
// and the beginning of its input as it was read.
struct FailedConversion {
    const ConversionOutcome* outcome;
    OptionBoxes boxes;
    const char* input;
    const char* output;
    const std::string* start;
};

// For an outcome of the engine other than Converted. A format's problem is
// its own sentence (the command line's), then that the output was left as
// it was; a conversion that converted nothing says why, what to do, and
// that the output was left as it was.
std::string FailureText(const FailedConversion& failed);

// Convert with no file chosen, or the output chosen as the input.
std::string NoInputText();
std::string NoOutputText();
std::string OutputIsInputText(const char* output);
