// The sentences that tell the user how a conversion went, the same in the
// dialog program's "Done!" box and on the command line's stderr.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "record_format.h"

enum class RowWord { Lines, Rows, Positions };  // plain lines, rows of a CSV file, positions of GeoJSON

// One sentence per thing worth a word, in this order, each empty when its
// count is 0: skipped lines, records outside the area, saturated
// integers, records outside the correction grid.
std::string SkippedSentence(const LineTally& skipped, RowWord word = RowWord::Lines);
std::string OutsideAreaSentence(const LineTally& outside);
std::string SaturatedSentence(const LineTally& saturated);
std::string OutsideGridSentence(const LineTally& outside);

// "Not one of the 45 rows was converted: none has a latitude and longitude
// (first: line 2)." For an input with records of which none converted.
std::string NothingConvertedSentence(const PieceReport& report, RowWord word = RowWord::Rows);

// "778 of 780 rows converted": the start of the line that says what a
// conversion that finds its own columns understood.
std::string ConvertedOfRead(const PieceReport& report, RowWord word = RowWord::Rows);

// The sentences above that apply, in that order.
std::vector<std::string> ReportSentences(const PieceReport& report, RowWord word = RowWord::Lines);

// "File Convert", then each sentence that applies as a paragraph of its own.
std::string DoneText(const PieceReport& report, RowWord word = RowWord::Lines);
