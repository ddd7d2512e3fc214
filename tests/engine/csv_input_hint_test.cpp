/*
 * Checks the hint SniffInput gives for text held in memory, passed as a begin and end pointer. One
 * test feeds ordinary or nearly ordinary input through Sniff, which keeps just the kind, and
 * expects None. The other walks a table of inputs and compares the column numbers as well. Sample
 * files are read from directories given by macros.
 */
#include "input_hint.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string ReadFile(const std::string& path) {
    // Binary mode keeps line endings as they are on disk, so a \r\n reaches the sniffer on every
    // platform.
    std::ifstream file(path, std::ios::binary);
    // EXPECT rather than ASSERT, which cannot be used in a function that returns a value; a
    // missing file fails the test and reads as empty text.
    EXPECT_TRUE(file.good()) << path;
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

InputHintKind Sniff(const std::string& text) { return SniffInput(text.data(), text.data() + text.size()).kind; }

TEST(SniffInput, OrdinaryFilesGetNoHint) {
    EXPECT_EQ(Sniff(ReadFile(WGS84RD_EXAMPLES "/gps-export.csv")), InputHintKind::None);
    std::string plain = "lat,lon,id\r\n";
    // Mixes line endings: rows 0, 3, 6 and so on end in \r\n, the others in \n.
    for (int i = 0; i < 300; ++i) plain += "52." + std::to_string(1000000 + i) + ",5." + std::to_string(3000000 + i) + "," + std::to_string(i) + (i % 3 ? "\n" : "\r\n");
    EXPECT_EQ(Sniff(plain), InputHintKind::None);
    // A few junk lines, one quoted, one with a semicolon: still ordinary.
    const std::string junk = "# \"exported\" by a logger\n52.1,5.3,1\n52.2,5.4,2\nlat;lon;id\n52.3,5.5,3\n\n,,\n52.4,5.6\n";
    EXPECT_EQ(Sniff(junk), InputHintKind::None);
    EXPECT_EQ(Sniff(""), InputHintKind::None);
    EXPECT_EQ(Sniff("lat,lon\n"), InputHintKind::None);
}

TEST(SniffInput, SaysWhatTheInputLooksLike) {
    struct Case {
        const char* name;
        std::string input;
        InputHintKind kind;
        // Columns count from 1, so "id,lat,lon" gives 2 and 3; rows of any kind but NamedColumns
        // expect 0 in both.
        int latitudeColumn;
        int longitudeColumn;
    };
    // In the last row the byte order mark is a separate literal, because \xBF followed directly by
    // 5 would be read as one longer hex escape.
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
    };
    for (const Case& c : cases) {
        // Adds the row's name to a failure message, since all rows share the same three checks.
        SCOPED_TRACE(c.name);
        const InputHint hint = SniffInput(c.input.data(), c.input.data() + c.input.size());
        EXPECT_EQ(hint.kind, c.kind);
        EXPECT_EQ(hint.latitudeColumn, c.latitudeColumn);
        EXPECT_EQ(hint.longitudeColumn, c.longitudeColumn);
    }
}

}  // namespace
