// libFuzzer target: the input is the text of a file. It goes through the
// chunk reader, and its bytes through the field scanners and the number
// formatters; the reference must agree on every count, record and byte.
#include <cstdint>
#include <string>

#include "fuzz_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    // A chunk never starts with the byte-order mark: the stream reader takes it off first.
    if (input.compare(0, 3, "\xEF\xBB\xBF") != 0) fuzz::CheckChunk(input);

    // The whole input as one field, and each comma-separated piece.
    fuzz::CheckScanners(input.data(), input.data() + input.size());
    std::size_t start = 0;
    while (start < input.size()) {
        std::size_t comma = input.find(',', start);
        if (comma == std::string::npos) comma = input.size();
        fuzz::CheckScanners(input.data() + start, input.data() + comma);
        start = comma + 1;
    }
    fuzz::CheckFormatters(data, size);
    return 0;
}
