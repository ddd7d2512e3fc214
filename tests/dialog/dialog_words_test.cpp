// What the dialog program decides without a window: the conversion its
// check boxes ask for, the sentence and icon its Done! box ends with, and
// the text of its error boxes.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "done_advice.h"
#include "failure_text.h"
#include "option_boxes.h"

namespace {

// The positions stand for the "" box, the "," box and the Swap box, in that order: Boxes(true,
// false, true) is "" and Swap ticked.
OptionBoxes Boxes(bool spreadsheet, bool decimalComma, bool longitudeFirst) {
    OptionBoxes boxes;
    boxes.spreadsheet = spreadsheet;
    boxes.decimalComma = decimalComma;
    boxes.longitudeFirst = longitudeFirst;
    return boxes;
}

TEST(OptionBoxes, EachCombinationAsksForWhatTheBoxesSay) {
    // Swap is looked for in two places. In the plain format it must set longitudeFirst; with CSV
    // that flag must stay false and the two column numbers change places instead, "2" for latitude
    // and "1" for longitude.
    struct Case {
        const char* name;
        OptionBoxes boxes;
        FormatKind format;
        bool decimalComma;
        bool plainLongitudeFirst;
        const char* latitudeWithoutNames;  // with CSV
        const char* longitudeWithoutNames;
    };
    // The "," row has spreadsheet false and still wants FormatKind::Csv, with latitude in column
    // "1" and longitude in "2". Rows without CSV want both column texts empty.
    const Case cases[] = {
        {"every box clear", Boxes(false, false, false), FormatKind::Plain, false, false, "", ""},
        {"Swap", Boxes(false, false, true), FormatKind::Plain, false, true, "", ""},
        {"\"\"", Boxes(true, false, false), FormatKind::Csv, false, false, "1", "2"},
        {"\"\" and Swap", Boxes(true, false, true), FormatKind::Csv, false, false, "2", "1"},
        {"\",\" alone implies \"\"", Boxes(false, true, false), FormatKind::Csv, true, false, "1", "2"},
        {"all three", Boxes(true, true, true), FormatKind::Csv, true, false, "2", "1"},
    };
    for (const Case& c : cases) {
        // EXPECT_* lets the loop go on after a failure, so the row's name has to travel with each
        // message.
        SCOPED_TRACE(c.name);
        const ConversionOptions options = OptionsFor(c.boxes);
        // An empty text counts as no objection: what the boxes ask for must also be a set of
        // options that fits together.
        EXPECT_TRUE(CheckOptions(options).empty());
        EXPECT_EQ(options.format, c.format);
        EXPECT_EQ(options.csv.decimalComma, c.decimalComma);
        EXPECT_EQ(options.longitudeFirst, c.plainLongitudeFirst);
        EXPECT_EQ(options.csv.latitudeWithoutNames, c.latitudeWithoutNames);
        EXPECT_EQ(options.csv.longitudeWithoutNames, c.longitudeWithoutNames);
        // The rest stays the dialog's own: its 32-bit values, no header
        // switched off, no column forced.
        EXPECT_TRUE(UsesDialogValues(options));
        EXPECT_TRUE(options.csv.header);
        EXPECT_TRUE(options.csv.latitudeColumn.empty() && options.csv.longitudeColumn.empty());
    }
}

PieceReport Report(std::int64_t records, std::int64_t outside) {
    PieceReport report;
    report.records = records;
    for (std::int64_t i = 0; i < outside; ++i) report.outsideArea.Note(i + 1);
    return report;
}

TEST(DoneAdvice, NamesTheBoxThatReadsTheFile) {
    const std::string comma = "The file looks like a spreadsheet file with decimal commas: tick the \",\" box and convert again.";
    const std::string quotes = "The file looks like a spreadsheet file: tick the \"\" box and convert again.";
    const std::string swap = "The values look like longitude first: tick the \"Swap X and Y\" box and convert again.";
    const std::string nothing = "No record was converted.";
    // Semicolons separate the columns here, commas are decimal marks, and an id comes before the
    // coordinates.
    const std::string excel = "id;breedte;lengte\r\n1;52,1551744;5,38720621\r\n2;52,37;4,89\r\n";
    // The same two points as in `ordinary`, with the first two numbers of each line exchanged.
    const std::string lonFirst = "5.38720621,52.1551744,1\n4.89,52.37,2\n";
    const std::string ordinary = "52.1551744,5.38720621,1\n52.37,4.89,2\n";
    // The rows count on a default OptionBoxes having no box ticked.
    const OptionBoxes clear;
    struct Case {
        const char* name;
        OptionBoxes boxes;
        PieceReport report;
        std::string start;
        bool warn;
        std::string sentence;
    };
    // The rows fix where "most" begins: 2 of 3 records outside warns, 2 of 4 does not. They also
    // show that a warning can come without a sentence, when no box would help.
    const Case cases[] = {
        {"an ordinary file", clear, Report(2, 0), ordinary, false, ""},
        {"an Excel NL file", clear, Report(2, 2), excel, true, comma},
        {"tabs", clear, Report(0, 0), "lat\tlon\n52.1\t5.3\n", true, quotes},
        {"quoted values", clear, Report(0, 0), "\"52.1\",\"5.3\"\n\"52.2\",\"5.4\"\n", true, quotes},
        {"a header naming other columns first", clear, Report(2, 0), "id,lat,lon\n1,52.1,5.3\n2,52.2,5.4\n", true,
         quotes},
        {"longitude first", clear, Report(2, 2), lonFirst, true, swap},
        {"nothing converted, nothing fits", clear, Report(0, 0), "boodschappen\nmelk\n", true, nothing},
        {"an empty file", clear, Report(0, 0), "", true, nothing},
        {"most records outside, no box fits", clear, Report(3, 2), "10,20\n11,21\n52.1,5.3\n", true, ""},
        {"half outside is not most", clear, Report(4, 2), "10,20\n11,21\n52.1,5.3\n52.2,5.4\n", false, ""},
        // A ticked box is the user's choice: no advice to tick another.
        {"Swap ticked on an Excel file", Boxes(false, false, true), Report(2, 0), excel, false, ""},
        {"\"\" ticked, nothing converted", Boxes(true, false, false), Report(0, 0), excel, true, nothing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DoneAdvice advice = AdviseAfterDone(c.boxes, c.report, c.start);
        // Both are compared because neither follows from the other: 2 of 3 records outside gives
        // warn true with an empty sentence.
        EXPECT_EQ(advice.warn, c.warn);
        EXPECT_EQ(advice.sentence, c.sentence);
    }
}

TEST(FailureText, WhatFailedThenTheFileAndTheReasonOrWhatToDo) {
    struct Case {
        ConversionStatus status;
        const char* text;
        const char* path;
        int systemError;
        std::string wanted;
    };
    // The reasons come from std::strerror, so the expected texts follow the wording of the
    // platform the test runs on. An empty path takes precedence over the error number: the row
    // with ENOENT and no path still wants the advice about the button.
    const Case cases[] = {
        {ConversionStatus::InputOpenFailed, "Error opening file", "Z:\\gps\\in.csv", ENOENT,
         std::string("Error opening file\nZ:\\gps\\in.csv: ") + std::strerror(ENOENT)},
        {ConversionStatus::OutputWriteFailed, "Error writing to file", "D:\\alleen-lezen\\x.txt", EACCES,
         std::string("Error writing to file\nD:\\alleen-lezen\\x.txt: ") + std::strerror(EACCES)},
        {ConversionStatus::InputReadFailed, "Error reading file", "in.csv", ENOMEM,
         std::string("Error reading file\nin.csv: ") + std::strerror(ENOMEM)},
        {ConversionStatus::OutputWriteFailed, "Error writing to file", "", 0,
         "Error writing to file\nChoose an output file with the Output File button."},
        {ConversionStatus::InputOpenFailed, "Error opening file", "", ENOENT,
         "Error opening file\nChoose an input file with the Input File button."},
        // A format's problem is a sentence of its own.
        {ConversionStatus::OptionsDoNotFit, "No latitude column found.", nullptr, 0, "No latitude column found."},
    };
    for (const Case& c : cases) {
        // These rows have no name, so the wanted text identifies them.
        SCOPED_TRACE(c.wanted);
        ConversionOutcome outcome;
        outcome.status = c.status;
        outcome.systemError = c.systemError;
        // The notice only points to the outcome, which therefore has to live until FailureText has
        // returned.
        const Notice notice{&outcome, NoticeIcon::Exclamation, "Error!", c.text, c.path};
        EXPECT_EQ(FailureText(notice), c.wanted);
    }
    EXPECT_EQ(OutputIsInputText("D:\\gps.csv"),
              "Error writing to file\nD:\\gps.csv is the input file, which would be lost: choose another output "
              "file with the Output File button.");
}

}  // namespace
