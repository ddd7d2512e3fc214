// WKT cells of every type in a CSV column: what each one gets in rd_x,
// rd_y and rd_wkt, or the sentence that says why it gets nothing.
#include <gtest/gtest.h>

#include <string>

#include "conversion_messages.h"
#include "csv_test_driver.h"
#include "point_transform.h"

namespace {

CsvOptions Semicolons() {
    CsvOptions options;
    options.separator = ';';
    return options;
}

std::string Sentences(const PieceReport& report) {
    std::string text;
    for (const std::string& sentence : ReportSentences(report, RowWord::Rows, AreaOf(TransformMethod::Polynomial)))
        text += sentence + "\n";
    return text;
}

// The cells the last row got: its text after `cell`.
std::string AddedCells(const std::string& output, const std::string& cell) {
    const std::size_t at = output.rfind(";" + cell);
    if (at == std::string::npos) return "(row not found)";
    std::string added = output.substr(at + 1 + cell.size());
    if (!added.empty() && added.back() == '\n') added.pop_back();
    return added;
}

// Replaces @, # and $ with the RD x y of three points.
std::string Expand(const std::string& shape, const std::string& a, const std::string& b, const std::string& o) {
    std::string text;
    for (char c : shape) {
        if (c == '@') text += a;
        else if (c == '#') text += b;
        else if (c == '$') text += o;
        else text += c;
    }
    return text;
}

// The RD x and y our own --csv writes for one point, as "x y".
std::string PointOf(const char* lat, const char* lon) {
    const CsvRun run = RunCsv(CsvOptions{}, std::string("lat,lon\n") + lat + "," + lon + "\n");
    const std::string row = run.output.substr(run.output.find('\n') + 1);
    const std::size_t x = std::string(lat).size() + std::string(lon).size() + 2;
    std::string pair = row.substr(x, row.size() - x - 1);
    pair[pair.find(',')] = ' ';
    return pair;
}

}  // namespace

TEST(CsvWkt, EveryTypeIsConvertedOrNamed) {
    // @ is (5 52), # is (6 53), $ is the polynomial's origin (155000 463000),
    // each as our --csv writes the same point in rd_x and rd_y.
    const std::string a = PointOf("52", "5"), b = PointOf("53", "6"), o = PointOf("52.1551744", "5.38720621");
    ASSERT_EQ(o, "155000.000 463000.000");
    struct Case {
        const char* cell;
        const char* added;     // ;rd_x;rd_y;rd_wkt with @ # $ for positions
        const char* sentence;  // what the report says of the row, or ""
    };
    const std::string x = a.substr(0, a.find(' ')), y = a.substr(a.find(' ') + 1);
    const Case cases[] = {
        // Read: points keep rd_x and rd_y and get rd_wkt too.
        {"POINT (5 52)", "X;Y;POINT (@)", ""},
        {"point z (5 52 7.25)", "X;Y;POINT Z (@ 7.25)", ""},
        {"PointM(5 52 3)", "X;Y;POINT M (@ 3)", ""},
        {"\"SRID=4326;POINT(5 52)\"", "X;Y;\"SRID=28992;POINT (@)\"", ""},
        {"LINESTRING(5 52, 6 53)", ";;LINESTRING (@,#)", ""},
        {"\"LINESTRING(5 52, 6 53)\"", ";;LINESTRING (@,#)", ""},
        {"  linestring  (  5  52 ,6 53  )  ", ";;LINESTRING (@,#)", ""},
        {"LINESTRING ZM (5 52 1 2, 6 53 3.5 -4e2)", ";;LINESTRING ZM (@ 1 2,# 3.5 -4e2)", ""},
        {"LINESTRINGZ(5 52 1,6 53 2)", ";;LINESTRING Z (@ 1,# 2)", ""},
        {"POLYGON ((5 52, 6 53, 5.38720621 52.1551744, 5 52), (5 52, 6 53, 5 52))",
         ";;POLYGON ((@,#,$,@),(@,#,@))", ""},
        {"MULTIPOINT (5 52, 6 53)", ";;MULTIPOINT (@,#)", ""},
        {"MULTIPOINT ((5 52), (6 53), EMPTY)", ";;MULTIPOINT ((@),(#),EMPTY)", ""},
        {"MULTILINESTRING ((5 52, 6 53), EMPTY, (6 53, 5 52))", ";;MULTILINESTRING ((@,#),EMPTY,(#,@))", ""},
        {"MULTIPOLYGON Z (((5 52 0, 6 53 0, 5 52 0)), ((6 53 1, 5 52 1, 6 53 1)))",
         ";;MULTIPOLYGON Z (((@ 0,# 0,@ 0)),((# 1,@ 1,# 1)))", ""},
        {"GEOMETRYCOLLECTION (POINT (5 52), LINESTRING (5 52, 6 53), GEOMETRYCOLLECTION EMPTY)",
         ";;GEOMETRYCOLLECTION (POINT (@),LINESTRING (@,#),GEOMETRYCOLLECTION EMPTY)", ""},
        {"\"SRID=4326;MULTIPOINT(5 52,6 53)\"", ";;\"SRID=28992;MULTIPOINT (@,#)\"", ""},
        // Empty geometries and text hold no position, as an empty cell.
        {"LINESTRING EMPTY", ";;", "1 row(s) without latitude and longitude (first: line 3)\n"},
        {"POINT EMPTY", ";;", "1 row(s) without latitude and longitude (first: line 3)\n"},
        {"LINESTRING(5 52, 6 95)", ";;", "1 row(s) without latitude and longitude (first: line 3)\n"},
        {"Dam 1, Amsterdam", ";;", "1 row(s) without latitude and longitude (first: line 3)\n"},
        // Curves and surfaces: named, not converted.
        {"CIRCULARSTRING (5 52, 6 53, 7 52)", ";;",
         "1 row(s) without latitude and longitude (first: line 3)\n"
         "1 WKT cell(s) hold curves or surfaces (CIRCULARSTRING), which are not converted (first: line 3)\n"},
        {"COMPOUNDCURVE (CIRCULARSTRING (5 52, 6 53, 7 52), (7 52, 8 52))", ";;", "(COMPOUNDCURVE)"},
        {"CURVEPOLYGON (CIRCULARSTRING (5 52, 6 53, 7 52, 6 51, 5 52))", ";;", "(CURVEPOLYGON)"},
        {"MULTICURVE ((5 52, 6 53), CIRCULARSTRING (5 52, 6 53, 7 52))", ";;", "(MULTICURVE)"},
        {"MULTISURFACE (((5 52, 6 53, 7 52, 5 52)))", ";;", "(MULTISURFACE)"},
        {"TRIANGLE ((5 52, 6 53, 7 52, 5 52))", ";;", "(TRIANGLE)"},
        {"TIN Z (((5 52 0, 6 53 0, 7 52 0, 5 52 0)))", ";;", "(TIN)"},
        {"POLYHEDRALSURFACE (((5 52, 6 53, 7 52, 5 52)))", ";;", "(POLYHEDRALSURFACE)"},
        {"GEOMETRYCOLLECTION (POINT (5 52), CIRCULARSTRING (5 52, 6 53, 7 52))", ";;", "(CIRCULARSTRING)"},
        // Malformed: a keyword, and no geometry after it.
        {"LINESTRING (5 52, 6", ";;",
         "1 row(s) without latitude and longitude (first: line 3)\n"
         "1 WKT cell(s) malformed, not converted (first: line 3)\n"},
        {"LINESTRING (5 52 1 2 3, 6 53)", ";;", "malformed"},
        {"LINESTRING (5 52, 6 53) and more", ";;", "malformed"},
        {"LINESTRING (5-52, 6 53)", ";;", "malformed"},
        {"LINESTRING (0x1p2 52, 6 53)", ";;", "malformed"},
        {"LINESTRING (inf 52, 6 53)", ";;", "malformed"},
        {"POLYGON (5 52, 6 53, 5 52)", ";;", "malformed"},
        {"POINT (5 52, 6 53)", ";;", "malformed"},
        {"MULTIPOINT ((5 52), (6 53)", ";;", "malformed"},
        {"MULTIPOLYGON ((5 52, 6 53))", ";;", "malformed"},
        {"GEOMETRYCOLLECTION (5 52)", ";;", "malformed"},
        {"LINESTRING Z", ";;", "malformed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cell);
        const std::string cell = c.cell;
        // A line first, so that the column's geometries are written whole.
        const std::string input = "id;geom\n1;LINESTRING(6 53,5 52)\n2;" + cell + "\n";
        const CsvRun run = RunCsv(Semicolons(), input);
        ASSERT_TRUE(run.started) << Said(run.problem);
        std::string added = Expand(std::string(";") + c.added, a, b, o);
        const std::size_t xAt = added.find(";X;Y;");
        if (xAt != std::string::npos) added.replace(xAt, 5, ";" + x + ";" + y + ";");
        EXPECT_EQ(AddedCells(run.output, cell), added);
        const std::string said = Sentences(run.report);
        if (c.sentence[0] == '(' || std::string(c.sentence) == "malformed")
            EXPECT_NE(said.find(c.sentence), std::string::npos) << said;
        else
            EXPECT_EQ(said, c.sentence);
    }

    // Nested collections deeper than any export writes are malformed, not a crash.
    std::string deep;
    for (int i = 0; i < 2000; ++i) deep += "GEOMETRYCOLLECTION (";
    deep += "POINT (5 52)";
    for (int i = 0; i < 2000; ++i) deep += ")";
    const CsvRun run = RunCsv(Semicolons(), "id;geom\n1;LINESTRING(6 53,5 52)\n2;" + deep + "\n");
    EXPECT_EQ(run.report.wktMalformed.count, 1);
}

TEST(CsvWkt, TheColumnIsFoundAndSaidForEveryType) {
    struct Case {
        const char* input;
        const char* understood;  // the start of Understood, or the sentence of not one converted
        std::int64_t records;
    };
    const Case cases[] = {
        // Points alone add no rd_wkt: such files keep their bytes.
        {"naam,geom\nA,POINT(5 52)\nB,POINT(6 53)\n", "points from column 2 \"geom\" (WKT, longitude first); ", 2},
        // A column of lines, latitude first: found by what it holds, as points are.
        {"naam,geom\nA,\"LINESTRING(52 5,53 6)\"\n",
         "geometries from column 2 \"geom\" (WKT, latitude first), written whole in rd_wkt; ", 1},
        // Curves only: the column is the WKT one, and the sentence names them.
        {"naam;geom\nA;CIRCULARSTRING(5 52,6 53,7 52)\nB;TIN(((5 52,6 53,7 52,5 52)))\n",
         "Not one of the 2 rows was converted: 2 WKT cell(s) hold curves or surfaces (CIRCULARSTRING, TIN), which "
         "are not converted (first: line 2).",
         0},
        // Malformed only: still the WKT column, whose cells the sentence names.
        {"naam;geom\nA;LINESTRING (5 52, 6\nB;POLYGON ((5 52, 6 53)\n",
         "Not one of the 2 rows was converted: 2 WKT cell(s) malformed, not converted (first: line 2).", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        CsvFormat format(CsvOptions{}, PolynomialTransform());
        const CsvRun run = RunCsv(CsvOptions{}, c.input);
        ASSERT_TRUE(run.started) << Said(run.problem);
        EXPECT_EQ(run.report.records, c.records);
        if (c.records == 0) {
            EXPECT_EQ(NothingConvertedSentence(run.report), c.understood);
            continue;
        }
        TextBuffer out;
        PieceReport report;
        FormatProblem problem;
        const std::string input = c.input;
        ASSERT_GE(format.Start(input.data(), input.data() + input.size(), true, out, report, problem, kMaxHeldLine), 0);
        EXPECT_EQ(format.Understood().rfind(c.understood, 0), 0u) << format.Understood();
    }
}

TEST(CsvWkt, WordsThatNameATypeAreNoWkt) {
    // A column of shapes' names holds no positions: the columns are not found.
    const CsvRun run = RunCsv(CsvOptions{}, "naam;vorm\nA;Tin\nB;Point\nC;Triangle\n");
    EXPECT_FALSE(run.started);
    EXPECT_EQ(KindOf(run.problem), ProblemKind::Usage);
    EXPECT_NE(Said(run.problem).find("No latitude and longitude columns found"), std::string::npos) << Said(run.problem);
}

TEST(CsvWkt, LinesAfterFirstRowsOfPointsOnlyAreNamed) {
    // The first rows decide the columns: 1,000 points add no rd_wkt, and a
    // line after them cannot get one.
    std::string input = "id;geom\n";
    for (int i = 0; i < 1000; ++i) input += std::to_string(i) + ";POINT(5 52)\n";
    input += "late;LINESTRING(5 52,6 53)\n";
    const CsvRun run = RunCsv(Semicolons(), input);
    ASSERT_TRUE(run.started);
    EXPECT_EQ(run.report.records, 1000);
    EXPECT_EQ(run.output.substr(run.output.size() - 29), "late;LINESTRING(5 52,6 53);;\n");
    EXPECT_NE(Sentences(run.report).find("1 WKT cell(s) of lines or polygons, not converted: the first rows held only "
                                         "points, so no rd_wkt column was added (first: line 1002)"),
              std::string::npos)
        << Sentences(run.report);
}

TEST(CsvWkt, ConvertingBackWritesLongitudeLatitude) {
    // RD geometries back, numbers with 9 decimals as lat and lon have,
    // quoted where the separator is a comma.
    const std::string input = "id,geom\n1,\"LINESTRING(155000 463000,155000 463000)\"\n2,POINT(155000 463000)\n";
    TransformOptions options;
    options.reverse = true;
    const PointTransform back(options);
    const CsvRun run = RunCsv(CsvOptions{}, input, 1 << 30, 1, back);
    ASSERT_TRUE(run.started) << Said(run.problem);
    EXPECT_EQ(run.output,
              "id,geom,lat,lon,wkt\n"
              "1,\"LINESTRING(155000 463000,155000 463000)\",,,\"LINESTRING (5.387206210 52.155174400,5.387206210 "
              "52.155174400)\"\n"
              "2,POINT(155000 463000),52.155174400,5.387206210,POINT (5.387206210 52.155174400)\n");
}
