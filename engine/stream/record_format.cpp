#include "record_format.h"

bool RecordFormat::ConvertLongLine(const char*, const char*, bool, TextBuffer&, PieceReport& report) const {
    // Only a format that reads long lines is asked; one that is not
    // refuses them as a whole row would be.
    report.tooLong.Note(report.lines + 1);
    return true;
}

std::int64_t RecordFormat::OpenQuoteLine(const char*, const char*) const { return 0; }

bool RecordFormat::End(TextBuffer&, PieceReport&, FormatProblem&) { return true; }
