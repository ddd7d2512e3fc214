#include "format_registry.h"

#include <array>

#include "csv_format.h"
#include "geojson_text.h"
#include "gpx_document.h"
#include "xlsx_workbook.h"
#include "geojson_lines_format.h"
#include "line_format.h"

namespace {

std::unique_ptr<RecordFormat> MakePlain(const ConversionOptions& options, const PointTransform& transform) {
    // Without an option that asks for doubles, the plain format is the
    // dialog program's 32-bit conversion.
    if (UsesDialogValues(options))
        return std::make_unique<LineFormat>(LineFormat::DialogValues{}, options.longitudeFirst);
    return std::make_unique<LineFormat>(transform, options.longitudeFirst);
}

std::unique_ptr<RecordFormat> MakeCsv(const ConversionOptions& options, const PointTransform& transform) {
    return std::make_unique<CsvFormat>(options.csv, transform);
}

// A format built from the transform alone. A GeoJSON document and a GPX
// file are read whole (document_conversion.h); what streams of GeoJSON is
// its newline-delimited form, a line a record.
template <typename Format>
std::unique_ptr<RecordFormat> MakeWith(const ConversionOptions&, const PointTransform& transform) {
    return std::make_unique<Format>(transform);
}

// The plain format's third field is the height, both ways.
bool PlainHeights(const ConversionOptions&) { return true; }

// A CSV's heights come from a column beside the latitude and longitude
// columns, forward only: RD back and WKT points would drop them unsaid.
bool CsvHeights(const ConversionOptions& options) { return !options.reverse && options.csv.wktColumn.empty(); }

constexpr OptionId kCsvSettings[] = {OptionId::NoHeader, OptionId::Separator, OptionId::DecimalComma,
                                     OptionId::Lat,      OptionId::Lon,       OptionId::X,
                                     OptionId::Y,        OptionId::Height,    OptionId::Wkt,
                                     OptionId::FlagColumn};

// A GeoJSON position's third coordinate is its height, both ways.
bool GeoJsonHeights(const ConversionOptions&) { return true; }

// GPX keeps its elevations as written.
constexpr const char* kKeepsThirdCoordinate =
    "{heights} goes with the plain format, {csv} and {geojson}; {gpx} keeps its elevations as written";

// A workbook's columns are found as CSV's; its cells hold numbers, so the
// separator and decimal mark are not asked.
constexpr OptionId kXlsxSettings[] = {OptionId::Sheet, OptionId::Lat,    OptionId::Lon,
                                      OptionId::X,     OptionId::Y,      OptionId::Height,
                                      OptionId::Wkt,   OptionId::FlagColumn};

template <std::size_t N>
constexpr int CountOf(const OptionId (&)[N]) {
    return static_cast<int>(N);
}

// One entry a format: name, its option's help line, the page's words, the
// build's test; records' word, columns, whether it says what it understood; document conversion, test and
// whether bytes;
// settings; reverse; heights; output extension; how it is built.
constexpr FormatEntry kListed[] = {
    {"plain", nullptr, "Lines of latitude, longitude, integer", nullptr, RowWord::Lines, true, false,
     nullptr, nullptr, false,
     nullptr, 0,
     true, nullptr,
     PlainHeights, nullptr,
     nullptr, MakePlain},
    {"csv", "spreadsheet CSV in, the same CSV with rd_x, rd_y columns out", "Spreadsheet CSV", nullptr,
     RowWord::Rows, true, true,
     nullptr, nullptr, false,
     kCsvSettings, CountOf(kCsvSettings),
     true, nullptr,
     CsvHeights,
     "{heights} with {csv} reads a height column beside {lat} and {lon}, forward only: not with {reverse} or "
     "{wkt}",
     nullptr, MakeCsv},
    {"geojson", "GeoJSON in, the same with RD x, y and RD's crs out (with {heights}: NAP H, RD + NAP's)", "GeoJSON",
     GeoJsonAvailable, RowWord::Positions, false, true,
     ConvertGeoJsonDocumentInput, GeoJsonIsDocument, false,
     nullptr, 0,
     true, nullptr,
     GeoJsonHeights, nullptr,
     nullptr, MakeWith<GeoJsonLinesFormat>},
    {"gpx", "GPX in, CSV of its points with rd_x, rd_y out", "GPX (points to CSV)", GpxAvailable, RowWord::Points,
     false, true,
     ConvertGpxDocument, nullptr, false,
     nullptr, 0,
     false, "{reverse} does not go with {gpx} (GPX holds WGS84 positions)",
     nullptr, kKeepsThirdCoordinate,
     ".csv", nullptr},
    {"xlsx", "Excel workbook in, the same with rd_x, rd_y on its first sheet out", "Excel workbook",
     WorkbookAvailable, RowWord::Rows, true, true,
     ConvertWorkbookDocument, nullptr, true,
     kXlsxSettings, CountOf(kXlsxSettings),
     true, nullptr,
     CsvHeights,
     "{heights} with {xlsx} reads a height column beside {lat} and {lon}, forward only: not with {reverse} or "
     "{wkt}",
     nullptr, nullptr},
};

// The entries with what their place gives them: the kind, and the option
// (a flag named as the format) with its id after the table's own.
template <std::size_t N>
constexpr std::array<FormatEntry, N> Registered(const FormatEntry (&listed)[N]) {
    std::array<FormatEntry, N> entries{};
    for (std::size_t i = 0; i < N; ++i) {
        FormatEntry entry = listed[i];
        entry.kind = FormatKind{static_cast<unsigned char>(i)};
        if (entry.help != nullptr) {
            entry.option = static_cast<OptionId>(static_cast<int>(OptionId::Formats) + static_cast<int>(i));
            entry.optionSpec = OptionSpec{entry.option, entry.name, false, 0, OptionType::Flag, nullptr, 0, 0,
                                          entry.help, OptionScope::Conversion};
        }
        entries[i] = entry;
    }
    return entries;
}

constexpr std::array<FormatEntry, sizeof kListed / sizeof kListed[0]> kFormats = Registered(kListed);
static_assert(static_cast<int>(OptionId::Formats) + static_cast<int>(kFormats.size()) <
                  static_cast<int>(OptionId::None),
              "every format's option has an id");

}  // namespace

const FormatEntry& FormatFor(FormatKind kind) {
    return kind.index < kFormats.size() ? kFormats[kind.index] : kFormats[0];
}

const FormatEntry* FindFormat(const std::string& name) {
    for (const FormatEntry& entry : kFormats)
        if (name == entry.name) return &entry;
    return nullptr;
}

FormatKind FormatNamed(const std::string& name) { return FindFormat(name)->kind; }

const FormatEntry* FormatOfOption(OptionId option) {
    const int index = static_cast<int>(option) - static_cast<int>(OptionId::Formats);
    if (index < 0 || index >= static_cast<int>(kFormats.size()) || kFormats[index].option != option) return nullptr;
    return &kFormats[index];
}

const FormatEntry* FormatTable(int& count) {
    count = static_cast<int>(kFormats.size());
    return kFormats.data();
}

bool FormatAvailable(const FormatEntry& format) { return format.available == nullptr || format.available(); }
