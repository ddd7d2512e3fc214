#include "conversion_messages.h"

#include <cstring>

#include "csv_columns.h"
#include "number_format.h"
#include "problem_words.h"
#include "wkt_geometry.h"

namespace {

// A bound of an area (not negative) with as few decimals as it needs, at
// most two: "50", "50.75", "3.2".
std::string Degrees(double value) {
    const std::int64_t hundredths = static_cast<std::int64_t>(value * 100.0 + 0.5);
    std::string text = CountText(hundredths / 100);
    const int rest = static_cast<int>(hundredths % 100);
    if (rest != 0) {
        text += '.';
        text += static_cast<char>('0' + rest / 10);
        if (rest % 10 != 0) text += static_cast<char>('0' + rest % 10);
    }
    return text;
}

std::string FirstLine(const LineTally& tally) { return "first: line " + CountText(tally.firstLine) + ")"; }


std::string ListColumns(const std::vector<std::string>& header) {
    std::string list = "the header has " + std::to_string(header.size()) +
                       (header.size() == 1 ? " column: " : " columns: ");
    for (std::size_t i = 0; i < header.size(); ++i) {
        if (i == 30) {
            list += ", ...";
            break;
        }
        if (i > 0) list += ", ";
        list += std::to_string(i + 1) + " " + csv::ShownCell(header[i]);
    }
    return list;
}

std::string Column(std::ptrdiff_t index, const std::vector<std::string>& header) {
    const std::size_t i = static_cast<std::size_t>(index);
    return std::to_string(i + 1) + " " + csv::ShownCell(i < header.size() ? header[i] : std::string());
}

std::string KeepsRowsWhole(const OptionWords& words) {
    return std::string("; ") + words.csv +
           " keeps every row whole and cannot hold it (a quote that is never closed makes the rest of the file "
           "one row).";
}

// What a file that is no text is, and what to do with it.
std::string NotTextSentence(const FormatProblem& problem, const OptionWords& words) {
    const std::string asCsv = std::string(" and convert that with ") + words.csv + ".";
    const char* decompress = nullptr;
    switch (problem.fileKind) {
    case FileKind::Text: return {};
    case FileKind::ExcelWorkbook:
        return "The input is an Excel workbook: save the sheet as CSV (in Excel: \"CSV UTF-8 (comma delimited)\")" +
               asCsv;
    case FileKind::OpenDocument: return "The input is an OpenDocument file (.ods): save the sheet as CSV" + asCsv;
    case FileKind::OfficeBinary:
        return "The input is an Excel 97-2003 workbook or another older Office file: save the sheet as CSV (in Excel: "
               "\"CSV UTF-8 (comma delimited)\")" +
               asCsv;
    case FileKind::EncryptedOffice:
        return "The input is an Excel workbook saved with a password, which cannot be read: save it without one and "
               "convert that.";
    case FileKind::Zip: return "The input is a ZIP archive: extract the file of coordinates from it and convert that.";
    case FileKind::SevenZip:
        return "The input is a 7-Zip archive: extract the file of coordinates from it and convert that.";
    case FileKind::Gzip: decompress = "a gzip-compressed file: decompress it (gunzip)"; break;
    case FileKind::Bzip2: decompress = "a bzip2-compressed file: decompress it (bunzip2)"; break;
    case FileKind::Xz: decompress = "an xz-compressed file: decompress it (unxz)"; break;
    case FileKind::Zstd: decompress = "a zstd-compressed file: decompress it (unzstd)"; break;
    case FileKind::Pdf: return "The input is a PDF document, not text: export its table as CSV" + asCsv;
    case FileKind::Image: return "The input is an image, not text.";
    case FileKind::Sqlite:
        return "The input is an SQLite database (a GeoPackage is one), not text: export its points as CSV or GeoJSON "
               "(ogr2ogr does) and convert that.";
    case FileKind::Shapefile:
        return "The input is an Esri shapefile, not text: export it as CSV or GeoJSON (ogr2ogr does) and convert "
               "that.";
    case FileKind::Program: return "The input is a program file, not text.";
    case FileKind::Binary:
        return "The input is not text: it holds control bytes that no text holds (the first at byte " +
               CountText(static_cast<std::int64_t>(problem.bytes) + 1) + ").";
    }
    return std::string("The input is ") + decompress + " and convert the file it holds.";
}

}  // namespace

std::string SkippedSentence(const LineTally& skipped, RowWord word) {
    if (skipped.count == 0) return {};
    if (word == RowWord::Rows)
        return CountText(skipped.count) + " row(s) without latitude and longitude (" + FirstLine(skipped);
    if (word == RowWord::Points)
        return CountText(skipped.count) + " point(s) without a latitude and longitude, given no rd_x and rd_y (" +
               FirstLine(skipped);
    if (word == RowWord::Positions)
        return CountText(skipped.count) +
               " position(s) or line(s) left as they were: beyond the poles or the date line, or not GeoJSON (" +
               FirstLine(skipped);
    return CountText(skipped.count) + " line(s) skipped: no latitude and longitude (" + FirstLine(skipped);
}

namespace {

const char* Plural(RowWord word) {
    switch (word) {
        case RowWord::Lines: return "lines";
        case RowWord::Rows: return "rows";
        case RowWord::Positions: return "positions";
        case RowWord::Points: return "points";
    }
    return "rows";
}

}  // namespace

std::string WktUnreadSentence(const LineTally& unread, std::uint32_t types) {
    if (unread.count == 0) return {};
    std::string names;
    for (int type = 0; type < csv::kWktTypes; ++type) {
        if ((types & (std::uint32_t{1} << type)) == 0) continue;
        if (!names.empty()) names += ", ";
        names += csv::WktTypeName(static_cast<csv::WktType>(type));
    }
    return CountText(unread.count) + " WKT cell(s) hold curves or surfaces (" + names + "), which are not converted (" +
           FirstLine(unread);
}

std::string WktMalformedSentence(const LineTally& malformed) {
    if (malformed.count == 0) return {};
    return CountText(malformed.count) + " WKT cell(s) malformed, not converted (" + FirstLine(malformed);
}

std::string WktWithoutColumnSentence(const LineTally& late) {
    if (late.count == 0) return {};
    return CountText(late.count) +
           " WKT cell(s) of lines or polygons, not converted: the first rows held only points, so no rd_wkt column was "
           "added (" +
           FirstLine(late);
}

std::string NothingConvertedSentence(const PieceReport& report, RowWord word) {
    const std::int64_t read = report.records + report.skipped.count;
    const std::string plural = Plural(word);
    const std::string where = " (first: line " + CountText(report.skipped.firstLine) + ").";
    const char* what = word == RowWord::Positions ? "possible latitude and longitude" : "latitude and longitude";
    if (read == 0) return "The input is empty: there is nothing to convert.";
    // A WKT column of geometries that are not converted says why.
    std::string wkt;
    for (const std::string& sentence : {WktUnreadSentence(report.wktUnread, report.wktUnreadTypes),
                                        WktMalformedSentence(report.wktMalformed),
                                        WktWithoutColumnSentence(report.wktWithoutColumn)})
        if (!sentence.empty()) wkt += (wkt.empty() ? "" : "; ") + sentence;
    if (!wkt.empty()) {
        if (read == 1) return "The one " + plural.substr(0, plural.size() - 1) + " was not converted: " + wkt + ".";
        return "Not one of the " + CountText(read) + " " + plural + " was converted: " + wkt + ".";
    }
    // Geometries that are not of their type's shape are the reason, said as such.
    if (report.malformed.count > 0 && report.malformed.count == report.skipped.count)
        return "Not one position was converted: " + MalformedSentence(report) + ".";
    if (read == 1)
        return "The one " + plural.substr(0, plural.size() - 1) + " was not converted: it has no " + what + where;
    return "Not one of the " + CountText(read) + " " + plural + " was converted: none has a " + what + where;
}

std::string ConvertedOfRead(const PieceReport& report, RowWord word) {
    return CountText(report.records) + " of " + CountText(report.records + report.skipped.count) + " " + Plural(word) +
           " converted";
}

std::string OutsideAreaSentence(const LineTally& outside, const ConversionArea& area) {
    if (outside.count == 0) return {};
    return CountText(outside.count) + " record(s) outside the area the conversion holds for (latitude " +
           Degrees(area.south) + " to " + Degrees(area.north) + ", longitude " + Degrees(area.west) + " to " +
           Degrees(area.east) + "; " + FirstLine(outside);
}

std::string SaturatedSentence(const LineTally& saturated) {
    if (saturated.count == 0) return {};
    return CountText(saturated.count) + " integer(s) beyond the 32-bit range written as the nearest (" +
           FirstLine(saturated);
}

std::string OutsideGridSentence(const LineTally& outside) {
    if (outside.count == 0) return {};
    return CountText(outside.count) + " record(s) outside the correction grid, converted without it (" +
           FirstLine(outside);
}

std::string OutsideGeoidSentence(const LineTally& outside) {
    if (outside.count == 0) return {};
    return CountText(outside.count) + " record(s) outside the quasi-geoid, written without a height (" +
           FirstLine(outside);
}

std::string NoHeightSentence(const LineTally& without) {
    if (without.count == 0) return {};
    return CountText(without.count) + " record(s) given without a height, written without one (" + FirstLine(without);
}

std::string KeptThirdSentence(const LineTally& kept) {
    if (kept.count == 0) return {};
    return CountText(kept.count) +
           " position(s) with a third coordinate, kept as written: it is not converted to a NAP height (" +
           FirstLine(kept);
}

std::string DetailsNotKeptSentence(const LineTally& dropped) {
    if (dropped.count == 0) return {};
    return CountText(dropped.count) +
           " point(s) with an element (a cmt, desc, sym, link, ...) for which the columns, set by the first rows, "
           "have no room: written without it (" +
           FirstLine(dropped);
}

namespace {

const char* const kGeometryTypes[] = {"geometry", "Point", "MultiPoint", "LineString", "MultiLineString", "Polygon",
                                      "MultiPolygon"};
// The depth of arrays around the positions of each type, as kGeometryTypes.
const int kPositionDepths[] = {-1, 0, 1, 1, 2, 2, 3};

std::string ArraysAround(int depth) {
    if (depth == 0) return "one position";
    std::string text = "an array of ";
    for (int i = 1; i < depth; ++i) text += "arrays of ";
    return text + "positions";
}

// "a LineString's coordinates are one position, not an array of positions"
std::string MalformedWhat(const MalformedShape& shape) {
    const int type = shape.type >= 0 && shape.type <= 6 ? shape.type : 0;
    const std::string whose = std::string(type == 0 ? "a geometry" : type == 1 ? "a Point" : "a ") +
                              (type > 1 ? kGeometryTypes[type] : "") + "'s coordinates ";
    switch (shape.found) {
    case MalformedShape::kString: return whose + "are a string, not an array";
    case MalformedShape::kObject: return whose + "are an object, not an array";
    case MalformedShape::kScalar: return whose + "are a number, true, false or null, not an array";
    case MalformedShape::kMixed: return whose + "hold positions beside arrays of them";
    default: break;
    }
    return whose + "are " + ArraysAround(shape.found) + ", not " + ArraysAround(kPositionDepths[type]);
}

}  // namespace

std::string MalformedSentence(const PieceReport& report) {
    if (report.malformed.count == 0) return {};
    return CountText(report.malformed.count) +
           " geometry(ies) left as they were, their coordinates not of their type's shape (" +
           "first: line " + CountText(report.malformed.firstLine) + ", " + MalformedWhat(report.malformedShape) + ")";
}

std::string BadBoxSentence(const LineTally& boxes) {
    if (boxes.count == 0) return {};
    return CountText(boxes.count) + " bbox member(s) dropped: a bbox is 4 or 6 numbers within the poles and the date line (" +
           FirstLine(boxes);
}

std::string NotUtf8Sentence(const LineTally& texts) {
    if (texts.count == 0) return {};
    return "Bytes that are not UTF-8 (as Latin-1 text has) kept in the output as they are (" + FirstLine(texts);
}

std::vector<std::string> ReportSentences(const PieceReport& report, RowWord word, const ConversionArea& area) {
    std::vector<std::string> sentences;
    // Geometries not of their type's shape are said by their own sentence.
    const bool onlyMalformed = report.skipped.count > 0 && report.skipped.count == report.malformed.count;
    for (const std::string& sentence :
         {onlyMalformed ? std::string() : SkippedSentence(report.skipped, word), OutsideAreaSentence(report.outsideArea, area),
          SaturatedSentence(report.saturated), OutsideGridSentence(report.outsideGrid),
          OutsideGeoidSentence(report.outsideGeoid), NoHeightSentence(report.noHeight),
          KeptThirdSentence(report.keptThird), WktUnreadSentence(report.wktUnread, report.wktUnreadTypes),
          WktMalformedSentence(report.wktMalformed), WktWithoutColumnSentence(report.wktWithoutColumn),
          DetailsNotKeptSentence(report.detailsNotKept), MalformedSentence(report), BadBoxSentence(report.badBox),
          NotUtf8Sentence(report.notUtf8)}) {
        if (!sentence.empty()) sentences.push_back(sentence);
    }
    return sentences;
}

namespace {

std::string Paragraphs(const std::vector<std::string>& sentences) {
    std::string text;
    for (const std::string& sentence : sentences) {
        if (!text.empty()) text += "\n\n";
        text += sentence;
    }
    return text;
}

}  // namespace

std::string ChooseColumnsHint(const OptionWords& words) {
    return std::string("choose the columns with ") + words.bothColumns + " (" + words.bothRdColumns +
           " converting back), or " + words.wkt + words.valueJoin + words.placeholder +
           " for a column of WKT points";
}

std::string UnderstoodLine(const ConversionOutcome& outcome, RowWord word) {
    const bool finished =
        outcome.status == ConversionStatus::Converted || outcome.status == ConversionStatus::NothingConverted;
    if (!finished || outcome.understood.empty()) return {};
    return ConvertedOfRead(outcome.report, word) + "; " + outcome.understood;
}

namespace {

// A choice of columns a problem names: 'latitude 2 "geo_lat" with longitude 3 "geo_lon"', 'the points in 4 "WKT"'.
std::string Choice(const FormatProblem& problem, std::size_t index) {
    const std::ptrdiff_t first = problem.choices[2 * index], second = problem.choices[2 * index + 1];
    if (second < 0) return "the points in " + Column(first, problem.header);
    return std::string(problem.rd ? "x " : "latitude ") + Column(first, problem.header) +
           (problem.rd ? " with y " : " with longitude ") + Column(second, problem.header);
}

}  // namespace

std::string FormatProblemText(const FormatProblem& problem, const OptionWords& words) {
    using Code = FormatProblem::Code;
    const bool latitude = problem.column == FormatProblem::Column::Latitude;
    const bool height = problem.column == FormatProblem::Column::Height;
    const bool wkt = problem.column == FormatProblem::Column::Wkt;
    const std::string option = height ? words.height
                               : wkt  ? words.wkt
                               : problem.rd ? (latitude ? words.x : words.y)
                                            : (latitude ? words.latitude : words.longitude);
    const std::string what = height ? "height"
                             : wkt  ? "WKT"
                             : problem.rd ? (latitude ? "x" : "y")
                                          : (latitude ? "latitude" : "longitude");
    const std::string both = problem.rd ? words.bothRdColumns : words.bothColumns;
    const std::string howToChoose =
        "choose them with " + both + ", or a column of WKT points with " + words.wkt + words.valueJoin +
        words.placeholder;
    const std::string howToName =
        height ? std::string("Name the column h (height, hoogte and ellipsoidal_height do too), or choose it with ") +
                     words.height + words.valueJoin + words.placeholder + "."
               : std::string(problem.rd ? "Name the columns x and y (rd_x, x_rd, xcoord and rdx do too)"
                                        : "Name the columns lat and lon (latitude, longitude, breedte and lengte do "
                                          "too)") +
                     ", or " + howToChoose + " (a name from the header or a column number, the first is 1).";
    const std::string rows = CountText(problem.line) + (problem.line == 1 ? " row" : " rows");
    switch (problem.code) {
    case Code::None: return {};
    case Code::OfFormat: return problem.sentence != nullptr ? problem.sentence(problem, words) : std::string();
    case Code::Utf16:
        return std::string("The input is UTF-16 text, which ") + words.csv +
               " does not read. Save it as UTF-8 (in Excel: \"CSV UTF-8 (comma delimited)\") and convert that.";
    case Code::FirstLineTooLong:
        return "The first line is longer than " + SizeText(problem.bytes) + " (is a quote never closed?); " + words.csv +
               " needs it whole to find the separator.";
    case Code::HeaderTooLong:
        return "The header line is longer than " + SizeText(problem.bytes) + " (is a quote never closed?); " +
               words.csv + " needs it whole to find the columns.";
    case Code::StartTooLong: return "The start of the input is longer than a line may be.";
    case Code::RowTooLong:
        if (problem.line == 0) return "A row is longer than " + SizeText(problem.bytes) + KeepsRowsWhole(words);
        return "The row at line " + CountText(problem.line) + " is longer than " +
               CountText(static_cast<std::int64_t>(problem.bytes)) + " bytes" + KeepsRowsWhole(words);
    case Code::QuoteNeverClosed:
        return "The quote opened on line " + CountText(problem.line) +
               " is never closed: every row after it would be one cell of it.";
    case Code::QuoteNotClosedWithin:
        return "The quote opened on line " + CountText(problem.line) + " is not closed within " +
               CountText(static_cast<std::int64_t>(problem.bytes)) + " bytes; " + words.csv +
               " keeps every row whole and cannot hold it (is the quote never closed?).";
    case Code::NotText: return NotTextSentence(problem, words);
    case Code::NoMemoryForHeader: return "Not enough memory for the header line.";
    case Code::InvalidXml:
        return "The input is not XML (line " + CountText(problem.line) + ": " + problem.choice + ").";
    case Code::FormatNotInThisBuild:
        return "This build of the program does not read " + problem.choice +
               " (the 32-bit Windows programs leave it out); the Linux command line and the Python package do.";
    case Code::NoPositionsInRows:
        return std::string("No columns hold ") + (problem.rd ? "RD x and y" : "latitudes and longitudes") +
               " in the first " + rows + " (tried " + Choice(problem, 0) + "): " + ListColumns(problem.header) +
               "; " + howToChoose + ".";
    case Code::PositionsAmbiguous:
        return "More than one choice of columns holds positions in the first " + rows + ": " + Choice(problem, 0) +
               ", and " + Choice(problem, 1) + "; " + howToChoose + ".";
    case Code::HeightsFromWktPoints:
        return "The positions are the WKT points in column " + Column(problem.candidates[0], problem.header) +
               ", which give no height; choose the latitude, longitude and height columns with " + words.bothColumns +
               " and " + words.height + words.valueJoin + words.placeholder + ".";
    case Code::NoColumnsFound:
        if (problem.rd) return "No RD x and y columns found: " + ListColumns(problem.header) + ". " + howToName;
        return "No latitude and longitude columns found: " + ListColumns(problem.header) + ". " + howToName;
    case Code::ColumnNotFound:
        return "No " + what + " column found: " + ListColumns(problem.header) + ". " + howToName;
    case Code::ColumnAmbiguous:
        return "More than one column could be the " + what + ": " + Column(problem.candidates[0], problem.header) +
               " and " + Column(problem.candidates[1], problem.header) + "; choose one with " + option +
               words.valueJoin + words.placeholder + ".";
    case Code::NoSuchColumn:
        return option + words.valueJoin + csv::ShownCell(problem.choice) + ": no such column; " + ListColumns(problem.header) +
               ".";
    case Code::ColumnPastHeader:
        return option + words.valueJoin + problem.choice + ": " + ListColumns(problem.header) + ".";
    case Code::ColumnNumberTooLarge:
        return option + words.valueJoin + problem.choice + ": there are not that many columns.";
    case Code::ColumnsNeeded:
        if (height)
            return std::string("Without a header line the height column must be given: ") + words.height + words.valueJoin +
                   words.placeholder + " with its number (the first column is 1).";
        return "Without a header line the columns must be given: " + both +
               " with column numbers (the first column is 1), or " + words.wkt + words.valueJoin + words.placeholder +
               ".";
    case Code::ColumnNumberNeeded:
        return option + words.valueJoin + csv::ShownCell(problem.choice) +
               ": without a header line columns are given by number (the first column is 1).";
    case Code::SameColumn:
        if (height)
            return "The height column " + std::to_string(problem.candidates[0] + 1) +
                   " is the latitude or the longitude column; choose another with " + words.height +
                   words.valueJoin + words.placeholder + ".";
        return std::string(problem.rd ? "The x and the y" : "The latitude and the longitude") +
               " are the same column (" + std::to_string(problem.candidates[0] + 1) + "); choose them with " + both +
               ".";
    }
    return {};
}

std::string OutOfMemorySentence() { return "Not enough memory to convert the input."; }

std::string OutcomeText(const ConversionOutcome& outcome, RowWord word, const OptionWords& words) {
    switch (outcome.status) {
    case ConversionStatus::Converted: return Paragraphs(ReportSentences(outcome.report, word));
    case ConversionStatus::InputOpenFailed: return "Error opening file";
    case ConversionStatus::InputReadFailed: return "Error reading file";
    case ConversionStatus::InputUnreadable:
    case ConversionStatus::OptionsDoNotFit: return FormatProblemText(outcome.problem, words);
    case ConversionStatus::OutputWriteFailed:
    case ConversionStatus::OutputIsInput: return "Error writing to file";
    case ConversionStatus::Cancelled: return "Conversion cancelled";
    case ConversionStatus::NothingConverted: return NothingConvertedSentence(outcome.report, word);
    case ConversionStatus::OutOfMemory: return OutOfMemorySentence();
    }
    return {};
}

const char* OutcomePath(const ConversionOutcome& outcome, const char* inputPath, const char* outputPath) {
    switch (outcome.status) {
    case ConversionStatus::InputOpenFailed:
    case ConversionStatus::InputReadFailed: return inputPath;
    case ConversionStatus::InputUnreadable:
    case ConversionStatus::OptionsDoNotFit:
    case ConversionStatus::Cancelled:
    case ConversionStatus::NothingConverted:
    case ConversionStatus::OutOfMemory: return nullptr;
    case ConversionStatus::Converted:
    case ConversionStatus::OutputWriteFailed:
    case ConversionStatus::OutputIsInput: return outputPath;
    }
    return nullptr;
}

std::string FailureLine(const std::string& text, const char* path, int systemError) {
    std::string line = text;
    if (path != nullptr && path[0] != '\0') {
        line += ": ";
        line += path;
    }
    if (systemError != 0) {
        line += ": ";
        line += std::strerror(systemError);
    }
    return line;
}

std::string OutputIsInputSentence(const char* output) {
    return std::string(output) + " is the input file, which would be lost";
}

std::string KeptCopySentence(const ConversionOutcome& outcome, const std::string& outputName) {
    if (outcome.keptCopy.empty()) return std::string();
    return "The whole output is in " + outcome.keptCopy + "; " + outputName + " may hold only part of it.";
}
