// The methods a position may be transformed by. A new method is a new
// name here and its steps in PointTransform.
#pragma once

enum class TransformMethod {
    Polynomial,  // the published approximation about 52.1551744, 5.38720621
    Rigorous,    // datum transformation and oblique stereographic projection
    Rdnaptrans,  // NSGI's RDNAPTRANS 2018, variant 1: similarity, RD correction grid, projection
};
