// The page's conversion, run in its Web Worker: the engine's ConvertFiles
// over the worker's file (its blocks read ahead by the page) into the
// worker's output parts, with progress and the engine's sentences handed
// back as JSON. The worker's script (worker.js) defines the Module
// functions that the calls below reach.
#include <emscripten.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "conversion_setup.h"
#include "convert.h"
#include "format_registry.h"
#include "input_advice.h"
#include "input_hint.h"
#include "nsgi_grids.h"
#include "page_options.h"
#include "xlsx_workbook.h"

// clang-format off
// The one call that waits: the next bytes of the file, which the page reads
// ahead while the engine converts (Asyncify unwinds the engine's stack to
// the worker's event loop here, and winds it back with the bytes).
EM_ASYNC_JS(int, PageRead, (char* into, int size), { return await Module.pageRead(into, size); });
EM_JS(int, PageWrite, (const char* data, int size), { return Module.pageWrite(data, size) ? 1 : 0; });
EM_JS(int, PageCommit, (), { return Module.pageCommit() ? 1 : 0; });
EM_JS(void, PageAbandon, (), { Module.pageAbandon(); });
EM_JS(void, PageProgress, (double bytes), { Module.pageProgress(bytes); });
// clang-format on

namespace {

constexpr std::size_t kHintBytes = 64 * 1024;
// The engine's block: each read of the file is a round trip to the
// browser's file storage, which costs more than the engine's few
// milliseconds on a 2 MB block.
constexpr std::size_t kBlockBytes = std::size_t{16} << 20;

class PageSource final : public ByteSource {
public:
    std::ptrdiff_t Read(char* into, std::size_t size, int& error) override {
        const int got = PageRead(into, static_cast<int>(std::min<std::size_t>(size, std::size_t{1} << 30)));
        if (got < 0) error = EIO;
        return got;
    }
};

class PageOutput final : public OutputFile {
public:
    bool Write(const char* data, std::size_t size, int& error) override {
        if (PageWrite(data, static_cast<int>(size)) != 0) return true;
        error = ENOMEM;
        return false;
    }
    bool Commit(int& error) override {
        if (PageCommit() != 0) return true;
        error = ENOMEM;
        return false;
    }
    void Abandon() override { PageAbandon(); }
};

// The page has no files to open: its input and output are always given.
class NoFiles final : public FileAccess {
public:
    std::unique_ptr<ByteSource> OpenInput(const char*, int& error) override {
        error = ENOENT;
        return nullptr;
    }
    std::unique_ptr<OutputFile> CreateOutput(const char*, int& error) override {
        error = EACCES;
        return nullptr;
    }
};

class QuietNotifier final : public Notifier {
public:
    void Show(const Notice&) override {}
};

// The format the hint says a file is, and the settings it implies (a
// file of longitude first: CSV without a header, the columns given).
struct FoundFormat {
    const char* format;
    const char* settings;  // "id=value" lines
};

FoundFormat FormatFromHint(const InputHint& hint) {
    switch (hint.kind) {
    case InputHintKind::None: return {"plain", ""};
    case InputHintKind::LongitudeFirst: return {"csv", "no-header=1\nlat=2\nlon=1\n"};
    case InputHintKind::GeoJson:
    case InputHintKind::Json: return {"geojson", ""};
    case InputHintKind::Gpx:
    case InputHintKind::Xml: return {"gpx", ""};
    default: return {"csv", ""};
    }
}

bool EndsWith(const std::string& text, const char* end) {
    const std::size_t size = std::strlen(end);
    if (text.size() < size) return false;
    for (std::size_t i = 0; i < size; ++i) {
        char c = text[text.size() - size + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != end[i]) return false;
    }
    return true;
}

bool Holds(const char* first, const char* last, const char* text) {
    return std::search(first, last, text, text + std::strlen(text)) != last;
}

// A workbook, by what its first bytes are (before any look at them as
// text): a ZIP holding xl/workbook, for which the command line's hint
// names the workbook option; or an Office container (OLE) named as a
// workbook, which is one saved with a password or of Excel 97-2003, and
// whose reading as a workbook says which. A ZIP's directory at its end
// [tail, tailEnd) names every entry, where its first bytes name only the
// first few: a workbook written as it streams (openpyxl's write-only
// mode, the other tools of that kind) has its large sheet first and
// xl/workbook.xml after it. Empty where the build reads no workbooks or
// the file is none.
std::string WorkbookSentence(const char* first, const char* last, const char* tail, const char* tailEnd,
                             const std::string& name) {
    if (!WorkbookAvailable()) return {};
    std::size_t controlAt = 0;
    FileKind kind = SniffFileKind(first, last, controlAt);
    if (kind == FileKind::Zip && Holds(tail, tailEnd, "xl/workbook")) kind = FileKind::ExcelWorkbook;
    if (kind == FileKind::ExcelWorkbook)
        return FillOptionText("Found: an Excel workbook; {xlsx} converts the workbook itself, rd_x and rd_y added to "
                              "its sheet.",
                              PageSpelling());
    const bool workbookName = EndsWith(name, ".xlsx") || EndsWith(name, ".xls") || EndsWith(name, ".xlsm");
    if ((kind == FileKind::OfficeBinary || kind == FileKind::EncryptedOffice) && workbookName)
        return FillOptionText("Found: an Office file named as a workbook (one saved with a password, or of Excel "
                              "97-2003); {xlsx} tells which.",
                              PageSpelling());
    return {};
}

std::string Capitalized(std::string sentence) {
    if (!sentence.empty() && sentence[0] >= 'a' && sentence[0] <= 'z')
        sentence[0] = static_cast<char>(sentence[0] - 'a' + 'A');
    return sentence;
}

// The output's name: the input's with -rd before its extension (and the
// extension .csv for a format that writes CSV of another input).
std::string OutputName(const std::string& input, FormatKind format) {
    std::string base = input;
    std::string extension;
    const std::size_t dot = input.find_last_of('.');
    if (dot != std::string::npos && dot > 0) {
        base = input.substr(0, dot);
        extension = input.substr(dot);
    }
    if (const char* own = FormatFor(format).outputExtension) extension = own;
    return base + "-rd" + extension;
}

const char* StatusName(ConversionStatus status) {
    switch (status) {
    case ConversionStatus::Converted: return "converted";
    case ConversionStatus::InputOpenFailed: return "input-open-failed";
    case ConversionStatus::InputReadFailed: return "input-read-failed";
    case ConversionStatus::InputUnreadable: return "input-unreadable";
    case ConversionStatus::OptionsDoNotFit: return "options-do-not-fit";
    case ConversionStatus::OutputWriteFailed: return "output-write-failed";
    case ConversionStatus::Cancelled: return "cancelled";
    case ConversionStatus::NothingConverted: return "nothing-converted";
    }
    return "failed";
}

std::string ResultJson(bool ok, const char* status, const std::vector<std::string>& sentences,
                       const std::string& output) {
    std::string json = std::string("{\"ok\":") + (ok ? "true" : "false") + ",\"status\":" + JsonString(status) +
                       ",\"output\":" + JsonString(output) + ",\"sentences\":[";
    for (std::size_t i = 0; i < sentences.size(); ++i) json += (i > 0 ? "," : "") + JsonString(sentences[i]);
    return json + "]}";
}

// The sentences of an outcome, as the command line says them after its
// conversion: the report or the failure, what a format that finds its
// columns understood, and the advice about the input.
std::vector<std::string> OutcomeSentences(const ConversionOutcome& outcome, const ConversionOptions& options,
                                          const InputHint& hint, const std::string& inputName) {
    const RowWord word = RowWordOf(options.format);
    std::vector<std::string> sentences;
    const std::string understood = UnderstoodLine(outcome, word);
    if (outcome.status == ConversionStatus::Converted) {
        sentences.push_back(understood.empty() ? ConvertedOfRead(outcome.report, word) + "." : understood);
        for (const std::string& sentence : ReportSentences(outcome.report, word, AreaOf(ChosenMethod(options))))
            sentences.push_back(sentence);
    } else {
        const std::string text = OutcomeText(outcome, word, PageWords());
        const bool onInput = outcome.status == ConversionStatus::InputOpenFailed ||
                             outcome.status == ConversionStatus::InputReadFailed;
        sentences.push_back(FailureLine(text, onInput ? inputName.c_str() : nullptr, outcome.systemError));
        if (!understood.empty()) sentences.push_back(understood);
    }
    const std::string advice = AdviceAfter(outcome, options, hint, PageSpelling(), PageWords());
    if (!advice.empty()) sentences.push_back(Capitalized(advice) + ".");
    return sentences;
}

std::string result;

}  // namespace

extern "C" {

// The options the page offers (PageOptionsJson).
EMSCRIPTEN_KEEPALIVE const char* wgs84rd_page_options() {
    result = PageOptionsJson();
    return result.c_str();
}

// What a file named `name` looks like by its start and its end (the last
// bytes, or none for a short file): {"format", "settings", "sentence"}.
EMSCRIPTEN_KEEPALIVE const char* wgs84rd_page_hint(const char* start, int size, const char* end, int endSize,
                                                   const char* name) {
    const std::string workbook = WorkbookSentence(start, start + size, end, end + endSize, name);
    if (!workbook.empty()) {
        result = std::string("{\"format\":\"xlsx\",\"settings\":\"\",\"sentence\":") + JsonString(workbook) + "}";
        return result.c_str();
    }
    // A file that is no text at all is refused by what it is in every
    // format: said now in the sentence the conversion would say.
    std::size_t controlAt = 0;
    const FileKind kind = SniffFileKind(start, start + size, controlAt);
    if (kind != FileKind::Text) {
        FormatProblem problem{};
        problem.code = FormatProblem::Code::NotText;
        problem.fileKind = kind;
        problem.bytes = controlAt;
        result = std::string("{\"format\":\"plain\",\"settings\":\"\",\"sentence\":") +
                 JsonString(FormatProblemText(problem, PageWords())) + "}";
        return result.c_str();
    }
    const InputHint hint = SniffInput(start, start + size);
    const FoundFormat found = FormatFromHint(hint);
    const std::string sentence = hint.kind == InputHintKind::None
                                     ? std::string("Found lines of latitude, longitude and an integer.")
                                     : "Found: " + HintSentence(hint, PageSpelling()) + ".";
    result = std::string("{\"format\":") + JsonString(found.format) + ",\"settings\":" + JsonString(found.settings) +
             ",\"sentence\":" + JsonString(sentence) + "}";
    return result.c_str();
}

// Converts the worker's file with `settings` (OptionsFromSettings):
// {"ok", "status", "output" (the output's name), "sentences"}.
EMSCRIPTEN_KEEPALIVE const char* wgs84rd_page_convert(const char* settings, const char* inputName) {
    ConversionRequest request;
    std::string problem;
    if (!OptionsFromSettings(settings, request.options, problem)) {
        result = ResultJson(false, "options-do-not-fit", {problem}, "");
        return result.c_str();
    }
    if (ChosenMethod(request.options) == TransformMethod::Rdnaptrans) {
        std::string error;
        request.nsgi = BuiltInNsgiGrids(error);
        if (request.nsgi == nullptr) {
            result = ResultJson(false, "grids-missing", {error}, "");
            return result.c_str();
        }
    }
    const std::string output = OutputName(inputName, request.options.format);
    PageSource source;
    PageOutput sink;
    request.inputPath = inputName;
    request.outputPath = output.c_str();
    request.input = &source;
    request.output = &sink;
    request.words = &PageWords();
    std::string start;
    request.stream.inspectStart = [&start](const char* first, const char* last) {
        start.assign(first, std::min<std::size_t>(static_cast<std::size_t>(last - first), kHintBytes));
    };
    request.stream.bytesPerWorker = kBlockBytes;
    request.stream.progress = [](std::uint64_t bytes) { PageProgress(static_cast<double>(bytes)); };
    NoFiles files;
    QuietNotifier notifier;
    const ConversionOutcome outcome = ConvertFiles(request, files, notifier);
    const InputHint hint = SniffInput(start.data(), start.data() + start.size());
    const bool ok = outcome.status == ConversionStatus::Converted;
    result = ResultJson(ok, StatusName(outcome.status), OutcomeSentences(outcome, request.options, hint, inputName),
                        ok ? output : std::string());
    return result.c_str();
}

}  // extern "C"
