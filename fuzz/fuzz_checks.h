// The checks the fuzz targets make: each runs one part of the engine on the
// input and the reference beside it, and aborts on any difference.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "coordinate_table.h"
#include "coordinate_writer.h"
#include "line_reader.h"
#include "number_format.h"
#include "number_scan.h"
#include "parallel.h"
#include "rd_transform.h"
#include "reference.h"

namespace fuzz {

inline std::string Shown(const char* data, std::size_t size) {
    std::string text;
    for (std::size_t i = 0; i < size && i < 200; ++i) {
        unsigned char c = static_cast<unsigned char>(data[i]);
        char escape[8];
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            text.push_back(static_cast<char>(c));
        } else {
            std::snprintf(escape, sizeof escape, "\\x%02X", c);
            text += escape;
        }
    }
    return text;
}

[[noreturn]] inline void Mismatch(const char* what, const std::string& expected, const std::string& actual) {
    std::fprintf(stderr, "MISMATCH in %s\n  expected: %s\n  actual:   %s\n", what, expected.c_str(), actual.c_str());
    std::abort();
}

inline void Check(bool same, const char* what, const std::string& expected, const std::string& actual) {
    if (!same) Mismatch(what, expected, actual);
}

inline bool SameFloat(float a, float b) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    return std::memcmp(&a, &b, sizeof a) == 0;
}

inline std::string Counts(std::int64_t lines, std::int64_t skipped, std::int64_t first, std::int64_t records) {
    return "lines " + std::to_string(lines) + ", skipped " + std::to_string(skipped) + ", first skipped " +
           std::to_string(first) + ", records " + std::to_string(records);
}

// `data` is the fuzzer's own block of exactly `size` bytes, so that the
// address sanitizer sees any read past the end.
inline void CheckChunk(const char* data, std::size_t size) {
    ref::ReadResult expected = ref::ReadText(data, size, false);
    std::vector<CoordinateRecord> records(static_cast<std::size_t>(MaxRecordsIn(static_cast<std::int64_t>(size))));
    ChunkResult actual = ParseLines(data, data + size, records.data());
    const std::int64_t expectedRecords = static_cast<std::int64_t>(expected.records.size());
    Check(actual.lines == expected.lines && actual.skipped == expected.skipped &&
              actual.firstSkipped == expected.firstSkippedLine - 1 && actual.records == expectedRecords,
          "ParseLines counts (first skipped 1-based)",
          Counts(expected.lines, expected.skipped, expected.firstSkippedLine, expectedRecords),
          Counts(actual.lines, actual.skipped, actual.firstSkipped + 1, actual.records));
    for (std::size_t i = 0; i < expected.records.size(); ++i) {
        const ref::Record& e = expected.records[i];
        const CoordinateRecord& a = records[i];
        if (!SameFloat(a.x, e.latitude) || !SameFloat(a.y, e.longitude) || a.z != e.z) {
            Mismatch("ParseLines record", ref::FormatLine(e.latitude, e.longitude, e.z) + " from line " + std::to_string(e.line),
                     ref::FormatLine(a.x, a.y, a.z));
        }
    }
}

inline void CheckStream(const std::string& input) {
    static WorkerPool pool(2);
    std::string expected;
    ref::ReadResult read = ref::ReadText(input.data(), input.size());
    for (const ref::Record& r : read.records) {
        CoordinateRecord record{r.latitude, r.longitude, r.z};
        TransformToRd(&record, 1);
        expected += ref::FormatLine(record.x, record.y, record.z);
    }

    std::vector<char> bytes(input.begin(), input.end());
    std::FILE* in = fmemopen(bytes.data(), bytes.size(), "rb");
    if (in == nullptr) std::abort();
    CoordinateTable table;
    ReadOutcome outcome = ReadCoordinateFile(in, table, &pool);
    std::fclose(in);
    if (outcome.status != ReadStatus::Read) std::abort();
    const std::int64_t expectedRecords = static_cast<std::int64_t>(read.records.size());
    Check(outcome.lines == read.lines && outcome.skipped == read.skipped &&
              outcome.firstSkippedLine == read.firstSkippedLine && table.count == expectedRecords,
          "ReadCoordinateFile counts", Counts(read.lines, read.skipped, read.firstSkippedLine, expectedRecords),
          Counts(outcome.lines, outcome.skipped, outcome.firstSkippedLine, table.count));

    char* written = nullptr;
    std::size_t writtenSize = 0;
    std::FILE* out = open_memstream(&written, &writtenSize);
    if (out == nullptr) std::abort();
    WriteOutcome w = WriteCoordinateFile(table, out, &pool);
    std::fclose(out);
    ReleaseRecords(table);
    std::string actual(written, writtenSize);
    std::free(written);
    if (!w.written) std::abort();
    if (actual != expected) {
        std::size_t at = 0;
        while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
        std::size_t from = at > 40 ? at - 40 : 0;
        Mismatch("output file bytes", Shown(expected.data() + from, expected.size() - from),
                 Shown(actual.data() + from, actual.size() - from));
    }
}

inline void CheckScanners(const char* first, const char* last) {
    ref::RealScan real = ref::ScanReal(first, last);
    float value = -1234.5f;
    ScanResult scan = ScanReal(first, last, value);
    const std::string field = Shown(first, static_cast<std::size_t>(last - first));
    if (scan.converted != real.converted) Mismatch("ScanReal converts", field + (real.converted ? ": yes" : ": no"), scan.converted ? "yes" : "no");
    if (real.converted) {
        if (static_cast<std::size_t>(scan.ptr - first) != real.end || !SameFloat(value, real.value)) {
            Mismatch("ScanReal value and end", field + ": " + ref::FormatFixed6(real.value) + " (" + std::to_string(real.value) + ") end " + std::to_string(real.end),
                     ref::FormatFixed6(value) + " (" + std::to_string(value) + ") end " + std::to_string(scan.ptr - first));
        }
    } else if (!SameFloat(value, -1234.5f)) {
        Mismatch("ScanReal leaves the value alone", field, std::to_string(value));
    }

    ref::IntegerScan integer = ref::ScanInteger(first, last);
    std::int32_t z = -98765;
    scan = ScanInteger(first, last, z);
    if (scan.converted != integer.converted || (integer.converted && (z != integer.value || static_cast<std::size_t>(scan.ptr - first) != integer.end)) ||
        (!integer.converted && z != -98765)) {
        Mismatch("ScanInteger", field + ": " + (integer.converted ? std::to_string(integer.value) : "no"),
                 scan.converted ? std::to_string(z) : "no, value " + std::to_string(z));
    }
}

// Each 4-byte group of the input as a float and as an integer. The buffers
// are cut to the expected text plus the slack the formatters may use.
inline void CheckFormatters(const std::uint8_t* data, std::size_t size) {
    for (std::size_t i = 0; i + 4 <= size; i += 4) {
        float value;
        std::int32_t integer;
        std::memcpy(&value, data + i, 4);
        std::memcpy(&integer, data + i, 4);
        std::string expected = ref::FormatFixed6(value);
        std::vector<char> buffer(expected.size() + kFormatSlack);
        std::string actual(buffer.data(), FormatFixed6(value, buffer.data()));
        Check(actual == expected, "FormatFixed6", expected, actual);
        expected = ref::FormatInteger(integer);
        buffer.assign(expected.size() + kFormatSlack, 0);
        actual.assign(buffer.data(), FormatInteger(integer, buffer.data()));
        Check(actual == expected, "FormatInteger", expected, actual);
    }
}

}  // namespace fuzz
