#include "done_advice.h"

#include "conversion_messages.h"
#include "conversion_setup.h"
#include "input_hint.h"

namespace {

const char* SentenceFor(InputHintKind kind) {
    switch (kind) {
    case InputHintKind::SemicolonsDecimalCommas:
        return "The file looks like a spreadsheet file with decimal commas: tick the \",\" box and convert again.";
    case InputHintKind::Semicolons:
    case InputHintKind::Tabs:
    case InputHintKind::Quotes:
    case InputHintKind::Dates:
    case InputHintKind::NamedColumns:
        return "The file looks like a spreadsheet file: tick the \"\" box and convert again.";
    case InputHintKind::LongitudeFirst:
        return "The values look like longitude first: tick the \"Swap X and Y\" box and convert again.";
    case InputHintKind::GeoJson:
    case InputHintKind::Json:
        return "The file looks like GeoJSON, which this program does not read; the command line wgs84rd-cli.exe "
               "--geojson does.";
    case InputHintKind::Gpx:
    case InputHintKind::Xml:
        return "The file looks like GPX, which this program does not read; the command line wgs84rd-cli.exe --gpx "
               "does.";
    case InputHintKind::None:
        break;
    }
    return nullptr;
}

}  // namespace

DoneAdvice AdviseAfterDone(const OptionBoxes& boxes, const PieceReport& report, const std::string& start) {
    DoneAdvice advice;
    const bool nothing = report.records == 0;
    const bool mostOutside = 2 * report.outsideArea.count > report.records;
    const char* first = start.data();
    const char* last = first + start.size();
    if (boxes.ReadingClear()) {
        const char* sentence = SentenceFor(SniffInput(first, last).kind);
        if (sentence != nullptr) {
            advice.warn = true;
            advice.sentence = sentence;
            return advice;
        }
    }
    if (nothing) {
        advice.warn = true;
        advice.sentence = "No record was converted.";
    } else if (mostOutside) {
        advice.warn = true;
        if (LooksLikeRdCoordinates(first, last))
            advice.sentence = "The file looks like RD coordinates already (x and y in metres), not latitude and "
                              "longitude: it needs no converting.";
    }
    return advice;
}

std::string DoneText(const ConversionOutcome& outcome, const OptionBoxes& boxes, const DoneAdvice& advice) {
    const ConversionOptions options = OptionsFor(boxes);
    const RowWord word = RowWordOf(options.format);
    std::string text = "File Convert\n\n";
    const std::string understood = UnderstoodLine(outcome, word);
    text += understood.empty() ? ConvertedOfRead(outcome.report, word) : understood;
    for (const std::string& sentence : ReportSentences(outcome.report, word, AreaOf(ChosenMethod(options))))
        text += "\n\n" + sentence;
    if (!advice.sentence.empty()) text += "\n\n" + advice.sentence;
    return text;
}
