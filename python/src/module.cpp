// wgs84rd._core: the engine's transforms over numpy arrays, and the
// conversion of files. The Python package (wgs84rd/__init__.py) checks and
// broadcasts the arguments; these functions take contiguous float64 arrays
// of one size and leave the interpreter free while they compute.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "coordinate_record.h"
#include "correction_grid.h"
#include "file_conversion.h"
#include "parallel.h"
#include "point_transform.h"
#include "dialog_polynomial.h"

namespace py = pybind11;

namespace {

using Array = py::array_t<double, py::array::c_style | py::array::forcecast>;

// Points per task: large enough that handing out tasks costs nothing,
// small enough that a worker slowed by other work holds up no one.
constexpr std::int64_t kPointsPerTask = std::int64_t{1} << 16;
// The dialog's records go through TransformToRd in batches this size.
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

// A loaded correction grid, shared by every conversion that uses it.
class Grid {
public:
    explicit Grid(std::string path) : path_(std::move(path)) {
        std::string error;
        grid_ = CorrectionGrid::Load(path_.c_str(), error);
        if (grid_ == nullptr) throw py::value_error(error);
    }

    const CorrectionGrid* get() const { return grid_.get(); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::unique_ptr<CorrectionGrid> grid_;
};

// The double-precision transforms. Returns the outputs and the number of
// points converted without the grid because it does not hold them.
py::tuple Transform(const Array& a, const Array& b, bool reverse, bool rigorous, const Grid* grid, bool hasEpoch,
                    double epoch, int threads) {
    CheckSameSize(a, b);
    TransformOptions options;
    options.reverse = reverse;
    options.method = rigorous ? TransformMethod::Rigorous : TransformMethod::Polynomial;
    options.grid = grid != nullptr ? grid->get() : nullptr;
    options.hasEpoch = hasEpoch;
    options.epoch = epoch;
    const PointTransform transform(options);

    Array outA = ShapedLike(a);
    Array outB = ShapedLike(a);
    const double* inFirst = a.data();
    const double* inSecond = b.data();
    double* outFirst = outA.mutable_data();
    double* outSecond = outB.mutable_data();
    std::atomic<std::int64_t> outsideGrid{0};
    {
        py::gil_scoped_release release;
        Split(a.size(), threads, [&](std::int64_t first, std::int64_t last) {
            std::int64_t outside = 0;
            for (std::int64_t i = first; i < last; ++i) {
                if (!transform.Apply(inFirst[i], inSecond[i], outFirst[i], outSecond[i])) ++outside;
            }
            if (outside != 0) outsideGrid += outside;
        });
    }
    return py::make_tuple(outA, outB, outsideGrid.load());
}

// The dialog program's conversion: latitude and longitude held as 32-bit
// reals, RD x and y kept as 32-bit reals, through the dialog's own code.
py::tuple DialogToRd(const Array& latitude, const Array& longitude, int threads) {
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
        });
    }
    return py::make_tuple(outX, outY);
}

py::dict Tally(const LineTally& tally) {
    py::dict d;
    d["count"] = tally.count;
    d["first_line"] = tally.firstLine;
    return d;
}

py::dict ConvertFileBinding(const std::string& input, const std::string& output, bool precise, bool reverse,
                            bool rigorous, const Grid* grid, bool hasEpoch, double epoch, int threads, bool csv,
                            bool header, const std::string& separator, bool decimalComma,
                            const std::string& latitudeColumn, const std::string& longitudeColumn) {
    if (separator.size() > 1) throw py::value_error("the separator is one character");
    FileConversion conversion;
    conversion.input = input;
    conversion.output = output;
    conversion.precise = precise;
    conversion.reverse = reverse;
    conversion.rigorous = rigorous;
    conversion.grid = grid != nullptr ? grid->get() : nullptr;
    conversion.hasEpoch = hasEpoch;
    conversion.epoch = epoch;
    conversion.threads = threads;
    conversion.csv = csv;
    conversion.header = header;
    conversion.separator = separator.empty() ? '\0' : separator[0];
    conversion.decimalComma = decimalComma;
    conversion.latitudeColumn = latitudeColumn;
    conversion.longitudeColumn = longitudeColumn;
    FileConversionResult result;
    {
        py::gil_scoped_release release;
        result = ConvertFile(conversion);
    }
    static const char* const kStatus[] = {"converted", "input_open_failed", "input_read_failed",
                                          "input_format_failed", "output_write_failed", "nothing_converted"};
    py::dict d;
    d["status"] = kStatus[static_cast<int>(result.status)];
    d["usage_problem"] = result.usageProblem;
    d["error"] = result.error;
    d["errno"] = result.systemError;
    d["sentences"] = result.sentences;
    d["understood"] = result.understood;
    d["hint"] = result.hint;
    d["lines"] = result.report.lines;
    d["records"] = result.report.records;
    d["skipped"] = Tally(result.report.skipped);
    d["outside_area"] = Tally(result.report.outsideArea);
    d["saturated"] = Tally(result.report.saturated);
    d["outside_grid"] = Tally(result.report.outsideGrid);
    return d;
}

}  // namespace

PYBIND11_MODULE(_core, m) {
    m.doc() = "The wgs84rd engine; use the functions of the wgs84rd package instead.";

    py::class_<Grid>(m, "Grid")
        .def(py::init<std::string>(), py::arg("path"), py::call_guard<py::gil_scoped_release>())
        .def_property_readonly("path", &Grid::path);

    m.def("transform", &Transform, py::arg("a"), py::arg("b"), py::arg("reverse"), py::arg("rigorous"),
          py::arg("grid").none(true), py::arg("has_epoch"), py::arg("epoch"), py::arg("threads"));
    m.def("dialog_to_rd", &DialogToRd, py::arg("lat"), py::arg("lon"), py::arg("threads"));
    m.def("convert_file", &ConvertFileBinding, py::arg("input"), py::arg("output"), py::arg("precise"),
          py::arg("reverse"), py::arg("rigorous"), py::arg("grid").none(true), py::arg("has_epoch"),
          py::arg("epoch"), py::arg("threads"), py::arg("csv"), py::arg("header"), py::arg("separator"),
          py::arg("decimal_comma"), py::arg("lat_column"), py::arg("lon_column"));
}
