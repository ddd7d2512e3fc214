/*
 * Hands the pair straight to PolynomialToRd, keeping its double results unrounded.
 */
#include "point_transform.h"

#include "rd_transform.h"

bool PointTransform::Apply(double first, double second, double& outFirst, double& outSecond) const {
    PolynomialToRd(first, second, outFirst, outSecond);
    return true;
}
