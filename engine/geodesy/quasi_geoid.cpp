#include "quasi_geoid.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "grid_edge.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

constexpr std::size_t kHeaderBytes = 40;
// GTX's mark for a node without a value.
constexpr float kNoValue = -88.8888f;
// No geoid on Earth is more than about 110 m from the ellipsoid.
constexpr float kMostMetres = 200.0f;

std::uint64_t BigEndian(const unsigned char* p, int size) {
    std::uint64_t v = 0;
    for (int i = 0; i < size; ++i) v = (v << 8) | p[i];
    return v;
}

double DoubleAt(const unsigned char* p) {
    const std::uint64_t bits = BigEndian(p, 8);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

float FloatAt(const unsigned char* p) {
    const std::uint32_t bits = static_cast<std::uint32_t>(BigEndian(p, 4));
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

}  // namespace

std::unique_ptr<QuasiGeoid> QuasiGeoid::Parse(const unsigned char* bytes, std::size_t size,
                                               const std::string& fileName, std::string& error) {
    const std::string name = "Quasi-geoid " + fileName + ": ";
    if (size < kHeaderBytes) {
        error = name + "is not a GTX grid file";
        return nullptr;
    }
    std::unique_ptr<QuasiGeoid> geoid(new QuasiGeoid());
    geoid->south_ = DoubleAt(bytes);
    geoid->west_ = DoubleAt(bytes + 8);
    geoid->latitudeStep_ = DoubleAt(bytes + 16);
    geoid->longitudeStep_ = DoubleAt(bytes + 24);
    const std::int32_t rows = static_cast<std::int32_t>(BigEndian(bytes + 32, 4));
    const std::int32_t columns = static_cast<std::int32_t>(BigEndian(bytes + 36, 4));
    if (!(std::fabs(geoid->south_) <= 90.0) || !(std::fabs(geoid->west_) <= 360.0) ||
        !(geoid->latitudeStep_ > 0.0) || !(geoid->longitudeStep_ > 0.0) || rows < 2 || columns < 2 ||
        rows > 100000 || columns > 100000) {
        error = name + "is corrupt: its header does not describe a grid";
        return nullptr;
    }
    const std::uint64_t nodes = static_cast<std::uint64_t>(rows) * static_cast<std::uint64_t>(columns);
    if (nodes * 4 != size - kHeaderBytes) {
        error = name + "is corrupt: it holds " + std::to_string(size - kHeaderBytes) + " bytes of heights, not the " +
                std::to_string(nodes * 4) + " of its " + std::to_string(rows) + " x " + std::to_string(columns) +
                " nodes";
        return nullptr;
    }
    geoid->rows_ = rows;
    geoid->columns_ = columns;
    const double edgeV = kGridEdgeDegrees / geoid->latitudeStep_, edgeU = kGridEdgeDegrees / geoid->longitudeStep_;
    geoid->lowestV_ = -edgeV;
    geoid->highestV_ = rows - 1 + edgeV;
    geoid->lowestU_ = -edgeU;
    geoid->highestU_ = columns - 1 + edgeU;
    geoid->heights_.resize(static_cast<std::size_t>(nodes));
    for (std::size_t i = 0; i < geoid->heights_.size(); ++i) {
        float h = FloatAt(bytes + kHeaderBytes + 4 * i);
        if (h == kNoValue) {
            h = std::numeric_limits<float>::quiet_NaN();
        } else if (!(std::fabs(h) <= kMostMetres)) {
            error = name + "is corrupt: it holds a height of the quasi-geoid that no geoid has";
            return nullptr;
        }
        geoid->heights_[i] = h;
    }
    return geoid;
}

bool QuasiGeoid::Height(double latitude, double longitude, double& height) const {
    double v = (latitude - south_) / latitudeStep_;
    double u = (longitude - west_) / longitudeStep_;
    // A point on the edge that came back from RD a few nanodegrees beyond
    // it (as NSGI's own points on longitude 8 do) still belongs to it.
    if (!(v >= lowestV_ && v <= highestV_) || !(u >= lowestU_ && u <= highestU_)) return false;
    v = std::min(std::max(v, 0.0), static_cast<double>(rows_ - 1));
    u = std::min(std::max(u, 0.0), static_cast<double>(columns_ - 1));
    // The last row and column belong to the cell before them.
    int row = static_cast<int>(v);
    int column = static_cast<int>(u);
    if (row == rows_ - 1) --row;
    if (column == columns_ - 1) --column;
    const double fv = v - row;
    const double fu = u - column;
    const float* south = &heights_[static_cast<std::size_t>(row) * static_cast<std::size_t>(columns_) +
                                   static_cast<std::size_t>(column)];
    const float* north = south + columns_;
    // A node without a value counts only where it has weight: on a node or
    // an edge next to it the point has the value of its neighbours.
#if defined(__SSE2__)
    // West and east in the lanes: each row's two nodes as doubles, kept
    // where their weights are not 0 and +0 where they are, without a
    // branch for each; then each row's sum and the two rows' as below.
    const __m128d westEast = _mm_setr_pd(1.0 - fu, fu);
    const __m128d southWeights = _mm_mul_pd(westEast, _mm_set1_pd(1.0 - fv));
    const __m128d northWeights = _mm_mul_pd(westEast, _mm_set1_pd(fv));
    const __m128d southNodes = _mm_and_pd(_mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(south)))),
                                          _mm_cmpneq_pd(southWeights, _mm_setzero_pd()));
    const __m128d northNodes = _mm_and_pd(_mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(north)))),
                                          _mm_cmpneq_pd(northWeights, _mm_setzero_pd()));
    const __m128d southTerms = _mm_mul_pd(westEast, southNodes), northTerms = _mm_mul_pd(westEast, northNodes);
    const double southSum = _mm_cvtsd_f64(southTerms) + _mm_cvtsd_f64(_mm_unpackhi_pd(southTerms, southTerms));
    const double northSum = _mm_cvtsd_f64(northTerms) + _mm_cvtsd_f64(_mm_unpackhi_pd(northTerms, northTerms));
    const double value = (1.0 - fv) * southSum + fv * northSum;
#else
    const auto at = [](float node, double weight) { return weight == 0.0 ? 0.0 : static_cast<double>(node); };
    const double s0 = at(south[0], (1.0 - fu) * (1.0 - fv)), s1 = at(south[1], fu * (1.0 - fv));
    const double n0 = at(north[0], (1.0 - fu) * fv), n1 = at(north[1], fu * fv);
    const double value = (1.0 - fv) * ((1.0 - fu) * s0 + fu * s1) + fv * ((1.0 - fu) * n0 + fu * n1);
#endif
    if (value != value) return false;
    height = value;
    return true;
}
