// ITRF2014 at an epoch, what GNSS receivers and phones give as "WGS84"
// today, to ETRF2000, the realisation of ETRS89 that RD is tied to: the
// time-dependent position vector transformation EPSG:8405 (ITRF2014 to
// ETRF2000 (1)), whose fourteen parameters are given at epoch 2010.0.
#pragma once

#include "helmert.h"

// The similarity at `epoch` (a decimal year such as 2025.5): Forward
// takes ITRF2014 geocentric coordinates to ETRF2000, Inverse back.
Helmert ItrfToEtrf2000(double epoch);
