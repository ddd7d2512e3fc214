// The record formats by name: what each is called, the option that asks
// for it and its help line, what its records are called in the report,
// what it can do and how it is built from the options. The converter knows
// formats only as RecordFormat (record_format.h); this is the one place
// that knows them all. A new format is its folder under formats/ and its
// entry here: its option, --help's line, the completion, Python's keyword
// and the page's choice come from the entry.
#pragma once

#include <memory>
#include <string>

#include "conversion_messages.h"
#include "conversion_options.h"
#include "document_conversion.h"
#include "point_transform.h"
#include "record_format.h"

struct FormatEntry {
    // As the faces spell it: "plain", "csv"; the name of the flag that asks
    // for it (--csv, csv=True).
    const char* name;
    // The help line of that flag, the options in it as placeholders
    // (option_table.h); nullptr for the default, which no option asks for.
    const char* help;
    const char* shown;  // as the page's Format choice shows it
    bool (*available)();  // whether this build reads it (its library); nullptr: always
    RowWord rowWord;   // what the report calls its records
    bool hasColumns;   // its records are lines of fields, whose columns may be chosen
    bool saysUnderstood;  // says what it understood of an input (the line --quiet leaves out)
    // How an input that is one document converts (document_conversion.h),
    // never split into byte ranges; nullptr for a format that only
    // streams. With isDocument, an input is a document only when its
    // start says so (else it streams, as newline-delimited GeoJSON).
    ConversionOutcome (*convertDocument)(const ConversionOptions& options, std::string& start, ByteSource& input,
                                         const PointTransform& transform, ByteSink& output,
                                         const DocumentLimits& limits);
    bool (*isDocument)(const std::string& start);
    // Its documents are bytes, not text (a ZIP): never refused as no
    // text, and handed over from their first byte.
    bool bytes;
    // The options that are its settings, refused without it.
    const OptionId* settings;
    int settingCount;
    // Reads RD coordinates back; else the sentence that refuses reverse,
    // the options in it as placeholders (option_table.h).
    bool readsReverse;
    const char* reverseRefusal;
    // Whether it reads heights so as the options ask (nullptr: never);
    // else the sentence that refuses them.
    bool (*takesHeights)(const ConversionOptions& options);
    const char* heightsRefusal;
    // The extension of its outputs in a folder (--output-dir); nullptr:
    // the input's own.
    const char* outputExtension;
    // The format for `options` (which passed CheckOptions); `transform` is
    // the options' transform and outlives the format. nullptr for a format
    // only ever read whole (document_conversion.h).
    std::unique_ptr<RecordFormat> (*make)(const ConversionOptions& options, const PointTransform& transform);

    // Given by the registry from the entry's place in it, not written in
    // the entry: its kind, the id of its option (None for the default)
    // and that option's line of the option table.
    FormatKind kind{};
    OptionId option = OptionId::None;
    OptionSpec optionSpec{};
};

// The entry of every kind.
const FormatEntry& FormatFor(FormatKind kind);

// The entry called `name`; nullptr when there is none.
const FormatEntry* FindFormat(const std::string& name);
// The kind of the entry called `name`, which must be one.
FormatKind FormatNamed(const std::string& name);

// The entry that `option` asks for; nullptr when it asks for none.
const FormatEntry* FormatOfOption(OptionId option);

// Every entry, in the order the faces list them; the first is the default.
const FormatEntry* FormatTable(int& count);

// Whether this build reads the format (the GeoJSON, GPX and workbook
// libraries are not in every build).
bool FormatAvailable(const FormatEntry& format);
