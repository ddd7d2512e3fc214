/*
 * Ties each GPX problem to its wording: a FormatProblem carries the problem's number and the
 * function Sentence, which turns that number, line and bytes into text.
 */
#include "gpx_problems.h"

#include "problem_words.h"

namespace {

std::string Sentence(const FormatProblem& problem, const OptionWords&) {
    switch (static_cast<GpxProblem>(problem.own)) {
    case GpxProblem::NotGpx: return "The input is XML but not GPX (its first element is not gpx).";
    case GpxProblem::PartTooLong:
        return "The GPX at line " + CountText(problem.line) + " has a tag or a text longer than " +
               SizeText(problem.bytes) + ", the most one may hold.";
    case GpxProblem::PointInPoint:
        return "The GPX point at line " + CountText(problem.line) + " is inside the point at line " +
               CountText(static_cast<std::int64_t>(problem.bytes)) +
               ", which GPX does not allow (is that point's end tag missing?); the file is not read.";
    }
    // Reached when `own` matches no enumerator, as the cast does not check it.
    return {};
}

}  // namespace

void SetGpxProblem(FormatProblem& problem, GpxProblem which) { problem.Own(static_cast<int>(which), Sentence); }

bool IsGpxProblem(const FormatProblem& problem, GpxProblem which) {
    // Another format may use the same number in `own`, so the address of this file's own Sentence
    // tells whose problem it is.
    return problem.code == FormatProblem::Code::OfFormat && problem.sentence == Sentence &&
           problem.own == static_cast<int>(which);
}
