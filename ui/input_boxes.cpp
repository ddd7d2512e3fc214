#include "input_boxes.h"

#include <cstring>

#include "input_hint.h"

namespace {

bool EndsWithNoCase(const char* text, const char* end) {
    const std::size_t length = std::strlen(text);
    const std::size_t endLength = std::strlen(end);
    if (length < endLength) return false;
    for (std::size_t i = 0; i < endLength; ++i) {
        char c = text[length - endLength + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != end[i]) return false;
    }
    return true;
}

}  // namespace

bool IsWorkbookInput(const char* first, const char* last, const char* name) {
    std::size_t controlAt = 0;
    const FileKind kind = SniffFileKind(first, last, controlAt);
    if (kind == FileKind::ExcelWorkbook) return true;
    return (kind == FileKind::Zip || kind == FileKind::OfficeBinary || kind == FileKind::EncryptedOffice) &&
           (EndsWithNoCase(name, ".xlsx") || EndsWithNoCase(name, ".xlsm"));
}

OptionBoxes BoxesForInput(const char* first, const char* last, const OptionBoxes& current, const char* name) {
    OptionBoxes boxes;
    boxes.rdnaptrans = current.rdnaptrans;
    if (IsWorkbookInput(first, last, name)) {
        boxes.workbook = boxes.spreadsheet = true;
        return boxes;
    }
    switch (SniffInput(first, last).kind) {
    case InputHintKind::SemicolonsDecimalCommas:
        boxes.spreadsheet = boxes.decimalComma = true;
        break;
    case InputHintKind::Semicolons:
    case InputHintKind::Tabs:
    case InputHintKind::Quotes:
    case InputHintKind::Dates:
    case InputHintKind::NamedColumns:
        boxes.spreadsheet = true;
        // Read with points otherwise, a comma-separated file's quoted
        // "52,0907" is no number.
        boxes.decimalComma = QuotedDecimalCommas(first, last);
        break;
    case InputHintKind::LongitudeFirst:
        boxes.longitudeFirst = true;
        break;
    case InputHintKind::GeoJson:
    case InputHintKind::Json:
    case InputHintKind::Gpx:
    case InputHintKind::Xml:
    case InputHintKind::None:
        break;
    }
    return boxes;
}
