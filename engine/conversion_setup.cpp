#include "conversion_setup.h"

#include "format_registry.h"

TransformOptions TransformOptionsFor(const ConversionOptions& options, const CorrectionGrid* grid) {
    TransformOptions transform;
    transform.reverse = options.reverse;
    transform.method = MethodOf(options);
    transform.grid = grid;
    transform.hasEpoch = options.epoch.has_value();
    transform.epoch = options.epoch.value_or(0.0);
    return transform;
}

ConversionSetup::ConversionSetup(const ConversionOptions& options, const CorrectionGrid* grid)
    : transform_(TransformOptionsFor(options, grid)), format_(FormatFor(options.format).make != nullptr ? FormatFor(options.format).make(options, transform_) : nullptr) {}

RowWord RowWordOf(FormatKind format) { return FormatFor(format).rowWord; }
