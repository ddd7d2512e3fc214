// What the "Done!" box adds when a conversion went through but probably
// not as the user meant: the box to tick, in plain words.
#pragma once

#include <string>

#include "option_boxes.h"
#include "record_format.h"

struct DoneAdvice {
    bool warn = false;     // the exclamation icon instead of the information icon
    std::string sentence;  // a last paragraph, or empty
};

// `start` is the beginning of the input as it was read. With every box
// clear, a file that looks like a spreadsheet file, one with decimal
// commas, or longitude first (the command line's input hints) gets the
// box that reads it; a conversion that converted nothing says so; most
// records outside the area get the icon. An ordinary conversion gets
// nothing.
DoneAdvice AdviseAfterDone(const OptionBoxes& boxes, const PieceReport& report, const std::string& start);
