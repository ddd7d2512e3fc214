#include "preview.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "chosen_files.h"
#include "number_format.h"
#include "system_files.h"

namespace {

// What of the file goes into the box.
struct Extract {
    std::size_t length;   // bytes of the file shown, from its start
    std::int64_t lines;   // complete lines among them
    bool whole;           // the box shows the whole file
    bool atLineEnd;       // `length` ends with a line end
    bool zeroByte;        // a zero byte ends the text
};

// `data` holds the first `count` bytes of the file; `count` is at most one
// more than kPreviewBytes, and when it is, the file goes on. The extra byte
// only tells whether a CR at the last place is half of a CR LF.
Extract FindExtract(const char* data, std::size_t count) {
    const bool atEnd = count <= static_cast<std::size_t>(kPreviewBytes);
    const std::size_t content = atEnd ? count : static_cast<std::size_t>(kPreviewBytes);
    Extract extract{0, 0, false, false, false};
    std::size_t lineEnd = 0;  // end of the last complete line
    std::size_t at = 0;
    while (at < content) {
        const char c = data[at];
        if (c == '\0') {
            extract.zeroByte = true;
            break;
        }
        if (c != '\n' && c != '\r') {
            if (at - lineEnd == static_cast<std::size_t>(kPreviewLineBytes)) break;  // a line too long to show
            ++at;
            continue;
        }
        std::size_t end = at + 1;
        if (c == '\r' && end < count && data[end] == '\n') ++end;
        if (end > content) break;  // a CR LF across the limit: its line does not fit
        at = lineEnd = end;
        if (++extract.lines == kPreviewLines) break;
    }
    extract.whole = atEnd && at == count;
    // Whole lines when any fit; the part of the first line that fits when
    // none does; up to the zero byte when there is one.
    extract.length = extract.whole || extract.zeroByte || extract.lines == 0 ? at : lineEnd;
    extract.atLineEnd = extract.lines > 0 && extract.length == lineEnd;
    return extract;
}

char* Append(char* out, const char* text) {
    const std::size_t n = std::strlen(text);
    std::memcpy(out, text, n);
    return out + n;
}

// Digits in groups of three: "65,536".
char* AppendGrouped(char* out, std::int64_t value) {
    char digits[24];
    const int count = static_cast<int>(FormatCount(value, digits) - digits);
    for (int i = 0; i < count; ++i) {
        if (i > 0 && (count - i) % 3 == 0) *out++ = ',';
        *out++ = digits[i];
    }
    return out;
}

// "30 bytes", "70.0 kB", "288 MB", "5.00 GB": decimal units, three figures,
// rounded down so that a size is never made to look bigger than it is.
char* AppendSize(char* out, std::int64_t size) {
    if (size < 1000) {
        out = AppendGrouped(out, size);
        return Append(out, size == 1 ? " byte" : " bytes");
    }
    static const char* const kUnits[] = {" kB", " MB", " GB", " TB", " PB", " EB"};
    int unit = 0;
    std::int64_t scale = 1000;  // bytes in one of kUnits[unit]
    while (unit < 5 && size / 1000 >= scale) {
        scale *= 1000;
        ++unit;
    }
    const std::int64_t hundredths = size / (scale / 100);  // 100 to 99,999
    char digits[24];
    char* end = FormatCount(hundredths, digits);
    const int whole = static_cast<int>(end - digits) - 2;  // digits before the point
    for (int i = 0; i < whole; ++i) *out++ = digits[i];
    if (whole < 3) {
        *out++ = '.';
        for (int i = whole; i < 3; ++i) *out++ = digits[i];
    }
    return Append(out, kUnits[unit]);
}

// "... first 1,000 lines of 288 MB shown": what a user needs to know that
// the box is not the whole file.
char* AppendNote(char* out, const Extract& extract, std::int64_t fileSize) {
    out = Append(out, "... first ");
    const bool lines = extract.atLineEnd;
    const std::int64_t count = lines ? extract.lines : static_cast<std::int64_t>(extract.length);
    if (count != 1) {
        out = AppendGrouped(out, count);
        out = Append(out, lines ? " lines" : " bytes");
    } else {
        out = Append(out, lines ? "line" : "byte");
    }
    out = Append(out, " of ");
    out = AppendSize(out, fileSize);
    out = Append(out, " shown");
    if (extract.zeroByte) out = Append(out, ", up to a zero byte");
    return out;
}

// Every line end of `data` as CR LF; returns the end.
char* AppendLines(char* out, const char* data, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) {
        const char c = data[i];
        if (c == '\r') {
            if (i + 1 < length && data[i + 1] == '\n') ++i;
        } else if (c != '\n') {
            *out++ = c;
            continue;
        }
        *out++ = '\r';
        *out++ = '\n';
    }
    return out;
}

// Reads up to `size` bytes; false with `error` on a read error.
bool ReadStart(ByteSource& file, char* into, std::size_t size, std::size_t& count, int& error) {
    count = 0;
    while (count < size) {
        const std::ptrdiff_t got = file.Read(into + count, size - count, error);
        if (got < 0) return false;
        if (got == 0) break;
        count += static_cast<std::size_t>(got);
    }
    return true;
}

// The box says why it is empty rather than showing the last file's text.
int ShowUnreadable(HWND control, int error) {
    const std::string text = std::string("The file cannot be shown: ") + std::strerror(error != 0 ? error : EIO);
    SetWindowTextA(control, text.c_str());
    return 0;
}

// One preview at a time, on the dialog's thread: the buffers can be static.
char fileStart[kPreviewBytes + 1];
// Each byte may become two (LF to CR LF), then CR LF and the note.
char boxText[2 * kPreviewBytes + 160];
// The same as UTF-16: a character for each byte at most.
constexpr int kWideBoxChars = 2 * kPreviewBytes + 160;
wchar_t wideBoxText[kWideBoxChars];

}  // namespace

int LoadFileIntoControl(HWND control, const wchar_t* path) {
    // Opened as Convert opens it, so that the box and Convert agree on
    // what can be read.
    int error = 0;
    std::unique_ptr<ByteSource> file = SystemFiles().OpenInput(Utf8(path).c_str(), error);
    if (file == nullptr) return ShowUnreadable(control, error);
    WIN32_FILE_ATTRIBUTE_DATA attributes;
    if (!GetFileAttributesExW(path, GetFileExInfoStandard, &attributes)) return ShowUnreadable(control, EIO);
    const std::int64_t size =
        static_cast<std::int64_t>((static_cast<std::uint64_t>(attributes.nFileSizeHigh) << 32) | attributes.nFileSizeLow);
    std::size_t count = 0;
    if (!ReadStart(*file, fileStart, sizeof fileStart, count, error)) return ShowUnreadable(control, error);
    file.reset();

    const Extract extract = FindExtract(fileStart, count);
    // A file that says it is UTF-8 (a byte-order mark, as "CSV UTF-8"
    // exports have) shows as UTF-8, without the mark; any other in the
    // ANSI code page, byte for byte.
    const bool utf8 = extract.length >= 3 && std::memcmp(fileStart, "\xEF\xBB\xBF", 3) == 0;
    const std::size_t skipped = utf8 ? 3 : 0;
    char* end = AppendLines(boxText, fileStart + skipped, extract.length - skipped);
    if (!extract.whole) {
        if (!extract.atLineEnd) end = Append(end, "\r\n");
        end = AppendNote(end, extract, size);
    }
    *end = '\0';
    if (!utf8) return SetWindowTextA(control, boxText) ? 1 : 0;
    const int length = MultiByteToWideChar(CP_UTF8, 0, boxText, -1, wideBoxText, kWideBoxChars);
    return length > 0 && SetWindowTextW(control, wideBoxText) ? 1 : 0;
}
