#include "page_options.h"

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "format_registry.h"
#include "method_table.h"

namespace {

// The page's labels; an option without one is labelled by its name.
struct Label {
    OptionId id;
    const char* label;
};
constexpr Label kLabels[] = {
    {OptionId::Precise, "Double precision"}, {OptionId::Reverse, "RD to WGS84"},
    {OptionId::Method, "Method"},            {OptionId::Heights, "Heights"},
    {OptionId::Epoch, "Epoch"},              {OptionId::NoHeader, "No header"},
    {OptionId::Separator, "Separator"},      {OptionId::DecimalComma, "Decimal comma"},
    {OptionId::Lat, "Latitude column"},      {OptionId::Lon, "Longitude column"},
    {OptionId::Wkt, "WKT column"},           {OptionId::X, "X column"},
    {OptionId::Y, "Y column"},               {OptionId::FlagColumn, "Flag column"},
    {OptionId::Height, "Height column"},     {OptionId::Sheet, "Sheet"},
};

// The formats the page's build reads: workbooks only where its engine was
// built with minizip and zlib (from Debian's sources, as simdjson and expat).
bool FormatInPage(const FormatEntry& format) { return FormatAvailable(format); }

std::string LabelOf(const OptionSpec& option) {
    for (const Label& label : kLabels)
        if (label.id == option.id) return label.label;
    const FormatEntry* format = FormatOfOption(option.id);
    if (format != nullptr) return std::string("Format \"") + format->shown + "\"";
    std::string name = option.name;
    for (char& c : name)
        if (c == '_') c = ' ';
    if (!name.empty() && name[0] >= 'a' && name[0] <= 'z') name[0] = static_cast<char>(name[0] - 'a' + 'A');
    return name;
}

std::string Mention(const OptionSpec& option) { return LabelOf(option); }
std::string WithValue(const OptionSpec& option, const std::string& value) {
    return LabelOf(option) + " \"" + value + "\"";
}
std::string Word(const std::string& value) { return "\"" + value + "\""; }

const OptionSpelling kSpelling = {Mention, WithValue, Word, ", "};

// Options the page leaves out: a grid file (RDNAPTRANS 2018 has NSGI's
// grids built in; the page reads one file) and threads (its worker is one).
bool Offered(const OptionSpec& option) {
    return option.scope == OptionScope::Conversion && FormatOfOption(option.id) == nullptr &&
           option.id != OptionId::Grid && option.id != OptionId::Threads;
}

// The table's help line without its "with --csv:" (the page shows an
// option only where it applies).
std::string Help(const OptionSpec& option) {
    // The method's line lists the methods, which its choices show already.
    if (option.type == OptionType::Method) return "how RD x and y are computed";
    // The command line's lines for these speak of the plain lines' fields;
    // the page shows them for every format that takes them.
    if (option.id == OptionId::Reverse) return "RD x and y in, latitude and longitude out";
    if (option.id == OptionId::Heights) return "ETRS89 height h in, NAP height out (RD to WGS84: back)";
    OptionPlaceholders about;
    about.option = option.id;
    std::string help = FillOptionText(option.help, kSpelling, about);
    const std::size_t colon = help.find(": ");
    if (help.compare(0, 5, "with ") == 0 && colon != std::string::npos) help = help.substr(colon + 2);
    return help;
}

std::string Formats(const OptionSpec& option) {
    // Where the engine says: the formats that read RD back or heights, and
    // those that list the option as a setting; doubles change the plain
    // lines' numbers only.
    if (option.id == OptionId::Precise) return "plain";
    int count = 0;
    const FormatEntry* formats = FormatTable(count);
    std::string list;
    for (int i = 0; i < count; ++i) {
        const FormatEntry& format = formats[i];
        bool takes = option.id == OptionId::Reverse   ? format.readsReverse
                     : option.id == OptionId::Heights ? format.takesHeights != nullptr
                                                      : false;
        for (int s = 0; s < format.settingCount; ++s) takes |= format.settings[s] == option.id;
        if (takes) list += std::string(list.empty() ? "" : "|") + format.name;
    }
    return list;
}

// The element's id: the command line's name without its dashes
// ("decimal-comma", "no-header").
std::string PageId(const OptionSpec& option) {
    std::string id = std::string(option.turnsOff ? "no-" : "") + option.name;
    for (char& c : id)
        if (c == '_') c = '-';
    return id;
}

const OptionSpec* FindPageOption(const std::string& id) {
    for (int i = 0; i < OptionCount(); ++i)
        if (PageId(OptionAt(i)) == id) return &OptionAt(i);
    return nullptr;
}

const char* Direction(const OptionSpec& option) {
    switch (option.id) {
    case OptionId::X:
    case OptionId::Y: return "reverse";
    case OptionId::Lat:
    case OptionId::Lon:
    case OptionId::Height: return "forward";
    default: return "";
    }
}

std::string Methods(const OptionSpec& option) {
    if (option.id != OptionId::Heights && option.id != OptionId::Height && option.id != OptionId::Epoch) return "";
    int count = 0;
    const MethodEntry* methods = MethodTable(count);
    std::string list;
    for (int i = 0; i < count; ++i) {
        const bool takes = option.id == OptionId::Epoch ? methods[i].takesEpoch : methods[i].takesHeights;
        if (!takes) continue;
        if (!list.empty()) list += "|";
        list += methods[i].name;
    }
    return list;
}

std::string Choices(const OptionSpec& option) {
    if (option.type == OptionType::Method) {
        int count = 0;
        const MethodEntry* methods = MethodTable(count);
        std::string list;
        for (int i = 0; i < count; ++i)
            list += std::string(i > 0 ? "|" : "") + methods[i].name + ":" + methods[i].help;
        return list;
    }
    if (option.type == OptionType::Character) return ":found from the first line|,:comma|;:semicolon|tab:tab";
    return "";
}

const char* Kind(const OptionSpec& option) {
    switch (option.type) {
    case OptionType::Flag: return "flag";
    case OptionType::Method:
    case OptionType::Character: return "choice";
    default: return "text";
    }
}

void Field(std::string& json, const char* name, const std::string& value, bool last = false) {
    json += JsonString(name) + ":" + JsonString(value) + (last ? "" : ",");
}

bool ParseYear(const std::string& text, double& year) {
    char* end = nullptr;
    errno = 0;
    year = std::strtod(text.c_str(), &end);
    return errno == 0 && end != text.c_str() && *end == '\0';
}

}  // namespace

std::string JsonString(const std::string& text) {
    static const char kHex[] = "0123456789abcdef";
    std::string json = "\"";
    for (const char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            json += '\\';
            json += c;
        } else if (u < 0x20) {
            json += "\\u00";
            json += kHex[u >> 4];
            json += kHex[u & 15];
        } else if (c == '<') {
            json += "\\u003c";  // the list may be written into the page's HTML
        } else {
            json += c;
        }
    }
    return json + "\"";
}

std::string PageOptionsJson() {
    int formatCount = 0;
    const FormatEntry* formats = FormatTable(formatCount);
    std::string formatChoices = "found:found from the file";
    for (int i = 0; i < formatCount; ++i)
        if (FormatInPage(formats[i]))
            formatChoices += std::string("|") + formats[i].name + ":" + formats[i].shown;
    std::string json = "[{";
    Field(json, "id", "format");
    Field(json, "label", "Format");
    Field(json, "help", "what the file holds; found from its first lines unless chosen");
    Field(json, "kind", "choice");
    Field(json, "choices", formatChoices);
    Field(json, "formats", "");
    Field(json, "direction", "");
    Field(json, "methods", "", true);
    json += "}";
    // The method and direction first, as the form reads best.
    std::vector<const OptionSpec*> shown;
    for (const OptionId first : {OptionId::Method, OptionId::Reverse}) shown.push_back(&Option(first));
    for (int i = 0; i < OptionCount(); ++i) {
        const OptionSpec& option = OptionAt(i);
        if (Offered(option) && option.id != OptionId::Method && option.id != OptionId::Reverse) shown.push_back(&option);
    }
    for (const OptionSpec* option : shown) {
        json += ",{";
        Field(json, "id", PageId(*option));
        Field(json, "label", LabelOf(*option));
        Field(json, "help", Help(*option));
        Field(json, "kind", Kind(*option));
        Field(json, "choices", Choices(*option));
        Field(json, "formats", Formats(*option));
        Field(json, "direction", Direction(*option));
        Field(json, "methods", Methods(*option), true);
        json += "}";
    }
    return json + "]";
}

bool OptionsFromSettings(const std::string& settings, ConversionOptions& options, std::string& problem) {
    OptionReader reader;
    std::vector<std::string> given(OptionIdLimit());
    auto sentence = [&](const OptionProblem& found) {
        const int index = static_cast<int>(found.option);
        return ProblemSentence(found, kSpelling, index < OptionIdLimit() ? given[index] : "");
    };
    auto valueProblem = [&](OptionProblem::Code code, OptionId id) {
        OptionProblem found{};
        found.code = code;
        found.option = id;
        problem = sentence(found);
        return false;
    };
    std::size_t at = 0;
    while (at < settings.size()) {
        std::size_t end = settings.find('\n', at);
        if (end == std::string::npos) end = settings.size();
        const std::string line = settings.substr(at, end - at);
        at = end + 1;
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        const std::string name = line.substr(0, equals), value = line.substr(equals + 1);
        if (name == "format") {
            const FormatEntry* format = FindFormat(value);
            if (format == nullptr || !FormatInPage(*format)) {
                problem = "The page knows no format \"" + value + "\".";
                return false;
            }
            if (format->option != OptionId::None) reader.Flag(format->option, true);
            continue;
        }
        const OptionSpec* option = FindPageOption(name);
        if (option == nullptr || !Offered(*option)) continue;
        const OptionId id = option->id;
        given[static_cast<int>(id)] = value;
        switch (option->type) {
        case OptionType::Flag:
            if (value == "1") reader.Flag(id, true);
            break;
        case OptionType::Year: {
            if (value.empty()) break;
            double year = 0;
            if (!ParseYear(value, year)) return valueProblem(OptionProblem::Code::EpochOutOfRange, id);
            reader.Number(id, year);
            break;
        }
        case OptionType::Character:
            if (value == "tab") reader.Character(id, '\t');
            else if (value.size() == 1) reader.Character(id, value[0]);
            else if (!value.empty()) return valueProblem(OptionProblem::Code::SeparatorNotAllowed, id);
            break;
        default:
            if (!value.empty()) reader.Text(id, value);
        }
        if (!reader.problems().empty()) {
            problem = sentence(reader.problems().front());
            return false;
        }
    }
    const std::vector<OptionProblem> problems = reader.Finish();
    if (!problems.empty()) {
        problem = sentence(problems.front());
        return false;
    }
    options = reader.options();
    options.threads = 1;
    return true;
}

const OptionSpelling& PageSpelling() { return kSpelling; }

const OptionWords& PageWords() {
    static const OptionWords words = {"the format Spreadsheet CSV",
                                      "Latitude column",
                                      "Longitude column",
                                      " ",
                                      "",
                                      "Latitude column and Longitude column",
                                      "WKT column",
                                      "X column",
                                      "Y column",
                                      "X column and Y column",
                                      "Height column"};
    return words;
}
