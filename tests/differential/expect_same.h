// The harness's checks as GoogleTest failures, and the engine settings the
// differential tests run every input with.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "harness.h"

using harness::EngineSettings;

// Every thread count (1, 2, 7), blocks from one byte per worker up to the
// default, reads of 1, 7, 4096 bytes or all that is asked, and lines held
// to the default or to a few bytes: for inputs of a few kilobytes.
const std::vector<EngineSettings>& EverySetting();

// The same settings with `maxHeldLine` in each.
std::vector<EngineSettings> WithHeldLine(std::vector<EngineSettings> settings, std::size_t maxHeldLine);

// The engine with each setting against the reference (one reference
// conversion per held-line length); every setting that differs is a failure.
void ExpectSameConversion(const std::string& input, const std::vector<EngineSettings>& settings,
                          const std::string& label);

// The input as one piece of the plain format (see harness::PieceDifference),
// in a block of its exact size, and so with doubles, forward and in
// reverse (harness::PreciseDifference).
void ExpectSamePiece(const std::string& input, std::size_t maxHeldLine, const std::string& label);

// Both: every setting, and the input as a piece with each held-line length
// the settings use (a piece has no byte-order mark to skip: inputs that
// start with one are not taken as a piece).
void ExpectSameEverywhere(const std::string& input, const std::vector<EngineSettings>& settings,
                          const std::string& label);
