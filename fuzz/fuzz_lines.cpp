// libFuzzer target: after the settings bytes (fuzz_input.h, of which only
// the held line counts here), the text of a file. It goes through the
// plain format as one piece (and with doubles, checked against the lines
// converted one at a time), and its bytes through the field scanners and
// the number formatters; the reference must agree on every count, record
// and byte.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const harness::EngineSettings settings = fuzz::SettingsOf(data, size);
    const char* text = fuzz::TextOf(data, size);
    const char* end = reinterpret_cast<const char*>(data) + size;
    fuzz::Check(harness::PieceDifference(text, end, settings.maxHeldLine));
    fuzz::Check(harness::PreciseDifference(text, end, settings.maxHeldLine, false));
    fuzz::Check(harness::PreciseDifference(text, end, settings.maxHeldLine, true));

    // The whole text as one field, and each comma-separated piece.
    fuzz::Check(harness::RealScanDifference(text, end));
    fuzz::Check(harness::IntegerScanDifference(text, end));
    for (const char* start = text; start < end;) {
        const char* comma = static_cast<const char*>(std::memchr(start, ',', static_cast<std::size_t>(end - start)));
        if (comma == nullptr) comma = end;
        fuzz::Check(harness::RealScanDifference(start, comma));
        fuzz::Check(harness::IntegerScanDifference(start, comma));
        start = comma + 1;
    }

    // Each 4-byte group as a float, as an integer, and three as a record line.
    for (std::size_t i = 0; i + 4 <= size; i += 4) {
        float value;
        std::int32_t integer;
        std::memcpy(&value, data + i, 4);
        std::memcpy(&integer, data + i, 4);
        fuzz::Check(harness::Fixed6Difference(value));
        fuzz::Check(harness::IntegerFormatDifference(integer));
    }
    // Each 17-byte group as two doubles, a count of decimals and a mark.
    for (std::size_t i = 0; i + 17 <= size; i += 17) {
        double first, second;
        std::memcpy(&first, data + i, 8);
        std::memcpy(&second, data + i + 8, 8);
        const int decimals = data[i + 16] % 10;
        fuzz::Check(harness::FixedPairDifference(first, second, decimals, data[i + 16] & 0x80 ? ',' : '.'));
    }
    for (std::size_t i = 0; i + 12 <= size; i += 12) {
        CoordinateRecord record;
        std::memcpy(&record.x, data + i, 4);
        std::memcpy(&record.y, data + i + 4, 4);
        std::memcpy(&record.z, data + i + 8, 4);
        fuzz::Check(harness::RecordLineDifference(record));
    }
    return 0;
}
