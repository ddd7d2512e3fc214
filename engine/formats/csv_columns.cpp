#include "csv_columns.h"

#include "csv_rows.h"

namespace csv {

namespace {

bool IsCandidate(char c) { return c == ',' || c == ';' || c == '\t'; }

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string Lowercase(const std::string& text) {
    std::string lower = text;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

bool IsOneOf(const std::string& text, const char* const* names) {
    const std::string lower = Lowercase(text);
    for (; *names != nullptr; ++names)
        if (lower == *names) return true;
    return false;
}

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }

// The words of a name: runs of letters and digits, also split where a
// lower-case letter meets an upper-case one and where letters meet digits.
std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    char previous = 0;
    for (char c : text) {
        const bool inWord = IsLetter(c) || IsDigit(c);
        const bool split = !inWord || (IsUpper(c) && IsLetter(previous) && !IsUpper(previous)) ||
                           (IsDigit(c) != IsDigit(previous) && !word.empty());
        if (split && !word.empty()) {
            words.push_back(Lowercase(word));
            word.clear();
        }
        if (inWord) word.push_back(c);
        previous = inWord ? c : 0;
    }
    if (!word.empty()) words.push_back(Lowercase(word));
    return words;
}

NameMatch Match(const std::string& text, const char* const* names) {
    if (IsOneOf(text, names)) return NameMatch::Whole;
    for (const std::string& word : Words(text))
        if (IsOneOf(word, names)) return NameMatch::WordPart;
    return NameMatch::None;
}

// A header cell for a message: printable, and not endless.
std::string Shown(const std::string& text) {
    std::string shown;
    for (char c : text) {
        if (shown.size() >= 40) {
            shown += "...";
            break;
        }
        shown.push_back(static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c);
    }
    return "\"" + shown + "\"";
}

std::string ListHeader(const std::vector<std::string>& header) {
    std::string list = "the header has " + std::to_string(header.size()) +
                       (header.size() == 1 ? " column: " : " columns: ");
    for (std::size_t i = 0; i < header.size(); ++i) {
        if (i == 30) {
            list += ", ...";
            break;
        }
        if (i > 0) list += ", ";
        list += std::to_string(i + 1) + " " + Shown(header[i]);
    }
    return list;
}

const char* const kLatitudeNames[] = {"lat", "latitude", "breedte", "breedtegraad", nullptr};
const char* const kLongitudeNames[] = {"lon", "lng", "long", "longitude", "lengte", "lengtegraad", nullptr};
const char* const kRdXNames[] = {"x", "rd_x", "x_rd", "xcoord", "rdx", nullptr};
const char* const kRdYNames[] = {"y", "rd_y", "y_rd", "ycoord", "rdy", nullptr};

constexpr const char* kHowToName =
    "Name the columns lat and lon (latitude, longitude, breedte and lengte do too), or choose them with "
    "--lat COL --lon COL, or a column of WKT points with --wkt COL (a name from the header or a column number, "
    "the first is 1).";

bool IsColumnNumber(const std::string& choice) {
    if (choice.empty()) return false;
    for (char c : choice)
        if (c < '0' || c > '9') return false;
    return true;
}

// One column from its choice. `option` is "--lat" or "--lon", `what`
// "latitude" or "longitude".
bool ChooseColumnFor(const std::vector<std::string>* header, const std::string& choice, const char* option,
                  const char* what, const char* const* names, std::ptrdiff_t& column, std::string& message) {
    if (IsColumnNumber(choice)) {
        std::size_t digits = 0;
        while (digits + 1 < choice.size() && choice[digits] == '0') ++digits;  // leading zeros
        if (choice.size() - digits > 9) {
            message = std::string(option) + " " + choice + ": there are not that many columns.";
            return false;
        }
        const long number = std::stol(choice);
        if (number == 0) {
            message = std::string(option) + " 0: columns count from 1.";
            return false;
        }
        if (header != nullptr && static_cast<std::size_t>(number) > header->size()) {
            message = std::string(option) + " " + choice + ": " + ListHeader(*header) + ".";
            return false;
        }
        column = number - 1;
        return true;
    }
    if (header == nullptr) {
        message = choice.empty()
                      ? std::string("Without a header line the columns must be given: --lat COL --lon COL with "
                                    "column numbers (the first column is 1).")
                      : std::string(option) + " " + Shown(choice) +
                            ": without a header line columns are given by number (the first column is 1).";
        return false;
    }
    std::vector<std::size_t> found;
    const std::string wanted = Lowercase(CellText(choice.data(), choice.data() + choice.size()));
    for (std::size_t i = 0; i < header->size(); ++i) {
        const bool match = choice.empty() ? IsOneOf((*header)[i], names) : Lowercase((*header)[i]) == wanted;
        if (match) found.push_back(i);
    }
    if (found.size() == 1) {
        column = static_cast<std::ptrdiff_t>(found[0]);
        return true;
    }
    if (found.size() > 1) {
        message = "More than one column could be the " + std::string(what) + ": " +
                  std::to_string(found[0] + 1) + " " + Shown((*header)[found[0]]) + " and " +
                  std::to_string(found[1] + 1) + " " + Shown((*header)[found[1]]) + "; choose one with " + option +
                  " COL.";
        return false;
    }
    if (choice.empty()) {
        message = "No " + std::string(what) + " column found: " + ListHeader(*header) + ". " + kHowToName;
    } else {
        message = std::string(option) + " " + Shown(choice) + ": no such column; " + ListHeader(*header) + ".";
    }
    return false;
}

}  // namespace

char DetectSeparator(const char* first, const char* last) {
    long commas = 0, semicolons = 0, tabs = 0;
    bool cellStart = true;
    for (const char* p = first; p < last; ++p) {
        const char c = *p;
        if (c == '"' && cellStart) {
            // Skip the quoted cell: "" is a quote inside it.
            for (++p; p < last; ++p) {
                if (*p != '"') continue;
                if (p + 1 < last && p[1] == '"') ++p;
                else break;
            }
            cellStart = false;
            continue;
        }
        cellStart = IsCandidate(c);
        if (c == ',') ++commas;
        else if (c == ';') ++semicolons;
        else if (c == '\t') ++tabs;
    }
    if (semicolons > 0 && semicolons >= tabs && semicolons >= commas) return ';';
    if (tabs > 0 && tabs >= commas) return '\t';
    return ',';
}

std::string CellText(const char* first, const char* last) {
    std::string text;
    const char* p = first;
    if (p < last && *p == '"') {
        for (++p; p < last; ++p) {
            if (*p == '"') {
                if (p + 1 < last && p[1] == '"') ++p;
                else {
                    ++p;
                    break;
                }
            }
            text.push_back(*p);
        }
    }
    text.append(p, last);
    std::size_t begin = 0, end = text.size();
    while (begin < end && IsBlank(text[begin])) ++begin;
    while (end > begin && IsBlank(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

NameMatch LatitudeName(const std::string& text) { return Match(text, kLatitudeNames); }
NameMatch LongitudeName(const std::string& text) { return Match(text, kLongitudeNames); }
NameMatch RdXName(const std::string& text) { return Match(text, kRdXNames); }
NameMatch RdYName(const std::string& text) { return Match(text, kRdYNames); }
bool IsLatitudeName(const std::string& text) { return LatitudeName(text) != NameMatch::None; }
bool IsLongitudeName(const std::string& text) { return LongitudeName(text) != NameMatch::None; }

std::string ShownCell(const std::string& text) { return Shown(text); }
std::string ListColumns(const std::vector<std::string>& header) { return ListHeader(header); }

bool ChooseColumn(const std::vector<std::string>* header, const std::string& choice, const char* option,
                  std::ptrdiff_t& column, std::string& message) {
    static const char* const kNoNames[] = {nullptr};
    return ChooseColumnFor(header, choice, option, "column", kNoNames, column, message);
}

bool ChooseColumns(const std::vector<std::string>* header, const std::string& latitudeChoice,
                   const std::string& longitudeChoice, std::ptrdiff_t& latitude, std::ptrdiff_t& longitude,
                   std::string& message) {
    if (header == nullptr && latitudeChoice.empty() && longitudeChoice.empty()) {
        message = "Without a header line the columns must be given: --lat COL --lon COL with column numbers "
                  "(the first column is 1).";
        return false;
    }
    if (header != nullptr && latitudeChoice.empty() && longitudeChoice.empty()) {
        bool anyLatitude = false, anyLongitude = false;
        for (const std::string& cell : *header) {
            anyLatitude = anyLatitude || LatitudeName(cell) != NameMatch::None;
            anyLongitude = anyLongitude || LongitudeName(cell) != NameMatch::None;
        }
        if (!anyLatitude && !anyLongitude) {
            message = "No latitude and longitude columns found: " + ListHeader(*header) + ". " + kHowToName;
            return false;
        }
    }
    if (!ChooseColumnFor(header, latitudeChoice, "--lat", "latitude", kLatitudeNames, latitude, message)) return false;
    if (!ChooseColumnFor(header, longitudeChoice, "--lon", "longitude", kLongitudeNames, longitude, message))
        return false;
    if (latitude == longitude) {
        message = "The latitude and the longitude are the same column (" + std::to_string(latitude + 1) +
                  "); choose them with --lat COL --lon COL.";
        return false;
    }
    return true;
}

void DecimalMarkVote::Add(const char* first, const char* last) {
    double value;
    const bool withPoint = CellNumber(first, last, '.', value);
    const bool withComma = CellNumber(first, last, ',', value);
    if (withComma && !withPoint) ++commaOnly_;
    if (withPoint && !withComma) ++pointOnly_;
}

}  // namespace csv
