// wgs84rd._core: the engine's transforms over numpy arrays, and the
// conversion of files. The Python package (wgs84rd/__init__.py) checks and
// broadcasts the arguments; these functions take contiguous float64 arrays
// of one size and leave the interpreter free while they compute.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "conversion_setup.h"
#include "csv_columns.h"
#include "input_advice.h"
#include "input_hint.h"
#include "convert.h"
#include "coordinate_record.h"
#include "dialog_polynomial.h"
#include "geos_geometries.h"
#include "method_table.h"
#include "nsgi_grids.h"
#include "output_folder.h"
#include "validation.h"
#include "parallel.h"
#include "point_transform.h"
#include "python_options.h"
#include "range_bindings.h"
#include "system_files.h"

namespace py = pybind11;

namespace {

using Array = py::array_t<double, py::array::c_style | py::array::forcecast>;

// Points per task: large enough that handing out tasks costs nothing,
// small enough that a worker slowed by other work holds up no one.
constexpr std::int64_t kPointsPerTask = std::int64_t{1} << 16;
// The dialog's records (TransformToRd) and the polynomial's points go in
// batches this size.
constexpr std::int64_t kRecordsPerBatch = 512;

// Runs body(first, last) over [0, count) on `threads` threads; small
// arrays stay on the calling thread, where starting threads would cost
// more than the work.
template <typename Body>
void Split(std::int64_t count, int threads, const Body& body) {
    const std::int64_t tasks = (count + kPointsPerTask - 1) / kPointsPerTask;
    if (threads <= 1 || tasks <= 1) {
        body(std::int64_t{0}, count);
        return;
    }
    WorkerPool pool(static_cast<int>(std::min<std::int64_t>(threads, tasks)));
    pool.ForEach(static_cast<int>(tasks), [&](int task) {
        const std::int64_t first = task * kPointsPerTask;
        body(first, std::min(count, first + kPointsPerTask));
    });
}

void CheckSameSize(const Array& a, const Array& b) {
    if (a.size() != b.size()) throw py::value_error("the two coordinate arrays differ in size");
}

Array ShapedLike(const Array& a) {
    return Array(std::vector<py::ssize_t>(a.shape(), a.shape() + a.ndim()));
}

// The method's formulas for many points (the polynomial's) for points
// [first, last), a batch at a time, with the bits PointTransform::Apply
// gives each: forward on finite positions and NaN for the rest, in reverse
// the batch inverse (NaN where there is none, and for what is no number).
void Batches(const PointBatch& formulas, const double* a, const double* b, double* outA, double* outB,
             std::int64_t first, std::int64_t last, bool reverse) {
    for (std::int64_t start = first; start < last; start += kRecordsPerBatch) {
        const int n = static_cast<int>(std::min(kRecordsPerBatch, last - start));
        if (reverse) {
            formulas.inverse(a + start, b + start, outA + start, outB + start, n);
            continue;
        }
        formulas.forward(a + start, b + start, outA + start, outB + start, n);
        // Rare, and cheaper to find afterwards than to keep out of the batch.
        bool allFinite = true;
        for (int i = 0; i < n; ++i) allFinite &= std::isfinite(a[start + i]) & std::isfinite(b[start + i]);
        if (allFinite) continue;
        for (int i = 0; i < n; ++i) {
            if (!std::isfinite(a[start + i]) || !std::isfinite(b[start + i]))
                outA[start + i] = outB[start + i] = std::numeric_limits<double>::quiet_NaN();
        }
    }
}

// The points outside the method's area, counted where they are made so
// that Python need not take four more passes over the arrays: a point is
// outside when its latitude and longitude (the input forward, the output
// in reverse) fail the area's comparisons while neither input is NaN (a
// NaN is no point). `first` is the lowest such index, -1 for none.
struct OutsideTally {
    std::atomic<std::int64_t> count{0};
    std::atomic<std::int64_t> first{-1};

    void Add(const ConversionArea& area, const double* latitude, const double* longitude, const double* a,
             const double* b, std::int64_t from, std::int64_t to) {
        std::int64_t outside = 0;
        // area.Holds's comparisons, branch-free so that the loop vectorises.
        const double south = area.south - area.edge, north = area.north + area.edge;
        const double west = area.west - area.edge, east = area.east + area.edge;
        for (std::int64_t i = from; i < to; ++i) {
            const bool in = (latitude[i] >= south) & (latitude[i] <= north) & (longitude[i] >= west) &
                            (longitude[i] <= east);
            outside += !in & !std::isnan(a[i]) & !std::isnan(b[i]);
        }
        if (outside == 0) return;
        count += outside;
        std::int64_t at = from;
        while (!(!area.Holds(latitude[at], longitude[at]) && !std::isnan(a[at]) && !std::isnan(b[at]))) ++at;
        std::int64_t seen = first.load();
        while ((seen < 0 || at < seen) && !first.compare_exchange_weak(seen, at)) {
        }
    }
};

// The double-precision transforms. Returns the outputs (three with
// heights), the number of points converted without the grid because it
// does not hold them, and the count and first index of those outside the
// method's area (OutsideTally).
py::tuple Transform(const Array& a, const Array& b, const Array* c, const TransformOptions& options,
                    const ConversionArea& area, int threads) {
    CheckSameSize(a, b);
    if (c != nullptr) CheckSameSize(a, *c);
    const PointTransform transform(options);
    // A method with formulas for many points (the polynomial) has no grid
    // to miss: every point goes through the command line's batch loops.
    const PointBatch* const formulas = options.batch;
    const bool reverse = options.reverse;

    Array outA = ShapedLike(a);
    Array outB = ShapedLike(a);
    Array outC = ShapedLike(c != nullptr ? *c : Array(std::vector<py::ssize_t>{0}));
    const double* inFirst = a.data();
    const double* inSecond = b.data();
    const double* inThird = c != nullptr ? c->data() : nullptr;
    double* outFirst = outA.mutable_data();
    double* outSecond = outB.mutable_data();
    double* outThird = c != nullptr ? outC.mutable_data() : nullptr;
    std::atomic<std::int64_t> outsideGrid{0};
    OutsideTally outsideArea;
    {
        py::gil_scoped_release release;
        Split(a.size(), threads, [&](std::int64_t first, std::int64_t last) {
            const double* latitude = reverse ? outFirst : inFirst;
            const double* longitude = reverse ? outSecond : inSecond;
            if (formulas != nullptr && inThird == nullptr) {
                Batches(*formulas, inFirst, inSecond, outFirst, outSecond, first, last, reverse);
                outsideArea.Add(area, latitude, longitude, inFirst, inSecond, first, last);
                return;
            }
            std::int64_t outside = 0;
            if (inThird != nullptr) {
                for (std::int64_t i = first; i < last; ++i) {
                    if (!transform.Apply(inFirst[i], inSecond[i], inThird[i], outFirst[i], outSecond[i], outThird[i]))
                        ++outside;
                }
            } else {
                for (std::int64_t i = first; i < last; ++i) {
                    if (!transform.Apply(inFirst[i], inSecond[i], outFirst[i], outSecond[i])) ++outside;
                }
            }
            if (outside != 0) outsideGrid += outside;
            outsideArea.Add(area, latitude, longitude, inFirst, inSecond, first, last);
        });
    }
    if (c != nullptr)
        return py::make_tuple(outA, outB, outC, outsideGrid.load(), outsideArea.count.load(), outsideArea.first.load());
    return py::make_tuple(outA, outB, outsideGrid.load(), outsideArea.count.load(), outsideArea.first.load());
}

// NSGI's grids for the rdnaptrans method, nullptr for the others.
const NsgiGrids* NsgiGridsFor(const ConversionOptions& options) {
    if (ChosenMethod(options) != TransformMethod::Rdnaptrans) return nullptr;
    std::string error;
    const NsgiGrids* grids = BuiltInNsgiGrids(error);
    if (grids == nullptr) throw std::runtime_error(error);
    return grids;
}

// The dialog program's conversion: latitude and longitude held as 32-bit
// reals, RD x and y kept as 32-bit reals, through the dialog's own code.
py::tuple DialogToRd(const Array& latitude, const Array& longitude, int threads) {
    OutsideTally outsideArea;
    const ConversionArea area = AreaOf(TransformMethod::Polynomial);
    CheckSameSize(latitude, longitude);
    Array outX = ShapedLike(latitude);
    Array outY = ShapedLike(latitude);
    const double* lat = latitude.data();
    const double* lon = longitude.data();
    double* x = outX.mutable_data();
    double* y = outY.mutable_data();
    {
        py::gil_scoped_release release;
        Split(latitude.size(), threads, [&](std::int64_t first, std::int64_t last) {
            CoordinateRecord records[kRecordsPerBatch];
            for (std::int64_t start = first; start < last; start += kRecordsPerBatch) {
                const std::int64_t n = std::min(kRecordsPerBatch, last - start);
                for (std::int64_t i = 0; i < n; ++i) {
                    records[i].x = static_cast<float>(lat[start + i]);
                    records[i].y = static_cast<float>(lon[start + i]);
                    records[i].z = 0;
                }
                TransformToRd(records, n);
                for (std::int64_t i = 0; i < n; ++i) {
                    x[start + i] = static_cast<double>(records[i].x);
                    y[start + i] = static_cast<double>(records[i].y);
                }
            }
            outsideArea.Add(area, lat, lon, lat, lon, first, last);
        });
    }
    return py::make_tuple(outX, outY, outsideArea.count.load(), outsideArea.first.load());
}

// to_rd and from_rd: the options by name, as convert_file takes them; `c`
// the heights (with heights=True), or None.
py::tuple TransformBinding(const Array& a, const Array& b, const py::object& c, const py::kwargs& keywords) {
    const Grid* grid = nullptr;
    // Heights go through the rigorous similarity here, which the command
    // line's --heights (NAP heights, rdnaptrans only) does not offer: the
    // options are checked without them, and with them for any other method.
    py::kwargs others;
    for (const auto& item : keywords)
        if (item.first.cast<std::string>() != "heights") others[item.first] = item.second;
    ConversionOptions options = OptionsFromKeywords(others, grid);
    const bool wantsHeights = keywords.contains("heights") && PyObject_IsTrue(keywords["heights"].ptr()) == 1;
    const bool rigorousHeights = wantsHeights && ChosenMethod(options) == TransformMethod::Rigorous;
    if (rigorousHeights && grid != nullptr)
        throw py::value_error("heights (h= or H=) with method='rigorous' go through the similarity, not a grid");
    if (wantsHeights && !rigorousHeights) options = OptionsFromKeywords(keywords, grid, kArraySpelling);
    const int threads = options.threads.value_or(1);
    if (UsesDialogValues(options)) {
        const py::tuple out = DialogToRd(a, b, threads);
        return py::make_tuple(out[0], out[1], 0, out[2], out[3]);
    }
    if (!options.precise && !options.reverse)
        throw py::value_error(
            "precise=False gives the dialog program's 32-bit polynomial; it does not go with the rigorous method, a "
            "grid or an epoch");
    TransformOptions transform =
        TransformOptionsFor(options, grid != nullptr ? grid->get() : nullptr, NsgiGridsFor(options));
    transform.heights = transform.heights || rigorousHeights;
    // The area of the method that runs, as wgs84rd._area gives it.
    const ConversionArea area = AreaOf(ChosenMethod(options));
    if (c.is_none()) return Transform(a, b, nullptr, transform, area, threads);
    const Array heights = c.cast<Array>();
    return Transform(a, b, &heights, transform, area, threads);
}

// Keeps the outcome for the caller; the sentences are made from it there.
class KeepingNotifier final : public Notifier {
public:
    void Show(const Notice& notice) override { line = FailureLine(notice); }
    std::string line;
};

py::dict ConvertFileBinding(const std::string& input, const std::string& output, const py::kwargs& keywords) {
    const Grid* grid = nullptr;
    ConversionRequest request;
    request.options = OptionsFromKeywords(keywords, grid);
    request.grid = grid != nullptr ? grid->get() : nullptr;
    request.nsgi = NsgiGridsFor(request.options);
    request.inputPath = input.c_str();
    request.outputPath = output.c_str();
    request.words = &kPythonWords;
    // The hint looks at the input's first bytes, as the command line's does.
    std::string start;
    request.stream.inspectStart = [&start](const char* first, const char* last) {
        start.assign(first, static_cast<std::size_t>(std::min<std::ptrdiff_t>(last - first, 64 * 1024)));
    };
    // Ctrl-C: Python's handler only notes the signal; the conversion asks
    // after every block, holding the interpreter for that moment, and the
    // handler's exception (KeyboardInterrupt) is raised once the old
    // output has been left in place.
    PyObject* pendingType = nullptr;
    PyObject* pendingValue = nullptr;
    PyObject* pendingTrace = nullptr;
    request.stream.cancelled = [&] {
        py::gil_scoped_acquire hold;
        if (PyErr_CheckSignals() == 0) return false;
        PyErr_Fetch(&pendingType, &pendingValue, &pendingTrace);
        return true;
    };
    KeepingNotifier notifier;
    ConversionOutcome outcome;
    {
        py::gil_scoped_release release;
        outcome = ConvertFiles(request, SystemFiles(), notifier);
    }
    if (pendingType != nullptr) {
        PyErr_Restore(pendingType, pendingValue, pendingTrace);
        throw py::error_already_set();
    }
    static const char* const kStatus[] = {"converted",       "input_open_failed",  "input_read_failed",
                                          "input_unreadable", "options_do_not_fit", "output_write_failed",
                                          "cancelled",        "nothing_converted",  "output_is_input",
                                          "out_of_memory"};
    py::dict d;
    d["status"] = kStatus[static_cast<int>(outcome.status)];
    // Bytes: the sentences name the paths as they were given, which need
    // not be UTF-8; Python decodes them as it decodes file names.
    d["error"] = py::bytes(notifier.line);
    d["errno"] = outcome.systemError;
    d["kept"] = py::bytes(KeptCopySentence(outcome, output));
    const RowWord word = RowWordOf(request.options.format);
    d["sentences"] = ReportSentences(outcome.report, word, AreaOf(ChosenMethod(request.options)));
    // The command line's lines after them: what was understood, the hint.
    const InputHint hint = SniffInput(start.data(), start.data() + start.size());
    d["understood"] = UnderstoodLine(outcome, word);
    d["hint"] = AdviceAfter(outcome, request.options, hint, kPythonSpelling, kPythonWords);
    d["lines"] = outcome.report.lines;
    d["records"] = outcome.report.records;
    d["skipped"] = outcome.report.skipped.count;
    d["outside_area"] = outcome.report.outsideArea.count;
    d["saturated"] = outcome.report.saturated.count;
    d["outside_grid"] = outcome.report.outsideGrid.count;
    d["outside_geoid"] = outcome.report.outsideGeoid.count;
    d["without_height"] = outcome.report.noHeight.count;
    return d;
}

// NSGI's validation file both ways (the command line's --validate): the
// report as a dict, the status for __init__.py to raise by.
py::dict ValidateBinding(const std::string& path) {
    std::string error;
    const NsgiGrids* grids = BuiltInNsgiGrids(error);
    if (grids == nullptr) throw std::runtime_error(error);
    ValidationOutcome outcome;
    {
        py::gil_scoped_release release;
        outcome = ValidateFile(path, SystemFiles(), *grids);
    }
    static const char* const kStatus[] = {"done", "input_open_failed", "input_read_failed", "not_the_layout",
                                          "output_failed"};
    py::dict d;
    d["status"] = kStatus[static_cast<int>(outcome.status)];
    d["errno"] = outcome.error;
    d["line"] = outcome.line;
    d["detail"] = outcome.detail;
    d["computed"] = py::bytes(outcome.computedPath);
    d["points"] = outcome.report.points;
    py::list criteria;
    for (const ValidationCriterion& c : outcome.report.criteria) {
        py::dict criterion;
        criterion["coordinate"] = c.coordinate;
        criterion["direction"] = c.forward ? "forward" : "back";
        criterion["limit"] = c.limit;
        criterion["unit"] = c.unit;
        criterion["compared"] = c.compared;
        criterion["within"] = c.within;
        criterion["largest_miss"] = c.largestMiss;
        criterion["point"] = c.largestMissPoint;
        criterion["height_on_one_side"] = c.heightOnOneSide;
        criteria.append(criterion);
    }
    d["criteria"] = criteria;
    d["passed"] = outcome.status == ValidationOutcome::Status::Done && outcome.report.AllWithin();
    d["sentences"] = outcome.status == ValidationOutcome::Status::Done ? ValidationSentences(outcome, path)
                                                                      : std::vector<std::string>();
    return d;
}

}  // namespace

PYBIND11_MODULE(_core, m) {
    m.doc() = "The wgs84rd engine; use the functions of the wgs84rd package instead.";
    m.attr("__version__") = WGS84RD_VERSION;
    m.attr("MAX_THREADS") = kMaxThreads;
    // The option table's conversion options, by their keyword names.
    {
        py::list names;
        for (int i = 0; i < OptionCount(); ++i)
            if (OptionAt(i).scope == OptionScope::Conversion) names.append(OptionAt(i).name);
        m.attr("OPTIONS") = py::tuple(names);
    }

    py::class_<Grid>(m, "Grid")
        .def(py::init<std::string>(), py::arg("path"), py::call_guard<py::gil_scoped_release>())
        .def_property_readonly("path", &Grid::path);

    m.def("transform", &TransformBinding, py::arg("a"), py::arg("b"), py::arg("c") = py::none());
    m.def("convert_file", &ConvertFileBinding, py::arg("input"), py::arg("output"));
    m.def("validate", &ValidateBinding, py::arg("path"));
    // The area the method the options choose holds for: south, north,
    // west, east in degrees (method=None with a grid or an epoch is the
    // rigorous method's, as in a conversion).
    m.def("area", [](const py::kwargs& keywords) {
        const Grid* grid = nullptr;
        const ConversionArea area = AreaOf(ChosenMethod(OptionsFromKeywords(keywords, grid)));
        return py::make_tuple(area.south, area.north, area.west, area.east);
    });
    // How far beyond those bounds a position still lies in the area (NSGI's
    // grids' edge for rdnaptrans).
    m.def("area_edge", [](const py::kwargs& keywords) {
        const Grid* grid = nullptr;
        return AreaOf(ChosenMethod(OptionsFromKeywords(keywords, grid))).edge;
    });
    // How a column name names a coordinate, by the command line's rules:
    // 0 not, 1 by a word of it, 2 whole; for latitude, longitude, RD x, RD y.
    // Where each input's output goes in a folder (convert_files), by the
    // command line's --output-dir rule; ValueError for inputs that may not go there.
    m.def("outputs_in_folder", [](const std::vector<std::string>& inputs, const std::string& folder,
                                  const py::kwargs& keywords) {
        const Grid* grid = nullptr;
        const ConversionOptions options = OptionsFromKeywords(keywords, grid);
        std::vector<std::string> outputs;
        std::string error;
        if (!OutputsInFolder(inputs, folder, options, kPythonSpelling, outputs, error)) throw py::value_error(error);
        return outputs;
    });
    // Makes the folder convert_files writes into, step by step as an
    // output's path is walked: another user's link in a sticky folder
    // (/tmp/rd -> a folder of the user's) is PermissionError, nothing made.
    m.def("make_folders", [](const std::string& folder) {
        if (const int error = MakeFolders(folder.c_str())) {
            errno = error;
            PyErr_SetFromErrnoWithFilename(PyExc_OSError, folder.c_str());
            throw py::error_already_set();
        }
    });
    m.def("name_match", [](const std::string& name) {
        auto rank = [](csv::NameMatch match) { return static_cast<int>(match); };
        return py::make_tuple(rank(csv::LatitudeName(name)), rank(csv::LongitudeName(name)), rank(csv::RdXName(name)),
                              rank(csv::RdYName(name)));
    });
    DefineRangeFunctions(m);
    DefineGeosFunctions(m);
}
