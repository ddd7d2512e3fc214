#include "conversion_setup.h"

TransformOptions ConversionSetup::TransformFor(const ConversionOptions& options) {
    TransformOptions transform;
    transform.reverse = options.reverse;
    const bool rigorous = options.rigorous || options.grid != nullptr || options.hasEpoch;
    transform.method = rigorous ? TransformMethod::Rigorous : TransformMethod::Polynomial;
    transform.grid = options.grid;
    transform.hasEpoch = options.hasEpoch;
    transform.epoch = options.epoch;
    return transform;
}

ConversionSetup::ConversionSetup(const ConversionOptions& options)
    : csv_(options.csv),
      transform_(TransformFor(options)),
      // Without an option that asks for doubles, the plain format is the
      // dialog program's 32-bit conversion.
      plainFormat_(options.precise || options.reverse || transform_.options().method == TransformMethod::Rigorous
                       ? &transform_
                       : nullptr),
      csvFormat_(options.csvOptions, transform_) {}

std::string ConversionSetup::UnderstoodLine(const PieceReport& report) const {
    if (!csv_) return {};
    return ConvertedOfRead(report, RowWord::Rows) + "; " + csvFormat_.Understood();
}
