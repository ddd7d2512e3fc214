// Newline-delimited GeoJSON (one feature, or geometry, a line; also RFC
// 8142's sequences, a record separator before each): a record format of
// the streaming converter, so that files of any size convert on all cores
// in constant memory. Each line converts as a GeoJSON text of its own
// (geojson_text.h), without a crs member; blank lines stay; a line that
// is no GeoJSON text is copied as it is and counted with what was left.
// A sequence whose records span several lines (a record separator, then a
// pretty-printed feature) is cut at its record separators instead.
#pragma once

#include "point_transform.h"
#include "record_format.h"
#include "geojson_problems.h"

// The longest line converted: a feature a line may be a LineString of
// millions of positions.
constexpr std::size_t kMaxGeoJsonLine = std::size_t{64} << 20;

class GeoJsonLinesFormat final : public RecordFormat {
public:
    // `transform` must outlive the format.
    explicit GeoJsonLinesFormat(const PointTransform& transform) : transform_(transform) {}

    std::string Understood() const override { return "newline-delimited GeoJSON, one feature a line"; }
    LongLines LongLineRule() const override { return LongLines::Refuse; }
    void LongRecordProblem(FormatProblem& problem) const override {
        SetGeoJsonProblem(problem, GeoJsonProblem::LineTooLong);
    }
    std::ptrdiff_t Start(const char* first, const char* last, bool atEnd, TextBuffer& out, PieceReport& report,
                         FormatProblem& problem, std::size_t maxHeldLine) override;
    const char* CompleteRecordsEnd(const char* first, const char* last) const override;
    void SplitPieces(const char* first, const char* last, int count, const char** bounds) const override;
    bool ConvertPiece(const char* first, const char* last, TextBuffer& out, PieceReport& report) const override;
    bool ConvertLongLine(const char*, const char*, bool, TextBuffer&, PieceReport&) const override { return false; }

private:
    // A JSON text sequence's records, each from its record separator to
    // the next, whatever lines they span.
    bool ConvertRecords(const char* first, const char* last, TextBuffer& out, PieceReport& report) const;

    const PointTransform& transform_;
    std::size_t maxHeldLine_ = kMaxHeldLine;
    // The input is an RFC 8142 sequence (it starts with a record
    // separator): records are cut where a line starts with one.
    bool sequence_ = false;
};
