/*
 * Builds NTv2 grid files in memory from a list of subgrids, and holds the helpers that save such
 * bytes, parse them and compute realistic shifts for them. NtV2Bytes asks each subgrid's callback
 * for the shift at every node and passes the values to a Writer, which only appends, so the order
 * of its calls is the layout of the file. DatumShift is meant to be called from such a callback,
 * and its results are in the units and signs the callback has to return.
 */
#include "ntv2_writer.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>

#include "portable_math.h"
#include "rigorous_rd.h"

namespace {

// Appends records of 16 bytes: an 8-byte key with an 8-byte value, or four floats for a node.
class Writer {
public:
    explicit Writer(bool bigEndian) : bigEndian_(bigEndian) {}

    // Pads with spaces and stores no terminating zero. The key may have at most 8 characters, as
    // the copy uses its full length.
    void Key(const char* key) {
        char k[8];
        std::memset(k, ' ', 8);
        std::memcpy(k, key, std::strlen(key));
        bytes.insert(bytes.end(), k, k + 8);
    }
    void Text(const char* key, const std::string& value) {
        Key(key);
        char v[8];
        std::memset(v, ' ', 8);
        std::memcpy(v, value.data(), value.size() < 8 ? value.size() : 8);
        bytes.insert(bytes.end(), v, v + 8);
    }
    // The number fills 4 bytes; 4 zero bytes complete the value field, without which all later
    // records would be misaligned.
    void Int(const char* key, std::int32_t value) {
        Key(key);
        Bits(static_cast<std::uint32_t>(value), 4);
        Bits(0, 4);
    }
    void Double(const char* key, double value) {
        Key(key);
        std::uint64_t bits;
        std::memcpy(&bits, &value, 8);
        Bits(bits, 8);
    }
    void Float(float value) {
        std::uint32_t bits;
        std::memcpy(&bits, &value, 4);
        Bits(bits, 4);
    }

    std::vector<unsigned char> bytes;

private:
    // Shifts bytes out one by one, so the result does not depend on the machine's own byte order.
    // For 11 in 4 bytes, big-endian shifts by 24, 16, 8, 0 and gives 00 00 00 0B; little-endian
    // gives 0B 00 00 00.
    void Bits(std::uint64_t v, int size) {
        for (int i = 0; i < size; ++i) {
            const int shift = 8 * (bigEndian_ ? size - 1 - i : i);
            bytes.push_back(static_cast<unsigned char>(v >> shift));
        }
    }
    bool bigEndian_;
};

}  // namespace

std::vector<unsigned char> NtV2Bytes(const std::vector<NtV2Subgrid>& subgrids, bool bigEndian) {
    Writer w(bigEndian);
    // Both counts are the numbers of header records written below, 11 for the file and 11 per
    // subgrid; adding or dropping a record means changing them.
    w.Int("NUM_OREC", 11);
    w.Int("NUM_SREC", 11);
    w.Int("NUM_FILE", static_cast<std::int32_t>(subgrids.size()));
    w.Text("GS_TYPE", "SECONDS");
    w.Text("VERSION", "NTv2.0");
    w.Text("SYSTEM_F", "AMERSFRT");
    w.Text("SYSTEM_T", "ETRS89");
    w.Double("MAJOR_F", 6377397.155);
    w.Double("MINOR_F", 6356078.963);
    w.Double("MAJOR_T", 6378137.0);
    w.Double("MINOR_T", 6356752.314);
    for (const NtV2Subgrid& g : subgrids) {
        // Rounds because the quotient of inexact steps can land just below a whole number, where
        // truncation would lose a row. The 1 counts the node on the far edge.
        const int rows = static_cast<int>(std::lround((g.north - g.south) / g.latitudeStep)) + 1;
        const int columns = static_cast<int>(std::lround((g.east - g.west) / g.longitudeStep)) + 1;
        w.Text("SUB_NAME", g.name);
        w.Text("PARENT", g.parent);
        w.Text("CREATED", "20260101");
        w.Text("UPDATED", "20260101");
        w.Double("S_LAT", g.south * 3600.0);
        w.Double("N_LAT", g.north * 3600.0);
        // Longitudes change sign to count positive west: an east edge of 8 degrees becomes -28800
        // seconds and a west edge of 2 degrees -7200.
        w.Double("E_LONG", -g.east * 3600.0);
        w.Double("W_LONG", -g.west * 3600.0);
        w.Double("LAT_INC", g.latitudeStep * 3600.0);
        w.Double("LONG_INC", g.longitudeStep * 3600.0);
        w.Int("GS_COUNT", rows * columns);
        for (int row = 0; row < rows; ++row) {
            for (int k = 0; k < columns; ++k) {
                const int column = columns - 1 - k;  // rows run from the east
                double dLatitude, dLongitude;
                g.shift(g.south + row * g.latitudeStep, g.west + column * g.longitudeStep, dLatitude, dLongitude);
                w.Float(static_cast<float>(dLatitude));
                // Negated for the same reason as the edges: the callback gives shifts positive
                // east.
                w.Float(static_cast<float>(-dLongitude));
                w.Float(0.001f);
                w.Float(0.001f);
            }
        }
    }
    w.Key("END");
    for (int i = 0; i < 8; ++i) w.bytes.push_back(0);
    return w.bytes;
}

void WriteFile(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void DatumShift(double latitude, double longitude, double wobble, double& dLatitude, double& dLongitude) {
    // Built on the first call and shared by the later ones, as a grid calls this once per node.
    static const RigorousRd rigorous;
    double x, y, etrsLatitude, etrsLongitude;
    rigorous.BesselToRd(latitude * pmath::kRadiansPerDegree, longitude * pmath::kRadiansPerDegree, x, y);
    Grs80ToDegrees(rigorous.RdToEtrs(x, y), etrsLatitude, etrsLongitude);
    const double metresToSeconds = 3600.0 / 111320.0;
    const double pi = 3.14159265358979323846;
    // Waves that vary with both coordinates, each at most `wobble` metres. At latitude 50.75 and
    // longitude 2 the sine and cosine are both 1, so north equals `wobble`.
    const double north = wobble * std::sin(2.0 * pi * (latitude - 50.0) / 3.0) * std::cos(2.0 * pi * (longitude - 2.0) / 5.0);
    const double east = wobble * std::cos(2.0 * pi * (latitude - 50.0) / 4.0) * std::sin(2.0 * pi * (longitude - 2.0) / 2.5);
    dLatitude = (etrsLatitude - latitude) * 3600.0 + north * metresToSeconds;
    // A degree of longitude shrinks with the cosine of the latitude, so the same metres need more
    // seconds: 0.3 m is about 0.0097 seconds northward, but 0.0158 eastward at latitude 52.
    dLongitude = (etrsLongitude - longitude) * 3600.0 + east * metresToSeconds / std::cos(latitude * pi / 180.0);
}

std::unique_ptr<CorrectionGrid> ParseGrid(const std::vector<unsigned char>& bytes, std::string& error,
                                          GridKind kind) {
    return CorrectionGrid::Parse(bytes.data(), bytes.size(), "test.gsb", kind, error);
}
