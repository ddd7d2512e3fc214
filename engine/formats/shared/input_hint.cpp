#include "input_hint.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "byte_scan.h"
#include "csv_columns.h"
#include "csv_position_columns.h"
#include "csv_rows.h"
#include "double_scan.h"
#include "point_transform.h"

namespace {

constexpr int kLinesLooked = 200;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool Has(const char* first, const char* last, char c) {
    return std::memchr(first, c, static_cast<std::size_t>(last - first)) != nullptr;
}

bool HasDecimalComma(const char* first, const char* last) {
    for (const char* p = first + 1; p + 1 < last; ++p)
        if (*p == ',' && IsDigit(p[-1]) && IsDigit(p[1])) return true;
    return false;
}

// A line the plain reading skips without a word: spaces, tabs and commas.
bool IsBlank(const char* first, const char* last) {
    for (; first < last; ++first)
        if (*first != ',' && !IsInputSpace(*first)) return false;
    return true;
}

// The plain reading's first two fields as numbers: split at commas, a run
// of commas as one, text after a number ignored.
bool PlainPair(const char* first, const char* last, double& a, double& b) {
    double values[2];
    const char* p = first;
    for (double& value : values) {
        while (p < last && *p == ',') ++p;
        const char* fieldEnd = p;
        while (fieldEnd < last && *fieldEnd != ',') ++fieldEnd;
        if (!ScanReal(p, fieldEnd, value).converted) return false;
        p = fieldEnd;
    }
    a = values[0];
    b = values[1];
    return true;
}

// A date as 2020-01-31 (or with slashes), the start of a field.
bool StartsWithDate(const char* p, const char* last) {
    if (last - p < 10) return false;
    for (int i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (!IsDigit(p[i])) return false;
    return (p[4] == '-' && p[7] == '-') || (p[4] == '/' && p[7] == '/');
}

// Whether the first or second comma-separated field of a line is a date,
// as in pandas' to_csv of a frame with a date column after its index.
bool DateInFirstTwo(const char* first, const char* last) {
    const char* p = first;
    for (int field = 0; field < 2 && p < last; ++field) {
        while (p < last && IsInputSpace(*p)) ++p;
        if (p < last && *p == '"') ++p;
        if (StartsWithDate(p, last)) return true;
        while (p < last && *p != ',') ++p;
        if (p < last) ++p;
    }
    return false;
}

struct Counts {
    int data = 0;  // lines with text
    int semicolonsDecimalCommas = 0;
    int semicolons = 0;
    int tabs = 0;
    int quotes = 0;
    int longitudeFirst = 0;
    int dates = 0;

    bool Most(int n) const { return data > 0 && 2 * n >= data; }
};

void Count(const char* first, const char* last, Counts& counts) {
    double a = 0, b = 0;
    const bool pair = PlainPair(first, last, a, b);
    const bool readsPlain = pair && InConversionArea(a, b);
    ++counts.data;
    const bool semicolon = Has(first, last, ';');
    if (semicolon && HasDecimalComma(first, last)) ++counts.semicolonsDecimalCommas;
    if (semicolon && !readsPlain) ++counts.semicolons;
    if (Has(first, last, '\t') && !readsPlain) ++counts.tabs;
    if (Has(first, last, '"') && !readsPlain) ++counts.quotes;
    if (pair && a >= 2.0 && a <= 8.0 && b >= 50.0 && b <= 56.0) ++counts.longitudeFirst;
    if (!readsPlain && DateInFirstTwo(first, last)) ++counts.dates;
}

// The columns a header names, when they are not latitude, longitude
// first and second of a comma-separated line (which the plain reading
// skips as a header and then reads right).
bool NamedColumns(const char* first, const char* last, InputHint& hint) {
    const char separator = csv::DetectSeparator(first, last);
    std::vector<std::string> cells;
    csv::RowScanner(separator).Read(first, last, [&](std::ptrdiff_t, const char* a, const char* b) {
        cells.push_back(csv::CellText(a, b));
    });
    std::ptrdiff_t latitude = -1, longitude = -1;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (latitude < 0 && csv::IsLatitudeName(cells[i])) latitude = static_cast<std::ptrdiff_t>(i);
        if (longitude < 0 && csv::IsLongitudeName(cells[i])) longitude = static_cast<std::ptrdiff_t>(i);
    }
    if (latitude < 0 || longitude < 0) return false;
    if (separator == ',' && latitude == 0 && longitude == 1) return false;
    hint.kind = InputHintKind::NamedColumns;
    hint.latitudeColumn = static_cast<int>(latitude + 1);
    hint.longitudeColumn = static_cast<int>(longitude + 1);
    return true;
}

InputHint Hint(InputHintKind kind) {
    InputHint hint;
    hint.kind = kind;
    return hint;
}

bool Contains(const char* first, const char* last, const char* text, std::size_t length) {
    for (const char* p = first; p + length <= last; ++p)
        if (std::memcmp(p, text, length) == 0) return true;
    return false;
}

bool Contains(const char* first, const char* last, const char* text) {
    return Contains(first, last, text, std::strlen(text));
}

// A JSON or XML start: what the CSV and plain readings make nonsense of.
InputHint OtherFileKind(const char* first, const char* last) {
    const char* p = first;
    while (p < last && IsInputSpace(*p)) ++p;
    if (p == last) return InputHint{};
    if (*p == '{' || *p == '[') {
        const bool geojson = Contains(p, last, "\"type\"") || Contains(p, last, "\"coordinates\"");
        return Hint(geojson ? InputHintKind::GeoJson : InputHintKind::Json);
    }
    if (*p == '<') {
        const bool gpx = Contains(p, last, "<gpx");
        return Hint(gpx ? InputHintKind::Gpx : InputHintKind::Xml);
    }
    return InputHint{};
}

}  // namespace

namespace {

InputHint SniffKind(const char* first, const char* last) {
    if (last - first >= 3 && std::memcmp(first, "\xEF\xBB\xBF", 3) == 0) first += 3;
    const InputHint other = OtherFileKind(first, last);
    if (other.kind != InputHintKind::None) return other;
    Counts counts;
    const char* headerFirst = nullptr;
    const char* headerLast = nullptr;
    const char* p = first;
    for (int line = 0; line < kLinesLooked && p < last; ++line) {
        const char* end = p;
        while (end < last && !csv::IsLineBreak(*end)) ++end;
        if (line == 0) {
            headerFirst = p;
            headerLast = end;
        }
        double a, b;
        const bool header = line == 0 && !(PlainPair(p, end, a, b) && InConversionArea(a, b));
        if (!header && !IsBlank(p, end)) Count(p, end, counts);
        p = end < last ? csv::SkipLineBreak(end, last) : last;
    }

    if (counts.Most(counts.semicolonsDecimalCommas)) return Hint(InputHintKind::SemicolonsDecimalCommas);
    if (counts.Most(counts.semicolons)) return Hint(InputHintKind::Semicolons);
    if (counts.Most(counts.tabs)) return Hint(InputHintKind::Tabs);
    if (counts.Most(counts.quotes)) return Hint(InputHintKind::Quotes);
    InputHint named;
    if (headerFirst != nullptr && NamedColumns(headerFirst, headerLast, named)) return named;
    if (counts.Most(counts.longitudeFirst)) return Hint(InputHintKind::LongitudeFirst);
    if (counts.Most(counts.dates)) return Hint(InputHintKind::Dates);
    return InputHint{};
}

}  // namespace

InputHint SniffInput(const char* first, const char* last) {
    InputHint hint = SniffKind(first, last);
    if (IsOtherFileKind(hint.kind)) return hint;
    hint.rdCoordinates = LooksLikeRdCoordinates(first, last);
    hint.degrees = !hint.rdCoordinates && LooksLikeDegrees(first, last);
    return hint;
}

namespace {

// The first two cells of a row that are numbers, with the decimal mark
// the separator leaves possible (a comma only when it does not separate).
bool FirstTwoNumbers(const csv::RowScanner& scanner, const char* first, const char* last, double& a, double& b) {
    const char mark = scanner.separator() == ',' ? '.' : ',';
    int found = 0;
    double values[2] = {0, 0};
    scanner.Read(first, last, [&](std::ptrdiff_t, const char* cellFirst, const char* cellLast) {
        if (found == 2) return;
        double value = 0;
        if (csv::CellNumber(cellFirst, cellLast, '.', value) || csv::CellNumber(cellFirst, cellLast, mark, value))
            values[found++] = value;
    });
    a = values[0];
    b = values[1];
    return found == 2;
}

// RD x and y, with room for the Dutch sea beyond the land: x 0 to
// 300,000 m, y 289,000 to 629,000 m. No latitude or longitude is either.
bool RdRange(double x, double y) { return x >= 0.0 && x <= 300000.0 && y >= 289000.0 && y <= 629000.0; }

bool NamesDegreeColumns(const std::vector<std::string>& cells) {
    bool latitude = false, longitude = false;
    for (const std::string& cell : cells) {
        latitude = latitude || csv::IsLatitudeName(cell);
        longitude = longitude || csv::IsLongitudeName(cell);
    }
    return latitude && longitude;
}

// The first line's cells and the scanner of its separator.
csv::RowScanner FirstLineCells(const char*& first, const char* last, std::vector<std::string>& header) {
    if (last - first >= 3 && std::memcmp(first, "\xEF\xBB\xBF", 3) == 0) first += 3;
    const char* firstEnd = first;
    while (firstEnd < last && !csv::IsLineBreak(*firstEnd)) ++firstEnd;
    const csv::RowScanner scanner(csv::DetectSeparator(first, firstEnd));
    scanner.Read(first, firstEnd, [&](std::ptrdiff_t, const char* a, const char* b) {
        header.push_back(csv::CellText(a, b));
    });
    return scanner;
}

// Of the first lines with two numbers, how many there are and how many
// `test` says yes to.
template <typename Test>
bool MostPairs(const csv::RowScanner& scanner, const char* first, const char* last, Test test) {
    int pairs = 0, yes = 0;
    const char* p = first;
    for (int line = 0; line < kLinesLooked && p < last; ++line) {
        const char* end = p;
        while (end < last && !csv::IsLineBreak(*end)) ++end;
        double a = 0, b = 0;
        if (FirstTwoNumbers(scanner, p, end, a, b)) {
            ++pairs;
            if (test(a, b)) ++yes;
        }
        p = end < last ? csv::SkipLineBreak(end, last) : last;
    }
    return pairs > 0 && 2 * yes > pairs;
}

bool NamesRdColumns(const std::vector<std::string>& cells) {
    bool x = false, y = false;
    for (const std::string& cell : cells) {
        if (csv::IsLatitudeName(cell) || csv::IsLongitudeName(cell)) return false;
        x = x || csv::RdXName(cell) == csv::NameMatch::Whole;
        y = y || csv::RdYName(cell) == csv::NameMatch::Whole;
    }
    return x && y;
}

}  // namespace

bool LooksLikeRdCoordinates(const char* first, const char* last) {
    std::vector<std::string> header;
    const csv::RowScanner scanner = FirstLineCells(first, last, header);
    // Columns named X and Y that hold degrees are no RD columns.
    if (NamesRdColumns(header))
        return !MostPairs(scanner, first, last,
                          [](double a, double b) { return std::fabs(a) <= 180.0 && std::fabs(b) <= 180.0; });
    return MostPairs(scanner, first, last, [](double a, double b) { return RdRange(a, b) && !InConversionArea(a, b); });
}

bool LooksLikeDegrees(const char* first, const char* last) {
    std::vector<std::string> header;
    const csv::RowScanner scanner = FirstLineCells(first, last, header);
    if (NamesDegreeColumns(header)) return true;
    return MostPairs(scanner, first, last,
                     [](double a, double b) { return std::fabs(a) <= 180.0 && std::fabs(b) <= 180.0; });
}

bool QuotedDecimalCommas(const char* first, const char* last) {
    if (last - first >= 3 && std::memcmp(first, "\xEF\xBB\xBF", 3) == 0) first += 3;
    const char* p = first;
    while (p < last && !csv::IsLineBreak(*p)) ++p;
    if (csv::DetectSeparator(first, p) != ',') return false;
    const csv::RowScanner scanner(',');
    csv::DecimalMarkVote vote;
    p = p < last ? csv::SkipLineBreak(p, last) : last;
    for (int line = 1; line < kLinesLooked && p < last; ++line) {
        const csv::RowEnd row =
            scanner.Read(p, last, [&](std::ptrdiff_t, const char* a, const char* b) { vote.Add(a, b); });
        if (row.next == p) break;
        p = row.next;
    }
    return vote.Mark() == ',';
}

namespace {

bool StartsWith(const char* first, const char* last, const char* magic, std::size_t length) {
    return static_cast<std::size_t>(last - first) >= length && std::memcmp(first, magic, length) == 0;
}

// UTF-16 text in the Latin range: one byte of every pair a zero, the
// other mostly not (a run of zeros is no text in any encoding).
bool Utf16Shaped(const char* first, const char* last) {
    if (StartsWith(first, last, "\xFF\xFE", 2) || StartsWith(first, last, "\xFE\xFF", 2)) return true;
    const std::ptrdiff_t pairs = std::min<std::ptrdiff_t>(last - first, 512) / 2;
    if (pairs == 0) return false;
    int zeros[2] = {0, 0};
    for (std::ptrdiff_t i = 0; i < 2 * pairs; ++i)
        if (first[i] == 0) ++zeros[i % 2];
    for (int side = 0; side < 2; ++side)
        if (zeros[side] == pairs && 4 * zeros[1 - side] <= pairs) return true;
    return false;
}

bool IsControl(unsigned char c) {
    return c < 0x20 && c != '\t' && c != '\n' && c != '\v' && c != '\f' && c != '\r';
}

}  // namespace

FileKind SniffFileKind(const char* first, const char* last, std::size_t& controlAt) {
    controlAt = 0;
    if (StartsWith(first, last, "PK\x03\x04", 4) || StartsWith(first, last, "PK\x05\x06", 4)) {
        // The names of a ZIP's first members come in its first bytes. A
        // workbook written as it streams (openpyxl's write-only mode) has
        // its sheet first and xl/workbook.xml after it.
        if (Contains(first, last, "xl/workbook") || Contains(first, last, "xl/worksheets/"))
            return FileKind::ExcelWorkbook;
        if (Contains(first, last, "mimetypeapplication/vnd.oasis.opendocument")) return FileKind::OpenDocument;
        return FileKind::Zip;
    }
    struct Magic {
        const char* bytes;
        std::size_t length;
        FileKind kind;
    };
    static constexpr Magic kMagics[] = {
        {"\x1F\x8B", 2, FileKind::Gzip},
        {"BZh", 3, FileKind::Bzip2},
        {"\xFD" "7zXZ\x00", 6, FileKind::Xz},
        {"\x28\xB5\x2F\xFD", 4, FileKind::Zstd},
        {"7z\xBC\xAF\x27\x1C", 6, FileKind::SevenZip},
        {"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8, FileKind::OfficeBinary},
        {"%PDF-", 5, FileKind::Pdf},
        {"\x89PNG\r\n\x1A\n", 8, FileKind::Image},
        {"\xFF\xD8\xFF", 3, FileKind::Image},
        {"GIF8", 4, FileKind::Image},
        {"II*\x00", 4, FileKind::Image},
        {"MM\x00*", 4, FileKind::Image},
        {"SQLite format 3\x00", 16, FileKind::Sqlite},
        {"\x00\x00\x27\x0A", 4, FileKind::Shapefile},
        {"\x7F" "ELF", 4, FileKind::Program},
    };
    for (const Magic& magic : kMagics) {
        // "BZh" must be followed by its block size digit, which no word is.
        if (!StartsWith(first, last, magic.bytes, magic.length)) continue;
        if (magic.kind == FileKind::Bzip2 && !(last - first > 3 && first[3] >= '1' && first[3] <= '9')) continue;
        // A workbook saved with a password is an OLE file too; its
        // directory names the stream EncryptedPackage, in UTF-16.
        if (magic.kind == FileKind::OfficeBinary &&
            Contains(first, last, "E\0n\0c\0r\0y\0p\0t\0e\0d\0P\0a\0c\0k\0a\0g\0e\0", 32))
            return FileKind::EncryptedOffice;
        return magic.kind;
    }
    if (Utf16Shaped(first, last)) return FileKind::Text;
    // A Windows program starts "MZ" and has zeros in its header.
    if (StartsWith(first, last, "MZ", 2) && std::memchr(first, 0, static_cast<std::size_t>(std::min<std::ptrdiff_t>(last - first, 64))) != nullptr)
        return FileKind::Program;
    // A stray control byte is no reason to refuse a file of text; more than
    // one byte in a hundred is no text.
    const std::ptrdiff_t looked = std::min<std::ptrdiff_t>(last - first, 64 * 1024);
    std::ptrdiff_t controls = 0;
    for (std::ptrdiff_t i = 0; i < looked; ++i) {
#if defined(__SSE2__)
        // Sixteen bytes without a control byte at a time: the look is
        // paid by every conversion, the file's first 64 KiB.
        if ((i & 15) == 0) {
            while (i + 16 <= looked && ControlByteBits(first + i) == 0) i += 16;
            if (i == looked) break;
        }
#endif
        if (!IsControl(static_cast<unsigned char>(first[i]))) continue;
        // A DOS end-of-file mark ends a text file.
        if (first[i] == '\x1A' && i + 1 == last - first) continue;
        // A record separator at a line's start begins a record of a JSON
        // text sequence (RFC 8142), as GeoJSON sequences are written.
        if (first[i] == '\x1E' && (i == 0 || first[i - 1] == '\n' || first[i - 1] == '\x1E' ||
                                   (i == 3 && std::memcmp(first, "\xEF\xBB\xBF", 3) == 0)))
            continue;
        if (controls++ == 0) controlAt = static_cast<std::size_t>(i);
    }
    if (controls > 0 && 100 * controls >= looked) return FileKind::Binary;
    controlAt = 0;
    return FileKind::Text;
}
