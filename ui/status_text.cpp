#include "status_text.h"

#include <cstring>

void FormatRecordCount(std::int64_t count, char* out, std::size_t size) {
    if (size == 0) return;
    char text[32] = "Records: ";
    char* end = text + std::strlen(text);

    // Digits are produced backwards; the magnitude is taken as unsigned so
    // that the most negative count has one too.
    char digits[20];
    int n = 0;
    std::uint64_t magnitude = count < 0 ? 0 - static_cast<std::uint64_t>(count) : static_cast<std::uint64_t>(count);
    do {
        digits[n++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (count < 0) *end++ = '-';
    while (n > 0) *end++ = digits[--n];
    *end = '\0';

    std::size_t length = static_cast<std::size_t>(end - text);
    if (length >= size) length = size - 1;
    std::memcpy(out, text, length);
    out[length] = '\0';
}
