// The streaming converter against the reference, on inputs built to break
// it: every line-end, field, long-line and warning rule, block and piece
// boundaries falling on every kind of byte, inputs ending at block ends,
// random documents and random bytes. Blocks are set small, down to one
// byte, so that short inputs cross many of them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "convert.h"
#include "expect_same.h"
#include "input_generator.h"
#include "memory_files.h"

namespace {

using namespace std::string_literals;
using harness::Printable;

constexpr std::size_t kAll = std::string::npos;
constexpr std::size_t kKiB = 1024;

struct NamedInput {
    std::string name;
    std::string bytes;
};

const std::vector<NamedInput>& RuleInputs() {
    static const std::vector<NamedInput> inputs = {
        {"empty input", ""},
        {"LF, CR LF and lone CR", "52,5,1\n53,6,2\r\n54,7,3\r55,4,4"},
        {"CR CR LF is two line ends", "52,5,1\r\r\n53,6,2\n"},
        {"LF CR is two line ends", "52,5,1\n\r53,6,2\n\r"},
        {"only line ends", "\r\n\n\r\r\r\n\n\n\r"},
        {"ends with a lone CR", "52,5,1\r"},
        {"ends with CR LF", "52,5,1\r\n"},
        {"last line without line end", "52,5,1\nabc"},
        {"byte-order mark only", "\xEF\xBB\xBF"},
        {"byte-order mark then blank line", "\xEF\xBB\xBF\n"},
        {"byte-order mark then a skipped line", "\xEF\xBB\xBF" "abc\n52,5,1\n"},
        {"byte-order mark, lines counted after it", "\xEF\xBB\xBF" "52,5,1\nabc\n60,5,2\n52,5,3000000000\n"},
        {"byte-order mark later is text", "52,5,1\n\xEF\xBB\xBF" "53,6,2\n"},
        {"byte-order mark twice", "\xEF\xBB\xBF\xEF\xBB\xBF" "52,5,1\n"},
        {"part of a byte-order mark", "\xEF\xBB" "52,5,1\n\xEF" "52,5,1\n"},
        {"first byte of a byte-order mark alone", "\xEF"},
        {"two bytes of a byte-order mark alone", "\xEF\xBB"},
        {"byte-order mark then line ends", "\xEF\xBB\xBF\r\n\r"},
        {"zero byte ends the text", "52,5\0,7\n52,5,7\0" "8\n"s},
        {"zero byte before the second field", "52\0,5,7\n"s},
        {"zero byte lines are skipped, not blank", "\0\n\0abc\n \0 \n,\0,\n"s},
        {"zero byte after the record", "52,5,7\0abc,def\n"s},
        {"blank lines of every kind", "\n \n\t\n\v\n\f\n,\n,,, ,\t,\v\f\n"},
        {"white space fields are fields", "52, ,5,1\n52,\t,5\n"},
        {"commas everywhere", ",,,52,,,5,,,7,,,\n,52,5,7,\n52,,5,,7\n"},
        {"only two fields", "52,5\n52.5,5.5,\n"},
        {"more than three fields", "52,5,7,8,9\n52,5,x,8\n"},
        {"tab and semicolon are not separators", "52\t5\t7\n52;5;7\n52 5 7\n"},
        {"numbers end at the first character that cannot continue them", "52.0N,5.0E,7\n52.0N,5.0Ex1\n52.0N,5.1Z\n"},
        {"incomplete exponents", "5.0E,5\n5,5.0e+\n5e-,5\n5,5E5\n"},
        {"rest of a field is ignored", "52.0 5.0,5.0 x,7 8\n"},
        {"leading white space of a field", " \t\v\f52,\r5\n"},
        {"hexadecimal", "0x10,0x1.8p3,0x10\n0X.8P-1,0x1p-149,1\n0x,5,1\n0x1p,5,1\n"},
        {"infinity and nan", "inf,-INFINITY,1\ninfx,nan,2\nnan(abc_1),-nan(),3\ninfin,5,4\nnan(,5,5\nnan(a b),5\n"},
        {"huge and tiny", "1e39,-1e39,1\n1e-50,-1e-50,2\n1e-45,-1e-45\n3.4028235e38,3.40282357e38\n"},
        {"integers", "52,5,2147483648\n52,5,-2147483649\n52,5,0x10\n52,5,7.9\n52,5,+\n52,5,-7\n52,5, 7\n"},
        {"signs", "+52,-5\n-+52,5\n+-5,5\n--5,5\n"},
        {"points", ".5,5.\n.,5\n5..5,5\n1.2.3,4\n"},
        {"bytes of high value", "52\xFF,5,1\n\xFF,5,1\n52,5\x80\n\x80\x81\xFE\n"},
        {"non-breaking and other spaces are text", "\xA0" "52,5\n\x85" "52,5\n"},
        {"first skipped line after blank lines", "\n\n  \n52,5\nfoo\nbar\n"},
        {"one field lines", "52\n53,\n,54\n"},
        // Warnings: the 32-bit values decide, edges included.
        {"area edges are inside", "50,2,1\n56,8,2\n50,8\n56,2\n50.0000001,7.9999999\n"},
        {"just outside the area", "52,5\n49.99999,5\n56.00001,5\n52,1.99999\n52,8.00001\n-52,-5\n"},
        {"a value rounding onto the edge is inside", "49.9999999,2\n56.0000001,8.0000001\n"},
        {"nan and infinity are outside", "nan,5\n52,inf\n-inf,5\n52,nan(1)\n"},
        {"outside the area far into the input", "\n\n52,5\nabc\n53,6\n10,10,1\n52,5\n60,5\n"},
        {"saturated integers", "52,5,7\n52,5,2147483648\n52,5,-2147483649\n52,5,99999999999999999999\n"},
        {"the ends of the range are not saturated", "52,5,2147483647\n52,5,-2147483648\n52,5,-0000002147483648\n"},
        {"a saturated number without a record is nothing", "52,x,99999999999\n52,5,7,99999999999\n"},
        {"saturated and outside on one line", "abc\n80,5,-99999999999\n"},
    };
    return inputs;
}

TEST(ReaderAgainstReference, EveryRuleOnItsOwn) {
    for (const NamedInput& input : RuleInputs()) ExpectSameEverywhere(input.bytes, EverySetting(), input.name);
}

// Lines around a held length of 16 bytes: numbers ending at the 15th,
// 16th and 17th byte, zero bytes on either side of the cut, blank held
// parts with text after them, fields past the cut, every line end.
std::vector<NamedInput> HeldLineInputs(std::size_t held) {
    struct Line {
        std::string name;
        std::string text;
    };
    std::vector<Line> lines;
    auto digits = [](std::size_t n) {
        std::string s;
        for (std::size_t i = 0; i < n; ++i) s.push_back(static_cast<char>('1' + i % 9));
        return s;
    };
    for (std::size_t length = held - 2; length <= held + 2; ++length) {
        const std::string at = " to byte " + std::to_string(length);
        lines.push_back({"z" + at, "52,5," + digits(length - 5)});
        lines.push_back({"z then a space" + at, "52,5," + digits(length - 6) + " "});
        lines.push_back({"z after spaces" + at, "52,5," + std::string(length - 7, ' ') + "-7"});
        lines.push_back({"longitude" + at, "52,5." + digits(length - 5)});
        lines.push_back({"longitude then a comma" + at, "52,5." + digits(length - 6) + ","});
        lines.push_back({"longitude with a letter after" + at, "52,5." + digits(length - 6) + "N"});
        lines.push_back({"exponent of the longitude" + at, "52,5.0e" + std::string(length - 7, '0')});
        lines.push_back({"latitude" + at, "5" + std::string(length - 1, '0')});
        lines.push_back({"infinity" + at, "52," + std::string(length - 11, ' ') + "infinity"});
        lines.push_back({"inf" + at, "52," + std::string(length - 6, ' ') + "inf"});
        lines.push_back({"blanks" + at, std::string(length, ',')});
        lines.push_back({"blanks then text" + at, std::string(length - 1, ' ') + "x"});
        lines.push_back({"zero byte" + at, "52,5,1" + std::string(length - 7, '2') + "\0"s});
        lines.push_back({"zero byte then a long tail" + at, "52,5,7" + std::string(length - 7, ' ') + "\0"s + "9999"});
        lines.push_back({"fourth field" + at, "52,5,7," + std::string(length - 7, '8')});
    }
    lines.push_back({"fields past the cut", "52,5,7" + std::string(held, ' ') + ",8,9"});
    lines.push_back({"second field past the cut", "52" + std::string(held, ' ') + ",5,7"});
    lines.push_back({"record then a long blank tail", "52,5,7" + std::string(3 * held, ' ')});
    lines.push_back({"long blank line with a zero byte far along", std::string(2 * held, ' ') + "\0"s});
    lines.push_back({"long blank line", std::string(5 * held, ' ') + std::string(held, '\t')});
    lines.push_back({"long line of digits", "52,5." + std::string(10 * held, '1')});
    lines.push_back({"long skipped line", std::string(7 * held, 'x')});

    std::vector<NamedInput> inputs;
    for (const Line& line : lines) {
        for (const char* end : {"\n", "\r\n", "\r"})
            inputs.push_back({line.name + ", " + Printable(end), "51,4,1\n" + line.text + end + "53,6,2" + end});
        inputs.push_back({line.name + ", last line", "51,4,1\r" + line.text});
    }
    return inputs;
}

TEST(ReaderAgainstReference, LinesLongerThanWhatIsHeld) {
    const std::size_t held = 16;
    std::vector<EngineSettings> settings;
    for (std::size_t perWorker : {std::size_t{1}, std::size_t{2}, std::size_t{5}, std::size_t{8}, std::size_t{16},
                                  std::size_t{17}, std::size_t{18}, std::size_t{33}, kBytesPerWorker}) {
        settings.push_back({1, perWorker, kAll, held});
        settings.push_back({perWorker % 2 == 0 ? 2 : 7, perWorker, perWorker % 3 == 0 ? std::size_t{1} : std::size_t{7}, held});
    }
    for (const NamedInput& input : HeldLineInputs(held)) ExpectSameEverywhere(input.bytes, settings, input.name);
}

// Held lengths from 1 byte up, on short inputs of every kind of line.
TEST(ReaderAgainstReference, AnyHeldLength) {
    InputGenerator gen(6502);
    for (std::size_t held = 1; held <= 70; ++held) {
        const std::string input = gen.Document(300 + gen.Below(600), true);
        const std::vector<EngineSettings> settings = {{1, 1, kAll, held},
                                                      {2, 1 + gen.Below(2 * held), gen.OneIn(2) ? kAll : 1, held},
                                                      {7, 1 + gen.Below(3 * held), 7, held},
                                                      {1, 4096, kAll, held}};
        ExpectSameEverywhere(input, settings, "lines held to " + std::to_string(held));
    }
}

// Each document with a few of the settings in turn, so that every setting
// meets many documents.
std::vector<EngineSettings> SettingsInTurn(std::size_t i, std::size_t count) {
    const std::vector<EngineSettings>& all = EverySetting();
    std::vector<EngineSettings> some;
    for (std::size_t k = 0; k < count; ++k) some.push_back(all[(i * count + k) % all.size()]);
    return some;
}

TEST(ReaderAgainstReference, RandomAdversarialDocuments) {
    InputGenerator gen(20240611);
    for (std::size_t i = 0; i < 120; ++i) {
        const std::string input = gen.Document(gen.Below(8000), true);
        ExpectSameEverywhere(input, SettingsInTurn(i, 5), "document " + std::to_string(i));
    }
}

// Lines of the shape the one-pass reader takes, and the ones just beside
// it, each far enough from the piece's ends to be looked at that way: how
// many digits on each side of each point (up to the 15 it takes and
// beyond), integers with leading zeros and of nine digits, every line
// end, and one byte changed to another that numbers or lines are made of.
TEST(ReaderAgainstReference, CommonLinesAndTheirNearMisses) {
    InputGenerator gen(19);
    auto digits = [&](std::size_t count) {
        std::string text;
        for (std::size_t i = 0; i < count; ++i) text += static_cast<char>('0' + gen.Below(10));
        return text;
    };
    auto decimal = [&] {
        const std::size_t before = gen.OneIn(4) ? 1 + gen.Below(9) : 1 + gen.Below(3);
        const std::size_t after = gen.OneIn(3) ? 1 + gen.Below(17) : 5 + gen.Below(4);
        return digits(before) + "." + digits(after);
    };
    const char* const ends[] = {"\n", "\r\n", "\r", "\n\r"};
    const char kBytes[] = "0123456789.,-+eE \t\r\n\0x";
    for (int document = 0; document < 40; ++document) {
        std::string input(20 + gen.Below(20), ' ');
        input += "\n";
        for (int i = 0; i < 400; ++i) {
            std::string line = decimal() + "," + decimal() + "," + digits(1 + gen.Below(gen.OneIn(5) ? 10 : 7));
            if (gen.OneIn(6)) line = decimal() + "," + decimal();
            if (gen.OneIn(4)) line[gen.Below(line.size())] = kBytes[gen.Below(sizeof kBytes - 1)];
            input += line + ends[gen.OneIn(3) ? gen.Below(4) : 0];
        }
        input += std::string(gen.Below(50), ' ');
        ExpectSameEverywhere(input, SettingsInTurn(static_cast<std::size_t>(document), 3),
                             "common lines " + std::to_string(document));
    }
}

TEST(ReaderAgainstReference, RandomBytes) {
    InputGenerator gen(77);
    for (std::size_t i = 0; i < 100; ++i) {
        const std::string input = i % 2 == 0 ? gen.RandomBytes(gen.Below(4000)) : gen.ShortMix(4000);
        ExpectSameEverywhere(input, SettingsInTurn(i, 5), "random bytes " + std::to_string(i));
    }
}

// Blank lines of exactly `length` bytes (line ends included), cheap to read,
// to bring the next byte to a chosen offset.
void AppendBlankPadding(std::string& s, std::size_t length, InputGenerator& gen) {
    while (length > 0) {
        const std::size_t line = length > 4096 ? 1024 + gen.Below(3072) : length;
        const std::string end = line >= 2 && gen.OneIn(3) ? "\r\n" : (gen.OneIn(2) ? "\r" : "\n");
        std::string text(line - end.size(), ' ');
        for (std::size_t i = 0; i < text.size(); i += 1 + gen.Below(40)) text[i] = ",\t\v\f"[gen.Below(4)];
        s += text + end;
        length -= line;
    }
}

struct BoundaryFeature {
    const char* name;
    std::string bytes;
    std::size_t pivot;  // the byte of `bytes` to land on the boundary
};

const std::vector<BoundaryFeature>& BoundaryFeatures() {
    static const std::vector<BoundaryFeature> features = {
        {"CR LF split: CR before", "53.1,6.2,1\r\n", 11},
        {"CR LF split: CR on", "53.1,6.2,1\r\n", 10},
        {"lone CRs", "53.1,6.2,1\r54,7,2\r", 11},
        {"line starts on it", "53.1,6.2,1\n", 11},
        {"inside a number", "53.123456789,6.987654321,123456\n", 6},
        {"at an exponent", "53.1,6.2e1,-77\n", 8},
        {"inside infinity", "infinity,nan(abc),3\n", 5},
        {"after an incomplete exponent", "5.0E,6,7\n", 4},
        {"on a zero byte", "53,6\0,7\r\n"s, 4},
        {"in blank lines", "\r\r\n\n \t\v\f,,\r\n", 2},
        {"in a skipped line", "abc\r", 1},
        {"in a comma run", ",,,53,,,6,,,7,,,\n", 7},
        {"in a hexadecimal number", "0x1.8p3,0X1P-2,0x10\r\n", 5},
        {"in a byte-order mark that is text", "\xEF\xBB\xBF" "53,6,1\n", 1},
        {"in a record outside the area", "60.5,9.5,4\r\n", 3},
        {"in a saturated integer", "53,6,-99999999999\n", 9},
        {"in a line longer than what is held", "53,6," + std::string(300, '7') + "\r\n", 200},
        {"CR of a long line", "53,6," + std::string(300, '7') + "\r\n", 305},
    };
    return features;
}

// Builds an input with one feature after another, each with its pivot on
// a multiple of `spacing` plus -2..2, with a random window of lines before
// it. A feature that does not fit in its spacing follows the one before.
std::string FeaturesEvery(std::size_t spacing, std::size_t count, std::size_t featureIndex, std::uint64_t seed) {
    const std::vector<BoundaryFeature>& features = BoundaryFeatures();
    InputGenerator gen(seed);
    std::string input;
    for (std::size_t i = 1; i <= count; ++i) {
        const BoundaryFeature& feature = features[featureIndex == kAll ? i % features.size() : featureIndex];
        const std::size_t onBoundary = i * spacing + (i % 5) - 2;
        std::string window = gen.Document(gen.Below(spacing / 4), true);
        if (window.compare(0, 3, "\xEF\xBB\xBF") == 0) window.erase(0, 3);
        if (!window.empty() && window.back() != '\n' && window.back() != '\r') window += "\n";
        if (input.size() + window.size() + feature.pivot > onBoundary) window.clear();
        if (input.size() + feature.pivot < onBoundary)
            AppendBlankPadding(input, onBoundary - feature.pivot - input.size() - window.size(), gen);
        input += window + feature.bytes;
    }
    return input + "53,6,1";
}

// Blocks of 4200 bytes, whatever the thread count, so that each feature
// falls on block ends at every offset from -2 to 2; one block is read as
// one piece, since the workers share only blocks of 64 KiB and more.
TEST(ReaderAgainstReference, FeaturesOnBlockBoundaries) {
    const std::size_t block = 4200;
    const std::vector<EngineSettings> settings = {
        {1, block, kAll, kMaxHeldLine}, {2, block / 2, kAll, kMaxHeldLine}, {7, block / 7, kAll, kMaxHeldLine},
        {1, block / 4, kAll, kMaxHeldLine}, {2, block / 2, kAll, 256}, {7, block / 7, kAll, 4000},
    };
    for (std::size_t f = 0; f < BoundaryFeatures().size(); ++f) {
        const std::string input = FeaturesEvery(block, 25, f, 4242 + f);
        ExpectSameConversion(input, settings, BoundaryFeatures()[f].name);
    }
}

// Blocks of 7 x 10000 bytes cut into 28 pieces for seven workers: every
// feature in turn on the block ends, and many on or near the piece ends.
TEST(ReaderAgainstReference, SeveralRoundsOfBlocksForSevenWorkers) {
    const std::string onBlocks = FeaturesEvery(70000, 14, kAll, 2718);
    const std::string dense = FeaturesEvery(97, 6000, kAll, 3141);
    for (const std::string* input : {&onBlocks, &dense}) {
        ExpectSameConversion(*input,
                             {{7, 10000, kAll, kMaxHeldLine}, {7, 10000, kAll, 256}, {2, 40000, kAll, kMaxHeldLine},
                              {7, 10000, 4096, kMaxHeldLine}},
                             input == &onBlocks ? "features on block ends" : "features every 97 bytes");
    }
}

TEST(ReaderAgainstReference, InputEndingAtOrNearABlockEnd) {
    const std::string tails[] = {"53,6,7", "53,6,7\r", "53,6,7\r\n", "53,6,7\n", "abc", "\0"s, "\r", "\n", "5.0E",
                                 "53,6," + std::string(40, '7'), "53,6," + std::string(40, '7') + "\r"};
    InputGenerator gen(9);
    for (std::size_t block : {std::size_t{64}, std::size_t{1000}}) {
        for (const std::string& tail : tails) {
            for (std::size_t end : {3 * block - 1, 3 * block, 3 * block + 1}) {
                std::string input = "52,5,1\n";
                AppendBlankPadding(input, end - tail.size() - input.size() - 1, gen);
                input += "\n" + tail;
                ExpectSameConversion(input,
                                     {{1, block, kAll, kMaxHeldLine}, {2, block / 2, kAll, kMaxHeldLine},
                                      {1, block, kAll, 32}, {2, block / 2, kAll, 50}},
                                     "ends in " + Printable(tail) + " at " + std::to_string(input.size()));
            }
        }
    }
    // The end of a block cut into pieces: a CR as its last byte, alone or
    // with the LF just past it.
    for (const std::string tail : {"53,6,7\r", "53,6,7\r\n"}) {
        std::string input = "52,5,1\n";
        const std::size_t carriageReturnAt = 2 * 70000 - 1;
        AppendBlankPadding(input, carriageReturnAt - 6 - input.size() - 1, gen);
        input += "\n" + tail;
        ExpectSameConversion(input, {{7, 10000, kAll, kMaxHeldLine}}, "round of seven ends in " + Printable(tail));
    }
}

// The only skipped line, the only record outside the area and the only
// saturated integer deep into the input, after many line ends of every
// kind: their numbers must count every line of every earlier block and piece.
TEST(ReaderAgainstReference, OnlyWarningsFarIntoTheInput) {
    // Mostly blank lines, which count but cost the reference little, and records among them.
    const char* const ends[] = {"\n", "\r\n", "\r", "\r\n", "\n", "\r", "\r"};
    const char* const blanks[] = {"", " ", ",", "\t,\t", ",,", "\v\f"};
    std::string filler;
    for (int i = 0; filler.size() < 600 * kKiB; ++i) {
        if (i % 16 == 0) {
            filler += std::to_string(50 + i % 5) + ".25" + std::to_string(i % 997) + ", " + std::to_string(3 + i % 5) +
                      ".75" + std::to_string(i % 991) + ", " + std::to_string(i);
        } else {
            filler += blanks[i % 6];
        }
        filler += ends[i % 7];
    }
    struct Late {
        const char* what;
        std::string line;
    };
    for (const Late& late : {Late{"skipped line", "not a line with a position\r\n"},
                             Late{"outside the area", "61.5,5.5,1\r"}, Late{"saturated", "52,5,9999999999\n"}}) {
        std::string input = filler;
        std::size_t lineStart = input.find_first_of("\r\n", 500 * kKiB + 7);
        lineStart = input.find_first_not_of("\r\n", lineStart);
        input.insert(lineStart, late.line);
        ExpectSameConversion(input,
                             {{1, kBytesPerWorker, kAll, kMaxHeldLine}, {7, 10000, kAll, kMaxHeldLine},
                              {2, 4096, kAll, kMaxHeldLine}, {1, 1000, 4096, kMaxHeldLine}, {7, 12000, kAll, 100}},
                             std::string("only one ") + late.what);
    }
}

// The shortest lines that give records, as many as the bytes allow: the
// most records any block or piece can hold.
TEST(ReaderAgainstReference, DensestRecords) {
    std::string input;
    const char* const lines[] = {"0,0\n", "1,2\r", "3,4\n", "5,6\r", "7,8\n"};
    for (int i = 0; input.size() < 300 * kKiB; ++i) input += lines[i % 5];
    input += "9,9";
    ExpectSameEverywhere(input,
                         {{1, kBytesPerWorker, kAll, kMaxHeldLine}, {7, 10000, kAll, kMaxHeldLine},
                          {2, 33000, kAll, kMaxHeldLine}, {1, 3, kAll, kMaxHeldLine}, {7, 10000, kAll, 3}},
                         "records of three characters");
}

// The default blocks of 2 MiB per worker, several of them.
TEST(ReaderAgainstReference, LargeDocuments) {
    InputGenerator gen(1234);
    ExpectSameConversion(gen.Document(4 * kKiB * kKiB + 300 * kKiB, false),
                         {{1, kBytesPerWorker, kAll, kMaxHeldLine}, {2, kBytesPerWorker, kAll, kMaxHeldLine}},
                         "mostly ordinary records");
    ExpectSameConversion(gen.Document(kKiB * kKiB, true),
                         {{1, kBytesPerWorker, kAll, kMaxHeldLine}, {7, 20000, kAll, kMaxHeldLine},
                          {7, 20000, kAll, 300}, {2, 100000, 4096, 1000}},
                         "adversarial lines");
}

// Lines and fields much longer than a block: held whole when they are not
// longer than what is held, read as their first part when they are.
TEST(ReaderAgainstReference, LinesAndFieldsLongerThanABlock) {
    const std::size_t n = 9000;
    const std::vector<NamedInput> inputs = {
        {"long field of digits", "52." + std::string(n, '0') + "1,5,1\n53,6,2\n"},
        {"long field rounding at its far end", "52.00000190734863281250" + std::string(n, '0') + "1,5,1\n"},
        {"long integer field", "52,5," + std::string(n, '9') + "\n52,5,-" + std::string(n, '9') + "\n"},
        {"long run of white space before a field", std::string(n, ' ') + "52," + std::string(n, '\t') + "5,1\n"},
        {"long run of commas", std::string(n, ',') + "52" + std::string(n, ',') + "5,1\n"},
        {"long skipped line", std::string(n, 'x') + "\n52,5,1\n" + std::string(n, 'y')},
        {"long blank line", std::string(n, ' ') + "\r\n" + std::string(n, ',') + "\r52,5,1\r"},
        {"zero byte far into a long line", "52,5,1" + std::string(n, ' ') + "\0"s + std::string(n, 'x') + "\n"},
        {"long nan", "nan(" + std::string(n, 'a') + "),5\n"},
        {"long tail after a number", "52" + std::string(n, 'N') + ",5\n"},
        {"huge number of digits", std::string(n, '5') + ",5\n0." + std::string(n, '0') + "5,5\n"},
        {"exponent far beyond any float, balanced by the digits",
         "1" + std::string(20 * n, '0') + "e-1000000,5,1\n52,0." + std::string(20 * n, '0') + "5e180001,2\n"},
    };
    std::vector<EngineSettings> settings;
    for (std::size_t held : {kMaxHeldLine, n + 20, n / 2, std::size_t{200}}) {
        settings.push_back({1, 1000, kAll, held});
        settings.push_back({2, 333, 7, held});
        settings.push_back({7, 150, 4096, held});
    }
    for (const NamedInput& input : inputs) ExpectSameEverywhere(input.bytes, settings, input.name);
}

// Longer than the default held line: the default settings read such lines
// as their first MiB.
TEST(ReaderAgainstReference, LinesLongerThanTheDefaultHeldLine) {
    const std::size_t n = kMaxHeldLine + kMaxHeldLine / 4;
    const std::vector<NamedInput> inputs = {
        {"long field of digits", "52,5." + std::string(n, '1') + "\n53,6,2\n"},
        {"digits to the cut and a zero byte after", "52,5," + std::string(kMaxHeldLine - 5, '1') + "\0"s + "\n"},
        {"long blank line then text", std::string(n, ' ') + "x\r\n52,5,1\r"},
        {"a record then a long tail", "52,5,1" + std::string(n, ' ') + ",2\n"},
    };
    for (const NamedInput& input : inputs) {
        ExpectSameConversion(input.bytes,
                             {{1, kBytesPerWorker, kAll, kMaxHeldLine}, {2, kBytesPerWorker, 4096, kMaxHeldLine},
                              {7, 200000, kAll, kMaxHeldLine}},
                             input.name);
    }
}

// A line longer than what is held that starts after a line end in the
// same block and runs past the block's end must go the long-line way at
// once: kept for the next block it would not fit the room in front of it.
// The default settings meet this with any line over 1 MiB that starts
// early in a 2 MiB block.
TEST(ReaderAgainstReference, LongLineThatStartsAfterALineEndInItsBlock) {
    ExpectSameConversion("\nxxx", {{1, 4, kAll, 1}}, "smallest: 4-byte blocks, lines held to 1 byte");
    ExpectSameConversion("52,5,1\n" + std::string(40, 'x') + "\n53,6,2\n", {{1, 32, kAll, 16}, {2, 16, 7, 16}},
                         "a long line after a record");
    ExpectSameConversion("52,5,1\n" + std::string(kBytesPerWorker + kMaxHeldLine, 'x') + "\n53,6,2\n",
                         {{1, kBytesPerWorker, kAll, kMaxHeldLine}}, "default settings");
}

// The start of the input is held whole however little of a line is, so a
// byte-order mark that arrives a byte at a time is still one.
TEST(ReaderAgainstReference, ByteOrderMarkInPiecesWithLinesHeldToOneByte) {
    ExpectSameConversion("\xEF\xBB\xBF\n", {{1, 1, 1, 1}, {1, 1, kAll, 1}, {2, 1, 1, 1}},
                         "byte-order mark then a blank line");
}

class SilentNotifier final : public Notifier {
public:
    void Show(const Notice&) override {}
};

// The whole conversion as the front ends run it, files in and out.
TEST(ReaderAgainstReference, ConvertFilesWritesTheSameFile) {
    InputGenerator gen(555);
    const std::string inputs[] = {gen.Document(20000, true), gen.Document(300 * kKiB, false)};
    for (const std::string& input : inputs) {
        const harness::Conversion expected = harness::ReferenceConversion(input);
        for (int threads : {1, 2, 7, 0}) {  // 0: none chosen, one per hardware thread
            for (std::size_t perWorker : {kBytesPerWorker, std::size_t{1000}, std::size_t{10000}}) {
                const std::size_t readChunk = perWorker == 1000 ? 4096 : kAll;
                SCOPED_TRACE(std::to_string(input.size()) + " bytes, " + std::to_string(threads) + " thread(s), " +
                             std::to_string(perWorker) + " bytes per worker, reads of " + std::to_string(readChunk));
                MemoryFiles files;
                files.files["in.csv"] = input;
                files.readChunk = readChunk;
                ConversionRequest request;
                request.inputPath = "in.csv";
                request.outputPath = "out.txt";
                if (threads != 0) request.options.threads = threads;
                request.stream.bytesPerWorker = perWorker;
                SilentNotifier notifier;
                const ConversionOutcome outcome = ConvertFiles(request, files, notifier);
                EXPECT_EQ(outcome.status, ConversionStatus::Converted);
                harness::Conversion actual;
                actual.lines = outcome.report.lines;
                actual.records = outcome.report.records;
                actual.skipped = outcome.report.skipped;
                actual.outsideArea = outcome.report.outsideArea;
                actual.saturated = outcome.report.saturated;
                actual.output = files.files["out.txt"];
                const std::string difference = harness::ConversionDifference(input, kMaxHeldLine, expected, actual);
                EXPECT_TRUE(difference.empty()) << difference;
            }
        }
    }
}

}  // namespace
