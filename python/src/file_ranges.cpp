#include "file_ranges.h"

#include <algorithm>
#include <memory>

#include "conversion_setup.h"
#include "convert.h"
#include "input_hint.h"
#include "nsgi_grids.h"
#include "parallel.h"
#include "stream_converter.h"
#include "system_files.h"

namespace {

// The join says what became of the whole input (range_bindings.cpp).
class QuietNotifier final : public Notifier {
public:
    void Show(const Notice&) override {}
};

// The start is tried on the first 4 KiB, then twice as much each time,
// up to what the converter's first block holds at one thread.
constexpr std::size_t kFirstStartTry = 4096;
constexpr std::size_t kStartLimit = std::size_t{2} << 20;
constexpr std::size_t kScanBlock = std::size_t{4} << 20;
// A stretch this long without a record end is one record the format
// cannot hold anyway: no range boundary is looked for past it.
constexpr std::size_t kMaxScanHold = std::size_t{64} << 20;

// NSGI's grids when the method needs them. They were read when the
// options were (module.cpp's NsgiGridsFor), which raises if they cannot be.
const NsgiGrids* NsgiGridsOf(const ConversionOptions& options) {
    if (ChosenMethod(options) != TransformMethod::Rdnaptrans) return nullptr;
    std::string error;
    return BuiltInNsgiGrids(error);
}

// Finds the shortest start, by doubling, on which the format decides
// without asking for more; the setup is left started on it. false when
// the input's start fails or needs more than kStartLimit.
bool FindStart(ByteSource& file, const ConversionOptions& options, const CorrectionGrid* grid,
               std::unique_ptr<ConversionSetup>& setup, RangePlan& plan, std::ptrdiff_t& took, std::vector<char>& held, int& error) {
    held.resize(kStartLimit);
    const std::ptrdiff_t have = file.Read(held.data(), held.size(), error);
    if (have < 0) return false;
    held.resize(static_cast<std::size_t>(have));
    const bool haveAll = static_cast<std::size_t>(have) < kStartLimit;
    std::size_t size = std::min(kFirstStartTry, held.size());
    for (;;) {
        plan.start.assign(held.data(), size);
        plan.startIsWhole = haveAll && size == held.size();
        setup = std::make_unique<ConversionSetup>(options, grid, NsgiGridsOf(options));
        TextBuffer out;
        PieceReport report;
        FormatProblem problem;
        took = setup->format().Start(held.data(), held.data() + size, StartHasAll(plan.start, plan.startIsWhole), out,
                                     report, problem, kMaxHeldLine);
        if (took >= 0) return true;
        if (took != RecordFormat::kNeedMoreInput || size == held.size()) return false;
        size = std::min(size * 2, held.size());
    }
}

}  // namespace

RangePlan PlanRanges(const std::string& path, const ConversionOptions& options, const CorrectionGrid* grid,
                     int ranges, std::int64_t rangeBytes) {
    RangePlan plan;
    int error = 0;
    std::unique_ptr<ByteSource> opened = SystemFiles().OpenInput(path.c_str(), error);
    if (opened == nullptr) {
        plan.systemError = error;
        return plan;
    }
    ByteSource& file = *opened;
    std::unique_ptr<ConversionSetup> setup;
    std::ptrdiff_t took = 0;
    std::vector<char> held;  // the input's bytes from `base` on
    if (!FindStart(file, options, grid, setup, plan, took, held, error)) {
        plan.systemError = error;
        return plan;
    }
    // A file that is no text is refused whole, by the conversion of the
    // whole file, with the sentence that says what it is.
    std::size_t controlAt = 0;
    if (SniffFileKind(plan.start.data(), plan.start.data() + plan.start.size(), controlAt) != FileKind::Text)
        return plan;
    RecordFormat& format = setup->format();

    held.erase(held.begin(), held.begin() + took);
    std::int64_t base = took;  // a record start: the offset of held[0]
    bool atEnd = false;
    plan.bounds.push_back(base);
    int next = 1;  // the bound looked for
    while (next < ranges) {
        const std::int64_t heldEnd = base + static_cast<std::int64_t>(held.size());
        // Every bound whose target the held bytes reach.
        while (next < ranges && static_cast<std::int64_t>(next) * rangeBytes <= heldEnd) {
            const std::int64_t target = static_cast<std::int64_t>(next) * rangeBytes;
            if (target > base) {
                const char* end = format.CompleteRecordsEnd(held.data(), held.data() + (target - base));
                if (end != nullptr) {
                    base += end - held.data();
                    held.erase(held.begin(), held.begin() + (end - held.data()));
                }
            }
            plan.bounds.push_back(base);
            ++next;
        }
        if (next == ranges || atEnd) break;
        // Keep only the record not yet complete, then read on.
        const char* end = held.empty() ? nullptr : format.CompleteRecordsEnd(held.data(), held.data() + held.size());
        if (end != nullptr) {
            base += end - held.data();
            held.erase(held.begin(), held.begin() + (end - held.data()));
        }
        if (held.size() > kMaxScanHold) break;
        const std::size_t kept = held.size();
        held.resize(kept + kScanBlock);
        const std::ptrdiff_t got = file.Read(held.data() + kept, kScanBlock, error);
        if (got < 0) {
            plan.systemError = error;
            plan.bounds.clear();
            return plan;
        }
        held.resize(kept + static_cast<std::size_t>(got));
        atEnd = got == 0;
    }
    while (static_cast<int>(plan.bounds.size()) < ranges) plan.bounds.push_back(base);
    std::int64_t size = 0;
    if (!file.Size(size, error)) {
        plan.systemError = error;
        plan.bounds.clear();
        return plan;
    }
    plan.bounds.push_back(std::max(size, base));
    plan.split = true;
    return plan;
}

ConversionOutcome ConvertRange(const RangeConversion& range, const ConversionOptions& options,
                               const CorrectionGrid* grid) {
    InputRange part;
    part.start = range.start;
    part.startIsWhole = range.startIsWhole;
    part.first = range.first;
    part.last = range.last;
    part.writeStart = range.writeStart;
    part.writeEnd = range.writeEnd;
    ConversionRequest request;
    request.inputPath = range.input.c_str();
    request.outputPath = range.output.c_str();
    request.options = options;
    request.grid = grid;
    request.nsgi = NsgiGridsOf(options);
    request.range = &part;
    if (!request.options.threads) request.options.threads = 1;
    QuietNotifier quiet;
    return ConvertFiles(request, SystemFiles(), quiet);
}
