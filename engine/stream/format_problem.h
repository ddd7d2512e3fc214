// Why a format cannot read an input at all, as a code with the values that
// go with it. The words are each face's: the command line says "--lat 3",
// the Python package "lat=3" (OptionWords), so nothing here names an
// option. A problem only one format has is that format's own (OfFormat):
// its folder numbers it and says it, and nothing here or in the sentences
// of the conversion knows it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "option_words.h"

// What a file that is not text is, as far as its first bytes tell.
enum class FileKind {
    Text,
    ExcelWorkbook,    // a ZIP holding xl/workbook.xml (.xlsx)
    OpenDocument,     // a ZIP of an OpenDocument spreadsheet (.ods)
    OfficeBinary,     // the older Office files (.xls, .doc): an OLE compound file
    EncryptedOffice,  // an OLE file holding EncryptedPackage: a workbook saved with a password
    Zip,              // any other ZIP archive
    Gzip,
    Bzip2,
    Xz,
    Zstd,
    SevenZip,
    Pdf,
    Image,            // PNG, JPEG, GIF, TIFF
    Sqlite,           // SQLite, as a GeoPackage is
    Shapefile,        // an Esri shapefile's .shp or .shx
    Program,          // an ELF or Windows program file
    Binary,           // control bytes that no text holds
};

struct FormatProblem {
    enum class Code {
        None,
        OfFormat,            // the format's own problem `own`, said by its `sentence`
        // The input is not text the format reads.
        Utf16,               // UTF-16 text (the CSV format reads UTF-8)
        FirstLineTooLong,    // no line end in the first `bytes` bytes, needed whole to find the separator
        HeaderTooLong,       // the header line is longer than `bytes`, needed whole to find the columns
        StartTooLong,        // the start of the input wanted more than a line may hold
        RowTooLong,          // the row at `line` is longer than `bytes`, and the format keeps rows whole
        QuoteNeverClosed,    // the quote opened on `line` is still open at the end of the input
        QuoteNotClosedWithin,  // the quote opened on `line` is still open `bytes` later
        NotText,             // a file of `fileKind`, not text; with Binary its first control byte at `bytes`
        NoMemoryForHeader,
        InvalidXml,             // not XML at `line` (`choice`: what the reader said)
        FormatNotInThisBuild,   // `choice` names a format this build leaves out
        // The options do not fit the input (the columns cannot be had).
        NoColumnsFound,         // neither column is named in `header`
        ColumnNotFound,         // `column` is named nowhere in `header`
        ColumnAmbiguous,        // `column` could be `candidates[0]` or `candidates[1]` (from 0)
        NoSuchColumn,           // `choice` names no column of `header`
        ColumnPastHeader,       // the number `choice` is past the end of `header`
        ColumnNumberTooLarge,   // the number `choice` is larger than any row could have
        ColumnsNeeded,          // no header, and no columns chosen
        ColumnNumberNeeded,     // no header, and `choice` is a name
        SameColumn,             // latitude and longitude both `candidates[0]`
        NoPositionsInRows,      // the best `choices` hold no position in the first `line` rows
        PositionsAmbiguous,     // the two `choices` hold different positions equally well in `line` rows
        HeightsFromWktPoints,   // heights wanted, but the positions are the WKT points of `candidates[0]`
    };
    // The column concerned; with `rd` the latitude and longitude are RD x and y.
    enum class Column { Latitude, Longitude, Wkt, Height };

    Code code = Code::None;
    Column column = Column::Latitude;  // the column concerned
    std::string choice;                // the column as the user chose it
    std::vector<std::string> header;   // the header's cells, for the problems that list them
    std::ptrdiff_t candidates[2] = {0, 0};
    bool rd = false;  // the columns are RD x and y (converting back)
    // Choices of columns found by what they hold: a pair (latitude,
    // longitude) or a WKT column (column, -1); two entries each.
    std::vector<std::ptrdiff_t> choices;
    std::int64_t line = 0;
    std::size_t bytes = 0;
    FileKind fileKind = FileKind::Text;  // with NotText

    // With OfFormat: the problem's number among the format's own, the
    // format's sentence for it in the face's words, and whether it means
    // that the options do not fit the input.
    int own = 0;
    std::string (*sentence)(const FormatProblem& problem, const OptionWords& words) = nullptr;
    bool ownOptionsDoNotFit = false;

    // The options do not fit this input (rather than the input being
    // unreadable): the command line's exit status 2.
    bool OptionsDoNotFit() const { return code == Code::OfFormat ? ownOptionsDoNotFit : code >= Code::NoColumnsFound; }

    // Makes this the format's own problem `number`, which `say` words.
    void Own(int number, std::string (*say)(const FormatProblem&, const OptionWords&), bool optionsDoNotFit = false) {
        code = Code::OfFormat;
        own = number;
        sentence = say;
        ownOptionsDoNotFit = optionsDoNotFit;
    }
};
