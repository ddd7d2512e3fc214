// What a conversion is asked to do: one plain struct that every face fills
// (the command line from its arguments, the Python package from its
// keywords, the dialog program from its controls), and the one place that
// says whether the options make sense together. The options themselves,
// their names, values and help lines, are the option table's
// (option_table.h); the problems are codes with the options they concern,
// and each face spells those options its own way ("--lat" on the command
// line, "lat=" in Python) in the one sentence per problem.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "csv_options.h"
#include "option_table.h"
#include "transform_method.h"

// The record format a conversion reads and writes: an entry of the format
// registry (format_registry.h), by its place there. The default is its
// first, the dialog program's "latitude,longitude[,integer]" lines.
struct FormatKind {
    unsigned char index = 0;
};
constexpr bool operator==(FormatKind a, FormatKind b) { return a.index == b.index; }
constexpr bool operator!=(FormatKind a, FormatKind b) { return a.index != b.index; }

struct ConversionOptions {
    // The transformation. Without a method the method table picks the
    // first that takes the grid and the epoch given (ChosenMethod); a
    // method given that does not take them is a problem, never replaced.
    // The polynomial of the plain format keeps the dialog program's 32-bit
    // values unless something asks for doubles (see UsesDialogValues).
    std::optional<TransformMethod> method;
    bool precise = false;
    bool reverse = false;   // RD x, y in; latitude, longitude out
    bool longitudeFirst = false;  // the plain format's lines hold the longitude first (the dialog's Swap X and Y)
    std::string grid;              // the correction grid's path; empty: none
    std::optional<double> epoch;   // the input is ITRF2014 at this epoch (a year)
    std::optional<int> threads;    // none: one per hardware thread
    // With the rdnaptrans method: heights too, the ETRS89 ellipsoidal height
    // in and the NAP height out (in reverse the other way round); the plain
    // format's third field, or CSV's height column (csv.heightColumn).
    bool heights = false;

    // The format and its settings.
    FormatKind format;  // the plain lines unless a format's option asks for another
    CsvOptions csv;  // with the CSV format, and its columns with the workbook's
    std::string sheet;  // with the workbook format: the sheet's name or number from 1; empty: the first
    // The columns were named as RD's x and y (csv.latitudeColumn holds x).
    bool rdColumns = false;
};

constexpr int kMaxThreads = 1024;
constexpr double kFirstEpoch = 1900.0;
constexpr double kLastEpoch = 2200.0;

struct OptionProblem {
    enum class Code {
        ThreadsOutOfRange,   // `option` is not a whole number from 1 to kMaxThreads (`number`)
        EpochOutOfRange,     // `option` is not a year from kFirstEpoch to kLastEpoch (`number`)
        UnknownMethod,       // `option` names no method of the method table
        TwoFormats,          // `other` asks for a format after `option` asked for another
        SettingNeedsFormat,  // `option`, a setting of a format, without `other`, the option of that format
        RdColumnsNeedReverse,  // x and y columns without reverse
        ReverseNotWithFormat,  // reverse with the format of `option`, which holds no RD coordinates
        ColumnsNotPaired,    // `option` without `other`: a latitude column without a longitude column, ...
        WktWithColumns,      // a WKT column and the pair `option`, `other` at once
        SeparatorNotAllowed, // `character` cannot separate cells (a quote or a line break)
        ColumnZero,          // the column number 0 for `option`: columns count from 1
        NotWithMethod,       // `option` (grid, epoch) with `method`, which does not take it
        HeightsNeedMethod,   // heights with a method that gives no NAP heights
        HeightColumnNeedsHeights,  // a height column without heights
        HeightsNotWithFormat,      // heights with the format of `option`, which reads no height so
    };

    Code code;
    OptionId option = OptionId::None;
    OptionId other = OptionId::None;
    TransformMethod method = TransformMethod::Polynomial;
    double number = 0.0;
    char character = 0;
};

// Every problem of `options`, in the order of the fields; empty when the
// conversion may run.
std::vector<OptionProblem> CheckOptions(const ConversionOptions& options);

// Reads the options one by one as a face hands them over by id, with
// each value in the form its type takes (option_table.h); the value's
// syntax is the face's, its meaning the engine's. A value that cannot
// be taken (an unknown method, a second format) is a problem at once;
// Finish adds CheckOptions' problems.
class OptionReader {
public:
    // A flag given (true, or false for "not given": header=True); a text
    // (columns, paths, the method's name); a number (threads, epoch) or
    // a character (the separator).
    void Flag(OptionId id, bool on);
    void Text(OptionId id, const std::string& text);
    void Number(OptionId id, double number);
    void Character(OptionId id, char character);

    const std::vector<OptionProblem>& problems() const { return problems_; }
    ConversionOptions& options() { return options_; }
    // The problems so far and those of the options together.
    std::vector<OptionProblem> Finish() const;

private:
    ConversionOptions options_;
    std::vector<OptionProblem> problems_;
    OptionId formatOption_ = OptionId::None;
};

// The problem's one sentence, with its options in the face's spelling;
// `given` is the value of problem.option as the user gave it, in the
// face's words ("2500", "'x'").
std::string ProblemSentence(const OptionProblem& problem, const OptionSpelling& spelling, const std::string& given);

// The method that runs: the one given, or else the first of the method
// table that takes the grid and the epoch given.
TransformMethod ChosenMethod(const ConversionOptions& options);

// Whether the plain format keeps the dialog program's 32-bit values: only
// with the polynomial forward and nothing that asks for doubles.
bool UsesDialogValues(const ConversionOptions& options);
