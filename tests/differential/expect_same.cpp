/*
 * Turns the harness's difference texts into GoogleTest failures: an empty text passes, anything
 * else is reported with the caller's label and the input in printable form. ExpectSameEverywhere
 * runs the whole-stream comparison for the settings first, then the single-piece comparisons once
 * for each distinct held-line length.
 */
#include "expect_same.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <set>

namespace {

// As a read size this stands for no limit; Describe prints it as "all".
constexpr std::size_t kAll = std::string::npos;

}  // namespace

const std::vector<EngineSettings>& EverySetting() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::vector<EngineSettings> settings = [] {
        // {threads, bytes per worker, read size, held line}
        const std::vector<EngineSettings> blocks = {
            {1, kBytesPerWorker, kAll, kMaxHeldLine},
            {2, kBytesPerWorker, 4096, kMaxHeldLine},
            {7, kBytesPerWorker, 7, kMaxHeldLine},
            {1, 1, kAll, kMaxHeldLine},
            {2, 1, 1, kMaxHeldLine},
            {7, 1, 7, kMaxHeldLine},
            {1, 5, 1, kMaxHeldLine},
            {2, 13, kAll, kMaxHeldLine},
            {7, 64, kAll, kMaxHeldLine},
            {1, 4096, 7, kMaxHeldLine},
        };
        std::vector<EngineSettings> all = blocks;
        // Short held lines, with blocks below, at and above them.
        for (std::size_t held : {std::size_t{16}, std::size_t{41}}) {
            // With 16 bytes held, held / 2 gives blocks of 8; with 41 it gives 20. Eight settings
            // for each length, added to the ten above, make 26.
            for (const EngineSettings& s : {EngineSettings{1, 1, kAll, held}, EngineSettings{2, 3, 1, held},
                                            EngineSettings{7, 2, 7, held}, EngineSettings{1, held, kAll, held},
                                            EngineSettings{2, held / 2, kAll, held}, EngineSettings{1, 100, 7, held},
                                            EngineSettings{7, 64, 4096, held}, EngineSettings{2, 4096, kAll, held}})
                all.push_back(s);
        }
        return all;
    }();
    return settings;
}

std::vector<EngineSettings> WithHeldLine(std::vector<EngineSettings> settings, std::size_t maxHeldLine) {
    for (EngineSettings& s : settings) s.maxHeldLine = maxHeldLine;
    return settings;
}

void ExpectSameConversion(const std::string& input, const std::vector<EngineSettings>& settings,
                          const std::string& label) {
    // Of the settings, only the held-line length changes the reference's answer, so one conversion
    // per length serves the others.
    std::map<std::size_t, harness::Conversion> expected;
    int failures = 0;
    for (const EngineSettings& s : settings) {
        auto found = expected.find(s.maxHeldLine);
        if (found == expected.end())
            found = expected.emplace(s.maxHeldLine, harness::ReferenceConversion(input, s.maxHeldLine)).first;
        const std::string difference = harness::EngineDifference(input, found->second, s);
        if (difference.empty()) continue;
        ADD_FAILURE() << label << "\n" << difference << "  input: " << harness::Printable(input);
        // The first few settings that differ tell enough.
        if (++failures == 3) return;
    }
}

void ExpectSamePiece(const std::string& input, std::size_t maxHeldLine, const std::string& label) {
    // A block of exactly the input's size has no terminating zero behind it, so a memory checker
    // can catch a read past the end.
    std::unique_ptr<char[]> bytes(new char[input.size()]);
    if (!input.empty()) std::memcpy(bytes.get(), input.data(), input.size());
    const char* first = bytes.get();
    const char* last = first + input.size();
    // The list is built before the loop starts, so all three checks run even when the first finds
    // a difference.
    for (const std::string& difference :
         {harness::PieceDifference(first, last, maxHeldLine), harness::PreciseDifference(first, last, maxHeldLine, false),
          harness::PreciseDifference(first, last, maxHeldLine, true)})
        EXPECT_TRUE(difference.empty()) << label << "\n" << difference << "  input: " << harness::Printable(input);
}

void ExpectSameEverywhere(const std::string& input, const std::vector<EngineSettings>& settings,
                          const std::string& label) {
    ExpectSameConversion(input, settings, label);
    if (input.compare(0, 3, "\xEF\xBB\xBF") == 0) return;
    // A set, because many settings share a length and the piece checks depend on nothing else in
    // them.
    std::set<std::size_t> held;
    for (const EngineSettings& s : settings) held.insert(s.maxHeldLine);
    for (std::size_t h : held) ExpectSamePiece(input, h, label);
}
