/*
 * Stores a line problem in a FormatProblem as a number plus the Sentence function, which words it
 * and marks it as this format's.
 */
#include "line_problems.h"

namespace {

std::string Sentence(const FormatProblem& problem, const OptionWords&) {
    switch (static_cast<LineProblem>(problem.own)) {
    case LineProblem::Utf16: return "The input is UTF-16 text, which is not read: save it as UTF-8 and convert that.";
    }
    // Reached only for a number that is no LineProblem; the sentence is then empty.
    return {};
}

}  // namespace

void SetLineProblem(FormatProblem& problem, LineProblem which) { problem.Own(static_cast<int>(which), Sentence); }

bool IsLineProblem(const FormatProblem& problem, LineProblem which) {
    // The number alone could equally be another format's, so the function pointer must match too.
    return problem.code == FormatProblem::Code::OfFormat && problem.sentence == Sentence &&
           problem.own == static_cast<int>(which);
}
