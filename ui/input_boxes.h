// The reading boxes a chosen input needs, ticked when it is chosen so that
// the first Convert is right; the user may change them before Convert.
#pragma once

#include "option_boxes.h"

// From the input's beginning, by the command line's input hints (what its
// --csv reads): "" for a spreadsheet file (semicolons, tabs, quoted
// cells, a header naming the columns), "," too for semicolons with decimal
// commas and for commas with decimal commas in quoted cells, Swap X and Y
// for lines of longitude first. An ordinary file of
// latitude,longitude lines, and anything the hints do not place, gets
// every box clear: the dialog's own conversion. The method box is left to
// the user, and so is `current.rdnaptrans`. An Excel workbook gets "" and
// `workbook`: one by its first bytes (a ZIP naming xl/workbook.xml), or a
// ZIP or Office file (an encrypted workbook is one) whose `name` (UTF-8)
// ends in .xlsx or .xlsm, since a ZIP need not name its workbook part
// first; the conversion then says what is wrong with it.
OptionBoxes BoxesForInput(const char* first, const char* last, const OptionBoxes& current, const char* name = "");

// Whether BoxesForInput takes the input for a workbook.
bool IsWorkbookInput(const char* first, const char* last, const char* name);
