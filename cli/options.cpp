#include "options.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "format_registry.h"

namespace {

// The syntax of the values; their ranges are the engine's (CheckOptions).
bool ParseThreadCount(const char* text, int& threads) {
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || value < INT_MIN || value > INT_MAX) return false;
    threads = static_cast<int>(value);
    return true;
}

bool ParseYear(const char* text, double& year) {
    char* end = nullptr;
    errno = 0;
    year = std::strtod(text, &end);
    return errno == 0 && end != text && *end == '\0';
}

bool ParseSeparator(const char* text, char& separator) {
    if (std::strcmp(text, "tab") == 0 || std::strcmp(text, "\\t") == 0) {
        separator = '\t';
        return true;
    }
    if (std::strlen(text) != 1) return false;
    separator = text[0];
    return true;
}

// The command line's spelling of the table's names: "--decimal-comma",
// "--no-header", "--method rdnaptrans"; values as typed.
std::string Dashed(const char* name) {
    std::string dashed = name;
    for (char& c : dashed)
        if (c == '_') c = '-';
    return dashed;
}

std::string Mention(const OptionSpec& option) {
    return std::string(option.turnsOff ? "--no-" : "--") + Dashed(option.name);
}
std::string WithValue(const OptionSpec& option, const std::string& value) { return Mention(option) + " " + value; }
std::string Word(const std::string& value) { return value; }

// The table's option that `arg` (after the dashes, before any '=') names.
const OptionSpec* OptionNamed(const std::string& name) {
    for (int i = 0; i < OptionCount(); ++i)
        if (Mention(OptionAt(i)) == "--" + name) return &OptionAt(i);
    return nullptr;
}

const OptionSpec* ShortOption(char letter) {
    for (int i = 0; i < OptionCount(); ++i)
        if (OptionAt(i).shortName != 0 && OptionAt(i).shortName == letter) return &OptionAt(i);
    return nullptr;
}

}  // namespace

const OptionWords kCommandLineWords = {"--csv", "--lat", "--lon", " ",   "COL",    "--lat COL --lon COL",
                                       "--wkt", "--x",   "--y",   "--x COL --y COL", "--height"};

const OptionSpelling kCommandLineSpelling = {Mention, WithValue, Word, " "};

bool ParseCommandLine(int argc, char** argv, CommandLine& line, std::string& error) {
    std::vector<const char*> paths;
    bool optionsEnded = false;
    int conversionOptions = 0;
    OptionReader reader;
    // The values as typed, for the sentences about them.
    std::vector<std::string> given(OptionIdLimit());
    auto problemSentence = [&](const OptionProblem& problem) {
        const int index = static_cast<int>(problem.option);
        return ProblemSentence(problem, kCommandLineSpelling, index < OptionIdLimit() ? given[index] : "");
    };
    auto valueProblem = [&](OptionProblem::Code code, OptionId id) {
        OptionProblem problem{};
        problem.code = code;
        problem.option = id;
        return problemSentence(problem);
    };
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (optionsEnded || arg[0] != '-' || arg[1] == '\0') {
            paths.push_back(arg);
            continue;
        }
        if (std::strcmp(arg, "--") == 0) {
            optionsEnded = true;
            continue;
        }
        const OptionSpec* spec = nullptr;
        const char* value = nullptr;
        if (arg[1] != '-') {
            if (arg[2] == '\0') spec = ShortOption(arg[1]);
        } else {
            const char* equals = std::strchr(arg, '=');
            spec = OptionNamed(std::string(arg + 2, equals != nullptr ? equals : arg + std::strlen(arg)));
            if (spec != nullptr && equals != nullptr) {
                if (spec->type == OptionType::Flag) spec = nullptr;  // a flag takes no value
                value = equals + 1;
            }
        }
        if (spec == nullptr) {
            error = std::string("unknown option ") + arg;
            return false;
        }
        const OptionId id = spec->id;
        conversionOptions += spec->scope == OptionScope::Conversion;  // none goes with --validate
        if (spec->type == OptionType::Flag) {
            if (id == OptionId::Help) line.help = true;
            else if (id == OptionId::Version) line.version = true;
            else if (id == OptionId::Quiet) line.quiet = true;
            else reader.Flag(id, true);
        } else {
            if (value == nullptr) {
                if (i + 1 >= argc) {
                    const bool number = spec->type == OptionType::Whole || spec->type == OptionType::Year;
                    error = std::string(arg) + (number ? " needs a number" : " needs a value");
                    return false;
                }
                value = argv[++i];
            }
            given[static_cast<int>(id)] = value;
            switch (spec->type) {
            case OptionType::Whole: {
                int threads = 0;
                if (!ParseThreadCount(value, threads)) {
                    error = valueProblem(OptionProblem::Code::ThreadsOutOfRange, id);
                    return false;
                }
                reader.Number(id, threads);
                break;
            }
            case OptionType::Year: {
                double year = 0.0;
                if (!ParseYear(value, year)) {
                    error = valueProblem(OptionProblem::Code::EpochOutOfRange, id);
                    return false;
                }
                reader.Number(id, year);
                break;
            }
            case OptionType::Character: {
                char separator = 0;
                if (!ParseSeparator(value, separator)) {
                    error = valueProblem(OptionProblem::Code::SeparatorNotAllowed, id);
                    return false;
                }
                reader.Character(id, separator);
                break;
            }
            default:
                if (id == OptionId::OutputDir)
                    line.outputDir = value;
                else if (id == OptionId::Validate)
                    line.validate = value;
                else
                    reader.Text(id, value);
            }
        }
        if (!reader.problems().empty()) {
            error = problemSentence(reader.problems().front());
            return false;
        }
    }
    line.options = reader.options();
    if (line.help || line.version) return true;
    if (line.validate != nullptr)
        return (paths.empty() && conversionOptions == 0) ||
               (error = "--validate takes no INPUT, OUTPUT or conversion option: it converts with --method "
                        "rdnaptrans --heights",
                false);
    if (line.outputDir != nullptr) {
        if (paths.empty()) {
            error = "--output-dir needs at least one INPUT";
            return false;
        }
        line.inputs = paths;
    } else {
        if (paths.size() < 2) {
            error = "INPUT and OUTPUT are both needed";
            return false;
        }
        if (paths.size() > 2) {
            error = std::string("too many arguments: ") + paths[2] + " (--output-dir DIR converts many inputs)";
            return false;
        }
        line.input = paths[0];
        line.output = paths[1];
    }

    const std::vector<OptionProblem> problems = CheckOptions(line.options);
    if (!problems.empty()) {
        error = problemSentence(problems.front());
        return false;
    }
    return true;
}

void PrintUsage(const char* program, bool toStdout) {
    std::FILE* stream = toStdout ? stdout : stderr;
    std::fprintf(stream,
                 "Usage: %s [OPTIONS] INPUT OUTPUT\n"
                 "       %s [OPTIONS] --output-dir DIR INPUT...\n"
                 "Convert WGS84 latitude,longitude[,integer] lines (decimal degrees) into\n"
                 "RD x, y, integer lines (metres), one output line per line with a position.\n"
                 "INPUT or OUTPUT may be - for standard input or standard output.\n"
                 "\n"
                 "Options:\n",
                 program, program);
    for (int i = 0; i < OptionCount(); ++i) {
        const OptionSpec& spec = OptionAt(i);
        std::string names = spec.shortName != 0 ? std::string("-") + spec.shortName + ", " + Mention(spec) : Mention(spec);
        if (spec.valueName != nullptr) names += std::string(" ") + spec.valueName;
        OptionPlaceholders about;
        about.option = spec.id;
        std::string help = FillOptionText(spec.help, kCommandLineSpelling, about);
        const FormatEntry* format = FormatOfOption(spec.id);
        if (format != nullptr && !FormatAvailable(*format)) help += " (not in this build)";
        std::fprintf(stream, "  %-17s  %s\n", names.c_str(), help.c_str());
    }
    std::fprintf(stream,
                 "\n"
                 "Exit status:\n"
                 "  0  converted (skipped lines and warnings are reported on stderr)\n"
                 "  1  the input (or the grid) cannot be opened\n"
                 "  2  bad arguments, the output is the input, or CSV columns not found\n"
                 "  3  the input cannot be read (read error, not text we read, or a part too long to hold)\n"
                 "  4  the output cannot be written\n"
                 "  5  not one record converted of an input that has some (the output is left as it was)\n"
                 "  6  --validate: not every point within NSGI's criteria\n"
                 "  7  not enough memory (the output is left as it was)\n"
                 "  128+N  interrupted by signal N (the output is left as it was)\n");
}
