/*
 * Maps each kind of hint to a fixed sentence that names the option to use; only the named-columns
 * sentence is built from the hint's own values, the two column numbers.
 */
#include "hint_sentence.h"

std::string HintSentence(const InputHint& hint) {
    switch (hint.kind) {
    case InputHintKind::None: return {};
    case InputHintKind::SemicolonsDecimalCommas:
        return "the input looks like spreadsheet CSV with semicolons and decimal commas; --csv reads it";
    case InputHintKind::Semicolons: return "the input looks like CSV with semicolons between the values; --csv reads it";
    case InputHintKind::Tabs: return "the input looks like tab-separated values; --csv reads it";
    case InputHintKind::Quotes: return "the input has quoted values; --csv reads them";
    case InputHintKind::NamedColumns:
        return "the first line names the columns (latitude in column " + std::to_string(hint.latitudeColumn) +
               ", longitude in column " + std::to_string(hint.longitudeColumn) + "); --csv finds them by name";
    // For a line such as 5.38,52.15 the latitude is in column 2 and the longitude in column 1,
    // hence the swapped numbers. --no-header keeps the first line as data.
    case InputHintKind::LongitudeFirst:
        return "the values look like longitude first (the first between 2 and 8, the second between 50 and 56); "
               "--csv --no-header --lat 2 --lon 1 reads them that way";
    case InputHintKind::GeoJson: return "the input looks like GeoJSON; --geojson reads it";
    case InputHintKind::Json: return "the input looks like JSON; --geojson reads GeoJSON";
    case InputHintKind::Gpx: return "the input looks like GPX; --gpx reads it";
    case InputHintKind::Xml: return "the input looks like XML; --gpx reads GPX";
    }
    // A kind that no case names gives no sentence, as None does.
    return {};
}
