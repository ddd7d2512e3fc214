#include "nsgi_grids.h"

#include <memory>
#include <string>

#include "correction_grid.h"
#include "quasi_geoid.h"

extern const unsigned char kRdcorr2018[];
extern const std::size_t kRdcorr2018Size;
extern const unsigned char kNlgeo2018[];
extern const std::size_t kNlgeo2018Size;
extern const unsigned char kRdtrans2018[];
extern const std::size_t kRdtrans2018Size;
extern const unsigned char kNaptrans2018[];
extern const std::size_t kNaptrans2018Size;

namespace {

struct Loaded {
    std::unique_ptr<CorrectionGrid> correction;
    std::unique_ptr<QuasiGeoid> geoid;
    NsgiGrids grids;

    std::string error;

    Loaded() {
        correction = CorrectionGrid::Parse(kRdcorr2018, kRdcorr2018Size, "rdcorr2018.gsb (built in)",
                                           GridKind::RdCorrection, error);
        geoid = QuasiGeoid::Parse(kNlgeo2018, kNlgeo2018Size, "nlgeo2018.gtx (built in)", error);
        grids.rdCorrection = correction.get();
        grids.quasiGeoid = geoid.get();
    }
};

}  // namespace

const NsgiGrids* BuiltInNsgiGrids(std::string& error) {
    static const Loaded loaded;
    if (loaded.correction && loaded.geoid) return &loaded.grids;
    error = loaded.error;
    return nullptr;
}

const EmbeddedFile* EmbeddedNsgiFiles(std::size_t& count) {
    static const EmbeddedFile files[] = {
        {"rdcorr2018.gsb", kRdcorr2018, kRdcorr2018Size},
        {"nlgeo2018.gtx", kNlgeo2018, kNlgeo2018Size},
        {"rdtrans2018.gsb", kRdtrans2018, kRdtrans2018Size},
        {"naptrans2018.gtx", kNaptrans2018, kNaptrans2018Size},
    };
    count = sizeof files / sizeof files[0];
    return files;
}
