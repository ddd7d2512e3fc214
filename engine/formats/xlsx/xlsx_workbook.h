// An Excel workbook (.xlsx) in, the same workbook out with the RD columns
// added to one sheet: rd_x and rd_y (with heights nap_h, with the flag
// column rd_flag; converting back lat and lon) as cells right of the
// sheet's used range, the header's in the header row's style.
//
// The position columns are found as CSV finds them: the sheet's cells are
// read into rows of CSV (shared strings, inline strings, formulas' cached
// values, number cells as written, text numbers with a decimal comma read
// as with a point) and converted by CsvFormat, so that a workbook and the
// same values as CSV give the same numbers. The sheet's XML is unpacked
// twice, a block at a time (the next block on a thread of its own): once
// for expat to read its cells and where each row ends, once to copy it
// through with the new cells put before each row's end and its
// dimension's range widened, deflated in pieces on the worker threads.
// Every other entry of the ZIP is copied raw, its compressed bytes as
// they were.
#pragma once

#include <string>

#include "conversion_outcome.h"
#include "csv_options.h"
#include "file_access.h"
#include "point_transform.h"

// Whether this build reads workbooks (minizip, zlib and expat).
bool WorkbookAvailable();

// Converts the workbook `bytes` (the whole file) into `output`. `sheet`
// names the sheet to convert (its name, or its number from 1); empty: the
// first. The outcome as a document's: Converted (with the rows' counts),
// InputUnreadable (not a workbook: an encrypted one, the older binary
// format, a ZIP of something else, a damaged one; a position cell that
// holds an error value), OptionsDoNotFit (no such sheet; the columns
// cannot be found), OutputWriteFailed or OutOfMemory. `threads` as the
// conversion's option (0: one per core; 1: no thread besides the caller's);
// the bytes are the same on any number.
ConversionOutcome ConvertWorkbook(const std::string& bytes, const CsvOptions& csv, const std::string& sheet,
                                  const PointTransform& transform, ByteSink& output, int threads = 0);
