// The reverse of the polynomial: Newton's method on PolynomialToRd itself,
// so that the two directions agree far below a millimetre.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "point_transform.h"
#include "proj_reference.h"
#include "rd_polynomial_inverse.h"
#include "dialog_polynomial.h"

namespace {

TransformOptions Reverse() {
    TransformOptions options;
    options.reverse = true;
    return options;
}

}  // namespace

TEST(PolynomialReverse, ForwardThenReverseReturnsTheInput) {
    const PointTransform reverse(Reverse());
    double worst = 0.0;
    for (const Pair& p : AreaPoints(0.05, 20000, 11)) {
        double x, y, latitude, longitude;
        PolynomialToRd(p.a, p.b, x, y);
        ASSERT_TRUE(reverse.Apply(x, y, latitude, longitude));
        worst = std::max({worst, std::fabs(latitude - p.a), std::fabs(longitude - p.b)});
    }
    // 1e-6 degrees would do; the iteration ends within rounding of the input.
    EXPECT_LT(worst, 1e-11) << "degrees";
}

TEST(PolynomialReverse, ReverseThenForwardReturnsTheInput) {
    const PointTransform reverse(Reverse());
    TransformOptions forwardOptions;
    const PointTransform forward(forwardOptions);
    double worst = 0.0;
    // RD x and y over the whole area of the conversions and a margin.
    for (double x = -150000.0; x <= 400000.0; x += 2500.0) {
        for (double y = 100000.0; y <= 850000.0; y += 2500.0) {
            double latitude, longitude, x2, y2;
            ASSERT_TRUE(reverse.Apply(x, y, latitude, longitude));
            ASSERT_TRUE(std::isfinite(latitude) && std::isfinite(longitude)) << x << " " << y;
            forward.Apply(latitude, longitude, x2, y2);
            worst = std::max(worst, std::hypot(x2 - x, y2 - y));
        }
    }
    EXPECT_LT(worst, 1e-6) << "metres";
}

TEST(PolynomialReverse, FarFromTheNetherlandsThereIsNoAnswer) {
    const PointTransform reverse(Reverse());
    const Pair far[] = {{1e12, 463000.0}, {155000.0, -1e12}, {1e300, 1e300}, {NAN, 463000.0}};
    for (const Pair& p : far) {
        double latitude, longitude;
        EXPECT_FALSE(PolynomialFromRd(p.a, p.b, latitude, longitude)) << p.a << " " << p.b;
        EXPECT_TRUE(std::isnan(latitude) && std::isnan(longitude));
        reverse.Apply(p.a, p.b, latitude, longitude);
        EXPECT_FALSE(InConversionArea(latitude, longitude));
    }
}
