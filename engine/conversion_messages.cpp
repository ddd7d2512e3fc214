#include "conversion_messages.h"

#include "number_format.h"

namespace {

std::string Count(std::int64_t value) {
    char digits[24];
    return std::string(digits, FormatCount(value, digits));
}

std::string FirstLine(const LineTally& tally) { return "first: line " + Count(tally.firstLine) + ")"; }

}  // namespace

std::string SkippedSentence(const LineTally& skipped, RowWord word) {
    if (skipped.count == 0) return {};
    if (word == RowWord::Rows)
        return Count(skipped.count) + " row(s) without latitude and longitude (" + FirstLine(skipped);
    if (word == RowWord::Positions)
        return Count(skipped.count) + " position(s) beyond the poles or the date line, left as they were (" +
               FirstLine(skipped);
    return Count(skipped.count) + " line(s) skipped: no latitude and longitude (" + FirstLine(skipped);
}

namespace {

const char* Plural(RowWord word) {
    switch (word) {
        case RowWord::Lines: return "lines";
        case RowWord::Rows: return "rows";
        case RowWord::Positions: return "positions";
    }
    return "rows";
}

}  // namespace

std::string NothingConvertedSentence(const PieceReport& report, RowWord word) {
    const std::int64_t read = report.records + report.skipped.count;
    const std::string noun = read == 1 ? std::string(Plural(word)).substr(0, std::string(Plural(word)).size() - 1)
                                       : std::string(Plural(word));
    return "Not one of the " + Count(read) + " " + noun + " was converted: " +
           (word == RowWord::Positions ? "none is a latitude and longitude" : "none has a latitude and longitude") +
           " (first: line " + Count(report.skipped.firstLine) + ").";
}

std::string ConvertedOfRead(const PieceReport& report, RowWord word) {
    return Count(report.records) + " of " + Count(report.records + report.skipped.count) + " " + Plural(word) +
           " converted";
}

std::string OutsideAreaSentence(const LineTally& outside) {
    if (outside.count == 0) return {};
    return Count(outside.count) +
           " record(s) outside the area the conversion holds for (latitude 50 to 56, longitude 2 to 8; " +
           FirstLine(outside);
}

std::string SaturatedSentence(const LineTally& saturated) {
    if (saturated.count == 0) return {};
    return Count(saturated.count) + " integer(s) beyond the 32-bit range written as the nearest (" +
           FirstLine(saturated);
}

std::string OutsideGridSentence(const LineTally& outside) {
    if (outside.count == 0) return {};
    return Count(outside.count) + " record(s) outside the correction grid, converted without it (" +
           FirstLine(outside);
}

std::vector<std::string> ReportSentences(const PieceReport& report, RowWord word) {
    std::vector<std::string> sentences;
    for (const std::string& sentence :
         {SkippedSentence(report.skipped, word), OutsideAreaSentence(report.outsideArea),
          SaturatedSentence(report.saturated), OutsideGridSentence(report.outsideGrid)}) {
        if (!sentence.empty()) sentences.push_back(sentence);
    }
    return sentences;
}

std::string DoneText(const PieceReport& report, RowWord word) {
    std::string text = "File Convert";
    for (const std::string& sentence : ReportSentences(report, word)) text += "\n\n" + sentence;
    return text;
}
