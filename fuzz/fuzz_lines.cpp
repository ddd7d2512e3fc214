// libFuzzer target: the input is the text of a file. It goes through the
// chunk reader, and its bytes through the field scanners and the number
// formatters; the reference must agree on every count, record and byte.
#include <cstdint>
#include <cstring>

#include "fuzz_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    // A chunk never starts with the byte-order mark: the stream reader takes it off first.
    if (size < 3 || std::memcmp(text, "\xEF\xBB\xBF", 3) != 0) fuzz::CheckChunk(text, size);

    // The whole input as one field, and each comma-separated piece.
    fuzz::CheckScanners(text, text + size);
    const char* start = text;
    while (start < text + size) {
        const char* comma = static_cast<const char*>(std::memchr(start, ',', static_cast<std::size_t>(text + size - start)));
        if (comma == nullptr) comma = text + size;
        fuzz::CheckScanners(start, comma);
        start = comma + 1;
    }
    fuzz::CheckFormatters(data, size);
    return 0;
}
