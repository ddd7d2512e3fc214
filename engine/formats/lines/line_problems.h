// The plain lines' own problems (FormatProblem::Code::OfFormat) and their
// sentences.
#pragma once

#include "format_problem.h"

enum class LineProblem {
    Utf16 = 1,  // UTF-16 text (the plain format reads ASCII or UTF-8 lines)
};

// Makes `problem` the plain lines' problem `which`.
void SetLineProblem(FormatProblem& problem, LineProblem which);

// Whether `problem` is the plain lines' problem `which`.
bool IsLineProblem(const FormatProblem& problem, LineProblem which);
