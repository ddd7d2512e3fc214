#include "conversion_options.h"

#include "format_registry.h"
#include "method_table.h"

namespace {

using Code = OptionProblem::Code;

OptionProblem Problem(Code code, OptionId option = OptionId::None, OptionId other = OptionId::None) {
    OptionProblem problem{};
    problem.code = code;
    problem.option = option;
    problem.other = other;
    return problem;
}

// A column chosen by the number 0: all digits, all zeros.
bool IsColumnZero(const std::string& choice) {
    return !choice.empty() && choice.find_first_not_of('0') == std::string::npos;
}

// Whether the options hold a value for `id` other than its default.
bool Given(const ConversionOptions& options, OptionId id) {
    const CsvOptions& csv = options.csv;
    switch (id) {
    case OptionId::NoHeader: return !csv.header;
    case OptionId::Separator: return csv.separator != 0;
    case OptionId::DecimalComma: return csv.decimalComma;
    case OptionId::Lat: return !csv.latitudeColumn.empty() && !options.rdColumns;
    case OptionId::Lon: return !csv.longitudeColumn.empty() && !options.rdColumns;
    case OptionId::X: return !csv.latitudeColumn.empty() && options.rdColumns;
    case OptionId::Y: return !csv.longitudeColumn.empty() && options.rdColumns;
    case OptionId::Wkt: return !csv.wktColumn.empty();
    case OptionId::FlagColumn: return csv.flagColumn;
    case OptionId::Height: return !csv.heightColumn.empty();
    case OptionId::Sheet: return !options.sheet.empty();
    default: return false;
    }
}

// Whether `id` is a setting of `format`.
bool SettingOf(const FormatEntry& format, OptionId id) {
    for (int s = 0; s < format.settingCount; ++s)
        if (format.settings[s] == id) return true;
    return false;
}

// The first setting of a format given without that format (a setting that
// two formats share goes with either).
bool SettingWithoutFormat(const ConversionOptions& options, OptionProblem& problem) {
    int count = 0;
    const FormatEntry* formats = FormatTable(count);
    const FormatEntry& chosen = FormatFor(options.format);
    for (int f = 0; f < count; ++f) {
        if (formats[f].kind == options.format) continue;
        for (int s = 0; s < formats[f].settingCount; ++s) {
            if (!Given(options, formats[f].settings[s]) || SettingOf(chosen, formats[f].settings[s])) continue;
            problem = Problem(Code::SettingNeedsFormat, formats[f].settings[s], formats[f].option);
            return true;
        }
    }
    return false;
}

std::string Number(double value) {
    const long long whole = static_cast<long long>(value);
    return std::to_string(whole);
}

}  // namespace

std::vector<OptionProblem> CheckOptions(const ConversionOptions& options) {
    std::vector<OptionProblem> problems;
    const CsvOptions& csv = options.csv;
    const OptionId first = options.rdColumns ? OptionId::X : OptionId::Lat;
    const OptionId second = options.rdColumns ? OptionId::Y : OptionId::Lon;
    if (options.rdColumns && !options.reverse) problems.push_back(Problem(Code::RdColumnsNeedReverse));
    if (options.threads && (*options.threads < 1 || *options.threads > kMaxThreads)) {
        OptionProblem problem = Problem(Code::ThreadsOutOfRange, OptionId::Threads);
        problem.number = *options.threads;
        problems.push_back(problem);
    }
    if (options.epoch && !(*options.epoch >= kFirstEpoch && *options.epoch <= kLastEpoch)) {
        OptionProblem problem = Problem(Code::EpochOutOfRange, OptionId::Epoch);
        problem.number = *options.epoch;
        problems.push_back(problem);
    }
    OptionProblem setting{};
    if (SettingWithoutFormat(options, setting)) problems.push_back(setting);
    const FormatEntry& format = FormatFor(options.format);
    if (options.reverse && !format.readsReverse) problems.push_back(Problem(Code::ReverseNotWithFormat, format.option));
    if (csv.latitudeColumn.empty() != csv.longitudeColumn.empty())
        problems.push_back(Problem(Code::ColumnsNotPaired, first, second));
    if (!csv.wktColumn.empty() && !csv.latitudeColumn.empty())
        problems.push_back(Problem(Code::WktWithColumns, first, second));
    const char separator = csv.separator;
    if (separator == '"' || separator == '\r' || separator == '\n') {
        OptionProblem problem = Problem(Code::SeparatorNotAllowed, OptionId::Separator);
        problem.character = separator;
        problems.push_back(problem);
    }
    if (IsColumnZero(csv.latitudeColumn)) problems.push_back(Problem(Code::ColumnZero, first));
    if (IsColumnZero(csv.longitudeColumn)) problems.push_back(Problem(Code::ColumnZero, second));
    const TransformMethod method = ChosenMethod(options);
    const MethodEntry& entry = MethodFor(method);
    if (!options.grid.empty() && !entry.takesGrid) {
        OptionProblem problem = Problem(Code::NotWithMethod, OptionId::Grid);
        problem.method = method;
        problems.push_back(problem);
    }
    if (options.epoch && !entry.takesEpoch) {
        OptionProblem problem = Problem(Code::NotWithMethod, OptionId::Epoch);
        problem.method = method;
        problems.push_back(problem);
    }
    if (options.heights && !entry.takesHeights) {
        OptionProblem problem = Problem(Code::HeightsNeedMethod, OptionId::Heights);
        problem.method = method;
        problems.push_back(problem);
    }
    if (!csv.heightColumn.empty() && !options.heights)
        problems.push_back(Problem(Code::HeightColumnNeedsHeights, OptionId::Height));
    if (options.heights && (format.takesHeights == nullptr || !format.takesHeights(options)))
        problems.push_back(Problem(Code::HeightsNotWithFormat, format.option));
    return problems;
}

void OptionReader::Flag(OptionId id, bool on) {
    ConversionOptions& o = options_;
    if (const FormatEntry* format = FormatOfOption(id)) {
        if (!on) return;
        if (formatOption_ != OptionId::None && o.format != format->kind) {
            problems_.push_back(Problem(Code::TwoFormats, formatOption_, id));
            return;
        }
        o.format = format->kind;
        formatOption_ = id;
        return;
    }
    switch (id) {
    case OptionId::Precise: o.precise = on; break;
    case OptionId::Reverse: o.reverse = on; break;
    case OptionId::Heights: o.heights = on; break;
    case OptionId::NoHeader: o.csv.header = !on; break;
    case OptionId::DecimalComma: o.csv.decimalComma = on; break;
    case OptionId::FlagColumn: o.csv.flagColumn = on; break;
    default: break;  // the faces' own flags (help, quiet, ...)
    }
}

void OptionReader::Text(OptionId id, const std::string& text) {
    ConversionOptions& o = options_;
    switch (id) {
    case OptionId::Method: {
        TransformMethod method = TransformMethod::Polynomial;
        if (MethodFromName(text, method))
            o.method = method;
        else
            problems_.push_back(Problem(Code::UnknownMethod, id));
        break;
    }
    case OptionId::Grid: o.grid = text; break;
    case OptionId::Lat: o.csv.latitudeColumn = text; break;
    case OptionId::Lon: o.csv.longitudeColumn = text; break;
    // Back from RD the first coordinate is x, in the latitude's place.
    case OptionId::X:
        o.csv.latitudeColumn = text;
        o.rdColumns = true;
        break;
    case OptionId::Y:
        o.csv.longitudeColumn = text;
        o.rdColumns = true;
        break;
    case OptionId::Wkt: o.csv.wktColumn = text; break;
    case OptionId::Height: o.csv.heightColumn = text; break;
    case OptionId::Sheet: o.sheet = text; break;
    default: break;
    }
}

void OptionReader::Number(OptionId id, double number) {
    if (id == OptionId::Epoch) options_.epoch = number;
    if (id == OptionId::Threads) {
        // Held in an int: counts far out of range stay out of range.
        options_.threads = number < 0 ? -1 : number > kMaxThreads ? kMaxThreads + 1 : static_cast<int>(number);
    }
}

void OptionReader::Character(OptionId id, char character) {
    if (id == OptionId::Separator) options_.csv.separator = character;
}

std::vector<OptionProblem> OptionReader::Finish() const {
    std::vector<OptionProblem> all = problems_;
    const std::vector<OptionProblem> together = CheckOptions(options_);
    all.insert(all.end(), together.begin(), together.end());
    return all;
}

std::string ProblemSentence(const OptionProblem& problem, const OptionSpelling& spelling, const std::string& given) {
    OptionPlaceholders placeholders;
    placeholders.option = problem.option;
    placeholders.other = problem.other;
    placeholders.given = given;
    placeholders.chosen = MethodName(problem.method);
    auto fill = [&](const std::string& text) { return FillOptionText(text.c_str(), spelling, placeholders); };
    auto range = [&](OptionId id, const char* what) {
        const OptionSpec& spec = Option(id);
        return fill(std::string("{option} takes ") + what + " from " + Number(spec.least) + " to " +
                    Number(spec.most));
    };
    const FormatEntry* format = FormatOfOption(problem.option);
    if (format == nullptr) format = &FormatFor(FormatKind{});
    switch (problem.code) {
    case Code::ThreadsOutOfRange: return range(OptionId::Threads, "a number") + ", not " + given;
    case Code::EpochOutOfRange: return range(OptionId::Epoch, "a year") + " such as 2025.5, not " + given;
    case Code::UnknownMethod: return fill("{option} takes {methods}, not {given}");
    case Code::TwoFormats: return fill("{option} and {other} ask for two formats; give one");
    case Code::SettingNeedsFormat: return fill("{option} goes with {other}");
    case Code::RdColumnsNeedReverse: return fill("{x} and {y} name RD columns, read with {reverse}; {lat} and {lon} name WGS84 ones");
    case Code::ReverseNotWithFormat:
        return fill(format->reverseRefusal != nullptr ? format->reverseRefusal : "{reverse} does not go with {option}");
    case Code::ColumnsNotPaired: return fill("{option} and {other} go together");
    case Code::WktWithColumns: return fill("{wkt} takes the place of {option} and {other}; give one or the other");
    case Code::SeparatorNotAllowed: return fill("{option} takes one character or {'tab'}, not {given}");
    case Code::ColumnZero: return fill("{option=0}: columns count from 1");
    case Code::NotWithMethod: {
        const MethodEntry& method = MethodFor(problem.method);
        const char* why = problem.option == OptionId::Grid ? method.gridRefusal : method.epochRefusal;
        return fill(std::string("{option} does not go with {method=chosen}") + (why != nullptr ? why : ""));
    }
    case Code::HeightsNeedMethod:
        return fill("{heights} needs {method=rdnaptrans} (NAP heights come with NSGI's grids)");
    case Code::HeightColumnNeedsHeights: return fill("{height} goes with {heights}");
    case Code::HeightsNotWithFormat:
        return fill(format->heightsRefusal != nullptr ? format->heightsRefusal
                                                      : "{heights} does not go with {option}");
    }
    return "bad options";
}

TransformMethod ChosenMethod(const ConversionOptions& options) {
    if (options.method) return *options.method;
    int count = 0;
    const MethodEntry* methods = MethodTable(count);
    for (int i = 0; i < count; ++i) {
        if (!options.grid.empty() && !methods[i].takesGrid) continue;
        if (options.epoch && !methods[i].takesEpoch) continue;
        return methods[i].method;
    }
    return methods[0].method;
}

bool UsesDialogValues(const ConversionOptions& options) {
    return ChosenMethod(options) == TransformMethod::Polynomial && !options.precise && !options.reverse;
}
