#include "geos_geometries.h"

#include <pybind11/numpy.h>

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

namespace py = pybind11;

namespace {

// GEOS's reentrant C API as libgeos_c exports it (GEOS 3.8 on). The package
// does not link GEOS: the addresses come from the libgeos_c that Shapely has
// loaded, so that the geometries made here are that library's, with the
// context handle Shapely uses, and Shapely frees them as its own.
struct GeosContext;
struct GeosGeometry;
struct GeosSequence;
using Context = GeosContext*;

struct GeosApi {
    Context context = nullptr;
    int (*typeId)(Context, const GeosGeometry*) = nullptr;
    char (*isEmpty)(Context, const GeosGeometry*) = nullptr;
    char (*hasZ)(Context, const GeosGeometry*) = nullptr;
    int (*numGeometries)(Context, const GeosGeometry*) = nullptr;
    const GeosGeometry* (*geometryN)(Context, const GeosGeometry*, int) = nullptr;
    const GeosGeometry* (*exteriorRing)(Context, const GeosGeometry*) = nullptr;
    int (*numInteriorRings)(Context, const GeosGeometry*) = nullptr;
    const GeosGeometry* (*interiorRingN)(Context, const GeosGeometry*, int) = nullptr;
    const GeosSequence* (*sequence)(Context, const GeosGeometry*) = nullptr;
    int (*sequenceSize)(Context, const GeosSequence*, unsigned*) = nullptr;
    int (*getXY)(Context, const GeosSequence*, unsigned, double*, double*) = nullptr;
    int (*setX)(Context, GeosSequence*, unsigned, double) = nullptr;
    int (*setY)(Context, GeosSequence*, unsigned, double) = nullptr;
    GeosSequence* (*cloneSequence)(Context, const GeosSequence*) = nullptr;
    void (*destroySequence)(Context, GeosSequence*) = nullptr;
    GeosGeometry* (*createPoint)(Context, GeosSequence*) = nullptr;
    GeosGeometry* (*createLineString)(Context, GeosSequence*) = nullptr;
    GeosGeometry* (*createLinearRing)(Context, GeosSequence*) = nullptr;
    GeosGeometry* (*createPolygon)(Context, GeosGeometry*, GeosGeometry**, unsigned) = nullptr;
    GeosGeometry* (*createCollection)(Context, int, GeosGeometry**, unsigned) = nullptr;
    GeosGeometry* (*clone)(Context, const GeosGeometry*) = nullptr;
    void (*destroy)(Context, GeosGeometry*) = nullptr;
};

// GEOS's geometry type ids.
enum GeosType { kPoint, kLineString, kLinearRing, kPolygon, kMultiPoint, kMultiLineString, kMultiPolygon, kCollection };
constexpr int kGeosTypes = 8;

template <class Visit>
void EachFunction(GeosApi& api, Visit&& visit) {
    visit("GEOSGeomTypeId_r", api.typeId);
    visit("GEOSisEmpty_r", api.isEmpty);
    visit("GEOSHasZ_r", api.hasZ);
    visit("GEOSGetNumGeometries_r", api.numGeometries);
    visit("GEOSGetGeometryN_r", api.geometryN);
    visit("GEOSGetExteriorRing_r", api.exteriorRing);
    visit("GEOSGetNumInteriorRings_r", api.numInteriorRings);
    visit("GEOSGetInteriorRingN_r", api.interiorRingN);
    visit("GEOSGeom_getCoordSeq_r", api.sequence);
    visit("GEOSCoordSeq_getSize_r", api.sequenceSize);
    visit("GEOSCoordSeq_getXY_r", api.getXY);
    // Not setXY, which sets the third coordinate to NaN.
    visit("GEOSCoordSeq_setX_r", api.setX);
    visit("GEOSCoordSeq_setY_r", api.setY);
    visit("GEOSCoordSeq_clone_r", api.cloneSequence);
    visit("GEOSCoordSeq_destroy_r", api.destroySequence);
    visit("GEOSGeom_createPoint_r", api.createPoint);
    visit("GEOSGeom_createLineString_r", api.createLineString);
    visit("GEOSGeom_createLinearRing_r", api.createLinearRing);
    visit("GEOSGeom_createPolygon_r", api.createPolygon);
    visit("GEOSGeom_createCollection_r", api.createCollection);
    visit("GEOSGeom_clone_r", api.clone);
    visit("GEOSGeom_destroy_r", api.destroy);
}

// `geos` is (context handle, {function name: address}), as
// wgs84rd.geopandas takes them from Shapely's lgeos.
GeosApi ApiOf(const py::tuple& geos) {
    if (geos.size() != 2) throw py::value_error("expected (GEOS context handle, {function name: address})");
    GeosApi api;
    api.context = reinterpret_cast<Context>(geos[0].cast<std::uintptr_t>());
    const py::dict functions = geos[1].cast<py::dict>();
    EachFunction(api, [&](const char* name, auto& field) {
        const std::uintptr_t address = functions.contains(name) ? functions[name].cast<std::uintptr_t>() : 0;
        if (address == 0) throw py::value_error(std::string("no address for GEOS's ") + name);
        field = reinterpret_cast<std::remove_reference_t<decltype(field)>>(address);
    });
    if (api.context == nullptr) throw py::value_error("no GEOS context handle");
    return api;
}

// Which row is being read or rebuilt, for the message of a failure there.
struct RowFailure {
    std::string what;
};

[[noreturn]] void Fail(const std::string& what) { throw RowFailure{what}; }

// An object array's items, whatever its stride.
class Column {
  public:
    explicit Column(const py::array& array, const char* name) : array_(array) {
        if (array.ndim() != 1 || array.dtype().kind() != 'O')
            throw py::type_error(std::string(name) + " must be a one-dimensional array of objects");
    }
    py::ssize_t size() const { return array_.shape(0); }
    PyObject* operator[](py::ssize_t i) const {
        return *reinterpret_cast<PyObject* const*>(static_cast<const char*>(array_.data()) + i * array_.strides(0));
    }

  private:
    const py::array& array_;
};

// The GEOS geometry of a row's Shapely 1.x geometry; null for a missing one
// (None), which stays as it is.
const GeosGeometry* GeometryOf(PyObject* item, const py::str& key) {
    if (item == Py_None) return nullptr;
    py::object pointer = py::reinterpret_steal<py::object>(PyObject_GetAttr(item, key.ptr()));
    if (!pointer) {
        PyErr_Clear();
        Fail(std::string("a ") + Py_TYPE(item)->tp_name + " is no Shapely geometry");
    }
    if (!PyLong_Check(pointer.ptr())) Fail("a Shapely geometry without its GEOS geometry");
    const void* address = PyLong_AsVoidPtr(pointer.ptr());
    if (address == nullptr) {
        PyErr_Clear();
        Fail("a Shapely geometry without its GEOS geometry");
    }
    return static_cast<const GeosGeometry*>(address);
}

bool Empty(const GeosApi& api, const GeosGeometry* g) {
    const char empty = api.isEmpty(api.context, g);
    if (empty == 2) Fail("GEOS could not tell whether a part is empty");
    return empty != 0;
}

int TypeOf(const GeosApi& api, const GeosGeometry* g) {
    const int type = api.typeId(api.context, g);
    if (type < 0 || type >= kGeosTypes) Fail("a geometry of a type GEOS does not name");
    return type;
}

const GeosSequence* SequenceOf(const GeosApi& api, const GeosGeometry* g, unsigned& size) {
    const GeosSequence* sequence = api.sequence(api.context, g);
    if (sequence == nullptr || api.sequenceSize(api.context, sequence, &size) == 0)
        Fail("GEOS gave no coordinates for a part");
    return sequence;
}

// Calls `leaf` on every point, line and ring of g that is not empty, in
// the order of its parts: the order in which the coordinates are read out
// and put back.
template <class Leaf>
void EachLeaf(const GeosApi& api, const GeosGeometry* g, Leaf&& leaf) {
    if (Empty(api, g)) return;
    switch (const int type = TypeOf(api, g)) {
    case kPoint:
    case kLineString:
    case kLinearRing:
        leaf(g);
        return;
    case kPolygon: {
        const GeosGeometry* shell = api.exteriorRing(api.context, g);
        const int holes = api.numInteriorRings(api.context, g);
        if (shell == nullptr || holes < 0) Fail("GEOS gave no rings for a polygon");
        EachLeaf(api, shell, leaf);
        for (int i = 0; i < holes; ++i) EachLeaf(api, api.interiorRingN(api.context, g, i), leaf);
        return;
    }
    default: {
        (void)type;
        const int parts = api.numGeometries(api.context, g);
        if (parts < 0) Fail("GEOS gave no parts for a collection");
        for (int i = 0; i < parts; ++i) EachLeaf(api, api.geometryN(api.context, g, i), leaf);
        return;
    }
    }
}

std::string RowMessage(py::ssize_t row, const std::string& what) {
    return "the geometry at position " + std::to_string(row) + " (iloc) of the frame: " + what;
}

// Every coordinate of the column's geometries: x (longitude, or RD x) and
// y, in the order of rows, parts and vertices; None and empty geometries
// have none. A third coordinate is not read: it is kept as it is.
py::tuple CoordinatesBinding(const py::tuple& geos, const py::array& geometries) {
    const GeosApi api = ApiOf(geos);
    const Column column(geometries, "geometries");
    const py::str key("__geom__");
    std::vector<double> xs, ys;
    py::ssize_t row = 0;
    try {
        for (; row < column.size(); ++row) {
            const GeosGeometry* g = GeometryOf(column[row], key);
            if (g == nullptr) continue;
            EachLeaf(api, g, [&](const GeosGeometry* leaf) {
                unsigned size = 0;
                const GeosSequence* sequence = SequenceOf(api, leaf, size);
                for (unsigned i = 0; i < size; ++i) {
                    double x, y;
                    if (api.getXY(api.context, sequence, i, &x, &y) == 0) Fail("GEOS could not read a coordinate");
                    xs.push_back(x);
                    ys.push_back(y);
                }
            });
        }
    } catch (const RowFailure& failure) {
        throw py::value_error(RowMessage(row, failure.what));
    }
    py::array_t<double> x(static_cast<py::ssize_t>(xs.size())), y(static_cast<py::ssize_t>(ys.size()));
    std::copy(xs.begin(), xs.end(), x.mutable_data());
    std::copy(ys.begin(), ys.end(), y.mutable_data());
    return py::make_tuple(x, y);
}

// A GEOS geometry of ours until GEOS or a Shapely object takes it over.
class Owned {
  public:
    Owned(const GeosApi& api, GeosGeometry* g) : api_(&api), g_(g) {}
    Owned(Owned&& other) noexcept : api_(other.api_), g_(other.release()) {}
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    ~Owned() {
        if (g_ != nullptr) api_->destroy(api_->context, g_);
    }
    GeosGeometry* get() const { return g_; }
    GeosGeometry* release() {
        GeosGeometry* g = g_;
        g_ = nullptr;
        return g;
    }

  private:
    const GeosApi* api_;
    GeosGeometry* g_;
};

const char* TypeName(int type) {
    static const char* const names[kGeosTypes] = {"Point",      "LineString",      "LinearRing",   "Polygon",
                                                  "MultiPoint", "MultiLineString", "MultiPolygon", "GeometryCollection"};
    return names[type];
}

// Rebuilds geometries in the shape of the originals around the converted
// coordinates, taken in the order EachLeaf reads them.
class Builder {
  public:
    Builder(const GeosApi& api, const double* x, const double* y, std::size_t count)
        : api_(api), x_(x), y_(y), count_(count) {}

    std::size_t used() const { return next_; }

    Owned Build(const GeosGeometry* g) {
        if (Empty(api_, g)) return Made(api_.clone(api_.context, g), "an empty part");
        const int type = TypeOf(api_, g);
        switch (type) {
        case kPoint:
        case kLineString:
        case kLinearRing:
            return Leaf(g, type);
        case kPolygon: {
            const GeosGeometry* shell = api_.exteriorRing(api_.context, g);
            const int count = api_.numInteriorRings(api_.context, g);
            if (shell == nullptr || count < 0) Fail("GEOS gave no rings for a polygon");
            Owned outer = Build(shell);
            std::vector<Owned> holes;
            holes.reserve(static_cast<std::size_t>(count));
            for (int i = 0; i < count; ++i) holes.push_back(Build(api_.interiorRingN(api_.context, g, i)));
            std::vector<GeosGeometry*> raw = Released(holes);
            // GEOS owns the rings from here, made or not.
            return Made(api_.createPolygon(api_.context, outer.release(), raw.data(), static_cast<unsigned>(raw.size())),
                        TypeName(type));
        }
        default: {
            const int count = api_.numGeometries(api_.context, g);
            if (count < 0) Fail("GEOS gave no parts for a collection");
            std::vector<Owned> parts;
            parts.reserve(static_cast<std::size_t>(count));
            for (int i = 0; i < count; ++i) parts.push_back(Build(api_.geometryN(api_.context, g, i)));
            std::vector<GeosGeometry*> raw = Released(parts);
            return Made(api_.createCollection(api_.context, type, raw.data(), static_cast<unsigned>(raw.size())),
                        TypeName(type));
        }
        }
    }

  private:
    Owned Made(GeosGeometry* g, const char* what) {
        // A ring stays closed unless a coordinate that is not finite turned into NaN.
        if (g == nullptr)
            Fail(std::string("GEOS would not make its ") + what +
                 " from the converted coordinates (a ring must stay closed; coordinates that are not finite convert "
                 "to NaN)");
        return Owned(api_, g);
    }

    static std::vector<GeosGeometry*> Released(std::vector<Owned>& owned) {
        std::vector<GeosGeometry*> raw;
        raw.reserve(owned.size());
        for (Owned& part : owned) raw.push_back(part.release());
        return raw;
    }

    // The original's coordinates copied, third ones and all, with x and y
    // put in their place.
    Owned Leaf(const GeosGeometry* g, int type) {
        unsigned size = 0;
        const GeosSequence* original = SequenceOf(api_, g, size);
        if (count_ - next_ < size) Fail("more coordinates than were read out (the geometries changed)");
        GeosSequence* sequence = api_.cloneSequence(api_.context, original);
        if (sequence == nullptr) Fail("GEOS could not copy the coordinates of a part");
        for (unsigned i = 0; i < size; ++i, ++next_)
            if (api_.setX(api_.context, sequence, i, x_[next_]) == 0 ||
                api_.setY(api_.context, sequence, i, y_[next_]) == 0) {
                api_.destroySequence(api_.context, sequence);
                Fail("GEOS could not set a coordinate");
            }
        GeosGeometry* made = type == kPoint        ? api_.createPoint(api_.context, sequence)
                             : type == kLineString ? api_.createLineString(api_.context, sequence)
                                                   : api_.createLinearRing(api_.context, sequence);
        return Made(made, TypeName(type));
    }

    const GeosApi& api_;
    const double* x_;
    const double* y_;
    std::size_t count_;
    std::size_t next_ = 0;
};

// A Shapely 1.x geometry of `cls` that owns g, as shapely.geometry.base's
// geom_factory makes one, without the interpreter's work per attribute:
// the attributes are set as object.__setattr__ sets them. Its number of
// dimensions (what .coords gives) is the original's, where that is 2 or 3,
// as shapely.ops.transform keeps it; else geom_factory's (a finite third
// coordinate first).
PyObject* ShapelyObject(PyObject* cls, Owned& g, int dimensions, const GeosApi& api, const py::str& geomKey,
                        const py::str& ndimKey, const py::str& emptyKey) {
    if (!PyType_Check(cls)) throw py::type_error("the classes must be Shapely's geometry classes");
    PyTypeObject* type = reinterpret_cast<PyTypeObject*>(cls);
    const py::tuple none;
    py::object object = py::reinterpret_steal<py::object>(type->tp_new(type, none.ptr(), nullptr));
    if (!object) throw py::error_already_set();
    const py::object pointer = py::reinterpret_steal<py::object>(PyLong_FromVoidPtr(g.get()));
    const py::int_ ndim(dimensions == 2 || dimensions == 3 ? dimensions : api.hasZ(api.context, g.get()) == 1 ? 3 : 2);
    if (!pointer || PyObject_GenericSetAttr(object.ptr(), geomKey.ptr(), pointer.ptr()) != 0)
        throw py::error_already_set();
    g.release();  // the object's __del__ frees it from here
    if (PyObject_GenericSetAttr(object.ptr(), ndimKey.ptr(), ndim.ptr()) != 0 ||
        PyObject_GenericSetAttr(object.ptr(), emptyKey.ptr(), Py_False) != 0)
        throw py::error_already_set();
    return object.release().ptr();
}

int DimensionsOf(PyObject* item, const py::str& ndimKey) {
    py::object ndim = py::reinterpret_steal<py::object>(PyObject_GetAttr(item, ndimKey.ptr()));
    if (!ndim) {
        PyErr_Clear();
        return 0;
    }
    const long value = PyLong_Check(ndim.ptr()) ? PyLong_AsLong(ndim.ptr()) : 0;
    if (PyErr_Occurred()) PyErr_Clear();
    return static_cast<int>(value);
}

// Fills `out` (an object array as long as `geometries`) with the geometries
// rebuilt around x and y; None and empty geometries are put there as they
// are. `classes` are Shapely's classes by GEOS type id.
void RebuildBinding(const py::tuple& geos, const py::array& geometries, const py::array_t<double>& x,
                    const py::array_t<double>& y, const py::tuple& classes, const py::array& out) {
    const GeosApi api = ApiOf(geos);
    const Column column(geometries, "geometries");
    const Column target(out, "out");
    if (target.size() != column.size()) throw py::value_error("out must be as long as geometries");
    if (!(out.flags() & py::array::c_style) || !out.writeable()) throw py::value_error("out must be contiguous and writeable");
    if (x.ndim() != 1 || y.ndim() != 1 || x.shape(0) != y.shape(0))
        throw py::value_error("x and y must be one-dimensional arrays of the same length");
    if (classes.size() != kGeosTypes) throw py::value_error("expected Shapely's eight geometry classes");
    const py::array_t<double, py::array::c_style | py::array::forcecast> xc(x), yc(y);
    const py::str geomKey("__geom__"), ndimKey("_ndim"), emptyKey("_is_empty");
    Builder builder(api, xc.data(), yc.data(), static_cast<std::size_t>(xc.shape(0)));
    PyObject** slots = static_cast<PyObject**>(const_cast<py::array&>(out).mutable_data());
    py::ssize_t row = 0;
    try {
        for (; row < column.size(); ++row) {
            PyObject* item = column[row];
            const GeosGeometry* g = GeometryOf(item, geomKey);
            PyObject* made;
            if (g == nullptr || Empty(api, g)) {
                Py_INCREF(item);
                made = item;
            } else {
                Owned rebuilt = builder.Build(g);
                made = ShapelyObject(classes[TypeOf(api, rebuilt.get())].ptr(), rebuilt, DimensionsOf(item, ndimKey),
                                     api, geomKey, ndimKey, emptyKey);
            }
            PyObject* old = slots[row];
            slots[row] = made;
            Py_XDECREF(old);
        }
    } catch (const RowFailure& failure) {
        throw py::value_error(RowMessage(row, failure.what));
    }
    if (builder.used() != static_cast<std::size_t>(xc.shape(0)))
        throw py::value_error("fewer coordinates in the geometries than were read out (the geometries changed)");
}

}  // namespace

void DefineGeosFunctions(py::module_& m) {
    GeosApi names;
    py::list functions;
    EachFunction(names, [&](const char* name, auto&) { functions.append(name); });
    m.attr("GEOS_FUNCTIONS") = py::tuple(functions);
    m.def("geos_coordinates", &CoordinatesBinding, py::arg("geos"), py::arg("geometries"));
    m.def("geos_rebuild", &RebuildBinding, py::arg("geos"), py::arg("geometries"), py::arg("x"), py::arg("y"),
          py::arg("classes"), py::arg("out"));
}
