// The seven-parameter similarity transformation of geocentric coordinates
// (Helmert), with the small-angle rotation matrix that published datum
// parameters are fitted to, and its exact inverse.
#pragma once

#include "ellipsoid.h"

class Helmert {
public:
    // Translations in metres, rotations in radians, scale difference in
    // parts per million. The two conventions differ in the sign of the
    // rotations: EPSG's "coordinate frame rotation" (method 1032) and
    // "position vector transformation" (1033).
    static Helmert CoordinateFrame(double tx, double ty, double tz, double rx, double ry, double rz,
                                   double scalePpm);
    static Helmert PositionVector(double tx, double ty, double tz, double rx, double ry, double rz,
                                  double scalePpm);

    // target = t + (1 + s) R source
    Geocentric Forward(const Geocentric& source) const;
    // source = ((1 + s) R)^-1 (target - t), the true inverse of Forward
    // rather than the same formula with the parameters' signs flipped.
    Geocentric Inverse(const Geocentric& target) const;

private:
    double t_[3] = {0.0, 0.0, 0.0};
    double m_[3][3] = {{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}};        // (1 + s) R
    double inverse_[3][3] = {{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}};  // its inverse
};
