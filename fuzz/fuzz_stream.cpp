// libFuzzer target: a whole input file after the settings bytes
// (fuzz_input.h) that choose the thread count, the block size, the read
// size and the held line, converted by the streaming converter
// (byte-order mark, blocks, pieces, long lines) from memory into memory;
// the reference must agree on the counts, the first lines and every byte
// of the output. Slower per input than fuzz_lines.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const harness::EngineSettings settings = fuzz::SettingsOf(data, size);
    const char* text = fuzz::TextOf(data, size);
    const std::string input(text, reinterpret_cast<const char*>(data) + size);
    fuzz::Check(harness::EngineDifference(input, harness::ReferenceConversion(input, settings.maxHeldLine), settings));
    return 0;
}
