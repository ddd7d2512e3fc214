#include "input_advice.h"

#include <cstring>

#include "format_registry.h"
#include "geojson_problems.h"
#include "xlsx_workbook.h"

namespace {

// The format option a hint names (its sentence below names it too).
OptionId HintedFormat(InputHintKind kind) {
    const char* name = "csv";
    switch (kind) {
    case InputHintKind::None: return OptionId::None;
    case InputHintKind::GeoJson:
    case InputHintKind::Json: name = "geojson"; break;
    case InputHintKind::Gpx:
    case InputHintKind::Xml: name = "gpx"; break;
    default: break;
    }
    const FormatEntry* format = FindFormat(name);
    return format != nullptr ? format->option : OptionId::None;
}

}  // namespace

std::string HintSentence(const InputHint& hint, const OptionSpelling& spelling) {
    const char* text = "";
    switch (hint.kind) {
    case InputHintKind::None: return {};
    case InputHintKind::SemicolonsDecimalCommas:
        text = "the input looks like spreadsheet CSV with semicolons and decimal commas; {csv} reads it";
        break;
    case InputHintKind::Semicolons: text = "the input looks like CSV with semicolons between the values; {csv} reads it"; break;
    case InputHintKind::Tabs: text = "the input looks like tab-separated values; {csv} reads it"; break;
    case InputHintKind::Quotes: text = "the input has quoted values; {csv} reads them"; break;
    case InputHintKind::NamedColumns:
        return "the first line names the columns (latitude in column " + std::to_string(hint.latitudeColumn) +
               ", longitude in column " + std::to_string(hint.longitudeColumn) + ")" +
               FillOptionText("; {csv} finds them by name", spelling);
    case InputHintKind::LongitudeFirst:
        text = "the values look like longitude first (the first between 2 and 8, the second between 50 and 56); "
               "{csv}{,}{header}{,}{lat=2}{,}{lon=1} reads them that way";
        break;
    case InputHintKind::Dates:
        text = "the input looks like CSV with a date before the positions (as pandas' to_csv writes, its index "
               "first); {csv} reads it";
        break;
    case InputHintKind::GeoJson: text = "the input looks like GeoJSON; {geojson} reads it"; break;
    case InputHintKind::Json: text = "the input looks like JSON; {geojson} reads GeoJSON"; break;
    case InputHintKind::Gpx: text = "the input looks like GPX; {gpx} reads it"; break;
    case InputHintKind::Xml: text = "the input looks like XML; {gpx} reads GPX"; break;
    }
    return FillOptionText(text, spelling);
}

std::string DirectionSentence(const InputHint& hint, bool reverse, const OptionSpelling& spelling) {
    if (!reverse && hint.rdCoordinates)
        return FillOptionText("the values look like RD x and y in metres (x 0 to 300,000, y 289,000 to 629,000), not "
                              "latitude and longitude; {reverse} converts RD to latitude and longitude",
                              spelling);
    if (reverse && hint.degrees)
        return FillOptionText("the values look like latitude and longitude in degrees, not RD x and y; without "
                              "{reverse} they are converted to RD",
                              spelling);
    return {};
}

std::string AdviceAfter(const ConversionOutcome& outcome, const ConversionOptions& options, const InputHint& hint,
                        const OptionSpelling& spelling, const OptionWords& words) {
    const FormatEntry& format = FormatFor(options.format);
    const bool otherKind = IsOtherFileKind(hint.kind);
    const bool plain = format.option == OptionId::None;
    // Values of the other direction, in a format of lines or rows, are said
    // first whatever else went wrong: the other hints would not help.
    const bool read = outcome.status == ConversionStatus::Converted ||
                      outcome.status == ConversionStatus::NothingConverted ||
                      outcome.status == ConversionStatus::OptionsDoNotFit;
    if (format.hasColumns && read && !otherKind) {
        const std::string direction = DirectionSentence(hint, options.reverse, spelling);
        if (!direction.empty()) return direction;
    }
    // A workbook given to another format: this build may read it as it is.
    if (outcome.status == ConversionStatus::InputUnreadable && outcome.problem.code == FormatProblem::Code::NotText &&
        outcome.problem.fileKind == FileKind::ExcelWorkbook && std::strcmp(format.name, "xlsx") != 0 &&
        WorkbookAvailable())
        return FillOptionText("{xlsx} converts the workbook itself, rd_x and rd_y added to its sheet", spelling);
    // A GeoJSON document whose crs is the other direction's.
    if (outcome.status == ConversionStatus::InputUnreadable && IsGeoJsonProblem(outcome.problem, GeoJsonProblem::RdCrs))
        return FillOptionText("{reverse} converts RD to latitude and longitude", spelling);
    if (outcome.status == ConversionStatus::InputUnreadable && IsGeoJsonProblem(outcome.problem, GeoJsonProblem::Wgs84Crs))
        return FillOptionText("without {reverse} they are converted to RD", spelling);
    if (outcome.status == ConversionStatus::NothingConverted) {
        // GeoJSON and GPX have no columns to choose, and the hint would name the option already given.
        if (!format.hasColumns) return {};
        if (otherKind || (plain && hint.kind != InputHintKind::None)) return HintSentence(hint, spelling);
        // The WKT column was found; what its cells hold is the outcome's sentence.
        const PieceReport& report = outcome.report;
        if (report.wktUnread.count + report.wktMalformed.count + report.wktWithoutColumn.count > 0) return {};
        if (plain)
            return FillOptionText("each line needs a latitude and a longitude in decimal degrees with a point, such "
                                  "as 52.1551744,5.38720621; {csv} reads spreadsheet files",
                                  spelling);
        return ChooseColumnsHint(words);
    }
    const bool named = HintedFormat(hint.kind) == format.option;
    if (hint.kind == InputHintKind::None || named) return {};
    const bool afterDefault = outcome.status == ConversionStatus::Converted && plain;
    const bool unread = (outcome.status == ConversionStatus::OptionsDoNotFit ||
                         outcome.status == ConversionStatus::InputUnreadable) &&
                        otherKind;
    return afterDefault || unread ? HintSentence(hint, spelling) : std::string();
}
