// A method that is one closed formula each way can convert many positions
// in one call, which the formats' and the arrays' fast paths take in place
// of PointTransform::Apply. Which methods have one is the method table's to
// say (TransformOptions::batch); the paths ask only whether it is there.
#pragma once

struct PointBatch {
    // Latitude, longitude to RD x, y: Apply's bits for a finite position.
    void (*forwardOne)(double latitude, double longitude, double& x, double& y);
    void (*forward)(const double* latitude, const double* longitude, double* x, double* y, int count);
    // RD x, y back: Apply's bits for every input, NaN where it has none.
    void (*inverse)(const double* x, const double* y, double* latitude, double* longitude, int count);
};
