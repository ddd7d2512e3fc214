#include "xlsx_problems.h"

#include "csv_columns.h"

namespace {

std::string Sentence(const FormatProblem& problem, const OptionWords&) {
    switch (static_cast<WorkbookProblem>(problem.own)) {
    case WorkbookProblem::Encrypted:
        return "The workbook is encrypted (saved with a password), which cannot be read: save it without one and "
               "convert that.";
    case WorkbookProblem::Old:
        return "The input is an Excel 97-2003 workbook (.xls), which is not read: save it as an Excel workbook "
               "(.xlsx) and convert that.";
    case WorkbookProblem::NotAWorkbook: return "The input is not an Excel workbook (" + problem.choice + ").";
    case WorkbookProblem::Damaged: return "The workbook is damaged: its parts cannot be read.";
    case WorkbookProblem::ErrorCell:
        return "Cell " + problem.choice + " holds the error value " +
               (problem.header.empty() ? std::string("#N/A") : problem.header[0]) +
               " where a position should be: correct it in the workbook (or its formula) and convert again.";
    case WorkbookProblem::NoSuchSheet: {
        std::string sheets;
        for (std::size_t i = 0; i < problem.header.size(); ++i)
            sheets += (i == 0 ? "" : ", ") + csv::ShownCell(problem.header[i]);
        return "The workbook has no sheet " + csv::ShownCell(problem.choice) + "; its sheets: " + sheets +
               " (a name, or a number from 1).";
    }
    }
    return {};
}

}  // namespace

void SetWorkbookProblem(FormatProblem& problem, WorkbookProblem which) {
    problem.Own(static_cast<int>(which), Sentence, which == WorkbookProblem::NoSuchSheet);
}

bool IsWorkbookProblem(const FormatProblem& problem, WorkbookProblem which) {
    return problem.code == FormatProblem::Code::OfFormat && problem.sentence == Sentence &&
           problem.own == static_cast<int>(which);
}
