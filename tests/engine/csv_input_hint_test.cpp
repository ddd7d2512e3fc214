/*
 * Checks what SniffInput and SniffFileKind conclude from a buffer of bytes passed as a begin and
 * an end pointer. Apart from the ordinary files, the inputs sit in tables whose rows pair an input
 * with its expected result, and one loop per test walks the rows. SniffInput returns a hint whose
 * kind, column numbers and direction flags are checked in separate tests; SniffFileKind returns a
 * kind and writes an offset through its last argument. The tests share no state and can run in any
 * order. The fixture macros must expand to string literals, because they are joined to the file
 * names by literal concatenation.
 */
#include "input_hint.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "fixture_text.h"

namespace {

// The pointers reach into text, so a temporary argument is fine: it lives until the call has
// returned, and only the kind is kept.
InputHintKind Sniff(const std::string& text) { return SniffInput(text.data(), text.data() + text.size()).kind; }

TEST(SniffInput, OrdinaryFilesGetNoHint) {
    EXPECT_EQ(Sniff(ReadFile(WGS84RD_EXAMPLES "/gps-export.csv")), InputHintKind::None);
    std::string plain = "lat,lon,id\r\n";
    // Counting from 1000000 and 3000000 keeps seven decimals in each row, 52.1000000 up to
    // 52.1000299. Each third row, from i = 0 on, ends in CRLF and the others in LF, so mixed line
    // ends must not cause a hint either.
    for (int i = 0; i < 300; ++i) plain += "52." + std::to_string(1000000 + i) + ",5." + std::to_string(3000000 + i) + "," + std::to_string(i) + (i % 3 ? "\n" : "\r\n");
    EXPECT_EQ(Sniff(plain), InputHintKind::None);
    // A few junk lines, one quoted, one with a semicolon: still ordinary.
    const std::string junk = "# \"exported\" by a logger\n52.1,5.3,1\n52.2,5.4,2\nlat;lon;id\n52.3,5.5,3\n\n,,\n52.4,5.6\n";
    EXPECT_EQ(Sniff(junk), InputHintKind::None);
    // Begin equals end here: no bytes at all is ordinary input, and so is the header without rows
    // below.
    EXPECT_EQ(Sniff(""), InputHintKind::None);
    EXPECT_EQ(Sniff("lat,lon\n"), InputHintKind::None);
}

TEST(SniffInput, SaysWhatTheInputLooksLike) {
    struct Case {
        const char* name;
        std::string input;
        InputHintKind kind;
        // Column numbers count from 1, and 0 means that none is named. For "id,lat,lon" they are 2
        // and 3; the kinds other than NamedColumns expect 0 for both.
        int latitudeColumn;
        int longitudeColumn;
    };
    // The byte order mark is a literal of its own, since a hex escape takes in all hex digits that
    // follow and would swallow the 5 of 5.38720621.
    const Case cases[] = {
        {"Excel NL", ReadFile(WGS84RD_CSV_FIXTURES "/excel-nl.csv"), InputHintKind::SemicolonsDecimalCommas, 0, 0},
        {"decimal commas read as two numbers", "52,1551744;5,38720621\n52,5;5,5\n", InputHintKind::SemicolonsDecimalCommas, 0, 0},
        {"semicolons", "52.1;5.3;1\n52.2;5.4;2\n", InputHintKind::Semicolons, 0, 0},
        {"tabs", ReadFile(WGS84RD_CSV_FIXTURES "/tab.tsv"), InputHintKind::Tabs, 0, 0},
        {"quotes", ReadFile(WGS84RD_CSV_FIXTURES "/comma.csv"), InputHintKind::Quotes, 0, 0},
        {"quoted numbers", "\"52.1\",\"5.3\"\n\"52.2\",\"5.4\"\n", InputHintKind::Quotes, 0, 0},
        {"named columns elsewhere", "id,lat,lon\n1,52.1,5.3\n", InputHintKind::NamedColumns, 2, 3},
        {"longitude named first", ReadFile(WGS84RD_CSV_FIXTURES "/lon-first.csv"), InputHintKind::NamedColumns, 2, 1},
        {"longitude first", "\xEF\xBB\xBF" "5.38720621,52.1551744,1\r\n4.8951679,52.3702157,2\r\n", InputHintKind::LongitudeFirst, 0, 0},
        // pandas' to_csv: its index first, a date second, the header naming no latitude or longitude.
        {"an index and a date first", ",Datum,X,Y\n0,2020-01-01,52.1,5.1\n1,2020-01-02,52.2,5.2\n", InputHintKind::Dates, 0, 0},
        {"a date first", "2020/01/31 10:00,52.1,5.1\n2020/01/31 10:01,52.2,5.2\n", InputHintKind::Dates, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The whole hint is kept, as the column numbers count as much as the kind.
        const InputHint hint = SniffInput(c.input.data(), c.input.data() + c.input.size());
        EXPECT_EQ(hint.kind, c.kind);
        EXPECT_EQ(hint.latitudeColumn, c.latitudeColumn);
        EXPECT_EQ(hint.longitudeColumn, c.longitudeColumn);
    }
}

}  // namespace

namespace {

// What a file that is not text is, by its first bytes; text of any kind
// (UTF-16 and Latin-1 among it, a stray control byte in it) is Text.
TEST(SniffFileKind, NamesWhatIsNoTextAndLeavesTextAlone) {
    // About 2,500 bytes, placed on both sides of one control byte below, so that the byte is rare;
    // twenty of them after 11 bytes of text make the input Binary instead.
    std::string longText;
    for (int i = 0; i < 200; ++i) longText += "52.1,5.1," + std::to_string(i) + "\n";
    struct Case {
        const char* name;
        // Inputs with zero bytes inside need the constructor that takes a length, because a bare
        // literal stops at its first zero. That length must match the literal exactly: a larger
        // one reads past its end.
        std::string start;
        FileKind kind;
        // Zero-based offset of the first control byte when the kind is Binary: 11 after
        // "52.1,5.1,1\n", and 0 for a buffer of zeros. The other kinds expect 0.
        std::size_t controlAt;
    };
    // Several rows are near twins that hold the rules apart. ZIP files share their first bytes and
    // differ by the names inside; the two Office files share eight bytes, and only the UTF-16 name
    // at offset 512 marks the encrypted one. "BZh," and "MZ," followed by coordinates stay Text.
    const Case cases[] = {
        {"an Excel workbook", std::string("PK\x03\x04\x14\0\0\0[Content_Types].xmlPK\x03\x04xl/workbook.xml", 46),
         FileKind::ExcelWorkbook, 0},
        {"an OpenDocument spreadsheet", std::string("PK\x03\x04\0\0mimetypeapplication/vnd.oasis.opendocument.spreadsheet", 60),
         FileKind::OpenDocument, 0},
        {"another ZIP", std::string("PK\x03\x04\0\0points.csv", 16), FileKind::Zip, 0},
        {"an empty ZIP", std::string("PK\x05\x06", 4) + std::string(18, '\0'), FileKind::Zip, 0},
        {"gzip", "\x1F\x8B\x08\x00", FileKind::Gzip, 0},
        {"bzip2", "BZh91AY&SY", FileKind::Bzip2, 0},
        {"a word that starts as bzip2 does", "BZh,52.1,5.1\n", FileKind::Text, 0},
        {"a workbook written as it streams, its sheet first",
         std::string("PK\x03\x04\x14\0\0\0xl/worksheets/sheet1.xml", 32), FileKind::ExcelWorkbook, 0},
        {"an old Excel workbook", "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", FileKind::OfficeBinary, 0},
        {"a workbook saved with a password",
         std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1") + std::string(504, '\0') +
             std::string("E\0n\0c\0r\0y\0p\0t\0e\0d\0P\0a\0c\0k\0a\0g\0e\0", 32),
         FileKind::EncryptedOffice, 0},
        {"a GeoPackage", std::string("SQLite format 3\0", 16), FileKind::Sqlite, 0},
        {"a shapefile", std::string("\0\0\x27\x0A\0\0", 6), FileKind::Shapefile, 0},
        {"a Linux program", "\x7F" "ELF\x02\x01\x01", FileKind::Program, 0},
        {"a Windows program", std::string("MZ\x90\0\x03\0", 6), FileKind::Program, 0},
        {"a line that starts MZ", "MZ,52.1,5.1\n", FileKind::Text, 0},
        {"zeros", std::string(4096, '\0'), FileKind::Binary, 0},
        {"control bytes after text", "52.1,5.1,1\n" + std::string(20, '\x01'), FileKind::Binary, 11},
        {"one stray control byte in much text", longText + '\x01' + longText, FileKind::Text, 0},
        {"a DOS end-of-file mark", "52.1,5.1,1\n\x1A", FileKind::Text, 0},
        {"UTF-16 LE without its mark", std::string("5\0" "2\0" ".\0" "1\0" ",\0" "5\0" "\n\0", 14), FileKind::Text, 0},
        {"UTF-16 BE with its mark", std::string("\xFE\xFF\0" "5\0" "2", 6), FileKind::Text, 0},
        {"Latin-1 text", "naam;breedte\nK\xF6ln;50,9\n", FileKind::Text, 0},
        {"empty", "", FileKind::Text, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No row expects 99, so a call that leaves the offset unwritten fails the check below.
        std::size_t controlAt = 99;
        EXPECT_EQ(SniffFileKind(c.start.data(), c.start.data() + c.start.size(), controlAt), c.kind);
        EXPECT_EQ(controlAt, c.controlAt);
    }
}

// Coordinates of the other direction: RD metres where degrees belong, and
// degrees where RD belongs; columns named X and Y that hold degrees are not RD.
TEST(SniffInput, SaysWhichDirectionTheValuesAreFor) {
    struct Case {
        const char* name;
        const char* start;
        // Two separate flags rather than one choice, as both can be false: for an address, or for
        // metres outside the RD range.
        bool rd;
        bool degrees;
    };
    // The values decide over the names: X and Y above 52.1 and 5.1 give degrees, while x and y
    // above 155000 and 463000 give RD. The corners 0,289000 and 300000,629000 still count as RD,
    // but a y of 700000 does not.
    const Case cases[] = {
        {"RD lines", "155000,463000,1\n136692,455843,2\n", true, false},
        {"RD at the edge of its range", "0,289000\n300000,629000\n", true, false},
        {"RD columns by name", "x;y;naam\n155000;463000;Amersfoort\n", true, false},
        {"degree lines", "52.1551744,5.38720621,1\n", false, true},
        {"degree columns by name", "naam,lat,lon\nDom,52.09,5.12\n", false, true},
        {"degrees in columns named X and Y", ",Datum,X,Y\n0,2020-01-01,52.1,5.1\n", false, true},
        {"neither", "Dorpsstraat 1, Utrecht\n", false, false},
        {"metres beyond RD", "155000,700000\n", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // strlen is enough here, since none of these inputs holds a zero byte.
        const InputHint hint = SniffInput(c.start, c.start + std::strlen(c.start));
        EXPECT_EQ(hint.rdCoordinates, c.rd);
        EXPECT_EQ(hint.degrees, c.degrees);
    }
}

}  // namespace
