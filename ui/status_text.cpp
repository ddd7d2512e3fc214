#include "status_text.h"

#include <cstring>

#include "number_format.h"

void FormatRecordCount(std::int64_t count, char* out, std::size_t size) {
    if (size == 0) return;
    char text[32] = "Records: ";
    char* end = FormatCount(count, text + std::strlen(text));
    *end = '\0';

    std::size_t length = static_cast<std::size_t>(end - text);
    if (length >= size) length = size - 1;
    std::memcpy(out, text, length);
    out[length] = '\0';
}
