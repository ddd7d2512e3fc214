#include "range_bindings.h"

#include <pybind11/stl.h>

#include <cstdint>
#include <string>

#include "conversion_messages.h"
#include "conversion_setup.h"
#include "convert.h"
#include "file_ranges.h"
#include "format_registry.h"
#include "python_options.h"

namespace py = pybind11;

namespace {

// The keys must match those that TallyOf reads.
py::dict TallyDict(const LineTally& tally) {
    py::dict d;
    d["count"] = tally.count;
    d["first_line"] = tally.firstLine;
    return d;
}

// The way back from TallyDict; a missing key raises KeyError.
LineTally TallyOf(const py::handle& d) {
    LineTally tally;
    tally.count = d["count"].cast<std::int64_t>();
    tally.firstLine = d["first_line"].cast<std::int64_t>();
    return tally;
}

// A range's counts with the line where each thing first happened, for
// putting the ranges' reports together in order.
py::dict ReportDict(const PieceReport& report) {
    py::dict d;
    d["lines"] = report.lines;
    d["records"] = report.records;
    d["skipped"] = TallyDict(report.skipped);
    d["outside_area"] = TallyDict(report.outsideArea);
    d["saturated"] = TallyDict(report.saturated);
    d["outside_grid"] = TallyDict(report.outsideGrid);
    d["outside_geoid"] = TallyDict(report.outsideGeoid);
    d["without_height"] = TallyDict(report.noHeight);
    d["wkt_unread"] = TallyDict(report.wktUnread);
    d["wkt_unread_types"] = report.wktUnreadTypes;
    d["wkt_malformed"] = TallyDict(report.wktMalformed);
    d["wkt_without_column"] = TallyDict(report.wktWithoutColumn);
    return d;
}

PieceReport ReportOf(const py::handle& d) {
    PieceReport report;
    report.lines = d["lines"].cast<std::int64_t>();
    report.records = d["records"].cast<std::int64_t>();
    report.skipped = TallyOf(d["skipped"]);
    report.outsideArea = TallyOf(d["outside_area"]);
    report.saturated = TallyOf(d["saturated"]);
    report.outsideGrid = TallyOf(d["outside_grid"]);
    report.outsideGeoid = TallyOf(d["outside_geoid"]);
    report.noHeight = TallyOf(d["without_height"]);
    report.wktUnread = TallyOf(d["wkt_unread"]);
    report.wktUnreadTypes = d["wkt_unread_types"].cast<std::uint32_t>();
    report.wktMalformed = TallyOf(d["wkt_malformed"]);
    report.wktWithoutColumn = TallyOf(d["wkt_without_column"]);
    return report;
}

// Run for its exceptions alone: the options are thrown away, and returning None means they passed.
void CheckOptionsBinding(const py::kwargs& keywords) {
    const Grid* grid = nullptr;
    OptionsFromKeywords(keywords, grid);
}

py::dict PlanRangesBinding(const std::string& input, int ranges, std::int64_t rangeBytes, const py::kwargs& keywords) {
    if (ranges < 1 || rangeBytes < 1) throw py::value_error("ranges and range_bytes start at 1");
    const Grid* grid = nullptr;
    const ConversionOptions options = OptionsFromKeywords(keywords, grid);
    RangePlan plan;
    // GeoJSON (a document, or lines decided from its start) and GPX are
    // converted whole, by convert_file: their records are no byte ranges.
    if (FormatFor(options.format).convertDocument != nullptr) {
        py::dict whole;
        whole["split"] = false;
        return whole;
    }
    {
        py::gil_scoped_release release;
        plan = PlanRanges(input, options, grid != nullptr ? grid->get() : nullptr, ranges, rangeBytes);
    }
    py::dict d;
    d["split"] = plan.split;
    d["errno"] = plan.systemError;
    d["start"] = py::bytes(plan.start);
    d["start_is_whole"] = plan.startIsWhole;
    d["bounds"] = plan.bounds;
    return d;
}

py::dict ConvertRangeBinding(const std::string& input, const std::string& output, const std::string& start,
                             bool startIsWhole, std::int64_t first, std::int64_t last, bool writeStart,
                             bool writeEnd, const py::kwargs& keywords) {
    const Grid* grid = nullptr;
    const ConversionOptions options = OptionsFromKeywords(keywords, grid);
    RangeConversion range;
    range.input = input;
    range.output = output;
    range.start = start;
    range.startIsWhole = startIsWhole;
    range.first = first;
    range.last = last;
    range.writeStart = writeStart;
    range.writeEnd = writeEnd;
    ConversionOutcome outcome;
    {
        py::gil_scoped_release release;
        outcome = ConvertRange(range, options, grid != nullptr ? grid->get() : nullptr);
    }
    py::dict d;
    d["converted"] = outcome.status == ConversionStatus::Converted;
    d["understood"] = !outcome.understood.empty();
    d["report"] = ReportDict(outcome.report);
    return d;
}

// The reports of an input's ranges, in order, as one, with the sentences
// the command line says of the whole input (the area named is the
// method's own); `understood` when a range's format found its own columns.
py::dict CombineReports(const py::list& reports, bool understood, const py::kwargs& keywords) {
    const Grid* grid = nullptr;
    const ConversionOptions options = OptionsFromKeywords(keywords, grid);
    PieceReport whole;
    for (const py::handle report : reports) whole.Append(ReportOf(report));
    // Whether the whole input, had it been converted at once, would have
    // converted nothing that counts: then the join converts it whole, for
    // that conversion's failure, and leaves the output as it was.
    ConversionOutcome outcome;
    outcome.report = whole;
    if (understood) outcome.understood = "found its own columns";
    py::dict d;
    d["nothing_converted"] = NothingConverted(outcome, options, false);
    d["lines"] = whole.lines;
    d["records"] = whole.records;
    d["skipped"] = whole.skipped.count;
    d["outside_area"] = whole.outsideArea.count;
    d["saturated"] = whole.saturated.count;
    d["outside_grid"] = whole.outsideGrid.count;
    d["outside_geoid"] = whole.outsideGeoid.count;
    d["without_height"] = whole.noHeight.count;
    d["sentences"] = ReportSentences(whole, RowWordOf(options.format), AreaOf(ChosenMethod(options)));
    return d;
}

}  // namespace

void DefineRangeFunctions(py::module_& m) {
    m.def("check_options", &CheckOptionsBinding);
    m.def("plan_ranges", &PlanRangesBinding, py::arg("input"), py::arg("ranges"), py::arg("range_bytes"));
    m.def("convert_range", &ConvertRangeBinding, py::arg("input"), py::arg("output"), py::arg("start"),
          py::arg("start_is_whole"), py::arg("first"), py::arg("last"), py::arg("write_start"),
          py::arg("write_end"));
    m.def("combine_reports", &CombineReports, py::arg("reports"), py::arg("understood"));
}
