// RDNAPTRANS 2018 with NSGI's grids as the programs carry them, against
// NSGI's published points, both ways, with and without heights, by NSGI's
// own criteria for its validation: 0.001 m in RD x, y and NAP H forward,
// 0.00000001 degrees in latitude and longitude and 0.001 m in h back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "nsgi_grids.h"
#include "point_transform.h"
#include "proj_reference.h"
#include "height_line.h"
#include "line_format.h"
#include "line_parser.h"
#include "published_points.h"
#include "rdnaptrans_forward.h"
#include "rigorous_rd.h"
#include "transform_steps.h"

namespace {

const NsgiGrids& Grids() {
    std::string error;
    const NsgiGrids* grids = BuiltInNsgiGrids(error);
    EXPECT_TRUE(grids) << error;
    return *grids;
}

TransformOptions Rdnaptrans(bool reverse, bool heights) {
    TransformOptions options;
    options.method = TransformMethod::Rdnaptrans;
    options.nsgi = &Grids();
    options.reverse = reverse;
    options.heights = heights;
    return options;
}

}  // namespace

TEST(Rdnaptrans, EveryPublishedPointWithinNsgisCriteriaBothWays) {
    const std::vector<PublishedPoint> points = ReadPublishedPoints();
    ASSERT_EQ(points.size(), 1000u);
    const PointTransform forward2d(Rdnaptrans(false, false)), reverse2d(Rdnaptrans(true, false));
    const PointTransform forward3d(Rdnaptrans(false, true)), reverse3d(Rdnaptrans(true, true));
    Spread x2, y2, x3, y3, nap, lat2, lon2, lat3, lon3, h3;
    int withoutHeight = 0;
    for (const PublishedPoint& p : points) {
        double x, y, height, latitude, longitude;
        forward2d.Apply(p.latitude, p.longitude, x, y);
        x2.Note(std::fabs(x - p.x));
        y2.Note(std::fabs(y - p.y));
        forward3d.Apply(p.latitude, p.longitude, p.h, x, y, height);
        x3.Note(std::fabs(x - p.x));
        y3.Note(std::fabs(y - p.y));
        if (std::isnan(p.napHeight)) {
            EXPECT_TRUE(std::isnan(height)) << p.latitude << ", " << p.longitude << ": NSGI gives no NAP height";
            ++withoutHeight;
        } else {
            nap.Note(std::fabs(height - p.napHeight));
        }

        reverse2d.Apply(p.x, p.y, latitude, longitude);
        lat2.Note(std::fabs(latitude - p.latitude));
        lon2.Note(std::fabs(longitude - p.longitude));
        if (std::isnan(p.napHeight)) continue;  // no NAP height to start from
        reverse3d.Apply(p.x, p.y, p.napHeight, latitude, longitude, height);
        lat3.Note(std::fabs(latitude - p.latitude));
        lon3.Note(std::fabs(longitude - p.longitude));
        h3.Note(std::fabs(height - p.h));
    }
    std::printf("RDNAPTRANS 2018 against NSGI's published points:\n");
    x2.Print("ETRS89 -> RD x, 43 m", "m");
    y2.Print("ETRS89 -> RD y, 43 m", "m");
    x3.Print("ETRS89 -> RD x, with h", "m");
    y3.Print("ETRS89 -> RD y, with h", "m");
    nap.Print("ETRS89 h -> NAP H", "m");
    lat2.Print("RD -> latitude", "degrees");
    lon2.Print("RD -> longitude", "degrees");
    lat3.Print("RD, NAP -> latitude", "degrees");
    lon3.Print("RD, NAP -> longitude", "degrees");
    h3.Print("RD, NAP -> h", "m");
    std::printf("%d points outside the quasi-geoid\n", withoutHeight);

    EXPECT_EQ(withoutHeight, 203);
    for (const Spread* s : {&x2, &y2, &x3, &y3, &nap, &h3}) EXPECT_LE(s->Max(), 0.001);
    for (const Spread* s : {&lat2, &lon2, &lat3, &lon3}) EXPECT_LE(s->Max(), 0.00000001);
    for (const Spread* s : {&x2, &y2, &x3, &y3, &nap, &h3, &lat2, &lon2, &lat3, &lon3}) EXPECT_EQ(s->notNumbers, 0);
}

// Far from the Netherlands the similarity's form decides the last
// nanodegrees: with the small-angle rotation matrix, one similarity for both
// directions and the sexagesimal origin, these five points of NSGI's set
// came back 1.1e-8 degrees off in longitude.
TEST(Rdnaptrans, FarPointsWithinNsgisCriteriaBothWays) {
    const std::vector<PublishedPoint> points = ReadPublishedPoints("rdnaptrans2018-far-points.txt");
    ASSERT_EQ(points.size(), 5u);
    const PointTransform forward(Rdnaptrans(false, false)), reverse(Rdnaptrans(true, false));
    for (const PublishedPoint& p : points) {
        double x, y, latitude, longitude;
        forward.Apply(p.latitude, p.longitude, x, y);
        EXPECT_LE(std::fabs(x - p.x), 0.001) << p.latitude << ", " << p.longitude;
        EXPECT_LE(std::fabs(y - p.y), 0.001) << p.latitude << ", " << p.longitude;
        reverse.Apply(p.x, p.y, latitude, longitude);
        EXPECT_LE(std::fabs(latitude - p.latitude), 0.00000001) << p.x << ", " << p.y;
        EXPECT_LE(std::fabs(longitude - p.longitude), 0.00000001) << p.x << ", " << p.y;
    }
}

// The area the method holds for and the quasi-geoid's having a value are
// one bound: a point is either inside and given a NAP height, or outside
// and given none, never counted outside with a height. NSGI's own points on
// an edge (88 of its 10,000 lie on longitude 8) come back from RD a few
// nanodegrees beyond it, and stay inside.
TEST(Rdnaptrans, OneBoundForTheAreaAndTheQuasiGeoid) {
    const PointTransform forward(Rdnaptrans(false, true)), reverse(Rdnaptrans(true, true));
    struct Case {
        double beyond;  // degrees past the edge, outwards
        bool inside;
    };
    const Case cases[] = {{0.0, true}, {1e-9, true}, {5e-9, true}, {9e-9, true}, {2e-8, false}, {1e-7, false}};
    struct Edge {
        double latitude, longitude, northward, eastward;  // a point on it, and outwards
    };
    const Edge edges[] = {{50.0, 5.0, -1, 0}, {56.0, 5.0, 1, 0}, {52.0, 2.0, 0, -1}, {52.0, 8.0, 0, 1}, {56.0, 8.0, 1, 1}};
    for (const Edge& edge : edges) {
        for (const Case& c : cases) {
            const double latitude = edge.latitude + edge.northward * c.beyond;
            const double longitude = edge.longitude + edge.eastward * c.beyond;
            double x, y, nap;
            forward.Apply(latitude, longitude, 100.0, x, y, nap);
            EXPECT_EQ(forward.InArea(latitude, longitude), c.inside) << latitude << ", " << longitude;
            EXPECT_EQ(!std::isnan(nap), c.inside) << latitude << ", " << longitude;
        }
    }
    int onEdge = 0;
    for (const PublishedPoint& p : ReadPublishedPoints()) {
        if (!InConversionArea(p.latitude, p.longitude)) continue;
        onEdge += p.latitude == 50.0 || p.latitude == 56.0 || p.longitude == 2.0 || p.longitude == 8.0;
        double latitude, longitude, h;
        reverse.Apply(p.x, p.y, p.napHeight, latitude, longitude, h);
        EXPECT_TRUE(reverse.InArea(latitude, longitude)) << p.x << ", " << p.y << ": " << latitude << ", " << longitude;
        EXPECT_FALSE(std::isnan(h)) << p.x << ", " << p.y;
    }
    EXPECT_GT(onEdge, 5);
}

namespace {

// NSGI's variant 1 as a PROJ pipeline, with the shipped files: ETRS89 at
// the height given to cct, NSGI's similarity to RD Bessel with its full
// rotation matrix (PROJ's +exact), the RD correction grid inverted (its
// file runs from RD Bessel to pseudo-Bessel), the projection from NSGI's
// decimal origin. PROJ goes back by the exact inverse of this; NSGI (and
// we) by the other direction's own similarity, which differs from it by
// far less than the comparison's tenth of a millimetre here.
// Without `gridPath` the correction is left out, as outside the grid.
std::string ProjRdnaptransPipeline(const std::string& gridPath) {
    std::string pipeline =
        "+proj=pipeline +step +proj=axisswap +order=2,1 +step +proj=unitconvert +xy_in=deg +xy_out=rad "
        "+step +proj=cart +ellps=GRS80 "
        "+step +proj=helmert +x=-565.7346 +y=-50.4058 +z=-465.2895 +rx=-0.395023 +ry=0.330776 "
        "+rz=-1.876073 +s=-4.07242 +convention=coordinate_frame +exact "
        "+step +inv +proj=cart +ellps=bessel ";
    if (!gridPath.empty()) pipeline += "+step +inv +proj=hgridshift +grids=" + gridPath + " ";
    return pipeline +
           "+step +proj=sterea +lat_0=52.156160556 +lon_0=5.387638889 +k=0.9999079 "
           "+x_0=155000 +y_0=463000 +ellps=bessel";
}

// The NAP height from the ellipsoidal one: H = h - N, N from the quasi-geoid.
std::string ProjQuasiGeoidPipeline(const std::string& geoidPath) {
    return "+proj=pipeline +step +proj=axisswap +order=2,1 +step +proj=unitconvert +xy_in=deg +xy_out=rad "
           "+step +proj=vgridshift +grids=" +
           geoidPath + " +multiplier=-1 +step +proj=unitconvert +xy_in=rad +xy_out=deg +step +proj=axisswap +order=2,1";
}

}  // namespace

TEST(RdnaptransAgainstProj, TwentyThousandPointsWithinATenthOfAMillimetre) {
    // In and around the Netherlands, a fifth of them beyond the grids.
    std::vector<Pair> points;
    std::vector<double> heights;
    std::mt19937 random(2018);
    std::uniform_real_distribution<double> latitude(49.4, 56.6), longitude(1.4, 8.6), height(-50.0, 400.0);
    for (int i = 0; i < 20000; ++i) {
        const double a = latitude(random);
        points.push_back({a, longitude(random)});
        heights.push_back(height(random));
    }
    const std::string data = WGS84RD_NSGI_DATA;
    std::string error;
    std::vector<double> besselHeights, besselHeightsPlain, napHeights;
    std::vector<Pair> projRd = RunCctWithHeights(ProjRdnaptransPipeline(data + "/rdcorr2018.gsb"), points, nullptr,
                                                 &besselHeights, false, error, kFixedEtrsHeight);
    ASSERT_TRUE(error.empty()) << error;
    const std::vector<Pair> projRdPlain = RunCctWithHeights(ProjRdnaptransPipeline(""), points, nullptr,
                                                            &besselHeightsPlain, false, error, kFixedEtrsHeight);
    ASSERT_TRUE(error.empty()) << error;
    // PROJ has no answer beyond the grid; NSGI's answer there is no correction.
    int beyond = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (std::isnan(projRd[i].a)) {
            projRd[i] = projRdPlain[i];
            besselHeights[i] = besselHeightsPlain[i];
            ++beyond;
        }
    }
    const std::vector<Pair> projBack = RunCctWithHeights(ProjRdnaptransPipeline(data + "/rdcorr2018.gsb"), projRd,
                                                         &besselHeights, nullptr, true, error);
    ASSERT_TRUE(error.empty()) << error;
    const std::vector<Pair> projBackPlain =
        RunCctWithHeights(ProjRdnaptransPipeline(""), projRd, &besselHeights, nullptr, true, error);
    ASSERT_TRUE(error.empty()) << error;
    RunCctWithHeights(ProjQuasiGeoidPipeline(data + "/nlgeo2018.gtx"), points, &heights, &napHeights, false, error);
    ASSERT_TRUE(error.empty()) << error;

    const PointTransform forward(Rdnaptrans(false, true)), reverse(Rdnaptrans(true, true));
    std::vector<Pair> ourRd(points.size());
    std::vector<double> ourNap(points.size());
    for (std::size_t i = 0; i < points.size(); ++i)
        forward.Apply(points[i].a, points[i].b, heights[i], ourRd[i].a, ourRd[i].b, ourNap[i]);
    // PROJ's sterea forward is not quite the inverse of its own inverse (by
    // up to 0.25 mm, which the rigorous method's comparison shows too), so
    // our forward is held to PROJ's inverse: our x, y taken back by PROJ.
    const std::vector<Pair> projOfOurs = RunCctWithHeights(ProjRdnaptransPipeline(data + "/rdcorr2018.gsb"), ourRd,
                                                           &besselHeights, nullptr, true, error);
    ASSERT_TRUE(error.empty()) << error;
    const std::vector<Pair> projOfOursPlain =
        RunCctWithHeights(ProjRdnaptransPipeline(""), ourRd, &besselHeights, nullptr, true, error);
    ASSERT_TRUE(error.empty()) << error;
    Spread rd, rdByProjForward, back, nap;
    int geoidAgrees = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const Pair ourBack = std::isnan(projOfOurs[i].a) ? projOfOursPlain[i] : projOfOurs[i];
        rd.Note(GroundDistance(ourBack, points[i]));
        rdByProjForward.Note(PlaneDistance(ourRd[i], projRd[i]));
        // Where PROJ's quasi-geoid has a value, so has ours, and the other way round.
        if (std::isnan(napHeights[i]) == std::isnan(ourNap[i])) ++geoidAgrees;
        if (!std::isnan(napHeights[i])) nap.Note(std::fabs(ourNap[i] - napHeights[i]));
        const Pair theirs = std::isnan(projBack[i].a) ? projBackPlain[i] : projBack[i];
        Pair ours;
        double h;
        reverse.Apply(projRd[i].a, projRd[i].b, 0.0, ours.a, ours.b, h);
        back.Note(GroundDistance(ours, theirs));
    }
    std::printf("rdnaptrans against PROJ's cct with the same pipeline and files, %zu points (%d beyond the grid):\n",
                points.size(), beyond);
    rd.Print("ETRS89 -> RD, taken back by PROJ", "m");
    rdByProjForward.Print("ETRS89 -> RD, against PROJ's forward", "m");
    back.Print("RD -> ETRS89 (on the ground)", "m");
    nap.Print("NAP H", "m");
    EXPECT_GT(beyond, 1000);
    EXPECT_EQ(geoidAgrees, 20000);
    EXPECT_EQ(rd.notNumbers + back.notNumbers + rdByProjForward.notNumbers, 0);
    EXPECT_LE(rd.Max(), 0.0001);
    EXPECT_LE(back.Max(), 0.0001);
    EXPECT_LE(nap.Max(), 0.0001);
    EXPECT_LE(rdByProjForward.Max(), 0.0003);
}

TEST(Rdnaptrans, WithoutNsgisGridsThereIsNoAnswerRatherThanAWrongOne) {
    TransformOptions options = Rdnaptrans(false, false);
    options.nsgi = nullptr;
    const PointTransform transform(options);
    double x = 0.0, y = 0.0;
    transform.Apply(52.0, 5.0, x, y);
    EXPECT_TRUE(std::isnan(x) && std::isnan(y));
}

// Forward, the method runs as one function for speed; it must give the bits
// of its steps chained one by one, inside the grid and beyond it (where the
// correction is zero and the latitude's sine comes from its tangent), with
// heights inside the quasi-geoid and beyond it.
TEST(Rdnaptrans, ForwardGivesTheBitsOfItsStepsChained) {
    const NsgiGrids& grids = Grids();
    const SimilarityStep similarity(Etrs89ToRdBessel2018(), RdBesselToEtrs89_2018(), Grs80(), Bessel1841(),
                                    kFixedEtrsHeight);
    const GridShiftStep correction(*grids.rdCorrection, true, Bessel1841(), Bessel1841(), nullptr);
    const ProjectionStep projection(RdProjection2018(), Bessel1841());
    const QuasiGeoidStep geoid(*grids.quasiGeoid);
    const PointTransform plain(Rdnaptrans(false, false));
    const PointTransform withHeights(Rdnaptrans(false, true));
    std::mt19937_64 random(20261225);
    std::uniform_real_distribution<double> latitudes(49.5, 56.5), longitudes(1.5, 8.5), heights(-50.0, 400.0);
    int outsideGrid = 0;
    for (int i = 0; i < 20000; ++i) {
        const double latitude = latitudes(random), longitude = longitudes(random), h = heights(random);
        Coordinate c = Coordinate::FromDegrees(latitude, longitude, kFixedEtrsHeight);
        c.recordHeight = h;
        geoid.Forward(c);
        similarity.Forward(c);
        correction.Forward(c);
        projection.Forward(c);
        double x, y;
        c.Projected(x, y);
        double fastX, fastY, fastH;
        plain.Apply(latitude, longitude, fastX, fastY);
        ASSERT_EQ(fastX, x) << latitude << ", " << longitude;
        ASSERT_EQ(fastY, y) << latitude << ", " << longitude;
        withHeights.Apply(latitude, longitude, h, fastX, fastY, fastH);
        ASSERT_EQ(fastX, x) << latitude << ", " << longitude;
        ASSERT_EQ(fastY, y) << latitude << ", " << longitude;
        if (std::isnan(c.recordHeight))
            ASSERT_TRUE(std::isnan(fastH)) << latitude << ", " << longitude;
        else
            ASSERT_EQ(fastH, c.recordHeight) << latitude << ", " << longitude;
        if (latitude < 50.0 || latitude > 56.0 || longitude < 2.0 || longitude > 8.0) ++outsideGrid;
    }
    EXPECT_GT(outsideGrid, 4000);  // the path beyond the grid is taken often
}

namespace {

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

struct Region {
    const char* name;
    double south, north, west, east;
};

}  // namespace

// The batch runs the points in and around the Netherlands in vector lanes
// and leaves the rest to Apply: each point's bits as Apply gives them
// alone, next to the bounds of the lanes' ways (latitudes about 43, 47.4
// and 56.6 degrees, longitudes 0, 3.58 and 8.6), far off and for what is
// no number, in batches that end short of a full set of lanes; and most of
// the Netherlands' points in the lanes.
TEST(Rdnaptrans, BatchGivesEachPointsBitsAlone) {
    const Region regions[] = {
        {"the Netherlands", 50.7, 53.6, 3.3, 7.3},
        {"around it", 40.0, 62.0, -12.0, 14.0},
        {"the world", -90.0, 90.0, -180.0, 180.0},
        {"the lanes' latitude bounds", 42.9, 43.1, 4.0, 5.0},
        {"the quotient's eighth", 52.0, 52.1, 3.5, 3.7},
        {"Greenwich", 51.0, 51.5, -0.001, 0.001},
        {"the far east of the lanes", 47.0, 48.0, 8.3, 8.9},
        {"the north of the lanes", 56.4, 56.8, 5.0, 6.0},
    };
    std::mt19937_64 random(20270103);
    std::vector<double> latitudes, longitudes, heights;
    std::uniform_real_distribution<double> h(-50.0, 400.0);
    for (const Region& r : regions) {
        std::uniform_real_distribution<double> north(r.south, r.north), east(r.west, r.east);
        for (int i = 0; i < 5000; ++i) {
            latitudes.push_back(north(random));
            longitudes.push_back(east(random));
            heights.push_back(h(random));
        }
    }
    const double odd[][3] = {{NAN, 5.0, 0.0},        {52.0, NAN, 0.0},      {52.0, 5.0, NAN},   {INFINITY, 5.0, 0.0},
                             {52.0, -INFINITY, 0.0}, {52.0, 0.0, 1.0},      {52.0, -0.0, 1.0},  {90.0, 5.0, 1.0},
                             {-90.0, 180.0, 1.0},    {52.156160556, 5.387638889, 43.0}, {0.0, 0.0, 0.0}};
    for (const auto& p : odd) {
        latitudes.push_back(p[0]);
        longitudes.push_back(p[1]);
        heights.push_back(p[2]);
    }
    // The odd points among the Netherlands' ones too.
    std::shuffle(latitudes.begin() + 10000, latitudes.end(), random);
    std::shuffle(longitudes.begin() + 10000, longitudes.end(), random);
    const std::size_t n = latitudes.size();
    for (bool withHeights : {false, true}) {
        const PointTransform transform(Rdnaptrans(false, withHeights));
        ASSERT_TRUE(transform.HasBatch());
        for (int count : {1, 7, 8, 9, 64, 1000}) {
            std::vector<double> x(n), y(n), nap(n);
            for (std::size_t first = 0; first < n; first += static_cast<std::size_t>(count)) {
                const int m = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(count), n - first));
                EXPECT_EQ(transform.ApplyBatch(&latitudes[first], &longitudes[first],
                                               withHeights ? &heights[first] : nullptr, &x[first], &y[first],
                                               withHeights ? &nap[first] : nullptr, nullptr, m),
                          0);
            }
            int differing = 0;
            for (std::size_t i = 0; i < n; ++i) {
                double ax, ay, ah = 0.0;
                if (withHeights)
                    transform.Apply(latitudes[i], longitudes[i], heights[i], ax, ay, ah);
                else
                    transform.Apply(latitudes[i], longitudes[i], ax, ay);
                const bool same = SameBits(ax, x[i]) && SameBits(ay, y[i]) && (!withHeights || SameBits(ah, nap[i]));
                if (!same && ++differing <= 5)
                    ADD_FAILURE() << "batches of " << count << ": " << latitudes[i] << ", " << longitudes[i] << ": alone "
                                  << ax << ", " << ay << ", " << ah << "; in the batch " << x[i] << ", " << y[i] << ", "
                                  << nap[i];
            }
            EXPECT_EQ(differing, 0) << "batches of " << count << (withHeights ? ", heights" : "");
        }
    }
    // The lanes take the Netherlands (the first region) and leave what
    // is no number.
    const RdnaptransForward forward(*Grids().rdCorrection, nullptr, kFixedEtrsHeight);
    std::vector<double> x(n), y(n);
    std::unique_ptr<bool[]> done(new bool[n]);
    forward.NearBatch(latitudes.data(), longitudes.data(), x.data(), y.data(), done.get(), 5000);
    EXPECT_EQ(std::count(done.get(), done.get() + 5000, true), 5000);
    const double none[] = {NAN, INFINITY, -INFINITY, 52.0};
    const double noneLongitudes[] = {5.0, 5.0, 5.0, NAN};
    forward.NearBatch(none, noneLongitudes, x.data(), y.data(), done.get(), 4);
    EXPECT_EQ(std::count(done.get(), done.get() + 4, true), 0);
}

namespace {

// The heights' lines converted one at a time, by ConvertHeightLine.
std::string LineByLine(const PointTransform& transform, const std::string& text, PieceReport& report) {
    TextBuffer out;
    for (const char* p = text.data(); p < text.data() + text.size();) {
        const LineBounds line = FindLineEnd(p, text.data() + text.size());
        EXPECT_TRUE(ConvertHeightLine(transform, p, line.textLast, line.lineLast, nullptr, out, report));
        p = line.next;
    }
    return std::string(out.data, out.size);
}

void ExpectSameTally(const LineTally& batch, const LineTally& alone, const char* what) {
    EXPECT_EQ(batch.count, alone.count) << what;
    EXPECT_EQ(batch.firstLine, alone.firstLine) << what;
}

}  // namespace

// The plain format with heights converts a batch of lines at a time (the
// common shape read in one pass, its integer the height; the rest by the
// general rules): the bytes and the counts of one line at a time, both
// ways, for every kind of line a heights file holds.
TEST(Rdnaptrans, HeightLinesInBatchesAsOneAtATime) {
    std::mt19937_64 random(3);
    std::uniform_real_distribution<double> latitudes(50.6, 53.7), longitudes(3.2, 7.3);
    const char* odd[] = {"52.1,5.2,43.25",  "52.1,5.2,-3.5",   "52.1,5.2",        "52.1,5.2,abc",   "52.1,5.2,inf",
                         "91,5,3",          "45.0,5.0,3",      "56.9,8.9,10",     "",               "junk",
                         "52.1,5.2,007",    "52.1,5.2,0",      "52.1,5.2,1e2",    ",52.1,,5.2,,7,", "52.1, 5.2, 12",
                         "52.1,5.2,123456789", "52.10000000000000000001,5.2,1", "-52.1,5.2,1",
                         "52.1,5.2,-0.0",   "52.1,5.2,43.",    "52.1,5.2,.5",     "52.1,,5.2,4.5",  "52.1,5.2,4.5,",
                         "52.1,5.2,1234567890123456.5", "52.1,5.2,4.5 x", "52.1,5.2,+4.5", "52.1 ,5.2,4.5",
                         "52.1,5.2,4.5\t", "52.1,5.2,--4.5"};
    std::string forward;
    std::uniform_real_distribution<double> heights(-20.0, 400.0);
    for (int i = 0; i < 8000; ++i) {
        char line[96];
        // Integer heights (the common shape) and heights with decimals,
        // after commas with and without a space, in runs of each.
        if (i / 50 % 2 == 0)
            std::snprintf(line, sizeof line, "%.*f,%.*f,%d", 3 + i % 8, latitudes(random), 2 + i % 9,
                          longitudes(random), i % 3 == 0 ? i : i % 400);
        else
            std::snprintf(line, sizeof line, i % 4 == 0 ? "%.*f, %.*f, %.*f " : "%.*f,%.*f,%.*f", 3 + i % 8,
                          latitudes(random), 2 + i % 9, longitudes(random), i % 7, heights(random));
        forward += line;
        forward += i % 5 == 0 ? "\r\n" : (i % 7 == 0 ? "\r" : "\n");
        if (i % 97 == 0) forward += std::string(odd[(i / 97) % (sizeof odd / sizeof odd[0])]) + "\n";
    }
    for (bool reverse : {false, true}) {
        SCOPED_TRACE(reverse ? "reverse" : "forward");
        const PointTransform transform(Rdnaptrans(reverse, true));
        std::string input = forward;
        if (reverse) {
            // The forward's output, with the odd lines among it again.
            PieceReport unused;
            input = LineByLine(PointTransform(Rdnaptrans(false, true)), forward, unused);
            for (std::size_t at = input.find('\n', 1000); at != std::string::npos && at + 1 < input.size();
                 at = input.find('\n', at + 5000))
                input.insert(at + 1, std::string(odd[at % (sizeof odd / sizeof odd[0])]) + "\n");
        }
        PieceReport alone;
        const std::string expected = LineByLine(transform, input, alone);
        const LineFormat format(transform);
        TextBuffer out;
        PieceReport batch;
        ASSERT_TRUE(format.ConvertPiece(input.data(), input.data() + input.size(), out, batch));
        EXPECT_TRUE(std::string(out.data, out.size) == expected);
        EXPECT_EQ(batch.lines, alone.lines);
        EXPECT_EQ(batch.records, alone.records);
        ExpectSameTally(batch.skipped, alone.skipped, "skipped");
        ExpectSameTally(batch.outsideArea, alone.outsideArea, "outside the area");
        ExpectSameTally(batch.outsideGrid, alone.outsideGrid, "outside the grid");
        ExpectSameTally(batch.outsideGeoid, alone.outsideGeoid, "outside the quasi-geoid");
        ExpectSameTally(batch.noHeight, alone.noHeight, "no height");
        EXPECT_GT(alone.noHeight.count, 0);
        EXPECT_GT(alone.skipped.count, 0);
    }
}

namespace {

// How much RD's projection enlarges at (latitude, longitude): the
// stereographic scale 2 / (1 + cos c), c the angle from RD's origin.
double StereographicScale(double latitude, double longitude) {
    const double toRadians = 3.14159265358979323846 / 180.0;
    const double phi = latitude * toRadians, phi0 = 52.15616055555555 * toRadians;
    const double cosC = std::sin(phi) * std::sin(phi0) +
                        std::cos(phi) * std::cos(phi0) * std::cos((longitude - 5.38763888888889) * toRadians);
    return 2.0 / (1.0 + cosC);
}

}  // namespace

// Positions far from the Netherlands, across the date line and at the
// poles: every longitude from -180 to 180 is brought to within half a turn
// of RD's origin before the projection, so both geodetic methods give
// PROJ's RD there too (the fixed ETRS89 height of 43 m on both sides),
// within a millimetre on the ground (on the map, times the projection's
// scale, which is about 9 at the south pole).
TEST(GeodeticMethods, FarPositionsAsProjGivesThem) {
    const std::vector<Pair> points = {
        {52.0, 180.0},  {52.0, -180.0}, {52.0, -175.0}, {52.0, -174.5}, {52.0, 174.0}, {0.0, 180.0},
        {0.0, -178.0},  {-90.0, 5.0},   {-90.0, -100.0}, {90.0, 0.0},   {-45.0, -170.0}, {10.0, -179.999},
    };
    std::string error;
    const std::vector<Pair> proj = RunCctWithHeights(kProjRigorousPipeline, points, nullptr, nullptr, false, error, 43.0);
    ASSERT_TRUE(error.empty()) << error;
    TransformOptions rigorous;
    rigorous.method = TransformMethod::Rigorous;
    const PointTransform methods[] = {PointTransform(rigorous), PointTransform(Rdnaptrans(false, false))};
    for (const PointTransform& method : methods) {
        for (std::size_t i = 0; i < points.size(); ++i) {
            SCOPED_TRACE(std::to_string(points[i].a) + ", " + std::to_string(points[i].b));
            Pair rd;
            method.Apply(points[i].a, points[i].b, rd.a, rd.b);
            EXPECT_LT(PlaneDistance(rd, proj[i]) / StereographicScale(points[i].a, points[i].b), 0.001)
                << rd.a << ", " << rd.b << " against " << proj[i].a << ", " << proj[i].b;
        }
    }
}
