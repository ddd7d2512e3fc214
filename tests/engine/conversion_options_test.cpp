// The options' one check: each rule as a code with its value, the rules
// the faces rely on (a grid or an epoch means the rigorous method), and
// the sentences about an input named in a face's own words.
#include "conversion_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conversion_messages.h"

namespace {

using Code = OptionProblem::Code;

ConversionOptions Csv() {
    ConversionOptions options;
    options.format = FormatKind::Csv;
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
    ConversionOptions geojsonHeights;
    geojsonHeights.format = FormatKind::GeoJson;
    geojsonHeights.method = TransformMethod::Rdnaptrans;
    geojsonHeights.heights = true;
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
        {"heights with GeoJSON", geojsonHeights, {Code::HeightsNotWithFormat}},
        {"heights with CSV back to WGS84", csvHeightsBack, {Code::HeightsNotWithFormat}},
        {"heights with CSV from WKT points", csvHeightsFromWkt, {Code::HeightsNotWithFormat}},
        {"heights without rdnaptrans", heights, {Code::HeightsNeedRdnaptrans}},
        {"a grid file with rdnaptrans", gridWithNsgi, {Code::GridNotWithRdnaptrans}},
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
    EXPECT_EQ(CheckOptions(header)[0].setting, OptionProblem::Setting::Header);
    EXPECT_EQ(CheckOptions(quote)[0].character, '"');
    EXPECT_TRUE(CheckOptions(zero)[0].latitude);
}

TEST(CheckOptions, AGridOrAnEpochMeansTheRigorousMethodAndDoubles) {
    ConversionOptions options;
    EXPECT_EQ(MethodOf(options), TransformMethod::Polynomial);
    EXPECT_TRUE(UsesDialogValues(options));
    options.grid = "rdtrans2018.gsb";
    EXPECT_EQ(MethodOf(options), TransformMethod::Rigorous);
    EXPECT_FALSE(UsesDialogValues(options));
    options.grid.clear();
    options.epoch = 2025.5;
    EXPECT_EQ(MethodOf(options), TransformMethod::Rigorous);
    options.method = TransformMethod::Rdnaptrans;
    EXPECT_EQ(MethodOf(options), TransformMethod::Rdnaptrans);  // an epoch goes with it as it is
    options.method = TransformMethod::Polynomial;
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
