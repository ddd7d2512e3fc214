#include "failure_text.h"

#include <cstring>

namespace {

constexpr char kOpenFailed[] = "Error opening file";
constexpr char kWriteFailed[] = "Error writing to file";

}  // namespace

std::string FailureText(const Notice& notice) {
    const ConversionOutcome& outcome = *notice.outcome;
    if (outcome.status == ConversionStatus::InputUnreadable || outcome.status == ConversionStatus::OptionsDoNotFit)
        return notice.text;
    std::string text = notice.text;
    const bool named = notice.path != nullptr && notice.path[0] != '\0';
    if (!named) {
        if (outcome.status == ConversionStatus::OutputWriteFailed) return NoOutputText();
        if (outcome.status == ConversionStatus::InputOpenFailed) return NoInputText();
    }
    if (!named && outcome.systemError == 0) return text;
    text += '\n';
    if (named) text += notice.path;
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
    return std::string(kWriteFailed) + "\n" + output +
           " is the input file, which would be lost: choose another output file with the Output File button.";
}
