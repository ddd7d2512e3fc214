// One position from WGS84 to RD or back, in double precision, by the
// method the user chose. The plain line format's default path (32-bit
// values, the dialog program's numbers) is rd_transform.h, not this.
#pragma once

class CorrectionGrid;

enum class TransformMethod {
    Polynomial,  // the published approximation about 52.1551744, 5.38720621
    Rigorous,    // datum transformation and oblique stereographic projection
};

struct TransformOptions {
    bool reverse = false;  // RD x, y in; latitude, longitude out
    TransformMethod method = TransformMethod::Polynomial;
    const CorrectionGrid* grid = nullptr;  // with the rigorous method only
    bool hasEpoch = false;                 // latitude and longitude are ITRF2014 at `epoch`
    double epoch = 0.0;
};

class PointTransform {
public:
    explicit PointTransform(const TransformOptions& options) : options_(options) {}

    // Forward: (latitude, longitude) in degrees to (x, y) in metres.
    // Reverse: (x, y) to (latitude, longitude). Returns false when the
    // point lies outside the correction grid and was converted without it.
    bool Apply(double first, double second, double& outFirst, double& outSecond) const;

    const TransformOptions& options() const { return options_; }

private:
    TransformOptions options_;
};

// The area the conversions are made for: latitude 50 to 56, longitude 2 to 8.
inline bool InConversionArea(double latitude, double longitude) {
    return latitude >= 50.0 && latitude <= 56.0 && longitude >= 2.0 && longitude <= 8.0;
}
