// The methods by name: what each is called, what --help says of it, and
// which of the method options it takes. The steps each builds are
// geodesy's (point_transform.h); the area each holds for is AreaOf's.
// An epoch adds a step and a grid replaces one, in the methods that take
// them; a method given with an option it does not take is a problem
// (CheckOptions), never another method.
#pragma once

#include <string>

#include "point_batch.h"
#include "transform_method.h"

struct MethodEntry {
    TransformMethod method;
    const char* name;  // as every face spells it: "rigorous"
    const char* help;  // its piece of the --method help line
    bool takesGrid;
    bool takesEpoch;
    bool takesHeights;  // NAP heights (--heights)
    // After "GRID does not go with METHOD": why, the options in it as
    // placeholders (option_table.h); for the options the method does not take.
    const char* gridRefusal;
    const char* epochRefusal;
    // Its formulas for many positions at once, which the fast paths take
    // (point_batch.h); nullptr: each position goes through its steps.
    const PointBatch* batch;
};

// The table, in the order the faces list it; the first is the default.
const MethodEntry* MethodTable(int& count);
const MethodEntry& MethodFor(TransformMethod method);

// The names the faces use for the methods: "polynomial", "rigorous",
// "rdnaptrans". false when `name` is none of them.
const char* MethodName(TransformMethod method);
bool MethodFromName(const std::string& name, TransformMethod& method);
// "polynomial, rigorous or rdnaptrans", each name between `quote`s.
std::string MethodNames(const char* quote = "");
