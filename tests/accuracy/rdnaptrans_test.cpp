// RDNAPTRANS 2018 with NSGI's grids as the programs carry them, against
// NSGI's published points, both ways, with and without heights, by NSGI's
// own criteria for its validation: 0.001 m in RD x, y and NAP H forward,
// 0.00000001 degrees in latitude and longitude and 0.001 m in h back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "nsgi_grids.h"
#include "point_transform.h"
#include "published_points.h"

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
