// The options' one check: each rule as a code with its value, the rules
// the faces rely on (a grid or an epoch means the rigorous method), and
// the sentences about an input named in a face's own words.
#include "format_registry.h"
#include "conversion_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conversion_messages.h"
#include "method_table.h"

namespace {

using Code = OptionProblem::Code;

ConversionOptions Csv() {
    ConversionOptions options;
    options.format = FormatNamed("csv");
    return options;
}

TEST(CheckOptions, EachRuleIsACodeWithItsValue) {
    struct Case {
        const char* name;
        ConversionOptions options;
        std::vector<Code> codes;
    };
    ConversionOptions threads;
    threads.threads = 0;
    ConversionOptions manyThreads;
    manyThreads.threads = kMaxThreads + 1;
    ConversionOptions epoch;
    epoch.epoch = 2201.0;
    ConversionOptions header;
    header.csv.header = false;
    ConversionOptions reverse = Csv();
    reverse.reverse = true;
    ConversionOptions latitudeOnly = Csv();
    latitudeOnly.csv.latitudeColumn = "2";
    ConversionOptions quote = Csv();
    quote.csv.separator = '"';
    ConversionOptions zero = Csv();
    zero.csv.latitudeColumn = "00";
    zero.csv.longitudeColumn = "1";
    ConversionOptions gpxHeights;
    gpxHeights.format = FormatNamed("gpx");
    gpxHeights.method = TransformMethod::Rdnaptrans;
    gpxHeights.heights = true;
    ConversionOptions csvHeightsBack = Csv();
    csvHeightsBack.method = TransformMethod::Rdnaptrans;
    csvHeightsBack.heights = true;
    csvHeightsBack.reverse = true;
    ConversionOptions csvHeightsFromWkt = Csv();
    csvHeightsFromWkt.method = TransformMethod::Rdnaptrans;
    csvHeightsFromWkt.heights = true;
    csvHeightsFromWkt.csv.wktColumn = "geom";
    ConversionOptions wktAndPair = Csv();
    wktAndPair.csv.wktColumn = "geom";
    wktAndPair.csv.latitudeColumn = "lat";
    wktAndPair.csv.longitudeColumn = "lon";
    ConversionOptions heights;
    heights.heights = true;
    heights.method = TransformMethod::Rigorous;
    ConversionOptions gridWithNsgi;
    gridWithNsgi.method = TransformMethod::Rdnaptrans;
    gridWithNsgi.grid = "rdtrans2018.gsb";
    ConversionOptions heightColumn = Csv();
    heightColumn.method = TransformMethod::Rdnaptrans;
    heightColumn.csv.heightColumn = "h";
    ConversionOptions gridWithPolynomial;
    gridWithPolynomial.method = TransformMethod::Polynomial;
    gridWithPolynomial.grid = "rdtrans2018.gsb";
    ConversionOptions epochWithPolynomial;
    epochWithPolynomial.method = TransformMethod::Polynomial;
    epochWithPolynomial.epoch = 2024.0;
    ConversionOptions rdColumnsForward = Csv();
    rdColumnsForward.csv.latitudeColumn = "x";
    rdColumnsForward.csv.longitudeColumn = "y";
    rdColumnsForward.rdColumns = true;
    ConversionOptions gpxBack;
    gpxBack.format = FormatNamed("gpx");
    gpxBack.reverse = true;
    ConversionOptions plainHeightColumn;
    plainHeightColumn.method = TransformMethod::Rdnaptrans;
    plainHeightColumn.heights = true;
    plainHeightColumn.csv.heightColumn = "h";
    ConversionOptions nsgiHeights = Csv();
    nsgiHeights.method = TransformMethod::Rdnaptrans;
    nsgiHeights.heights = true;
    nsgiHeights.epoch = 2024.0;
    nsgiHeights.csv.heightColumn = "hoogte";
    ConversionOptions fine = Csv();
    fine.threads = kMaxThreads;
    fine.epoch = 1900.0;
    fine.csv.separator = ';';
    fine.csv.latitudeColumn = "10";
    fine.csv.longitudeColumn = "lon";
    const Case cases[] = {
        {"the defaults", ConversionOptions{}, {}},
        {"everything CSV takes", fine, {}},
        {"no threads", threads, {Code::ThreadsOutOfRange}},
        {"too many threads", manyThreads, {Code::ThreadsOutOfRange}},
        {"an epoch past 2200", epoch, {Code::EpochOutOfRange}},
        {"a CSV setting without CSV", header, {Code::SettingNeedsFormat}},
        {"reverse with CSV: RD columns back", reverse, {}},
        {"a WKT column beside the pair", wktAndPair, {Code::WktWithColumns}},
        {"a latitude without a longitude", latitudeOnly, {Code::ColumnsNotPaired}},
        {"a quote to separate cells", quote, {Code::SeparatorNotAllowed}},
        {"column 0", zero, {Code::ColumnZero}},
        {"heights with GPX", gpxHeights, {Code::HeightsNotWithFormat}},
        {"heights with CSV back to WGS84", csvHeightsBack, {Code::HeightsNotWithFormat}},
        {"heights with CSV from WKT points", csvHeightsFromWkt, {Code::HeightsNotWithFormat}},
        {"heights without rdnaptrans", heights, {Code::HeightsNeedMethod}},
        {"a grid file with rdnaptrans", gridWithNsgi, {Code::NotWithMethod}},
        {"a grid file with the polynomial", gridWithPolynomial, {Code::NotWithMethod}},
        {"an epoch with the polynomial", epochWithPolynomial, {Code::NotWithMethod}},
        {"RD columns without reverse", rdColumnsForward, {Code::RdColumnsNeedReverse}},
        {"reverse with GPX", gpxBack, {Code::ReverseNotWithFormat}},
        {"a height column without heights", heightColumn, {Code::HeightColumnNeedsHeights}},
        {"heights in CSV, at an epoch", nsgiHeights, {}},
        {"a height column without CSV", plainHeightColumn, {Code::SettingNeedsFormat}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Code> codes;
        for (const OptionProblem& problem : CheckOptions(c.options)) codes.push_back(problem.code);
        EXPECT_EQ(codes, c.codes);
    }
    EXPECT_EQ(CheckOptions(manyThreads)[0].number, kMaxThreads + 1);
    EXPECT_EQ(CheckOptions(epoch)[0].number, 2201.0);
    EXPECT_EQ(CheckOptions(header)[0].option, OptionId::NoHeader);
    EXPECT_EQ(CheckOptions(header)[0].other, FindFormat("csv")->option);
    EXPECT_EQ(CheckOptions(quote)[0].character, '"');
    EXPECT_EQ(CheckOptions(zero)[0].option, OptionId::Lat);
    EXPECT_EQ(CheckOptions(gridWithPolynomial)[0].option, OptionId::Grid);
    EXPECT_EQ(CheckOptions(epochWithPolynomial)[0].option, OptionId::Epoch);
}

TEST(CheckOptions, WithoutAMethodAGridOrAnEpochChoosesTheRigorousMethod) {
    ConversionOptions options;
    EXPECT_EQ(ChosenMethod(options), TransformMethod::Polynomial);
    EXPECT_TRUE(UsesDialogValues(options));
    options.grid = "rdtrans2018.gsb";
    EXPECT_EQ(ChosenMethod(options), TransformMethod::Rigorous);
    EXPECT_FALSE(UsesDialogValues(options));
    options.grid.clear();
    options.epoch = 2025.5;
    EXPECT_EQ(ChosenMethod(options), TransformMethod::Rigorous);
    options.method = TransformMethod::Rdnaptrans;
    EXPECT_EQ(ChosenMethod(options), TransformMethod::Rdnaptrans);  // an epoch goes with it as it is
    options.method = TransformMethod::Polynomial;
    EXPECT_EQ(ChosenMethod(options), TransformMethod::Polynomial);  // given, so kept, and refused with the epoch
    EXPECT_FALSE(CheckOptions(options).empty());
    options.epoch.reset();
    for (bool precise : {true, false}) {
        options.precise = precise;
        options.reverse = !precise;
        EXPECT_FALSE(UsesDialogValues(options));
    }
}

TEST(CheckOptions, MethodsAndFormatsByName) {
    TransformMethod method = TransformMethod::Polynomial;
    EXPECT_TRUE(MethodFromName("rigorous", method));
    EXPECT_EQ(method, TransformMethod::Rigorous);
    EXPECT_FALSE(MethodFromName("Rigorous", method));
    EXPECT_STREQ(MethodName(TransformMethod::Polynomial), "polynomial");
    EXPECT_TRUE(MethodFromName("rdnaptrans", method));
    EXPECT_EQ(method, TransformMethod::Rdnaptrans);
    EXPECT_EQ(MethodNames("'"), "'polynomial', 'rigorous' or 'rdnaptrans'");
}

// Options given by id, as a face hands them over: the value's meaning and
// the problems that appear while reading (a second format, an unknown
// method) are the engine's.
TEST(OptionReader, TakesValuesByIdAndRefusesTwoFormatsAndUnknownMethods) {
    OptionReader reader;
    reader.Flag(FindFormat("csv")->option, true);
    reader.Flag(OptionId::NoHeader, true);
    reader.Text(OptionId::X, "rd_x");
    reader.Text(OptionId::Y, "rd_y");
    reader.Flag(OptionId::Reverse, true);
    reader.Number(OptionId::Threads, 5000);
    reader.Character(OptionId::Separator, ';');
    EXPECT_TRUE(reader.problems().empty());
    ConversionOptions& options = reader.options();
    EXPECT_EQ(options.format, FormatNamed("csv"));
    EXPECT_FALSE(options.csv.header);
    EXPECT_EQ(options.csv.latitudeColumn, "rd_x");
    EXPECT_TRUE(options.rdColumns);
    EXPECT_EQ(options.csv.separator, ';');
    ASSERT_EQ(reader.Finish().size(), 1u);
    EXPECT_EQ(reader.Finish()[0].code, Code::ThreadsOutOfRange);
    EXPECT_EQ(*options.threads, kMaxThreads + 1);  // far out of range stays out of range

    reader.Flag(FindFormat("gpx")->option, false);  // not asked for: no second format
    EXPECT_TRUE(reader.problems().empty());
    reader.Flag(FindFormat("gpx")->option, true);
    ASSERT_EQ(reader.problems().size(), 1u);
    EXPECT_EQ(reader.problems()[0].code, Code::TwoFormats);
    EXPECT_EQ(reader.problems()[0].option, FindFormat("csv")->option);
    EXPECT_EQ(reader.problems()[0].other, FindFormat("gpx")->option);
    reader.Text(OptionId::Method, "Rigorous");
    EXPECT_EQ(reader.problems().back().code, Code::UnknownMethod);
}

// The sentences' placeholders in a spelling that writes the bare names:
// each face's sentence is this one with its own spelling.
std::string Bare(const OptionSpec& option) { return option.name; }
std::string BareWithValue(const OptionSpec& option, const std::string& value) { return std::string(option.name) + " " + value; }
std::string BareWord(const std::string& value) { return value; }

TEST(ProblemSentence, OneSentenceWithTheOptionsAsPlaceholders) {
    const OptionSpelling bare = {Bare, BareWithValue, BareWord, " "};
    struct Case {
        OptionProblem::Code code;
        OptionId option, other;
        TransformMethod method;
        const char* given;
        const char* sentence;
    };
    const OptionId none = OptionId::None;
    const TransformMethod polynomial = TransformMethod::Polynomial;
    const Case cases[] = {
        {Code::EpochOutOfRange, OptionId::Epoch, none, polynomial, "2500",
         "epoch takes a year from 1900 to 2200 such as 2025.5, not 2500"},
        {Code::ThreadsOutOfRange, OptionId::Threads, none, polynomial, "0", "threads takes a number from 1 to 1024, not 0"},
        {Code::UnknownMethod, OptionId::Method, none, polynomial, "exact",
         "method takes polynomial, rigorous or rdnaptrans, not exact"},
        {Code::SettingNeedsFormat, OptionId::NoHeader, FindFormat("csv")->option, polynomial, "", "header goes with csv"},
        {Code::ColumnZero, OptionId::X, none, polynomial, "", "x 0: columns count from 1"},
        {Code::NotWithMethod, OptionId::Grid, none, TransformMethod::Rdnaptrans, "",
         "grid does not go with method rdnaptrans, which has NSGI's grids built in"},
        {Code::NotWithMethod, OptionId::Grid, none, polynomial, "",
         "grid does not go with method polynomial, which takes no grid (method rigorous does)"},
        {Code::ReverseNotWithFormat, FindFormat("gpx")->option, none, polynomial, "",
         "reverse does not go with gpx (GPX holds WGS84 positions)"},
        {Code::HeightsNotWithFormat, FindFormat("gpx")->option, none, polynomial, "",
         "heights goes with the plain format, csv and geojson; gpx keeps its elevations as written"},
    };
    for (const Case& c : cases) {
        OptionProblem problem{};
        problem.code = c.code;
        problem.option = c.option;
        problem.other = c.other;
        problem.method = c.method;
        EXPECT_EQ(ProblemSentence(problem, bare, c.given), c.sentence);
    }
    EXPECT_EQ(FillOptionText("with {csv} {reverse}: {method=rigorous}, {'tab'}, {methods-help}", bare),
              "with csv reverse: method rigorous, tab, polynomial (default), rigorous (ETRS89, datum shift) or "
              "rdnaptrans (NSGI's, built in)");
}

TEST(FormatProblemText, NamesTheOptionsInTheFacesWords) {
    const OptionWords commandLine = {"--csv", "--lat", "--lon", " ",  "COL", "--lat COL --lon COL",
                                     "--wkt", "--x",   "--y",   "--x COL --y COL"};
    const OptionWords python = {"csv=True", "lat", "lon", "=", "", "lat= and lon=", "wkt", "x", "y", "x= and y="};
    FormatProblem problem;
    problem.code = FormatProblem::Code::NoSuchColumn;
    problem.column = FormatProblem::Column::Longitude;
    problem.choice = "x";
    problem.header = {"a", "b"};
    EXPECT_EQ(FormatProblemText(problem, commandLine),
              "--lon \"x\": no such column; the header has 2 columns: 1 \"a\", 2 \"b\".");
    EXPECT_EQ(FormatProblemText(problem, python), "lon=\"x\": no such column; the header has 2 columns: 1 \"a\", 2 \"b\".");
    problem = FormatProblem{};
    problem.code = FormatProblem::Code::ColumnsNeeded;
    EXPECT_EQ(FormatProblemText(problem, python),
              "Without a header line the columns must be given: lat= and lon= with column numbers (the first column "
              "is 1), or wkt=.");
    problem.code = FormatProblem::Code::RowTooLong;
    problem.line = 7;
    problem.bytes = 100;
    EXPECT_EQ(FormatProblemText(problem, python),
              "The row at line 7 is longer than 100 bytes; csv=True keeps every row whole and cannot hold it (a quote "
              "that is never closed makes the rest of the file one row).");
}

}  // namespace
