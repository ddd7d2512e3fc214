#include "option_table.h"

#include <cstring>
#include <vector>

#include "format_registry.h"
#include "method_table.h"

namespace {

using Type = OptionType;
constexpr OptionScope kConversion = OptionScope::Conversion;
constexpr OptionScope kCommandLine = OptionScope::CommandLine;

constexpr OptionSpec kOptions[] = {
    {OptionId::Precise, "precise", false, 0, Type::Flag, nullptr, 0, 0,
     "compute in double precision (default: the dialog program's 32-bit values)", kConversion},
    {OptionId::Reverse, "reverse", false, 0, Type::Flag, nullptr, 0, 0,
     "RD x,y[,integer] lines in, latitude, longitude, integer out", kConversion},
    {OptionId::Method, "method", false, 0, Type::Method, "METHOD", 0, 0, "{methods-help}", kConversion},
    {OptionId::Heights, "heights", false, 0, Type::Flag, nullptr, 0, 0,
     "with rdnaptrans: third field ETRS89 height h in, NAP height out (reverse: back)", kConversion},
    {OptionId::Grid, "grid", false, 0, Type::Path, "FILE", 0, 0,
     "apply an RD correction grid such as rdtrans2018.gsb; implies rigorous", kConversion},
    {OptionId::Epoch, "epoch", false, 0, Type::Year, "YEAR", 1900, 2200,
     "input is ITRF2014 at YEAR (today's GNSS); implies rigorous unless rdnaptrans", kConversion},
    {OptionId::NoHeader, "header", true, 0, Type::Flag, nullptr, 0, 0,
     "with {formats}: the first line is data, not a header", kConversion},
    {OptionId::Separator, "separator", false, 0, Type::Character, "CHAR", 0, 0,
     "with {formats}: the separator (a character, or tab); default: found", kConversion},
    {OptionId::DecimalComma, "decimal_comma", false, 0, Type::Flag, nullptr, 0, 0,
     "with {formats}: numbers use a decimal comma; default: found", kConversion},
    {OptionId::Lat, "lat", false, 0, Type::Column, "COL", 0, 0,
     "with {formats}: the latitude column, by header name or number from 1", kConversion},
    {OptionId::Lon, "lon", false, 0, Type::Column, "COL", 0, 0,
     "with {formats}: the longitude column, by header name or number from 1", kConversion},
    {OptionId::Wkt, "wkt", false, 0, Type::Column, "COL", 0, 0,
     "with {formats}: a column of WKT, POINT(lon lat) or lines and polygons, in place of the two", kConversion},
    {OptionId::X, "x", false, 0, Type::Column, "COL", 0, 0,
     "with {formats} and {reverse}: the RD x column, by header name or number from 1", kConversion},
    {OptionId::Y, "y", false, 0, Type::Column, "COL", 0, 0,
     "with {formats} and {reverse}: the RD y column (lat and lon are added)", kConversion},
    {OptionId::FlagColumn, "flag_column", false, 0, Type::Flag, nullptr, 0, 0,
     "with {formats}: add rd_flag (no-position, outside-area, outside-grid)", kConversion},
    {OptionId::Quiet, "quiet", false, 'q', Type::Flag, nullptr, 0, 0,
     "with {understanding}: no line on what was understood", kCommandLine},
    {OptionId::Sheet, "sheet", false, 0, Type::Column, "NAME", 0, 0,
     "with {formats}: the sheet to convert, by name or number from 1", kConversion},
    {OptionId::Height, "height", false, 0, Type::Column, "COL", 0, 0,
     "with {formats} and {heights}: the ellipsoidal height column; default: found", kConversion},
    {OptionId::OutputDir, "output_dir", false, 0, Type::Path, "DIR", 0, 0,
     "convert each INPUT into DIR under its own name, several at once", kCommandLine},
    {OptionId::Threads, "threads", false, 0, Type::Whole, "N", 1, 1024,
     "use N threads (default: one per core this process may use)", kConversion},
    {OptionId::Validate, "validate", false, 0, Type::Path, "FILE", 0, 0,
     "check rdnaptrans both ways on NSGI's validation file FILE; writes FILE-computed", kCommandLine},
    {OptionId::Help, "help", false, 'h', Type::Flag, nullptr, 0, 0, "show this help and exit", kCommandLine},
    {OptionId::Version, "version", false, 0, Type::Flag, nullptr, 0, 0, "show the version and exit", kCommandLine},
};
constexpr int kOptionCount = sizeof kOptions / sizeof kOptions[0];
static_assert(kOptionCount == static_cast<int>(OptionId::Formats), "every option has its line in the table");
// The formats' options come after the method's (up to the epoch's line).
constexpr int kFormatsAt = static_cast<int>(OptionId::Epoch) + 1;

int FormatOptionCount() {
    int count = 0;
    const FormatEntry* formats = FormatTable(count);
    int options = 0;
    for (int i = 0; i < count; ++i) options += formats[i].option != OptionId::None;
    return options;
}

// "a, b or c"
template <typename Piece>
std::string Listed(Piece piece) {
    int count = 0;
    MethodTable(count);
    std::string text;
    for (int i = 0; i < count; ++i) {
        if (i > 0) text += i + 1 == count ? " or " : ", ";
        text += piece(i);
    }
    return text;
}

// "--csv or --xlsx": the formats that take `option` as a setting, or
// (`settings` false) those that say what they understood of an input.
std::string FormatsOf(bool settings, OptionId option, const OptionSpelling& spelling) {
    int count = 0;
    const FormatEntry* formats = FormatTable(count);
    std::vector<const FormatEntry*> taking;
    for (int i = 0; i < count; ++i) {
        bool takes = !settings && formats[i].saysUnderstood;
        for (int s = 0; settings && s < formats[i].settingCount; ++s) takes |= formats[i].settings[s] == option;
        if (takes && formats[i].option != OptionId::None) taking.push_back(&formats[i]);
    }
    std::string text;
    for (std::size_t i = 0; i < taking.size(); ++i) {
        if (i > 0) text += i + 1 == taking.size() ? " or " : ", ";
        text += spelling.mention(taking[i]->optionSpec);
    }
    return text;
}

}  // namespace

int OptionCount() { return kOptionCount + FormatOptionCount(); }

const OptionSpec& OptionAt(int index) {
    if (index < kFormatsAt) return kOptions[index];
    int count = 0;
    const FormatEntry* formats = FormatTable(count);
    int at = kFormatsAt;
    for (int i = 0; i < count; ++i) {
        if (formats[i].option == OptionId::None) continue;
        if (at++ == index) return formats[i].optionSpec;
    }
    return kOptions[index - (at - kFormatsAt)];
}

int OptionIdLimit() {
    int count = 0;
    FormatTable(count);
    return static_cast<int>(OptionId::Formats) + count;
}

const OptionSpec& Option(OptionId id) {
    if (const FormatEntry* format = FormatOfOption(id)) return format->optionSpec;
    for (const OptionSpec& spec : kOptions)
        if (spec.id == id) return spec;
    return kOptions[0];  // every id has its line above
}

const OptionSpec* FindOption(const std::string& name) {
    std::string bare = name;
    for (char& c : bare)
        if (c == '-') c = '_';
    for (int i = 0; i < OptionCount(); ++i)
        if (bare == OptionAt(i).name) return &OptionAt(i);
    return nullptr;
}

std::string FillOptionText(const char* text, const OptionSpelling& spelling, const OptionPlaceholders& placeholders) {
    int methodCount = 0;
    const MethodEntry* methods = MethodTable(methodCount);
    std::string filled;
    for (const char* p = text; *p != '\0'; ++p) {
        const char* close = *p == '{' ? std::strchr(p, '}') : nullptr;
        if (close == nullptr) {
            filled += *p;
            continue;
        }
        const std::string name(p + 1, close);
        p = close;
        auto option = [&](const std::string& word) -> const OptionSpec* {
            if (word == "option") return &Option(placeholders.option);
            if (word == "other") return &Option(placeholders.other);
            return FindOption(word);
        };
        if (name == ",") {
            filled += spelling.join;
        } else if (name == "formats" || name == "understanding") {
            filled += FormatsOf(name == "formats", placeholders.option, spelling);
        } else if (name == "given") {
            filled += placeholders.given;
        } else if (name == "methods") {
            filled += Listed([&](int i) { return spelling.word(methods[i].name); });
        } else if (name == "methods-help") {
            filled += Listed([&](int i) { return std::string(methods[i].help); });
        } else if (name.size() >= 2 && name.front() == '\'' && name.back() == '\'') {
            filled += spelling.word(name.substr(1, name.size() - 2));
        } else if (name.find('=') != std::string::npos) {
            const std::size_t equals = name.find('=');
            const std::string value = name.substr(equals + 1);
            const OptionSpec* spec = option(name.substr(0, equals));
            if (spec != nullptr) filled += spelling.withValue(*spec, value == "chosen" ? placeholders.chosen : value);
        } else if (const OptionSpec* spec = option(name)) {
            filled += spelling.mention(*spec);
        }
    }
    return filled;
}
