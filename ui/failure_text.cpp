#include "failure_text.h"

#include <cstring>

#include "conversion_messages.h"
#include "conversion_setup.h"
#include "dialog_words.h"
#include "format_registry.h"
#include "input_hint.h"

namespace {

constexpr char kOpenFailed[] = "Error opening file";
constexpr char kWriteFailed[] = "Error writing to file";
constexpr char kNothingConverted[] = "Nothing converted";
constexpr char kKept[] = "\n\nThe output file was left as it was.";

// What to do when not one record converted.
std::string WhatToDo(const FailedConversion& failed) {
    const std::string& start = *failed.start;
    const char* first = start.data();
    const char* last = first + start.size();
    // A workbook's bytes are compressed, and not looked at as text: nothing
    // to judge by there.
    if (OptionsFor(failed.boxes).format == FormatNamed("xlsx"))
        return "The first sheet needs a column of latitudes and one of longitudes in decimal degrees, such as "
               "52.1551744 and 5.38720621; the command line's --sheet converts another sheet.";
    if (start.empty()) return "Choose a file of latitudes and longitudes with the Input File button.";
    if (LooksLikeRdCoordinates(first, last))
        return "The file holds RD coordinates (x and y in metres), not latitude and longitude: it needs no "
               "converting to RD.";
    const InputHint hint = SniffInput(first, last);
    if (IsOtherFileKind(hint.kind))
        return "The file looks like GeoJSON or GPX, which this program does not read; the command line "
               "wgs84rd-cli.exe --geojson or --gpx does.";
    if (failed.boxes.ReadingClear() && hint.kind != InputHintKind::None && hint.kind != InputHintKind::LongitudeFirst)
        return "The file looks like a spreadsheet file: tick the \"\" box and convert again.";
    return failed.boxes.ReadingClear()
               ? "Each line needs a latitude and a longitude in decimal degrees with a point, such as "
                 "52.1551744,5.38720621; a spreadsheet file needs the \"\" box."
               : "The latitude and longitude need columns of their own, in decimal degrees, such as 52.1551744 "
                 "and 5.38720621.";
}

}  // namespace

std::string FailureText(const FailedConversion& failed) {
    const ConversionOutcome& outcome = *failed.outcome;
    const ConversionOptions options = OptionsFor(failed.boxes);
    const RowWord word = RowWordOf(options.format);
    const std::string said = OutcomeText(outcome, word, DialogWords());
    if (outcome.status == ConversionStatus::NothingConverted) {
        std::string text = std::string(kNothingConverted) + "\n" + said;
        const std::string understood = UnderstoodLine(outcome, word);
        const bool workbook = options.format == FormatNamed("xlsx");
        if (!understood.empty() && (!failed.start->empty() || workbook)) text += "\n" + understood + ".";
        text += "\n\n" + WhatToDo(failed) + kKept;
        return text;
    }
    if (outcome.status == ConversionStatus::InputUnreadable || outcome.status == ConversionStatus::OptionsDoNotFit) {
        // A workbook read as text, its "" box cleared by the user: the box
        // reads it, where the sentence would have it saved as CSV.
        const ConversionOptions asRead = OptionsFor(failed.boxes);
        if (failed.boxes.workbook && asRead.format != FormatNamed("xlsx"))
            return "The input is an Excel workbook: tick the \"\" box and convert again; rd_x and rd_y are then "
                   "added to its first sheet." +
                   std::string(kKept);
        if (!failed.start->empty() && LooksLikeRdCoordinates(failed.start->data(),
                                                              failed.start->data() + failed.start->size()))
            return said + "\n\nThe file holds RD coordinates (x and y in metres), not latitude and longitude: it "
                          "needs no converting to RD." + kKept;
        return said + kKept;
    }
    const char* path = OutcomePath(outcome, failed.input, failed.output);
    const bool named = path != nullptr && path[0] != '\0';
    if (outcome.status == ConversionStatus::OutputIsInput && named) return OutputIsInputText(path);
    if (!named) {
        if (outcome.status == ConversionStatus::OutputWriteFailed) return NoOutputText();
        if (outcome.status == ConversionStatus::InputOpenFailed) return NoInputText();
    }
    std::string text = said;
    if (!named && outcome.systemError == 0) return text;
    text += '\n';
    if (named) text += path;
    if (outcome.systemError != 0) {
        if (named) text += ": ";
        text += std::strerror(outcome.systemError);
    }
    return text;
}

std::string NoInputText() { return std::string(kOpenFailed) + "\nChoose an input file with the Input File button."; }

std::string NoOutputText() {
    return std::string(kWriteFailed) + "\nChoose an output file with the Output File button.";
}

std::string OutputIsInputText(const char* output) {
    return std::string(kWriteFailed) + "\n" + OutputIsInputSentence(output) +
           ": choose another output file with the Output File button.";
}
