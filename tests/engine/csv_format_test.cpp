#include "csv_format.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "csv_rows.h"
#include "memory_files.h"
#include "stream_converter.h"
#include "csv_test_driver.h"
#include "memory_files.h"
#include "stream_converter.h"

namespace {

// Binary mode keeps CR LF and lone CR as they are in the file, which the byte-for-byte comparisons
// need. The check is an EXPECT because a gtest ASSERT can't be used in a function that returns a
// value; a file that doesn't open therefore fails the test but still yields an empty text.
std::string ReadFixture(const std::string& name) {
    std::ifstream file(std::string(WGS84RD_CSV_FIXTURES) + "/" + name, std::ios::binary);
    EXPECT_TRUE(file.good()) << name;
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Columns are given as text, either a header name or a number counted from one: "3" is the third
// column, which CsvFormat's accessors report as 2.
CsvOptions Options(bool header = true, const char* latitude = "", const char* longitude = "") {
    CsvOptions options;
    options.header = header;
    options.latitudeColumn = latitude;
    options.longitudeColumn = longitude;
    return options;
}

// One fixture file with the options to read it by, the file its output must equal, and the counts
// its report must hold.
struct Fixture {
    const char* input;
    const char* expected;  // nullptr: a usage error
    CsvOptions options;
    std::int64_t lines, records, skipped, firstSkipped, outsideArea, firstOutsideArea;
};

// Real-shaped files; the expected RD values were checked against the
// polynomial computed on its own (and 52.1551744, 5.38720621 is its
// origin, 155000, 463000 exactly).
const Fixture kFixtures[] = {
    // Excel (NL) "CSV UTF-8": byte-order mark, semicolons, decimal commas,
    // Dutch column names, a quoted cell holding a semicolon, CR LF.
    {"excel-nl.csv", "excel-nl.expected.csv", Options(), 6, 4, 1, 5, 1, 6},
    // Commas, quoted cells with a comma, a quote and a line break inside,
    // empty cells, text in a latitude cell, a row one cell short.
    {"comma.csv", "comma.expected.csv", Options(), 7, 3, 2, 5, 0, 0},
    // Tabs, no line end after the last row.
    {"tab.tsv", "tab.expected.tsv", Options(), 3, 2, 0, 0, 0, 0},
    // Longitude first, upper-case names, lone CR line ends.
    {"lon-first.csv", "lon-first.expected.csv", Options(), 3, 2, 0, 0, 0, 0},
    // No header: columns by number, decimal commas found from the rows.
    {"no-header.csv", "no-header.expected.csv", Options(false, "3", "4"), 2, 2, 0, 0, 0, 0},
    {"no-columns.csv", nullptr, Options(), 0, 0, 0, 0, 0, 0},
    // Names off the list (geo_lat, geo_lng) beside WKT columns both ways
    // that hold the same points: the named pair; a latitude of 51985 is
    // no position; New York is converted and counted outside the area.
    // The values agree with PROJ (EPSG:4326 to 28992) within 0.3 m.
    {"names-and-points.csv", "names-and-points.expected.csv", Options(), 5, 3, 1, 4, 1, 5},
    // Excel-damaged LNG and LAT (49.017.482) beside a WKT column: the WKT.
    {"damaged-lat-lon-wkt.csv", "damaged-lat-lon-wkt.expected.csv", Options(), 4, 2, 1, 4, 0, 0},
    // WKT cells as ogr2ogr writes them (quoted, CR LF): a polygon and a
    // multilinestring whole in rd_wkt, each vertex the bytes rd_x and rd_y
    // have for the same point (Amersfoort, Amsterdam and Rotterdam of
    // plaatsen.csv), a point in both; a curve, a malformed cell and an
    // empty one kept without RD; New York's line converted and counted.
    {"wkt-geometries.csv", "wkt-geometries.expected.csv", Options(), 8, 4, 3, 5, 1, 7},
};

// Each file is first converted in one go and held to its expected file and counts. That run then
// becomes the standard for the divided runs, so a failure in the first part means a wrong
// conversion and one in the second part means a wrong cut.
TEST(CsvFormat, FixturesGiveTheFilesCheckedByHand) {
    for (const Fixture& fixture : kFixtures) {
        SCOPED_TRACE(fixture.input);
        const std::string input = ReadFixture(fixture.input);
        const CsvRun whole = RunCsv(fixture.options, input);
        // A usage error leaves no output to compare, so this fixture is done before the ASSERT
        // below, which would end the test for the fixtures after it as well.
        if (fixture.expected == nullptr) {
            EXPECT_FALSE(whole.started);
            EXPECT_EQ(KindOf(whole.problem), ProblemKind::Usage);
            continue;
        }
        ASSERT_TRUE(whole.started) << Said(whole.problem);
        EXPECT_EQ(whole.output, ReadFixture(fixture.expected));
        EXPECT_EQ(whole.report.lines, fixture.lines);
        EXPECT_EQ(whole.report.records, fixture.records);
        EXPECT_EQ(whole.report.skipped.count, fixture.skipped);
        EXPECT_EQ(whole.report.skipped.firstLine, fixture.firstSkipped);
        EXPECT_EQ(whole.report.outsideArea.count, fixture.outsideArea);
        EXPECT_EQ(whole.report.outsideArea.firstLine, fixture.firstOutsideArea);
        EXPECT_EQ(whole.report.outsideGrid.count, 0);
        // Read in blocks of every small size and cut into pieces: the same.
        for (std::size_t block = 1; block <= 24; ++block) {
            // With 24 block sizes this makes 96 runs for each fixture. Blocks this small end
            // inside numbers, quoted cells and CR LF pairs, so rows have to be carried from one
            // block to the next. ASSERT stops at the first difference instead of repeating it for
            // the runs that follow.
            for (int pieces : {1, 2, 3, 7}) {
                SCOPED_TRACE("block " + std::to_string(block) + ", pieces " + std::to_string(pieces));
                const CsvRun run = RunCsv(fixture.options, input, block, pieces);
                ASSERT_EQ(run.output, whole.output);
                ASSERT_EQ(run.report.lines, whole.report.lines);
                ASSERT_EQ(run.report.records, whole.report.records);
                ASSERT_EQ(run.report.skipped.firstLine, whole.report.skipped.firstLine);
                ASSERT_EQ(run.report.outsideArea.firstLine, whole.report.outsideArea.firstLine);
            }
        }
    }
}

// Inputs at the edges of the reading, with the whole expected output.
TEST(CsvFormat, EdgesOfTheReading) {
    // Here lines counts the line breaks inside quotes too, and firstSkipped is the line on which
    // the skipped row starts. The number of records isn't part of a case.
    struct Case {
        const char* name;
        std::string input;
        std::string output;
        std::int64_t lines, skipped, firstSkipped;
    };
    const Case cases[] = {
        {"header only", "lat,lon\n", "lat,lon,rd_x,rd_y\n", 1, 0, 0},
        {"header without a line end", "lat,lon", "lat,lon,rd_x,rd_y", 1, 0, 0},
        {"empty", "", "", 0, 0, 0},
        {"byte-order mark only", "\xEF\xBB\xBF", "\xEF\xBB\xBF", 0, 0, 0},
        {"blank lines stay blank and are not counted", "lat,lon\n\n52.1551744,5.38720621\r\n\r\n",
         "lat,lon,rd_x,rd_y\n\n52.1551744,5.38720621,155000.000,463000.000\r\n\r\n", 4, 0, 0},
        {"a row of empty cells gets empty cells, uncounted", "lat,lon\n,\n , \n",
         "lat,lon,rd_x,rd_y\n,,,\n , ,,\n", 3, 0, 0},
        {"spaces around numbers and quotes around them", "lat,lon\n 52.1551744 ,\"5.38720621\"\n",
         "lat,lon,rd_x,rd_y\n 52.1551744 ,\"5.38720621\",155000.000,463000.000\n", 2, 0, 0},
        {"trailing text, a space before a quote, an escaped quote: not numbers",
         "lat,lon\n52.1N,5.3\n52.1, \"5.3\"\n\"52\"\"\",5.3\n",
         "lat,lon,rd_x,rd_y\n52.1N,5.3,,\n52.1, \"5.3\",,\n\"52\"\"\",5.3,,\n", 4, 3, 2},
        {"a quote inside a cell is text and opens nothing", "lat,lon,name\n52.1551744,5.38720621,12\" screen\n",
         "lat,lon,name,rd_x,rd_y\n52.1551744,5.38720621,12\" screen,155000.000,463000.000\n", 2, 0, 0},
        {"text after a closing quote belongs to the cell", "lat,lon,name\n52.1551744,5.38720621,\"a,b\"c,d\n",
         "lat,lon,name,rd_x,rd_y\n52.1551744,5.38720621,\"a,b\"c,d,155000.000,463000.000\n", 2, 0, 0},
        {"line breaks of every kind inside quotes count as lines",
         "lat,lon,note\n\"x\",y,\"a\rb\r\nc\nd\"\n52.1551744,5.38720621,\n",
         "lat,lon,note,rd_x,rd_y\n\"x\",y,\"a\rb\r\nc\nd\",,\n52.1551744,5.38720621,,155000.000,463000.000\n", 6, 1, 2},
        {"more cells than the header", "lat,lon\n52.1551744,5.38720621,extra\n",
         "lat,lon,rd_x,rd_y\n52.1551744,5.38720621,extra,155000.000,463000.000\n", 2, 0, 0},
        {"the header's own quoting is kept", "\"lat\",\"lon\",\"a\"\"b\"\r\n",
         "\"lat\",\"lon\",\"a\"\"b\",rd_x,rd_y\r\n", 1, 0, 0},
        {"infinities, not-a-number and latitudes beyond the poles are no positions",
         "lat,lon\ninf,5\nnan,5\n51985,5\n52,-180.5\n52,5\n",
         "lat,lon,rd_x,rd_y\ninf,5,,\nnan,5,,\n51985,5,,\n52,-180.5,,\n52,5,128409.900,445806.276\n", 6, 4, 2},
    };
    // The largest block takes each input whole. Blocks of 1 and 2 bytes divide the byte-order
    // mark, and a block of 1 also separates CR from LF and the two halves of a doubled quote. Four
    // pieces are more than many of these inputs have rows, so pieces without any row have to work
    // as well.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (std::size_t block : {std::size_t{1} << 30, std::size_t{1}, std::size_t{2}, std::size_t{5}}) {
            for (int pieces : {1, 4}) {
                const CsvRun run = RunCsv(CsvOptions{}, c.input, block, pieces);
                ASSERT_TRUE(run.started) << Said(run.problem);
                EXPECT_EQ(run.output, c.output) << "block " << block << ", pieces " << pieces;
                EXPECT_EQ(run.report.lines, c.lines);
                EXPECT_EQ(run.report.skipped.count, c.skipped);
                EXPECT_EQ(run.report.skipped.firstLine, c.firstSkipped);
            }
        }
    }
}

// CompleteRecordsEnd at every position of an input full of quoted line
// breaks, escaped quotes and CR LF, and SplitPieces at every position:
// the joined output is the whole one, the line count too.
TEST(CsvFormat, EveryCutGivesTheWholeOutput) {
    // The rows after the header are chosen so that a cut can fall on something misleading: a line
    // break inside quotes, a cell that is just an escaped quote, quotes in the middle of an
    // unquoted cell, a blank line, a row of empty cells, a lone CR both as a line end and inside
    // quotes, and a last row without a line end.
    const std::string input =
        "name,lat,lon,note\r\n"
        "\"a\r\nb\",52.1,5.3,\"x\"\"\ny\"\r\n"
        "c,52.2,5.4,\"\"\"\"\r"
        "\"d,\"\"e\",52.3,5.5,12\" \"q\n"
        "\r\n"
        ",,,\n"
        "\"\",51.5,4.5,\"\r\"\r\n"
        "f,52.4,5.6,end";
    CsvFormat format(CsvOptions{}, PolynomialTransform());
    TextBuffer start;
    // The header's line goes into a report of its own, so that the counts further down are those
    // of the rows alone.
    PieceReport startReport;
    FormatProblem problem;
    // Start has to come first, because it settles the separator and columns that the later calls
    // go by. It returns the bytes it used, here the header with its line end, so the rows begin
    // right after them.
    const std::ptrdiff_t consumed =
        format.Start(input.data(), input.data() + input.size(), true, start, startReport, problem, kMaxHeldLine);
    ASSERT_GT(consumed, 0) << Said(problem);
    const char* rows = input.data() + consumed;
    const char* last = input.data() + input.size();

    TextBuffer wholeOut;
    PieceReport whole;
    ASSERT_TRUE(format.ConvertPiece(rows, last, wholeOut, whole));
    const std::string expected = Text(wholeOut);
    // The records are the rows starting with a, c, d, an empty quoted name, and f. The blank line
    // and the row of empty cells are none.
    ASSERT_EQ(whole.records, 5);
    // By row: 3 lines for the first (CR LF and LF inside quotes, then its own end), 1 each for c,
    // d, the blank line and the empty cells, 2 for the row with a quoted CR, and 1 for the last
    // row, which has no line end. That makes 10.
    ASSERT_EQ(whole.lines, 10);

    // Both ends are included: the first cut gives an empty block, the last one the whole input.
    for (const char* cut = rows; cut <= last; ++cut) {
        SCOPED_TRACE(cut - input.data());
        // A block that ends at `cut`: a copy of exactly its bytes.
        const std::vector<char> block(rows, cut);
        const char* end = format.CompleteRecordsEnd(block.data(), block.data() + block.size());
        // The pointer returned lies in the copy, so its offset is carried over to the input. A
        // null pointer means that no row is complete in the block; everything is then left to the
        // second ConvertPiece call.
        const char* complete = end == nullptr ? rows : rows + (end - block.data());
        TextBuffer out;
        PieceReport report;
        // Both parts write to the same buffer and report, so the text is joined and the lines are
        // summed. A cut inside a row or inside quotes would show as a different text or count.
        ASSERT_TRUE(format.ConvertPiece(rows, complete, out, report));
        ASSERT_TRUE(format.ConvertPiece(complete, last, out, report));
        ASSERT_EQ(Text(out), expected);
        ASSERT_EQ(report.lines, whole.lines);
        // The last complete row ends no earlier than one line before the cut.
        if (end != nullptr) {
            // A cut is allowed only right after a line break, so the part that follows begins at
            // the start of a line.
            ASSERT_TRUE(csv::IsLineBreak(end[-1]));
        }
    }
    const int count = static_cast<int>(last - rows);
    // Goes up to one piece for each byte. There are only seven rows, blank one included, so for
    // most of these counts many pieces must be empty.
    for (int pieces = 1; pieces <= count; ++pieces) {
        // Neighbouring pieces share a bound, hence one more bound than there are pieces.
        std::vector<const char*> bounds(static_cast<std::size_t>(pieces) + 1);
        format.SplitPieces(rows, last, pieces, bounds.data());
        TextBuffer out;
        PieceReport report;
        for (int i = 0; i < pieces; ++i) {
            // Equal bounds are allowed and stand for an empty piece, while a bound that goes back
            // would convert rows twice.
            ASSERT_LE(bounds[static_cast<std::size_t>(i)], bounds[static_cast<std::size_t>(i) + 1]);
            ASSERT_TRUE(format.ConvertPiece(bounds[static_cast<std::size_t>(i)], bounds[static_cast<std::size_t>(i) + 1], out, report));
        }
        ASSERT_EQ(Text(out), expected) << pieces << " pieces";
        ASSERT_EQ(report.lines, whole.lines);
        ASSERT_EQ(report.skipped.firstLine, whole.skipped.firstLine);
    }
}

// A row of more quoted cells than CompleteRecordsEnd keeps track of on its
// way through a block, cut before its end: the rows before it are complete.
TEST(CsvFormat, ALongRowOfQuotedCellsAtTheEndOfABlock) {
    // After one complete row comes a single row of a thousand cells, each 6 bytes long with a line
    // break inside its quotes, and no line end after the last. None of those thousand breaks ends
    // a row, though each one looks like it could.
    std::string rows = "\"x\",52.1551744,5.38720621\n";
    const std::size_t firstRowEnd = rows.size();
    for (int i = 0; i < 1000; ++i) rows += "\"a\nb\",";
    CsvFormat format(Options(true, "2", "3"), PolynomialTransform());
    const std::string header = "a,b,c\n";
    TextBuffer out;
    PieceReport report;
    FormatProblem problem;
    // Start is told that more input may follow and still decides from the header alone: the
    // columns are given by number and the separator is a comma, so there is nothing to learn from
    // the rows.
    ASSERT_GT(format.Start(header.data(), header.data() + header.size(), false, out, report, problem, kMaxHeldLine), 0);
    // The cuts fall after the last comma, right after the line break inside the last cell's quotes
    // (3 bytes earlier), behind the opening quote that follows 256 whole cells, and behind the
    // opening quote of the long row's first cell. The answer must be the end of the first row each
    // time.
    for (std::size_t cut : {rows.size(), rows.size() - 3, firstRowEnd + 256 * 6 + 1, firstRowEnd + 1}) {
        const std::vector<char> block(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(cut));
        EXPECT_EQ(format.CompleteRecordsEnd(block.data(), block.data() + block.size()), block.data() + firstRowEnd) << cut;
    }
    // Without the complete row in front, the block holds only the beginning of a row. The result
    // must then be null and not one of the quoted line breaks.
    const std::vector<char> inside(rows.begin() + static_cast<std::ptrdiff_t>(firstRowEnd), rows.end());
    EXPECT_EQ(format.CompleteRecordsEnd(inside.data(), inside.data() + inside.size()), nullptr);
}

// An input with its options and what Start must settle from them. The two columns are counted from
// zero, unlike the numbers in the options: "3" is expected as 2 and "01" as 0.
struct StartCase {
    const char* name;
    std::string input;
    CsvOptions options;
    char separator;
    char decimalMark;
    std::ptrdiff_t latitude, longitude;
};

TEST(CsvStart, FindsSeparatorDecimalMarkAndColumns) {
    CsvOptions semicolon;
    semicolon.separator = ';';
    CsvOptions comma;
    comma.decimalComma = true;
    CsvOptions named = Options(true, "Y", "x coord");
    // Separators are counted outside quotes: in "a;b;c",lat,lon there are two commas and no
    // semicolon. The --separator case has two of each, so the option has to decide. For the
    // decimal mark the rows vote: 52,1 and 52,2 against a single 52.1 make it a comma. With a
    // comma as separator it stays a point, whatever the cells hold, unless the option asks for a
    // comma.
    const StartCase cases[] = {
        {"comma", "lat,lon\n52.1,5.3\n", CsvOptions{}, ',', '.', 0, 1},
        {"semicolon, point", "id;Latitude;Longitude\n1;52.1;5.3\n", CsvOptions{}, ';', '.', 1, 2},
        {"semicolon, comma", "id;breedte;lengte\n1;52,1;5,3\n", CsvOptions{}, ';', ',', 1, 2},
        {"tab, comma", "LNG\tLAT\n5,3\t52,1\n", CsvOptions{}, '\t', ',', 1, 0},
        {"a semicolon in quotes is no separator", "\"a;b;c\",lat,lon\n", CsvOptions{}, ',', '.', 1, 2},
        {"more semicolons than commas", "lat;lon;\"x,y\";a,b\n", CsvOptions{}, ';', '.', 0, 1},
        {"integers say nothing: a point", "lat;lon\n52;5\n", CsvOptions{}, ';', '.', 0, 1},
        {"most rows decide", "lat;lon\n52,1;5,3\n52.1;5.3\n52,2;5,4\n", CsvOptions{}, ';', ',', 0, 1},
        {"commas never decimal with a comma separator", "lat,lon\n\"52,1\",\"5,3\"\n", CsvOptions{}, ',', '.', 0, 1},
        {"--decimal-comma with commas", "lat,lon\n\"52,1\",\"5,3\"\n", comma, ',', ',', 0, 1},
        {"--separator", "lat;lon;a,b,c\n", semicolon, ';', '.', 0, 1},
        {"names given, any case, blanks around", "x coord;\"y\" \n", named, ';', '.', 1, 0},
        {"byte-order mark", "\xEF\xBB\xBFlengtegraad,breedtegraad\n", CsvOptions{}, ',', '.', 1, 0},
        {"no header, numbers", "a,52.1,5.3\n", Options(false, "2", "3"), ',', '.', 1, 2},
        {"numbers with a header", "p,q,r\n", Options(true, "3", "01"), ',', '.', 2, 0},
    };
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.name);
        CsvFormat format(c.options, PolynomialTransform());
        TextBuffer out;
        PieceReport report;
        FormatProblem problem;
        // The input is passed as complete, so Start must decide from these few rows and may not
        // ask for more.
        const std::ptrdiff_t consumed =
            format.Start(c.input.data(), c.input.data() + c.input.size(), true, out, report, problem, kMaxHeldLine);
        ASSERT_GE(consumed, 0) << Said(problem);
        EXPECT_EQ(format.separator(), c.separator);
        EXPECT_EQ(format.decimalMark(), c.decimalMark);
        EXPECT_EQ(format.latitudeColumn(), c.latitude);
        EXPECT_EQ(format.longitudeColumn(), c.longitude);
    }
}

TEST(CsvFormat, AFirstLineNamingNoColumnIsDataWhenColumnsWithoutNamesAreGiven) {
    // As the dialog program reads: a file whose first line names no
    // latitude or longitude column converts as --no-header with the given
    // columns; a header that names them is read by its names.
    CsvOptions latitudeFirst;
    // These columns count only when the first line names neither a latitude nor a longitude,
    // unlike latitudeColumn and longitudeColumn, which hold for any header.
    latitudeFirst.latitudeWithoutNames = "1";
    latitudeFirst.longitudeWithoutNames = "2";
    CsvOptions longitudeFirst;
    longitudeFirst.latitudeWithoutNames = "2";
    longitudeFirst.longitudeWithoutNames = "1";
    // The input is converted with options, and once more with sameAs, the plain way of asking for
    // the same reading. The two results must agree.
    struct Case {
        const char* name;
        std::string input;
        CsvOptions options;
        CsvOptions sameAs;
    };
    const Case cases[] = {
        {"numbers", "52,1551744;5,38720621;1\n52,37;4,89;2\n", latitudeFirst, Options(false, "1", "2")},
        {"numbers, longitude first", "5.38720621,52.1551744,1\r\n4.89,52.37,2", longitudeFirst,
         Options(false, "2", "1")},
        {"a byte-order mark and quotes", "\xEF\xBB\xBF\"5.3\",\"52.1\"\n", longitudeFirst, Options(false, "2", "1")},
        {"a header of other names is a skipped row", "x;y\n5,3;52,1\n", longitudeFirst, Options(false, "2", "1")},
        {"a header naming the columns decides", "lat;lon;id\n52,1;5,3;1\n", longitudeFirst, Options()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // This run is read in blocks of 7 bytes and two pieces while the wanted one is read whole,
        // so the decision about the first line must not depend on how much of it the first block
        // holds.
        const CsvRun run = RunCsv(c.options, c.input, 7, 2);
        const CsvRun wanted = RunCsv(c.sameAs, c.input);
        ASSERT_TRUE(run.started) << static_cast<int>(run.problem.code);
        ASSERT_TRUE(wanted.started) << static_cast<int>(wanted.problem.code);
        EXPECT_EQ(run.output, wanted.output);
        EXPECT_EQ(run.report.records, wanted.report.records);
        EXPECT_EQ(run.report.skipped.count, wanted.report.skipped.count);
        EXPECT_EQ(run.report.lines, wanted.report.lines);
    }
    // Without them such a first line is still the error it was; a header
    // naming one of the two is a header, and the other is missing.
    EXPECT_FALSE(RunCsv(Options(), "52.1,5.3\n").started);
    EXPECT_FALSE(RunCsv(longitudeFirst, "id,Longitude,b\n1,5.3,52.1\n").started);
}

TEST(CsvStart, DecimalCommaWaitsForTheFirstRowsOnly) {
    // Two thousand rows: the first hundred decide, so Start stops asking
    // for more once it has them, and the row after them does not count.
    std::string input = "naam;lat;lon\r\n";
    // Over all rows the decimal points would win by 1900 to 100. A comma as the result shows that
    // the later rows had no vote.
    for (int i = 0; i < 100; ++i) input += "p;52,1;5,3\r\n";
    for (int i = 0; i < 1900; ++i) input += "p;52.1;5.3\r\n";
    CsvFormat format(Options(true, "lat", "lon"), PolynomialTransform());
    std::size_t have = 1;
    std::ptrdiff_t consumed;
    TextBuffer out;
    PieceReport report;
    FormatProblem problem;
    // Start gets the same beginning of the input again, one byte longer each time. The checks on
    // the text and the line count below also show that the calls that asked for more left nothing
    // behind: there is one header in the output and one line in the report.
    while ((consumed = format.Start(input.data(), input.data() + have, false, out, report, problem, kMaxHeldLine)) ==
           RecordFormat::kNeedMoreInput)
        ++have;
    // The header's 12 characters and its CR LF. The rows that were looked at for the decimal mark
    // are not used up; they are still to be converted.
    ASSERT_EQ(consumed, 14);
    EXPECT_EQ(format.decimalMark(), ',');
    // Each row takes 12 bytes with its CR LF. The 1 is taken off because the CR is enough to end
    // the hundredth row, so Start decides at 1213 bytes without waiting for the LF.
    EXPECT_EQ(have, 14 + 100 * 12u - 1) << "decided as soon as the hundredth row's line break was seen";
    EXPECT_EQ(Text(out), "naam;lat;lon;rd_x;rd_y\r\n");
    EXPECT_EQ(report.lines, 1);

    // Long rows: only those that end within the first 64 KiB count.
    std::string longRows = "lat;lon;text\n";
    // Each row is 40010 bytes long and the header 13, so the first row ends at byte 40023 and the
    // second at 80033, beyond 65536. The one row with decimal points therefore decides against two
    // with commas, and those two are then no positions, which leaves 1 record.
    const std::string filler(40000, 'x');
    longRows += "52.1;5.3;" + filler + "\n";
    longRows += "52,1;5,3;" + filler + "\n";
    longRows += "52,1;5,3;" + filler + "\n";
    const CsvRun run = RunCsv(Options(true, "lat", "lon"), longRows, 1000);
    ASSERT_TRUE(run.started);
    EXPECT_EQ(run.report.records, 1) << "a point, from the one row within the window";
}

TEST(CsvFormat, FlagColumnSaysWhyAResultDoesNotHold) {
    CsvOptions options;
    options.flagColumn = true;
    const CsvRun run = RunCsv(options, ReadFixture("names-and-points.csv"));
    ASSERT_TRUE(run.started) << Said(run.problem);
    std::vector<std::string> flags;
    std::istringstream lines(run.output);
    // The flag is the last cell, so the text after the last comma is enough, whatever the cells
    // before it hold.
    for (std::string line; std::getline(lines, line);) flags.push_back(line.substr(line.rfind(',') + 1));
    EXPECT_EQ(flags, (std::vector<std::string>{"rd_flag", "", "", "no-position", "outside-area"}));
    // Blank lines stay blank; a row of empty cells has no position.
    const CsvRun blank = RunCsv(options, "lat;lon\r\n\r\n;\r\n");
    // The row ";" has two empty cells and gains two empty RD cells and the flag, hence four
    // semicolons. Such a row isn't counted as skipped, yet its flag still says that it has no
    // position.
    EXPECT_EQ(blank.output, "lat;lon;rd_x;rd_y;rd_flag\r\n\r\n;;;;no-position\r\n");
}

// RD back from CSV: the columns X and Y of an RIVM-like export, decimal
// commas; the origin comes back exactly, the Dam to the digits of the
// position 52.3702157, 4.8951679 it was computed from (within 1 mm).
TEST(CsvReverse, AddsLatitudeAndLongitudeFromRdColumns) {
    TransformOptions reverse;
    reverse.reverse = true;
    const PointTransform transform(reverse);
    const CsvRun run = RunCsv(CsvOptions{}, ReadFixture("rd-columns.csv"), 1 << 30, 1, transform);
    ASSERT_TRUE(run.started) << Said(run.problem);
    // Degrees are written with nine decimals and take over the file's decimal comma. The third row
    // has no X and Y but does have an id and a name, so it is counted as skipped, unlike a row in
    // which every cell is empty.
    EXPECT_EQ(run.output,
              "id;naam;gemeente;provincie;type;jaar;X;Y;lat;lon\r\n"
              "1;Amersfoort;Amersfoort;Utrecht;toren;2020;155000;463000;52,155174400;5,387206210\r\n"
              "2;Dam;Amsterdam;Noord-Holland;plein;2020;121490,261;487039,751;52,370215696;4,895167895\r\n"
              "3;zonder;;;;;;;;\r\n");
    EXPECT_EQ(run.report.records, 2);
    EXPECT_EQ(run.report.skipped.count, 1);

    struct Case {
        const char* name;
        std::string input;
        CsvOptions options;
        std::ptrdiff_t x, y;
    };
    // In the second case y stands before x, so the expected columns are 1 and 0: each column has
    // to be recognised for itself, not by its place in the file.
    const Case cases[] = {
        {"rd_x and rd_y", "naam,rd_x,rd_y\nA,155000,463000\n", CsvOptions{}, 1, 2},
        {"xcoord and ycoord by what they hold: y is not x", "ycoord,xcoord\n463000,155000\n", CsvOptions{}, 1, 0},
        {"given by number", "a,b,c\n1,155000,463000\n", Options(true, "2", "3"), 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CsvFormat format(c.options, transform);
        TextBuffer out;
        PieceReport report;
        FormatProblem problem;
        ASSERT_GE(format.Start(c.input.data(), c.input.data() + c.input.size(), true, out, report, problem, kMaxHeldLine), 0)
            << Said(problem);
        // In reverse the same two accessors give the input columns of the pair: latitudeColumn()
        // is the one with x and longitudeColumn() the one with y.
        EXPECT_EQ(format.latitudeColumn(), c.x);
        EXPECT_EQ(format.longitudeColumn(), c.y);
    }
    // The names lat and lon are no RD columns, and 52 and 5 don't make them so. The message has to
    // offer the options for x and y, not those for latitude and longitude.
    const CsvRun none = RunCsv(CsvOptions{}, "naam,lat,lon\nA,52,5\n", 1 << 30, 1, transform);
    EXPECT_FALSE(none.started);
    EXPECT_NE(Said(none.problem).find("--x COL --y COL"), std::string::npos) << Said(none.problem);
}

// Columns found by what they hold: the first thousand rows decide, and
// Start waits for them (or the end of the input), no longer.
TEST(CsvStart, ColumnsFoundWaitForTheFirstThousandRowsOnly) {
    // No columns are given here, so Start has to look at what the rows hold. That takes up to a
    // thousand rows, against a hundred when only the decimal mark is open; the 1500 rows leave
    // plenty after the point of decision.
    std::string input = "a,b,lat,lon\n";
    const std::string row = "p,q,52.1,5.3\n";
    for (int i = 0; i < 1500; ++i) input += row;
    CsvFormat format(CsvOptions{}, PolynomialTransform());
    std::size_t have = 1;
    std::ptrdiff_t consumed;
    TextBuffer out;
    PieceReport report;
    FormatProblem problem;
    while ((consumed = format.Start(input.data(), input.data() + have, false, out, report, problem, kMaxHeldLine)) ==
           RecordFormat::kNeedMoreInput)
        ++have;
    ASSERT_EQ(consumed, 12) << Said(problem);
    // The header takes 12 bytes and each row 13, so the decision falls at byte 13012. The rows end
    // in a lone LF, so there is no byte to take off as there is with CR LF.
    EXPECT_EQ(have, 12 + 1000 * row.size()) << "decided once the thousandth row's line break was seen";
}

// A position comes either from a pair of columns or from one WKT column. The indexes of the kind
// that wasn't chosen are -1, and swapped says that the WKT points have their latitude first.
TEST(CsvStart, FindsThePositionsByTheirNamesAndWhatTheRowsHold) {
    struct Case {
        const char* name;
        std::string input;
        std::ptrdiff_t latitude, longitude, wkt;
        bool swapped;
        const char* understood;  // part of Understood()
    };
    // Names alone don't decide when rows can be tested: lat and lon holding x and y lose to
    // latitude_deg and longitude_deg holding 52.1 and 5.3. The order within WKT points follows
    // from the values too: POINT Z (52.1 5.3 4) sits in a column read as latitude first. Of
    // several choices that give the same points, the first is taken.
    const Case cases[] = {
        {"names with a word of the list", "id;geo_lat;geo_lng\n1;52,1;5,3\n", 1, 2, -1, false,
         "latitude from column 2 \"geo_lat\", longitude from column 3 \"geo_lng\"; separator \";\", decimal comma"},
        {"GTFS", "stop_id,stop_name,stop_lat,stop_lon\n1,A,52.1,5.3\n", 2, 3, -1, false, "column 3 \"stop_lat\""},
        {"air quality", "station_latitude_d\tstation_longitude_d\n52.1\t5.3\n", 0, 1, -1, false, "separator tab"},
        {"suffixes and camel case", "lat_wgs84,stopLon\n52.1,5.3\n", 0, 1, -1, false, ""},
        {"the pair holding positions beats one holding none", "lat,lon,latitude_deg,longitude_deg\nx,y,52.1,5.3\n", 2, 3,
         -1, false, ""},
        {"the same positions twice are one choice", "lat,lon,geo_lat,geo_lon\n52.1,5.3,52.1,5.3\n", 0, 1, -1, false, ""},
        {"damaged columns lose to a WKT column, longitude first",
         "NAAM;LNG;LAT;WKT\nA;49.017.482;52.368.362;POINT(4.9017482 52.3683624)\n"
         "B;48.901.679;52.370.216;POINT (4.8901679 52.3702157)\n",
         -1, -1, 3, false, "points from column 4 \"WKT\" (WKT, longitude first); separator \";\", decimal point"},
        {"WKT latitude first is read so", "naam,geom\nA,\"POINT(52.3683624 4.9017482)\"\nB,POINT Z (52.1 5.3 4)\n", -1,
         -1, 1, true, "(WKT, latitude first)"},
        {"two WKT columns with the same points: the first", "p,q\nPOINT(5.3 52.1),POINT(52.1 5.3)\n", -1, -1, 0, false,
         ""},
        {"no rows: the names", "x,LAT,LON\n", 1, 2, -1, false, ""},
        {"no row holds a position: whole names still decide", "lat,lon\nx,y\n", 0, 1, -1, false, ""},
        {"an empty input: no columns said to be found", "", 0, 1, -1, false, "the input is empty"},
        {"a byte-order mark alone is as empty", "\xEF\xBB\xBF", 0, 1, -1, false, "the input is empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CsvFormat format(CsvOptions{}, PolynomialTransform());
        TextBuffer out;
        PieceReport report;
        FormatProblem problem;
        // Zero is a good result here: an empty input has no bytes to use, and Start still has to
        // succeed on it.
        ASSERT_GE(format.Start(c.input.data(), c.input.data() + c.input.size(), true, out, report, problem, kMaxHeldLine), 0)
            << Said(problem);
        EXPECT_EQ(format.latitudeColumn(), c.latitude);
        EXPECT_EQ(format.longitudeColumn(), c.longitude);
        EXPECT_EQ(format.wktColumn(), c.wkt);
        EXPECT_EQ(format.wktSwapped(), c.swapped);
        EXPECT_NE(format.Understood().find(c.understood), std::string::npos) << format.Understood();
    }

    // Ties that give different positions, and names holding nothing.
    const std::pair<const char*, const char*> refused[] = {
        {"geo_lat,geo_lon,stop_lat,stop_lon\n52.1,5.3,52.2,5.4\n", "More than one choice"},
        {"geo_lat,geo_lon\nx,y\n", "No columns hold latitudes and longitudes in the first 1 row"},
        {"a,b\nPOINT(5 520),1\n", "No columns hold"},
    };
    // In the first input both pairs hold positions, but 52.1 and 52.2 differ, so choosing one
    // would be a guess. In the second, names that merely contain a word of the list aren't enough
    // without a row to support them, whereas plain lat and lon are. In the third, 520 can't be a
    // latitude, nor a longitude, in either order of the point.
    for (const auto& r : refused) {
        SCOPED_TRACE(r.first);
        const CsvRun run = RunCsv(CsvOptions{}, r.first);
        EXPECT_FALSE(run.started);
        EXPECT_EQ(KindOf(run.problem), ProblemKind::Usage);
        EXPECT_NE(Said(run.problem).find(r.second), std::string::npos) << Said(run.problem);
        EXPECT_NE(Said(run.problem).find("--wkt COL"), std::string::npos) << Said(run.problem);
    }
}

// Usage covers what other options could solve, such as missing, doubled or unknown columns;
// Unreadable covers the input itself. The messages are checked by parts, so their wording can
// change as long as the column names, the numbers and the options to use stay in them.
TEST(CsvStart, RefusesWhatItCannotRead) {
    struct Case {
        const char* name;
        std::string input;
        CsvOptions options;
        ProblemKind kind;
        std::vector<std::string> says;
    };
    // The length is given because the text holds zero bytes; built from the literal alone, the
    // string would end at the first of them.
    const std::string utf16le("\xFF\xFEl\0a\0t\0", 8);
    // Messages count columns from one: "2" and "b" are both the second column of a,b, reported as
    // column 2. The header that never ends is made twice as long as kMaxHeaderBytes, so the limit
    // stops it and not the end of the input.
    const Case cases[] = {
        {"UTF-16 with its mark", utf16le, CsvOptions{}, ProblemKind::Unreadable, {"UTF-16", "UTF-8"}},
        {"UTF-16 big-endian", std::string("\xFE\xFF\0l", 4), CsvOptions{}, ProblemKind::Unreadable, {"UTF-16"}},
        {"UTF-16 without a mark", std::string("l\0a\0t\0", 6), CsvOptions{}, ProblemKind::Unreadable, {"UTF-16"}},
        {"no columns", "naam;x;y\n", CsvOptions{}, ProblemKind::Usage,
         {"No latitude and longitude", "1 \"naam\", 2 \"x\", 3 \"y\"", "--lat COL --lon COL"}},
        {"no longitude", "lat;x;y\n", CsvOptions{}, ProblemKind::Usage, {"No longitude column", "3 columns"}},
        {"two latitudes", "lat,lon,Latitude\n", CsvOptions{}, ProblemKind::Usage,
         {"latitude", "1 \"lat\" and 3 \"Latitude\"", "--lat"}},
        {"a name not in the header", "a,b\n", Options(true, "breedte", "2"), ProblemKind::Usage,
         {"--lat \"breedte\"", "1 \"a\", 2 \"b\""}},
        {"a number past the header", "a,b\n", Options(true, "1", "3"), ProblemKind::Usage, {"--lon 3", "2 columns"}},
        {"the same column twice", "a,b\n", Options(true, "2", "b"), ProblemKind::Usage, {"same column (2)"}},
        {"no header, no columns", "52,5\n", Options(false), ProblemKind::Usage, {"Without a header", "--lat"}},
        {"no header, a name", "52,5\n", Options(false, "lat", "2"), ProblemKind::Usage, {"by number"}},
        {"a header never ending", "lat,\"lon" + std::string(2 * CsvFormat::kMaxHeaderBytes, 'x'), CsvOptions{},
         ProblemKind::Unreadable, {"longer than 1 MiB", "quote"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CsvRun run = RunCsv(c.options, c.input, 4096);
        ASSERT_FALSE(run.started);
        EXPECT_EQ(KindOf(run.problem), c.kind);
        for (const std::string& part : c.says) EXPECT_NE(Said(run.problem).find(part), std::string::npos) << Said(run.problem);
    }
}

// A quote that never closes would make every row after it one cell, rows
// lost without a word: the input is refused, naming the line where the
// quote opened, whatever the input's size, the blocks and the reads.
TEST(CsvFormat, AQuoteNeverClosedIsRefusedAtTheLineItOpened) {
    // Each row is 11 bytes, 22000 in all: more than one block of 8192 bytes and more than the
    // limit of 4096 used in the last case.
    std::string many;
    for (int i = 0; i < 2000; ++i) many += "C,52.1,5.1\n";
    const struct {
        const char* what;
        std::string input;
        std::int64_t line;
        std::size_t maxHeldLine;
        FormatProblem::Code code;
    } cases[] = {
        {"in the last row", "name,lat,lon\nA,52,5\n\"B,52,5\nC,52,5\n", 3, kMaxHeldLine, FormatProblem::Code::QuoteNeverClosed},
        {"after a closed cell of many lines", "lat,lon,a,b\n52,5,\"x\ny\",\"open\nmore\n", 3, kMaxHeldLine,
         FormatProblem::Code::QuoteNeverClosed},
        {"in the header", "lat,\"lon\n52,5\n", 1, kMaxHeldLine, FormatProblem::Code::QuoteNeverClosed},
        {"before many rows", "name,lat,lon\nA,52,5\n\"B,52,5\n" + many, 3, kMaxHeldLine, FormatProblem::Code::QuoteNeverClosed},
        {"more rows than a row may hold", "name,lat,lon\nA,52,5\n\"B,52,5\n" + many, 3, 4096,
         FormatProblem::Code::QuoteNotClosedWithin},
    };
    for (const auto& c : cases) {
        // Reads of 7 bytes and reads without a limit must report the same line, so the count has
        // to survive any number of reads.
        for (std::size_t chunk : {std::size_t{7}, std::string::npos}) {
            SCOPED_TRACE(std::string(c.what) + ", reads of " + std::to_string(chunk));
            MemorySource source(c.input, chunk);
            MemorySink sink;
            CsvFormat format(CsvOptions{}, PolynomialTransform());
            StreamOptions options;
            options.bytesPerWorker = 8192;
            options.maxHeldLine = c.maxHeldLine;
            const ConversionOutcome outcome = ConvertStream(source, format, sink, nullptr, options);
            ASSERT_EQ(outcome.status, ConversionStatus::InputUnreadable);
            EXPECT_EQ(outcome.problem.code, c.code);
            EXPECT_EQ(outcome.problem.line, c.line);
        }
    }
}

// A row longer than the held limit stops the conversion with its line,
// whether it ends inside a block or runs past every block read.
TEST(CsvFormat, RefusesToShortenALongRow) {
    const std::string longRow(300, 'x');
    for (const std::string& input : {"lat,lon\n52,5\n" + longRow + "\n52,5\n", "lat,lon\n52,5\n" + longRow}) {
        // Blocks of 64 bytes are smaller than both the row and the limit, so the row is held over
        // several of them before it is refused.
        for (std::size_t perWorker : {std::size_t{64}, kBytesPerWorker}) {
            SCOPED_TRACE(std::to_string(input.size()) + " bytes, blocks of " + std::to_string(perWorker));
            CsvFormat format(CsvOptions{}, PolynomialTransform());
            MemorySource source(input);
            MemorySink sink;
            StreamOptions options;
            options.maxHeldLine = 100;
            options.bytesPerWorker = perWorker;
            const ConversionOutcome outcome = ConvertStream(source, format, sink, nullptr, options);
            EXPECT_EQ(outcome.status, ConversionStatus::InputUnreadable);
            EXPECT_EQ(Said(outcome.problem),
                      "The row at line 3 is longer than 100 bytes; --csv keeps every row whole and cannot hold it (a "
                      "quote that is never closed makes the rest of the file one row).");
        }
    }
}

// The RD cells never break the row: quoted when the separator could occur in them.
TEST(CsvFormat, NumbersQuotedWhenTheirTextHoldsTheSeparator) {
    // A comma is both the separator and the decimal mark here, so 155000,000 would be read as two
    // cells if it weren't quoted.
    CsvOptions options;
    options.decimalComma = true;
    const CsvRun run = RunCsv(options, "lat,lon\n\"52,1551744\",\"5,38720621\"\n");
    ASSERT_TRUE(run.started);
    EXPECT_EQ(run.output, "lat,lon,rd_x,rd_y\n\"52,1551744\",\"5,38720621\",\"155000,000\",\"463000,000\"\n");
    options = CsvOptions{};
    // With x as the separator the rule reaches the added header names too: rd_x contains it and is
    // quoted, rd_y doesn't and stays bare.
    options.separator = 'x';
    const CsvRun header = RunCsv(options, "latxlon\n");
    EXPECT_EQ(header.output, "latxlonx\"rd_x\"xrd_y\n");
}

}  // namespace
