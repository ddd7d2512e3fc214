// libFuzzer target: the input is a whole input file, read from a stream
// by ReadCoordinateFile (byte-order mark, blocks, workers) and written back
// by WriteCoordinateFile; the reference must agree on the counts and on
// every byte of the output file. Slower per input than fuzz_lines.
#include <cstdint>
#include <string>

#include "fuzz_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;  // a memory stream needs a byte; the empty file is in the differential tests
    fuzz::CheckStream(std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}
