// The one table of options: each option's id, name, type, range, help line
// and what it belongs to. The command line's parser and --help, the bash
// completion (made from --help), Python's keywords and the sentences about
// the options all come from it; a face only spells the names its own way
// (OptionSpelling): "--decimal-comma" and "decimal_comma=True", "--no-header"
// and "header=False".
#pragma once

#include <string>

enum class OptionId : unsigned char {
    Precise,
    Reverse,
    Method,
    Heights,
    Grid,
    Epoch,
    NoHeader,
    Separator,
    DecimalComma,
    Lat,
    Lon,
    Wkt,
    X,
    Y,
    FlagColumn,
    Quiet,
    Height,
    Sheet,
    OutputDir,
    Threads,
    Validate,
    Help,
    Version,
    // The formats' options follow, one a format of the format registry,
    // each at this id plus its place there (format_registry.h); none is
    // written here.
    Formats,
    None = 255,  // no option
};

enum class OptionType : unsigned char {
    Flag,       // given or not
    Whole,      // a whole number in [least, most]
    Year,       // a decimal year in [least, most]
    Method,     // a name of the method table
    Path,       // a file or folder
    Character,  // one character, or tab
    Column,     // a column's name in the header, or its number from 1
};

enum class OptionScope : unsigned char {
    Conversion,   // part of the conversion's options, in every face that converts files
    CommandLine,  // the command line's own: what it prints, where many outputs go
};

struct OptionSpec {
    OptionId id;
    // The bare name, as Python spells it ("decimal_comma"). A flag that
    // turns a default off is named by the default ("header", turnsOff).
    const char* name;
    bool turnsOff;
    char shortName;         // the command line's one-letter form, 0: none
    OptionType type;
    const char* valueName;  // what the help calls the value: "COL", "FILE"; nullptr for a flag
    double least, most;     // the range of a Whole or Year
    // One line of help, the options in it as placeholders ({reverse},
    // {formats}: see FillOptionText) and {methods} for the method table's
    // list.
    const char* help;
    OptionScope scope;
};

// The table, in the order --help lists it: the options above, with the
// formats' options (their entries', format_registry.h) after the method's.
int OptionCount();
const OptionSpec& OptionAt(int index);
// One more than the greatest id of an option, for what a face keeps by id.
int OptionIdLimit();
const OptionSpec& Option(OptionId id);
// The option called `name` (bare, '-' read as '_'); nullptr when none.
const OptionSpec* FindOption(const std::string& name);

// How a face writes an option: named alone ("--lat", "lat="), or with a
// value ("--method rdnaptrans", "method='rdnaptrans'"), and a value word
// alone ("tab", "'tab'").
struct OptionSpelling {
    std::string (*mention)(const OptionSpec& option);
    std::string (*withValue)(const OptionSpec& option, const std::string& value);
    std::string (*word)(const std::string& value);
    const char* join;  // between options given together: " ", ", "
};

// `text` with its placeholders spelt: {name} an option named alone,
// {formats} the formats that take {option} as a setting ("--csv or
// --xlsx"), {understanding} those that say what they understood of an
// input,
// {name=value} with a value, {'word'} a value word, {methods} the method
// table's names ("polynomial, rigorous or rdnaptrans"), {,} the join
// between options given together, {methods-help}
// the same with what each is; {option}, {other} and {chosen} stand for
// the options a problem names and {given} for `given`.
struct OptionPlaceholders {
    OptionId option = OptionId::None;
    OptionId other = OptionId::None;
    std::string chosen;  // the method's name, for {method=chosen}
    std::string given;
};
std::string FillOptionText(const char* text, const OptionSpelling& spelling,
                           const OptionPlaceholders& placeholders = OptionPlaceholders());
