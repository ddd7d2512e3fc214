// The engine's reader and writer against the reference, on inputs built to
// break them: every line-end and field rule, block and thread boundaries
// falling on every kind of byte, very long lines, random bytes.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "convert.h"
#include "harness.h"
#include "input_generator.h"

namespace {

using namespace std::string_literals;

constexpr std::size_t kMiB = std::size_t{1} << 20;

void ExpectSameEverywhere(const std::string& input, const std::string& label, bool chunkToo = true) {
    ExpectSameConversion(input, {1, 2, 7}, label);
    if (chunkToo && input.compare(0, 3, "\xEF\xBB\xBF") != 0) ExpectSameChunk(input, label);
}

struct NamedInput {
    const char* name;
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
    };
    return inputs;
}

TEST(ReaderAgainstReference, EveryRuleOnItsOwn) {
    for (const NamedInput& input : RuleInputs()) ExpectSameEverywhere(input.bytes, input.name);
}

TEST(ReaderAgainstReference, RandomAdversarialDocuments) {
    InputGenerator gen(20240611);
    for (int i = 0; i < 120; ++i) {
        std::string input = gen.Document(gen.Below(8000), true);
        ExpectSameEverywhere(input, "document " + std::to_string(i));
    }
}

TEST(ReaderAgainstReference, RandomBytes) {
    InputGenerator gen(77);
    for (int i = 0; i < 100; ++i) {
        std::string input = i % 2 == 0 ? gen.RandomBytes(gen.Below(4000)) : gen.ShortMix(4000);
        ExpectSameEverywhere(input, "random bytes " + std::to_string(i));
    }
}

// Blank lines of exactly `length` bytes (line ends included), cheap to read,
// to bring the next byte to a chosen offset.
void AppendBlankPadding(std::string& s, std::size_t length, InputGenerator& gen) {
    while (length > 0) {
        std::size_t line = length > 4096 ? 1024 + gen.Below(3072) : length;
        std::string end = line >= 2 && gen.OneIn(3) ? "\r\n" : (gen.OneIn(2) ? "\r" : "\n");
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
    };
    return features;
}

// The engine reads blocks of 2 MiB per worker and splits work between
// threads; the boundaries between blocks and shares are not observable, so
// each feature is put every 256 KiB at offsets -2..2 from the round
// position, which covers the multiples of 2 MiB and equal shares of up to
// seven threads.
TEST(ReaderAgainstReference, FeaturesOnBlockAndThreadBoundaries) {
    const std::vector<BoundaryFeature>& features = BoundaryFeatures();
    InputGenerator gen(4242);
    const std::size_t spacing = 256 * 1024;
    const std::size_t size = 10 * kMiB + kMiB / 2;
    for (const BoundaryFeature& feature : features) {
        std::string input;
        input.reserve(size + kMiB);
        for (std::size_t i = 1; i * spacing < size; ++i) {
            const std::size_t target = i * spacing + (i % 5) - 2 - feature.pivot;
            std::string window = gen.Document(200 + gen.Below(600), true);
            if (window.compare(0, 3, "\xEF\xBB\xBF") == 0) window.erase(0, 3);
            if (!window.empty() && window.back() != '\n' && window.back() != '\r') window += "\n";
            AppendBlankPadding(input, target - input.size() - window.size(), gen);
            input += window + feature.bytes;
        }
        input += "53,6,1";
        ExpectSameEverywhere(input, feature.name, false);
    }
}

// More input than seven workers take in one round of blocks, every feature
// in turn on the round positions.
TEST(ReaderAgainstReference, SeveralRoundsOfBlocksForSevenWorkers) {
    const std::vector<BoundaryFeature>& features = BoundaryFeatures();
    InputGenerator gen(2718);
    const std::size_t spacing = 256 * 1024;
    const std::size_t size = 31 * kMiB;
    std::string input;
    input.reserve(size + kMiB);
    for (std::size_t i = 1; i * spacing < size; ++i) {
        const BoundaryFeature& feature = features[i % features.size()];
        const std::size_t target = i * spacing + (i / 8) % 5 - 2 - feature.pivot;
        std::string window = gen.Document(100 + gen.Below(300), true);
        if (window.compare(0, 3, "\xEF\xBB\xBF") == 0) window.erase(0, 3);
        if (!window.empty() && window.back() != '\n' && window.back() != '\r') window += "\n";
        AppendBlankPadding(input, target - input.size() - window.size(), gen);
        input += window + feature.bytes;
    }
    ExpectSameConversion(input, {7, 3}, "31 MiB of features on block positions");
}

TEST(ReaderAgainstReference, InputEndingAtOrNearABlockEnd) {
    const std::string tails[] = {"53,6,7", "53,6,7\r", "53,6,7\r\n", "53,6,7\n", "abc", "\0"s, "\r", "\n", "5.0E"};
    InputGenerator gen(9);
    for (std::size_t end : {2 * kMiB, 4 * kMiB}) {
        for (const std::string& tail : tails) {
            for (int offset = end == 2 * kMiB ? -1 : 0; offset <= (end == 2 * kMiB ? 1 : 0); ++offset) {
                std::string input = "52,5,1\n";
                AppendBlankPadding(input, end + static_cast<std::size_t>(offset) - tail.size() - input.size() - 1, gen);
                input += "\n" + tail;
                ExpectSameEverywhere(input, "ends in " + Printable(tail) + " at " + std::to_string(input.size()),
                                     false);
            }
        }
    }
    // The end of one whole round of blocks for seven workers: a CR as its
    // last byte, alone or with the LF just past it.
    for (const std::string tail : {"53,6,7\r", "53,6,7\r\n"}) {
        std::string input = "52,5,1\n";
        const std::size_t carriageReturnAt = 14 * kMiB - 1;
        AppendBlankPadding(input, carriageReturnAt - 6 - input.size() - 1, gen);
        input += "\n" + tail;
        ASSERT_EQ(input[carriageReturnAt], '\r');
        ExpectSameConversion(input, {7}, "round of seven ends in " + Printable(tail));
    }
}

// The only skipped line deep into the input, after many line ends of every
// kind: its number must count every line of every earlier block and share.
TEST(ReaderAgainstReference, OnlySkippedLineFarIntoTheInput) {
    // Mostly blank lines, which count but cost the reference little, and records among them.
    const char* const ends[] = {"\n", "\r\n", "\r", "\r\n", "\n", "\r", "\r"};
    const char* const blanks[] = {"", " ", ",", "\t,\t", ",,", "\v\f"};
    std::string filler;
    for (int i = 0; filler.size() < 6 * kMiB + kMiB / 2; ++i) {
        if (i % 16 == 0) {
            filler += std::to_string(50 + i % 5) + ".25" + std::to_string(i % 997) + ", " + std::to_string(3 + i % 6) +
                      ".75" + std::to_string(i % 991) + ", " + std::to_string(i);
        } else {
            filler += blanks[i % 6];
        }
        filler += ends[i % 7];
    }
    for (std::size_t at : {6 * kMiB + 7}) {
        std::string input = filler;
        std::size_t lineStart = input.find_first_of("\r\n", at);
        lineStart = input.find_first_not_of("\r\n", lineStart);
        input.insert(lineStart, "not a line with a position\r\n");
        ExpectSameEverywhere(input, "skipped line near byte " + std::to_string(at), false);
    }
}

// The shortest lines that give records, as many as the bytes allow: the
// most records any block or share can hold.
TEST(ReaderAgainstReference, DensestRecords) {
    std::string input;
    const char* const lines[] = {"0,0\n", "1,2\r", "3,4\n", "5,6\r", "7,8\n"};
    for (int i = 0; input.size() < 2 * kMiB + 64 * 1024; ++i) input += lines[i % 5];
    input += "9,9";
    ExpectSameEverywhere(input, "records of three characters", false);
}

TEST(ReaderAgainstReference, LargeDocuments) {
    InputGenerator gen(1234);
    ExpectSameEverywhere(gen.Document(4 * kMiB + kMiB / 2, false), "mostly ordinary records", false);
    ExpectSameEverywhere(gen.Document(2 * kMiB + kMiB / 2, true), "adversarial lines", false);
}

TEST(ReaderAgainstReference, LinesAndFieldsLongerThanABlock) {
    const std::size_t n = 5 * kMiB / 2;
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
    };
    for (const NamedInput& input : inputs) ExpectSameEverywhere(input.bytes, input.name);
}

class SilentNotifier final : public Notifier {
public:
    void Show(const Notice&) override {}
};

// The whole conversion as the front ends run it, streams in and out.
TEST(ReaderAgainstReference, ConvertFilesWritesTheSameFile) {
    InputGenerator gen(555);
    const std::string inputs[] = {gen.Document(20000, true), gen.Document(3 * kMiB, false)};
    for (const std::string& input : inputs) {
        const Conversion expected = ReferenceConversion(input);
        for (int threads : {1, 2, 7, 0}) {  // 0: one per hardware thread
            SCOPED_TRACE(std::to_string(input.size()) + " bytes, " + std::to_string(threads) + " thread(s)");
            std::FILE* in = std::tmpfile();
            std::FILE* out = std::tmpfile();
            ASSERT_TRUE(in != nullptr && out != nullptr);
            std::fwrite(input.data(), 1, input.size(), in);
            std::rewind(in);
            ConversionRequest request;
            request.inputStream = in;
            request.outputStream = out;
            request.threads = threads;
            SilentNotifier notifier;
            ConversionOutcome outcome = ConvertFiles(request, notifier);
            EXPECT_EQ(outcome.status, ConversionStatus::Converted);
            EXPECT_EQ(outcome.recordsStored, expected.records);
            EXPECT_EQ(outcome.linesSkipped, expected.skipped);
            EXPECT_EQ(outcome.firstSkippedLine, expected.firstSkippedLine);
            std::fflush(out);
            std::rewind(out);
            std::string written;
            char buffer[1 << 16];
            std::size_t n;
            while ((n = std::fread(buffer, 1, sizeof buffer, out)) > 0) written.append(buffer, n);
            std::fclose(out);
            std::fclose(in);
            EXPECT_EQ(written.size(), expected.output.size());
            EXPECT_TRUE(written == expected.output) << "output file differs";
        }
    }
}

}  // namespace
