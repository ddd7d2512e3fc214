// wgs84rd: converts a file of WGS84 latitude, longitude and an integer per
// line into RD x, y and the same integer, exactly as the dialog program's
// Convert button does.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "convert.h"
#include "cpu_count.h"
#include "parallel.h"
#include "progress.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace {

constexpr char kProgram[] = "wgs84rd";

enum ExitCode {
    kExitConverted = 0,
    kExitInputOpenFailed = 1,
    kExitUsage = 2,
    kExitInputReadFailed = 3,
    kExitOutputWriteFailed = 4,
};

void PrintUsage(std::FILE* stream) {
    std::fprintf(stream,
                 "Usage: %s [--threads N] INPUT OUTPUT\n"
                 "Convert WGS84 latitude,longitude[,integer] lines (decimal degrees) into\n"
                 "RD x, y, integer lines (metres), one output line per line with a position.\n"
                 "INPUT or OUTPUT may be - for standard input or standard output.\n"
                 "\n"
                 "Options:\n"
                 "  --threads N   use N threads (default: one per core this process may use)\n"
                 "  -h, --help    show this help and exit\n"
                 "  --version     show the version and exit\n"
                 "\n"
                 "Exit status:\n"
                 "  0  converted (skipped lines are reported on stderr)\n"
                 "  1  the input cannot be opened\n"
                 "  2  bad arguments\n"
                 "  3  the input cannot be read (read error, or not enough memory)\n"
                 "  4  the output cannot be written\n",
                 kProgram);
}

int UsageError(const char* message, const char* argument) {
    std::fprintf(stderr, "%s: %s%s\n", kProgram, message, argument);
    PrintUsage(stderr);
    return kExitUsage;
}

const char* DisplayName(const char* path, bool isStandardStream, const char* streamName) {
    return isStandardStream ? streamName : path;
}

class StderrNotifier final : public Notifier {
public:
    explicit StderrNotifier(ProgressMeter& meter) : meter_(meter) {}

    void Show(const Notice& notice) override {
        meter_.Finish();
        if (notice.kind == NoticeKind::Done) {
            // Only what goes beyond "File Convert" is worth a line: the skipped lines.
            const char* extra = std::strstr(notice.text, "\n\n");
            if (extra != nullptr) std::fprintf(stderr, "%s: %s\n", kProgram, extra + 2);
            return;
        }
        std::fprintf(stderr, "%s: %s", kProgram, notice.text);
        if (notice.path != nullptr && notice.path[0] != '\0') std::fprintf(stderr, ": %s", notice.path);
        if (notice.systemError != 0) std::fprintf(stderr, ": %s", std::strerror(notice.systemError));
        std::fputc('\n', stderr);
    }

private:
    ProgressMeter& meter_;
};

bool ParseThreadCount(const char* text, int& threads) {
    char* end = nullptr;
    errno = 0;
    long value = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || value < 1 || value > 1024) return false;
    threads = static_cast<int>(value);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const char* paths[2] = {nullptr, nullptr};
    int pathCount = 0;
    int threads = 0;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (!optionsEnded && arg[0] == '-' && arg[1] != '\0') {
            if (std::strcmp(arg, "--") == 0) {
                optionsEnded = true;
            } else if (std::strcmp(arg, "-h") == 0 || std::strcmp(arg, "--help") == 0) {
                PrintUsage(stdout);
                return kExitConverted;
            } else if (std::strcmp(arg, "--version") == 0) {
                std::printf("%s %s\n", kProgram, WGS84RD_VERSION);
                return kExitConverted;
            } else if (std::strcmp(arg, "--threads") == 0 || std::strncmp(arg, "--threads=", 10) == 0) {
                const char* value = arg[9] == '=' ? arg + 10 : (i + 1 < argc ? argv[++i] : nullptr);
                if (value == nullptr) return UsageError("--threads needs a number", "");
                if (!ParseThreadCount(value, threads)) return UsageError("--threads takes a number from 1 to 1024, not ", value);
            } else {
                return UsageError("unknown option ", arg);
            }
            continue;
        }
        if (pathCount == 2) return UsageError("too many arguments: ", arg);
        paths[pathCount++] = arg;
    }
    if (pathCount < 2) return UsageError("INPUT and OUTPUT are both needed", "");

    const bool inputIsStdin = std::strcmp(paths[0], "-") == 0;
    const bool outputIsStdout = std::strcmp(paths[1], "-") == 0;
#ifdef _WIN32
    if (inputIsStdin) _setmode(_fileno(stdin), _O_BINARY);
    if (outputIsStdout) _setmode(_fileno(stdout), _O_BINARY);
#endif

    ConversionRequest request;
    request.inputPath = DisplayName(paths[0], inputIsStdin, "standard input");
    request.outputPath = DisplayName(paths[1], outputIsStdout, "standard output");
    request.inputStream = inputIsStdin ? stdin : nullptr;
    request.outputStream = outputIsStdout ? stdout : nullptr;
    request.threads = threads != 0 ? threads : AvailableProcessors();

    ProgressMeter meter(inputIsStdin ? nullptr : paths[0], IsTerminal(stderr));
    request.progress = [&meter](std::uint64_t bytes) { meter.Update(bytes); };

    StderrNotifier notifier(meter);
    const ConversionOutcome outcome = ConvertFiles(request, notifier);
    switch (outcome.status) {
        case ConversionStatus::Converted: return kExitConverted;
        case ConversionStatus::InputOpenFailed: return kExitInputOpenFailed;
        case ConversionStatus::InputReadFailed: return kExitInputReadFailed;
        case ConversionStatus::OutputWriteFailed: return kExitOutputWriteFailed;
    }
    return kExitOutputWriteFailed;
}
