#include "python_options.h"

#include <cstring>

#include "correction_grid.h"
#include "grid_file.h"
#include "system_files.h"

namespace py = pybind11;

const OptionWords kPythonWords = {"csv=True", "lat", "lon", "=", "", "lat= and lon=", "wkt", "x", "y", "x= and y=", "height"};

Grid::Grid(std::string path) : path_(std::move(path)) {
    std::string error;
    grid_ = LoadCorrectionGrid(SystemFiles(), path_.c_str(), GridKind::BesselToEtrs, error);
    if (grid_ == nullptr) throw py::value_error(error);
}

namespace {

std::string Repr(const py::handle& value) { return py::repr(value).cast<std::string>(); }

bool IsBool(const py::handle& value) {
    return PyBool_Check(value.ptr()) || std::strcmp(Py_TYPE(value.ptr())->tp_name, "numpy.bool_") == 0 ||
           std::strcmp(Py_TYPE(value.ptr())->tp_name, "numpy.bool") == 0;
}

bool IsWholeNumber(const py::handle& value) {
    return !IsBool(value) && PyIndex_Check(value.ptr()) && !PyFloat_Check(value.ptr());
}

bool Truth(const py::handle& value) { return PyObject_IsTrue(value.ptr()) == 1; }

char Separator(const py::handle& value) {
    const std::string wrong = "separator takes one character or 'tab', not " + Repr(value);
    if (!py::isinstance<py::str>(value)) throw py::value_error(wrong);
    const std::string text = value.cast<std::string>();
    if (text == "tab") return '\t';
    // One character of one byte: anything else is more than one byte of UTF-8.
    if (text.size() != 1 || static_cast<unsigned char>(text[0]) > 127) throw py::value_error(wrong);
    return text[0];
}

std::string ColumnChoice(const py::handle& value, const char* name) {
    if (value.is_none()) return {};
    if (py::isinstance<py::str>(value)) {
        std::string text = value.cast<std::string>();
        if (text.empty()) throw py::value_error(std::string(name) + " takes a column name or number, not an empty name");
        return text;
    }
    if (IsWholeNumber(value)) return py::str(py::int_(py::reinterpret_borrow<py::object>(value))).cast<std::string>();
    throw py::type_error(std::string(name) + " takes a column name or number, not " + Repr(value));
}

bool Given(const py::kwargs& keywords, const char* name) {
    return keywords.contains(name) && !keywords[name].is_none();
}

// The engine's problem with the options, in the package's words.
std::string ProblemSentence(const OptionProblem& problem, const py::kwargs& keywords) {
    using Code = OptionProblem::Code;
    auto given = [&](const char* name) { return Repr(keywords[name]); };
    switch (problem.code) {
    case Code::ThreadsOutOfRange:
        return "threads takes a number from 1 to " + std::to_string(kMaxThreads) + ", not " + given("threads");
    case Code::EpochOutOfRange: return "epoch takes a year from 1900 to 2200 such as 2025.5, not " + given("epoch");
    case Code::SettingNeedsFormat:
        return "header, separator, decimal_comma, lat, lon, x, y, wkt, flag_column and height go with csv=True";
    case Code::ReverseNeedsPlain: return "reverse=True does not go with gpx=True (GPX holds WGS84 positions)";
    case Code::ColumnsNotPaired: return Given(keywords, "x") || Given(keywords, "y") ? "x and y go together"
                                                                                      : "lat and lon go together";
    case Code::WktWithColumns: return "wkt takes the place of the two columns; give one or the other";
    case Code::SeparatorNotAllowed: return "separator takes one character or 'tab', not " + given("separator");
    case Code::ColumnZero: return std::string(problem.latitude ? "lat" : "lon") + "=0: columns are numbered from 1";
    case Code::HeightsNeedRdnaptrans:
        return "heights (h=, H= or heights=True) need method='rdnaptrans': NAP heights come with NSGI's grids "
               "(h= and H= also go with method='rigorous', for ellipsoidal heights)";
    case Code::GridNotWithRdnaptrans: return "grid= does not go with method='rdnaptrans', which has NSGI's grids built in";
    case Code::HeightColumnNeedsHeights: return "height= goes with heights=True";
    case Code::HeightsNotWithFormat:
        if (problem.format == FormatKind::Csv)
            return "heights=True with csv=True reads a height column beside lat and lon, forward only: not with "
                   "reverse=True or wkt=";
        return "heights=True goes with the plain format and csv=True; geojson=True and gpx=True keep a third "
               "coordinate as written";
    }
    return "bad options";
}

}  // namespace

ConversionOptions OptionsFromKeywords(const py::kwargs& keywords, const Grid*& grid) {
    ConversionOptions options;
    grid = nullptr;
    for (const auto& item : keywords) {
        const std::string name = item.first.cast<std::string>();
        const py::handle value = item.second;
        if (name == "precise") {
            if (!IsBool(value)) throw py::type_error("precise must be True or False, not " + Repr(value));
            options.precise = Truth(value);
        } else if (name == "reverse") {
            options.reverse = Truth(value);
        } else if (name == "method") {
            if (!py::isinstance<py::str>(value) || !MethodFromName(value.cast<std::string>(), options.method))
                throw py::value_error("method takes " + MethodNames("'") + ", not " + Repr(value));
        } else if (name == "grid") {
            if (!value.is_none()) {
                grid = value.cast<const Grid*>();
                options.grid = grid->path();
            }
        } else if (name == "epoch") {
            if (value.is_none()) continue;
            if (IsBool(value) || !(PyFloat_Check(value.ptr()) || PyIndex_Check(value.ptr()) ||
                                   py::hasattr(value, "__float__")))
                throw py::type_error("epoch must be a year such as 2025.5, not " + Repr(value));
            options.epoch = value.cast<double>();
        } else if (name == "threads") {
            if (value.is_none()) continue;
            if (!IsWholeNumber(value)) throw py::type_error("threads must be a whole number, not " + Repr(value));
            // Held in an int: counts far out of range stay out of range,
            // and the sentence shows the number as given.
            const long long threads = value.cast<long long>();
            options.threads = threads < 0 ? -1 : threads > kMaxThreads ? kMaxThreads + 1 : static_cast<int>(threads);
        } else if (name == "csv") {
            if (Truth(value)) options.format = FormatKind::Csv;
        } else if (name == "geojson") {
            if (Truth(value)) options.format = FormatKind::GeoJson;
        } else if (name == "gpx") {
            if (Truth(value)) options.format = FormatKind::Gpx;
        } else if (name == "header") {
            options.csv.header = Truth(value);
        } else if (name == "separator") {
            if (!value.is_none()) options.csv.separator = Separator(value);
        } else if (name == "decimal_comma") {
            options.csv.decimalComma = Truth(value);
        } else if (name == "lat") {
            options.csv.latitudeColumn = ColumnChoice(value, "lat");
        } else if (name == "lon") {
            options.csv.longitudeColumn = ColumnChoice(value, "lon");
        } else if (name == "x") {
            // With reverse=True the first coordinate is RD x.
            if (!value.is_none()) options.csv.latitudeColumn = ColumnChoice(value, "x");
        } else if (name == "y") {
            if (!value.is_none()) options.csv.longitudeColumn = ColumnChoice(value, "y");
        } else if (name == "wkt") {
            options.csv.wktColumn = ColumnChoice(value, "wkt");
        } else if (name == "flag_column") {
            options.csv.flagColumn = Truth(value);
        } else if (name == "heights") {
            options.heights = Truth(value);
        } else if (name == "height") {
            options.csv.heightColumn = ColumnChoice(value, "height");
        } else {
            throw py::type_error("unexpected keyword argument '" + name + "'");
        }
    }
    const bool rdColumns = Given(keywords, "x") || Given(keywords, "y");
    if (rdColumns && !options.reverse)
        throw py::value_error("x and y name RD columns, read with reverse=True; lat and lon name WGS84 ones");
    const std::vector<OptionProblem> problems = CheckOptions(options);
    if (!problems.empty()) throw py::value_error(ProblemSentence(problems.front(), keywords));
    return options;
}
