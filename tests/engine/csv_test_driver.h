// Runs the CSV format over an input the way the streaming converter does:
// Start on growing prefixes, then blocks cut at CompleteRecordsEnd, each
// split into pieces converted on their own and joined in order. Each call
// gets a copy of exactly its bytes, so that the address sanitizer sees any
// read past them.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "conversion_messages.h"
#include "csv_format.h"
#include "point_transform.h"

// What a refusal is, as the command line's exit status tells it.
enum class ProblemKind { None, Usage, Unreadable };

inline ProblemKind KindOf(const FormatProblem& problem) {
    if (problem.code == FormatProblem::Code::None) return ProblemKind::None;
    return problem.OptionsDoNotFit() ? ProblemKind::Usage : ProblemKind::Unreadable;
}

// The problem in the command line's words.
inline std::string Said(const FormatProblem& problem) {
    static const OptionWords words = {"--csv", "--lat", "--lon", " ",  "COL", "--lat COL --lon COL",
                                      "--wkt", "--x",   "--y",   "--x COL --y COL"};
    return FormatProblemText(problem, words);
}

struct CsvRun {
    bool started = false;
    FormatProblem problem;
    std::string output;
    PieceReport report;
};

inline const PointTransform& PolynomialTransform() {
    static const PointTransform transform{TransformOptions{}};
    return transform;
}

inline std::string Text(const TextBuffer& buffer) { return std::string(buffer.data, buffer.size); }

// `blockSize` bytes are read at a time (Start too), and `pieces` pieces
// made of each block's complete records.
inline CsvRun RunCsv(const CsvOptions& options, const std::string& input, std::size_t blockSize = 1 << 30,
                     int pieces = 1, const PointTransform& transform = PolynomialTransform()) {
    CsvRun run;
    CsvFormat format(options, transform);
    const std::size_t n = input.size();
    std::size_t have = std::min(blockSize, n);
    std::ptrdiff_t consumed;
    for (;;) {
        const std::vector<char> prefix(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(have));
        TextBuffer out;
        consumed = format.Start(prefix.data(), prefix.data() + prefix.size(), have == n, out, run.report, run.problem, kMaxHeldLine);
        if (consumed == RecordFormat::kNeedMoreInput) {
            EXPECT_LT(have, n) << "Start asked for more at the end of the input";
            if (have == n) return run;
            have = std::min(n, have + blockSize);
            continue;
        }
        if (consumed == RecordFormat::kFailed) return run;
        run.output = Text(out);
        break;
    }
    run.started = true;
    std::size_t pos = static_cast<std::size_t>(consumed);
    while (pos < n) {
        std::size_t end = std::min(n, pos + blockSize);
        for (;;) {
            const bool atEnd = end == n;
            const std::vector<char> block(input.begin() + static_cast<std::ptrdiff_t>(pos),
                                          input.begin() + static_cast<std::ptrdiff_t>(end));
            const char* first = block.data();
            const char* last = first + block.size();
            const char* complete = atEnd ? last : format.CompleteRecordsEnd(first, last);
            if (complete == nullptr) {
                end = std::min(n, end + blockSize);
                continue;
            }
            EXPECT_TRUE(complete > first && complete <= last);
            const std::size_t taken = static_cast<std::size_t>(complete - first);
            std::vector<const char*> bounds(static_cast<std::size_t>(pieces) + 1);
            format.SplitPieces(first, complete, pieces, bounds.data());
            EXPECT_EQ(bounds.front(), first);
            EXPECT_EQ(bounds.back(), complete);
            for (int i = 0; i < pieces; ++i) {
                EXPECT_LE(bounds[static_cast<std::size_t>(i)], bounds[static_cast<std::size_t>(i) + 1]);
                const std::size_t from = static_cast<std::size_t>(bounds[static_cast<std::size_t>(i)] - first);
                const std::size_t to = static_cast<std::size_t>(bounds[static_cast<std::size_t>(i) + 1] - first);
                const std::vector<char> piece(block.begin() + static_cast<std::ptrdiff_t>(from),
                                              block.begin() + static_cast<std::ptrdiff_t>(to));
                TextBuffer out;
                PieceReport report;
                EXPECT_TRUE(format.ConvertPiece(piece.data(), piece.data() + piece.size(), out, report));
                run.output += Text(out);
                run.report.Append(report);
            }
            pos += taken;
            break;
        }
    }
    // As the converter: a quote still open at the end refuses the input.
    if (run.report.unclosedQuote.count > 0) {
        run.started = false;
        run.problem.code = FormatProblem::Code::QuoteNeverClosed;
        run.problem.line = run.report.unclosedQuote.firstLine;
    }
    return run;
}
