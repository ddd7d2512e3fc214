#include "input_range.h"

#include <algorithm>

bool StartHasAll(const std::string& start, bool startIsWhole) {
    // As the converter decides: nothing more comes once the start holds
    // more than a line may.
    return startIsWhole || start.size() > kMaxHeldLine + 1;
}

std::ptrdiff_t RangeSource::Read(char* into, std::size_t size, int& error) {
    if (!skipped_) {
        if (!input_.Skip(range_.first, error)) return -1;
        skipped_ = true;
        left_ = range_.last - range_.first;
    }
    if (left_ <= 0) return 0;
    const std::size_t wanted = static_cast<std::size_t>(std::min<std::int64_t>(left_, static_cast<std::int64_t>(size)));
    const std::ptrdiff_t got = input_.Read(into, wanted, error);
    if (got > 0) left_ -= got;
    if (got == 0) left_ = 0;  // the file became shorter: its end is the range's
    return got;
}

std::ptrdiff_t StartedFormat::Start(const char*, const char*, bool, TextBuffer& out, PieceReport& report,
                                    FormatProblem& problem, std::size_t maxHeldLine) {
    TextBuffer unused;
    PieceReport unusedReport;
    const char* first = range_.start.data();
    const std::ptrdiff_t took =
        format_.Start(first, first + range_.start.size(), StartHasAll(range_.start, range_.startIsWhole),
                      range_.writeStart ? out : unused, range_.writeStart ? report : unusedReport, problem,
                      maxHeldLine);
    if (took == kNeedMoreInput) problem.code = FormatProblem::Code::StartTooLong;
    return took < 0 ? kFailed : 0;
}
