// The documents, which are not records of lines: a GeoJSON document (its
// positions sit anywhere in one JSON text) and a GPX file, each converted
// in bounded memory. Newline-delimited GeoJSON is not one of them: it
// streams through the converter a line a record, in constant memory.
#pragma once

#include <string>

#include "conversion_options.h"
#include "conversion_outcome.h"
#include "file_access.h"
#include "point_transform.h"

// Reads the start of a GeoJSON or GPX input into `start`: up to its second
// line with text, or 1 MiB, or its end. false with `error` on a read error.
bool ReadInputStart(ByteSource& input, std::string& start, int& error);

// Whether an input of `format` that starts with `start` is a document,
// as the format's entry says (format_registry.h): GPX always is, GeoJSON
// unless newline-delimited.
bool ReadWhole(FormatKind format, const std::string& start);

// Whether a GeoJSON input that starts with `start` is a document rather
// than newline-delimited (a first line that is one JSON object by
// itself, and more lines with text after it).
bool GeoJsonIsDocument(const std::string& start);

// The input as `start` and then the rest of `input`.
class PrefixedSource final : public ByteSource {
public:
    PrefixedSource(const std::string& start, ByteSource& rest) : start_(start), rest_(rest) {}
    std::ptrdiff_t Read(char* into, std::size_t size, int& error) override;

private:
    const std::string& start_;
    std::size_t taken_ = 0;
    ByteSource& rest_;
};

// How much of a document is held at once.
struct DocumentLimits {
    // A GeoJSON document up to this size is read whole; a larger one a
    // feature at a time (geojson_document.h).
    std::size_t wholeBytes = std::size_t{8} << 20;
    // The output of a larger one held before the first of it is written,
    // so that a crs member after the features is still found first; and
    // the rows of a GPX file held before its header is written, so that
    // the header has the columns of what they hold.
    std::size_t heldBytes = std::size_t{8} << 20;
    // The most a feature of a GeoJSON document, or its members beside the
    // features, may hold.
    std::size_t geoJsonPartBytes = std::size_t{64} << 20;
    // The most a GPX tag, or an element's text, may hold.
    std::size_t gpxPartBytes = std::size_t{16} << 20;
};

// Converts `start` and the rest of `input` into `output`, in bounded
// memory whatever the size: GPX a block at a time, GeoJSON whole when it
// is small and a feature at a time when not, with the same bytes. The
// outcome as the converter's: Converted, InputReadFailed, InputUnreadable
// (with the problem: not JSON, not GeoJSON, not XML, not GPX, a part over
// its limit, or not in this build), OutputWriteFailed or OutOfMemory;
// `understood` says what the input was.
ConversionOutcome ConvertDocument(const ConversionOptions& options, std::string& start, ByteSource& input,
                                  const PointTransform& transform, ByteSink& output,
                                  const DocumentLimits& limits = DocumentLimits());
// The same for the format `format` with the other options' defaults.
ConversionOutcome ConvertDocument(FormatKind format, std::string& start, ByteSource& input,
                                  const PointTransform& transform, ByteSink& output,
                                  const DocumentLimits& limits = DocumentLimits());

// The formats' document conversions, as their entries name them.
ConversionOutcome ConvertGpxDocument(const ConversionOptions& options, std::string& start, ByteSource& input,
                                     const PointTransform& transform, ByteSink& output, const DocumentLimits& limits);
ConversionOutcome ConvertGeoJsonDocumentInput(const ConversionOptions& options, std::string& start, ByteSource& input,
                                              const PointTransform& transform, ByteSink& output,
                                              const DocumentLimits& limits);

// An Excel workbook: read whole (a ZIP's directory is at its end), its
// sheet's XML then in blocks (xlsx_workbook.h), the new workbook written
// once it is whole. The outcome as ConvertWorkbook's, InputReadFailed on a
// read error.
// `start` is what was read of it so far (the rest follows from `input`).
ConversionOutcome ConvertWorkbookInput(std::string& start, ByteSource& input, const ConversionOptions& options,
                                       const PointTransform& transform, ByteSink& output);
// The same as a document of the format registry, its sheet and columns
// as the options say.
ConversionOutcome ConvertWorkbookDocument(const ConversionOptions& options, std::string& start, ByteSource& input,
                                          const PointTransform& transform, ByteSink& output,
                                          const DocumentLimits& limits);
