// The workbooks' own problems (FormatProblem::Code::OfFormat) and their
// sentences, which no other format has.
#pragma once

#include <string>

#include "format_problem.h"

enum class WorkbookProblem {
    Encrypted = 1,  // saved with a password (an OLE file holding EncryptedPackage)
    Old,            // the older binary Excel format (.xls), an OLE file
    NotAWorkbook,   // not an Excel workbook (`choice`: what it is instead)
    Damaged,        // its ZIP or parts cannot be read
    ErrorCell,      // the position cell `choice` holds the error value header[0] (#N/A)
    NoSuchSheet,    // no sheet `choice`; its sheets are `header` (the options do not fit)
};

// Makes `problem` the workbook's problem `which`.
void SetWorkbookProblem(FormatProblem& problem, WorkbookProblem which);

// Whether `problem` is the workbook's problem `which`.
bool IsWorkbookProblem(const FormatProblem& problem, WorkbookProblem which);
