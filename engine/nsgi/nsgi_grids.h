// NSGI's RDNAPTRANS 2018 grids as the programs carry them (source: NSGI,
// licence CC BY 4.0; see data/nsgi/README.md), read once.
#pragma once

#include <cstddef>
#include <string>

#include "point_transform.h"

// Variant 1's grids, read on first use (thread-safe): the RD correction
// grid rdcorr2018.gsb and the quasi-geoid nlgeo2018.gtx. Their bytes were
// checked against NSGI's sums when the program was built, so nullptr (with
// `error` set) means a build gone wrong.
const NsgiGrids* BuiltInNsgiGrids(std::string& error);

// The four files' bytes as published, for whoever needs them whole.
struct EmbeddedFile {
    const char* name;
    const unsigned char* bytes;
    std::size_t size;
};
const EmbeddedFile* EmbeddedNsgiFiles(std::size_t& count);
