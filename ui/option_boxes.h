// What the check boxes ask of a conversion. With every box clear it is
// the dialog program's own conversion, byte for byte.
#pragma once

#include "conversion_options.h"

struct OptionBoxes {
    bool spreadsheet = false;    // "" : spreadsheet CSV, as the command line's --csv reads and writes it
    bool decimalComma = false;   // , : the same with decimal commas (--csv --decimal-comma)
    bool longitudeFirst = false; // Swap X and Y: the first number or column is the longitude
    bool rdnaptrans = false;     // RDNAPTRANS 2018: NSGI's transformation (--method rdnaptrans)
    // Not a box: the chosen input is an Excel workbook, which "" (or ",")
    // reads as the command line's --xlsx does.
    bool workbook = false;

    // The boxes that say how the file is read; the method is not one.
    bool ReadingClear() const { return !spreadsheet && !decimalComma && !longitudeFirst; }
};

// The conversion the boxes ask for. A spreadsheet file is read as --csv
// reads it; one whose first line names no latitude or longitude column has
// no header, and its first two columns hold the latitude and longitude (the
// longitude first with Swap X and Y). A workbook is read as --xlsx reads
// it, its columns found by their names and what they hold; "," and Swap X
// and Y change nothing there (its text with decimal commas is read as
// numbers anyway), so that it converts to the command line's bytes.
ConversionOptions OptionsFor(const OptionBoxes& boxes);
