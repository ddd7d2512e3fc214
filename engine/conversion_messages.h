// The sentences that tell the user how a conversion went, the same in the
// dialog program's "Done!" box and on the command line's stderr.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "record_format.h"

enum class RowWord { Lines, Rows };  // plain lines, or rows of a CSV file

// One sentence per thing worth a word, in this order, each empty when its
// count is 0: skipped lines, records outside the area, saturated
// integers, records outside the correction grid.
std::string SkippedSentence(const LineTally& skipped, RowWord word = RowWord::Lines);
std::string OutsideAreaSentence(const LineTally& outside);
std::string SaturatedSentence(const LineTally& saturated);
std::string OutsideGridSentence(const LineTally& outside);

// The sentences above that apply, in that order.
std::vector<std::string> ReportSentences(const PieceReport& report, RowWord word = RowWord::Lines);

// "File Convert", then each sentence that applies as a paragraph of its own.
std::string DoneText(const PieceReport& report, RowWord word = RowWord::Lines);
