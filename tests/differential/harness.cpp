#include "harness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "coordinate_writer.h"
#include "line_reader.h"
#include "parallel.h"
#include "rd_transform.h"
#include "reference.h"

namespace {

std::string ReadBack(std::FILE* stream) {
    std::string bytes;
    std::rewind(stream);
    char buffer[1 << 16];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, stream)) > 0) bytes.append(buffer, n);
    return bytes;
}

bool SameFloat(float a, float b) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    std::uint32_t x, y;
    std::memcpy(&x, &a, 4);
    std::memcpy(&y, &b, 4);
    return x == y;
}

// The 1-based line `number` of the input, without its line end.
std::string InputLine(const std::string& input, std::int64_t number, bool byteOrderMark = true) {
    std::size_t i = byteOrderMark && input.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    for (std::int64_t line = 1; i < input.size(); ++line) {
        std::size_t end = input.find_first_of("\r\n", i);
        if (end == std::string::npos) end = input.size();
        if (line == number) return input.substr(i, end - i);
        i = end + ((end + 1 < input.size() && input[end] == '\r' && input[end + 1] == '\n') ? 2 : 1);
    }
    return "";
}

// One pool per thread count for the whole run: starting threads for every
// small input would cost more than reading it.
WorkerPool& PoolOf(int threads) {
    static std::mutex mutex;
    static std::map<int, std::unique_ptr<WorkerPool>> pools;
    std::lock_guard<std::mutex> lock(mutex);
    std::unique_ptr<WorkerPool>& pool = pools[threads];
    if (!pool) pool = std::make_unique<WorkerPool>(threads);
    return *pool;
}

}  // namespace

std::string Printable(const std::string& bytes, std::size_t limit) {
    std::string text;
    for (std::size_t i = 0; i < bytes.size() && i < limit; ++i) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            text.push_back(static_cast<char>(c));
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", c);
            text += escape;
        }
    }
    if (bytes.size() > limit) text += "... (" + std::to_string(bytes.size()) + " bytes)";
    return text;
}

std::string WriteTable(const CoordinateTable& table, int threads) {
    WorkerPool& pool = PoolOf(threads);
    std::FILE* out = std::tmpfile();
    if (out == nullptr) {
        ADD_FAILURE() << "no temporary file";
        return "";
    }
    WriteOutcome written = WriteCoordinateFile(table, out, &pool);
    EXPECT_TRUE(written.written);
    std::string bytes = ReadBack(out);
    std::fclose(out);
    return bytes;
}

Conversion EngineConversion(const std::string& input, int threads) {
    Conversion conversion;
    std::FILE* in = std::tmpfile();
    if (in == nullptr) {
        ADD_FAILURE() << "no temporary file";
        return conversion;
    }
    std::fwrite(input.data(), 1, input.size(), in);
    std::rewind(in);
    WorkerPool& pool = PoolOf(threads);
    CoordinateTable table;
    ReadOutcome outcome = ReadCoordinateFile(in, table, &pool);
    std::fclose(in);
    EXPECT_EQ(outcome.status, ReadStatus::Read);
    conversion.lines = outcome.lines;
    conversion.skipped = outcome.skipped;
    conversion.firstSkippedLine = outcome.firstSkippedLine;
    conversion.records = table.count;
    conversion.output = WriteTable(table, threads);
    ReleaseRecords(table);
    return conversion;
}

Conversion ReferenceConversion(const std::string& input) {
    ref::ReadResult read = ref::ReadText(input.data(), input.size());
    Conversion conversion;
    conversion.lines = read.lines;
    conversion.skipped = read.skipped;
    conversion.firstSkippedLine = read.firstSkippedLine;
    conversion.records = static_cast<std::int64_t>(read.records.size());
    std::vector<CoordinateRecord> records;
    records.reserve(read.records.size());
    for (const ref::Record& r : read.records) records.push_back({r.latitude, r.longitude, r.z});
    TransformToRd(records.data(), static_cast<std::int64_t>(records.size()));
    for (const CoordinateRecord& r : records) conversion.output += ref::FormatLine(r.x, r.y, r.z);
    return conversion;
}

namespace {

void ExpectSame(const std::string& input, const Conversion& expected, int threads, const std::string& label) {
    SCOPED_TRACE(label + ", " + std::to_string(threads) + " thread(s), " + std::to_string(input.size()) + " bytes");
    const Conversion actual = EngineConversion(input, threads);
    EXPECT_EQ(actual.lines, expected.lines);
    EXPECT_EQ(actual.skipped, expected.skipped);
    EXPECT_EQ(actual.firstSkippedLine, expected.firstSkippedLine)
        << "reference's first skipped line: " << Printable(InputLine(input, expected.firstSkippedLine));
    EXPECT_EQ(actual.records, expected.records);
    if (actual.output == expected.output) return;

    // Show the first output line that differs and the input line it came from.
    ref::ReadResult read = ref::ReadText(input.data(), input.size());
    std::size_t at = 0;
    while (at < actual.output.size() && at < expected.output.size() && actual.output[at] == expected.output[at]) ++at;
    std::size_t lineStart = expected.output.rfind('\n', at == 0 ? 0 : at - 1);
    lineStart = (lineStart == std::string::npos || at == 0) ? 0 : lineStart + 1;
    std::int64_t recordIndex = 0;
    for (std::size_t i = 0; i < lineStart; ++i) recordIndex += expected.output[i] == '\n';
    std::string source = recordIndex < static_cast<std::int64_t>(read.records.size())
                             ? InputLine(input, read.records[static_cast<std::size_t>(recordIndex)].line)
                             : "(no record)";
    ADD_FAILURE() << "output differs at byte " << at << ", record " << recordIndex << "\n  input line: "
                  << Printable(source) << "\n  expected:   "
                  << Printable(expected.output.substr(lineStart, 120)) << "\n  actual:     "
                  << Printable(actual.output.substr(lineStart, 120));
}

}  // namespace

void ExpectSameConversion(const std::string& input, std::initializer_list<int> threadCounts, const std::string& label) {
    const Conversion expected = ReferenceConversion(input);
    for (int threads : threadCounts) ExpectSame(input, expected, threads, label);
}

void ExpectSameChunk(const std::string& input, const std::string& label) {
    SCOPED_TRACE(label + ", chunk of " + std::to_string(input.size()) + " bytes");
    ref::ReadResult expected = ref::ReadText(input.data(), input.size(), false);
    std::vector<CoordinateRecord> records(static_cast<std::size_t>(MaxRecordsIn(static_cast<std::int64_t>(input.size()))));
    // A block of the chunk's exact size, so that the address sanitizer sees any read past its end.
    std::unique_ptr<char[]> bytes(new char[input.size()]);
    std::memcpy(bytes.get(), input.data(), input.size());
    ChunkResult actual = ParseLines(bytes.get(), bytes.get() + input.size(), records.data());
    EXPECT_EQ(actual.lines, expected.lines);
    EXPECT_EQ(actual.skipped, expected.skipped);
    EXPECT_EQ(actual.firstSkipped, expected.firstSkippedLine - 1);
    ASSERT_EQ(actual.records, static_cast<std::int64_t>(expected.records.size()));
    for (std::size_t i = 0; i < expected.records.size(); ++i) {
        const ref::Record& e = expected.records[i];
        const CoordinateRecord& a = records[i];
        if (!SameFloat(a.x, e.latitude) || !SameFloat(a.y, e.longitude) || a.z != e.z) {
            ADD_FAILURE() << "record " << i << " differs; input line " << e.line << ": "
                          << Printable(InputLine(input, e.line, false)) << "\n  expected " << ref::FormatFixed6(e.latitude)
                          << " (" << e.latitude << "), " << ref::FormatFixed6(e.longitude) << " (" << e.longitude
                          << "), " << e.z << "\n  actual   " << ref::FormatFixed6(a.x) << " (" << a.x << "), "
                          << ref::FormatFixed6(a.y) << " (" << a.y << "), " << a.z;
            return;
        }
    }
}
