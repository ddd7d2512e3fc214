// Every float of magnitude below 2^21 m (well beyond the RD range), with
// both signs, through the engine's FormatFixed6 and the reference
// formatter, and through FormatRecordLine, which writes x and y together,
// and FormatRecordLines, which writes two lines together where it can.
// Exits non-zero on any difference.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "coordinate_writer.h"
#include "number_format.h"
#include "reference.h"

namespace {

constexpr std::uint32_t kEnd = 0x4A000000u;  // bit pattern of 2^21
constexpr std::uint32_t kSlice = 1u << 20;

std::atomic<std::uint32_t> nextSlice{0};
std::atomic<std::uint64_t> mismatches{0};
std::atomic<std::uint32_t> slicesDone{0};
std::mutex reportMutex;

void Report(std::uint32_t bits, const std::string& expected, const std::string& actual) {
    std::lock_guard<std::mutex> lock(reportMutex);
    if (mismatches.fetch_add(1) < 20) {
        std::printf("mismatch for 0x%08X: expected \"%s\", got \"%s\"\n", bits, expected.c_str(), actual.c_str());
    }
}

void Work() {
    char buffer[kMaxFixed6Length + kFormatSlack];
    char line[kMaxLineLength + kFormatSlack];
    char lines[2 * kMaxLineLength + kFormatSlack];
    for (;;) {
        const std::uint32_t slice = nextSlice.fetch_add(1);
        const std::uint64_t first = static_cast<std::uint64_t>(slice) * kSlice;
        if (first >= kEnd) return;
        const std::uint64_t last = first + kSlice < kEnd ? first + kSlice : kEnd;
        for (std::uint64_t b = first; b < last; ++b) {
            const std::uint32_t bits = static_cast<std::uint32_t>(b);
            float value;
            std::memcpy(&value, &bits, 4);
            const std::string expected = ref::FormatFixed6(value);
            std::string actual(buffer, FormatFixed6(value, buffer));
            if (actual != expected) Report(bits, expected, actual);
            const std::uint32_t negativeBits = bits | 0x80000000u;
            std::memcpy(&value, &negativeBits, 4);
            actual.assign(buffer, FormatFixed6(value, buffer));
            if (actual != "-" + expected) Report(negativeBits, "-" + expected, actual);
            // A record line holds it and its negative, in one order or
            // the other, written together (and its integer as text, every
            // other time).
            float positive;
            std::memcpy(&positive, &bits, 4);
            const CoordinateRecord record = (bits & 1) != 0 ? CoordinateRecord{positive, value, 7}
                                                            : CoordinateRecord{value, positive, 7};
            const std::string expectedLine = (bits & 1) != 0 ? expected + ", -" + expected + ", 7 \r\n"
                                                             : "-" + expected + ", " + expected + ", 7 \r\n";
            actual.assign(line, (bits & 2) != 0 ? FormatRecordLine(record, '7', 1, line) : FormatRecordLine(record, line));
            if (actual != expectedLine) Report(bits, expectedLine, actual);
            // And a batch's two lines, the record and its x and y exchanged,
            // as the batch writer takes them (two at a time where it can).
            const CoordinateRecord pair[2] = {record, {record.y, record.x, 7}};
            const std::string otherLine = (bits & 1) != 0 ? "-" + expected + ", " + expected + ", 7 \r\n"
                                                          : expected + ", -" + expected + ", 7 \r\n";
            const std::uint64_t zTexts[2] = {'7', '7'};
            const int zLengths[2] = {static_cast<int>(bits & 2) / 2, static_cast<int>(~bits & 2) / 2};
            actual.assign(lines, FormatRecordLines(pair, zTexts, zLengths, 2, lines));
            if (actual != expectedLine + otherLine) Report(bits, expectedLine + otherLine, actual);
        }
        const std::uint32_t done = slicesDone.fetch_add(1) + 1;
        const std::uint32_t total = (kEnd + kSlice - 1) / kSlice;
        if (done % 100 == 0 || done == total) {
            std::lock_guard<std::mutex> lock(reportMutex);
            std::fprintf(stderr, "exhaustive_format: %u of %u slices\n", done, total);
        }
    }
}

}  // namespace

int main() {
    unsigned threads = std::thread::hardware_concurrency();
    if (threads == 0) threads = 2;
    std::vector<std::thread> workers;
    for (unsigned i = 0; i < threads; ++i) workers.emplace_back(Work);
    for (std::thread& t : workers) t.join();
    const std::uint64_t count = mismatches.load();
    std::printf("exhaustive_format: %llu floats of each sign checked, %llu mismatches\n",
                static_cast<unsigned long long>(kEnd), static_cast<unsigned long long>(count));
    return count == 0 ? 0 : 1;
}
