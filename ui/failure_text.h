// The text of an error box: what failed on the first line, as the boxes
// have always said it ("Error opening file"), and on the next the file and
// the system's reason, as the command line's failure line gives them
// ("D:\alleen-lezen\x.txt: Permission denied"), or what to do.
#pragma once

#include <string>

#include "convert.h"

// For a notice of the engine: a format's problem is its own sentence.
std::string FailureText(const Notice& notice);

// Convert with no file chosen, or the output chosen as the input.
std::string NoInputText();
std::string NoOutputText();
std::string OutputIsInputText(const char* output);
