// A look at the first block of an input for the plain (default) format,
// to say when the file looks like something the plain reading gets wrong
// or skips whole, and which option reads it: spreadsheet CSV (semicolons,
// decimal commas, tabs, quotes, named columns), longitude first, GeoJSON
// or GPX (files that start like JSON or XML).
#pragma once

#include <string>

enum class InputHintKind {
    None,
    SemicolonsDecimalCommas,  // 52,1234;5,678: read as latitude 52, longitude 1234
    Semicolons,               // 52.1234;5.678: one field, skipped
    Tabs,                     // 52.1234<tab>5.678: one field, skipped
    Quotes,                   // "52.1234","5.678": not numbers, skipped
    NamedColumns,             // a header naming the columns, not latitude, longitude first
    LongitudeFirst,           // 5.678,52.1234: read as latitude 5.678
    GeoJson,                  // starts like JSON: { or [
    Gpx,                      // starts like XML: <
};

struct InputHint {
    InputHintKind kind = InputHintKind::None;
    // One line for the command line (no program name, no line end): what
    // the input looks like and the option that reads it. Empty for None.
    std::string text;
};

// Whether the hint says the input is another kind of file altogether
// (JSON, XML), which any text format would misread.
inline bool IsOtherFileKind(InputHintKind kind) { return kind == InputHintKind::GeoJson || kind == InputHintKind::Gpx; }

// Whether the hint names the option the conversion already had.
inline bool HintNamesOption(InputHintKind kind, bool geojson, bool gpx) {
    return (kind == InputHintKind::GeoJson && geojson) || (kind == InputHintKind::Gpx && gpx);
}

// [first, last) is the start of the input (a UTF-8 byte-order mark
// included, if any). Looks at its first 200 lines. Ordinary files of
// latitude, longitude[, integer] lines, with or without a "lat,lon,id"
// header, get no hint.
InputHint SniffInput(const char* first, const char* last);
