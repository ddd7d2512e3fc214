#include "options.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "geojson_text.h"
#include "gpx_document.h"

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

std::string ThreadsSentence(const char* text) { return "--threads takes a number from 1 to 1024, not " + std::string(text); }
std::string EpochSentence(const char* text) { return "--epoch takes a year such as 2025.5, not " + std::string(text); }
std::string SeparatorSentence(const char* text) {
    return "--separator takes one character or tab, not " + std::string(text);
}

// The engine's problem with the options, in the command line's words.
std::string ProblemSentence(const OptionProblem& problem, const CommandLine& line) {
    using Code = OptionProblem::Code;
    switch (problem.code) {
    case Code::ThreadsOutOfRange: return ThreadsSentence(line.threadsText);
    case Code::EpochOutOfRange: return EpochSentence(line.epochText);
    case Code::SettingNeedsFormat:
        return "--no-header, --separator, --decimal-comma, --lat, --lon, --x, --y, --wkt, --flag-column and --height "
               "go with --csv";
    case Code::ReverseNeedsPlain: return "--reverse does not go with --gpx (GPX holds WGS84 positions)";
    case Code::ColumnsNotPaired:
        return line.options.reverse ? "--x and --y go together" : "--lat and --lon go together";
    case Code::WktWithColumns:
        return line.options.reverse ? "--wkt takes the place of --x and --y; give one or the other"
                                    : "--wkt takes the place of --lat and --lon; give one or the other";
    case Code::SeparatorNotAllowed: return SeparatorSentence(line.separatorText);
    case Code::ColumnZero:
        return std::string(line.options.reverse ? (problem.latitude ? "--x" : "--y")
                                                : (problem.latitude ? "--lat" : "--lon")) +
               " 0: columns count from 1.";
    case Code::HeightsNeedRdnaptrans: return "--heights needs --method rdnaptrans (NAP heights come with NSGI's grids)";
    case Code::GridNotWithRdnaptrans:
        return "--grid does not go with --method rdnaptrans, which has NSGI's grids built in";
    case Code::HeightColumnNeedsHeights: return "--height goes with --heights";
    case Code::HeightsNotWithFormat:
        if (problem.format == FormatKind::Csv)
            return "--heights with --csv reads a height column beside --lat and --lon, forward only: not with "
                   "--reverse or --wkt";
        return "--heights goes with the plain format and --csv; --geojson and --gpx keep a third coordinate as written";
    }
    return "bad options";
}

// "--name VALUE" or "--name=VALUE"; nullptr when `arg` is not that option.
const char* OptionValue(const char* arg, const char* name, int argc, char** argv, int& i, bool& missing) {
    const std::size_t length = std::strlen(name);
    if (std::strncmp(arg, name, length) != 0) return nullptr;
    if (arg[length] == '=') return arg + length + 1;
    if (arg[length] != '\0') return nullptr;
    if (i + 1 < argc) return argv[++i];
    missing = true;
    return nullptr;
}

}  // namespace

const OptionWords kCommandLineWords = {"--csv", "--lat", "--lon", " ",   "COL",    "--lat COL --lon COL",
                                       "--wkt", "--x",   "--y",   "--x COL --y COL", "--height"};

bool ParseCommandLine(int argc, char** argv, CommandLine& line, std::string& error) {
    std::vector<const char*> paths;
    bool optionsEnded = false;
    ConversionOptions& options = line.options;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (optionsEnded || arg[0] != '-' || arg[1] == '\0') {
            paths.push_back(arg);
            continue;
        }
        bool missing = false;
        const char* value = nullptr;
        if (std::strcmp(arg, "--") == 0) {
            optionsEnded = true;
        } else if (std::strcmp(arg, "-h") == 0 || std::strcmp(arg, "--help") == 0) {
            line.help = true;
        } else if (std::strcmp(arg, "--version") == 0) {
            line.version = true;
        } else if (std::strcmp(arg, "--precise") == 0) {
            options.precise = true;
        } else if (std::strcmp(arg, "--reverse") == 0) {
            options.reverse = true;
        } else if (std::strcmp(arg, "--heights") == 0) {
            options.heights = true;
        } else if (std::strcmp(arg, "--csv") == 0) {
            options.format = FormatKind::Csv;
        } else if (std::strcmp(arg, "--geojson") == 0) {
            options.format = FormatKind::GeoJson;
        } else if (std::strcmp(arg, "--gpx") == 0) {
            options.format = FormatKind::Gpx;
        } else if (std::strcmp(arg, "--no-header") == 0) {
            options.csv.header = false;
        } else if (std::strcmp(arg, "--decimal-comma") == 0) {
            options.csv.decimalComma = true;
        } else if (std::strcmp(arg, "--flag-column") == 0) {
            options.csv.flagColumn = true;
        } else if (std::strcmp(arg, "--quiet") == 0 || std::strcmp(arg, "-q") == 0) {
            line.quiet = true;
        } else if ((value = OptionValue(arg, "--threads", argc, argv, i, missing)) != nullptr) {
            int threads = 0;
            if (!ParseThreadCount(value, threads)) {
                error = ThreadsSentence(value);
                return false;
            }
            options.threads = threads;
            line.threadsText = value;
        } else if ((value = OptionValue(arg, "--method", argc, argv, i, missing)) != nullptr) {
            if (!MethodFromName(value, options.method)) {
                error = "--method takes " + MethodNames() + ", not " + std::string(value);
                return false;
            }
        } else if ((value = OptionValue(arg, "--grid", argc, argv, i, missing)) != nullptr) {
            options.grid = value;
        } else if ((value = OptionValue(arg, "--epoch", argc, argv, i, missing)) != nullptr) {
            double epoch = 0.0;
            if (!ParseYear(value, epoch)) {
                error = EpochSentence(value);
                return false;
            }
            options.epoch = epoch;
            line.epochText = value;
        } else if ((value = OptionValue(arg, "--separator", argc, argv, i, missing)) != nullptr) {
            if (!ParseSeparator(value, options.csv.separator)) {
                error = SeparatorSentence(value);
                return false;
            }
            line.separatorText = value;
        } else if ((value = OptionValue(arg, "--output-dir", argc, argv, i, missing)) != nullptr) {
            line.outputDir = value;
        } else if ((value = OptionValue(arg, "--lat", argc, argv, i, missing)) != nullptr) {
            options.csv.latitudeColumn = value;
        } else if ((value = OptionValue(arg, "--lon", argc, argv, i, missing)) != nullptr) {
            options.csv.longitudeColumn = value;
        } else if ((value = OptionValue(arg, "--x", argc, argv, i, missing)) != nullptr) {
            options.csv.latitudeColumn = value;  // with --reverse the first coordinate is RD x
            line.rdColumns = true;
        } else if ((value = OptionValue(arg, "--y", argc, argv, i, missing)) != nullptr) {
            options.csv.longitudeColumn = value;
            line.rdColumns = true;
        } else if ((value = OptionValue(arg, "--wkt", argc, argv, i, missing)) != nullptr) {
            options.csv.wktColumn = value;
        } else if ((value = OptionValue(arg, "--height", argc, argv, i, missing)) != nullptr) {
            options.csv.heightColumn = value;
        } else if (!missing) {
            error = std::string("unknown option ") + arg;
            return false;
        }
        if (missing) {
            const bool number = std::strcmp(arg, "--threads") == 0 || std::strcmp(arg, "--epoch") == 0;
            error = std::string(arg) + (number ? " needs a number" : " needs a value");
            return false;
        }
    }
    if (line.help || line.version) return true;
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

    if (line.rdColumns && !options.reverse) {
        error = "--x and --y name RD columns, read with --reverse; --lat and --lon name WGS84 ones";
        return false;
    }
    const std::vector<OptionProblem> problems = CheckOptions(options);
    if (!problems.empty()) {
        error = ProblemSentence(problems.front(), line);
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
                 "Options:\n"
                 "  --precise          compute in double precision (default: the dialog program's 32-bit values)\n"
                 "  --reverse          RD x,y[,integer] lines in, latitude, longitude, integer out\n"
                 "  --method METHOD    polynomial (default), rigorous (ETRS89, datum shift) or rdnaptrans (NSGI's, built in)\n"
                 "  --heights          with rdnaptrans: third field ETRS89 height h in, NAP height out (reverse: back)\n"
                 "  --grid FILE        apply an RD correction grid such as rdtrans2018.gsb; implies rigorous\n"
                 "  --epoch YEAR       input is ITRF2014 at YEAR (today's GNSS); implies rigorous unless rdnaptrans\n"
                 "  --csv              spreadsheet CSV in, the same CSV with rd_x, rd_y columns out\n"
                 "  --no-header        with --csv: the first line is data, not a header\n"
                 "  --separator CHAR   with --csv: the separator (a character, or tab); default: found\n"
                 "  --decimal-comma    with --csv: numbers use a decimal comma; default: found\n"
                 "  --lat COL          with --csv: the latitude column, by header name or number from 1\n"
                 "  --lon COL          with --csv: the longitude column, by header name or number from 1\n"
                 "  --wkt COL          with --csv: a column of WKT points, POINT(lon lat), in place of the two\n"
                 "  --x COL            with --csv --reverse: the RD x column, by header name or number from 1\n"
                 "  --y COL            with --csv --reverse: the RD y column (lat and lon are added)\n"
                 "  --flag-column      with --csv: add rd_flag (no-position, outside-area, outside-grid)\n"
                 "  -q, --quiet        with --csv, --geojson, --gpx: no line on what was understood\n"
                 "  --geojson          GeoJSON in, the same with RD x, y (3 decimals) and RD's crs out%s\n"
                 "  --gpx              GPX in, CSV of its points with rd_x, rd_y out%s\n"
                 "  --height COL       with --csv --heights: the ellipsoidal height column; default: found\n"
                 "  --output-dir DIR   convert each INPUT into DIR under its own name, several at once\n"
                 "  --threads N        use N threads (default: one per core this process may use)\n"
                 "  -h, --help         show this help and exit\n"
                 "  --version          show the version and exit\n"
                 "\n"
                 "Exit status:\n"
                 "  0  converted (skipped lines and warnings are reported on stderr)\n"
                 "  1  the input (or the grid) cannot be opened\n"
                 "  2  bad arguments, or CSV columns not found\n"
                 "  3  the input cannot be read (read error, not text we read, or not enough memory)\n"
                 "  4  the output cannot be written\n"
                 "  5  --csv, --geojson, --gpx: not one position converted (the output is left as it was)\n"
                 "  128+N  interrupted by signal N (the output is left as it was)\n",
                 program, program, GeoJsonAvailable() ? "" : " (not in this build)",
                 GpxAvailable() ? "" : " (not in this build)");
}
