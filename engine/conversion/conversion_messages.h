// The sentences that tell the user how a conversion went, the same in the
// dialog program's boxes, on the command line's stderr and in the Python
// package's exceptions. Where a sentence names an option, each face
// gives its own name for it (OptionWords).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "conversion_outcome.h"
#include "option_words.h"
#include "point_transform.h"
#include "record_format.h"

// What the report calls the records: plain lines, rows of a CSV file,
// positions of GeoJSON, points of GPX.
enum class RowWord { Lines, Rows, Positions, Points };

// One sentence per thing worth a word, in this order, each empty when its
// count is 0: skipped lines, records outside the area (the method's,
// named in the sentence), saturated integers, records outside the
// correction grid, records outside the quasi-geoid, records without a height.
std::string SkippedSentence(const LineTally& skipped, RowWord word = RowWord::Lines);
std::string OutsideAreaSentence(const LineTally& outside,
                                const ConversionArea& area = AreaOf(TransformMethod::Polynomial));
std::string SaturatedSentence(const LineTally& saturated);
std::string OutsideGridSentence(const LineTally& outside);
std::string OutsideGeoidSentence(const LineTally& outside);
std::string NoHeightSentence(const LineTally& without);
// GeoJSON: geometries left as they were, not of their type's shape; bbox
// members dropped; bytes that are not UTF-8 kept.
std::string MalformedSentence(const PieceReport& report);
std::string BadBoxSentence(const LineTally& boxes);
std::string NotUtf8Sentence(const LineTally& texts);

// "Not one of the 45 rows was converted: none has a latitude and longitude
// (first: line 2)." For an input with records of which none converted.
std::string NothingConvertedSentence(const PieceReport& report, RowWord word = RowWord::Rows);

// "778 of 780 rows converted": the start of the line that says what a
// conversion that finds its own columns understood.
std::string ConvertedOfRead(const PieceReport& report, RowWord word = RowWord::Rows);

// How to choose the columns, after a conversion that found its own and
// converted not one record (an input of another kind altogether gets the
// face's hint instead).
std::string ChooseColumnsHint(const OptionWords& words);

// The line that says what a format that finds its own columns understood:
// '778 of 778 rows converted; latitude from column 20 "LAT", ...'; empty
// when the format says nothing (the plain format), or the conversion did
// not finish (only Converted and NothingConverted say it).
std::string UnderstoodLine(const ConversionOutcome& outcome, RowWord word);

// The sentences above that apply, in that order.
std::vector<std::string> ReportSentences(const PieceReport& report, RowWord word = RowWord::Lines,
                                         const ConversionArea& area = AreaOf(TransformMethod::Polynomial));

// Why a format could not read the input, as a whole sentence.
std::string FormatProblemText(const FormatProblem& problem, const OptionWords& words);

// The one sentence for memory that ran out (ConversionStatus::OutOfMemory),
// whatever was being held: every face says it in these words.
std::string OutOfMemorySentence();

// What an outcome says: after a conversion its report's sentences, a
// paragraph each; "Error opening file", "Error reading file", "Error
// writing to file", not enough memory, or the format's problem.
std::string OutcomeText(const ConversionOutcome& outcome, RowWord word, const OptionWords& words);

// The file an outcome concerns: the input for a failed open or read, the
// output for a failed write or a conversion, nullptr for a format problem.
const char* OutcomePath(const ConversionOutcome& outcome, const char* inputPath, const char* outputPath);

// A failure as one line of text: the text, the file concerned and the
// system's reason, "Error opening file: in.csv: No such file or directory".
std::string FailureLine(const std::string& text, const char* path, int systemError);

// Why an output that is the input is refused, in every face's words:
// "a.csv is the input file, which would be lost".
std::string OutputIsInputSentence(const char* output);

// After a failed write whose whole output was kept in another file: the
// sentence naming it; empty when none was kept.
std::string KeptCopySentence(const ConversionOutcome& outcome, const std::string& outputName);
