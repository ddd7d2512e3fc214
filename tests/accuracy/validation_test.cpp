// NSGI's published points for RDNAPTRANS 2018 (every tenth of the 10,000
// of its self-validation set): how far each method lands from the
// official RD coordinates, beside PROJ's figures on the same points.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "coordinate_record.h"
#include "point_transform.h"
#include "proj_reference.h"
#include "dialog_polynomial.h"

namespace {

struct OfficialPoint {
    Pair etrs;  // latitude, longitude
    Pair rd;    // x, y
};

std::vector<OfficialPoint> ReadOfficialPoints() {
    std::vector<OfficialPoint> points;
    std::ifstream file(std::string(WGS84RD_ACCURACY_DATA) + "/rdnaptrans2018-validation-sample.txt");
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream fields(line);
        std::string id;
        double latitude, longitude, height, x, y;
        if (fields >> id >> latitude >> longitude >> height >> x >> y)
            points.push_back({{latitude, longitude}, {x, y}});
    }
    return points;
}

struct Figures {
    double sum = 0.0;
    double max = 0.0;
    int count = 0;
    void Note(double d) {
        sum += d;
        max = std::max(max, d);
        ++count;
    }
    double mean() const { return count ? sum / count : 0.0; }
};

// Every point, and those inside latitude 50 to 56, longitude 2 to 8 (the
// conversion area and the grid's) and beyond it.
struct ByArea {
    Figures all, inside, beyond;
    void Note(const Pair& etrs, double d) {
        all.Note(d);
        (InConversionArea(etrs.a, etrs.b) ? inside : beyond).Note(d);
    }
};

void Print(const char* what, const ByArea& f) {
    std::printf("%-44s all %4d: mean %.4f max %.4f | inside %3d: mean %.4f max %.4f | beyond %3d: mean %.4f max %.4f\n",
                what, f.all.count, f.all.mean(), f.all.max, f.inside.count, f.inside.mean(), f.inside.max,
                f.beyond.count, f.beyond.mean(), f.beyond.max);
}

TransformOptions Options(TransformMethod method, bool reverse) {
    TransformOptions options;
    options.method = method;
    options.reverse = reverse;
    return options;
}

}  // namespace

TEST(OfficialPoints, EachMethodAgainstNsgi) {
    const std::vector<OfficialPoint> points = ReadOfficialPoints();
    ASSERT_EQ(points.size(), 1000u);
    std::vector<Pair> etrs, rd;
    for (const OfficialPoint& p : points) {
        etrs.push_back(p.etrs);
        rd.push_back(p.rd);
    }
    std::string error;
    const std::vector<Pair> projRd = RunCct(kProjRigorousPipeline, etrs, false, error);
    ASSERT_TRUE(error.empty()) << error;
    const std::vector<Pair> projEtrs = RunCct(kProjRigorousPipeline, rd, true, error);
    ASSERT_TRUE(error.empty()) << error;

    const PointTransform precise(Options(TransformMethod::Polynomial, false));
    const PointTransform preciseReverse(Options(TransformMethod::Polynomial, true));
    const PointTransform rigorous(Options(TransformMethod::Rigorous, false));
    const PointTransform rigorousReverse(Options(TransformMethod::Rigorous, true));
    ByArea defaultPath, precisePath, rigorousPath, projPath, preciseBack, rigorousBack, projBack, storage;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const OfficialPoint& p = points[i];
        // The default path: latitude and longitude held as 32-bit floats,
        // the polynomial in double, x and y held as floats.
        CoordinateRecord record{static_cast<float>(p.etrs.a), static_cast<float>(p.etrs.b), 0};
        TransformToRd(&record, 1);
        defaultPath.Note(p.etrs, PlaneDistance({record.x, record.y}, p.rd));
        Pair out;
        precise.Apply(p.etrs.a, p.etrs.b, out.a, out.b);
        precisePath.Note(p.etrs, PlaneDistance(out, p.rd));
        storage.Note(p.etrs, PlaneDistance({record.x, record.y}, out));
        rigorous.Apply(p.etrs.a, p.etrs.b, out.a, out.b);
        rigorousPath.Note(p.etrs, PlaneDistance(out, p.rd));
        projPath.Note(p.etrs, PlaneDistance(projRd[i], p.rd));

        preciseReverse.Apply(p.rd.a, p.rd.b, out.a, out.b);
        preciseBack.Note(p.etrs, GroundDistance(out, p.etrs));
        rigorousReverse.Apply(p.rd.a, p.rd.b, out.a, out.b);
        rigorousBack.Note(p.etrs, GroundDistance(out, p.etrs));
        projBack.Note(p.etrs, GroundDistance(projEtrs[i], p.etrs));
    }
    std::printf("Horizontal distance from NSGI's published coordinates, metres:\n");
    Print("ETRS89 -> RD, default (32-bit polynomial)", defaultPath);
    Print("ETRS89 -> RD, precise (double polynomial)", precisePath);
    Print("ETRS89 -> RD, rigorous without grid", rigorousPath);
    Print("ETRS89 -> RD, PROJ without grid", projPath);
    Print("RD -> ETRS89, polynomial reversed", preciseBack);
    Print("RD -> ETRS89, rigorous without grid", rigorousBack);
    Print("RD -> ETRS89, PROJ without grid", projBack);
    Print("default - precise (the cost of 32-bit storage)", storage);

    // The rigorous method does as well as PROJ without grid, to a millimetre.
    EXPECT_LE(rigorousPath.all.mean(), projPath.all.mean() + 0.001);
    EXPECT_LE(rigorousPath.all.max, projPath.all.max + 0.001);
    EXPECT_LE(rigorousBack.all.mean(), projBack.all.mean() + 0.001);
    EXPECT_LE(rigorousBack.all.max, projBack.all.max + 0.001);
    // Beyond the grid the official result is the datum transformation and
    // projection alone, so there it must agree to millimetres.
    EXPECT_LT(rigorousPath.beyond.max, 0.005);
    EXPECT_LT(rigorousBack.beyond.max, 0.005);

    // The figures README's Accuracy section states, to the millimetre.
    EXPECT_NEAR(defaultPath.inside.mean(), 0.299, 0.0005);
    EXPECT_NEAR(defaultPath.inside.max, 0.625, 0.0005);
    EXPECT_NEAR(precisePath.inside.mean(), 0.291, 0.0005);
    EXPECT_NEAR(precisePath.inside.max, 0.483, 0.0005);
    EXPECT_NEAR(rigorousPath.inside.mean(), 0.050, 0.0005);
    EXPECT_NEAR(rigorousPath.inside.max, 0.228, 0.0005);
    EXPECT_NEAR(rigorousPath.beyond.max, 0.003, 0.0005);
    EXPECT_NEAR(storage.inside.mean(), 0.104, 0.0005);
    EXPECT_NEAR(storage.inside.max, 0.230, 0.0005);
}
