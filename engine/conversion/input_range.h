// One byte range of an input converted as its part of the whole: the tasks
// that convert one large input in parts (Python's wgs84rd.dask) ask
// ConvertFiles for each range, so that a range is opened, refused and
// written as every conversion is, and the ranges' outputs, joined in order,
// are the bytes of one whole conversion.
//
// Each range's format is started on the same first bytes of the input as
// a whole conversion's is, so that the separator, decimal mark and columns
// it finds are the whole file's; only the first range writes what that
// start writes (a byte-order mark, the header row), and only the last what
// the format ends an output with.
#pragma once

#include <cstdint>
#include <string>

#include "file_access.h"
#include "record_format.h"

struct InputRange {
    std::string start;        // the input's first bytes, as many as the format's start needs
    bool startIsWhole = false;  // they are all of the input
    std::int64_t first = 0;   // the range: [first, last) of the input, each a record start
    std::int64_t last = 0;
    bool writeStart = false;  // the first range: the output starts with what the start writes
    bool writeEnd = false;    // the last range: the output ends with what the format ends it with
};

// Whether `start` is all the format may be given to decide its start on:
// all of the input, or more than a line may hold.
bool StartHasAll(const std::string& start, bool startIsWhole);

// [first, last) of `input`, which is read from its start: skipped to
// `first`, then read up to `last` (or the input's end, if it came sooner).
class RangeSource final : public ByteSource {
public:
    RangeSource(ByteSource& input, const InputRange& range) : input_(input), range_(range) {}
    std::ptrdiff_t Read(char* into, std::size_t size, int& error) override;

private:
    ByteSource& input_;
    const InputRange& range_;
    bool skipped_ = false;
    std::int64_t left_ = 0;
};

// A format started on the input's first bytes rather than on the range's:
// the converter's call of Start takes nothing of the range, and writes
// what the start writes only for the first range, as End writes what the
// output ends with only for the last.
class StartedFormat final : public RecordFormat {
public:
    StartedFormat(RecordFormat& format, const InputRange& range) : format_(format), range_(range) {}

    LongLines LongLineRule() const override { return format_.LongLineRule(); }
    void LongRecordProblem(FormatProblem& problem) const override { format_.LongRecordProblem(problem); }
    const char* BlankBytes() const override { return format_.BlankBytes(); }
    std::ptrdiff_t Start(const char*, const char*, bool, TextBuffer& out, PieceReport& report, FormatProblem& problem,
                         std::size_t maxHeldLine) override;
    const char* CompleteRecordsEnd(const char* first, const char* last) const override {
        return format_.CompleteRecordsEnd(first, last);
    }
    void SplitPieces(const char* first, const char* last, int count, const char** bounds) const override {
        format_.SplitPieces(first, last, count, bounds);
    }
    bool ConvertPiece(const char* first, const char* last, TextBuffer& out, PieceReport& report) const override {
        return format_.ConvertPiece(first, last, out, report);
    }
    bool ConvertLongLine(const char* first, const char* last, bool restHasText, TextBuffer& out,
                         PieceReport& report) const override {
        return format_.ConvertLongLine(first, last, restHasText, out, report);
    }
    std::int64_t OpenQuoteLine(const char* first, const char* last) const override {
        return format_.OpenQuoteLine(first, last);
    }
    bool End(TextBuffer& out, PieceReport& report, FormatProblem& problem) override {
        return !range_.writeEnd || format_.End(out, report, problem);
    }
    std::string Understood() const override { return format_.Understood(); }

private:
    RecordFormat& format_;
    const InputRange& range_;
};
