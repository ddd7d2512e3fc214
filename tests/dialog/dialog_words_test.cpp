// What the dialog program decides without a window: the conversion its
// check boxes ask for, the boxes a chosen file gets ticked, the text and
// icon of its Done! box, the text of its error boxes and its status bar.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "format_registry.h"
#include "convert.h"
#include "dialog_words.h"
#include "done_advice.h"
#include "failure_text.h"
#include "fixture_text.h"
#include "input_boxes.h"
#include "memory_files.h"
#include "option_boxes.h"
#include "status_text.h"
#include "xlsx_workbook.h"

namespace {

// The flags are positional, in the order spreadsheet, decimalComma, longitudeFirst, rdnaptrans,
// and the tables below depend on that order: Boxes(false, true, false) ticks the "," box alone.
// The workbook flag is not set here; Workbook() adds it.
OptionBoxes Boxes(bool spreadsheet, bool decimalComma, bool longitudeFirst, bool rdnaptrans = false) {
    OptionBoxes boxes;
    boxes.spreadsheet = spreadsheet;
    boxes.decimalComma = decimalComma;
    boxes.longitudeFirst = longitudeFirst;
    boxes.rdnaptrans = rdnaptrans;
    return boxes;
}

// Takes its argument by value, so it marks a copy and can wrap a call to Boxes() in a table row
// while the other flags stay as given.
OptionBoxes Workbook(OptionBoxes boxes) {
    boxes.workbook = true;
    return boxes;
}

// Swap takes effect in one of two ways. With plain lines it sets options.longitudeFirst; with CSV
// that flag stays false and the column numbers used when no header names them trade places, so
// latitude becomes "2" and longitude "1". The two must not both apply, or the exchange would be
// undone. Each row therefore checks the flag and the column numbers together.
TEST(OptionBoxes, EachCombinationAsksForWhatTheBoxesSay) {
    struct Case {
        const char* name;
        OptionBoxes boxes;
        FormatKind format;
        bool decimalComma;
        bool plainLongitudeFirst;
        const char* latitudeWithoutNames;  // with CSV
        const char* longitudeWithoutNames;
    };
    const Case cases[] = {
        {"every box clear", Boxes(false, false, false), FormatKind{}, false, false, "", ""},
        {"Swap", Boxes(false, false, true), FormatKind{}, false, true, "", ""},
        {"\"\"", Boxes(true, false, false), FormatNamed("csv"), false, false, "1", "2"},
        {"\"\" and Swap", Boxes(true, false, true), FormatNamed("csv"), false, false, "2", "1"},
        {"\",\" alone implies \"\"", Boxes(false, true, false), FormatNamed("csv"), true, false, "1", "2"},
        {"all three", Boxes(true, true, true), FormatNamed("csv"), true, false, "2", "1"},
        {"RDNAPTRANS alone", Boxes(false, false, false, true), FormatKind{}, false, false, "", ""},
        {"RDNAPTRANS and \"\"", Boxes(true, false, false, true), FormatNamed("csv"), false, false, "1", "2"},
        // A workbook is read as --xlsx reads it, whatever "," and Swap say.
        {"a workbook, \"\"", Workbook(Boxes(true, false, false)), FormatNamed("xlsx"), false, false, "", ""},
        {"a workbook, \",\" alone", Workbook(Boxes(false, true, false)), FormatNamed("xlsx"), false, false, "", ""},
        {"a workbook, all three", Workbook(Boxes(true, true, true, true)), FormatNamed("xlsx"), false, false, "", ""},
        {"a workbook, every box clear", Workbook(Boxes(false, false, false)), FormatKind{}, false, false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ConversionOptions options = OptionsFor(c.boxes);
        // An empty result means no objection: whatever the user ticks, even boxes that do not
        // belong together, must give options the engine accepts.
        EXPECT_TRUE(CheckOptions(options).empty());
        EXPECT_EQ(options.format, c.format);
        EXPECT_EQ(options.csv.decimalComma, c.decimalComma);
        EXPECT_EQ(options.longitudeFirst, c.plainLongitudeFirst);
        EXPECT_EQ(options.csv.latitudeWithoutNames, c.latitudeWithoutNames);
        EXPECT_EQ(options.csv.longitudeWithoutNames, c.longitudeWithoutNames);
        // The method follows the RDNAPTRANS box alone, whatever format the other boxes led to, so
        // it is derived from the row's boxes and needs no column in the table.
        EXPECT_EQ(ChosenMethod(options), c.boxes.rdnaptrans ? TransformMethod::Rdnaptrans : TransformMethod::Polynomial);
        // The rest stays the dialog's own: its 32-bit values unless the
        // method asks for doubles, no header switched off, no column forced.
        EXPECT_EQ(UsesDialogValues(options), !c.boxes.rdnaptrans);
        EXPECT_TRUE(options.csv.header);
        EXPECT_TRUE(options.csv.latitudeColumn.empty() && options.csv.longitudeColumn.empty());
    }
}

// Makes a report with a given count of records, the first few of them noted as outside the area.
// Notes are numbered from 1, so Report(4, 2) holds four records with numbers 1 and 2 outside, and
// Report(2, 0) never enters the loop. Nothing checks that outside is at most records; the caller
// has to keep that.
PieceReport Report(std::int64_t records, std::int64_t outside) {
    PieceReport report;
    report.records = records;
    for (std::int64_t i = 0; i < outside; ++i) report.outsideArea.Note(i + 1);
    return report;
}

// No conversion runs here: the counts in each report are set by hand beside the text they go with.
// Warning and sentence are checked apart because a warning can come without advice. Two of three
// records outside warns with an empty sentence when no box fits, while two of four does not warn,
// so the limit is more than half.
TEST(DoneAdvice, NamesTheBoxThatReadsTheFile) {
    const std::string comma = "The file looks like a spreadsheet file with decimal commas: tick the \",\" box and convert again.";
    const std::string quotes = "The file looks like a spreadsheet file: tick the \"\" box and convert again.";
    const std::string swap = "The values look like longitude first: tick the \"Swap X and Y\" box and convert again.";
    const std::string nothing = "No record was converted.";
    const std::string excel = "id;breedte;lengte\r\n1;52,1551744;5,38720621\r\n2;52,37;4,89\r\n";
    // Holds the same coordinates as the ordinary text below with each pair turned round, so the
    // order of the values is what tells the two apart.
    const std::string lonFirst = "5.38720621,52.1551744,1\n4.89,52.37,2\n";
    const std::string ordinary = "52.1551744,5.38720621,1\n52.37,4.89,2\n";
    // A const object without an initializer compiles only while OptionBoxes gives its members
    // defaults or has a constructor of its own. The rows using it rely on those defaults meaning
    // that no box is ticked.
    const OptionBoxes clear;
    struct Case {
        const char* name;
        OptionBoxes boxes;
        PieceReport report;
        std::string start;
        bool warn;
        std::string sentence;
    };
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
        // The method is no reading box: the file's own box is still named.
        {"RDNAPTRANS ticked on an Excel file", Boxes(false, false, false, true), Report(2, 2), excel, true, comma},
        {"RD coordinates, outside the area", clear, Report(2, 2), "155000.000,463000.000,1\n120000.5,480000.25,2\n",
         true, "The file looks like RD coordinates already (x and y in metres), not latitude and longitude: it needs "
               "no converting."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DoneAdvice advice = AdviseAfterDone(c.boxes, c.report, c.start);
        EXPECT_EQ(advice.warn, c.warn);
        EXPECT_EQ(advice.sentence, c.sentence);
    }
}

// The text is the failure on one line, then the path and the system's reason on the next. The path
// shown is the one that failed: the input for open and read errors, the output for write errors.
// With that path empty, advice to choose a file takes the place of both, even when an error code
// is set, as in the row with ENOENT and no input. The reasons come from strerror, so the wanted
// text follows the platform's own wording.
TEST(FailureText, WhatFailedThenTheFileAndTheReasonOrWhatToDo) {
    struct Case {
        ConversionStatus status;
        const char* input;
        const char* output;
        int systemError;
        std::string wanted;
    };
    const Case cases[] = {
        {ConversionStatus::InputOpenFailed, "Z:\\gps\\in.csv", "out.txt", ENOENT,
         std::string("Error opening file\nZ:\\gps\\in.csv: ") + std::strerror(ENOENT)},
        {ConversionStatus::OutputWriteFailed, "in.csv", "D:\\alleen-lezen\\x.txt", EACCES,
         std::string("Error writing to file\nD:\\alleen-lezen\\x.txt: ") + std::strerror(EACCES)},
        {ConversionStatus::InputReadFailed, "in.csv", "out.txt", ENOMEM,
         std::string("Error reading file\nin.csv: ") + std::strerror(ENOMEM)},
        {ConversionStatus::OutputWriteFailed, "in.csv", "", 0,
         "Error writing to file\nChoose an output file with the Output File button."},
        {ConversionStatus::InputOpenFailed, "", "", ENOENT,
         "Error opening file\nChoose an input file with the Input File button."},
        // Memory that ran out is said in the engine's sentence, without a file.
        {ConversionStatus::OutOfMemory, "in.csv", "out.txt", 0, "Not enough memory to convert the input."},
    };
    // One empty start serves all the rows. FailureText is handed its address and that of the
    // outcome, so both have to live until the call returns.
    const std::string start;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wanted);
        ConversionOutcome outcome;
        outcome.status = c.status;
        outcome.systemError = c.systemError;
        EXPECT_EQ(FailureText({&outcome, OptionBoxes{}, c.input, c.output, &start}), c.wanted);
    }
    // This text is made from the path alone, without an outcome or a status, so it stands outside
    // the table.
    EXPECT_EQ(OutputIsInputText("D:\\gps.csv"),
              "Error writing to file\nD:\\gps.csv is the input file, which would be lost: choose another output "
              "file with the Output File button.");
}

// A conversion through the engine as the dialog asks for it, in memory.
struct DialogRun {
    ConversionOutcome outcome;
    std::string start;
    std::string output;
};

// Runs the real ConvertFiles on files held in memory, with options made from the boxes, and
// returns the outcome, the start of the input and the output file's content. The input is named
// in.csv whatever it holds, workbooks included, so a test picks the format through the boxes and
// not through the path.
DialogRun RunAsTheDialog(const std::string& input, const OptionBoxes& boxes) {
    // ConvertFiles needs a Notifier; this one drops what it is shown, since the tests look at the
    // returned outcome and the files.
    class Unheard final : public Notifier {
    public:
        void Show(const Notice&) override {}
    } unheard;
    MemoryFiles files;
    files.files["in.csv"] = input;
    // An output file exists beforehand with known content. A test of a failed run can then compare
    // with "yesterday" to show that the old file was kept, which an output that starts out absent
    // could not show.
    files.files["out.txt"] = "yesterday";
    DialogRun run;
    ConversionRequest request;
    request.inputPath = "in.csv";
    request.outputPath = "out.txt";
    request.options = OptionsFor(boxes);
    request.words = &DialogWords();
    // Makes a run without one converted record come back as NothingConverted. The failure tests
    // below depend on that status and on the output being kept.
    request.nothingConvertedFails = true;
    // Copies the characters into run.start, because the two pointers belong to the engine while
    // the text is needed after the call, for the advice and the error box. The lambda holds run by
    // reference, which is sound because run outlives ConvertFiles.
    request.stream.inspectStart = [&run](const char* first, const char* last) { run.start.assign(first, last); };
    run.outcome = ConvertFiles(request, files, unheard);
    run.output = files.files["out.txt"];
    return run;
}

// The Done! box keeps its first line and says what the command line says:
// how many of the records converted, the columns a spreadsheet file's came
// from, then the warnings.
TEST(DoneText, CountsColumnsThenWarnings) {
    struct Case {
        const char* name;
        std::string input;
        OptionBoxes boxes;
        std::string wanted;
    };
    const Case cases[] = {
        {"plain lines", "52.1551744,5.38720621,1\nnaam\n52.37,4.89,2\n", OptionBoxes{},
         "File Convert\n\n2 of 3 lines converted\n\n1 line(s) skipped: no latitude and longitude (first: line 2)"},
        {"a spreadsheet file of three coordinate columns", 
         "id;x;Latitude;Longitude;WKT_LNG_LAT\n1;155000;52,1551744;5,38720621;POINT (5.38720621 52.1551744)\n",
         Boxes(true, true, false),
         "File Convert\n\n1 of 1 rows converted; latitude from column 3 \"Latitude\", longitude from column 4 "
         "\"Longitude\"; separator \";\", decimal comma"},
        {"points from a WKT column", "id,WKT_LNG_LAT\n1,\"POINT (5.38720621 52.1551744)\"\n", Boxes(true, false, false),
         "File Convert\n\n1 of 1 rows converted; points from column 2 \"WKT_LNG_LAT\" (WKT, longitude first); separator "
         "\",\", decimal point"},
        // The area named is the method's.
        {"RDNAPTRANS outside its area", "49.0,5.0,1\n", Boxes(false, false, false, true),
         "File Convert\n\n1 of 1 lines converted\n\n1 record(s) outside the area the conversion holds for "
         "(latitude 50 to 56, longitude 2 to 8; first: line 1)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DialogRun run = RunAsTheDialog(c.input, c.boxes);
        // ASSERT_EQ leaves the whole test, not just this row: the text below is meaningful for a
        // converted run alone, and rows after a failing one are not tried.
        ASSERT_EQ(run.outcome.status, ConversionStatus::Converted);
        // An empty DoneAdvice goes in, so the wanted texts hold what comes from the outcome
        // itself; the advice has its own test above.
        EXPECT_EQ(DoneText(run.outcome, c.boxes, DoneAdvice{}), c.wanted);
    }
}

// Not one record converted: the error box, why, and what to do; the output
// as it was.
TEST(FailureText, NothingConvertedSaysWhyAndWhatToDo) {
    // Ends each wanted text below. The sentence is a promise to the user, so the loop also checks
    // that the output still reads "yesterday".
    const std::string kept = "\n\nThe output file was left as it was.";
    struct Case {
        const char* name;
        std::string input;
        OptionBoxes boxes;
        std::string wanted;
        // The default lets the rows leave the status out; the binary file, refused as
        // InputUnreadable, is the one that names another.
        ConversionStatus status = ConversionStatus::NothingConverted;
    };
    // The binary row gives its length, 10, because the bytes hold zeros and a string made from the
    // bare literal would end at the first one. Its literal is split after \x7f since E is a
    // hexadecimal digit and would otherwise be read as part of the escape.
    const Case cases[] = {
        {"an empty file", "", OptionBoxes{},
         "Nothing converted\nThe input is empty: there is nothing to convert.\n\nChoose a file of latitudes and "
         "longitudes with the Input File button." + kept},
        {"a list of addresses", "Dorpsstraat 1, Utrecht\nKerkweg 2, Gouda\n", OptionBoxes{},
         "Nothing converted\nNot one of the 2 lines was converted: none has a latitude and longitude (first: line "
         "1).\n\nEach line needs a latitude and a longitude in decimal degrees with a point, such as "
         "52.1551744,5.38720621; a spreadsheet file needs the \"\" box." + kept},
        {"a file of RD coordinates in a spreadsheet file without a header", "155000;463000\n120000;480000\n",
         Boxes(true, false, false),
         "Nothing converted\nNot one of the 2 rows was converted: none has a latitude and longitude (first: line "
         "1).\n0 of 2 rows converted; latitude from column 1, longitude from column 2; separator \";\", decimal point."
         "\n\nThe file holds RD coordinates (x and y in metres), not latitude and "
         "longitude: it needs no converting to RD." + kept},
        // A program file is refused for what it is, before any of it is read as lines.
        {"a binary file", std::string("\x7f" "ELF\x01\x01\x01\0\0\0", 10), OptionBoxes{},
         "The input is a program file, not text." + kept, ConversionStatus::InputUnreadable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DialogRun run = RunAsTheDialog(c.input, c.boxes);
        ASSERT_EQ(run.outcome.status, c.status);
        EXPECT_EQ(run.output, "yesterday");
        EXPECT_EQ(FailureText({&run.outcome, c.boxes, "in.csv", "out.txt", &run.start}), c.wanted);
    }
}

// A file of RD coordinates with a header naming them (no latitude or
// longitude column, so read as rows without a header): what the file is.
TEST(FailureText, RdColumnsAreNamedAsSuch) {
    // With the "" box ticked the first line could be a header, but x and y name no latitude or
    // longitude, so it too is read as a row.
    const DialogRun run = RunAsTheDialog("x;y;naam\n155000;463000;Amersfoort\n", Boxes(true, false, false));
    ASSERT_EQ(run.outcome.status, ConversionStatus::NothingConverted);
    const std::string text = FailureText({&run.outcome, Boxes(true, false, false), "in.csv", "out.txt", &run.start});
    // Looks for the one sentence that matters instead of the whole text, so the wording around it
    // may change; the full text is printed if the search fails.
    EXPECT_NE(text.find("The file holds RD coordinates (x and y in metres)"), std::string::npos) << text;
    EXPECT_EQ(run.output, "yesterday");
}

// The boxes a chosen file gets, by the shapes real exports have.
TEST(BoxesForInput, EachShapeGetsTheBoxesThatReadIt) {
    // Quoted cells show the finest distinction. In a comma-separated file "52,0907" in quotes as a
    // coordinate ticks the "," box, but a price of "12,50" beside coordinates written with points
    // does not. The wanted boxes leave out RDNAPTRANS, which the loop checks separately.
    struct Case {
        const char* name;
        std::string start;
        OptionBoxes wanted;
    };
    const Case cases[] = {
        {"semicolons and decimal commas", "id;naam;breedte;lengte\r\n1;Dom;52,0907;5,1214\r\n", Boxes(true, true, false)},
        {"commas with a byte-order mark", "\xEF\xBB\xBFnaam,lat,lon\r\nDom,52.0907,5.1214\r\n", Boxes(true, false, false)},
        {"a WKT column", "id;WKT_LNG_LAT\n1;POINT (5.1214 52.0907)\n", Boxes(true, false, false)},
        {"tab-separated", "naam\tlat\tlon\nDom\t52.0907\t5.1214\n", Boxes(true, false, false)},
        {"Latin-1", "plaats;breedte;lengte\nM\xFCnster;51,96;7,63\nLi\xE8ge;50,63;5,57\n", Boxes(true, true, false)},
        {"every cell quoted", "\"lat\",\"lon\"\n\"52.0907\",\"5.1214\"\n", Boxes(true, false, false)},
        {"commas, decimal commas in quoted cells", "naam,lat,lon\nDom,\"52,0907\",\"5,1214\"\n",
         Boxes(true, true, false)},
        {"commas, points, one quoted decimal comma among them", "naam,lat,lon,prijs\nDom,52.0907,5.1214,\"12,50\"\n",
         Boxes(true, false, false)},
        {"longitude first", "5.1214,52.0907,1\n4.8926,52.3731,2\n", Boxes(false, false, true)},
        // The dialog's own lines, with or without a header: every box clear.
        {"latitude, longitude lines", "52.0907,5.1214,1\n52.3731,4.8926,2\n", OptionBoxes{}},
        {"with a lat,lon header", "lat,lon,id\n52.0907,5.1214,1\n", OptionBoxes{}},
        {"an empty file", "", OptionBoxes{}},
        {"GeoJSON, which no box reads", "{\"type\": \"FeatureCollection\"}", OptionBoxes{}},
    };
    for (const Case& c : cases) {
        // Each shape is tried with the RDNAPTRANS box clear and ticked: the guess must come out
        // the same both times and hand the box back as it was.
        for (const bool rdnaptrans : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (rdnaptrans ? ", RDNAPTRANS ticked" : ""));
            OptionBoxes current;
            current.rdnaptrans = rdnaptrans;
            // The text is passed as a pair of pointers, first and one past the last, so the empty
            // file arrives as an empty range. No file name is given here, which leaves the content
            // alone to decide; the workbook test below passes one.
            const OptionBoxes boxes = BoxesForInput(c.start.data(), c.start.data() + c.start.size(), current);
            EXPECT_EQ(boxes.spreadsheet, c.wanted.spreadsheet);
            EXPECT_EQ(boxes.decimalComma, c.wanted.decimalComma);
            EXPECT_EQ(boxes.longitudeFirst, c.wanted.longitudeFirst);
            EXPECT_EQ(boxes.rdnaptrans, rdnaptrans) << "the method stays the user's";
        }
    }
}

// A ZIP of one stored entry: its directory is what a workbook is told by.
std::string OneEntryZip(const std::string& name, const std::string& data) {
    // Writes a number low byte first, as ZIP wants it: le(20, 2) gives the bytes 0x14 and 0x00.
    // Keep bytes at 4 or less, since a fifth would shift a 32-bit value by 32, which C++ leaves
    // undefined.
    const auto le = [](std::uint32_t value, int bytes) {
        std::string out;
        for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
        return out;
    };
    const std::uint32_t size = static_cast<std::uint32_t>(data.size());
    const std::uint32_t nameSize = static_cast<std::uint32_t>(name.size());
    // version, flags, method (stored), time, date, CRC (unchecked: never read), sizes, name and extra sizes
    const std::string fields = le(20, 2) + le(0, 2) + le(0, 2) + le(0, 4) + le(0, 4) + le(size, 4) + le(size, 4) +
                               le(nameSize, 2) + le(0, 2);
    const std::string local = "PK\x03\x04" + fields + name + data;
    // The directory entry puts one more version field before the shared ones and ends its numbers
    // with the offset of the local header, 0 here because the single entry opens the file.
    const std::string central = "PK\x01\x02" + le(20, 2) + fields + le(0, 2) + le(0, 2) + le(0, 2) + le(0, 4) +
                                le(0, 4) + name;
    // The closing record gives the entry count twice, then the directory's size and its offset,
    // which is the length of all that precedes it. For "notities.txt" holding "geen werkmap" the
    // local part is 30 + 12 + 12 = 54 bytes, so the directory starts at 54 and is 46 + 12 = 58
    // bytes long.
    return local + central + "PK\x05\x06" + le(0, 4) + le(1, 2) + le(1, 2) +
           le(static_cast<std::uint32_t>(central.size()), 4) + le(static_cast<std::uint32_t>(local.size()), 4) + le(0, 2);
}

// A chosen workbook: which files are taken for one, its "" box ticked, its
// Done! box as the command line's line, and the sentences of the ones that
// cannot be read, the output kept.
TEST(Workbook, TickedConvertedAndRefusedAsTheCommandLineSays) {
    // GTEST_SKIP returns from the test, so nothing below runs in a build where workbooks cannot be
    // read.
    if (!WorkbookAvailable()) GTEST_SKIP() << "this build reads no workbooks";
    const std::string workbook = ReadFile(std::string(WGS84RD_EXAMPLES) + "/meetpunten.xlsx");
    const std::string zip = OneEntryZip("notities.txt", "geen werkmap");
    // Eight leading bytes and 504 zeros fill 512 bytes. The length 8 and the zeros are given as
    // counts because a literal cannot carry zeros past its first one.
    std::string encrypted = std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(504, '\0');
    // Appends the name with a zero after each letter, as UTF-16 little-endian text: 16 letters
    // become 32 bytes.
    for (const char c : std::string("EncryptedPackage")) encrypted += {c, '\0'};
    struct Chosen {
        const char* name;
        std::string start;
        bool workbook;
    };
    // The same bytes appear under different names to show how name and content share the decision.
    // A real workbook is recognised even as export.dat, while the small ZIP counts as one when
    // named leeg.XLSX, in capitals too, and not when named archief.zip.
    const Chosen chosen[] = {
        {"meetpunten.xlsx", workbook, true},
        {"export.dat", workbook, true},  // its first bytes name xl/workbook.xml
        {"leeg.XLSX", zip, true},   // a ZIP that names it later, or not at all
        {"geheim.xlsx", encrypted, true},
        {"archief.zip", zip, false},
        {"oud.xls", encrypted, false},
    };
    for (const Chosen& c : chosen) {
        SCOPED_TRACE(c.name);
        // Starts with all three reading boxes ticked, so that finding "," and Swap clear
        // afterwards proves they were cleared and not merely left alone.
        const OptionBoxes boxes = BoxesForInput(c.start.data(), c.start.data() + c.start.size(), Boxes(true, true, true),
                                                c.name);
        EXPECT_EQ(boxes.workbook, c.workbook);
        if (c.workbook) {
            EXPECT_TRUE(boxes.spreadsheet);
            EXPECT_FALSE(boxes.decimalComma || boxes.longitudeFirst);
        }
    }

    const OptionBoxes ticked = Workbook(Boxes(true, false, false));
    const DialogRun run = RunAsTheDialog(workbook, ticked);
    ASSERT_EQ(run.outcome.status, ConversionStatus::Converted);
    // Here the advice is worked out from the run itself. The wanted text ends after the columns,
    // so a workbook that converted well must draw no warning or advice.
    EXPECT_EQ(DoneText(run.outcome, ticked, AdviseAfterDone(ticked, run.outcome.report, run.start)),
              "File Convert\n\n3 of 3 rows converted; sheet \"Meetpunten\": latitude from column 2 \"breedte\", "
              "longitude from column 3 \"lengte\"");
    // The first four bytes are those of a ZIP's local header, so the output is a ZIP again and no
    // longer "yesterday".
    EXPECT_EQ(run.output.compare(0, 4, "PK\x03\x04"), 0);

    const std::string kept = "\n\nThe output file was left as it was.";
    struct Refused {
        const char* name;
        std::string input;
        OptionBoxes boxes;
        std::string wanted;
    };
    // Cutting the workbook in half removes its end, where a ZIP keeps its directory, so the parts
    // can no longer be found. The last row has a sound workbook but the "" box clear, and its text
    // has to name that box.
    const Refused refused[] = {
        {"a ZIP of something else", zip, ticked,
         "The input is not an Excel workbook (a ZIP without xl/workbook.xml)." + kept},
        {"encrypted", encrypted, ticked,
         "The workbook is encrypted (saved with a password), which cannot be read: save it without one and convert "
         "that." + kept},
        {"cut short", workbook.substr(0, workbook.size() / 2), ticked,
         "The workbook is damaged: its parts cannot be read." + kept},
        {"the \"\" box cleared", workbook, Workbook(Boxes(false, false, false)),
         "The input is an Excel workbook: tick the \"\" box and convert again; rd_x and rd_y are then added to its "
         "first sheet." + kept},
    };
    for (const Refused& c : refused) {
        SCOPED_TRACE(c.name);
        const DialogRun failed = RunAsTheDialog(c.input, c.boxes);
        // Asks just that the run did not convert, and leaves the kind of refusal to the exact text
        // compared below.
        EXPECT_NE(failed.outcome.status, ConversionStatus::Converted);
        EXPECT_EQ(failed.output, "yesterday");
        EXPECT_EQ(FailureText({&failed.outcome, c.boxes, "in.xlsx", "out.xlsx", &failed.start}), c.wanted);
    }
}

TEST(StatusText, ProgressThenCount) {
    struct Case {
        // 64 bits are needed: a size of 5000000000 bytes does not fit in 32.
        std::uint64_t read, size;
        const char* wanted;
    };
    // Percentages are cut, not rounded: 425 of 1000 is 42.5 and shows 42. A finished read stops at
    // 99. Where no percentage makes sense, with size 0 or more read than the size, whole megabytes
    // of a million bytes are shown, so 12500000 gives 12 and 2000 gives 0.
    const Case cases[] = {
        {0, 1000, "Converting: 0% read"},
        {425, 1000, "Converting: 42% read"},
        {1000, 1000, "Converting: 99% read"},  // done is the count's to say
        {3000000000, 5000000000, "Converting: 60% read"},
        {12500000, 0, "Converting: 12 MB read"},  // a size not known
        {2000, 1000, "Converting: 0 MB read"},    // grown past its size
    };
    for (const Case& c : cases) {
        char text[64];
        // The text goes into the caller's buffer, whose size is passed along; 64 characters hold
        // the longest text wanted here with room to spare.
        FormatProgress(c.read, c.size, text, sizeof text);
        EXPECT_STREQ(text, c.wanted);
    }
    char text[64];
    FormatRecordCount(1234567, text, sizeof text);
    EXPECT_STREQ(text, "Records: 1234567");
}

}  // namespace
