/*
 * Turns CSV text into the same text with two more cells per row, going byte by byte and by
 * offsets, so that what was in the input is copied through unchanged. ConvertCsv settles things in
 * a fixed order, as each step needs the one before: byte order mark, separator, records, columns,
 * decimal mark, then the rows. A record holds byte ranges into the input rather than copied text,
 * and the helpers cut and interpret a cell when it is needed. When no columns are given,
 * FindColumns tries the candidates on sample rows and refuses a choice that stays ambiguous.
 * Output numbers go through FormatFixedDouble, which rounds from the exact binary value in BigUint
 * arithmetic.
 */
#include "csv_reference.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "big_uint.h"

namespace ref {

namespace {

// 5^n for n up to 1074 (the smallest double is 2^-1074), built once.
const BigUint& PowerOfFive(int n) {
    // A local static is built on the first call, under the language's own locking, and shared
    // afterwards. The index is not checked, so n must lie in 0..1074; FormatFixedDouble keeps to
    // that because its exponent never goes below -1074.
    static const std::vector<BigUint> table = [] {
        std::vector<BigUint> powers;
        powers.reserve(1075);
        BigUint power(1);
        for (int i = 0; i <= 1074; ++i) {
            powers.push_back(power);
            power.MulAdd(5, 0);
        }
        return powers;
    }();
    return table[static_cast<std::size_t>(n)];
}

}  // namespace

// Works from the bits of the double, so that no rounding happens before the final one. An exact
// half goes away from zero: 0.5 with 0 decimals gives "1". The sign is kept even when the digits
// round to zero, so -0.0001 with 3 decimals gives "-0.000". A NaN loses its sign. `decimals` must
// not be negative.
std::string FormatFixedDouble(double value, int decimals) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const bool negative = (bits >> 63) != 0;
    const int biased = static_cast<int>((bits >> 52) & 0x7FF);
    const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
    if (biased == 0x7FF) return fraction != 0 ? "nan" : (negative ? "-inf" : "inf");
    // Normal numbers have an implied top bit that is not stored. Subnormals (biased exponent 0)
    // lack it and share the exponent -1074. The value is then mantissa * 2^exponent in both cases.
    const std::uint64_t mantissa = biased == 0 ? fraction : fraction | (std::uint64_t{1} << 52);
    const int exponent = biased == 0 ? -1074 : biased - 1075;

    // The exact value as integer digits and fraction digits:
    // m * 2^e = m * 5^-e / 10^-e when e < 0.
    std::string integerDigits, fractionDigits;
    BigUint exact(mantissa);
    if (exponent >= 0) {
        exact.ShiftLeft(static_cast<std::uint64_t>(exponent));
        integerDigits = exact.ToDecimal();
    } else {
        const std::size_t scale = static_cast<std::size_t>(-exponent);
        std::string digits = (exact * PowerOfFive(-exponent)).ToDecimal();
        // Pads so that at least one digit is left for the integer part. For 0.0625 the exponent is
        // -56 and the product has 55 digits; two zeros make it 57, which splits into "0" and 56
        // fraction digits starting "0625".
        if (digits.size() <= scale) digits.insert(0, scale + 1 - digits.size(), '0');
        integerDigits = digits.substr(0, digits.size() - scale);
        fractionDigits = digits.substr(digits.size() - scale);
    }
    // Keeps one digit beyond those wanted, or pads with zeros when there are fewer. Because the
    // expansion is exact, that one digit decides the rounding: 5 or more means at least half,
    // whatever follows it.
    fractionDigits.resize(static_cast<std::size_t>(decimals) + 1, '0');
    const bool up = fractionDigits.back() >= '5';  // a half or more of the last place kept
    fractionDigits.pop_back();

    std::string number = integerDigits + fractionDigits;
    if (up) {
        // Carries through trailing nines. 9.9996 with 3 decimals is "9999" here, becomes "0000"
        // and then "10000".
        std::size_t i = number.size();
        while (i > 0 && number[i - 1] == '9') number[--i] = '0';
        if (i == 0) number.insert(0, 1, '1');
        else ++number[i - 1];
    }
    // Counted from the right because the carry may have added a digit: "10000" with 3 decimals
    // splits into "10" and "000".
    const std::size_t integerLength = number.size() - static_cast<std::size_t>(decimals);
    std::string text = negative ? "-" : "";
    text += number.substr(0, integerLength);
    if (decimals > 0) text += "." + number.substr(integerLength);
    return text;
}

}  // namespace ref

// ---------------------------------------------------------------------------
// CSV

namespace ref {

namespace {

// The six blanks of the C locale, tab to carriage return being one contiguous range. Tested by
// value so that the locale has no say.
bool Space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool Digit(char c) { return c >= '0' && c <= '9'; }
bool HexDigit(char c) { return Digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Changes ASCII letters only, one byte for one byte. Bytes of UTF-8 sequences pass through, and
// offsets into the result also hold in the original, which ReadWkt relies on.
std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// [+-]? (inf | infinity | nan | nan(word) | 0x body [p exp] | body [e exp]),
// body: digits with at most one mark and at least one digit.
bool IsNumberText(const std::string& t, char mark, bool& numeric) {
    std::size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    const std::string rest = Lower(t.substr(i));
    // Stays false for the words inf and nan, which are accepted as text but hold no digits.
    // Callers that need a finite number must look at `numeric` as well as the result.
    numeric = false;
    if (rest == "inf" || rest == "infinity" || rest == "nan") return true;
    if (rest.size() >= 5 && rest.compare(0, 4, "nan(") == 0 && rest.back() == ')') {
        for (std::size_t k = 4; k + 1 < rest.size(); ++k)
            if (!(Digit(rest[k]) || (rest[k] >= 'a' && rest[k] <= 'z') || rest[k] == '_')) return false;
        return true;
    }
    bool hex = rest.size() >= 2 && rest[0] == '0' && rest[1] == 'x';
    std::size_t k = hex ? 2 : 0;
    std::size_t digits = 0;
    bool seenMark = false;
    for (; k < rest.size(); ++k) {
        // In a hex body the letter e counts as a digit, which is why its exponent letter is p. A
        // second mark ends the body: "1.2.3" stops at the second point, which is no exponent
        // letter, and is refused below.
        if (hex ? HexDigit(rest[k]) : Digit(rest[k])) ++digits;
        else if (rest[k] == mark && !seenMark) seenMark = true;
        else break;
    }
    if (digits == 0) return false;
    if (k < rest.size()) {
        if (rest[k] != (hex ? 'p' : 'e')) return false;
        ++k;
        if (k < rest.size() && (rest[k] == '+' || rest[k] == '-')) ++k;
        // An exponent needs a digit, so "1e" and "1e+" are refused.
        if (k == rest.size()) return false;
        for (; k < rest.size(); ++k)
            if (!Digit(rest[k])) return false;
    }
    numeric = true;
    return true;
}

// A quote opens a quoted cell only as the cell's first byte. After the closing quote, other bytes
// make the cell Unquoted, and a further quote in it is plain text, so a separator or line break
// ends it again.
enum class State { CellStart, Unquoted, Quoted, AfterQuote };

// Offsets into the input: [start, textEnd) is the text and [textEnd, next) its line end, which is
// empty at the end of the input. Cells are half-open ranges too, with their quotes still on.
struct Record {
    std::size_t start = 0, textEnd = 0, next = 0;
    std::vector<std::pair<std::size_t, std::size_t>> cells;
    std::int64_t line = 0;  // physical line where it starts
    bool unclosed = false;
};

// One record from `start`, byte by byte. `separators` are the bytes that end cells.
Record ReadRecord(const std::string& s, std::size_t start, const std::string& separators) {
    Record r;
    r.start = start;
    std::size_t i = start, cellStart = start;
    State state = State::CellStart;
    for (;;) {
        // The end of input closes the last cell even when it is empty, so "a," has two cells and a
        // record has at least one.
        if (i == s.size()) {
            r.cells.emplace_back(cellStart, i);
            r.textEnd = r.next = i;
            r.unclosed = state == State::Quoted;
            return r;
        }
        const char c = s[i];
        if (state == State::Quoted) {
            if (c == '"') {
                // A doubled quote stands for one quote inside the cell; both bytes are stepped
                // over together so that the second does not close it.
                if (i + 1 < s.size() && s[i + 1] == '"') i += 2;
                else {
                    state = State::AfterQuote;
                    ++i;
                }
            } else {
                ++i;
            }
            continue;
        }
        if (state == State::CellStart && c == '"') {
            state = State::Quoted;
            ++i;
            continue;
        }
        if (separators.find(c) != std::string::npos) {
            r.cells.emplace_back(cellStart, i);
            // The next cell starts right behind the separator, so the byte before any cell but the
            // first is the separator that ended its neighbour. ConvertCsv counts separators that
            // way.
            cellStart = ++i;
            state = State::CellStart;
            continue;
        }
        if (c == '\n' || c == '\r') {
            r.cells.emplace_back(cellStart, i);
            r.textEnd = i;
            // CR LF is one line end of two bytes. Taking just the CR would produce an empty record
            // between every two lines.
            r.next = (c == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ? i + 2 : i + 1;
            return r;
        }
        state = State::Unquoted;
        ++i;
    }
}

// Counts LF, CR and CR LF as one break each; a CR before an LF is left for the LF to count. It
// looks past `to` for that LF, so a range that ends between the two counts nothing for the pair.
std::int64_t LineBreaks(const std::string& s, std::size_t from, std::size_t to) {
    std::int64_t n = 0;
    for (std::size_t i = from; i < to; ++i) {
        if (s[i] == '\n') ++n;
        else if (s[i] == '\r' && !(i + 1 < s.size() && s[i + 1] == '\n')) ++n;
    }
    return n;
}

// Takes off the quotes, halves doubled ones and keeps whatever follows the closing quote, then
// trims spaces and tabs. The cell `"a""b" x` becomes `a"b x`. An unquoted cell leaves i at 0 and
// is copied whole.
std::string HeaderText(const std::string& s, std::pair<std::size_t, std::size_t> cell) {
    std::string raw = s.substr(cell.first, cell.second - cell.first), text;
    std::size_t i = 0;
    if (!raw.empty() && raw[0] == '"') {
        for (i = 1; i < raw.size(); ++i) {
            if (raw[i] == '"') {
                if (i + 1 < raw.size() && raw[i + 1] == '"') ++i;
                else {
                    ++i;
                    break;
                }
            }
            text.push_back(raw[i]);
        }
    }
    text += raw.substr(std::min(i, raw.size()));
    const std::size_t b = text.find_first_not_of(" \t");
    if (b == std::string::npos) return "";
    return text.substr(b, text.find_last_not_of(" \t") - b + 1);
}

// The column for one choice; -1 when it cannot be had.
long ChooseColumn(const std::vector<std::string>* header, const std::string& choice,
                  const std::vector<std::string>& names) {
    // A choice made up of digits is always a column number counted from 1, even if a header cell
    // has that same text. Leading zeros are dropped: "007" gives index 6.
    const bool number = !choice.empty() && choice.find_first_not_of("0123456789") == std::string::npos;
    if (number) {
        const std::size_t nonZero = choice.find_first_not_of('0');
        if (nonZero == std::string::npos) return -1;           // 0
        // Checked before stol, which would throw on a number too large for long.
        if (choice.size() - nonZero > 9) return -1;            // more columns than can be
        const long n = std::stol(choice.substr(nonZero));
        // Without a header there is no width to check against; a row too short for the column is
        // then treated as having no position.
        if (header != nullptr && static_cast<std::size_t>(n) > header->size()) return -1;
        return n - 1;
    }
    if (header == nullptr) return -1;
    // A choice is compared as a header cell would be: quotes and blanks off.
    const std::string wanted = Lower(HeaderText(choice, {0, choice.size()}));
    long found = -1;
    int matches = 0;
    for (std::size_t i = 0; i < header->size(); ++i) {
        const std::string cell = Lower((*header)[i]);
        bool match = false;
        if (choice.empty()) {
            // With no choice given, a header cell must equal one of the default names in full.
            // Words within a longer name count only in FindColumns.
            for (const std::string& name : names) match = match || cell == name;
        } else {
            match = cell == wanted;
        }
        if (match) {
            if (matches++ == 0) found = static_cast<long>(i);
        }
    }
    // Two matching cells are as bad as none: a header with both "lat" and "latitude" gives -1 for
    // an empty choice.
    return matches == 1 ? found : -1;
}

// The words of a header name: runs of letters and digits, split where a
// lower-case letter meets an upper-case one and where letters meet digits.
std::vector<std::string> Words(const std::string& name) {
    std::vector<std::string> words;
    auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    auto upper = [](char c) { return c >= 'A' && c <= 'Z'; };
    std::string word;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if (!letter(c) && !Digit(c)) {
            if (!word.empty()) words.push_back(Lower(word));
            word.clear();
            continue;
        }
        if (!word.empty()) {
            const char p = word.back();
            // "geoLat2" gives geo, lat, 2. A run of capitals is not split from the word it leads
            // into, so "GPSLat" stays one word, gpslat.
            if ((upper(c) && letter(p) && !upper(p)) || (Digit(c) != Digit(p))) {
                words.push_back(Lower(word));
                word.clear();
            }
        }
        word.push_back(c);
    }
    if (!word.empty()) words.push_back(Lower(word));
    return words;
}

// 2 for a whole name of the list, 1 for a word of it, 0 for neither.
int NameRank(const std::string& cell, const std::vector<std::string>& names) {
    // The whole list is tried for a full match before any word is, so a full name ranks 2 whatever
    // its place in the list.
    const std::string lower = Lower(cell);
    for (const std::string& name : names)
        if (lower == name) return 2;
    for (const std::string& word : Words(cell))
        for (const std::string& name : names)
            if (word == name) return 1;
    return 0;
}

bool WktSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string TrimWkt(const std::string& t) {
    std::size_t b = 0, e = t.size();
    while (b < e && WktSpace(t[b])) ++b;
    while (e > b && WktSpace(t[e - 1])) --e;
    return t.substr(b, e - b);
}

// The text of a WKT cell without its quotes and SRID=n; prefix; false when malformed.
bool WktText(const std::string& cell, std::string& text) {
    // Quotes must enclose the entire cell, and a quote left inside refuses it. The SRID number is
    // skipped without being interpreted, but needs at least one digit and a semicolon straight
    // after: "SRID=4326;POINT(5 52)" leaves "POINT(5 52)". `text` may have been changed even when
    // the result is false.
    text = TrimWkt(cell);
    if (!text.empty() && text[0] == '"') {
        if (text.size() < 2 || text.back() != '"') return false;
        text = text.substr(1, text.size() - 2);
        if (text.find('"') != std::string::npos) return false;
        text = TrimWkt(text);
    }
    if (Lower(text.substr(0, 5)) == "srid=") {
        std::size_t k = 5;
        while (k < text.size() && Digit(text[k])) ++k;
        if (k == 5 || k == text.size() || text[k] != ';') return false;
        text = TrimWkt(text.substr(k + 1));
    }
    return true;
}

// A cell that starts with a geometry's keyword (its dimensions may be
// written on to it, POINTZ) is WKT, read or not.
bool LooksLikeWkt(const std::string& cell) {
    std::string text;
    if (!WktText(cell, text)) return false;
    std::size_t end = 0;
    while (end < text.size() && std::isalpha(static_cast<unsigned char>(text[end]))) ++end;
    const std::string word = Lower(text.substr(0, end));
    static const char* const kTypes[] = {"point", "linestring", "polygon", "multipoint", "multilinestring",
                                         "multipolygon", "geometrycollection", "circularstring", "compoundcurve",
                                         "curvepolygon", "multicurve", "multisurface", "curve", "surface",
                                         "triangle", "tin", "polyhedralsurface"};
    bool keyword = false;
    for (const char* type : kTypes)
        for (const char* dimensions : {"", "z", "m", "zm"})
            keyword = keyword || word == std::string(type) + dimensions;
    if (!keyword) return false;
    // Then its dimensions, and a parenthesis or EMPTY: "Tin" alone is a word.
    std::string rest = Lower(TrimWkt(text.substr(end)));
    for (const char* dimensions : {"zm", "z", "m"}) {
        const std::string d = dimensions;
        // A dimension letter counts only when no letter follows it, so "POINT Z EMPTY" leaves
        // "empty" while "point zebra" is left alone and fails the last test.
        if (rest.compare(0, d.size(), d) == 0 && (rest.size() == d.size() || !std::isalpha(static_cast<unsigned char>(rest[d.size()])))) {
            rest = TrimWkt(rest.substr(d.size()));
            break;
        }
    }
    return (!rest.empty() && rest[0] == '(') ||
           (rest.compare(0, 5, "empty") == 0 && (rest.size() == 5 || !std::isalpha(static_cast<unsigned char>(rest[5]))));
}

// POINT [Z|M|ZM] ( a b [c [d]] ): a and b.
bool ReadWkt(const std::string& cell, double& a, double& b) {
    // `a` and `b` are the first and second number as written; which is the latitude is up to the
    // caller. They are set only on success.
    std::string text;
    if (!WktText(cell, text)) return false;
    const std::string lower = Lower(text);
    if (lower.compare(0, 5, "point") != 0) return false;
    std::size_t k = 5;
    while (k < lower.size() && WktSpace(lower[k])) ++k;
    // The two-letter form is tried first; taking the z alone would leave the m in front of the
    // parenthesis and refuse the cell.
    if (lower.compare(k, 2, "zm") == 0) k += 2;
    else if (k < lower.size() && (lower[k] == 'z' || lower[k] == 'm')) ++k;
    while (k < lower.size() && WktSpace(lower[k])) ++k;
    if (k == lower.size() || lower[k] != '(') return false;
    // Only blanks may follow the first closing parenthesis.
    const std::size_t close = lower.find(')', k);
    if (close == std::string::npos || !TrimWkt(text.substr(close + 1)).empty()) return false;
    std::vector<std::string> tokens;
    std::string token;
    // Runs up to and including the parenthesis, so that the last token is stored by the same
    // branch as the others.
    for (std::size_t i = k + 1; i <= close; ++i) {
        if (i == close || WktSpace(text[i])) {
            if (!token.empty()) tokens.push_back(token);
            token.clear();
        } else {
            token.push_back(text[i]);
        }
    }
    // A third and fourth number must be valid too, though they are not returned.
    if (tokens.size() < 2 || tokens.size() > 4) return false;
    double values[4];
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        bool numeric = false;
        if (!IsNumberText(tokens[i], '.', numeric) || !numeric) return false;
        // WKT's numbers are decimal: 0x1p2 is none.
        if (Lower(tokens[i]).find('x') != std::string::npos) return false;
        values[i] = std::strtod(tokens[i].c_str(), nullptr);
        // Infinity minus itself is NaN, which equals nothing, so "1e999" is refused here.
        if (!(values[i] - values[i] == 0)) return false;  // beyond the largest double
    }
    a = values[0];
    b = values[1];
    return true;
}

// Bounds are inclusive. NaN fails both comparisons and infinity is out of range, so the words that
// CsvCellNumber accepts never become a position.
bool Plausible(double latitude, double longitude) {
    return std::fabs(latitude) <= 90.0 && std::fabs(longitude) <= 180.0;
}

// The two ranges do not overlap, so a pair of numbers can fall inside in one order at most.
// FindColumns uses this to tell the order of a WKT column.
bool InArea(double latitude, double longitude) {
    return latitude >= 50.0 && latitude <= 56.0 && longitude >= 2.0 && longitude <= 8.0;
}

// A candidate is either a lat/lon pair or one WKT column; the unused indexes stay -1. `positions`
// gets one entry per sample row, in row order, so that two candidates can be compared index by
// index. Rank is 3 for two whole names, 2 for a pair with a mere word in it, 1 for WKT.
struct Choice {
    long lat = -1, lon = -1, wkt = -1;
    bool swapped = false;
    int rank = 0;
    std::vector<std::pair<double, double>> positions;  // NaN where none
    long plausible = 0, inArea = 0;
    long implausible = 0, wktWithoutPosition = 0;
};

// The columns when none are given: name pairs and WKT columns weighed by
// the positions in the first rows. false for a usage error.
bool FindColumns(const std::vector<std::string>& header, const std::vector<std::vector<std::string>>& sample,
                 char sep, Choice& chosen) {
    const std::vector<std::string> latNames = {"lat", "latitude", "breedte", "breedtegraad"};
    const std::vector<std::string> lonNames = {"lon", "lng", "long", "longitude", "lengte", "lengtegraad"};
    std::vector<Choice> choices;
    for (std::size_t i = 0; i < header.size(); ++i)
        for (std::size_t j = 0; j < header.size(); ++j) {
            const int a = NameRank(header[i], latNames), b = NameRank(header[j], lonNames);
            if (i == j || a == 0 || b == 0) continue;
            Choice c;
            c.lat = static_cast<long>(i);
            c.lon = static_cast<long>(j);
            c.rank = a == 2 && b == 2 ? 3 : 2;
            choices.push_back(c);
        }
    for (std::size_t i = 0; i < header.size(); ++i) {
        bool wkt = false;
        // WKT columns are found by what their cells hold, not by their header; one such cell in
        // the sample is enough.
        for (const auto& row : sample) wkt = wkt || (i < row.size() && LooksLikeWkt(row[i]));
        if (!wkt) continue;
        Choice c;
        c.wkt = static_cast<long>(i);
        c.rank = 1;
        long written = 0, swapped = 0;
        for (const auto& row : sample) {
            double a, b;
            if (i >= row.size() || !ReadWkt(row[i], a, b)) continue;
            // WKT puts x first, so normally `a` is the longitude. POINT(5 52) counts as written
            // and POINT(52 5) as swapped; a tie keeps the written order.
            written += InArea(b, a);
            swapped += InArea(a, b);
        }
        c.swapped = swapped > written;
        choices.push_back(c);
    }
    // Decides on the header alone: exactly one pair of whole names will do. On false `chosen` is
    // untouched.
    auto byNames = [&]() {
        int best = 0, count = 0;
        for (const Choice& c : choices) best = std::max(best, c.rank);
        for (const Choice& c : choices) count += c.rank == best;
        if (best < 3 || count != 1) return false;
        for (const Choice& c : choices)
            if (c.rank == best) chosen = c;
        return true;
    };
    if (choices.empty() || sample.empty()) return byNames();
    const double none = std::nan("");
    for (Choice& c : choices) {
        for (const auto& row : sample) {
            double lat = none, lon = none;
            bool read = false;
            if (c.wkt >= 0) {
                double a = 0, b = 0;
                read = static_cast<std::size_t>(c.wkt) < row.size() && ReadWkt(row[static_cast<std::size_t>(c.wkt)], a, b);
                lat = c.swapped ? a : b;
                lon = c.swapped ? b : a;
            } else if (static_cast<std::size_t>(std::max(c.lat, c.lon)) < row.size()) {
                auto number = [&](const std::string& cell, double& v) {
                    // The decimal mark is not settled yet, so both are tried. A comma is left out
                    // when it separates the cells, since it could then only come from a quoted
                    // cell.
                    return CsvCellNumber(cell, '.', v) || (sep != ',' && CsvCellNumber(cell, ',', v));
                };
                read = number(row[static_cast<std::size_t>(c.lat)], lat) && number(row[static_cast<std::size_t>(c.lon)], lon);
            }
            if (read && Plausible(lat, lon)) {
                c.positions.emplace_back(lat, lon);
                ++c.plausible;
                c.inArea += InArea(lat, lon);
            } else {
                // The NaN entry keeps the positions in step with the sample rows.
                c.positions.emplace_back(none, none);
                c.implausible += read;
                c.wktWithoutPosition += !read && c.wkt >= 0 && static_cast<std::size_t>(c.wkt) < row.size() &&
                                        LooksLikeWkt(row[static_cast<std::size_t>(c.wkt)]);
            }
        }
    }
    // More usable positions win, then more of them in the area, then the better name. Names
    // therefore only break ties between columns whose contents do equally well.
    auto better = [](const Choice& a, const Choice& b) {
        if (a.plausible != b.plausible) return a.plausible > b.plausible;
        if (a.inArea != b.inArea) return a.inArea > b.inArea;
        return a.rank > b.rank;
    };
    auto same = [](const Choice& a, const Choice& b) {
        for (std::size_t k = 0; k < a.positions.size(); ++k) {
            const auto& p = a.positions[k];
            const auto& q = b.positions[k];
            if (std::isnan(p.first) != std::isnan(q.first)) return false;
            if (!std::isnan(p.first) && (p.first != q.first || p.second != q.second)) return false;
        }
        return true;
    };
    std::size_t best = 0;
    for (std::size_t i = 1; i < choices.size(); ++i)
        if (better(choices[i], choices[best])) best = i;
    // No candidate gave a position. The names may still decide; failing that, there must be
    // exactly one WKT column with recognisable cells and no out-of-range position, such as one
    // full of POINT EMPTY. `chosen` means nothing when this returns false.
    if (choices[best].plausible == 0) {
        if (byNames()) return true;
        // A single WKT column of cells without any position (malformed, EMPTY) is taken.
        long count = 0;
        for (const Choice& c : choices)
            if (c.wkt >= 0 && c.implausible == 0 && c.wktWithoutPosition > 0) chosen = c, ++count;
        return count == 1;
    }
    // A candidate that ties on all three counts must hold the same positions, row for row. With
    // "lat", "latitude" and "lon", two identical latitude columns are accepted and two different
    // ones that tie are refused.
    for (std::size_t i = 0; i < choices.size(); ++i)
        if (i != best && !better(choices[best], choices[i]) && !same(choices[best], choices[i])) return false;
    for (std::size_t i = 0; i <= best; ++i)
        if (i == best || (!better(choices[best], choices[i]) && same(choices[best], choices[i]))) {
            chosen = choices[i];
            return true;
        }
    return false;
}

// Callers go through the rows in order, so the first line noted is also the lowest.
void Note(CsvTally& tally, std::int64_t line) {
    if (tally.count++ == 0) tally.firstLine = line;
}

}  // namespace

bool CsvCellNumber(const std::string& cell, char decimalMark, double& value) {
    std::string t = cell;
    // Quotes count only from the first byte, as in ReadRecord. Blanks may follow the closing
    // quote, but other text or a doubled quote refuses the cell. Blanks inside the quotes are
    // trimmed below.
    if (!t.empty() && t[0] == '"') {
        const std::size_t close = t.find('"', 1);
        if (close == std::string::npos) return false;
        if (close + 1 < t.size() && t[close + 1] == '"') return false;
        for (std::size_t i = close + 1; i < t.size(); ++i)
            if (!Space(t[i])) return false;
        t = t.substr(1, close - 1);
    }
    std::size_t b = 0, e = t.size();
    while (b < e && Space(t[b])) ++b;
    while (e > b && Space(t[e - 1])) --e;
    t = t.substr(b, e - b);
    bool numeric = false;
    if (!IsNumberText(t, decimalMark, numeric)) return false;
    // A cell holds decimal numbers only: 0x20 is no number of a spreadsheet.
    const std::size_t sign = !t.empty() && (t[0] == '+' || t[0] == '-') ? 1 : 0;
    if (t.size() > sign + 1 && t[sign] == '0' && (t[sign + 1] == 'x' || t[sign + 1] == 'X')) return false;
    // strtod expects a point in the default C locale. A cell with the other mark has already been
    // refused: "1.5" does not pass with a comma as the mark.
    if (numeric && decimalMark != '.')
        for (char& c : t)
            if (c == decimalMark) c = '.';
    // May yield infinity or NaN and still return true; callers sort those out with Plausible. On
    // false, `value` is left as it was.
    value = std::strtod(t.c_str(), nullptr);
    return true;
}

CsvReferenceResult ConvertCsv(const std::string& input, const CsvReferenceOptions& options,
                              const CsvTransform& transform) {
    CsvReferenceResult result;
    using Problem = CsvReferenceResult::Problem;
    // The marks of UTF-16 in either byte order, or a zero byte among the first two, as ASCII text
    // in UTF-16 has without a mark.
    if (input.size() >= 2 && ((input[0] == '\xFF' && input[1] == '\xFE') || (input[0] == '\xFE' && input[1] == '\xFF') ||
                              input[0] == '\0' || input[1] == '\0')) {
        result.problem = Problem::Unreadable;
        return result;
    }
    // The UTF-8 mark is taken off so that it does not become part of the first header cell, and is
    // written back in front of the output.
    const bool bom = input.compare(0, 3, "\xEF\xBB\xBF") == 0;
    const std::string s = bom ? input.substr(3) : input;
    if (bom) result.output = "\xEF\xBB\xBF";
    // From here on there is at least one byte and so at least one record, which the calls to
    // back() below depend on.
    if (s.empty()) return result;

    if (options.separator == '"' || options.separator == '\r' || options.separator == '\n') {
        result.problem = Problem::Usage;
        return result;
    }
    char sep = options.separator;
    if (sep == 0) {
        // Splitting on all three candidates at once leaves out those inside quotes. "a;b,c;d" has
        // two semicolons and one comma, so the semicolon wins. On equal counts the semicolon goes
        // before the tab and the tab before the comma; with none at all it is a comma.
        const Record first = ReadRecord(s, 0, ",;\t");
        long commas = 0, semicolons = 0, tabs = 0;
        for (std::size_t k = 1; k < first.cells.size(); ++k) {
            const char c = s[first.cells[k].first - 1];
            commas += c == ',';
            semicolons += c == ';';
            tabs += c == '\t';
        }
        sep = ',';
        if (tabs > 0 && tabs >= commas) sep = '\t';
        if (semicolons > 0 && semicolons >= tabs && semicolons >= commas) sep = ';';
    }
    result.separator = sep;
    const std::string separators(1, sep);

    std::vector<Record> records;
    std::int64_t line = 1;
    for (std::size_t at = 0; at < s.size();) {
        Record r = ReadRecord(s, at, separators);
        r.line = line;
        // Includes breaks inside quoted cells, so line numbers match the physical lines of the
        // input even after a record that spans several.
        line += LineBreaks(s, r.start, r.next);
        records.push_back(r);
        at = r.next;
    }
    // A last line without a line end counts as well.
    result.lines = LineBreaks(s, 0, s.size()) + (s.back() != '\n' && s.back() != '\r' ? 1 : 0);

    // A quote still open at the end (only the last record can hold one)
    // refuses the input: at once when it is in the header, else once the
    // columns are found.
    const bool unclosed = records.back().unclosed;
    if (unclosed && options.header && records.size() == 1) {
        result.problem = Problem::Unreadable;
        return result;
    }
    std::vector<std::string> header;
    std::size_t firstRow = 0;
    if (options.header) {
        for (const auto& cell : records[0].cells) header.push_back(HeaderText(s, cell));
        firstRow = 1;
    }
    const std::vector<std::string>* headerPointer = options.header ? &header : nullptr;
    Choice chosen;
    // One given column is enough to leave the search by contents; the other is then looked up by
    // its default names. Without a header both must be given as numbers.
    if (!options.latitudeColumn.empty() || !options.longitudeColumn.empty() || !options.header) {
        chosen.lat = ChooseColumn(headerPointer, options.latitudeColumn, {"lat", "latitude", "breedte", "breedtegraad"});
        chosen.lon = ChooseColumn(headerPointer, options.longitudeColumn,
                                  {"lon", "lng", "long", "longitude", "lengte", "lengtegraad"});
        if (chosen.lat < 0 || chosen.lon < 0 || chosen.lat == chosen.lon) {
            result.problem = Problem::Usage;
            return result;
        }
    } else {
        // The first 1,000 rows with text that end within 1 MiB of the first.
        std::vector<std::vector<std::string>> sample;
        const std::size_t dataStart = firstRow < records.size() ? records[firstRow].start : s.size();
        for (std::size_t k = firstRow; k < records.size() && sample.size() < 1000; ++k) {
            if (records[k].textEnd - dataStart > (std::size_t{1} << 20)) break;
            const std::string text = s.substr(records[k].start, records[k].textEnd - records[k].start);
            // Rows of nothing but blanks and separators would use up the sample without saying
            // anything about the columns.
            if (text.find_first_not_of(std::string(" \t") + sep) == std::string::npos) continue;
            std::vector<std::string> cells;
            for (const auto& cell : records[k].cells) cells.push_back(s.substr(cell.first, cell.second - cell.first));
            sample.push_back(cells);
        }
        if (!FindColumns(header, sample, sep, chosen)) {
            result.problem = Problem::Usage;
            return result;
        }
    }
    const long lat = chosen.lat, lon = chosen.lon, wkt = chosen.wkt;
    result.wktColumn = wkt;
    // Comes after the choice of columns, so that a usage error is reported in preference to the
    // open quote.
    if (unclosed) {
        result.problem = Problem::Unreadable;
        return result;
    }

    char mark = '.';
    if (options.decimalComma) {
        mark = ',';
    } else if (sep != ',' && wkt < 0) {
        // Counts cells that read with one mark and not the other: "52,1" speaks for the comma,
        // "52.1" for the point and "52" for neither. A tie keeps the point. WKT and
        // comma-separated input skip this and keep the point too.
        long commaOnly = 0, pointOnly = 0;
        const std::size_t dataStart = firstRow < records.size() ? records[firstRow].start : s.size();
        for (std::size_t k = firstRow; k < records.size() && k < firstRow + 100; ++k) {
            if (records[k].textEnd - dataStart > 65536) break;
            for (long column : {lat, lon}) {
                if (static_cast<std::size_t>(column) >= records[k].cells.size()) continue;
                const auto cell = records[k].cells[static_cast<std::size_t>(column)];
                const std::string text = s.substr(cell.first, cell.second - cell.first);
                double v;
                const bool point = CsvCellNumber(text, '.', v), comma = CsvCellNumber(text, ',', v);
                commaOnly += comma && !point;
                pointOnly += point && !comma;
            }
        }
        if (commaOnly > pointOnly) mark = ',';
    }
    result.decimalMark = mark;
    // Quotes are needed when the separator can occur within a written number: as its decimal mark,
    // its sign, a digit, or a letter of "inf" or "nan".
    const bool quoteNumbers = sep == mark || sep == '-' || Digit(sep) || std::string("infaINFA").find(sep) != std::string::npos;

    for (std::size_t k = 0; k < records.size(); ++k) {
        const Record& r = records[k];
        const std::string text = s.substr(r.start, r.textEnd - r.start);
        const std::string lineEnd = s.substr(r.textEnd, r.next - r.textEnd);
        if (k < firstRow) {
            std::string cells;
            for (const char* name : {"rd_x", "rd_y"}) {
                const std::string n = name;
                cells += sep;
                // A separator such as '_' occurs in the new names, which then need quotes.
                cells += n.find(sep) != std::string::npos ? "\"" + n + "\"" : n;
            }
            result.output += text + cells + lineEnd;
            continue;
        }
        // An empty line is passed on without new cells and is not counted as skipped.
        if (text.empty()) {
            result.output += lineEnd;
            continue;
        }
        std::string row = text;
        // Fills a short row up to the header's width so that the new cells fall under their own
        // names: two cells under a header of four get two separators. Longer rows are not cut.
        if (options.header && r.cells.size() < header.size()) row += std::string(header.size() - r.cells.size(), sep);
        double latitude = 0, longitude = 0;
        // Does not check the column, so the conditions below test the number of cells first.
        auto cellText = [&](long column) {
            const auto cell = r.cells[static_cast<std::size_t>(column)];
            return s.substr(cell.first, cell.second - cell.first);
        };
        bool have;
        if (wkt >= 0) {
            double a = 0, b = 0;
            have = static_cast<std::size_t>(wkt) < r.cells.size() && ReadWkt(cellText(wkt), a, b);
            latitude = chosen.swapped ? a : b;
            longitude = chosen.swapped ? b : a;
        } else {
            have = static_cast<std::size_t>(std::max(lat, lon)) < r.cells.size() &&
                   CsvCellNumber(cellText(lat), mark, latitude) && CsvCellNumber(cellText(lon), mark, longitude);
        }
        have = have && Plausible(latitude, longitude);
        if (have) {
            double x = 0, y = 0;
            // A false result is noted, but the row still gets x and y as the transform left them
            // and still counts as a record.
            if (!transform(latitude, longitude, x, y)) Note(result.outsideGrid, r.line);
            if (!(latitude >= 50.0 && latitude <= 56.0 && longitude >= 2.0 && longitude <= 8.0))
                Note(result.outsideArea, r.line);
            for (double v : {x, y}) {
                std::string number = FormatFixedDouble(v, 3);
                for (char& c : number)
                    if (c == '.') c = mark;
                row += sep;
                row += quoteNumbers ? "\"" + number + "\"" : number;
            }
            ++result.records;
        } else {
            // Rows of only blanks and separators get the two empty cells as well, but are not
            // reported as skipped.
            if (text.find_first_not_of(std::string(" \t") + sep) != std::string::npos) Note(result.skipped, r.line);
            row += sep;
            row += sep;
        }
        result.output += row + lineEnd;
    }
    return result;
}

}  // namespace ref
