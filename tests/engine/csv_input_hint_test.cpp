#include "input_hint.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    EXPECT_TRUE(file.good()) << path;
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

InputHintKind Sniff(const std::string& text) { return SniffInput(text.data(), text.data() + text.size()).kind; }

TEST(SniffInput, OrdinaryFilesGetNoHint) {
    EXPECT_EQ(Sniff(ReadFile(WGS84RD_EXAMPLES "/gps-export.csv")), InputHintKind::None);
    std::string plain = "lat,lon,id\r\n";
    for (int i = 0; i < 300; ++i) plain += "52." + std::to_string(1000000 + i) + ",5." + std::to_string(3000000 + i) + "," + std::to_string(i) + (i % 3 ? "\n" : "\r\n");
    EXPECT_EQ(Sniff(plain), InputHintKind::None);
    // A few junk lines, one quoted, one with a semicolon: still ordinary.
    const std::string junk = "# \"exported\" by a logger\n52.1,5.3,1\n52.2,5.4,2\nlat;lon;id\n52.3,5.5,3\n\n,,\n52.4,5.6\n";
    EXPECT_EQ(Sniff(junk), InputHintKind::None);
    EXPECT_EQ(Sniff(""), InputHintKind::None);
    EXPECT_EQ(Sniff("lat,lon\n"), InputHintKind::None);
}

TEST(SniffInput, SaysWhatTheInputLooksLikeAndWhichOptionReadsIt) {
    struct Case {
        const char* name;
        std::string input;
        InputHintKind kind;
        const char* says;
    };
    const Case cases[] = {
        {"Excel NL", ReadFile(WGS84RD_CSV_FIXTURES "/excel-nl.csv"), InputHintKind::SemicolonsDecimalCommas,
         "semicolons and decimal commas; --csv"},
        {"decimal commas read as two numbers", "52,1551744;5,38720621\n52,5;5,5\n", InputHintKind::SemicolonsDecimalCommas, "--csv"},
        {"semicolons", "52.1;5.3;1\n52.2;5.4;2\n", InputHintKind::Semicolons, "semicolons between the values; --csv"},
        {"tabs", ReadFile(WGS84RD_CSV_FIXTURES "/tab.tsv"), InputHintKind::Tabs, "tab-separated values; --csv"},
        {"quotes", ReadFile(WGS84RD_CSV_FIXTURES "/comma.csv"), InputHintKind::Quotes, "quoted values; --csv"},
        {"quoted numbers", "\"52.1\",\"5.3\"\n\"52.2\",\"5.4\"\n", InputHintKind::Quotes, "--csv"},
        {"named columns elsewhere", "id,lat,lon\n1,52.1,5.3\n", InputHintKind::NamedColumns,
         "latitude in column 2, longitude in column 3); --csv finds them by name"},
        {"longitude named first", ReadFile(WGS84RD_CSV_FIXTURES "/lon-first.csv"), InputHintKind::NamedColumns,
         "latitude in column 2, longitude in column 1"},
        {"longitude first", "\xEF\xBB\xBF" "5.38720621,52.1551744,1\r\n4.8951679,52.3702157,2\r\n", InputHintKind::LongitudeFirst,
         "--csv --no-header --lat 2 --lon 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const InputHint hint = SniffInput(c.input.data(), c.input.data() + c.input.size());
        EXPECT_EQ(hint.kind, c.kind);
        EXPECT_NE(hint.text.find(c.says), std::string::npos) << hint.text;
        EXPECT_EQ(hint.text.find('\n'), std::string::npos);
    }
}

}  // namespace
